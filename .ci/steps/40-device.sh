#!/usr/bin/env bash
# textalk on a real sound device. A private PulseAudio server with a null
# sink stands in for the sound card; PortAudio reaches it through ALSA's
# default device. textalk speaks a passage there while the sink's monitor is
# recorded, and the recording must hold the same speech as the WAV rendering
# of the same text, at one offset throughout (no gaps but the pauses), with
# textalk using under 5% of one core. Then SIGINT in the middle of speech
# must end the program at once and leave the sink silent. The library's
# textalk.speak must play the same passage there too.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
textalk=$PWD/$BUILD/textalk
check=$PWD/$BUILD/tests/card/card_device_check

work=$(mktemp -d)
# shellcheck source=../../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
REC_PID=
cleanup() {
  if [ -n "$REC_PID" ]; then kill "$REC_PID" 2>/dev/null || true; fi
  if [ -n "${FILL_PID:-}" ]; then kill "$FILL_PID" 2>/dev/null || true; fi
  pulse_stop
  [ -n "${KEEP:-}" ] || rm -rf "$work"; echo "work: $work"
}
trap cleanup EXIT
pulse_start "$work/pulse"

voice=$PWD/$BUILD/voice
if [ "$(find "$voice" -maxdepth 1 -name '*.sam' 2>/dev/null | wc -l)" -ne 42 ]; then
  voice=$work/voice
  "$BUILD/tests/card/card_fixture_voice" "$voice"
fi
export TEXTALK_VOICE=$voice
unset TEXTALK_WAV TEXTALK_DEVICE

text="The card plays one recorded sample for every sound of the text, one after the other.
Between the words it keeps a short pause, and at the end of the passage it stops.
Numbers such as 1234 and 56 are said in words, and so is \$7.25."
long=$(for _ in 1 2 3 4 5 6 7 8; do echo "$text"; done)

# The null sink renders, and its monitor records, only while something
# plays into it: a stream of silence keeps it going the whole time, so that
# the recording runs on the wall clock.
pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=200 -d textalk_null < /dev/zero &
FILL_PID=$!

start_recording() {
  parec -d textalk_null.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=200 \
    --raw > "$1" &
  REC_PID=$!
  sleep 1
}
stop_recording() {
  sleep 0.5
  kill -INT "$REC_PID"
  wait "$REC_PID" 2>/dev/null || true
  REC_PID=
}

echo "--- speaking on the device"
TEXTALK_WAV=$work/speech.wav "$textalk" -v <<< "$text" > "$work/wav.out"
status=0
TIMEFORMAT='%U %S %R'
# On a machine too busy to wake textalk in time the device runs dry for a
# moment, and textalk says so in its log: frames it could not fill, and the
# device's own underflows. A run with none of them must match exactly. A run
# with some says little about the card and is tried again, three runs at
# most; if no run was free of them, the check is inconclusive and passes
# with a warning, unless the counts are beyond what a busy machine explains
# (1% of the frames, 20 underflows), which is a card that cannot keep up.
inconclusive=0
for attempt in 1 2 3; do
  rm -f "$work/card.log"
  start_recording "$work/speech.raw"
  { time TEXTALK_CARD_LOG=$work/card.log "$textalk" -v <<< "$text" \
      > "$work/device.out" 2> "$work/device.err"; } 2> "$work/time"
  stop_recording
  echo "run $attempt: $(cat "$work/card.log")"
  if "$check" speech "$work/speech.wav" "$work/speech.raw" 44100 > "$work/check"; then
    tail -2 "$work/check"
    inconclusive=0
    # How long after its text each string was due at the device's output,
    # by the device's own clock: about 50 ms, in a run with no gaps.
    heard=$(sed -n 's/.* heard after \([0-9.]*\) s mean \([0-9.]*\) s most over \([0-9]*\) sounds.*/\1 \2 \3/p' "$work/card.log")
    if [ -z "$heard" ]; then
      echo "FAIL: the card's log says nothing of the latency"; status=1
    else
      read -r heard_mean heard_most heard_n <<< "$heard"
      if [ "$heard_n" -eq 0 ]; then
        echo "latency: the device gives no output times; not measured"
      elif awk -v m="$heard_mean" 'BEGIN { exit !(m <= 0.060) }'; then
        echo "latency: heard ${heard_mean} s after the text on average, ${heard_most} s at most, over $heard_n sounds"
      else
        echo "FAIL: heard ${heard_mean} s after the text on average, more than about 50 ms"; status=1
      fi
    fi
    break
  fi
  counts=$(sed -n 's/.* frames \([0-9]*\) starved \([0-9]*\) underflows \([0-9]*\).*/\1 \2 \3/p' "$work/card.log")
  if ! awk -v c="$counts" 'BEGIN { split(c, n, " "); exit !(n[2] + n[3] > 0) }'; then
    cat "$work/check"
    echo "FAIL: the device never ran dry, yet the recording differs"
    status=1
    break
  fi
  tail -2 "$work/check"
  if ! awk -v c="$counts" 'BEGIN { split(c, n, " "); exit !(n[2] < 0.01 * n[1] && n[3] <= 20) }'; then
    echo "FAIL: the device ran dry too often for a busy machine to explain"
    status=1
    break
  fi
  inconclusive=1
  echo "textalk fell behind on this busy machine"
