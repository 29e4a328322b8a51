#!/usr/bin/env bash
# Diphone speech beside Flite (default and kal16) and eSpeak NG in the same
# run: seconds of speech written into a WAV file per second of wall time,
# peak memory (/usr/bin/time), on the same prose, each on one core; then the
# start-up, an empty input into a WAV file, beside the samples.
#   usage: bench/diphone.sh [BUILD_DIR] [KB]     (defaults: build, 16)
# Each figure is the median of TEXTALK_BENCH_RUNS runs (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kb=${2:-16}
runs=${TEXTALK_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/corpus.sh" 1 > "$work/corpus.txt"
head -c $((kb * 1024)) "$work/corpus.txt" > "$work/prose.txt"
: > "$work/empty.txt"
export TEXTALK_VOICE=$build/voice
unset TEXTALK_DEVICE

measure() { # NAME WAV COMMAND...: median wall seconds and peak KB over $runs runs
  local name=$1 wav=$2 walls=() peaks=()
  shift 2
  for _ in $(seq "$runs"); do
    rm -f "$wav"
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0 "$@" > /dev/null 2>&1
    read -r w p < "$work/time"
    walls+=("$w")
    peaks+=("$p")
  done
  local wall peak seconds
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)
  seconds=$(soxi -D "$wav" 2>/dev/null || echo 0)
  awk -v n="$name" -v s="$seconds" -v w="$wall" -v p="$peak" 'BEGIN {
    printf "%-22s %8.1f s of speech %7.3f s wall %7.0fx real time %6.1f MB peak\n", n, s, w, (w > 0 ? s / w : 0), p / 1024 }'
}
echo "$kb KB of prose ($(wc -w < "$work/prose.txt") words), median of $runs runs, one core"
measure "textalk diphone" "$work/d.wav" env TEXTALK_SPEECH=diphone TEXTALK_WAV="$work/d.wav" "$build/textalk" "$work/prose.txt"
measure "flite (default)" "$work/f.wav" flite -f "$work/prose.txt" -o "$work/f.wav"
measure "flite -voice kal16" "$work/k.wav" flite -voice kal16 -f "$work/prose.txt" -o "$work/k.wav"
measure "espeak-ng" "$work/e.wav" espeak-ng -f "$work/prose.txt" -w "$work/e.wav"
startup() { # NAME COMMAND...: median wall milliseconds over 21 runs
  local name=$1 ms=() t0 t1
  shift
  for _ in $(seq 21); do
    t0=$(date +%s%N)
    taskset -c 0 "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms+=("$(((t1 - t0) / 1000))")
  done
  printf '%-22s %8.2f ms wall (median of 21)\n' "$name" \
    "$(printf '%s\n' "${ms[@]}" | sort -n | sed -n 11p | awk '{ print $1 / 1000 }')"
}
echo "start-up: an empty input into a WAV file"
startup "textalk diphone" env TEXTALK_SPEECH=diphone TEXTALK_WAV="$work/d0.wav" "$build/textalk" "$work/empty.txt"
startup "textalk samples" env TEXTALK_WAV="$work/s0.wav" "$build/textalk" "$work/empty.txt"
startup "flite -voice kal16" flite -voice kal16 -f "$work/empty.txt" -o "$work/k0.wav"
startup "espeak-ng" espeak-ng -f "$work/empty.txt" -w "$work/e0.wav"
