#!/usr/bin/env bash
# sd_textalk, textalk's Speech Dispatcher output module, in a private
# speech-dispatcher (its own configuration, socket and log folder) that
# loads the installed module with the one AddModule line of the manual,
# and speaks into the private PulseAudio null sink of the device check:
#   - `spd-say -w` of UTF-8 text without a language, recorded from the
#     sink's monitor, holds textalk's WAV rendering of the text;
#   - a key name is said as its words;
#   - `spd-say -r` at three rates: the lengths follow the rate;
#   - `spd-say -S` and `spd-say -C` during speech leave the sink silent
#     within 20 ms;
#   - index marks reach a python3-speechd client in order;
#   - a message of 5,000 characters, and 50 messages 20 ms apart each
#     cancelling the one before, with their events in order and one module
#     process, no other left;
#   - the module killed mid-message: the server goes on.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
check=$PWD/$BUILD/tests/card/card_device_check
monitor="python3 $PWD/tests/speechd/monitor.py textalk_null.monitor"
# Debian's Python, with python3-speechd.
events="/usr/bin/python3 $PWD/tests/speechd/events.py"

work=$(mktemp -d)
# shellcheck source=../../tests/speechd/private-server.sh
. tests/speechd/private-server.sh
REC_PID=
cleanup() {
  [ -z "$REC_PID" ] || kill "$REC_PID" 2>/dev/null || true
  speechd_stop
  if [ -n "${KEEP:-}" ]; then echo "work: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE

prefix=$work/prefix
cmake --install "$BUILD" --prefix "$prefix" > /dev/null
module=$prefix/lib/speech-dispatcher-modules/sd_textalk
[ -x "$module" ] || { echo "FAIL: $module was not installed"; exit 1; }
addmodule=$(sed -n 's/^\.B AddModule \\(dqtextalk\\(dq \\(dq\(.*\)\\(dq$/AddModule "textalk" "\1"/p' \
  "$prefix/share/man/man1/textalk.1")
[ "$addmodule" = "AddModule \"textalk\" \"$module\"" ] \
  || { echo "FAIL: the manual's AddModule line is not the installed module's: $addmodule"; exit 1; }

speechd_start "$work" "$addmodule
DefaultModule \"textalk\"
DefaultPunctuationMode \"none\"
AudioOutputMethod \"pulse\"
LogLevel 3"

status=0
fail() { echo "FAIL: $*"; status=1; }

start_recording() {
  parec -d textalk_null.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10 \
    --raw > "$1" &
  REC_PID=$!
  sleep 0.5
}
stop_recording() {
  kill -INT "$REC_PID"
  wait "$REC_PID" 2>/dev/null || true
  REC_PID=
}

# Quotes, digits and UTF-8, with no language given.
text="It's 42 degrees in the café, and the card plays one sample for every sound"
echo "--- spd-say -w, UTF-8 without a language"
printf %s "$text" | (cd "$work" && TEXTALK_INPUT=utf8 TEXTALK_PUNCTUATION=none \
  TEXTALK_WAV=$work/rendered.wav "$prefix/bin/textalk" > /dev/null 2>&1)
# The server's first message costs it a second of its own (its tables).
timeout 60 spd-say -w "ready"
start_recording "$work/spoken.raw"
timeout 60 spd-say -w "$text" || fail "spd-say did not finish"
sleep 0.5
stop_recording
"$check" speech "$work/rendered.wav" "$work/spoken.raw" 44100 | tail -2 \
  || fail "what Speech Dispatcher spoke is not textalk's rendering"
echo "first sound $($monitor onset spd-say "$text") ms after spd-say started"

echo "--- spd-say -k control_a"
# "control", then "a" said alone: the letter's name, not the article.
span() { python3 -c 'import sys, wave, array
w = wave.open(sys.argv[1]); a = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, s in enumerate(a) if abs(s) > 300]
print((loud[-1] - loud[0]) / w.getframerate())' "$1"; }
for word in control a; do
  printf '%s' "$word" | (cd "$work" && TEXTALK_PUNCTUATION=all TEXTALK_WAV=$work/$word.wav \
    "$prefix/bin/textalk" > /dev/null 2>&1)
done
expected=$(awk -v a="$(span "$work/control.wav")" -v b="$(span "$work/a.wav")" 'BEGIN { print a + b }')
said=$($monitor length spd-say -w -k control_a)
echo "said in $said s; control and a alone last $expected s"
awk -v s="$said" -v e="$expected" 'BEGIN { exit !(s > 0.9 * e && s < e + 0.3) }' \
  || fail "control_a was not said as the two words"

echo "--- spd-say at three rates"
# Speech Dispatcher's -50, 0 and 50 are about 120, 179 and 284 words a
# minute with the samples: each length within 15% of that.
declare -A length
for rate in -50 0 50; do
  length[$rate]=$($monitor length spd-say -w -r "$rate" "$text")
done
echo "lengths: ${length[-50]} s at -50, ${length[0]} s at 0, ${length[50]} s at 50"
awk -v slow="${length[-50]}" -v mid="${length[0]}" -v fast="${length[50]}" 'BEGIN {
  a = slow / mid / (179 / 119.7); b = mid / fast / (283.8 / 179)
  exit !(a > 0.85 && a < 1.15 && b > 0.85 && b < 1.15) }' \
  || fail "the lengths do not follow the rate"

long="$text. $text. $text. $text."
for stop in -S -C; do
  echo "--- spd-say $stop during speech"
  ms=$($monitor stop 1.5 "spd-say $stop" spd-say "$long")
  echo "silent $ms ms after spd-say $stop started"
  awk -v ms="$ms" 'BEGIN { exit !(ms + 0 <= 20) }' || fail "sound went on after spd-say $stop"
done

echo "--- index marks through python3-speechd"
timeout 60 $events marks || fail "the marks"
echo "--- a long message"
timeout 60 $events long 5000 || fail "the long message"
echo "--- a burst of messages"
timeout 60 $events burst 50 20 || fail "the burst"
modules=$(ps --ppid "$SD_PID" -o comm= | sort | tr '\n' ' ')
[ "$modules" = "sd_textalk " ] || fail "the server's children are: $modules"
[ -z "$(pgrep -P "$(pgrep -P "$SD_PID")")" ] || fail "the module left processes of its own"

echo "--- the module killed mid-message"
spd-say "$long"
sleep 1
kill -KILL "$(pgrep -P "$SD_PID" -x sd_textalk)"
sleep 0.5
timeout 10 spd-say "after the module" || fail "speech-dispatcher takes no message once the module has gone"
kill -0 "$SD_PID" 2>/dev/null || fail "speech-dispatcher ended with its module"
timeout 10 spd-say -O | grep -qx textalk || fail "speech-dispatcher does not answer"

if [ $status != 0 ]; then
  echo "speech-dispatcher said:"; cat "$work/speechd/out"
  cat "$work"/pulse/runtime/speech-dispatcher/log/textalk.log 2>/dev/null || true
fi
exit $status
