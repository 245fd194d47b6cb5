# A private PipeWire with its session manager and its PulseAudio server, and one null sink
# made through that server, as a desktop of Debian's runs them. Everything lives under $1
# (a fresh directory): runtime folder, configuration, state, logs; no D-Bus, no device.
# After start_pipewire DIR [RATE]: the graph runs at RATE frames a second (48000 by
# default, as Debian ships it); PULSE_SERVER points at the PulseAudio server,
# PIPEWIRE_RUNTIME_DIR at PipeWire's own socket (SDL's pipewire driver, pw-metadata);
# the sink is "zv", its monitor "zv.monitor". Same names as start_pulse, so the scripts
# that listen take either.
source "$(dirname "${BASH_SOURCE[0]}")/nap.bash"
PIPEWIRE_PIDS=
PIPEWIRE_DIR=

PIPEWIRE_ENV=()
pipewire_env() { env "${PIPEWIRE_ENV[@]}" "$@"; }

pipewire_ready() {
  local p
  for p in $PIPEWIRE_PIDS; do
    kill -0 "$p" 2>/dev/null ||
      { echo "FAIL: PipeWire ended: $(tail -n 3 "$PIPEWIRE_DIR"/*.log | tr '\n' ' ')" >&2; exit 1; }
  done
  [ -S "$PIPEWIRE_DIR/runtime/pulse/native" ] && pactl info >/dev/null 2>&1
}

# The session manager has linked the default sink: new streams go to it.
pipewire_sink_ready() { pactl info 2>/dev/null | grep -q '^Default Sink: zv$'; }

start_pipewire() {
  PIPEWIRE_DIR=$1
  local rate=${2:-48000} conf=$1/config
  mkdir -p "$1/runtime" "$1/state" "$conf/pipewire/pipewire.conf.d" "$conf/wireplumber/main.lua.d"
  chmod 700 "$1/runtime"
  cat >"$conf/pipewire/pipewire.conf.d/zv.conf" <<CONF
context.properties = {
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
}
CONF
  # The session manager without D-Bus and without devices: no portal, no device
  # reservation, no Bluetooth, no ALSA, cameras or logind; the policy that links
  # streams to the default sink, and the suspending of idle nodes, as shipped.
  cat >"$conf/wireplumber/wireplumber.conf" <<'CONF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
  support.dbus = false
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
CONF
  cat >"$conf/wireplumber/main.lua.d/90-enable-all.lua" <<'CONF'
default_access.properties["enable-flatpak-portal"] = false
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
CONF
  export PULSE_SERVER="unix:$1/runtime/pulse/native" PIPEWIRE_RUNTIME_DIR="$1/runtime"
  # libpulse clients keep away from the user's files too.
  export PULSE_RUNTIME_PATH="$1/runtime/pulse" PULSE_COOKIE="$1/cookie"
  echo "autospawn = no" >"$1/client.conf"
  export PULSE_CLIENTCONFIG="$1/client.conf"
  PIPEWIRE_ENV=(HOME="$1" XDG_RUNTIME_DIR="$1/runtime" XDG_CONFIG_HOME="$conf" XDG_STATE_HOME="$1/state"
                PIPEWIRE_RUNTIME_DIR="$1/runtime" DBUS_SESSION_BUS_ADDRESS=disabled:)
  local p i
  # Started by env itself, so each pid is the server's own and the clean-up reaches it.
  env "${PIPEWIRE_ENV[@]}" pipewire >/dev/null 2>"$1/pipewire.log" &
  PIPEWIRE_PIDS=$!
  for i in $(seq 600); do [ -S "$1/runtime/pipewire-0" ] && break; nap 0.05; done
  for p in wireplumber pipewire-pulse; do
    env "${PIPEWIRE_ENV[@]}" "$p" >/dev/null 2>"$1/$p.log" &
    PIPEWIRE_PIDS="$! $PIPEWIRE_PIDS"
  done
  for i in $(seq 600); do pipewire_ready && break; nap 0.05; done
  pipewire_ready || { echo "FAIL: PipeWire did not answer within 30 s" >&2; exit 1; }
  pactl load-module module-null-sink sink_name=zv rate="$rate" channels=2 >/dev/null
  pactl set-default-sink zv
  for i in $(seq 600); do pipewire_sink_ready && return 0; nap 0.05; done
  echo "FAIL: PipeWire's sink zv not the default within 30 s: $(tail -n 3 "$1"/*.log | tr '\n' ' ')" >&2
  exit 1
}

# Forces the graph's quantum (0: lets the clients' requests choose it again).
force_quantum() { pipewire_env pw-metadata -n settings 0 clock.force-quantum "$1" >/dev/null; }

# The quantum and rate the sink's graph runs at now, as "QUANTUM RATE" (pw-top draws a
# screen only, so it is read from one under a terminal for a second).
graph_quantum() {
  # The sink's row: state, id, QUANT, RATE, wait, busy, W/Q, B/Q, errors, format, channels, rate, name.
  pipewire_env timeout 1.5 script -qc "TERM=xterm COLUMNS=160 LINES=30 pw-top" /dev/null 2>/dev/null |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]/ /g' | tr -s ' \r\n' '\n\n\n' |
    awk '{ t[NR] = $0 } $0 == "zv" && t[NR - 3] ~ /^F32/ && t[NR - 10] > 0 { q = t[NR - 10] " " t[NR - 9] }
         END { print q }' || true
}

stop_pipewire() {
  local p
  for p in $PIPEWIRE_PIDS; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  PIPEWIRE_PIDS=
}
