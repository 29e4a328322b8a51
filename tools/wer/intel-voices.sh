#!/usr/bin/env bash
# Every voice and its peers through the recogniser measure, side by side in
# one run: WER on both sentence sets, with the bigram model of the set and
# against open English.
#   usage: tools/wer/intel-voices.sh [BUILD_DIR]   (default: build)
#   INTEL  the measure (default: shared/intel/intel.py in a folder above the tree)
#   JOBS   parallel runs (default 4)
#   VOICES the rows to run, by name (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
intel=${INTEL:-}
for up in .. ../..; do
  [ -n "$intel" ] || [ ! -f "$root/$up/shared/intel/intel.py" ] || intel=$root/$up/shared/intel/intel.py
done
[ -f "$intel" ] || { echo "intel-voices.sh: no intel.py (set INTEL)" >&2; exit 1; }
jobs=${JOBS:-4}
cmudict=/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict
program="TEXTALK_VOICE=$build/voice $build/textalk {txt} >/dev/null"
declare -A synth=(
  [diphone]="TEXTALK_SPEECH=diphone TEXTALK_WAV={wav} $program"
  [diphone-cmudict]="TEXTALK_SPEECH=diphone TEXTALK_LEXICON=$cmudict TEXTALK_WAV={wav} $program"
  [flite]="flite -f {txt} -o {wav}"
  [flite-kal16]="flite -voice kal16 -f {txt} -o {wav}"
  [espeak-ng]="espeak-ng -w {wav} -f {txt}"
  [samples]="TEXTALK_WAV={wav} $program"
  [smooth]="TEXTALK_SPEECH=smooth TEXTALK_WAV={wav} $program"
)
order=(diphone diphone-cmudict flite flite-kal16 espeak-ng samples smooth)
read -r -a voices <<< "${VOICES:-${order[*]}}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wer() { # VOICE SET [--grammar]
  python3 "$intel" --synth "${synth[$1]}" --set "$2" --jobs "$jobs" --log "$work/log" "${@:3}" 2>/dev/null |
    tail -1 | awk '{print $2}'
}
printf '%-16s %10s %10s %10s %10s\n' voice "a bigram" "a open" "b bigram" "b open"
for v in "${voices[@]}"; do
  a=$root/tools/wer/sentences.txt b=$root/tools/wer/sentences-b.txt
  printf '%-16s %10s %10s %10s %10s\n' "$v" "$(wer "$v" "$a" --grammar)" "$(wer "$v" "$a")" \
    "$(wer "$v" "$b" --grammar)" "$(wer "$v" "$b")"
done
