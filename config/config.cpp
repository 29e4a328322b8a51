// The card configuration, read from ULTRASND.
#include "config/config.h"

#include "config/environment.h"

// ULTRASND is read like "%x,%d,%d,%d,%d": each number may be preceded by white
// space and a sign, each comma must follow its number at once, and reading
// stops at the first part that does not fit, leaving the later fields at their
// defaults. Numbers of any size are taken: a field keeps the value modulo
// 2^16, as its 16-bit type holds it.

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c, unsigned base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d;
}

// Reads one number at *text in the given base (10 or 16, where a "0x" or "0X"
// prefix may come first). On success stores it in *field, moves *text past it
// and returns true; otherwise changes nothing.
bool scan_number(const char **text, unsigned base, std::uint16_t *field)
{
    const char *p = *text;
    while (is_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    bool any = false;
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // A bare "0x" reads as 0, with the x consumed.
        p += 2;
        any = true;
    }
    std::uint16_t value = 0;  // unsigned: wraps modulo 2^16 by definition
    for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
        value = static_cast<std::uint16_t>(value * base + static_cast<unsigned>(d));
        any = true;
    }
    if (!any)
        return false;
    *field = negative ? static_cast<std::uint16_t>(0u - value) : value;
    *text = p;
    return true;
}

}  // namespace

int UltraGetCfg(ULTRA_CFG *config)
{
    config->base_port = 0x220;
    config->dram_dma_chan = 1;
    config->adc_dma_chan = 1;
    config->gf1_irq_num = 11;
    config->midi_irq_num = 5;

    const std::optional<std::string> &value = environment().ultrasnd;
    if (!value)
        return 0;
    const char *text = value->c_str();

    std::uint16_t *const fields[] = {&config->base_port, &config->dram_dma_chan,
                                     &config->adc_dma_chan, &config->gf1_irq_num,
                                     &config->midi_irq_num};
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (*text != ',')
                break;
            ++text;
        }
        if (!scan_number(&text, i == 0 ? 16 : 10, fields[i]))
            break;
    }
    return 1;
}
