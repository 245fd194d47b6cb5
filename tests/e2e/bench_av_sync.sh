#!/usr/bin/env bash
# The sound bench runs: one short play through its own PulseAudio, a segment start found
# in the recording, the summary printed. Its figures are the bench's to judge, not this
# test's: it only keeps the bench from breaking unseen.
source "$(dirname "$0")/lib/common.bash"
status=0
bash "$SOURCE_DIR/bench/av_sync.sh" --zorvane "$ZORVANE" --starts 44571 >"$WORK/bench.txt" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the bench exited with status $status: $(tail -n 5 "$WORK/bench.txt")"
grep -q '^  start=44571 offset_ms=-\?[0-9.]* ' "$WORK/bench.txt" ||
  fail "the bench found no segment start in the recording: $(cat "$WORK/bench.txt")"
grep -q '^summary: offsets=1 .* lost_track=0 ' "$WORK/bench.txt" || fail "no summary of one play: $(cat "$WORK/bench.txt")"
pass "the bench: $(grep '^summary' "$WORK/bench.txt")"
