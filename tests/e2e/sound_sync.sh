#!/usr/bin/env bash
# The show through a real sound server while one core is kept busy: a stretch of it from
# just before a segment start into a private null sink, PulseAudio's by default (or
# PipeWire's, through its PulseAudio server: SOUND_SERVER=pipewire SOUND_RATE=48000). The
# sink's monitor is recorded with its own timestamps, in fragments as long as the show's
# own request (a smaller one would lower the sink's latency and measure a path the show
# alone never has), and matched against the decoded track and the show's present log: no
# gap in the sound, the flashes centred within 10 ms of their impacts leaving the server
# (over every frame of the play) and the segment start within 20 ms, and no frame drawn
# for a clock before --from. Then a short play from a millisecond that is not a whole
# second, with --av-offset: the sound must start at that millisecond, and the flash come
# the offset after its impact.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/pulse.bash"
source "$E2E_LIB/pipewire.bash"
unset SDL_AUDIODRIVER PULSE_LATENCY_MSEC ZORVANE_AUDIO_BUFFER
SERVER=${SOUND_SERVER:-pulseaudio} RATE=${SOUND_RATE:-44100}
if [ "$SERVER" = pipewire ]; then FROM=56000 UNTIL=62000 STARTS=58286; else FROM=42000 UNTIL=52000 STARTS=44571; fi
# The second play: from 345 ms past a whole second, across the start, the picture late.
FROM2=$(( ${STARTS%%,*} - 2226 )) UNTIL2=$(( ${STARTS%%,*} + 700 )) OFFSET=250
CENTRE_MS=10 LIMIT_MS=20
FRAGMENT=$(( (4096 * RATE + 44099) / 44100 ))  # the show's 4096 frames at 44.1 kHz, as long at the sink's rate
REC_PID= BUSY_PID=
stop_all() {
  for p in $REC_PID $BUSY_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  stop_pulse
  stop_pipewire
  cleanup
}
trap stop_all EXIT

start_xvfb
if [ "$SERVER" = pipewire ]; then start_pipewire "$WORK/pipewire" "$RATE"; else start_pulse "$WORK/pulse" "$RATE"; fi
# The track as far as the recording can reach: to 10 s past the end of the play.
ffmpeg -loglevel error -i "$SOURCE_DIR/assets/kwetlo_zorvane.mp3" -t $(( UNTIL / 1000 + 10 )) \
  -f s16le -ac 2 -ar "$RATE" "$WORK/track.raw"
# One core kept busy, bounded in case this script is killed without its clean-up. At the
# lowest priority: it takes a core that would idle, not one the other tests are using.
nice -n 19 timeout 900 bash -c 'while :; do :; done' &
BUSY_PID=$!

# One play, recorded: play NAME UNTIL SHOW-OPTIONS... records the sink into $WORK/NAME
# while the show runs with the options and its present log in $WORK/NAME.present, until the
# music clock reaches UNTIL ms.
play() {
  local name=$1 until=$2
  shift 2
  /usr/bin/python3 -B "$E2E_LIB/av_match.py" record zv.monitor "$WORK/$name" "$FRAGMENT" "$RATE" >"$WORK/$name.out" &
  REC_PID=$!
  wait_for 60000 "the recording of the sink" grep -q ready "$WORK/$name.out"
  ZORVANE_PRESENT_LOG="$WORK/$name.present" "$ZORVANE" --assets "$SOURCE_DIR/assets" "$@" 2>"$WORK/stderr" &
  SHOW_PID=$!
  # The log is written as the show goes; its last whole line tells the music clock.
  played() {
    local n
    n=$(tail -n 2 "$WORK/$name.present" 2>/dev/null | head -n 1 | cut -d' ' -f2)
    [[ $n =~ ^[0-9]+$ ]] && (( n >= until ))
  }
  wait_for 600000 "music clock at $until ms" played
  # The platform turns SIGTERM into a quit request: the show ends as on Escape.
  kill -TERM "$SHOW_PID"
  wait_show_exit 60000
  [ "$STATUS" = 0 ] || fail "exit status $STATUS after SIGTERM: $(head -c 500 "$WORK/stderr")"
  kill "$REC_PID"; wait "$REC_PID" || true
  REC_PID=
}

play rec "$UNTIL" --from "$FROM"
kill "$BUSY_PID"; wait "$BUSY_PID" 2>/dev/null || true
BUSY_PID=

