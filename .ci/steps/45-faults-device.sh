#!/usr/bin/env bash
# The fault table's signal rows on a sound device: SIGINT, SIGTERM, SIGHUP and SIGQUIT while
# textalk speaks into a private PulseAudio null sink. Without a device those
# rows skip in ctest; here they must run. Then the rows of the card (sample
# files, ULTRASND, signals into the device and into WAV files) once more
# against textalk built with ThreadSanitizer, when build-tsan exists.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}

work=$(mktemp -d)
# shellcheck source=../../tests/card/pulse-null-sink.sh
. tests/card/pulse-null-sink.sh
cleanup() { pulse_stop; rm -rf "$work"; }
trap cleanup EXIT
pulse_start "$work/pulse"

"$BUILD/tests/faults/faults_tests" --gtest_filter='*IntoTheDevice*' | tee "$work/log"
if grep -q '^\[  SKIPPED \]' "$work/log"; then
  echo "FAIL: the device rows were skipped although a device was started"
  exit 1
fi
# Every row that ran passed, and some did.
ran=$(sed -n 's/^\[==========\] Running \([0-9]*\) tests\{0,1\} .*/\1/p' "$work/log")
[ -n "$ran" ] && [ "$ran" -gt 0 ] && grep -q "^\[  PASSED  \] $ran tests\{0,1\}\.\$" "$work/log"

[ -x build-tsan/textalk ] || { echo "no build-tsan/textalk: ThreadSanitizer rows not run"; exit 0; }
cmake --build build-tsan -j"$(nproc)" --target faults_tests >/dev/null
# Reports go to files, so that the rows' checks of standard error hold.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/card/tsan.supp log_path=$work/tsan-report"
status=0
build-tsan/tests/faults/faults_tests --gtest_filter='*Signals*:*SampleFiles*:Card.*' >"$work/tsan-log" 2>&1 || status=1
if cat "$work"/tsan-report.* 2>/dev/null | grep -q .; then
  cat "$work"/tsan-report.*
  status=1
fi
grep -E '^\[ +(PASSED|FAILED|SKIPPED) +\]' "$work/tsan-log" || true
[ $status = 0 ] || { tail -40 "$work/tsan-log"; echo "FAIL: the card's fault rows under ThreadSanitizer"; }
exit $status
