#!/usr/bin/env bash
# Presenting other than 1:1, live, on a 2560x1440 screen: --native --window draws into
# the window's own surface until a resize makes it stale, then into a frame of its own
# at the first size, copied as blocks (2x), shrunk or stretched; --window alone shrinks
# and stretches the 1920x1080 frame. After each resize the restarted flash must
# reach the window's corner, and the sanitized build must not touch freed pixels.
source "$(dirname "$0")/lib/common.bash"
start_xvfb 2560x1440x24
cd "$WORK"

flash_at() {  # width height: resize the window, then see B's flash in it
  if [ "$1" != 1280 ]; then "${XCLIENT[@]}" resize "$CAPTION" "$1" "$2" || fail "resize to $1x$2"; fi
  wait_for 60000 "window at $1x$2" test "$("${XCLIENT[@]}" size "$CAPTION")" = "$1 $2"
  "${XCLIENT[@]}" flash "$CAPTION" 60 || fail "$MODE at $1x$2: no flash after B"
}

run_sizes() {  # mode, then width height pairs
  MODE=$1
  shift
  start_show --assets "$SOURCE_DIR/assets" --from 32000 $MODE
  wait_x 120000 find
  wait_x 120000 lit
  while [ $# -gt 0 ]; do
    flash_at "$1" "$2"
    shift 2
  done
  close_window
  wait_show_exit 30000
  [ "$STATUS" = 0 ] || fail "$MODE: exit status $STATUS ($(head -c 2000 "$WORK/stderr"))"
  unexpected=$(grep -v "warning: .* less than the show" "$WORK/stderr" || true)
  [ -z "$unexpected" ] || fail "$MODE: unexpected stderr: $unexpected"
}

# The native frame is 1280x720, the window's first size.
run_sizes "--native --window" 1280 720 2560 1440 960 540 1600 900
pass "--native --window: own surface, then blocks, shrink and stretch after resizes"
run_sizes "--window" 1280 720 2400 1350
pass "--window: shrink and stretch of the 1920x1080 frame"
