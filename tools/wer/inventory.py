"""The phoneme inventory as the program has it: the codes of phoneme_name
in phonemes/inventory.h, the rate of the sample files and the rule by which a
code's first character tells its length."""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "phonemes", "inventory.h")


def _read():
    with open(HEADER) as f:
        text = f.read()
    table = re.search(r"phoneme_name\[\] = \{([^}]*)\}", text).group(1)
    codes = re.findall(r'"([^"]+)"', table)
    count = int(re.search(r"Phoneme_count = (\d+)", text).group(1))
    if len(codes) != count:
        raise SystemExit(f"{HEADER}: {len(codes)} codes in phoneme_name, Phoneme_count {count}")
    rate = int(re.search(r"Sample_rate = (\d+)", text).group(1))
    suffix = re.search(r'Sample_suffix\[\] = "([^"]+)"', text).group(1)
    return codes, rate, suffix


# ORDER PHONEMES
CODES, RATE, SUFFIX = _read()


def code_length(text, i=0):
    """An upper-case letter (ASCII only) starts a two-character code."""
    return 2 if "A" <= text[i] <= "Z" else 1


def split_codes(word):
    out, i = [], 0
    while i < len(word):
        n = code_length(word, i)
        out.append(word[i:i + n])
        i += n
    return out
