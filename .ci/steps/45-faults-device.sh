#!/usr/bin/env bash
# The fault table's signal rows on a sound device: SIGINT and SIGTERM while
# textalk speaks into a private PulseAudio null sink. Without a device those
# rows skip in ctest; here they must run.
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
grep -q '^\[  PASSED  \] 2 tests' "$work/log"
