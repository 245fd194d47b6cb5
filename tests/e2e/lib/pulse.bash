# A private PulseAudio server with one null sink, for scripts that listen to the show.
# Everything lives under $1 (a fresh directory): the socket, the server's runtime and
# state, its log. Nothing is read from or written to the user's own set-up, so it runs
# beside a desktop's server and beside other scripts doing the same.
# After start_pulse DIR [RATE]: PULSE_SERVER points at it, the sink is "zv" (at RATE frames
# a second, 44100 by default), its monitor "zv.monitor".
source "$(dirname "${BASH_SOURCE[0]}")/nap.bash"
PULSE_PID=
PULSE_DIR=

pulse_ready() {
  kill -0 "$PULSE_PID" 2>/dev/null || { echo "FAIL: PulseAudio ended: $(tail -5 "$PULSE_DIR/pulse.log")" >&2; exit 1; }
  pactl info >/dev/null 2>&1
}

start_pulse() {
  PULSE_DIR=$1
  local rate=${2:-44100}
  mkdir -p "$PULSE_DIR/runtime" "$PULSE_DIR/state"
  cat >"$PULSE_DIR/server.pa" <<PA
load-module module-null-sink sink_name=zv rate=$rate channels=2 format=s16le
set-default-sink zv
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_DIR/native
PA
  export PULSE_SERVER="unix:$PULSE_DIR/native"
  # Client and server both keep away from the user's files: no cookie, no autospawn.
  export PULSE_RUNTIME_PATH="$PULSE_DIR/runtime" PULSE_STATE_PATH="$PULSE_DIR/state" PULSE_COOKIE="$PULSE_DIR/cookie"
  echo "autospawn = no" >"$PULSE_DIR/client.conf"
  export PULSE_CLIENTCONFIG="$PULSE_DIR/client.conf"
  HOME="$PULSE_DIR" XDG_RUNTIME_DIR="$PULSE_DIR/runtime" XDG_CONFIG_HOME="$PULSE_DIR" \
    pulseaudio -n -F "$PULSE_DIR/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --log-target=stderr >/dev/null 2>"$PULSE_DIR/pulse.log" &
  PULSE_PID=$!
  local i
  for i in $(seq 600); do
    pulse_ready && return 0
    nap 0.05
  done
  echo "FAIL: PulseAudio did not answer within 30 s: $(tail -5 "$PULSE_DIR/pulse.log")" >&2
  exit 1
}

stop_pulse() {
  if [ -n "$PULSE_PID" ]; then
    kill "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
    PULSE_PID=
  fi
}

# ALSA clients (SDL_AUDIODRIVER=alsa) reach the same server through the pulse plugin,
# which Debian's ALSA set-up makes the default device whenever PULSE_SERVER answers.
