#!/usr/bin/env bash
# Translation speed and memory of the built program, on one core, side by
# side with wc -w on the same files: -v output of a prose corpus, and of a
# list of words that never repeat (every word a miss of the word cache), each
# written to a file. Each figure is the best of RUNS runs (default 5) of
# /usr/bin/time -v, as the machine may be shared.
#   usage: bench/translate.sh [BUILD_DIR] [MB]        (defaults: build, 16)
#   TEXTALK_BENCH_GB=1 also streams a 1 GB input through the program and
#   reports its peak memory; TEXTALK_BENCH_OTHER=PROGRAM times another build
#   of textalk in the same run, beside this one. TEXTALK_BENCH_CORE=N runs
#   everything on core N (default 0), so that two measurements at once can
#   keep off each other's core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
mb=${2:-16}
runs=${RUNS:-5}
core=${TEXTALK_BENCH_CORE:-0}
textalk=$build/textalk
[ -x "$textalk" ] || { echo "translate.sh: $textalk not built" >&2; exit 1; }
export TEXTALK_DEVICE=none
unset TEXTALK_WAV

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/corpus.sh" "$mb" prose > "$work/prose.txt"
"$here/corpus.sh" "$mb" words > "$work/words.txt"

field() { sed -n "s/^[[:space:]]*$1: //p" "$work/time"; }
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }
# best COMMAND...: the least elapsed seconds of RUNS runs on one core
# (timed to the millisecond by the shell), and the peak RSS of one more run
# by /usr/bin/time, as "seconds rss"
best() {
  local least= s
  for _ in $(seq "$runs"); do
    s=$( { TIMEFORMAT=%3R; time taskset -c "$core" "$@" > /dev/null 2>&1; } 2>&1 )
    least=$(awk -v a="$s" -v b="$least" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  taskset -c "$core" /usr/bin/time -v "$@" 2> "$work/time" > /dev/null
  echo "$least $(field 'Maximum resident set size (kbytes)')"
}

printf "%-22s %-10s %8s %10s %12s\n" input program seconds MB/s "peak RSS KB"
for input in prose words; do
  file=$work/$input.txt
  bytes=$(stat -c %s "$file")
  read -r wc_s _ < <(best wc -w "$file")
  read -r tt_s tt_rss < <(best "$textalk" -v "$file" "$work/out.txt")
  label="$input $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }')"
  row() {
    awk -v l="$1" -v p="$2" -v b="$bytes" -v ws="$wc_s" -v ts="$3" -v rss="$4" 'BEGIN {
      mb = b / 1048576
      printf "%-22s %-10s %8.3f %10.1f %12s", l, p, ts, (ts > 0 ? mb / ts : 0), rss
      if (p != "wc -w") printf "   (%.2f x the time of wc -w)", (ws > 0 ? ts / ws : 0)
      printf "\n"
    }'
  }
  row "$label" "wc -w" "$wc_s" -
  row "" "textalk -v" "$tt_s" "$tt_rss"
  if [ -n "${TEXTALK_BENCH_OTHER:-}" ]; then
    read -r other_s other_rss < <(best "$TEXTALK_BENCH_OTHER" -v "$file" "$work/out.txt")
    row "" "other -v" "$other_s" "$other_rss"
  fi
done

if [ "${TEXTALK_BENCH_GB:-0}" = 1 ]; then
  # 1 GB made on the fly from the corpus, through a pipe
  bytes=$(stat -c %s "$work/prose.txt")
  reps=$(( (1073741824 + bytes - 1) / bytes ))
  ( for _ in $(seq "$reps"); do cat "$work/prose.txt"; done ) |
    taskset -c "$core" /usr/bin/time -v "$textalk" -v /dev/stdin /dev/null 2> "$work/time" > /dev/null
  printf "1 GB stream: %s s, peak RSS %s KB\n" \
    "$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' | seconds)" \
    "$(field 'Maximum resident set size (kbytes)')"
fi
