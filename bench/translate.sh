#!/usr/bin/env bash
# Translation speed and memory of the built program: -v output of a prose
# corpus to a file, on one core, measured by /usr/bin/time -v, side by side
# with wc -w on the same file.
#   usage: bench/translate.sh [BUILD_DIR] [MB]        (defaults: build, 16)
#   TEXTALK_BENCH_GB=1 also streams a 1 GB input through the program and
#   reports its peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
mb=${2:-16}
textalk=$build/textalk
[ -x "$textalk" ] || { echo "translate.sh: $textalk not built" >&2; exit 1; }
export TEXTALK_DEVICE=none
unset TEXTALK_WAV

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/corpus.sh" "$mb" > "$work/corpus.txt"
bytes=$(stat -c %s "$work/corpus.txt")

# one core, so that the figure does not depend on the machine's size
run() { taskset -c 0 /usr/bin/time -v "$@" 2> "$work/time" > /dev/null; }
field() { sed -n "s/^[[:space:]]*$1: //p" "$work/time"; }
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }

run wc -w "$work/corpus.txt"
wc_s=$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' | seconds)
words=$(wc -w < "$work/corpus.txt")

run "$textalk" -v "$work/corpus.txt" "$work/out.txt"
tt_s=$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' | seconds)
tt_rss=$(field 'Maximum resident set size (kbytes)')

awk -v b="$bytes" -v w="$words" -v ws="$wc_s" -v ts="$tt_s" -v rss="$tt_rss" 'BEGIN {
  mb = b / 1048576
  printf "input: %.1f MB, %d words\n", mb, w
  printf "%-10s %8s %10s %12s\n", "program", "seconds", "MB/s", "peak RSS KB"
  printf "%-10s %8.2f %10.1f %12s\n", "wc -w", ws, (ws > 0 ? mb / ws : 0), "-"
  printf "%-10s %8.2f %10.1f %12d\n", "textalk -v", ts, (ts > 0 ? mb / ts : 0), rss
}'

if [ "${TEXTALK_BENCH_GB:-0}" = 1 ]; then
  # 1 GB made on the fly from the corpus, through a pipe
  reps=$(( (1073741824 + bytes - 1) / bytes ))
  ( for _ in $(seq "$reps"); do cat "$work/corpus.txt"; done ) |
    taskset -c 0 /usr/bin/time -v "$textalk" -v /dev/stdin /dev/null 2> "$work/time" > /dev/null
  printf "1 GB stream: %s s, peak RSS %s KB\n" \
    "$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' | seconds)" \
    "$(field 'Maximum resident set size (kbytes)')"
fi
