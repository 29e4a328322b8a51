#!/usr/bin/env python3
"""Which of the voice's sounds the recogniser mishears.

  diagnose.py syllables VOICE_DIR OUT_DIR [-j JOBS]
      Joins the samples into short syllables, every consonant between two
      vowels (AA C AA, IY C IY) and every vowel in an h_d frame (HH V d),
      and lets pocketsphinx choose among all the words of the same frame
      (a grammar of "AA P AA | AA T AA | ..."): a forced choice, one per
      syllable, tallied into a confusion table of what each code is heard as.

  diagnose.py phones RUN_DIR [SYSTEM] [-ci] [-j JOBS]
      Decodes the sentence recordings of a run of run.sh into phones
      (pocketsphinx's phone loop, -allphone; slow, about 40 s a sentence;
      -ci: context-independent phones, -allphone_ci, a second a sentence),
      aligns them to what was said (textalk's own phoneme strings, or the
      recogniser's dictionary for the peers) and prints, for every phone,
      how often it was heard right, lost, or heard as what.

  diagnose.py words RUN_DIR [SYSTEM]
      From a run of run.sh (the sentence bigram hypotheses): every reference
      word aligned to the hypothesis, the words most often lost, and the word
      error rate of the words that hold each phoneme code.
"""

import os
import subprocess
import sys
import tempfile
import wave
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wer  # noqa: E402
from inventory import CODES, split_codes  # noqa: E402

MODEL = "/usr/share/pocketsphinx/model/en-us"

# Our codes as the recogniser's phones.
TO_CMU = {"AX": ["AH"], "YU": ["Y", "UW"], "WH": ["W"], "j": ["JH"]}


def cmu(code):
    return TO_CMU.get(code, [code.upper()])


# The inventory lists its vowels first, its consonants from p on.
VOWELS = CODES[:CODES.index("p")]
CONSONANTS = CODES[CODES.index("p"):]
# The candidates the recogniser chooses among, as its own phones.
CMU_CONSONANTS = ["P", "T", "K", "F", "TH", "S", "SH", "HH", "N", "L", "Y", "CH",
                  "B", "D", "G", "V", "DH", "Z", "ZH", "M", "NG", "W", "R", "JH"]
CMU_VOWELS = ["IY", "EY", "AE", "AO", "UH", "ER", "AH", "AW", "IH", "EH", "AA", "OW",
              "UW", "AY", "OY"]

# Frames: (name, codes before, codes after, candidate position phones).
FRAMES = [
    ("AA_AA", ["AA"], ["AA"], CONSONANTS, CMU_CONSONANTS),
    ("IY_IY", ["IY"], ["IY"], CONSONANTS, CMU_CONSONANTS),
    ("HH_d", ["HH"], ["d"], VOWELS, CMU_VOWELS),
    ("b_t", ["b"], ["t"], VOWELS, CMU_VOWELS),
]
PAD = 2700  # 300 ms of silence around every syllable


def syllable_wav(samples, codes, path):
    data = bytes(2 * PAD) + b"".join(samples[c] for c in codes) + bytes(2 * PAD)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(wer.RATE)
        w.writeframes(data)


def frame_grammar(out_dir, name, before, after, cands):
    """The dictionary and grammar of one frame: a word per candidate phone."""
    left = [p for c in before for p in cmu(c)]
    right = [p for c in after for p in cmu(c)]
    dic = os.path.join(out_dir, name + ".dic")
    gram = os.path.join(out_dir, name + ".gram")
    with open(dic, "w") as f:
        for ph in cands:
            f.write(f"w_{ph.lower()} {' '.join(left + [ph] + right)}\n")
    with open(gram, "w") as f:
        f.write("#JSGF V1.0;\ngrammar frame;\npublic <s> = "
                + " | ".join(f"w_{ph.lower()}" for ph in cands) + ";\n")
    return dic, gram


