#include "config/config.h"
int UltraGetCfg(ULTRA_CFG *) { return 0; }
