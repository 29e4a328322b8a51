#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_loader into corpus/loader/.

fuzz_loader reads its input with FuzzedDataProvider: choices come one byte
each from the end of the input, file contents from the front. A seed is
described here as one (kind, edge, length, pattern) tuple per sample file:
kind 0 missing, 1 directory, 2 file; edge picks edge_lengths[length] instead
of a short length.
"""
import os

def seed(files, speak=()):
    front, back = bytearray(), []
    for kind, edge, length, pattern in files:
        back.append(kind)
        if kind < 2:
            continue
        back.append(0 if edge else 1)
        back.append(length)
        back.append(len(pattern))
        front += bytes(pattern)
    back.append(len(speak))
    for index in speak:
        back.append(index)
    return bytes(front) + bytes(reversed(back))

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "loader")
os.makedirs(here, exist_ok=True)
seeds = {
    "all-short": seed([(2, False, 2 + i % 7, [i, 0x40]) for i in range(42)], speak=(0, 10, 40, 41)),
    "edges": seed([(2, True, i % 8, [0x01, 0x80, 0x7F]) for i in range(42)], speak=(1, 2)),
    "missing-dirs-empty": seed([(i % 3, False, 0, []) for i in range(42)], speak=(3,)),
    "odd-lengths": seed([(2, False, 1 + 2 * (i % 9), [0xFF]) for i in range(42)], speak=(5, 6, 7)),
    "none": b"",
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
