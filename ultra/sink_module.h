/* The sinks that need the audio libraries, as modules of their own: the
 * sound device's (device_sink.cpp) in textalk-device.so, the WAV file's
 * (wav_sink.cpp) in textalk-wavfile.so. Only C types cross: each module's
 * one entry takes what the module needs of its host and returns C functions
 * over opaque sinks; no exception leaves a module (docs/embedding.md). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changed whenever a struct below changes; a module of another version is refused. */
#define TEXTALK_SINK_ABI 1

/* What a sink takes from the program that runs it. */
typedef struct textalk_sink_host {
    int (*stopping)(void);          /* nonzero once a terminating signal is being handled */
    const char *(*card_log)(void);  /* the file TEXTALK_CARD_LOG names, or NULL */
    uint64_t (*wav_data_most)(void); /* the most bytes of samples a WAV file takes */
} textalk_sink_host;

typedef struct textalk_sink textalk_sink;

/* What the operations that can fail give back. */
enum {
    TEXTALK_SINK_OK = 0,
    TEXTALK_SINK_NO_DEVICE = 1,   /* open: no usable output device */
    TEXTALK_SINK_NOT_FOUND = 2,   /* open: no output device has the name given */
    TEXTALK_SINK_NO_MEMORY = 3,
    TEXTALK_SINK_FAILED = 4       /* anything else; the reason, where there is room, in `why` */
};

/* A sink's operations, as ultra::Sink (sink.h) describes them. */
typedef struct textalk_sink_ops {
    size_t (*block_frames)(const textalk_sink *sink);
    int (*write)(textalk_sink *sink, const int16_t *frames, size_t n);
    int (*piece_ready)(const textalk_sink *sink);
    int (*record)(textalk_sink *sink);
    int (*realtime)(const textalk_sink *sink);
    int (*pace)(textalk_sink *sink);
    int (*settle)(textalk_sink *sink);
    int (*drain)(textalk_sink *sink);
    int (*abort)(textalk_sink *sink, uint64_t drop);
    int (*failed)(const textalk_sink *sink);
    void (*free)(textalk_sink *sink);
} textalk_sink_ops;

typedef struct textalk_device_module {
    unsigned abi;
    const textalk_sink_ops *sink;
    /* The first output device whose name holds `name_part` (any case), or
     * the default one for NULL or "", on a card of `rate` frames a second. */
    int (*open)(const char *name_part, unsigned rate, textalk_sink **opened);
    /* Each output device's name, in the order they are searched; a nonzero
     * return from `each` stops and is returned. */
    int (*names)(int (*each)(void *context, const char *name), void *context);
} textalk_device_module;

typedef struct textalk_wavfile_module {
    unsigned abi;
    const textalk_sink_ops *sink;
    /* A WAV file written from the start of `fd`, which the module owns from
     * then on (closed when the file cannot be made); `name` for messages. */
    int (*open)(int fd, const char *name, unsigned rate, textalk_sink **opened, char *why, size_t why_size);
} textalk_wavfile_module;

/* The modules' entries; `host` lasts as long as the process. */
const textalk_device_module *textalk_device_entry(const textalk_sink_host *host);
const textalk_wavfile_module *textalk_wavfile_entry(const textalk_sink_host *host);

#ifdef __cplusplus
}

namespace ultra {
// What the sinks that need the audio libraries take from their host: the
// program's own where they are linked in, what it gave the module in one.
const textalk_sink_host &sink_host();
}  // namespace ultra
#endif
