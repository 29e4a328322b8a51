// No card: UltraOpen finds nothing, and every other operation does nothing.
#include "ultra/ultra.h"

// Keeps no state, so the calls work in any order, and their fixed results alone steer the caller.
int UltraOpen(ULTRA_CFG *, int) { return 0; }
int UltraReset(int) { return 0; }
int UltraClose(void) { return 0; }
void UltraDisableOutput(void) {}
void UltraEnableOutput(void) {}
void UltraSetLinearVolume(int, int) {}
void UltraSetBalance(int, int) {}
void UltraMemInit(void) {}
// 3 reports no free block; *location stays unwritten.
int UltraMemAlloc(std::uint32_t, std::uint32_t *) { return 3; }
int UltraDownload(const void *, unsigned char, std::uint32_t, std::uint16_t, int) { return 0; }
void UltraSetVoice(int, std::uint32_t) {}
void UltraSetFrequency(int, std::uint32_t) {}
void UltraStartVoice(int, std::uint32_t, std::uint32_t, std::uint32_t, unsigned char) {}
// Nonzero means stopped, so a loop polling for a voice's end finishes at its first check.
int UltraVoiceStopped(int) { return 1; }
// Returns at once, whatever pause is asked.
void delay(unsigned) {}
