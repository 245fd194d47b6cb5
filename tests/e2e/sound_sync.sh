#!/usr/bin/env bash
# The show through a real sound server: 20 s of it, from just before a segment start,
# into a private PulseAudio null sink while one core is kept busy. The sink's monitor is
# recorded with its own timestamps and matched against the decoded track and the show's
# present log: no gap in the sound, each segment start's flash presented within 25 ms
# of its impact leaving the server, and no frame drawn for a clock before --from.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/pulse.bash"
unset SDL_AUDIODRIVER PULSE_LATENCY_MSEC
FROM=42000 UNTIL=62000 STARTS=44571,58286 LIMIT_MS=25
REC_PID= BUSY_PID=
stop_all() {
  for p in $REC_PID $BUSY_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  stop_pulse
  cleanup
}
trap stop_all EXIT

start_xvfb
start_pulse "$WORK/pulse"
# The track as far as the recording can reach: to 10 s past the end of the play.
ffmpeg -loglevel error -i "$SOURCE_DIR/assets/kwetlo_zorvane.mp3" -t $(( UNTIL / 1000 + 10 )) \
  -f s16le -ac 2 -ar 44100 "$WORK/track.raw"
# One core kept busy, bounded in case this script is killed without its clean-up. At the
# lowest priority: it takes a core that would idle, not one the other tests are using.
nice -n 19 timeout 900 bash -c 'while :; do :; done' &
BUSY_PID=$!

/usr/bin/python3 -B "$E2E_LIB/av_match.py" record zv.monitor "$WORK/rec" >"$WORK/rec.out" &
REC_PID=$!
wait_for 60000 "the recording of the sink" grep -q ready "$WORK/rec.out"
ZORVANE_PRESENT_LOG="$WORK/present.log" "$ZORVANE" --assets "$SOURCE_DIR/assets" --from "$FROM" 2>"$WORK/stderr" &
SHOW_PID=$!
# The log is written as the show goes; its last whole line tells the music clock.
played() {
  local n
  n=$(tail -n 2 "$WORK/present.log" 2>/dev/null | head -n 1 | cut -d' ' -f2)
  [[ $n =~ ^[0-9]+$ ]] && (( n >= UNTIL ))
}
wait_for 600000 "music clock at $UNTIL ms" played
# The platform turns SIGTERM into a quit request: the show ends as on Escape.
kill -TERM "$SHOW_PID"
wait_show_exit 60000
[ "$STATUS" = 0 ] || fail "exit status $STATUS after SIGTERM: $(head -c 500 "$WORK/stderr")"
kill "$REC_PID"; wait "$REC_PID" || true
REC_PID=
kill "$BUSY_PID"; wait "$BUSY_PID" 2>/dev/null || true
BUSY_PID=

lowest=$(awk '!/^#/ && (lowest == "" || $2 < lowest) { lowest = $2 } END { print lowest }' "$WORK/present.log")
[ -n "$lowest" ] && (( lowest >= FROM )) || fail "with --from $FROM a frame was drawn for $lowest ms"
pass "with --from $FROM no frame comes before it (the lowest clock drawn: $lowest ms)"

/usr/bin/python3 -B "$E2E_LIB/av_match.py" analyse "$WORK/track.raw" "$WORK/present.log" "$WORK/rec" "$STARTS" \
  >"$WORK/match.txt" || fail "matching failed: $(cat "$WORK/match.txt")"
grep "^#" "$WORK/present.log" || true
cat "$WORK/match.txt"
grep -q '^gaps=0 .* lost=no$' "$WORK/match.txt" ||
  fail "gaps in the sound: $(grep '^gap' "$WORK/match.txt" | tr '\n' ' ')"
for s in ${STARTS//,/ }; do
  line=$(grep "^start=$s " "$WORK/match.txt") || fail "segment start $s was not played"
  [[ $line =~ offset_ms=(-?[0-9.]+) ]] || fail "segment start $s not matched in the recording: $line"
  awk -v d="${BASH_REMATCH[1]}" -v l="$LIMIT_MS" 'BEGIN { exit !(d >= -l && d <= l) }' ||
    fail "segment start $s: sound minus picture ${BASH_REMATCH[1]} ms, beyond ±$LIMIT_MS ms"
done
pass "20 s through PulseAudio with a core kept busy: no gap, every flash within $LIMIT_MS ms of its impact"
