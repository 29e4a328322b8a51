#!/usr/bin/env bash
# A private PulseAudio server with one null sink, for the device checks.
# Source this file, then:
#   pulse_start DIR   starts the server; exports PULSE_SERVER and an ALSA
#                     configuration whose default device is that server, so
#                     that PortAudio's default output reaches the sink
#   pulse_stop        stops the server again
# The sink is "textalk_null" at 44100 frames per second, mono; its monitor
# source "textalk_null.monitor" records everything played into it.

pulse_start() {
  local dir=$1
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  cat > "$dir/asound.conf" <<'CONF'
</usr/share/alsa/alsa.conf>
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
  # Root may run a per-user server too; it warns about it on its log only.
  # Like a desktop sound server it runs at real-time priority where allowed.
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
      --disallow-exit --disallow-module-loading --use-pid-file=no \
      --high-priority=yes --realtime=yes \
      --log-target=file:"$dir/pulse.log" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      -L "module-null-sink sink_name=textalk_null rate=44100 channels=1" \
      </dev/null >/dev/null 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  export ALSA_CONFIG_PATH="$dir/asound.conf"
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink textalk_null
      return 0
    fi
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the PulseAudio server did not start; its log:" >&2
  cat "$dir/pulse.log" >&2 || true
  return 1
}

pulse_stop() {
  if [ -n "${PULSE_PID:-}" ]; then
    kill "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
    PULSE_PID=
  fi
}
