#!/usr/bin/env bash
# The Debian package as a viewer gets it: lintian finds no error in it; unpacked into a
# fresh root (no dpkg database touched), both commands answer --version, the desktop
# entry is valid and names an icon the package holds, a start-up failure is shown in a
# message box, and the show, started from a directory with no assets, plays five seconds
# of music under Xvfb with the icon on its window, until Escape ends it with status 0.
# Usage: deb_package.sh <zorvane_VERSION_amd64.deb> <source dir>
source "$(dirname "$0")/../e2e/lib/common.bash"
DEB=$ZORVANE
VERSION=$(sed -n 's/^project(zorvane VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")

lintian --fail-on error --no-tag-display-limit "$DEB" >"$WORK/lintian.txt" 2>&1 \
  || fail "lintian: $(grep -v 'root privileges' "$WORK/lintian.txt")"
errors=$(grep -c '^E: ' "$WORK/lintian.txt" || true)
[ "$errors" = 0 ] || fail "lintian: $(cat "$WORK/lintian.txt")"
pass "lintian: no errors ($(grep -c '^W: ' "$WORK/lintian.txt" || true) warnings)"

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is not $VERSION"
for p in zorvane zorvane-capture; do
  said=$("$ROOT/usr/bin/$p" --version) || fail "$p --version: status $?"
  [ "$said" = "zorvane $VERSION" ] || fail "$p --version said '$said'"
done
pass "both commands say zorvane $VERSION"

desktop="$ROOT/usr/share/applications/zorvane.desktop"
desktop-file-validate "$desktop" >"$WORK/validate.txt" 2>&1 || fail "desktop-file-validate: $(cat "$WORK/validate.txt")"
[ ! -s "$WORK/validate.txt" ] || fail "desktop-file-validate: $(cat "$WORK/validate.txt")"
icon=$(sed -n 's/^Icon=//p' "$desktop")
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$ROOT/usr/bin/${exec_line%% *}" ] || fail "the entry starts '$exec_line', which the package does not hold"
for f in "256x256/apps/$icon.png" "scalable/apps/$icon.svg"; do
  [ -s "$ROOT/usr/share/icons/hicolor/$f" ] || fail "no icon $f for Icon=$icon"
done
file "$ROOT/usr/share/icons/hicolor/256x256/apps/$icon.png" | grep -q '256 x 256' || fail "the PNG icon is not 256x256"
for page in man6/zorvane.6.gz man1/zorvane-capture.1.gz; do
  LC_ALL=C.UTF-8 man --warnings -l "$ROOT/usr/share/man/$page" 2>"$WORK/man.txt" >/dev/null \
    && [ ! -s "$WORK/man.txt" ] || fail "man $page: $(cat "$WORK/man.txt")"
done
pass "a valid desktop entry that starts the command, its icon in both forms, the manual pages"

start_xvfb 1280x720x24
mkdir "$WORK/elsewhere" "$WORK/none"
cd "$WORK/elsewhere"
# From a menu there is no terminal: a start-up failure waits in a message box.
env ZORVANE_NO_MESSAGE_BOX=0 "$ROOT/usr/bin/zorvane" --assets "$WORK/none" 2>"$WORK/stderr" &
SHOW_PID=$!
"${XCLIENT[@]}" wait find zorvane 120000 "$SHOW_PID" || fail "no message box for a folder without the assets"
# Closed as a window manager closes it: without one, keys go to the window under the pointer.
"${XCLIENT[@]}" close zorvane
wait_show_exit 60000
[ "$STATUS" = 1 ] && grep -q "cannot load $WORK/none/kwetlo01.png" "$WORK/stderr" \
  || fail "assets missing, after the message box: status $STATUS: $(cat "$WORK/stderr")"
pass "a start-up failure in a message box, then status 1"
FROM=30000
env ZORVANE_PRESENT_LOG="$WORK/present.log" "$ROOT/usr/bin/zorvane" --from $FROM 2>"$WORK/stderr" &
SHOW_PID=$!
wait_x 120000 find
played() {
  local n
  n=$(tail -n 2 "$WORK/present.log" 2>/dev/null | head -n 1 | cut -d' ' -f2)
  [[ $n =~ ^[0-9]+$ ]] && (( n >= FROM + 5000 ))
}
wait_for 120000 "five seconds of music" played
wait_x 60000 lit
# Set just after the window is made: looked at once the show draws.
sizes=$("${XCLIENT[@]}" icon "$CAPTION") || fail "the show's window has no icon"
grep -qx 256x256 <<<"$sizes" || fail "the window's icon is $sizes, not 256x256"
press_key Escape
wait_show_exit 60000
[ "$STATUS" = 0 ] || fail "Escape: status $STATUS ($(cat "$WORK/stderr"))"
pass "the unpacked show played five seconds from another directory, its window with the icon"
