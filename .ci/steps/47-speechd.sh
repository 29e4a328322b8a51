#!/usr/bin/env bash
# textalk as a Speech Dispatcher output module. textalk is installed into a
# scratch prefix, and a private speech-dispatcher (its own configuration,
# socket and log folder) loads the installed module configuration with the
# one AddModule line the README gives. It speaks into the private PulseAudio
# null sink of the device check:
#   - `spd-say -o textalk -w TEXT`, recorded from the sink's monitor, must
#     hold the same speech as textalk's WAV rendering of TEXT;
#   - a stop (`spd-say -S`) or a cancel (`spd-say -C`) during speech must
#     leave the sink silent from 100 ms after it was sent.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
check=$PWD/$BUILD/tests/card/card_device_check

work=$(mktemp -d)
# shellcheck source=../../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
SD_PID= FILL_PID= REC_PID=
cleanup() {
  for pid in $REC_PID $FILL_PID $SD_PID; do kill "$pid" 2>/dev/null || true; done
  [ -z "$SD_PID" ] || wait "$SD_PID" 2>/dev/null || true
  pulse_stop
  if [ -n "${KEEP:-}" ]; then echo "work: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE

prefix=$work/prefix
cmake --install "$BUILD" --prefix "$prefix" > /dev/null
conf=$prefix/share/textalk/speech-dispatcher/textalk.conf
[ -f "$conf" ] || { echo "FAIL: $conf was not installed"; exit 1; }
grep -q "^GenericExecuteSynth .*$prefix/bin/textalk" "$conf" \
  || { echo "FAIL: $conf does not run the installed program"; exit 1; }

pulse_start "$work/pulse"
# The sink renders, and its monitor records, only while something plays
# into it: a stream of silence keeps it on the wall clock.
pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=200 \
  -d textalk_null < /dev/zero &
FILL_PID=$!

mkdir -p "$work/speechd/log" "$work/home"
cat > "$work/speechd/speechd.conf" <<CONF
$(sed -n 's/^#   \(AddModule .*\)/\1/p' "$conf")
DefaultModule "textalk"
DefaultPunctuationMode "none"
AudioOutputMethod "pulse"
LogLevel 3
LogDir "$work/speechd/log"
CONF
grep -q "^AddModule \"textalk\" \"sd_generic\" \"$conf\"" "$work/speechd/speechd.conf" \
  || { echo "FAIL: the module configuration gives no AddModule line for itself"; exit 1; }
socket=$work/speechd/socket
HOME=$work/home XDG_RUNTIME_DIR=$work/pulse/runtime \
  speech-dispatcher -s -C "$work/speechd" -c unix_socket -S "$socket" -t 120 \
  > "$work/speechd/out" 2>&1 &
SD_PID=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { echo "FAIL: speech-dispatcher did not start"; cat "$work/speechd/out"; exit 1; }
export SPEECHD_ADDRESS=unix_socket:$socket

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

status=0
# Quotes, digits and UTF-8 on their way through the module's shell command.
text="It's 42 degrees in the café, and the card plays one sample for every sound"
echo "--- spd-say -o textalk -w"
printf %s "$text" | (cd "$work" && TEXTALK_INPUT=utf8 TEXTALK_PUNCTUATION=none \
  TEXTALK_WAV=$work/rendered.wav "$prefix/bin/textalk" > /dev/null 2>&1)
start_recording "$work/spoken.raw"
if ! timeout 60 spd-say -o textalk -l en -w "$text"; then
  echo "FAIL: spd-say did not finish"; status=1
fi
sleep 0.5
stop_recording
"$check" speech "$work/rendered.wav" "$work/spoken.raw" 44100 | tail -2 \
  || { echo "FAIL: what Speech Dispatcher spoke is not textalk's rendering"; status=1; }

long="$text. $text. $text. $text."
for stop in -S -C; do
  echo "--- spd-say $stop during speech"
  start_recording "$work/stop.raw"
  spd-say -o textalk -l en "$long"
  sleep 1.5
  sent=$(date +%s.%N)
  spd-say "$stop"
  sleep 1
  ended=$(date +%s.%N)
  stop_recording
  # Sound until the stop, none in the recording from 100 ms after it on.
  tail=$(awk -v a="$sent" -v b="$ended" 'BEGIN { printf "%.3f", b - a - 0.1 }')
  "$check" silence "$work/stop.raw" 44100 "$tail" \
    || { echo "FAIL: the sink still sounded 100 ms after spd-say $stop"; status=1; }
done

if [ $status != 0 ]; then
  echo "speech-dispatcher said:"; cat "$work/speechd/out"
fi
exit $status
