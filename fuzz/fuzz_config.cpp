// Arbitrary ULTRASND values through UltraGetCfg.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/environment.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An environment value ends at its first NUL.
    std::string value(reinterpret_cast<const char *>(data), size);
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    if (setenv("ULTRASND", value.c_str(), 1) != 0)
        abort();
    read_environment();

    // A heap record of exactly its own size, so that a conversion that
    // writes past a 16-bit field is caught at once.
    auto config = std::make_unique<ULTRA_CFG>();
    if (UltraGetCfg(config.get()) != 1)
        abort();

    // A value that cannot begin a hexadecimal number leaves every default.
    std::size_t first = value.find_first_not_of(" \t\n\v\f\r");
    bool hex_start = first != std::string::npos &&
                     std::string("0123456789abcdefABCDEF+-").find(value[first]) != std::string::npos;
    if (!hex_start &&
        (config->base_port != 0x220 || config->dram_dma_chan != 1 || config->adc_dma_chan != 1 ||
         config->gf1_irq_num != 11 || config->midi_irq_num != 5))
        abort();
    return 0;
}
