#!/usr/bin/env bash
# A private speech-dispatcher (its own configuration, socket and log folder)
# on the private PulseAudio null sink of the device check. Source it, then:
#   speechd_start DIR CONF  starts PulseAudio, a stream of silence that keeps
#                           the sink on the wall clock (its monitor records
#                           only while something plays), and speech-dispatcher
#                           with the speechd.conf lines CONF; exports
#                           SPEECHD_ADDRESS and sets SD_PID
#   speechd_stop            stops them all
# shellcheck source=../card/pulse-null-sink.sh
. "$(dirname "${BASH_SOURCE[0]}")/../card/pulse-null-sink.sh"
SD_PID= FILL_PID=

speechd_start() {
  local dir=$1 conf=$2
  pulse_start "$dir/pulse"
  pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=200 \
    -d textalk_null < /dev/zero &
  FILL_PID=$!
  mkdir -p "$dir/speechd/log" "$dir/home"
  printf '%s\nLogDir "%s"\n' "$conf" "$dir/speechd/log" > "$dir/speechd/speechd.conf"
  local socket=$dir/speechd/socket
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/pulse/runtime \
    speech-dispatcher -s -C "$dir/speechd" -c unix_socket -S "$socket" -t 600 \
    > "$dir/speechd/out" 2>&1 &
  SD_PID=$!
  local i
  for i in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
  if [ ! -S "$socket" ]; then
    echo "speech-dispatcher did not start:" >&2
    cat "$dir/speechd/out" >&2
    return 1
  fi
  export SPEECHD_ADDRESS=unix_socket:$socket
}

speechd_stop() {
  local pid
  for pid in $FILL_PID $SD_PID; do kill "$pid" 2>/dev/null || true; done
  [ -z "$SD_PID" ] || wait "$SD_PID" 2>/dev/null || true
  SD_PID= FILL_PID=
  pulse_stop
}
