#!/usr/bin/env bash
# The card's tests and a spoken run of textalk built with ThreadSanitizer,
# with a private PulseAudio null sink as the sound device, so that the
# device's callback thread and the signal thread are checked too.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTEXTALK_SANITIZE=thread -DTEXTALK_BENCH=OFF > /dev/null
cmake --build build-tsan -j"$(nproc)" --target textalk card_tests card_fixture_voice lib_tests lib_first_use_tests \
  speechd_protocol_tests

work=$(mktemp -d)
# shellcheck source=../../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
cleanup() { pulse_stop; rm -rf "$work"; }
# shellcheck disable=SC2317
trap cleanup EXIT
pulse_start "$work/pulse"

# Reports go to a file: while the audio libraries start, standard error
# is closed to their chatter.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/card/tsan.supp log_path=$work/tsan"
report() { cat "$work"/tsan* 2>/dev/null || true; }
export TEXTALK_TEST_DEVICE=1
build-tsan/tests/card/card_tests || { report; exit 1; }
# Many threads translating and rendering at once through the library.
build-tsan/tests/lib/lib_tests || { report; exit 1; }
# The library's first calls in a process, from many threads at once.
build-tsan/tests/lib/lib_first_use_tests || { report; exit 1; }
# The output module's two threads, its sound into ALSA's null device.
build-tsan/tests/speechd/speechd_protocol_tests || { report; exit 1; }

# The program translating on many threads (TEXTALK_JOBS), text and records,
# against one thread: into a file and into a pipe.
bench/corpus.sh 4 > "$work/corpus.txt"
for format in text jsonl; do
  TEXTALK_DEVICE=none TEXTALK_FORMAT=$format build-tsan/textalk -v "$work/corpus.txt" "$work/one" > /dev/null
  TEXTALK_DEVICE=none TEXTALK_FORMAT=$format TEXTALK_JOBS=4 \
    build-tsan/textalk -v "$work/corpus.txt" "$work/many" > /dev/null || { report; exit 1; }
  cmp "$work/one" "$work/many"
  TEXTALK_DEVICE=none TEXTALK_FORMAT=$format TEXTALK_JOBS=4 build-tsan/textalk -v "$work/corpus.txt" /dev/fd/3 3>&1 > /dev/null |
    cmp "$work/one" - || { report; exit 1; }
done

build-tsan/tests/card/card_fixture_voice "$work/voice"
unset TEXTALK_WAV TEXTALK_DEVICE
echo "hello world, the card speaks." |
  TEXTALK_VOICE="$work/voice" TEXTALK_CARD_LOG="$work/card.log" build-tsan/textalk -v > "$work/out" ||
  { report; exit 1; }
grep -q '^device ' "$work/card.log" || { echo "FAIL: textalk did not speak on the device"; exit 1; }
echo "spoken under ThreadSanitizer: $(cat "$work/card.log")"
