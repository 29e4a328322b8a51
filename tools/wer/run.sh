#!/usr/bin/env bash
# Word error rate of textalk's voice beside eSpeak NG and Flite.
#
# Speaks every line of sentences.txt with textalk and with the two peers,
# recognises the recordings with pocketsphinx, once with its open English
# model and once with a bigram model of the sentences themselves, and prints
# the WER of each system under both.
#
# usage: tools/wer/run.sh [-q] [-p] [-b] [-n] [-L DB|off] [-r RATES [-S SEED] [-R]]
#                         [-c RATES] [-s rules|dict] [-o OUTDIR] [-j JOBS] [SENTENCES]
#   -q        quick: textalk alone, sentence bigram model only (for comparing
#             variants of the voice; the peers do not change between them)
#   -p        textalk alone, both models
#   -b        every system, the sentence bigram model only
#   -r RATES  also smooth speech rendered at each of these rates (samples per
#             second, e.g. "9000 16000 22050") from the same phoneme strings,
#             by textalk-smooth-render, as the systems smooth-RATE
#   -S SEED   the noise seed of those renderings (default the shipped one)
#   -R        those renderings alone, without the program's own recordings
#   -c RATES  also the samples as the card plays them with its clock at each
#             of these rates, as the systems card-RATE: recorded by textalk
#             with TEXTALK_CARD_RATE=RATE (the card steps through the samples
#             at their 9000 per second with linear interpolation); with -s
#             dict, or a textalk without the setting, card_rate.py plays the
#             phoneme strings the same way, and it cross-checks the first
#             sentence of textalk's recordings
#   -n        a faint noise floor above 4.6 kHz (about -60 dB FS) is mixed
#             into every recording before recognition, for every system: the
#             recogniser's features go wild on an empty band above the 4.5 kHz
#             of a 9000-per-second recording, which no listener hears
#   -L DB     every recording of every system is brought to an RMS level of
#             DB dB of full scale (default -24) on its way to 16 kHz, before
#             the noise floor: the recogniser scores the same speech
#             differently at different levels; -L off keeps each system's
#             own level
#   -s rules  textalk translates the text (default)
#   -s dict   the phonemes come from the recogniser's dictionary instead:
#             the voice measured without the letter-to-sound rules
#   TEXTALK (default build/textalk), TEXTALK_VOICE (default build/voice) and
#   TEXTALK_SMOOTH_RENDER (default build/voice/textalk-smooth-render) name the
#   program, the samples and the renderer.
# Needs: pocketsphinx pocketsphinx-en-us espeak-ng flite sox python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source_mode=rules
out=$root/build/wer
jobs=$(nproc)
quick=no
peers=yes
floor=no
rates=""
seed=""
rates_alone=no
level=-24
bigram=no
cards=""
while getopts "qpbnL:r:S:Rs:o:j:c:" opt; do
  case $opt in
    q) quick=yes; peers=no ;;
    p) peers=no ;;
    b) bigram=yes ;;
    n) floor=yes ;;
    L) level=$OPTARG ;;
    r) rates=$OPTARG ;;
    S) seed=$OPTARG ;;
    R) rates_alone=yes; peers=no ;;
    s) source_mode=$OPTARG ;;
    o) out=$OPTARG ;;
    j) jobs=$OPTARG ;;
    c) cards=$OPTARG ;;
    *) sed -n '2,42p' "$0" >&2; exit 2 ;;
  esac
done
[ "$level" = off ] || [[ $level =~ ^-[0-9]+(\.[0-9]+)?$ ]] ||
  { echo "run.sh: -L takes a level below 0 dB FS (e.g. -24) or off" >&2; exit 2; }
shift $((OPTIND - 1))
sentences=${1:-$here/sentences.txt}
textalk=${TEXTALK:-$root/build/textalk}
voice=$(cd "${TEXTALK_VOICE:-$root/build/voice}" && pwd)
render=${TEXTALK_SMOOTH_RENDER:-$root/build/voice/textalk-smooth-render}
[ -z "$rates" ] || [ -x "$render" ] || { echo "run.sh: no $render" >&2; exit 1; }
[ -n "$rates" ] || [ $rates_alone = no ] || { echo "run.sh: -R needs -r" >&2; exit 1; }
model=/usr/share/pocketsphinx/model/en-us
for tool in pocketsphinx_continuous espeak-ng flite sox python3; do
  command -v $tool >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done
