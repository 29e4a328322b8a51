#!/usr/bin/env bash
# Runs two builds of textalk side by side on large and awkward inputs and
# checks that they give the same standard output, standard error, output
# file and exit status, byte for byte. Not part of ctest: it needs the
# program to compare with.
#   usage: tests/compare-old.sh OLD NEW [VOICE_DIR]
#   OLD, NEW    the two programs
#   VOICE_DIR   the sample files for the runs with a card (default: the
#               voice folder next to NEW)
#   COMPARE_QUICK=1 leaves out the inputs of 10 MB and more.
set -uo pipefail
old=$(realpath "${1:?usage: compare-old.sh OLD NEW [VOICE_DIR]}")
new=$(realpath "${2:?usage: compare-old.sh OLD NEW [VOICE_DIR]}")
voice=$(realpath "${3:-$(dirname "$new")/voice}")
here=$(cd "$(dirname "$0")" && pwd)
quick=${COMPARE_QUICK:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
mkdir -p "$in"

# ---- inputs -------------------------------------------------------------------
"$here/../bench/corpus.sh" 16 > "$in/prose"
head -c 200000 "$in/prose" > "$in/prose-small"
python3 - "$in" "$quick" <<'EOF'
import random, sys
d, quick = sys.argv[1], sys.argv[2] == "1"
r = random.Random(20261218)
def put(name, data):
    with open(f"{d}/{name}", "wb") as f:
        f.write(data)
put("random", bytes(r.getrandbits(8) for _ in range(2_000_000)))
# mostly text, with every byte value sprinkled in
text = bytearray()
while len(text) < 2_000_000:
    k = r.random()
    if k < 0.8:
        text += bytes(r.choice(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'")
                      for _ in range(r.randint(1, 30)))
    elif k < 0.9:
        text += str(r.randint(0, 10**r.randint(1, 14))).encode()
    else:
        text.append(r.getrandbits(8))
    text += r.choice([b" ", b"  ", b"\n", b"\r\n", b".", b". ", b"-", b"$", b"\t", b",", b"\0"])
put("mixed", bytes(text))
put("nuls", b"\0" * 100_000 + b"hello\0world\0\n" * 1000)
put("crlf", b"".join(b"line %d has words, Dr. Smith $3.50 21st\r\n" % i for i in range(50_000)))
words = [bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(3, 14)))
         for _ in range(300_000)]
put("wordlist", b"\n".join(words) + b"\n")
put("no-final-newline", b"the end of the input comes without a newline")
put("empty", b"")
if not quick:
    put("word-10MB", b"a" * 10_000_000 + b" done\n")
    line = bytearray()
    while len(line) < 100_000_000:
        line += b"word and 42 more words, "
    put("line-100MB", bytes(line) + b"\n")
EOF

