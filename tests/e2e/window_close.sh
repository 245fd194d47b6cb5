#!/usr/bin/env bash
# A window-close request while the show plays ends it with status 0, and the frame
# report asked for with ZORVANE_STATS=1 comes out once, in its form.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 30
cd "$WORK"
start_show ZORVANE_STATS=1
wait_x 120000 find
wait_x 120000 lit
close_window
wait_show_exit 30000
[ "$STATUS" = 0 ] || fail "window close: exit status $STATUS, wanted 0 ($(cat "$WORK/stderr"))"
pass "a close request ends the show with status 0"

read_report
# A drawn frame means the clock had passed the black opening; the track lasts 30 s.
(( MUSIC_MS >= 3429 && MUSIC_MS < 30000 )) || fail "report: music clock $MUSIC_MS ms, wanted 3429 to 30000"
unexpected=$(grep -v -e '^zorvane: stats:' -e "warning: .* less than the show" "$WORK/stderr" || true)
[ -z "$unexpected" ] || fail "unexpected stderr: $unexpected"
pass "one report at exit: $FRAMES frames, $FPS fps, p50 $P50 ms, p99 $P99 ms, max $MAX_MS ms, $LATE late, music at $MUSIC_MS ms"
