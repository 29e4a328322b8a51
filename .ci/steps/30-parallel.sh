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

# the program's own parallel mode, into a file and into a pipe
TEXTALK_JOBS=3 textalk -v "$work/big.txt" "$work/jobs.txt" > /dev/null
cmp "$work/single.txt" "$work/jobs.txt"
TEXTALK_JOBS=3 textalk -v "$work/big.txt" /dev/fd/3 3>&1 > /dev/null | cmp "$work/single.txt" -
echo "TEXTALK_JOBS=3: identical to one run"

# the script that places each job's part at its offset: on three jobs into
# a directory with a blank in its name (which keeps no part behind), a
# one-line file cut for four jobs, an empty file, a program that fails, and
# the input named as the output, which stays as it was
mkdir "$work/a dir"
TEXTALK=$PWD/build/textalk tools/translate-parallel.sh "$work/big.txt" "$work/a dir/out.ph" 3
cmp "$work/single.txt" "$work/a dir/out.ph"
printf 'one line\n' > "$work/short.txt"
textalk -v "$work/short.txt" "$work/short-single.txt" > /dev/null
TEXTALK=$PWD/build/textalk tools/translate-parallel.sh "$work/short.txt" "$work/short.ph" 4
cmp "$work/short-single.txt" "$work/short.ph"
: > "$work/empty.txt"
tools/translate-parallel.sh "$work/empty.txt" "$work/empty.ph" 2
[ ! -s "$work/empty.ph" ]
[ -z "$(ls -A "$work/a dir" | grep -v '^out.ph$')" ]
fails() {
  if "$@" 2> /dev/null; then
    echo "succeeded, but should have failed: $*" >&2
    exit 1
  fi
}
fails env TEXTALK=false tools/translate-parallel.sh "$work/short.txt" "$work/short.ph" 2
cp "$work/short.txt" "$work/same.txt"
fails tools/translate-parallel.sh "$work/same.txt" "$work/same.txt"
cmp "$work/short.txt" "$work/same.txt"
echo "translate-parallel.sh: identical to one run"