def recognise(wav16, dic, gram):
    r = subprocess.run(["pocketsphinx_continuous", "-hmm", MODEL + "/en-us", "-jsgf", gram,
                        "-dict", dic, "-infile", wav16, "-logfn", "/dev/null"],
                       capture_output=True, text=True)
    words = r.stdout.split()
    return words[0][2:].upper() if words else "-"


def syllables(voice_dir, out_dir, jobs):
    os.makedirs(out_dir, exist_ok=True)
    samples = wer.load_samples(voice_dir)
    tasks = []
    for name, before, after, codes, cands in FRAMES:
        dic, gram = frame_grammar(out_dir, name, before, after, cands)
        for code in codes:
            base = os.path.join(out_dir, f"{name}.{code}")
            syllable_wav(samples, before + [code] + after, base + ".9k.wav")
            subprocess.run(["sox", "-R", base + ".9k.wav", "-r", "16000", base + ".wav"],
                           check=True)
            tasks.append((name, code, base + ".wav", dic, gram))
    with ThreadPoolExecutor(jobs) as pool:
        heard = list(pool.map(lambda t: recognise(t[2], t[3], t[4]), tasks))
    table = defaultdict(dict)
    for (name, code, *_), h in zip(tasks, heard):
        table[code][name] = h
    right = Counter()
    total = Counter()
    print(f"{'code':5} " + " ".join(f"{n:>6}" for n, *_ in FRAMES))
    for code in VOWELS + CONSONANTS:
        cells = []
        for name, *_ in FRAMES:
            h = table[code].get(name)
            if h is None:
                cells.append(f"{'':>6}")
                continue
            ok = h == cmu(code)[-1] or (code == "YU" and h == "UW")
            total[name] += 1
            right[name] += ok
            cells.append(f"{('=' if ok else h):>6}")
        print(f"{code:5} " + " ".join(cells))
    print("right: " + ", ".join(f"{n} {right[n]}/{total[n]}" for n, *_ in FRAMES))


def align(ref, hyp):
    """Word alignment by edit distance: a list of (ref word or None, hyp word or None)."""
    n, m = len(ref), len(hyp)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]))
    pairs = []
    i, j = n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]):
            pairs.append((ref[i - 1], hyp[j - 1]))
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            pairs.append((ref[i - 1], None))
            i -= 1
        else:
            pairs.append((None, hyp[j - 1]))
            j -= 1
    return pairs[::-1]


def words(run_dir, system):
    texts = sorted(f for f in os.listdir(os.path.join(run_dir, "raw")) if f.endswith(".txt"))
    sentences = [open(os.path.join(run_dir, "raw", f)).read().split() for f in texts]
    lost, wrong, ok = Counter(), Counter(), Counter()
    by_code = defaultdict(lambda: [0, 0])
    kinds = Counter()
    for i, ref in enumerate(sentences):
        path = os.path.join(run_dir, "hyp", "sentences", f"{system}.{i:02d}.txt")
        hyp = open(path).read().split() if os.path.exists(path) else []
        ph_path = os.path.join(run_dir, "raw", f"{i:02d}.ph")
        phon = open(ph_path).read().split() if os.path.exists(ph_path) else []
        if len(phon) != len(ref):
            phon = [""] * len(ref)
        k = 0
        for r, h in align(ref, hyp):
            if r is None:
                kinds["inserted"] += 1
                continue
            good = r == h
            if h is None:
                lost[r] += 1
                kinds["deleted"] += 1
            elif not good:
                wrong[(r, h)] += 1
                kinds["substituted"] += 1
            else:
                ok[r] += 1
                kinds["right"] += 1
            for code in set(split_codes(phon[k])):
                by_code[code][0] += not good
                by_code[code][1] += 1
            k += 1
    nwords = sum(len(s) for s in sentences)
    print(f"{system}: {nwords} words; " + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())))
    print("most often lost: " + ", ".join(f"{w} {c}" for w, c in lost.most_common(20)))
    print("most often misheard: " + ", ".join(f"{r}>{h} {c}" for (r, h), c in wrong.most_common(20)))
    print("word error of the words holding each code (words):")
    rows = sorted(by_code.items(), key=lambda kv: -kv[1][0] / kv[1][1])
    for code, (bad, n) in rows:
        print(f"  {code:3} {bad / n:5.2f} ({n})")


