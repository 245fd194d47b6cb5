#!/usr/bin/env bash
# The real show under Xvfb: caption, a deaf pre-roll (Escape and a window-close request
# are thrown away), frames after it; then a window-close request ends it with status 0,
# and the frame report asked for with ZORVANE_STATS=1 comes out once, in its form.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 30
cd "$WORK"

# Escape and a close request as soon as the black frame that opens the pre-roll is up.
# The helper watches from before the show starts, and sees the frame loop begin in the
# very window that got both.
"${XCLIENT[@]}" preroll "$CAPTION" 300 >"$WORK/preroll" 2>&1 &
HELPER_PID=$!
wait_for 30000 "X helper listening" grep -q '^ready$' "$WORK/preroll"
start_show ZORVANE_STATS=1
status=0
wait "$HELPER_PID" || status=$?
HELPER_PID=
if [ "$status" != 0 ]; then
  # A window gone from under the helper most likely means the show obeyed one of them.
  give_up=$(( $(now_ms) + 5000 ))
  while kill -0 "$SHOW_PID" 2>/dev/null && (( $(now_ms) < give_up )); do nap 0.05; done
  if ! kill -0 "$SHOW_PID" 2>/dev/null; then
    wait_show_exit 0
    fail "the show ended (status $STATUS) after Escape and a close request in the pre-roll"
  fi
  fail "$(tail -n 1 "$WORK/preroll")"
fi
sent_ms=$(tail -n 1 "$WORK/preroll")
pass "window captioned"
# The pre-roll lasts 3 s from the black frame; the bound leaves room for a slow helper.
(( sent_ms < 2500 )) || fail "Escape and the close request went $sent_ms ms after the black frame, maybe too late for the pre-roll"
pass "the pre-roll is black; Escape and a close request sent $sent_ms ms into it"

# The black pre-roll and the 3.4 s black opening, then the star segment with its logo.
wait_x 120000 lit
pass "Escape and the close request in the pre-roll were ignored: the show started"

close_window
wait_show_exit 30000
[ "$STATUS" = 0 ] || fail "window close: exit status $STATUS, wanted 0 ($(cat "$WORK/stderr"))"
pass "a close request ends the show with status 0"

read_report
# A drawn frame means the clock had passed the black opening; the track lasts 30 s.
(( MUSIC_MS >= 3429 && MUSIC_MS < 30000 )) || fail "report: music clock $MUSIC_MS ms, wanted 3429 to 30000"
unexpected=$(grep -v -e '^zorvane: stats:' -e "warning: .* before the show's end" "$WORK/stderr" || true)
[ -z "$unexpected" ] || fail "unexpected stderr: $unexpected"
pass "one report at exit: $FRAMES frames, $FPS fps, p50 $P50 ms, p99 $P99 ms, max $MAX_MS ms, $LATE late, music at $MUSIC_MS ms"
