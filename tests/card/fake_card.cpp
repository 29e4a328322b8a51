// A card for tests of what the program does around the card: it opens,
// plays every sound at once, and is heard as it renders (like a sound
// device) or records into a file, as the test sets fake_card_realtime.
#include "tests/card/fake_card.h"

#include "ultra/ultra.h"

bool fake_card_realtime = true;
void (*fake_card_recorded)(void) = nullptr;

int UltraOpen(ULTRA_CFG *, int) { return 1; }
int UltraReset(int) { return 1; }
int UltraClose(void) { return 1; }
void UltraDisableOutput(void) {}
void UltraEnableOutput(void) {}
void UltraSetLinearVolume(int, int) {}
void UltraSetBalance(int, int) {}
void UltraMemInit(void) {}
int UltraMemAlloc(std::uint32_t, std::uint32_t *location)
{
    *location = 0;
    return 1;
}
int UltraDownload(const void *, unsigned char, std::uint32_t, std::uint16_t, int) { return 1; }
void UltraSetVoice(int, std::uint32_t) {}
void UltraSetFrequency(int, std::uint32_t) {}
void UltraStartVoice(int, std::uint32_t, std::uint32_t, std::uint32_t, unsigned char) {}
int UltraVoiceStopped(int) { return 1; }
int card_output_failed(void) { return 0; }
void card_abort_on_signal(void) {}
int card_is_realtime(void) { return fake_card_realtime ? 1 : 0; }
void card_on_recorded(void (*recorded)(void)) { fake_card_recorded = recorded; }
void card_record_pending(void)
{
    if (!fake_card_realtime && fake_card_recorded)
        fake_card_recorded();
}
void delay(unsigned) {}
