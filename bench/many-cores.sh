#!/usr/bin/env bash
# The one-machine recipe (tools/translate-parallel.sh), end to end into one
# file, on 1, 2, 4, 8 and all cores, beside one plain run; every result is
# checked byte for byte. The last line is the ceiling the machine offers at
# the time: as many plain runs at once as it has cores, each on 1/N of the
# corpus, against one of them alone. Usage: bench/many-cores.sh [build] [MB]
# (the corpus and the output go to /dev/shm)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
mb=${2:-512}
export TEXTALK_DEVICE=none TEXTALK=$build/textalk
unset TEXTALK_WAV
work=$(mktemp -d /dev/shm/many-cores.XXXXXX)
trap 'rm -rf "$work"' EXIT
bench/corpus.sh "$mb" > "$work/big.txt"
cores=$(nproc)

now() { date +%s.%N; }
start=$(now)
"$TEXTALK" -v "$work/big.txt" "$work/single.ph" > /dev/null
one=$(echo "$(now) - $start" | bc)
echo "input $(stat -c %s "$work/big.txt") bytes, output $(stat -c %s "$work/single.ph") bytes, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-6s %8s %8s\n' jobs seconds speed-up
printf '%-6s %8.2f %8s\n' plain "$one" 1.00
for jobs in 1 2 4 8 "$cores"; do
  start=$(now)
  tools/translate-parallel.sh "$work/big.txt" "$work/big.ph" "$jobs"
  seconds=$(echo "$(now) - $start" | bc)
  cmp "$work/single.ph" "$work/big.ph"
  printf '%-6s %8.2f %8.2f\n' "$jobs" "$seconds" "$(echo "$one / $seconds" | bc -l)"
done

# beside it, the output gathered by parallel itself (-k)
start=$(now)
parallel --will-cite --pipepart -a "$work/big.txt" --block 16M -k -j"$cores" \
  "$TEXTALK -v /dev/stdin /dev/fd/3 3>&1 >/dev/null" < /dev/null > "$work/big.ph"
seconds=$(echo "$(now) - $start" | bc)
cmp "$work/single.ph" "$work/big.ph"
printf '%-6s %8.2f %8.2f   (parallel -k gathering the output)\n' "$cores" "$seconds" "$(echo "$one / $seconds" | bc -l)"

head -c $(($(stat -c %s "$work/big.txt") / cores)) "$work/big.txt" > "$work/slice.txt"
start=$(now)
"$TEXTALK" -v "$work/slice.txt" /dev/null > /dev/null
alone=$(echo "$(now) - $start" | bc)
start=$(now)
for _ in $(seq "$cores"); do "$TEXTALK" -v "$work/slice.txt" /dev/null > /dev/null & done
wait
together=$(echo "$(now) - $start" | bc)
printf 'ceiling: %d plain runs at once give %.2fx one run\n' "$cores" "$(echo "$cores * $alone / $together" | bc -l)"
