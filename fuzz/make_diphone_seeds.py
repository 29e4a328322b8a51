#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_diphones into corpus/diphones/: tiny
diphone databases made by hand in the layout of the real one (a text index,
then for each diphone a binary LPC track and a mu-law .snd residual), small
enough for the fuzzer's length limit."""
import os
import struct


def database(phones, frames=2, period=50, middle=1, big_endian=False, missing=()):
    names = [a + "-" + b for a in phones for b in phones if a + "-" + b not in missing]
    order = ">" if big_endian else "<"
    index, data = [], bytearray()
    for i, name in enumerate(names):
        track = (b"EST_File Track\nDataType binary\nNumFrames %d\nByteOrder %s\n"
                 b"NumChannels 17\nBreaksPresent true\nEST_Header_End\n"
                 % (frames, b"10" if big_endian else b"01"))
        for f in range(frames):
            values = [(f + 1) * period / 16000, 1.0, 1000.0, 0.5 + 0.05 * (i % 5)] + [0.0] * 15
            track += struct.pack(order + "19f", *values)
        samples = (frames + 1) * period
        snd = b".snd" + struct.pack(">5I", 24, samples, 1, 16000, 1)
        snd += bytes(0x90 if n % period == 0 else 0xFF for n in range(samples))
        index.append(b"%s %d %d %d\n" % (name.encode(), len(data), len(data) + len(track), middle))
        data += track + snd
    header = (b"EST_File index\nDataType ascii\nNumEntries %d\nIndexName seed\nDataFormat grouped\n"
              b"Version 2\ntrack_file_format est_binary\nsig_file_format snd\nEST_Header_End\n" % len(names))
    return header + b"".join(index) + bytes(data)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "diphones")
os.makedirs(here, exist_ok=True)
seeds = {
    "two-phones": database(["pau", "aa"]),
    "three-phones": database(["pau", "aa", "t"], frames=1, period=40, middle=0),
    "big-endian": database(["pau", "iy"], big_endian=True),
    "a-pair-missing": database(["pau", "aa", "s"], frames=1, period=30, middle=0, missing=("aa-s",)),
    "clusters": database(["s_", "_t", "ax"], frames=1, period=20, middle=0),
}
for name, data in seeds.items():
    assert len(data) <= 4096, name
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
