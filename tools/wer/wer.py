#!/usr/bin/env python3
"""Helpers of the word-error-rate measurement (run.sh): the sentence language
model and dictionary, phoneme strings from the recogniser's dictionary,
joining phoneme samples into a WAV file, and scoring."""

import math
import os
import re
import sys
import wave
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from inventory import CODES, RATE, SUFFIX, code_length  # noqa: E402

PAUSE = RATE // 10  # samples of silence for every blank: 100 ms, as the speaker pauses

# The recogniser's dictionary spells phones in capitals with stress digits.
ARPABET = {"AA": "AA", "AE": "AE", "AH": "AH", "AO": "AO", "AW": "AW", "AY": "AY",
           "B": "b", "CH": "CH", "D": "d", "DH": "DH", "EH": "EH", "ER": "ER",
           "EY": "EY", "F": "f", "G": "g", "HH": "HH", "IH": "IH", "IY": "IY",
           "JH": "j", "K": "k", "L": "l", "M": "m", "N": "n", "NG": "NG", "OW": "OW",
           "OY": "OY", "P": "p", "R": "r", "S": "s", "SH": "SH", "T": "t", "TH": "TH",
           "UH": "UH", "UW": "UW", "V": "v", "W": "w", "Y": "y", "Z": "z", "ZH": "ZH"}


def read_sentences(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def read_dict(path):
    d = defaultdict(list)
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            word = re.sub(r"\(\d+\)$", "", parts[0])
            d[word].append(parts[1:])
    return d


def write_dict(sentences, big_dict, out):
    words = sorted({w for s in sentences for w in s})
    with open(out, "w") as f:
        for w in words:
            prons = big_dict.get(w)
            if not prons:
                sys.exit(f"wer.py: {w} is not in the recogniser's dictionary")
            for i, p in enumerate(prons):
                name = w if i == 0 else f"{w}({i + 1})"
                f.write(f"{name} {' '.join(p)}\n")


def write_lm(sentences, out, discount=0.5):
    """A bigram ARPA model of the sentences, absolute discounting with
    back-off to the unigrams."""
    uni = Counter()
    bi = Counter()
    for s in sentences:
        toks = ["<s>"] + s + ["</s>"]
        uni.update(toks)
        bi.update(zip(toks, toks[1:]))
    total = sum(c for w, c in uni.items() if w != "<s>")
    p_uni = {w: (c / total if w != "<s>" else 0.0) for w, c in uni.items()}
    hist = Counter()
    follow = defaultdict(list)
    for (a, b), c in bi.items():
        hist[a] += c
        follow[a].append(b)
    p_bi = {}
    backoff = {}
    for a in uni:
        if a not in hist:
            backoff[a] = 0.0
            continue
        n = hist[a]
        seen = follow[a]
        for b in seen:
            p_bi[(a, b)] = (bi[(a, b)] - discount) / n
        left = 1 - sum(p_bi[(a, b)] for b in seen)
        rest = 1 - sum(p_uni[b] for b in seen)
        backoff[a] = left / rest if rest > 0 else 1e-9
    lg = lambda p: math.log10(p) if p > 0 else -99.0
    with open(out, "w") as f:
        f.write("\\data\\\n")
        f.write(f"ngram 1={len(uni)}\nngram 2={len(p_bi)}\n\n\\1-grams:\n")
        for w in sorted(uni):
            f.write(f"{lg(p_uni[w]):.4f} {w} {lg(backoff[w]):.4f}\n")
        f.write("\n\\2-grams:\n")
        for (a, b) in sorted(p_bi):
            f.write(f"{lg(p_bi[(a, b)]):.4f} {a} {b}\n")
        f.write("\n\\end\\\n")


VOWELS = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY",
          "UH", "UW"}

# Words whose vowel is weak in running speech.
WEAK = {"a", "the", "of", "from", "but", "some", "us", "what", "does", "was"}


def dict_phonemes(words, big_dict):
    """Phoneme string of a sentence from the recogniser's dictionary: the
    voice heard without the letter-to-sound rules in between.

    This dictionary carries no stress marks, so a schwa cannot be told from
    a stressed AH by its spelling: AH is taken for the schwa AX in the weak
    words and wherever it is not the first vowel of its word (garden, seven,
    lesson), and for AH otherwise (sun, lunch, brother)."""
    out = []
    for w in words:
        codes = []
        vowels = 0
        for ph in big_dict[w][0]:
            base = ph.rstrip("012")
            code = ARPABET[base]
            if base == "AH" and (ph.endswith("0") or w in WEAK or vowels > 0):
                code = "AX"
            vowels += base in VOWELS
            if code == "UW" and codes and codes[-1] == "y":
                codes[-1] = "YU"
                continue
            codes.append(code)
        out.append("".join(codes) + " ")
    return "".join(out)


def load_samples(voice_dir):
    samples = {}
    for code in CODES:
        try:
            with open(os.path.join(voice_dir, code + SUFFIX), "rb") as f:
                samples[code] = f.read()
        except OSError:
            samples[code] = b""
    return samples


def join_samples(phonemes, samples, out):
    """Plays a phoneme string the way the speaker does: every code's sample
    in order, 100 ms of silence for every blank."""
    data = bytearray()
    i = 0
    while i < len(phonemes):
        c = phonemes[i]
        if c == " ":
            data += bytes(2 * PAUSE)
            i += 1
            continue
        n = code_length(phonemes, i)
        code = phonemes[i:i + n]
        if code in samples:
            data += samples[code]
            i += n
        else:
            i += 1
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def edit_distance(ref, hyp):
    prev = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        cur = [i] + [0] * len(hyp)
        for j, h in enumerate(hyp, 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r != h))
        prev = cur
    return prev[-1]


def score(sentences, hyp_dir, names):
    """WER of each system over all sentences: word edits / reference words."""
    result = {}
    words = sum(len(s) for s in sentences)
    for name in names:
        errors = 0
        for i, ref in enumerate(sentences):
            path = os.path.join(hyp_dir, f"{name}.{i:02d}.txt")
            hyp = open(path).read().split() if os.path.exists(path) else []
            errors += edit_distance(ref, hyp)
        result[name] = errors / words
    return result


def main(argv):
    cmd = argv[1]
    if cmd == "lm":  # lm SENTENCES LM DICT BIGDICT
        s = read_sentences(argv[2])
        write_lm(s, argv[3])
        write_dict(s, read_dict(argv[5]), argv[4])
    elif cmd == "phonemes":  # phonemes SENTENCES BIGDICT INDEX
        s = read_sentences(argv[2])
        print(dict_phonemes(s[int(argv[4])], read_dict(argv[3])))
    elif cmd == "join":  # join VOICE_DIR PHONEME_FILE OUT.wav
        with open(argv[3]) as f:
            text = f.read().replace("\n", "")
        join_samples(text, load_samples(argv[2]), argv[4])
    elif cmd == "score":  # score SENTENCES HYP_DIR NAME...
        s = read_sentences(argv[2])
        for name, w in score(s, argv[3], argv[4:]).items():
            print(f"{name} {w:.3f}")
    else:
        sys.exit(f"wer.py: unknown command {cmd}")


if __name__ == "__main__":
    main(sys.argv)
