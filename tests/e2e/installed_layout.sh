#!/usr/bin/env bash
# The installed layout: `cmake --install` into a fresh prefix, then both commands run from
# a directory that holds no assets, reading them from the installed data directory.
source "$(dirname "$0")/lib/common.bash"
BUILD_DIR=$(dirname "$ZORVANE")
PREFIX="$WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 \
  || fail "cmake --install: $(cat "$WORK/install.log")"
for f in bin/zorvane bin/zorvane-capture libexec/zorvane/zorvane libexec/zorvane/zorvane-capture \
         share/zorvane/assets/face01.png share/zorvane/assets/kwetlo_zorvane.mp3; do
  [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
pass "installed under $PREFIX"

mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
"$PREFIX/bin/zorvane" --help | grep -q -- '--assets DIR' || fail "zorvane --help through the launcher"
"$PREFIX/bin/zorvane-capture" --seed 1 --from 221000 --to 221100 --png frames >"$WORK/capture.out" 2>&1 \
  || fail "capture from another directory: $(cat "$WORK/capture.out")"
[ "$(ls frames | wc -l)" -ge 5 ] || fail "capture wrote $(ls frames | wc -l) frames, wanted 6"
pass "the capture reads the installed assets from another directory"

# The show itself, started near its end: it must play on to the end and stop by itself.
start_xvfb
env ZORVANE_STATS=1 "$PREFIX/bin/zorvane" --from 220500 2>"$WORK/stderr" &
SHOW_PID=$!
wait_show_exit 300000
[ "$STATUS" = 0 ] || fail "the installed show: exit status $STATUS ($(cat "$WORK/stderr"))"
read_report
(( MUSIC_MS >= 222200 )) || fail "the installed show ended at music clock $MUSIC_MS ms, before 222200"
pass "the installed show plays from 220500 ms to its end by itself ($FRAMES frames, music at $MUSIC_MS ms)"
