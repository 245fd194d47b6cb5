#!/usr/bin/env bash
# The whole show with the real assets, start to finish: it must end by itself with
# status 0 a few seconds after the 3 s pre-roll and the 222.2 s timeline.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
cd "$SOURCE_DIR"
start=$(date +%s%3N)
"$ZORVANE" 2>"$WORK/stderr" &
SHOW_PID=$!
# Look in on it in the middle: the show is drawing, not stuck on black.
sleep 100
mean=$(screen_mean)
[ "$mean" != 0 ] || fail "the screen is black 100 s into the show"
wait_exit "$SHOW_PID" 140000
SHOW_PID=
elapsed=$(( $(date +%s%3N) - start ))
[ "$STATUS" = 0 ] || fail "exit status $STATUS after $elapsed ms ($(cat "$WORK/stderr"))"
(( elapsed >= 225200 )) || fail "ended after $elapsed ms, before the show's end"
(( elapsed <= 230000 )) || fail "ended after $elapsed ms, more than a few seconds after the show's end"
[ -s "$WORK/stderr" ] && fail "unexpected stderr: $(cat "$WORK/stderr")"
pass "ended by itself with status 0 after $elapsed ms"
