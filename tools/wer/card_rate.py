#!/usr/bin/env python3
"""The samples as the card plays them with its clock at another rate.

The speaker starts every code's sample on a voice of its own and waits for
its end, and pauses 100 ms for every blank. With the card's clock at RATE
frames per second and the samples at their own 9000, every frame steps
through the sample by 9000/RATE in 16.16 fixed point and interpolates
linearly between the two samples it falls between (past the last one, 0),
as the card's mixer does, at the speaker's volume: the band above 4.5 kHz then holds the images of
the band below, as on wavetable hardware, instead of nothing.

    tools/wer/card_rate.py VOICE_DIR PHONEME_FILE RATE OUT.wav
"""

import os
import sys
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from inventory import CODES, RATE, SUFFIX, code_length  # noqa: E402

PAUSE_MS = 100
VOLUME, TOP = 510, 511  # the speaker's volume on the card's linear scale, and its top


def scale(s):
    """s * VOLUME / TOP rounded to the nearest integer, as the card does."""
    return (s * VOLUME + TOP // 2 + 32768 * TOP) // TOP - 32768


def play(samples, rate_out, out):
    """Appends one sample played at rate_out to out."""
    step = (RATE << 16) // rate_out
    n = len(samples)
    pos = 0
    while (pos >> 16) < n:
        i = pos >> 16
        s = samples[i]
        frac = pos & 0xFFFF
        if frac:
            nxt = samples[i + 1] if i + 1 < n else 0
            s += ((nxt - s) * frac) >> 16
        out.append(scale(s))
        pos += step


def load(voice):
    samples = {}
    for code in CODES:
        a = array("h")
        with open(os.path.join(voice, code + SUFFIX), "rb") as f:
            a.frombytes(f.read())
        if sys.byteorder == "big":
            a.byteswap()
        samples[code] = a
    return samples


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: card_rate.py VOICE_DIR PHONEME_FILE RATE OUT.wav")
    samples = load(sys.argv[1])
    with open(sys.argv[2]) as f:
        text = f.read().replace("\n", "")
    rate = int(sys.argv[3])
    out = array("h")
    i = 0
    while i < len(text):
        if text[i] == " ":
            out.extend([0] * (PAUSE_MS * rate // 1000))
            i += 1
            continue
        n = code_length(text, i)
        code = text[i:i + n]
        if code in samples:
            play(samples[code], rate, out)
            i += n
        else:
            i += 1
    if sys.byteorder == "big":
        out.byteswap()
    with wave.open(sys.argv[4], "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(out.tobytes())


if __name__ == "__main__":
    main()
