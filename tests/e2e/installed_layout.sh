#!/usr/bin/env bash
# The installed layout: `cmake --install` into a fresh prefix, then both commands run from
# a directory that holds no assets, reading them from the installed data directory; then
# `make uninstall`'s script, by the install's manifest, leaves nothing of it behind.
source "$(dirname "$0")/lib/common.bash"
BUILD_DIR=$(dirname "$ZORVANE")
PREFIX="$WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 \
  || fail "cmake --install: $(cat "$WORK/install.log")"
for f in bin/zorvane bin/zorvane-capture libexec/zorvane/zorvane libexec/zorvane/zorvane-capture \
         share/zorvane/assets/face01.png share/zorvane/assets/kwetlo_zorvane.mp3 share/applications/zorvane.desktop \
         share/icons/hicolor/256x256/apps/zorvane.png share/man/man6/zorvane.6.gz share/doc/zorvane/copyright; do
  [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
pass "installed under $PREFIX"

mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
"$PREFIX/bin/zorvane" --help | grep -q -- '--assets DIR' || fail "zorvane --help through the launcher"
# The capture loads every asset whatever its range and size; one near the start steps few
# frames, and small ones are quickly written.
# Frames 0 to 5 have clocks 0, 16, 33, 50, 66 and 83 ms.
"$PREFIX/bin/zorvane-capture" --seed 1 --from 0 --to 100 --size 320x180 --png frames >"$WORK/capture.out" 2>&1 \
  || fail "capture from another directory: $(cat "$WORK/capture.out")"
[ "$(ls frames | tr '\n' ' ')" = "$(printf 'frame_%06d.png ' 0 1 2 3 4 5)" ] \
  || fail "capture wrote $(ls frames | tr '\n' ' '), wanted frames 0 to 5"
pass "the capture reads the installed assets from another directory"

# The launcher passes the installed assets first; a later --assets wins. An empty
# directory is refused naming its first picture, where the installed assets would load.
mkdir "$WORK/none"
status=0
"$PREFIX/bin/zorvane-capture" --assets "$WORK/none" --to 100 --png frames2 >"$WORK/capture.out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -qF "$WORK/none/kwetlo01.png" "$WORK/capture.out" \
  || fail "capture with a later --assets: status $status: $(cat "$WORK/capture.out")"

# The show itself, started near its end: it must play on to the end and stop by itself.
start_xvfb
status=0
"$PREFIX/bin/zorvane" --assets "$WORK/none" --from 220500 >/dev/null 2>"$WORK/stderr" || status=$?
[ "$status" = 1 ] && grep -qF "cannot load $WORK/none/kwetlo01.png" "$WORK/stderr" \
  || fail "the show with a later --assets: status $status: $(cat "$WORK/stderr")"
pass "a later --assets wins over the launcher's, in both commands"
env ZORVANE_STATS=1 "$PREFIX/bin/zorvane" --from 220500 2>"$WORK/stderr" &
SHOW_PID=$!
wait_show_exit 300000
[ "$STATUS" = 0 ] || fail "the installed show: exit status $STATUS ($(cat "$WORK/stderr"))"
read_report
(( MUSIC_MS >= 222200 )) || fail "the installed show ended at music clock $MUSIC_MS ms, before 222200"
pass "the installed show plays from 220500 ms to its end by itself ($FRAMES frames, music at $MUSIC_MS ms)"

cmake -D MANIFEST="$BUILD_DIR/install_manifest.txt" -P "$SOURCE_DIR/cmake/uninstall.cmake" >"$WORK/uninstall.log" 2>&1 \
  || fail "uninstall: $(cat "$WORK/uninstall.log")"
left=$(find "$PREFIX" \( -type f -o -type l -o -name zorvane \) -printf '%P ')
[ -z "$left" ] || fail "uninstall left $left"
[ -d "$PREFIX/bin" ] && [ -d "$PREFIX/share/applications" ] || fail "uninstall removed directories it shares with others"
pass "uninstall removes every file installed and zorvane's own directories"
