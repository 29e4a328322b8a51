// The card configuration read from ULTRASND.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/environment.h"

namespace {

struct Fields {
    unsigned base_port, dram_dma_chan, adc_dma_chan, gf1_irq_num, midi_irq_num;
    bool operator==(const Fields &) const = default;
};

// Lets GoogleTest print a failed comparison, with the port in hexadecimal as ULTRASND writes it.
std::ostream &operator<<(std::ostream &out, const Fields &f)
{
    return out << std::hex << "0x" << f.base_port << std::dec << ',' << f.dram_dma_chan << ','
               << f.adc_dma_chan << ',' << f.gf1_irq_num << ',' << f.midi_irq_num;
}

Fields fields_of(const ULTRA_CFG &c)
{
    return {c.base_port, c.dram_dma_chan, c.adc_dma_chan, c.gf1_irq_num, c.midi_irq_num};
}

constexpr Fields DEFAULTS = {0x220, 1, 1, 11, 5};

// Puts the earlier ULTRASND back after each test, as the tests change it for the whole process.
class Configuration : public testing::Test {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("ULTRASND");
        had_value = old != nullptr;
        // Copied, because a later setenv or unsetenv may invalidate the pointer from getenv.
        if (old)
            saved = old;
    }
    void TearDown() override
    {
        // An empty value and an unset variable both leave `saved` empty; `had_value` tells them
        // apart.
        if (had_value)
            setenv("ULTRASND", saved.c_str(), 1);
        else
            unsetenv("ULTRASND");
        read_environment();
    }

private:
    bool had_value = false;
    std::string saved;
};

TEST_F(Configuration, UnsetGivesTheDefaultsAndZero)
{
    unsetenv("ULTRASND");
    read_environment();
    // The first four fields start unlike the defaults, so the test fails if they are left alone.
    ULTRA_CFG config{1, 2, 3, 4, 5};
    EXPECT_EQ(UltraGetCfg(&config), 0);
    EXPECT_EQ(fields_of(config), DEFAULTS);
}

TEST_F(Configuration, ReadsTheFieldsInOrderUntilOneDoesNotFit)
{
    struct Case {
        const char *value;
        Fields expected;
    };
    // The port is read as hexadecimal and the rest as decimal. A field that does not parse ends
    // the reading, and it and those after it keep their defaults. Hexadecimal 12345 keeps 0x2345,
    // and 65537 keeps 1. 99999999999999999999 is one less than a multiple of 65536, so its low 16
    // bits are 0xFFFF.
    const Case cases[] = {
        {"220,1,1,11,5", DEFAULTS},
        {"240,5,5,7,7", {0x240, 5, 5, 7, 7}},
        {"240", {0x240, 1, 1, 11, 5}},
        {"240,3", {0x240, 3, 1, 11, 5}},
        {"", DEFAULTS},
        {"zzz", DEFAULTS},  // no hexadecimal digit at the start
        {"  ,1,1", DEFAULTS},
        {"2A0,6,0,15,9,extra", {0x2A0, 6, 0, 15, 9}},
        {"2a0,6", {0x2A0, 6, 1, 11, 5}},
        {"0x240,3", {0x240, 3, 1, 11, 5}},
        {"0X1F,2", {0x1F, 2, 1, 11, 5}},
        {"0x,4", {0, 4, 1, 11, 5}},  // a bare 0x reads as zero
        {"0xg,4", {0, 1, 1, 11, 5}},
        {" \t240,\n 3, +4,-0,  9", {0x240, 3, 4, 0, 9}},
        {"240 ,3", {0x240, 1, 1, 11, 5}},  // the comma must follow at once
        {"240;3", {0x240, 1, 1, 11, 5}},
        {"240,,3", {0x240, 1, 1, 11, 5}},
        {"240,x", {0x240, 1, 1, 11, 5}},
        {"240,+", {0x240, 1, 1, 11, 5}},
        {"240,- 3", {0x240, 1, 1, 11, 5}},
        {"240,0x5,7", {0x240, 0, 1, 11, 5}},  // decimal: stops at the x
        {"240,12ab,7", {0x240, 12, 1, 11, 5}},
        {"-1,-1", {0xFFFF, 0xFFFF, 1, 11, 5}},
        // Numbers too large for a field keep their low 16 bits.
        {"12345,65536,65537,4294967297,99999999999999999999", {0x2345, 0, 1, 1, 0xFFFF}},
        {"FFFFFFFFFFFFFFFFFFFF1,70000", {0xFFF1, 70000 - 65536, 1, 11, 5}},
        {"-10,-65536", {0xFFF0, 0, 1, 11, 5}},
    };
    for (const Case &c : cases) {
        setenv("ULTRASND", c.value, 1);
        read_environment();
        ULTRA_CFG config{};
        // A variable that is set gives 1 even when its value is empty or unreadable, unlike the 0
        // for an unset one.
        EXPECT_EQ(UltraGetCfg(&config), 1) << '"' << c.value << '"';
        EXPECT_EQ(fields_of(config), c.expected) << '"' << c.value << '"';
    }
}

}  // namespace
