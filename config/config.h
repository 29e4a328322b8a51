// The card configuration, read from ULTRASND.
#pragma once

#include "ultra/ultra.h"

// Fills *config from ULTRASND ("%x,%d,%d,%d,%d"), defaults 0x220,1,1,11,5 for
// whatever it does not give. 0 when ULTRASND is not set, else 1.
int UltraGetCfg(ULTRA_CFG *config);
