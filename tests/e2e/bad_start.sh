#!/usr/bin/env bash
# Bad start-up conditions: each gives one line on stderr naming what failed, status 1,
# before any music plays, and no crash.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK/good" 5

expect_failure() {  # name, expected text in the message, then the command's environment
  local name=$1 want=$2 status=0
  shift 2
  (cd "$WORK/run" && env "$@" timeout 300 "$ZORVANE" >"$WORK/out" 2>"$WORK/err") || status=$?
  [ "$status" = 1 ] || fail "$name: status $status, wanted 1 ($(head -c 300 "$WORK/err"))"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$name: wanted one line on stderr, got: $(cat "$WORK/err")"
  grep -qF -- "$want" "$WORK/err" || fail "$name: message does not name '$want': $(cat "$WORK/err")"
}

fresh_run_dir() { rm -rf "$WORK/run"; cp -r "$WORK/good" "$WORK/run"; }

pictures="kwetlo01 kwetlo02 kwetlo03 kwetlo04 kwetlo05 zorvane01 zorvane02 zorvane03 zorvane04 zorvane05 face01 end01"
for p in $pictures; do
  f=assets/$p.png
  for variant in missing empty truncated garbage; do
    fresh_run_dir
    case $variant in
      missing) rm "$WORK/run/$f" ;;
      empty) : >"$WORK/run/$f" ;;
      truncated) head -c 2000 "$WORK/good/$f" >"$WORK/run/$f" ;;
      garbage) head -c 5000 /dev/urandom >"$WORK/run/$f" ;;
    esac
    expect_failure "$variant $f" "$f"
  done
done
pass "every picture missing, empty, truncated or garbage"

for variant in missing empty garbage; do
  fresh_run_dir
  f=assets/kwetlo_zorvane.mp3
  case $variant in
    missing) rm "$WORK/run/$f" ;;
    empty) : >"$WORK/run/$f" ;;
    garbage) head -c 50000 /dev/urandom >"$WORK/run/$f" ;;
  esac
  expect_failure "$variant track" "$f"
done
pass "track missing, empty or garbage"

fresh_run_dir
rm -rf "$WORK/run/assets"
expect_failure "no assets directory" "assets/kwetlo01.png"
pass "no assets directory"

fresh_run_dir
expect_failure "no display" "display" DISPLAY= SDL_VIDEODRIVER=
fresh_run_dir
expect_failure "no sound output" "sound" SDL_AUDIODRIVER=no-such-driver
pass "no display, no sound output"
