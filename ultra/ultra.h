// The wavetable card's operations. The translator and the speaker reach the
// card only through these; what stands behind them (a software card that
// plays on the sound device or records a WAV file, or no card at all) is
// chosen once, by UltraOpen.
#pragma once

#include <cstdint>

struct stat;

// The card configuration record, filled by UltraGetCfg (config/config.h).
struct ULTRA_CFG {
    std::uint16_t base_port;
    std::uint16_t dram_dma_chan;
    std::uint16_t adc_dma_chan;
    std::uint16_t gf1_irq_num;
    std::uint16_t midi_irq_num;
};

// 1 when a card was found and reset with `voices` active voices, output on.
int UltraOpen(ULTRA_CFG *config, int voices);
// Every voice stopped, at volume 0, centred.
int UltraReset(int voices);
// Silences the card and releases what the open took; after a failed open
// it changes nothing.
int UltraClose(void);

void UltraDisableOutput(void);
void UltraEnableOutput(void);

// Values of the operations' arguments.
constexpr int Ultra_max_volume = 511;              // the loudest linear volume
constexpr int Ultra_centre_balance = 7;            // of 0..15
constexpr unsigned char Ultra_data_16bit = 64;     // UltraDownload control: 16-bit samples
constexpr unsigned char Ultra_data_signed = 128;   // UltraDownload control: flip unsigned to signed
constexpr unsigned char Ultra_voice_16bit = 4;     // UltraStartVoice mode: 16-bit samples

void UltraSetLinearVolume(int voice, int level);   // 0..Ultra_max_volume, linear
void UltraSetBalance(int voice, int pan);          // 0..15, 7 the centre

void UltraMemInit(void);                           // all card memory free
// 3 when no free block of `size` bytes is left (nothing stored); otherwise the
// block's card address is stored in *location.
int UltraMemAlloc(std::uint32_t size, std::uint32_t *location);
// control 64: 16-bit samples stored unchanged. wait 1: returns once the bytes
// are in card memory.
int UltraDownload(const void *data, unsigned char control, std::uint32_t address,
                  std::uint16_t length, int wait);

void UltraSetVoice(int voice, std::uint32_t location);
void UltraSetFrequency(int voice, std::uint32_t samples_per_second);
// mode 4: 16-bit samples, played once from begin to end, then the voice stops.
void UltraStartVoice(int voice, std::uint32_t begin, std::uint32_t start_loop,
                     std::uint32_t end, unsigned char mode);
// Nonzero once the voice has stopped.
int UltraVoiceStopped(int voice);

// Nonzero when the card's output could not all be recorded (a WAV file that
// could not be written); known once UltraClose has returned.
int card_output_failed(void);

// 1 while an open card is heard as it renders (a sound device); 0 when it
// records into a file or into nothing, or no card is open.
int card_is_realtime(void);
// While the card records into a file, its output goes there in pieces. With
// `recorded` set, the card calls it just before each piece goes to the file
// (on the thread that rendered it, without the card held; it must not call
// the card), and a signal ends the file where the last call returned: so a
// program that writes its text there loses no text whose sound is in the
// file. nullptr for nothing: a signal then puts everything rendered into
// the file.
void card_on_recorded(void (*recorded)(void));
// Calls `recorded` and puts everything rendered so far into the file, as
// before a wait for input; nothing for a device or with no card.
void card_record_pending(void);
// The card's clock for the outputs this thread prepares and the cards it
// opens from now on, in frames per second (clamped to 4000..48000): a WAV
// file's rate, and what the device's resampler starts from. 9000, the
// rate of the samples, until it is asked for another.
void card_use_rate(unsigned frames_per_second);
unsigned card_rate_to_use(void);
// Settles where the card's sound is to go, before any input is read, and
// keeps it for the next UltraOpen: creates the WAV file or opens the
// stream that TEXTALK_WAV names ("-": standard output, which the caller
// then points elsewhere), or opens the device that TEXTALK_DEVICE names,
// or the default one. 0 when the program can go on, with a card or
// without one; 1 when what was asked for cannot be had, with the message
// on standard error.
int card_prepare_output(void);
// Nonzero when the prepared output is a regular file, whose status is
// then stored in *st.
int card_output_file(struct stat *st);
// Gives up the prepared output unused, before any input is read or when
// the card could not start: the card is closed, and a WAV file that
// card_prepare_output made where there was none is removed.
void card_discard_output(void);
// Writes the names of the output devices on standard output, one a line,
// and returns how many there were.
int card_list_devices(void);

// For the program's handler of a terminating signal, on a thread that took
// the signal with sigwait: silences the card at once, completes a WAV file
// and lets go of the device. Every later call on the card waits for the
// process to end, which the caller then brings about.
void card_abort_on_signal(void);

// The platform pause. With a card open it is laid on the card's own clock.
void delay(unsigned ms);