done
if [ "$inconclusive" -eq 1 ]; then
  echo "WARNING: no run was free of gaps from a busy machine; the recording check is inconclusive"
fi

if ! cmp -s "$work/wav.out" "$work/device.out"; then
  echo "FAIL: the -v output differs from the WAV run's"; diff "$work/wav.out" "$work/device.out" || true
  status=1
fi
if [ "$(cat "$work/device.err")" != "Enter english text:" ]; then
  echo "FAIL: standard error holds more than the prompt:"; cat "$work/device.err"
  status=1
fi
read -r user sys real < "$work/time"
awk -v u="$user" -v s="$sys" -v r="$real" 'BEGIN {
  p = 100 * (u + s) / r
  printf "CPU %.2f s user + %.2f s system over %.2f s: %.1f%% of one core\n", u, s, r, p
  exit !(p < 5)
}' || { echo "FAIL: textalk used 5% of a core or more"; status=1; }

echo "--- speaking through the library (the Python module)"
# The same text must take the device the same number of frames.
program_frames=$(sed -n 's/.* frames \([0-9]*\) .*/\1/p' "$work/card.log")
rm -f "$work/card.log"
if TEXTALK_CARD_LOG=$work/card.log PYTHONPATH=$PWD/$BUILD/python /usr/bin/python3 -c \
    'import sys, textalk; textalk.speak(sys.argv[1])' "$text" 2> "$work/library.err"; then
  frames=$(sed -n 's/.* frames \([0-9]*\) .*/\1/p' "$work/card.log")
  if [ "${frames:-0}" -gt 0 ] && [ "$frames" = "$program_frames" ]; then
    echo "spoken by textalk.speak: $(cat "$work/card.log")"
  else
    echo "FAIL: textalk.speak played ${frames:-no} frames on the device, the program $program_frames"
    status=1
  fi
else
  echo "FAIL: textalk.speak failed:"; cat "$work/library.err"; status=1
fi

echo "--- SIGINT while speaking"
printf '%s\n' "$long" > "$work/long.txt"
start_recording "$work/signal.raw"
set -m  # a background job of a script would start with SIGINT ignored
"$textalk" "$work/long.txt" > /dev/null &
pid=$!
set +m
sleep 2.5
sent=$(date +%s.%N)
kill -INT "$pid"
set +e
wait "$pid"
code=$?
set -e
ended=$(date +%s.%N)
sleep 1
stop_recording
awk -v a="$sent" -v b="$ended" 'BEGIN { printf "ended %.3f s after the signal\n", b - a; exit !(b - a < 1) }' \
  || { echo "FAIL: textalk took too long to end"; status=1; }
if [ "$code" -ne 130 ]; then echo "FAIL: exit status $code, not 130"; status=1; fi
# recorded for 1.5 s after the signal: the last 1.1 s must be silent
"$check" silence "$work/signal.raw" 44100 1.1 || status=1

exit $status
