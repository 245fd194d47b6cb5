#!/usr/bin/env bash
# A decodable track shorter than the show: a warning, then the last picture stays up
# until the viewer quits.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 2
cd "$WORK"
"$ZORVANE" 2>"$WORK/stderr" &
SHOW_PID=$!
sleep 7
kill -0 "$SHOW_PID" 2>/dev/null || fail "the show ended when the track did"
grep -q "warning" "$WORK/stderr" || fail "no warning about the short track: $(cat "$WORK/stderr")"
pass "runs on after a short track, with a warning"
xdotool key Escape
wait_exit "$SHOW_PID" 1000
SHOW_PID=
[ "$STATUS" = 0 ] || fail "Escape: exit status $STATUS"
pass "Escape ends it"
