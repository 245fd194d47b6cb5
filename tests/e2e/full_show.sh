#!/usr/bin/env bash
# The whole show with the real assets, start to finish: it must end by itself with
# status 0 once the music clock has reached the end of the timeline (222200 ms). The
# end is judged by the show's own report of its last music clock, since the sound
# clock may run slower than the wall clock on a busy machine; the wall clock only
# bounds the run generously.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
cd "$SOURCE_DIR"
start=$(now_ms)
start_show ZORVANE_STATS=1
# The show is drawing, not stuck on black.
wait_x 120000 lit
pass "frames drawn"
wait_show_exit 480000
elapsed=$(( $(now_ms) - start ))
[ "$STATUS" = 0 ] || fail "exit status $STATUS after $elapsed ms ($(cat "$WORK/stderr"))"
read_report
(( MUSIC_MS >= 222200 )) || fail "ended at music clock $MUSIC_MS ms, before the show's end at 222200"
unexpected=$(grep -v '^zorvane: stats:' "$WORK/stderr" || true)
[ -z "$unexpected" ] || fail "unexpected stderr: $unexpected"
pass "ended by itself with status 0 at music clock $MUSIC_MS ms after $elapsed ms: $FRAMES frames, $FPS fps, p50 $P50 ms, p99 $P99 ms, max $MAX_MS ms, $LATE late"
