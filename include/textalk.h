/*
 * textalk as a library: English text into phoneme strings, into 16-bit
 * samples, or onto the sound device.
 *
 * A handle holds the settings of one user (notation, record format, voice,
 * device). Calls on one handle run one at a time; different handles may be
 * used by different threads at once, and each call gives exactly what it
 * gives alone. No call prints, exits, or changes the process's signals:
 * every failure is a status, TEXTALK_OK (0) or one of textalk_status, with
 * a message from textalk_strerror.
 *
 * Text is any bytes, read as the program reads its input file; what a call
 * gives is what the program gives for that input.
 */
#ifndef TEXTALK_H
#define TEXTALK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEXTALK_VERSION_MAJOR 0
#define TEXTALK_VERSION_MINOR 1
#define TEXTALK_VERSION_PATCH 0

#if defined(__GNUC__)
#define TEXTALK_API __attribute__((visibility("default")))
#else
#define TEXTALK_API
#endif

typedef enum textalk_status {
    TEXTALK_OK = 0,
    TEXTALK_ERROR_ARGUMENT = 1, /* a null pointer where something is needed */
    TEXTALK_ERROR_SETTING = 2,  /* no setting of that name */
    TEXTALK_ERROR_VALUE = 3,    /* a value the setting does not take */
    TEXTALK_ERROR_MEMORY = 4,   /* out of memory */
    TEXTALK_ERROR_VOICE = 5,    /* a sample file of the voice is missing or unusable */
    TEXTALK_ERROR_DEVICE = 6,   /* no sound device could be opened */
    TEXTALK_ERROR_SPACE = 7,    /* the caller's buffer is too small; the size needed is given */
    TEXTALK_ERROR_STOPPED = 8,  /* the caller's callback asked to stop */
    TEXTALK_ERROR_BUSY = 9,     /* the handle is in use by another call */
    TEXTALK_ERROR_LEXICON = 10, /* the lexicon cannot be read, or a line of it is malformed */
    TEXTALK_ERROR_DIPHONES = 11 /* the diphone database (TEXTALK_DIPHONES, else Debian's
                                   festvox-kallpc16k) is missing or unusable */
} textalk_status;

typedef struct textalk_handle textalk_handle;

/* The library's version, "MAJOR.MINOR.PATCH". */
TEXTALK_API const char *textalk_version(void);

/* A message for a status, in English, never NULL. */
TEXTALK_API const char *textalk_strerror(int status);

/* A new handle with the default settings, stored in *handle. */
TEXTALK_API int textalk_new(textalk_handle **handle);
/* Frees a handle; NULL is ignored. */
TEXTALK_API void textalk_free(textalk_handle *handle);

/*
 * Changes one setting. Settings and their values (the default first):
 *   "voice"     the folder of the 42 sample files; "" is the environment's
 *               TEXTALK_VOICE, else the voice installed with the library
 *   "device"    "" the system's default output, else part of a device's name
 *   "speech"    "samples" (one recorded sample per phoneme), "smooth", or
 *               "diphone" (recorded diphones; TEXTALK_ERROR_DIPHONES when
 *               the database cannot be read)
 *   "notation"  "codes", "arpabet", "ipa" or "xsampa"
 *   "format"    "text", "jsonl", "tsv" or "lexicon" (word, tab, phones)
 *   "punctuation"  "all", "some" or "none"
 *   "input"     "bytes", or "utf8": UTF-8 text folded to ASCII first
 *   "lexicon"   "" none, else a CMUdict file whose words are said from it
 *               (TEXTALK_ERROR_LEXICON when it cannot be read or parsed)
 *   "rate"      "" the voice's own speed (about 179 words a minute with the
 *               samples, 198 smooth, 178 diphone), else words a minute,
 *               "80" to "450"
 *   "pitch"     "" or "100" the voice's own, else percent of it, "50" to
 *               "200" (a screen reader's -100..100 as 100 * 2^(x/100))
 *   "volume"    "" or "100" the voice's own level, the loudest, else
 *               percent of its amplitude, "0" to "100" (-100..100 as
 *               (x + 100) / 2)
 *   Rate, pitch and volume change what textalk_render and textalk_speak
 *   give. Smooth and diphone speech change their durations and melody
 *   alone. The samples, played as a wavetable card plays them, take a
 *   faster rate in their pauses, then in their steady sounds (whole
 *   glottal periods left out of their middles), and beyond 1.6 times
 *   their speed by playing faster, which raises their pitch and formants;
 *   their pitch is the playing rate, which shortens their sounds too.
 * An unknown name gives TEXTALK_ERROR_SETTING, a value the setting does not
 * take TEXTALK_ERROR_VALUE; the handle is unchanged then.
 */
TEXTALK_API int textalk_set(textalk_handle *handle, const char *setting, const char *value);

/*
 * Takes a piece of output: `length` bytes at `bytes`. Returns 0 to go on,
 * anything else to stop the call (which then gives TEXTALK_ERROR_STOPPED).
 */
typedef int (*textalk_text_fn)(void *user, const char *bytes, size_t length);
typedef int (*textalk_samples_fn)(void *user, const int16_t *samples, size_t count);

/*
 * Translates `length` bytes of text. The output is what `textalk -v` writes
 * to its output file: every phoneme string, and a newline for every newline
 * of the text. It is handed to `write` in pieces, in order.
 */
TEXTALK_API int textalk_translate(textalk_handle *handle, const char *text, size_t length,
                      textalk_text_fn write, void *user);

/*
 * The same into the caller's buffer of `size` bytes, followed by a NUL when
 * there is room for one. *written is set to the length of the whole output
 * (without the NUL); when that is more than `size`, the buffer holds its
 * first `size` bytes and the result is TEXTALK_ERROR_SPACE.
 */
TEXTALK_API int textalk_translate_into(textalk_handle *handle, const char *text, size_t length,
                           char *out, size_t size, size_t *written);

/*
 * Renders the speech of `length` bytes of text as mono 16-bit samples at
 * textalk_sample_rate(handle): the samples that `TEXTALK_WAV=file.wav textalk`
 * records for that text. No sound device is used.
 */
TEXTALK_API int textalk_render(textalk_handle *handle, const char *text, size_t length,
                   textalk_samples_fn write, void *user);

/*
 * The same into the caller's buffer of `size` samples. *count is set to the
 * number of samples of the whole rendering; when that is more than `size`,
 * the buffer holds the first `size` and the result is TEXTALK_ERROR_SPACE.
 */
TEXTALK_API int textalk_render_into(textalk_handle *handle, const char *text, size_t length,
                        int16_t *samples, size_t size, size_t *count);

/*
 * Samples per second of what textalk_render gives with the handle's
 * settings: 9000 for "samples" speech, 16000 for "smooth" and "diphone". NULL gives the
 * rate of the default settings.
 */
TEXTALK_API unsigned textalk_sample_rate(const textalk_handle *handle);

/*
 * Speaks `length` bytes of text on the sound device chosen by the "device"
 * setting, and returns once everything has been heard. Only one call
 * speaks at a time in a process; others wait for it.
 */
TEXTALK_API int textalk_speak(textalk_handle *handle, const char *text, size_t length);

#ifdef __cplusplus
}
#endif

#endif /* TEXTALK_H */
