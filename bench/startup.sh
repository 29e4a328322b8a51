#!/usr/bin/env bash
# The start of the built program: runs too short to translate much, timed
# by hyperfine (no shell between it and the program) on one core beside
# true and wc -w, the floors, and espeak-ng and Flite's t2p on the same
# line where they are installed, each as the best and the median of RUNS
# runs (default 200). The rows run through env(1) have one more program
# start in them, which the row "env true" shows.
#   usage: bench/startup.sh [BUILD_DIR]              (default: build)
#   TEXTALK_BENCH_CORE=N runs everything on core N (default 0);
#   TEXTALK_BENCH_OTHER=PROGRAM times another build of textalk beside it.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-200}
core=${TEXTALK_BENCH_CORE:-0}
textalk=$(realpath "$build/textalk")
voice=$(realpath "$build/voice")
for tool in "$textalk" hyperfine python3; do
  command -v "$tool" > /dev/null || { echo "startup.sh: $tool is needed" >&2; exit 1; }
done
unset TEXTALK_WAV TEXTALK_INPUT TEXTALK_VOICE TEXTALK_PHONEMES TEXTALK_FORMAT TEXTALK_LEXICON TEXTALK_JOBS
export TEXTALK_DEVICE=none

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty"
line="Hello world, this is a short line."
printf '%s\n' "$line" > "$work/line"

commands=(-n "true" "true"
          -n "wc -w, one line" "wc -w $work/line")
programs=("textalk:$textalk")
[ -n "${TEXTALK_BENCH_OTHER:-}" ] && programs+=("other:$(realpath "$TEXTALK_BENCH_OTHER")")
for entry in "${programs[@]}"; do
  name=${entry%%:*} program=${entry#*:}
  commands+=(-n "$name -v, empty input" "$program -v $work/empty /dev/null"
             -n "$name -v, one line" "$program -v $work/line /dev/null"
             -n "$name -v, one line, TEXTALK_INPUT=utf8" "env TEXTALK_INPUT=utf8 $program -v $work/line /dev/null"
             -n "$name, one line into TEXTALK_WAV=/dev/null" "env TEXTALK_WAV=/dev/null TEXTALK_VOICE=$voice $program $work/line /dev/null"
             -n "$name, one line into a WAV file" "env TEXTALK_WAV=$work/out.wav TEXTALK_VOICE=$voice $program $work/line /dev/null")
done
commands+=(-n "env true (what env adds)" "env true")
command -v espeak-ng > /dev/null && commands+=(-n "espeak-ng -q -x, one line" "espeak-ng -q -x -f $work/line")
command -v t2p > /dev/null && commands+=(-n "t2p, one line" "t2p '$line'")

# (hyperfine's warnings about outliers only on failure)
taskset -c "$core" hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
  "${commands[@]}" > /dev/null 2> "$work/warnings" || { cat "$work/warnings" >&2; exit 1; }
python3 - "$work/times.json" <<'EOF'
import json, sys
print(f"{'':48} {'best':>9} {'median':>9}")
for r in json.load(open(sys.argv[1]))["results"]:
    t = sorted(r["times"])
    print(f"{r['command']:48} {t[0] * 1e3:6.2f} ms {t[len(t) // 2] * 1e3:6.2f} ms")
EOF
