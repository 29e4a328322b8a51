#!/usr/bin/env bash
# Word error rate at the voices' own speed and at twice it, beside the
# peers at theirs and at twice theirs, all in one run, through intel.py
# with the bigram model of the sentences.
#
# usage: tools/wer/rate.sh INTEL_PY [SENTENCES] [OUTDIR]
#   INTEL_PY   the intel.py script
#   SENTENCES  default tools/wer/sentences.txt
#   OUTDIR     where the logs go (default build/wer-rate)
#   TEXTALK (default build/textalk) and TEXTALK_VOICE (default build/voice)
#   name the program and the samples; JOBS (default 4) the parallel runs.
#   SYSTEMS (default all) limits the run to some of the names below.
#
# The figures and what they mean: docs/voice.md, "Rate".
set -euo pipefail

intel=${1:?usage: rate.sh INTEL_PY [SENTENCES] [OUTDIR]}
set_file=${2:-tools/wer/sentences.txt}
out=${3:-build/wer-rate}
textalk=$(realpath "${TEXTALK:-build/textalk}")
voice=$(realpath "${TEXTALK_VOICE:-build/voice}")
jobs=${JOBS:-4}
mkdir -p "$out"

# The voices' own speeds (speech/speaker.h), and twice them.
samples_wpm=179
smooth_wpm=198
diphone_wpm=178

run() {
    local name=$1 synth=$2
    if [ -n "${SYSTEMS:-}" ] && [[ " $SYSTEMS " != *" $name "* ]]; then
        return
    fi
    local last
    last=$(python3 "$intel" --synth "$synth" --set "$set_file" --grammar --jobs "$jobs" \
           --log "$out/$name.log" 2>"$out/$name.err" | tail -n 1)
    printf '%-24s %s\n' "$name" "$last"
}

tk="TEXTALK_VOICE=$voice TEXTALK_WAV={wav} $textalk {txt}"
run samples "$tk"
run samples-2x "TEXTALK_RATE=$((2 * samples_wpm)) $tk"
run smooth "TEXTALK_SPEECH=smooth $tk"
run smooth-2x "TEXTALK_SPEECH=smooth TEXTALK_RATE=$((2 * smooth_wpm)) $tk"
run diphone "TEXTALK_SPEECH=diphone $tk"
run diphone-2x "TEXTALK_SPEECH=diphone TEXTALK_RATE=$((2 * diphone_wpm)) $tk"
# eSpeak NG speaks 175 words a minute by default; Flite's duration stretch
# of 0.5 is twice its speed.
run espeak-ng "espeak-ng -w {wav} -f {txt}"
run espeak-ng-2x "espeak-ng -s 350 -w {wav} -f {txt}"
run flite "flite -f {txt} -o {wav}"
run flite-2x "flite --setf duration_stretch=0.5 -f {txt} -o {wav}"
run flite-kal16 "flite -voice kal16 -f {txt} -o {wav}"
run flite-kal16-2x "flite -voice kal16 --setf duration_stretch=0.5 -f {txt} -o {wav}"