lowest=$(awk '!/^#/ && (lowest == "" || $2 < lowest) { lowest = $2 } END { print lowest }' "$WORK/rec.present")
[ -n "$lowest" ] && (( lowest >= FROM )) || fail "with --from $FROM a frame was drawn for $lowest ms"
pass "with --from $FROM no frame comes before it (the lowest clock drawn: $lowest ms)"

/usr/bin/python3 -B "$E2E_LIB/av_match.py" analyse "$WORK/track.raw" "$WORK/rec.present" "$WORK/rec" "$STARTS" \
  >"$WORK/match.txt" || fail "matching failed: $(cat "$WORK/match.txt")"
grep "^#" "$WORK/rec.present" || true
cat "$WORK/match.txt"
grep -q '^gaps=0 .* lost=no$' "$WORK/match.txt" ||
  fail "gaps in the sound: $(grep '^gap' "$WORK/match.txt" | tr '\n' ' ')"
[[ $(cat "$WORK/match.txt") =~ centre_ms=(-?[0-9.]+) ]] || fail "no centre in the match: $(cat "$WORK/match.txt")"
centre=${BASH_REMATCH[1]}
awk -v d="$centre" -v l="$CENTRE_MS" 'BEGIN { exit !(d >= -l && d <= l) }' ||
  fail "the flashes centre $centre ms from their impacts (sound minus picture), beyond ±$CENTRE_MS ms"
for s in ${STARTS//,/ }; do
  line=$(grep "^start=$s " "$WORK/match.txt") || fail "segment start $s was not played"
  [[ $line =~ offset_ms=(-?[0-9.]+) ]] || fail "segment start $s not matched in the recording: $line"
  awk -v d="${BASH_REMATCH[1]}" -v l="$LIMIT_MS" 'BEGIN { exit !(d >= -l && d <= l) }' ||
    fail "segment start $s: sound minus picture ${BASH_REMATCH[1]} ms, beyond ±$LIMIT_MS ms"
done
pass "$(( (UNTIL - FROM) / 1000 )) s through $SERVER at $RATE Hz with a core kept busy: no gap, the flashes centred" \
     "$centre ms from their impacts, the segment start within $LIMIT_MS ms"

# The second play, without the busy core: where the sound starts, and the picture's lead.
play rec2 "$UNTIL2" --from "$FROM2" --av-offset "$OFFSET"
start=${STARTS%%,*}
/usr/bin/python3 -B "$E2E_LIB/av_match.py" analyse "$WORK/track.raw" "$WORK/rec2.present" "$WORK/rec2" "$start" "$FROM2" \
  >"$WORK/match2.txt" || fail "matching the second play failed: $(cat "$WORK/match2.txt")"
cat "$WORK/match2.txt"
re='^from_ms=[0-9]+ expected_ms=([0-9.]+) started_ms=(-?[0-9.]+)$'
[[ $(grep '^from_ms=' "$WORK/match2.txt") =~ $re ]] || fail "where the second play started is not known"
# The track is loud at FROM2, so its first loud sound is there; the sound must start
# with it, not at the whole second before.
awk -v e="${BASH_REMATCH[1]}" -v s="${BASH_REMATCH[2]}" -v f="$FROM2" \
  'BEGIN { exit !(e - f < 2 && s - e > -3 && s - e < 3) }' ||
  fail "--from $FROM2: the sound started at track position ${BASH_REMATCH[2]} ms, wanted ${BASH_REMATCH[1]}"
line=$(grep "^start=$start " "$WORK/match2.txt") || fail "the second play did not cross $start ms"
[[ $line =~ offset_ms=(-?[0-9.]+) ]] || fail "segment start $start not matched in the second play: $line"
# Sound minus picture: the impact leaves the server OFFSET before its flash is presented.
awk -v d="${BASH_REMATCH[1]}" -v o="$OFFSET" -v l="$LIMIT_MS" 'BEGIN { exit !(d >= -o - l && d <= -o + l) }' ||
  fail "--av-offset $OFFSET: sound minus picture ${BASH_REMATCH[1]} ms, wanted -$OFFSET ms ± $LIMIT_MS"
pass "--from $FROM2 starts the sound at that millisecond; --av-offset $OFFSET shows the flash $OFFSET ms after its impact"