def decode_phones(wav16, cache, ci):
    if not os.path.exists(cache):
        r = subprocess.run(["pocketsphinx_continuous", "-hmm", MODEL + "/en-us", "-allphone",
                            MODEL + "/en-us-phone.lm.bin", "-infile", wav16,
                            "-logfn", "/dev/null"] + (["-allphone_ci", "yes"] if ci else []),
                           capture_output=True, text=True)
        with open(cache, "w") as f:
            f.write(r.stdout)
    return [p for p in open(cache).read().split() if p not in ("SIL", "+NSN+", "+SPN+")]


def phones(run_dir, system, jobs, ci):
    raw = os.path.join(run_dir, "raw")
    texts = sorted(f for f in os.listdir(raw) if f.endswith(".txt"))
    refs = []
    big = None
    for f in texts:
        i = f[:-4]
        # textalk's systems, smooth speech rendered at a rate (run.sh -r)
        # and the samples played at another rate of the card (run.sh -c)
        ours = system.startswith(("textalk", "smooth-", "card-"))
        if ours and os.path.exists(os.path.join(raw, i + ".ph")):
            codes = split_codes("".join(open(os.path.join(raw, i + ".ph")).read().split()))
            refs.append([p for c in codes for p in cmu(c)])
        else:
            big = big or wer.read_dict(MODEL + "/cmudict-en-us.dict")
            words = open(os.path.join(raw, f)).read().split()
            refs.append([p for w in words for p in big[w][0]])
    cache = os.path.join(run_dir, "phones-ci" if ci else "phones")
    os.makedirs(cache, exist_ok=True)
    tasks = [(os.path.join(run_dir, "wav", f"{system}.{f[:-4]}.wav"),
              os.path.join(cache, f"{system}.{f[:-4]}.txt")) for f in texts]
    with ThreadPoolExecutor(jobs) as pool:
        hyps = list(pool.map(lambda t: decode_phones(*t, ci), tasks))
    heard = defaultdict(Counter)
    inserted = Counter()
    for ref, hyp in zip(refs, hyps):
        for r, h in align(ref, hyp):
            if r is None:
                inserted[h] += 1
            else:
                heard[r][h or "-"] += 1
    n = sum(sum(c.values()) for c in heard.values())
    right = sum(heard[p][p] for p in heard)
    print(f"{system}: {n} phones, {right / n:.2f} heard right; "
          f"inserted {sum(inserted.values())}: "
          + ", ".join(f"{p} {c}" for p, c in inserted.most_common(8)))
    print("phone  count  right  lost  heard as")
    for p in sorted(heard, key=lambda p: heard[p][p] / sum(heard[p].values())):
        c = heard[p]
        total = sum(c.values())
        others = ", ".join(f"{h} {k}" for h, k in c.most_common() if h not in (p, "-"))
        print(f"{p:5} {total:6} {c[p] / total:6.2f} {c['-'] / total:5.2f}  {others}")


def main(argv):
    if len(argv) >= 4 and argv[1] == "syllables":
        jobs = int(argv[argv.index("-j") + 1]) if "-j" in argv else os.cpu_count()
        syllables(argv[2], argv[3], jobs)
    elif len(argv) >= 3 and argv[1] == "phones":
        jobs = int(argv[argv.index("-j") + 1]) if "-j" in argv else os.cpu_count()
        ci = "-ci" in argv
        rest = [a for a in argv[3:] if a not in ("-j", str(jobs), "-ci")]
        phones(argv[2], rest[0] if rest else "textalk", jobs, ci)
    elif len(argv) >= 3 and argv[1] == "words":
        words(argv[2], argv[3] if len(argv) > 3 else "textalk")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
