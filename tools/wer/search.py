#!/usr/bin/env python3
"""Search over the generation parameters of the 42 samples.

A variant is a set of edits to the voice sources: fields of rows of the
table (voice/phonemes.cpp) and named constants of the generator. The driver
copies the voice sources into a work folder, applies the edits, builds a
generator from the copies (one binary per variant; the noise seed is read
from the environment in the copy only), writes the samples for every noise
seed, records every sentence with textalk through TEXTALK_WAV and scores
the recordings with the recogniser exactly as run.sh -q does (16 kHz by
sox -R, every recording brought to the RMS level of run.sh -L, default -24
dB of full scale, pocketsphinx with the bigram model of the sentences):
with --level off each recording keeps its own level, as before, and the
recogniser's liking for quieter files enters the score.

    tools/wer/search.py score [-j JOBS] [--set A|B|AB] [EDIT...]
    tools/wer/search.py batch [-j JOBS] [--set A|B|AB] [--floor] EDIT,EDIT... EDIT,...
    tools/wer/search.py search [-j JOBS] [--rounds N] [--log FILE] [EDIT...]

An EDIT is CODE.FIELD=VALUE (a field of a row: from.f1 .. from.b3, to.f1 ..
to.b3, both.f2 for from and to at once, dur, move, at, cl, bu, av, af, ah,
level, par.a3 .. par.ab; CODE may be a group: ALL, VOWELS, CONS, STOPS,
FRICS, NASALS or GLIDES),
CODE.FIELD*=FACTOR or CODE.FIELD+=DELTA for a relative change, or
NAME=VALUE (also *= and +=) for a named constant of the sources
(File_peak, File_period, File_tilt, File_consonant_db, B4_hz, ...).
`batch` scores several variants, each a comma-separated list of edits, in
one pool; `score` one. With --floor every recording is scored a second time
with the noise floor of run.sh -n (the sets A-n and B-n).

`search` starts from the edits on its command line, perturbs one parameter
at a time from a list aimed at the weak sounds and at the levels, scores
every candidate of a round on the search set A (tools/wer/sentences.txt)
over three noise seeds in one pool of recogniser jobs, and keeps the best
(or the best three together) only if it lowers the mean over the seeds on
A and does not raise it on the held-out set B (tools/wer/sentences-b.txt).
It logs every variant to work/log.jsonl and, started again, goes on from
the last one it kept. Everything stays in the work folder (default
build/search; TEXTALK names the program, default build/textalk, and
--sources the voice sources to start from, default voice/).
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import wer  # noqa: E402

MODEL = "/usr/share/pocketsphinx/model/en-us"
SEEDS = [19800301, 7, 12345]
LEVEL = ["-24"]  # dB of full scale RMS of every recording, or "off" (run.sh -L)
FLOOR = [False]  # also score every recording with the noise floor of run.sh -n
SETS = {"A": os.path.join(HERE, "sentences.txt"), "B": os.path.join(HERE, "sentences-b.txt")}
SOURCES = ["synth.cpp", "synth.h", "render.cpp", "phonemes.cpp", "voice.h", "voicegen.cpp"]

FIELDS = (["from." + k for k in ("f1", "f2", "f3", "b1", "b2", "b3")] +
          ["to." + k for k in ("f1", "f2", "f3", "b1", "b2", "b3")] +
          ["dur", "move", "at", "cl", "bu", "av", "af", "ah"])
INTS = {"dur", "move", "at", "cl", "bu"}
PAR = ["par.a3", "par.a4", "par.a5", "par.a6", "par.ab"]

ROW = re.compile(r'^(\s*\{"(\w+)",\s*(\w+),\s*)\{([^}]*)\},\s*\{([^}]*)\},([^P]*)(Parallel_\w+|Parallel\{[^}]*\}),\s*(-?[\d.]+)\},\s*$')
PARDEF = re.compile(r"constexpr Parallel (Parallel_\w+)\{([^}]*)\};")


def num(s):
    s = s.strip()
    return "Off_db" if s == "Off_db" else float(s)


def fmt(v):
    if v == "Off_db":
        return "Off_db"
    v = float(v)
    return str(int(round(v))) if abs(v - round(v)) < 1e-9 else f"{v:g}"


class Table:
    """The rows of phonemes.cpp as numbers, and back to source text."""

    def __init__(self, text):
        self.text = text
        self.pars = {m.group(1): [num(x) for x in m.group(2).split(",")] for m in PARDEF.finditer(text)}
        self.rows = {}
        for at, line in enumerate(text.splitlines()):
            m = ROW.match(line)
            if not m:
                continue
            frm = [float(x) for x in m.group(4).split(",")]
            to = [float(x) for x in m.group(5).split(",")]
            rest = [float(x) for x in m.group(6).split(",") if x.strip()]
            par = m.group(7)
            par = self.pars[par] if par in self.pars else [num(x) for x in par[9:-1].split(",")]
            vals = dict(zip(FIELDS, frm + to + rest))
            vals.update(zip(PAR, par))
            vals["level"] = float(m.group(8))
            # A code's own sample row comes after its row of the table, and
            # is the one that makes the sample.
            self.rows[m.group(2)] = {"prefix": m.group(1), "vals": vals, "line": at}

    def get(self, code, field):
        return self.rows[code]["vals"][field]

    def render(self, rows):
        out = []
        for at, line in enumerate(self.text.splitlines()):
            m = ROW.match(line)
            if m and m.group(2) in rows and self.rows[m.group(2)]["line"] == at:
                v = rows[m.group(2)]
                frm = ", ".join(fmt(v[f]) for f in FIELDS[:6])
                to = ", ".join(fmt(v[f]) for f in FIELDS[6:12])
                rest = ", ".join(fmt(round(v[f]) if f in INTS else v[f]) for f in FIELDS[12:])
                par = "Parallel{" + ", ".join(fmt(v[f]) for f in PAR) + "}"
                line = f"{m.group(1)}{{{frm}}}, {{{to}}}, {rest}, {par}, {fmt(v['level'])}}},"
            out.append(line)
        return "\n".join(out) + "\n"


def parse_edit(e):
    m = re.match(r"^(\w+)\.([\w.]+)([*+]?)=(.+)$", e)
    if m:
        return ("row", m.group(1), m.group(2), m.group(3), m.group(4))
    m = re.match(r"^([A-Z]\w*)([*+]?)=(.+)$", e)
    if m:
        return ("const", None, m.group(1), m.group(2), m.group(3))
    sys.exit(f"search.py: cannot read the edit {e}")


# Groups of codes an edit may name instead of one code.
GROUPS = {
    "ALL": lambda t: list(t.rows),
    "VOWELS": lambda t: [c for c, r in t.rows.items() if r["prefix"].split(",")[1].strip() == "Vowel"],
    "CONS": lambda t: [c for c, r in t.rows.items() if r["prefix"].split(",")[1].strip() != "Vowel"],
}
for _name, _manners in (("STOPS", ("Stop", "VoicedStop")), ("FRICS", ("Fricative", "VoicedFric")),
                        ("NASALS", ("Nasal",)), ("GLIDES", ("Glide",))):
    GROUPS[_name] = (lambda manners: lambda t: [c for c, r in t.rows.items()
                                                if r["prefix"].split(",")[1].strip() in manners])(_manners)

CONST = r"((?:constexpr|const) (?:double|int) (?:\w+ = [^,;]+, )*{name} = )([^,;]+)"


def apply_edits(edits, src):
    """The source texts with the edits applied."""
    src = dict(src)
    table = Table(src["phonemes.cpp"])
    rows = {}
    for e in edits:
        kind, code, field, op, value = parse_edit(e)
        if kind == "row":
            codes = GROUPS[code](table) if code in GROUPS else [code]
            for c in codes:
                v = rows.setdefault(c, dict(table.rows[c]["vals"]))
                for f in (["from." + field[5:], "to." + field[5:]] if field.startswith("both.") else [field]):
                    if op == "*":
                        v[f] = v[f] * float(value)
                    elif op == "+":
                        v[f] = (v[f] if v[f] != "Off_db" else -200) + float(value)
                    else:
                        v[f] = value if value == "Off_db" else float(value)
        else:
            pat = re.compile(CONST.format(name=field))
            for name, text in src.items():
                m = pat.search(text)
                if m:
                    old = float(m.group(2))
                    new = old * float(value) if op == "*" else old + float(value) if op == "+" else float(value)
                    src[name] = text[:m.start(2)] + fmt(new) + text[m.end(2):]
                    break
            else:
                sys.exit(f"search.py: no constant {field}")
    src["phonemes.cpp"] = table.render(rows)
    # The noise seed from the environment, in the copy only.
    src["render.cpp"] = re.sub(r"constexpr unsigned long long Noise_seed = \d+;",
                               'const unsigned long long Noise_seed = std::strtoull(std::getenv("VOICE_SEED"), nullptr, 10);',
                               "#include <cstdlib>\n" + src["render.cpp"])
    return src


def read_sources(folder):
    return {n: open(os.path.join(folder, n)).read() for n in SOURCES}


# The voice sources as they were when the driver started: editing the
# worktree during a search does not change what it measures.
SNAPSHOT = {}


def build(edits, work):
    """A generator for the variant in work/gen; its path."""
    src = apply_edits(edits, SNAPSHOT)
    os.makedirs(os.path.join(work, "voice"), exist_ok=True)
    for n, text in src.items():
        with open(os.path.join(work, "voice", n), "w") as f:
            f.write(text)
    exe = os.path.join(work, "gen")
    cmd = ["g++", "-std=c++20", "-O2", "-ffp-contract=off", "-I", work, "-I", ROOT, "-o", exe] + \
          [os.path.join(work, "voice", n) for n in SOURCES if n.endswith(".cpp")]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"build failed for {edits}:\n{r.stderr[:2000]}")
    return exe


class Scorer:
    def __init__(self, work, jobs):
        self.work = work
        self.jobs = jobs
        self.textalk = os.environ.get("TEXTALK", os.path.join(ROOT, "build", "textalk"))
        self.sets = {}
        for name, path in SETS.items():
            d = os.path.join(work, "set" + name)
            os.makedirs(d, exist_ok=True)
            sentences = wer.read_sentences(path)
            wer.write_lm(sentences, os.path.join(d, "lm"))
            wer.write_dict(sentences, wer.read_dict(os.path.join(MODEL, "cmudict-en-us.dict")), os.path.join(d, "dic"))
            for i, s in enumerate(sentences):
                with open(os.path.join(d, f"{i:02d}.txt"), "w") as f:
                    f.write(" ".join(s) + "\n")
            self.sets[name] = (d, sentences)
        self.count = 0
        self.lock = threading.Lock()

    def prepare(self, edits, sets):
        """Samples and recordings of a variant for every seed; the decode jobs."""
        with self.lock:
            self.count += 1
            v = os.path.join(self.work, f"v{self.count:04d}")
        shutil.rmtree(v, ignore_errors=True)
        exe = build(edits, v)
        jobs = []
        for seed in SEEDS:
            voice = os.path.join(v, f"voice{seed}")
            os.makedirs(voice)
            subprocess.run([exe, voice], check=True, env=dict(os.environ, VOICE_SEED=str(seed)))
            for name in sets:
                d, sentences = self.sets[name]
                out = os.path.join(v, f"{name}{seed}")
                os.makedirs(out)
                if FLOOR[0]:
                    os.makedirs(out + "n")
                for i in range(len(sentences)):
                    raw = os.path.join(out, f"{i:02d}.raw.wav")
                    subprocess.run([self.textalk, os.path.join(d, f"{i:02d}.txt")], check=True,
                                   stdout=subprocess.DEVNULL, cwd=voice,
                                   env=dict(os.environ, TEXTALK_WAV=raw, TEXTALK_VOICE=voice))
                    jobs.append((raw, os.path.join(out, f"{i:02d}.wav"), d, os.path.join(out, f"textalk.{i:02d}.txt")))
        return v, jobs

    def run_jobs(self, jobs):
        if not jobs:
            return
        script = os.path.join(self.work, "jobs.txt")
        with open(script, "w") as f:
            for raw, wav, d, hyp in jobs:
                if LEVEL[0] == "off":
                    convert = f"sox -R {raw} -r 16000 -c 1 -b 16 {wav}"
                else:  # as run.sh -L: floating point, then scaled and dithered once
                    convert = (f"sox -R {raw} -r 16000 -c 1 -e floating-point -b 32 {wav}.f.wav && "
                               f"g=$(sox {wav}.f.wav -n stat 2>&1 | awk -v l={LEVEL[0]} '/^RMS +amplitude/ "
                               "{ if ($3 > 0) printf \"%.3f\", l - 20 * log($3) / log(10); else print 0 }') && "
                               f"sox -R {wav}.f.wav -b 16 {wav} vol $g dB 2>/dev/null && rm -f {wav}.f.wav")
                decode = (f"pocketsphinx_continuous -hmm {MODEL}/en-us -lm {d}/lm -dict {d}/dic "
                          "-infile {} -logfn /dev/null 2>/dev/null | tr -s ' \\n' ' ' > {}")
                line = f"{convert} && {decode.format(wav, hyp)}"
                if FLOOR[0]:  # as run.sh -n, into the folder beside
                    floored = wav[:-4] + ".n.wav"
                    hyp_n = os.path.join(os.path.dirname(hyp) + "n", os.path.basename(hyp))
                    line += (f" && sox -R -n -r 16000 -c 1 -b 16 {wav}.floor.wav synth $(soxi -D {wav}) "
                             f"whitenoise vol 0.003 sinc 4600 && sox -R -m {wav} {wav}.floor.wav {floored} && "
                             f"rm -f {wav}.floor.wav && {decode.format(floored, hyp_n)}")
                f.write(line + "\n")
        subprocess.run(["xargs", "-P", str(self.jobs), "-d", "\n", "-n", "1", "bash", "-c"],
                       stdin=open(script), check=True)

    def result(self, v, sets):
        res = {}
        for name in sets:
            _, sentences = self.sets[name]
            res[name] = [wer.score(sentences, os.path.join(v, f"{name}{seed}"), ["textalk"])["textalk"]
                         for seed in SEEDS]
            if FLOOR[0]:
                res[name + "-n"] = [wer.score(sentences, os.path.join(v, f"{name}{seed}n"), ["textalk"])["textalk"]
                                    for seed in SEEDS]
        return res

    def score_many(self, variants, sets):
        """WER per set and seed of every variant, all decoded in one pool."""
        prepared, jobs = [], []

        def one(edits):
            try:
                return self.prepare(edits, sets)
            except (RuntimeError, subprocess.CalledProcessError) as e:
                print(f"skipped: {e}", file=sys.stderr)
                return None, []
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            for v, j in pool.map(one, variants):
                prepared.append(v)
                jobs += j
        self.run_jobs(jobs)
        out = [self.result(v, sets) if v else None for v in prepared]
        for v in prepared:
            if v:
                for entry in os.listdir(v):
                    if entry != "voice" and not entry.startswith("voice"):
                        path = os.path.join(v, entry)
                        if os.path.isdir(path):
                            shutil.rmtree(path)
        return out


def mean(xs):
    return sum(xs) / len(xs)


def show(res):
    return "  ".join(f"{k} {mean(v):.3f} ({' '.join(f'{x:.3f}' for x in v)})" for k, v in sorted(res.items()))


# Candidate moves: (edit, label). Aimed at the weak sounds (g IY w DH HH),
# the levels of consonants against vowels, and the overall level.
def candidates(table):
    c = []
    for code in table.rows:
        for d in (-3, 3):
            c.append(f"{code}.level+={d}")
        for k in (0.85, 1.2):
            c.append(f"{code}.dur*={k}")
    for code in ("IY", "IH", "EY", "UW", "w", "l", "r", "y", "AX", "AH", "EH", "AE", "UH", "OW", "AO", "ER",
                 "m", "n", "NG", "DH", "v", "z", "b", "d", "g"):
        for f, ds in (("both.f1", (-40, 40)), ("both.f2", (-120, 120)), ("both.f3", (-150, 150))):
            for d in ds:
                c.append(f"{code}.{f}+={d}")
    for code in ("g", "k", "d", "b", "t", "p"):
        for d in (-6, 6):
            c.append(f"{code}.af+={d}")
        for k in (0.6, 1.5):
            c.append(f"{code}.bu*={k}")
            c.append(f"{code}.cl*={k}")
    for code in ("DH", "v", "z", "ZH"):
        for d in (-5, 5):
            c.append(f"{code}.av+={d}")
            c.append(f"{code}.af+={d}")
    for code in ("HH", "WH"):
        c.append(f"{code}.ah+=5")
    for d in (-2, 2):
        c.append(f"File_consonant_db+={d}")
    for d in (-0.04, 0.04):
        c.append(f"File_tilt+={d}")
    for k in (0.8, 1.25):
        c.append(f"File_peak*={k}")
    for d in (-1, 1):
        c.append(f"File_period+={d}")
    # The weak sounds first, then the globals, then the rest by how often
    # the code occurs in ordinary text.
    order = ["g", "IY", "w", "DH", "HH", "k", "AX", "IH", "t", "n", "d", "l", "s", "z", "AH", "r", "b", "m",
             "EH", "AE", "f", "EY", "AA", "AY", "p", "UW", "v", "ER", "AO", "OW", "NG", "SH", "UH", "y"]

    def rank(e):
        code = e.split(".")[0] if "." in e else ""
        if "." not in e.split("=")[0]:
            return 1.5
        if code in ("ALL", "CONS", "VOWELS"):
            return 1.5
        return order.index(code) if code in order else len(order)
    return c, rank


def search(args):
    sc = Scorer(args.work, args.jobs)
    base = list(args.edits)
    # A search started again goes on where the log ends: its last kept
    # variant, and the moves already tried from there.
    tried = set()
    r = None
    if os.path.exists(args.log):
        entries = [json.loads(line) for line in open(args.log) if line.strip()]
        kept = [e for e in entries if e["kept"]]
        if kept:
            base, r = kept[-1]["edits"], kept[-1]["res"]
            for e in entries:
                if not e["kept"] and e["edits"][:-1] == base:
                    tried.add(e["edits"][-1])
    log = open(args.log, "a")
    if r is None:
        r = sc.score_many([base], "AB")[0]
        log.write(json.dumps({"t": time.time(), "edits": base, "res": r, "kept": True}) + "\n")
        log.flush()
    print(f"start {' '.join(base)}: {show(r)}; {len(tried)} moves tried from there", flush=True)
    best_a, best_b = mean(r["A"]), mean(r["B"])
    src = apply_edits(base, SNAPSHOT)
    pool, rank = candidates(Table(src["phonemes.cpp"]))
    rng = random.Random(args.seed)
    rng.shuffle(pool)
    # One move of every code in turn, the weak codes first in every turn.
    turn = {}
    seen = {}
    for e in sorted(pool, key=rank):
        seen[rank(e)] = seen.get(rank(e), 0) + 1
        turn[e] = seen[rank(e)]
    pool.sort(key=lambda e: (turn[e], rank(e)))
    for rnd in range(args.rounds):
        batch = [e for e in pool if e not in tried][:args.batch]
        if not batch:
            break
        tried.update(batch)
        res = sc.score_many([base + [e] for e in batch], "A")
        ranked = []
        for e, r in zip(batch, res):
            if r is None:
                continue
            log.write(json.dumps({"t": time.time(), "edits": base + [e], "res": r, "kept": False}) + "\n")
            print(f"  {e:24s} {show(r)}", flush=True)
            ranked.append((mean(r["A"]), e))
        log.flush()
        ranked.sort()
        good = [e for a, e in ranked if a < best_a - args.margin][:3]
        if not good:
            print(f"round {rnd}: nothing better than {best_a:.3f}", flush=True)
            continue
        # The best few together, and the best alone, checked on both sets.
        trial = [base + good] + ([base + good[:1]] if len(good) > 1 else [])
        res = sc.score_many(trial, "AB")
        for edits, r in zip(trial, res):
            print(f"  check {' '.join(edits[len(base):])}: {show(r)}", flush=True)
        choice = None
        for edits, r in zip(trial, res):
            if r and mean(r["A"]) < best_a - args.margin and mean(r["B"]) <= best_b + args.margin:
                if choice is None or mean(r["A"]) + mean(r["B"]) < mean(choice[1]["A"]) + mean(choice[1]["B"]):
                    choice = (edits, r)
        if choice:
            base, r = choice
            best_a, best_b = mean(r["A"]), mean(r["B"])
            log.write(json.dumps({"t": time.time(), "edits": base, "res": r, "kept": True}) + "\n")
            log.flush()
            print(f"round {rnd}: kept {' '.join(base)}: {show(r)}", flush=True)
        else:
            print(f"round {rnd}: the held-out set disagrees", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("cmd", choices=["score", "batch", "search"])
    ap.add_argument("edits", nargs="*")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "search"))
    ap.add_argument("--set", default="AB")
    ap.add_argument("--rounds", type=int, default=1000)
    ap.add_argument("--batch", type=int, default=12)
    ap.add_argument("--margin", type=float, default=0.003)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--log", default=None)
    ap.add_argument("--seeds", default=",".join(map(str, SEEDS)),
                    help="the noise seeds, comma-separated (default: the three of the documentation)")
    ap.add_argument("--sources", default=os.path.join(ROOT, "voice"),
                    help="the voice sources to start from (default: voice/ of this tree)")
    ap.add_argument("--floor", action="store_true",
                    help="also score every recording with the noise floor of run.sh -n (as A-n, B-n)")
    ap.add_argument("--level", default=LEVEL[0],
                    help="RMS level of every recording in dB of full scale, or off (default %(default)s)")
    args = ap.parse_intermixed_args()
    if args.level != "off" and not re.fullmatch(r"-\d+(\.\d+)?", args.level):
        ap.error("--level takes a level below 0 dB FS (e.g. -24) or off")
    LEVEL[0] = args.level
    FLOOR[0] = args.floor
    SNAPSHOT.update(read_sources(args.sources))
    SEEDS[:] = [int(x) for x in args.seeds.split(",")]
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    args.log = args.log or os.path.join(args.work, "log.jsonl")
    if args.cmd == "score":
        r = Scorer(args.work, args.jobs).score_many([args.edits], args.set)[0]
        print(show(r))
    elif args.cmd == "batch":
        variants = [[e for e in v.split(",") if e] for v in args.edits]
        for v, r in zip(variants, Scorer(args.work, args.jobs).score_many(variants, args.set)):
            print(f"{','.join(v) or 'base':40s} {show(r) if r else 'failed'}", flush=True)
    else:
        search(args)


if __name__ == "__main__":
    main()
