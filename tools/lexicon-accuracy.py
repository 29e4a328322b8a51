#!/usr/bin/env python3
"""Word accuracy and phone error rate of textalk against a CMUdict lexicon.

Takes a random sample of the lexicon's words (letters and apostrophes only,
first pronunciations), says each alone on a line with the rules alone and
with the lexicon, and compares the ARPAbet phones: stress ignored, AX read as
AH (the lexicon's unstressed AH), YU as Y UW.

Usage: tools/lexicon-accuracy.py [textalk] [lexicon] [words] [seed]
"""
import os
import random
import re
import subprocess
import sys

textalk = sys.argv[1] if len(sys.argv) > 1 else "build/textalk"
lexicon = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
count = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1

entries = {}
with open(lexicon, encoding="latin-1") as f:
    for line in f:
        if line.startswith(";;;") or not line.strip():
            continue
        word, *phones = line.split("#")[0].split()
        if re.fullmatch(r"[A-Za-z']+", word) and word.upper() not in entries:
            entries[word.upper()] = [re.sub(r"[012]$", "", p) for p in phones]
words = sorted(entries)
random.Random(seed).shuffle(words)
words = words[:count]


def said(extra):
    env = dict(os.environ, TEXTALK_DEVICE="none", TEXTALK_FORMAT="tsv", TEXTALK_PHONEMES="arpabet", **extra)
    env.pop("TEXTALK_WAV", None)
    out = subprocess.run([textalk], input="\n".join(words) + "\n", env=env, capture_output=True,
                         text=True, check=True).stdout
    phones = [[] for _ in words]
    for record in out.splitlines():
        number, _, text = record.split("\t")
        phones[int(number) - 1] += ["AH" if p == "AX" else p for p in text.replace("|", " ").split()]
    return phones


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


reference_phones = sum(len(entries[w]) for w in words)
for name, extra in (("rules alone", {}), ("with the lexicon", {"TEXTALK_LEXICON": lexicon})):
    got = said(extra)
    exact = sum(g == entries[w] for g, w in zip(got, words))
    errors = sum(distance(entries[w], g) for g, w in zip(got, words))
    print(f"{name}: {len(words)} words, word accuracy {exact / len(words):.3f}, "
          f"phone error rate {errors / reference_phones:.3f}")
