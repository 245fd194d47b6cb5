#!/usr/bin/env bash
# Presenting other than 1:1, live, on a 2560x1440 screen: --native full screen draws into
# the window's own surface until a resize makes it stale, then into a frame of its own
# at the first size, shrunk into the window; --native --window draws a frame of the
# window's first size, copied as blocks (2x), shrunk or stretched after resizes; --window
# alone shrinks and stretches the 1920x1080 frame. After each resize the restarted flash
# must reach the window's corner, and the sanitized build must not touch freed pixels.
# Then F11 in the window asks to go full screen.
source "$(dirname "$0")/lib/common.bash"
start_xvfb 2560x1440x24
cd "$WORK"

# Requests to enter or leave full screen, as a window manager would see them.
"${XCLIENT[@]}" wmstate 1500 >"$WORK/wmstate" 2>&1 &
HELPER_PID=$!
wait_for 30000 "X helper listening" grep -q '^ready$' "$WORK/wmstate"

# Polled by wait_for: the size is read anew each time.
window_is() { test "$("${XCLIENT[@]}" size "$CAPTION")" = "$1 $2"; }

run_sizes() {  # mode, then width height pairs: the window's first size, then sizes to resize it to
  MODE=$1
  start_show --assets "$SOURCE_DIR/assets" --from 32000 $MODE
  wait_x 120000 find
  wait_x 120000 lit
  wait_for 60000 "window at $2x$3" window_is "$2" "$3"
  "${XCLIENT[@]}" flash "$CAPTION" 60 || fail "$MODE at $2x$3: no flash after B"
  shift 3
  while [ $# -gt 0 ]; do
    "${XCLIENT[@]}" flash "$CAPTION" 60 "$1" "$2" || fail "$MODE at $1x$2: no flash after B"
    shift 2
  done
}

end_run() {  # a close request ends the run cleanly
  close_window
  wait_show_exit 30000
  [ "$STATUS" = 0 ] || fail "$MODE: exit status $STATUS ($(head -c 2000 "$WORK/stderr"))"
  unexpected=$(grep -v "warning: .* before the show's end" "$WORK/stderr" || true)
  [ -z "$unexpected" ] || fail "$MODE: unexpected stderr: $unexpected"
}

run_sizes "--native" 2560 1440 1280 720
end_run
pass "--native: the window's own surface, then its own frame shrunk after a resize"
# The native frame is 1280x720, the window's first size.
run_sizes "--native --window" 1280 720 2560 1440 960 540 1600 900
end_run
pass "--native --window: blocks, shrink and stretch after resizes"
run_sizes "--window" 1280 720 2400 1350
pass "--window: shrink and stretch of the 1920x1080 frame"
# The platform makes its own requests while it sets the window up; count from here.
requests=$(grep -c '^fullscreen' "$WORK/wmstate" || true)
press_key F11
asked() { tail -n +$((requests + 2)) "$WORK/wmstate" | grep -q '^fullscreen 1$'; }
wait_for 60000 "request for full screen after F11" asked
# With no window manager to answer, the window is made to cover the screen all the same,
# and drawn from its corner: the frame fills it, not a window-sized part of it.
wait_for 60000 "window covering the screen after F11" window_is 2560 1440
"${XCLIENT[@]}" flash "$CAPTION" 60 || fail "full screen after F11: no flash after B"
press_key F11
wait_for 60000 "window back at 2400x1350 after F11" window_is 2400 1350
"${XCLIENT[@]}" flash "$CAPTION" 60 || fail "back from full screen: no flash after B"
end_run
pass "F11 with --window asks for full screen, and without a window manager covers the screen and back"
