#!/usr/bin/env bash
# A WAV stream into pipes, read by the tools that read WAV from a pipe: sox,
# Python's wave module and aplay, and written into a pipe named /dev/fd/N
# and into a socket. Each must hold, sample for sample, the frames of the
# WAV file rendering of the same text.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
textalk=$PWD/$BUILD/textalk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset TEXTALK_DEVICE
export TEXTALK_VOICE=$PWD/$BUILD/voice

for _ in 1 2 3 4 5 6 7 8; do cat docs/sample.txt; done > "$work/in.txt"
TEXTALK_WAV=$work/file.wav "$textalk" -v "$work/in.txt" "$work/file.ph" > /dev/null
sox "$work/file.wav" -t raw "$work/file.raw"
[ -s "$work/file.raw" ] || { echo "FAIL: the file rendering is empty"; exit 1; }
status=0
same() {  # NAME RAW
  if cmp -s "$work/file.raw" "$2"; then
    echo "$1: $(stat -c %s "$2") bytes of samples, the file rendering's"
  else
    echo "FAIL: $1: the samples differ from the file rendering's"; status=1
  fi
}

TEXTALK_WAV=- "$textalk" -v "$work/in.txt" "$work/sox.ph" 2> "$work/sox.err" \
  | sox -t wav - -t raw "$work/sox.raw"
same "sox" "$work/sox.raw"
cmp -s "$work/sox.ph" "$work/file.ph" || { echo "FAIL: the phoneme text differs"; status=1; }
[ "$(cat "$work/sox.err")" = "$(printf '\nLoading ultrasound...')" ] \
  || { echo "FAIL: standard error: $(cat "$work/sox.err")"; status=1; }

TEXTALK_WAV=- "$textalk" "$work/in.txt" 2> /dev/null | python3 -c '
import sys, wave
w = wave.open(sys.stdin.buffer)
assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 9000), w.getparams()
sys.stdout.buffer.write(w.readframes(w.getnframes()))' > "$work/wave.raw"
same "python3 wave" "$work/wave.raw"

if ! TEXTALK_WAV=- "$textalk" "$work/in.txt" 2> /dev/null | aplay -q -D null; then
  echo "FAIL: aplay did not play the stream"; status=1
else
  echo "aplay -D null: played to the end"
fi

TEXTALK_WAV=>(sox -t wav - -t raw "$work/fd.raw") "$textalk" "$work/in.txt" /dev/null > /dev/null
sleep 0.5  # the process substitution ends after textalk
same "/dev/fd/N pipe" "$work/fd.raw"

python3 - "$textalk" "$work/in.txt" > "$work/socket.raw" <<'PY'
import os, socket, subprocess, sys, wave, io
ours, theirs = socket.socketpair()
env = dict(os.environ, TEXTALK_WAV="/dev/fd/%d" % theirs.fileno())
child = subprocess.Popen([sys.argv[1], sys.argv[2], "/dev/null"], env=env, pass_fds=[theirs.fileno()],
                         stdout=subprocess.DEVNULL)
theirs.close()
data = b"".join(iter(lambda: ours.recv(65536), b""))
assert child.wait() == 0
sys.stdout.buffer.write(wave.open(io.BytesIO(data)).readframes(1 << 30))
PY
same "socket /dev/fd/N" "$work/socket.raw"
exit $status
