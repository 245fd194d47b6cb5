#!/usr/bin/env bash
# The real show under Xvfb: caption, a deaf pre-roll, frames after it, Escape ends it.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 30
cd "$WORK"

"$ZORVANE" 2>"$WORK/stderr" &
SHOW_PID=$!
CAPTION='kwETLO - Zorvane is the key to happiness.'
for _ in $(seq 100); do xdotool search --name "^${CAPTION//./\\.}\$" >/dev/null 2>&1 && break; sleep 0.05; done
xdotool search --name "^${CAPTION//./\\.}\$" >/dev/null || fail "no window captioned '$CAPTION'"
pass "window captioned"

# During the pre-roll Escape and a window-close request are thrown away.
sleep 1
[ "$(screen_mean)" = 0 ] || fail "the pre-roll is not black"
xdotool key Escape
sleep 2.5
kill -0 "$SHOW_PID" 2>/dev/null || fail "Escape during the pre-roll ended the show"
pass "Escape ignored during the pre-roll"

# Past the 3 s pre-roll and the 3.4 s black opening, the star segment with its logo plays.
sleep 5.5
mean=$(screen_mean)
[ "$mean" != 0 ] || fail "frames are still black after the opening"
pass "frames drawn after the opening (mean $mean)"

xdotool key Escape
wait_exit "$SHOW_PID" 500
SHOW_PID=
[ "$STATUS" = 0 ] || fail "Escape: exit status $STATUS, wanted 0 within 500 ms"
grep -v "warning: .* less than the show" "$WORK/stderr" && fail "unexpected stderr: $(cat "$WORK/stderr")"
pass "Escape ends the show with status 0"
