#!/usr/bin/env bash
# Bad start-up conditions in the real program: each gives one line on stderr naming what
# failed, status 1, before any music plays, and no crash. Which files the loaders refuse,
# and how they name them, is a unit table; here a bad picture and a bad track show that a
# refusal reaches the command line, a wrong file is refused before any display opens
# (without one it is still the file that is named), a missing assets directory is named
# with where it was looked for, and no display and no sound output are refused too.
source "$(dirname "$0")/lib/common.bash"
start_xvfb

expect_failure() {  # name, expected text in the message, then the command's environment
  local name=$1 want=$2 status=0
  shift 2
  (cd "$WORK/run" && env "$@" timeout 300 "$ZORVANE" >"$WORK/out" 2>"$WORK/err") || status=$?
  [ "$status" = 1 ] || fail "$name: status $status, wanted 1 ($(head -c 300 "$WORK/err"))"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$name: wanted one line on stderr, got: $(cat "$WORK/err")"
  grep -qF -- "$want" "$WORK/err" || fail "$name: message does not name '$want': $(cat "$WORK/err")"
}

# The committed assets, copied: nothing to build.
fresh_run_dir() { rm -rf "$WORK/run"; mkdir "$WORK/run"; cp -r "$SOURCE_DIR/assets" "$WORK/run/assets"; }

# The first picture loaded: the refusal needs no other decoded before it.
fresh_run_dir
head -c 2000 "$SOURCE_DIR/assets/kwetlo01.png" >"$WORK/run/assets/kwetlo01.png"
expect_failure "truncated first picture" "cannot load $WORK/run/assets/kwetlo01.png: "
pass "a truncated picture"

fresh_run_dir
head -c 50000 /dev/urandom >"$WORK/run/assets/kwetlo_zorvane.mp3"
expect_failure "garbage track" "$WORK/run/assets/kwetlo_zorvane.mp3 is not an MP3"
pass "a garbage track"

# A WAV named as the track, with no display to open: the file is what is refused.
fresh_run_dir
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" -f wav "$WORK/run/assets/kwetlo_zorvane.mp3"
expect_failure "WAV as the track" "zorvane: $WORK/run/assets/kwetlo_zorvane.mp3 is a WAV file, not an MP3" DISPLAY= SDL_VIDEODRIVER=
pass "a WAV as the track, refused before the display opens"

rm -rf "$WORK/run"
mkdir "$WORK/run"
expect_failure "no assets directory" "cannot load $WORK/run/assets/kwetlo01.png: No such file or directory; there is no directory $WORK/run/assets under the working directory (run from the directory that holds assets/, or give --assets DIR)"
pass "no assets directory: where it was looked for, and --assets"

fresh_run_dir
expect_failure "no display" "display" DISPLAY= SDL_VIDEODRIVER=
fresh_run_dir
expect_failure "no sound output" "sound" SDL_AUDIODRIVER=no-such-driver
# No server and no sound card: the show's own client finds no server, and SDL's drivers
# no device, ALSA's library saying so in eight lines of its own; one line of ours says it.
fresh_run_dir
expect_failure "no sound server or device" "cannot open the sound output: no sound server (" \
  SDL_AUDIODRIVER= PULSE_SERVER="unix:$WORK/no-server" ALSA_CARD=no-such-card
pass "no display, no sound output"
