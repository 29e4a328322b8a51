// The Ultra operations when no card is built in: every open finds no card,
// so the program translates without sound. The translator's tests link
// this instead of the software card and need no audio library.
#include <chrono>
#include <thread>

#include "ultra/ultra.h"

int UltraOpen(ULTRA_CFG *, int) { return 0; }
int UltraReset(int) { return 0; }
int UltraClose(void) { return 0; }
void UltraDisableOutput(void) {}
void UltraEnableOutput(void) {}
void UltraSetLinearVolume(int, int) {}
void UltraSetBalance(int, int) {}
void UltraMemInit(void) {}
int UltraMemAlloc(std::uint32_t, std::uint32_t *) { return 3; }
int UltraDownload(const void *, unsigned char, std::uint32_t, std::uint16_t, int) { return 0; }
void UltraSetVoice(int, std::uint32_t) {}
void UltraSetFrequency(int, std::uint32_t) {}
void UltraStartVoice(int, std::uint32_t, std::uint32_t, std::uint32_t, unsigned char) {}
int UltraVoiceStopped(int) { return 1; }
int card_output_failed(void) { return 0; }
void card_abort_on_signal(void) {}
int card_is_realtime(void) { return 0; }
void card_on_recorded(void (*)(void)) {}
void card_record_pending(void) {}
int card_prepare_output(void) { return 0; }
int card_output_file(struct stat *) { return 0; }
int card_list_devices(void) { return 0; }
void card_discard_output(void) {}

void delay(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
