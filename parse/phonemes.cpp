// The sample bank: opens the card and loads the 42 phoneme samples.
#include <cstdio>

#include "config/config.h"
#include "parse/textalk.h"
#include "ultra/ultra.h"

w_table p_tab[42];

static ULTRA_CFG config;

void load_phonemes(void)
{
    UltraGetCfg(&config);
    if (UltraOpen(&config, 14) != 1) {
        no_ultra = 1;
        fputs("\nNo Ultrasound card found.  Sound will not be used", stdout);
        return;
    }
    // The card is set up and the samples are loaded here.
}
