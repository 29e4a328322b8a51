#!/usr/bin/env bash
# The README's many-core recipe gives byte for byte the output of one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
export TEXTALK_DEVICE=none
unset TEXTALK_WAV

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench/corpus.sh 24 > "$work/big.txt"
# a last line without a newline, and a block boundary inside a long line
printf 'and $12.50 on the 3rd' >> "$work/big.txt"
PATH=$PWD/build:$PATH

textalk -v "$work/big.txt" "$work/single.txt" > /dev/null
parallel --will-cite --pipepart -a "$work/big.txt" --block 1M -k \
  'textalk -v /dev/stdin /dev/fd/3 3>&1 >/dev/null' > "$work/parallel.txt"

cmp "$work/single.txt" "$work/parallel.txt"
echo "parallel recipe: $(stat -c %s "$work/parallel.txt") bytes, identical to one run"
