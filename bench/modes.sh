#!/usr/bin/env bash
# Every data mode beside plain -v, on one core, in the same run: records
# (JSONL, TSV), a phone notation (IPA) and a lexicon, on prose and on words
# that never repeat (bench/corpus.sh), each written to /dev/null. hyperfine
# runs the commands in turn and prints each one's mean and its ratio to the
# fastest.
#   usage: bench/modes.sh [BUILD_DIR] [MB]       (defaults: build, 16)
#   RUNS (default 9), TEXTALK_BENCH_CORE (default 0),
#   LEXICON (default: Debian's pocketsphinx-en-us dictionary).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
mb=${2:-16}
core=${TEXTALK_BENCH_CORE:-0}
lexicon=${LEXICON:-/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict}
t=$build/textalk
[ -x "$t" ] || { echo "modes.sh: $t not built" >&2; exit 1; }
export TEXTALK_DEVICE=none
unset TEXTALK_WAV TEXTALK_PHONEMES TEXTALK_FORMAT TEXTALK_INPUT TEXTALK_PUNCTUATION TEXTALK_LEXICON
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in prose words; do
  "$here/corpus.sh" "$mb" "$kind" > "$work/$kind.txt"
  lexicon_run=()
  [ -r "$lexicon" ] && lexicon_run=(-n 'lexicon' "env TEXTALK_LEXICON=$lexicon taskset -c $core $t -v $work/$kind.txt /dev/null")
  echo "== $kind, $mb MB"
  hyperfine -N --warmup 1 --runs "${RUNS:-9}" \
    -n 'plain -v' "taskset -c $core $t -v $work/$kind.txt /dev/null" \
    -n 'jsonl' "env TEXTALK_FORMAT=jsonl taskset -c $core $t -v $work/$kind.txt /dev/null" \
    -n 'tsv' "env TEXTALK_FORMAT=tsv taskset -c $core $t -v $work/$kind.txt /dev/null" \
    -n 'ipa' "env TEXTALK_PHONEMES=ipa taskset -c $core $t -v $work/$kind.txt /dev/null" \
    "${lexicon_run[@]}"
done