[ -d $model/en-us ] || { echo "run.sh: pocketsphinx-en-us is not installed" >&2; exit 1; }
[ -x "$textalk" ] || [ "$source_mode" = dict ] || { echo "run.sh: no $textalk" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/raw" "$out/wav" "$out/hyp"
python3 "$here/wer.py" lm "$sentences" "$out/sentences.lm" "$out/sentences.dic" $model/cmudict-en-us.dict

# Does this textalk record into a WAV file? Otherwise join the samples of
# its phoneme strings the way the speaker plays them.
wav_sink=no
if [ "$source_mode" = rules ]; then
  echo "a" > "$out/probe.txt"
  if (cd "$voice" && TEXTALK_WAV="$out/probe.wav" TEXTALK_VOICE="$voice" "$textalk" "$out/probe.txt" >/dev/null 2>&1) &&
     [ -s "$out/probe.wav" ]; then
    wav_sink=yes
  fi
fi
# And does it speak smoothly (TEXTALK_SPEECH=smooth)? Then both modes are measured.
smooth=no
if [ $wav_sink = yes ] &&
   (cd "$voice" && TEXTALK_SPEECH=smooth TEXTALK_WAV="$out/probe.wav" "$textalk" "$out/probe.txt" >/dev/null 2>&1); then
  smooth=yes
fi
# And does its card run at the clock TEXTALK_CARD_RATE asks for? Then it
# records the card-RATE systems itself.
card_sink=no
if [ $wav_sink = yes ] && [ -n "$cards" ]; then
  c=${cards%% *}
  if (cd "$voice" && TEXTALK_CARD_RATE=$c TEXTALK_WAV="$out/probe.wav" "$textalk" "$out/probe.txt" >/dev/null 2>&1) &&
     [ "$(soxi -r "$out/probe.wav")" = "$c" ]; then
    card_sink=yes
  fi
fi

n=0
while IFS= read -r line; do
  [ -n "${line// }" ] || continue
  i=$(printf %02d $n)
  printf '%s\n' "$line" > "$out/raw/$i.txt"
  if [ "$source_mode" = dict ]; then
    python3 "$here/wer.py" phonemes "$sentences" $model/cmudict-en-us.dict $n > "$out/raw/$i.ph"
    python3 "$here/wer.py" join "$voice" "$out/raw/$i.ph" "$out/raw/textalk.$i.wav"
  elif [ $wav_sink = yes ]; then
    (cd "$voice" && TEXTALK_WAV="$out/raw/textalk.$i.wav" TEXTALK_VOICE="$voice" "$textalk" "$out/raw/$i.txt" >/dev/null)
    if [ $smooth = yes ]; then
      (cd "$voice" && TEXTALK_SPEECH=smooth TEXTALK_WAV="$out/raw/textalk-smooth.$i.wav" TEXTALK_VOICE="$voice" \
        "$textalk" "$out/raw/$i.txt" >/dev/null)
    fi
    "$textalk" -v "$out/raw/$i.txt" "$out/raw/$i.ph" >/dev/null 2>&1 || true
  else
    (cd "$voice" && "$textalk" -v "$out/raw/$i.txt" "$out/raw/$i.ph" >/dev/null 2>&1) || true
    python3 "$here/wer.py" join "$voice" "$out/raw/$i.ph" "$out/raw/textalk.$i.wav"
  fi
  for c in $cards; do
    if [ $card_sink = yes ]; then
      (cd "$voice" && TEXTALK_CARD_RATE=$c TEXTALK_WAV="$out/raw/card-$c.$i.wav" TEXTALK_VOICE="$voice" \
        "$textalk" "$out/raw/$i.txt" >/dev/null)
      if [ $n = 0 ]; then
        python3 "$here/card_rate.py" "$voice" "$out/raw/$i.ph" "$c" "$out/card-check.wav"
        cmp -s "$out/card-check.wav" "$out/raw/card-$c.$i.wav" ||
          echo "run.sh: card-$c: textalk's recording of sentence $i is not what card_rate.py plays" >&2
        rm -f "$out/card-check.wav"
      fi
    else
      python3 "$here/card_rate.py" "$voice" "$out/raw/$i.ph" "$c" "$out/raw/card-$c.$i.wav"
    fi
  done
  for r in $rates; do
    "$render" "$r" $seed < "$out/raw/$i.ph" |
      sox -t raw -r "$r" -e signed-integer -b 16 -c 1 -L - "$out/raw/smooth-$r.$i.wav"
  done
  if [ $rates_alone = yes ]; then rm -f "$out"/raw/textalk*.$i.wav; fi
  if [ $peers = yes ]; then
    espeak-ng -w "$out/raw/espeak-ng.$i.wav" "$line"
    flite -t "$line" -o "$out/raw/flite.$i.wav"
  fi
  n=$((n + 1))
done < "$sentences"

# Everything to the recogniser's 16 kHz; eSpeak NG also band-limited to
# the rate of textalk's samples on the way.
# With a level, the conversion ends in floating point and the recording is
# then scaled and rounded to 16 bits in one step, so that every system
# gets the same dither, at the same level.
rate=$(python3 -c "import sys; sys.path.insert(0, '$here'); import inventory; print(inventory.RATE)")
: > "$out/clipped.txt"
to_level() { # FLOATWAV OUT
  local rms gain
  rms=$(sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
  gain=$(awk -v r="$rms" -v l="$level" 'BEGIN { if (r > 0) printf "%.3f", l - 20 * log(r) / log(10); else print 0 }')
  sox -R "$1" -b 16 "$2" vol "$gain" dB 2>&1 | sed "s|^|$(basename "$2"): |" >> "$out/clipped.txt"
  rm -f "$1"
}
for f in "$out"/raw/*.wav; do
  b=$(basename "$f")
  if [ "$level" = off ]; then
    sox -R "$f" -r 16000 -c 1 -b 16 "$out/wav/$b"
  else
    sox -R "$f" -r 16000 -c 1 -e floating-point -b 32 "$out/wav/float.wav"
    to_level "$out/wav/float.wav" "$out/wav/$b"
  fi
  case $b in espeak-ng.*)
    if [ "$level" = off ]; then
      sox -R "$f" -r "$rate" -c 1 -b 16 -t wav - | sox -R -t wav - -r 16000 "$out/wav/espeak-ng-9k.${b#espeak-ng.}"
    else
      sox -R "$f" -r "$rate" -c 1 -b 16 -t wav - |
        sox -R -t wav - -r 16000 -e floating-point -b 32 "$out/wav/float.wav"
      to_level "$out/wav/float.wav" "$out/wav/espeak-ng-9k.${b#espeak-ng.}"
    fi ;;
  esac
done
if [ $floor = yes ]; then
  for f in "$out"/wav/*.wav; do
    sox -R -n -r 16000 -c 1 -b 16 "$out/floor.wav" synth "$(soxi -D "$f")" whitenoise vol 0.003 sinc 4600
    sox -R -m "$f" "$out/floor.wav" "$out/mixed.wav" && mv "$out/mixed.wav" "$f"
  done
  rm -f "$out/floor.wav"
fi

systems="textalk espeak-ng espeak-ng-9k flite"
models="open sentences"
if [ $peers = no ]; then systems=textalk; fi
if [ $quick = yes ] || [ $bigram = yes ]; then models=sentences; fi
if [ $smooth = yes ]; then systems="textalk textalk-smooth ${systems#textalk}"; fi
if [ $rates_alone = yes ]; then systems=""; fi
for r in $rates; do systems="$systems smooth-$r"; done
for c in $cards; do systems="$systems card-$c"; done
recognise() { # WAV LMNAME
  local wav=$1 lm=$2 args=()
  if [ "$lm" = sentences ]; then args=(-lm "$out/sentences.lm" -dict "$out/sentences.dic"); fi
  pocketsphinx_continuous -hmm $model/en-us "${args[@]}" -infile "$wav" -logfn /dev/null 2>/dev/null |
    tr -s ' \n' ' ' > "$out/hyp/$lm/$(basename "${wav%.wav}").txt"
}
export -f recognise
export out model
mkdir -p "$out/hyp/open" "$out/hyp/sentences"
for lm in $models; do
  for f in "$out"/wav/*.wav; do echo "$f $lm"; done
done | xargs -P "$jobs" -n 2 bash -c 'recognise "$0" "$1"'

echo "WER over $n sentences ($(cat "$sentences" | wc -w) words); textalk phonemes from: $source_mode$([ $wav_sink = yes ] && echo ', recorded by textalk')$([ -n "$cards" ] && { [ $card_sink = yes ] && echo ', card-RATE recorded by textalk' || echo ', card-RATE played by card_rate.py'; })$([ "$level" = off ] || echo ", every recording at $level dB FS RMS")$([ $floor = yes ] && echo ', noise floor above 4.6 kHz')$([ -n "$rates" ] && echo ", smooth-RATE seed ${seed:-shipped}")"
if [ -s "$out/clipped.txt" ]; then echo "run.sh: clipped on the way to the level (see $out/clipped.txt)" >&2; fi
printf '%-15s %12s %16s\n' system "open model" "sentence bigram"
if [ $quick = yes ] || [ $bigram = yes ]; then
  python3 "$here/wer.py" score "$sentences" "$out/hyp/sentences" $systems |
    awk '{ printf "%-15s %12s %16s\n", $1, "-", $2 }'
  exit 0
fi
paste <(python3 "$here/wer.py" score "$sentences" "$out/hyp/open" $systems) \
      <(python3 "$here/wer.py" score "$sentences" "$out/hyp/sentences" $systems) |
  awk '{ printf "%-15s %12s %16s\n", $1, $2, $4 }'
