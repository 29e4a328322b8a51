#!/usr/bin/env bash
# The first sound after start on a sound server: a private PulseAudio
# server with a null sink (tests/card/pulse-null-sink.sh) kept running by a
# stream of silence, its monitor read by bench/onset.py, which times from
# just before each command starts to the first loud sample of the monitor.
# textalk speaks a word from its standard input, espeak-ng the same word,
# in turn, RUNS times each (default 20).
#   usage: bench/device_onset.sh [BUILD_DIR]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-20}
for tool in parec pacat pulseaudio python3 espeak-ng; do
  command -v "$tool" > /dev/null || { echo "device_onset.sh: $tool is needed" >&2; exit 1; }
done
textalk=$(realpath "$build/textalk")
export TEXTALK_VOICE
TEXTALK_VOICE=$(realpath "$build/voice")
unset TEXTALK_WAV TEXTALK_DEVICE
work=$(mktemp -d)
# shellcheck source=../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
FILL=
trap '[ -z "$FILL" ] || kill "$FILL" 2>/dev/null || true; pulse_stop; rm -rf "$work"' EXIT
pulse_start "$work/pulse"
pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 -d textalk_null < /dev/zero &
FILL=$!
# The first stream after the server starts comes some 0.5 s late for any
# program: one run of each is made before the count.
python3 bench/onset.py textalk_null 1 -- "warm=espeak-ng mama" > /dev/null
python3 bench/onset.py textalk_null "$runs" -- "textalk=echo mama | $textalk" "espeak-ng=espeak-ng mama"
