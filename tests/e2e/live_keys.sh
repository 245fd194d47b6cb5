#!/usr/bin/env bash
# B and F11 in the running show. B restarts the flash: in the wire cube's segment, long
# after its own flash, the black background turns grey. F11 switches to a window only
# with --window (the scaling test presses it there): a full-screen show leaves its
# state alone. The run starts 32 s in, with the committed assets.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
cd "$WORK"

# Requests to enter or leave full screen, as a window manager would see them.
"${XCLIENT[@]}" wmstate 1500 >"$WORK/wmstate" 2>&1 &
HELPER_PID=$!
wait_for 30000 "X helper listening" grep -q '^ready$' "$WORK/wmstate"
window_size() { "${XCLIENT[@]}" size "$CAPTION"; }

start_show --assets "$SOURCE_DIR/assets" --from 32000
wait_x 120000 find
wait_x 120000 lit
# The platform makes its own requests while it sets the window up; count from here.
requests=$(grep -c '^fullscreen' "$WORK/wmstate" || true)
press_key F11
# The flash comes after F11 in the show's input, so F11 has been handled by then.
"${XCLIENT[@]}" flash "$CAPTION" 60 || fail "B does not flash the full-screen show"
pass "B restarts the flash in the running show"
size=$(window_size)
[ "$size" = "1920 1080" ] || fail "full-screen window is $size after F11"
[ "$(grep -c '^fullscreen' "$WORK/wmstate" || true)" = "$requests" ] \
  || fail "F11 without --window: $(tail -n +$((requests + 2)) "$WORK/wmstate")"
press_key Escape
wait_show_exit 30000
[ "$STATUS" = 0 ] || fail "Escape: exit status $STATUS ($(cat "$WORK/stderr"))"
pass "F11 without --window leaves the full-screen show alone"
[ ! -s "$WORK/stderr" ] || fail "without ZORVANE_STATS the show reports nothing, but: $(cat "$WORK/stderr")"
pass "Escape ends the show with status 0, and without ZORVANE_STATS it reports nothing"

