#!/usr/bin/env bash
# textalk when its sound server fails it, in the private PulseAudio null
# sink of the device check:
#   - the server stopped (SIGSTOP) while textalk speaks: SIGINT and SIGTERM
#     still end textalk within 0.5 s; with no signal textalk gives the
#     device up, says so in one line of its own, translates the rest, and
#     closing takes at most 2 s;
#   - the server killed while textalk speaks: one line of textalk's own on
#     standard error, no library text, the whole text translated;
#   - TEXTALK_DEVICE=list names the server's device, and that name opens it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
textalk=$PWD/$BUILD/textalk
work=$(mktemp -d)
# shellcheck source=../../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
cleanup() {
  [ -z "${PULSE_PID:-}" ] || kill -CONT "$PULSE_PID" 2>/dev/null || true
  pulse_stop
  rm -rf "$work"
}
trap cleanup EXIT
unset TEXTALK_WAV TEXTALK_DEVICE
export TEXTALK_VOICE=$PWD/$BUILD/voice
for _ in 1 2 3 4; do cat docs/sample.txt; done > "$work/long.txt"
head -c 300 docs/sample.txt > "$work/short.txt"
TEXTALK_DEVICE=none "$textalk" -v "$work/long.txt" "$work/long.ph" > /dev/null
TEXTALK_DEVICE=none "$textalk" -v "$work/short.txt" "$work/short.ph" > /dev/null
now() { date +%s.%N; }
within() {  # WHAT START END LIMIT
  if awk -v a="$2" -v b="$3" -v l="$4" 'BEGIN { exit !(b - a <= l) }'; then
    echo "$1: $(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", b - a }') s"
  else
    echo "FAIL: $1 took $(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", b - a }') s, more than $4 s"; status=1
  fi
}
expect_err() {  # WHAT EXPECTED
  if [ "$(cat "$work/err")" != "$2" ]; then
    echo "FAIL: $1: standard error holds:"; cat "$work/err"; status=1
  fi
}
status=0

pulse_start "$work/pulse"
for sig in INT TERM; do
  echo "--- SIG$sig with the server stopped"
  set -m  # a background job of a script would start with SIGINT ignored
  "$textalk" -v "$work/long.txt" "$work/out.ph" > /dev/null 2> "$work/err" &
  pid=$!
  set +m
  sleep 1.5
  kill -STOP "$PULSE_PID"
  sleep 0.5
  sent=$(now)
  kill -"$sig" "$pid"
  set +e; wait "$pid"; code=$?; set -e
  within "ended after SIG$sig" "$sent" "$(now)" 0.5
  kill -CONT "$PULSE_PID"
  want=$([ $sig = INT ] && echo 130 || echo 143)
  [ "$code" = "$want" ] || { echo "FAIL: exit status $code, not $want"; status=1; }
  expect_err "SIG$sig" ""
done

echo "--- the server stopped, no signal"
"$textalk" -v "$work/short.txt" "$work/out.ph" > /dev/null 2> "$work/err" &
pid=$!
sleep 1
kill -STOP "$PULSE_PID"
stopped=$(now)
for _ in $(seq 1000); do [ -s "$work/err" ] && break; sleep 0.01; done
given_up=$(now)
set +e; wait "$pid"; code=$?; set -e
ended=$(now)
kill -CONT "$PULSE_PID"
# Two seconds without progress (after what the server's buffer still took),
# then at most two seconds of closing.
within "device given up after the server stopped" "$stopped" "$given_up" 3.5
within "closing after that" "$given_up" "$ended" 2.3
[ "$code" = 1 ] || { echo "FAIL: exit status $code, not 1"; status=1; }
expect_err "stopped server" "Error: The sound device was lost: it took no sound for 2 seconds"
cmp -s "$work/out.ph" "$work/short.ph" || { echo "FAIL: the text was not all translated"; status=1; }

echo "--- the server killed"
"$textalk" -v "$work/long.txt" "$work/out.ph" > /dev/null 2> "$work/err" &
pid=$!
sleep 1.5
kill -KILL "$PULSE_PID"
wait "$PULSE_PID" 2>/dev/null || true
PULSE_PID=
killed=$(now)
set +e; wait "$pid"; code=$?; set -e
within "ended after the server was killed" "$killed" "$(now)" 2.5
[ "$code" = 1 ] || { echo "FAIL: exit status $code, not 1"; status=1; }
expect_err "killed server" "Error: The sound device was lost: it stopped playing"
cmp -s "$work/out.ph" "$work/long.ph" || { echo "FAIL: the text was not all translated"; status=1; }

echo "--- TEXTALK_DEVICE=list"
pulse_start "$work/pulse2"
TEXTALK_DEVICE=list "$textalk" > "$work/list" 2> "$work/err"
expect_err "list" ""
cat "$work/list"
name=$(grep -i -m1 '^pulse' "$work/list" || head -1 "$work/list")
[ -n "$name" ] || { echo "FAIL: no device listed"; status=1; }
echo hello > "$work/hello.txt"
TEXTALK_DEVICE=$name "$textalk" "$work/hello.txt" /dev/null > "$work/out" 2> "$work/err"
[ "$(cat "$work/out")" = "$(printf '\nLoading ultrasound...')" ] \
  || { echo "FAIL: TEXTALK_DEVICE=$name did not open: $(cat "$work/out" "$work/err")"; status=1; }
exit $status
