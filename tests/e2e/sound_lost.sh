#!/usr/bin/env bash
# The sound server dies mid-show (kill -9): the show, locked to music it can no longer
# play, says so in one line and ends with status 1, through its own PulseAudio client and
# through SDL's PulseAudio driver alike.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/pulse.bash"
trap 'stop_pulse; cleanup' EXIT
start_xvfb

# The show's music clock, from the present log: past the start, the music plays.
playing() {
  local n
  n=$(tail -n 2 "$WORK/present.log" 2>/dev/null | head -n 1 | cut -d' ' -f2)
  [[ $n =~ ^[0-9]+$ ]] && (( n > 1000 ))
}

for driver in "" pulseaudio; do
  name=${driver:-"the show's own client"}
  start_pulse "$WORK/pulse"
  rm -f "$WORK/present.log"
  start_show SDL_AUDIODRIVER="$driver" ZORVANE_PRESENT_LOG="$WORK/present.log" --assets "$SOURCE_DIR/assets" \
    --from 1000
  wait_for 120000 "music playing ($name)" playing
  kill -9 "$PULSE_PID"
  wait "$PULSE_PID" 2>/dev/null || true
  PULSE_PID=
  wait_show_exit 30000
  [ "$STATUS" = 1 ] || fail "$name: status $STATUS after the server died, wanted 1: $(head -c 300 "$WORK/stderr")"
  [ "$(wc -l <"$WORK/stderr")" = 1 ] || fail "$name: wanted one line on stderr, got: $(cat "$WORK/stderr")"
  grep -q '^zorvane: the sound output went away mid-show (.*); the show follows the music, so it stops$' \
    "$WORK/stderr" || fail "$name: the line does not say the sound went: $(cat "$WORK/stderr")"
  pass "$name: $(cat "$WORK/stderr")"
  rm -rf "$WORK/pulse"
done
