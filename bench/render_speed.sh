#!/usr/bin/env bash
# WAV rendering speed: seconds of speech written per second of wall time,
# for textalk (TEXTALK_WAV, with and without its -v text to a file), beside
# espeak-ng -w on the same prose and dd writing the same WAV bytes, in the
# same run, each on one core. Also textalk rendering into nothing
# (TEXTALK_WAV=/dev/null), which is the card without the file writing.
#   usage: bench/render_speed.sh [BUILD_DIR] [KB]     (defaults: build, 32)
# The voice is BUILD_DIR/voice when it is complete, else the card tests'
# fixture voice (whose samples are shorter than real speech sounds). Each
# figure is the best of TEXTALK_BENCH_RUNS runs (default 3); every run
# writes a new file, as the first run does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kb=${2:-32}
textalk=$build/textalk
[ -x "$textalk" ] || { echo "render_speed.sh: $textalk not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/corpus.sh" 1 > "$work/corpus.txt"
head -c $((kb * 1024)) "$work/corpus.txt" > "$work/prose.txt"
words=$(wc -w < "$work/prose.txt")

voice=$build/voice
if [ "$(find "$voice" -maxdepth 1 -name '*.sam' 2>/dev/null | wc -l)" -ne 42 ]; then
  voice=$work/voice
  "$build/tests/card/card_fixture_voice" "$voice"
  voice_name="fixture voice (tests/card)"
else
  voice_name="generated voice ($voice)"
fi
export TEXTALK_VOICE=$voice
unset TEXTALK_DEVICE

runs=${TEXTALK_BENCH_RUNS:-3}
wall() {  # the least wall seconds of a command on one core over $runs runs; $1 is its output file
  local out=$1 t0 t1 best=
  shift
  for _ in $(seq "$runs"); do
    # Only files of the work folder are made anew, never a device.
    case $out in "$work"/*) rm -f "$out" ;; esac
    t0=$(date +%s.%N)
    taskset -c 0 "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { t = b - a; if (m != "" && m < t) t = m; printf "%.3f", t }')
  done
  echo "$best"
}
duration() {  # seconds of sound in a WAV file, from its header
  local rate bytes
  rate=$(od -An -tu4 -j24 -N4 "$1" | tr -d ' ')
  bytes=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  local bits channels
  channels=$(od -An -tu2 -j22 -N2 "$1" | tr -d ' ')
  bits=$(od -An -tu2 -j34 -N2 "$1" | tr -d ' ')
  awk -v r="$rate" -v b="$bytes" -v c="$channels" -v s="$bits" 'BEGIN { printf "%.1f", b / (r * c * s / 8) }'
}
row() { awk -v n="$1" -v d="$2" -v w="$3" 'BEGIN { printf "%-34s %10.1f s of speech %8.3f s wall %9.0fx real time\n", n, d, w, d / w }'; }

echo "render_speed: $(date -u '+%Y-%m-%d %H:%M UTC'), $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "input: $kb KB of prose from bench/corpus.sh, $words words; textalk with the $voice_name"

t=$(TEXTALK_WAV=$work/textalk.wav wall "$work/textalk.wav" "$textalk" "$work/prose.txt")
d=$(duration "$work/textalk.wav")
row "textalk, TEXTALK_WAV=file" "$d" "$t"
t=$(TEXTALK_WAV=$work/textalk.wav wall "$work/textalk.wav" "$textalk" -v "$work/prose.txt" "$work/prose.ph")
row "textalk -v, TEXTALK_WAV=file" "$d" "$t"
t=$(TEXTALK_WAV=/dev/null wall "" "$textalk" "$work/prose.txt")
row "textalk, TEXTALK_WAV=/dev/null" "$d" "$t"
t=$(wall "$work/copy.wav" dd if="$work/textalk.wav" of="$work/copy.wav" bs=64k)
row "dd of the same WAV bytes" "$d" "$t"
rm -f "$work/copy.wav"
if command -v espeak-ng > /dev/null; then
  t=$(wall "$work/espeak.wav" espeak-ng -w "$work/espeak.wav" -f "$work/prose.txt")
  row "espeak-ng -w file" "$(duration "$work/espeak.wav")" "$t"
else
  echo "espeak-ng is not installed (Debian: espeak-ng)"
fi
