#!/usr/bin/env bash
# Many cores, end to end into one file, on 1, 2, 4, 8 and all cores, beside
# one plain run: textalk's own parallel mode (TEXTALK_JOBS) and the shell
# recipe (tools/translate-parallel.sh);
# every result is checked byte for byte. Beside each row, the ceiling the machine offers at that moment: as
# many plain runs at once as there are jobs, each on its share of the
# corpus cut beforehand and each into a file of its own.
# Usage: bench/many-cores.sh [build] [MB]
# (the corpus and the outputs go to a directory under TMPDIR, or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
mb=${2:-512}
export TEXTALK_DEVICE=none TEXTALK=$build/textalk
unset TEXTALK_WAV
work=$(mktemp -d "${TMPDIR:-/tmp}/many-cores.XXXXXX")
trap 'rm -rf "$work"' EXIT
bench/corpus.sh "$mb" > "$work/big.txt"
cores=$(nproc)

now() { date +%s.%N; }
# Before each timed run, what the runs before wrote is put on the disk, so
# that no run waits for the writing back of another's output.
settle() { sync; }
settle
start=$(now)
"$TEXTALK" -v "$work/big.txt" "$work/single.ph" > /dev/null
one=$(echo "$(now) - $start" | bc)
echo "input $(stat -c %s "$work/big.txt") bytes, output $(stat -c %s "$work/single.ph") bytes, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-6s %-17s %-17s %s\n' jobs 'TEXTALK_JOBS' 'shell recipe' 'ceiling (plain runs at once)'
printf '%-6s %8.2f s, 1.00x\n' plain "$one"
for jobs in 1 2 4 8 "$cores"; do
  settle
  start=$(now)
  TEXTALK_JOBS=$jobs "$TEXTALK" -v "$work/big.txt" "$work/big.ph" > /dev/null
  builtin=$(echo "$(now) - $start" | bc)
  cmp "$work/single.ph" "$work/big.ph"
  rm "$work/big.ph"
  settle
  start=$(now)
  tools/translate-parallel.sh "$work/big.txt" "$work/big.ph" "$jobs"
  seconds=$(echo "$(now) - $start" | bc)
  cmp "$work/single.ph" "$work/big.ph"
  rm "$work/big.ph"
  mkdir "$work/slices"
  split -n l/"$jobs" "$work/big.txt" "$work/slices/"
  settle
  start=$(now)
  for slice in "$work"/slices/*; do "$TEXTALK" -v "$slice" "$slice.ph" > /dev/null & done
  wait
  ceiling=$(echo "$(now) - $start" | bc)
  rm -r "$work/slices"
  printf '%-6s %6.2f s, %5.2fx   %6.2f s, %5.2fx   %.2f s, %.2fx\n' "$jobs" \
    "$builtin" "$(echo "$one / $builtin" | bc -l)" \
    "$seconds" "$(echo "$one / $seconds" | bc -l)" \
    "$ceiling" "$(echo "$one / $ceiling" | bc -l)"
done

# beside it, the program's own mode writing in order: into a pipe, copied
# into the file by cat
settle
start=$(now)
TEXTALK_JOBS=$cores "$TEXTALK" -v "$work/big.txt" /dev/fd/3 3>&1 > /dev/null | cat > "$work/big.ph"
seconds=$(echo "$(now) - $start" | bc)
cmp "$work/single.ph" "$work/big.ph"
rm "$work/big.ph"
printf '%-6s %6.2f s, %5.2fx   (TEXTALK_JOBS into a pipe: the output written in order)\n' "$cores" "$seconds" "$(echo "$one / $seconds" | bc -l)"

# beside it, the output gathered by parallel itself (-k)
settle
start=$(now)
parallel --will-cite --pipepart -a "$work/big.txt" --block 16M -k -j"$cores" \
  "$TEXTALK -v /dev/stdin /dev/fd/3 3>&1 >/dev/null" < /dev/null > "$work/big.ph"
seconds=$(echo "$(now) - $start" | bc)
cmp "$work/single.ph" "$work/big.ph"
printf '%-6s %6.2f s, %5.2fx   (parallel -k gathering the output)\n' "$cores" "$seconds" "$(echo "$one / $seconds" | bc -l)"

# what writing the output costs: one copy of it from the page cache
settle
start=$(now)
cat "$work/single.ph" > "$work/copy.ph"
printf 'one serial copy of the output: %.2f s\n' "$(echo "$(now) - $start" | bc)"
