#!/usr/bin/env bash
# The real show under Xvfb: caption, a deaf pre-roll (Escape and a window-close request
# are thrown away), frames after it, Escape ends it, and no report unless asked for.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 30
cd "$WORK"
start_show

# Escape and a close request as soon as the window shows: the pre-roll's three seconds
# begin only after the pictures and the track have loaded, so both reach the show before
# its pre-roll ends as long as sending them takes well under three seconds.
sent_ms=$("${XCLIENT[@]}" preroll "$CAPTION" 120) || fail "no window captioned '$CAPTION'"
pass "window captioned"
(( sent_ms < 2500 )) || fail "sending Escape and the close request took $sent_ms ms, too long to be sure of the pre-roll"
screen_lit && fail "the screen is not black before the music starts"
pass "the pre-roll is black"

# The black pre-roll and the 3.4 s black opening, then the star segment with its logo.
wait_for 120000 "frame drawn after the pre-roll" screen_lit
pass "Escape and the close request in the pre-roll were ignored: the show started"

press_key Escape
wait_show_exit 30000
[ "$STATUS" = 0 ] || fail "Escape: exit status $STATUS, wanted 0"
grep -v "warning: .* less than the show" "$WORK/stderr" && fail "unexpected stderr: $(cat "$WORK/stderr")"
pass "Escape ends the show with status 0, and without ZORVANE_STATS it reports nothing"
