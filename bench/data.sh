#!/usr/bin/env bash
# The data formats side by side on one corpus: ASCII prose read as bytes and
# as UTF-8, the same prose with curly quotes, dashes and accents read as
# UTF-8, and the records. Usage: bench/data.sh [build] [MB]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mb=${2:-32}
export TEXTALK_DEVICE=none
unset TEXTALK_WAV TEXTALK_PHONEMES TEXTALK_FORMAT TEXTALK_INPUT TEXTALK_PUNCTUATION TEXTALK_LEXICON
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench/corpus.sh "$mb" > "$work/ascii.txt"
# the same prose as it is written today: ’ “ ” – é in place of ' " " - e
sed -e "s/'/\xe2\x80\x99/g; s/\"\\([^\"]*\\)\"/\xe2\x80\x9c\\1\xe2\x80\x9d/g; s/ - / \xe2\x80\x93 /g; s/e\\([rs]\\) /\xc3\xa9\\1 /g" \
  "$work/ascii.txt" > "$work/utf8.txt"
echo "corpus: $(stat -c %s "$work/ascii.txt") bytes ASCII, $(stat -c %s "$work/utf8.txt") bytes UTF-8"
t=$build/textalk
hyperfine --warmup 1 --runs "${RUNS:-5}" -N \
  -n 'ascii, bytes' "$t -v $work/ascii.txt /dev/null" \
  -n 'ascii, utf8' "env TEXTALK_INPUT=utf8 $t -v $work/ascii.txt /dev/null" \
  -n 'utf8 prose, utf8' "env TEXTALK_INPUT=utf8 $t -v $work/utf8.txt /dev/null" \
  -n 'ascii, arpabet' "env TEXTALK_PHONEMES=arpabet $t -v $work/ascii.txt /dev/null" \
  -n 'ascii, jsonl' "env TEXTALK_FORMAT=jsonl $t $work/ascii.txt /dev/null" \
  -n 'wc -w (floor)' "wc -w $work/ascii.txt"

# The lexicon: start-up with and without it, on an empty input, and the
# peak resident size of each (Debian's pocketsphinx-en-us dictionary).
lexicon=${LEXICON:-/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict}
if [ -r "$lexicon" ]; then
  : > "$work/empty.txt"
  hyperfine --warmup 2 --runs "${RUNS:-5}" -N \
    -n 'no lexicon' "$t $work/empty.txt /dev/null" \
    -n 'lexicon' "env TEXTALK_LEXICON=$lexicon $t $work/empty.txt /dev/null"
  # read from a pipe that stays open a moment, so that the program has
  # started everything it starts before it ends
  (sleep 0.5) | /usr/bin/time -f "peak resident without a lexicon: %M KB" \
    "$t" /dev/stdin /dev/null 2>&1 >/dev/null | tail -1
  (sleep 0.5) | TEXTALK_LEXICON=$lexicon /usr/bin/time -f "peak resident with the lexicon: %M KB" \
    "$t" /dev/stdin /dev/null 2>&1 >/dev/null | tail -1
fi
