#!/usr/bin/env bash
# sd_textalk beside eSpeak NG's module (Debian: speech-dispatcher-espeak-ng)
# in one private speech-dispatcher on a PulseAudio null sink: the first
# sound after `spd-say` and the silence after `spd-say -S` / `-C`, measured
# on the sink's monitor (tests/speechd/monitor.py), N times each.
#   bench/speechd.sh [N]     (after cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
runs=${1:-5}
work=$(mktemp -d)
# shellcheck source=../tests/speechd/private-server.sh
. tests/speechd/private-server.sh
trap 'speechd_stop; rm -rf "$work"' EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE
cmake --install "$BUILD" --prefix "$work/prefix" > /dev/null
speechd_start "$work" "AddModule \"textalk\" \"$work/prefix/lib/speech-dispatcher-modules/sd_textalk\"
AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"
DefaultModule \"textalk\"
AudioOutputMethod \"pulse\""
monitor="python3 tests/speechd/monitor.py textalk_null.monitor"
short="Hello world, this is a test."
long="This is a long message that goes on for a while, and then some more, and on and on."
for module in textalk espeak-ng; do spd-say -w -o "$module" "ready"; done
for module in textalk espeak-ng; do
  onsets= stops= cancels=
  for _ in $(seq "$runs"); do
    onsets+=" $($monitor onset spd-say -o "$module" "$short")"
    stops+=" $($monitor stop 1.0 "spd-say -S" spd-say -o "$module" "$long")"
    cancels+=" $($monitor stop 1.0 "spd-say -C" spd-say -o "$module" "$long")"
  done
  echo "$module: first sound (ms):$onsets"
  echo "$module: silent after -S (ms):$stops"
  echo "$module: silent after -C (ms):$cancels"
done