# A voice with files missing, empty and too long, for the sample messages.
broken=$work/broken-voice
mkdir -p "$broken"
n=0
for f in "$voice"/*.sam; do
  n=$((n + 1))
  case $((n % 4)) in
    0) ;;                                              # missing
    1) : > "$broken/$(basename "$f")" ;;               # empty
    2) head -c 40000 /dev/zero > "$broken/$(basename "$f")" ;;  # too long
    3) cp "$f" "$broken/" ;;
  esac
done

# ---- runs ---------------------------------------------------------------------
pass=0
fail=0
# start_run old|new ARGS...: sets its caller's prog to that program, dir to
# a new empty folder for its run and args to ARGS, with @OUT made a file in
# that folder.
start_run() {
  prog=$old
  [ "$1" = new ] && prog=$new
  dir=$work/run-$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  args=()
  local a
  for a in "$@"; do args+=("${a//@OUT/$dir/out}"); done
}

# run NAME STDIN ENV... -- ARGS... ; the output file, if any, is "@OUT".
# Standard output goes to a file, or to $to_stdout when that is set.
to_stdout=
run() {
  local name=$1 stdin=$2
  shift 2
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local which prog dir args
  for which in old new; do
    start_run "$which" "$@"
    (cd "$dir" && env -u TEXTALK_WAV -u TEXTALK_DEVICE -u TEXTALK_VOICE -u ULTRASND \
        TEXTALK_DEVICE=none "${envs[@]}" "$prog" "${args[@]}" < "$stdin" > "${to_stdout:-$dir/stdout}" 2> "$dir/stderr")
    echo $? > "$dir/status"
  done
  compare_runs "$name" "$(cat "$work/run-new/stdout" "$work/run-new/out" 2>/dev/null | wc -c) bytes out"
}

# compare_runs NAME [DETAIL]: counts and reports whether the old and the new
# run wrote the same streams; DETAIL follows the status of a run that did.
compare_runs() {
  local name=$1 detail=${2:+, $2}
  local diffs=()
  local f
  for f in stdout stderr status out; do
    if [ -e "$work/run-old/$f" ] || [ -e "$work/run-new/$f" ]; then
      cmp -s "$work/run-old/$f" "$work/run-new/$f" || diffs+=("$f")
    fi
  done
  if [ ${#diffs[@]} -eq 0 ]; then
    pass=$((pass + 1))
    printf 'same     %-40s (status %s%s)\n' "$name" "$(cat "$work/run-new/status")" "$detail"
  else
    fail=$((fail + 1))
    printf 'DIFFERS  %-40s in %s\n' "$name" "${diffs[*]}"
    show_small_diffs "${diffs[@]}"
  fi
}

# For each differing stream of a few lines, both versions (newlines as |).
show_small_diffs() {
  local f
  for f in "$@"; do
    if [ "$(cat "$work/run-old/$f" "$work/run-new/$f" 2>/dev/null | wc -c)" -le 2000 ]; then
      printf '         old %s: %s\n' "$f" "$(head -c 300 "$work/run-old/$f" | cat -v | tr '\n' '|')"
      printf '         new %s: %s\n' "$f" "$(head -c 300 "$work/run-new/$f" | cat -v | tr '\n' '|')"
    fi
  done
}

# A pipe fed in random pieces with short pauses.
feed() {
  python3 - "$1" "$2" <<'EOF'
import os, random, signal, sys, time
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
data = open(sys.argv[1], "rb").read()
r = random.Random(int(sys.argv[2]))
i = 0
while i < len(data):
    n = r.choice([1, 2, 3, 5, 17, 100, 4096, 70000])
    os.write(1, data[i:i + n])
    i += n
    if r.random() < 0.01:
        time.sleep(0.001)
EOF
}

# run_fed NAME INPUT SEED ARGS...: the input through a chunked pipe.
run_fed() {
  local name=$1 input=$2 seed=$3
  shift 3
  local which prog dir args
  for which in old new; do
    start_run "$which" "$@"
    feed "$input" "$seed" | (cd "$dir" && env -u TEXTALK_WAV -u TEXTALK_VOICE TEXTALK_DEVICE=none \
        "$prog" "${args[@]}" > "$dir/stdout" 2> "$dir/stderr")
    echo $? > "$dir/status"
  done
  compare_runs "$name"
}

inputs=(prose random mixed nuls crlf wordlist no-final-newline empty)
[ "$quick" = 1 ] || inputs+=(word-10MB line-100MB)
for i in "${inputs[@]}"; do
  run "$i: -v file to file" /dev/null -- -v "$in/$i" @OUT
  run "$i: -v stdin to stdout" "$in/$i" -- -v
  run "$i: file to stdout, no -v" /dev/null -- "$in/$i"
done
for i in prose mixed wordlist; do
  run_fed "$i: -v pipe in pieces" "$in/$i" 1 -v
  run_fed "$i: -v pipe in pieces to file" "$in/$i" 2 -v /dev/stdin @OUT
done
run "prose: -v to /dev/full" /dev/null -- -v "$in/prose" /dev/full
run "no -v, to /dev/full" "$in/no-final-newline" -- /dev/stdin /dev/full
to_stdout=/dev/full
run "prose: -v, stdout /dev/full" "$in/prose-small" -- -v
run "no -v, stdout /dev/full" "$in/no-final-newline" --
run "card: -v, stdout /dev/full" "$in/prose-small" TEXTALK_WAV=/dev/null "TEXTALK_VOICE=$voice" -- -v
run "card: no -v, stdout /dev/full" "$in/crlf" TEXTALK_WAV=/dev/null "TEXTALK_VOICE=$voice" --
to_stdout=
run "usage" /dev/null -- -x
run "missing input" /dev/null -- /nonexistent
run "input is output" /dev/null -- "$in/prose-small" "$in/prose-small"
run "directory as input" /dev/null -- -v /
# With a card: speech into a WAV file that goes nowhere.
card=(TEXTALK_WAV=/dev/null "TEXTALK_VOICE=$voice")
run "card: -v stdin to stdout" "$in/prose-small" "${card[@]}" -- -v
run "card: -v to file" /dev/null "${card[@]}" -- -v "$in/prose-small" @OUT
run "card: no -v" "$in/prose-small" "${card[@]}" --
run "card: -d -v" "$in/no-final-newline" "${card[@]}" -- -d -v
run "card: mixed bytes -v" "$in/nuls" "${card[@]}" -- -v
run "card: -v to /dev/full" /dev/null "${card[@]}" -- -v "$in/prose-small" /dev/full
# Recording into a WAV file (the recording itself is not compared).
run "card: WAV file, -v stdin to stdout" "$in/prose-small" TEXTALK_WAV=rec.wav "TEXTALK_VOICE=$voice" -- -v
run "card: WAV file, -v to file" /dev/null TEXTALK_WAV=rec.wav "TEXTALK_VOICE=$voice" -- -v "$in/crlf" @OUT
broken_card=(TEXTALK_WAV=/dev/null "TEXTALK_VOICE=$broken")
run "broken samples: -v stdout" "$in/prose-small" "${broken_card[@]}" -- -v
run "broken samples: -d" "$in/no-final-newline" "${broken_card[@]}" -- -d
run "broken samples: mixed -v" "$in/mixed" "${broken_card[@]}" -- -v
run "missing voice folder: -v" "$in/prose-small" TEXTALK_WAV=/dev/null "TEXTALK_VOICE=$work/none" -- -v
run "broken samples: WAV file, -v" "$in/mixed" TEXTALK_WAV=rec.wav "TEXTALK_VOICE=$broken" -- -v

echo "$pass same, $fail different"
[ "$fail" = 0 ]
