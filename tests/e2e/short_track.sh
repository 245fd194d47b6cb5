#!/usr/bin/env bash
# A decodable track shorter than the show: a warning, then the last picture stays up
# until the viewer quits. The show's own report proves the track had ended: its last
# music clock is negative. The track is 1 s long.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
make_assets "$WORK" 1
cd "$WORK"

# The show's own refusals: a bad option before anything opens, and a start past
# the end of the track once it is loaded.
status=0
"$ZORVANE" --frob >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" = 2 ] || fail "bad option: status $status, wanted 2"
[ "$(wc -l <"$WORK/err")" = 1 ] && grep -q -- "--frob.*usage: zorvane \[--native\]" "$WORK/err" \
  || fail "bad option: wanted one line naming it, with the usage: $(cat "$WORK/err")"
pass "a bad option: status 2 and one line with the usage"
from_refused() {  # MS: --from MS must be refused, saying the track's length; sets LASTS
  local status=0 line re
  "$ZORVANE" --from "$1" >"$WORK/out" 2>"$WORK/err" || status=$?
  [ "$status" = 1 ] || fail "--from $1: status $status, wanted 1 ($(cat "$WORK/err"))"
  line=$(grep -v "warning: .* less than the show" "$WORK/err")
  re="^zorvane: cannot start .*/assets/kwetlo_zorvane.mp3 at $1 ms: it lasts ([0-9]+) ms\$"
  [[ $line =~ $re ]] || fail "--from $1: $(cat "$WORK/err")"
  LASTS=${BASH_REMATCH[1]}
  (( LASTS >= 1000 && LASTS < 1200 )) || fail "the 1 s track lasts $LASTS ms"
}
from_refused 5000
# The length is shown in whole milliseconds, rounded down: one more is past the end.
from_refused $(( LASTS + 1 ))
pass "--from past the end of a $LASTS ms track: status 1, saying how long it lasts"

start_show ZORVANE_STATS=1 ZORVANE_PRESENT_LOG="$WORK/present.log"
wait_for 120000 "warning about the short track" grep -q "warning: .* less than the show" "$WORK/stderr"
# The present log's music clock turns negative once the track has ended; the show must
# go on presenting after that (a second of frames), not end with the track.
presents_after_the_track() {  # N: at least N presents with a negative music clock
  local n
  n=$(awk '!/^#/ && $2 < 0 { n += 1 } END { print n + 0 }' "$WORK/present.log" 2>/dev/null) || return 1
  (( n >= $1 ))
}
wait_for 120000 "the end of the 1 s track in the present log" presents_after_the_track 1
wait_for 120000 "a second of frames after the track" presents_after_the_track 60
# Escape again each second, in case a starved show was slow to see the key.
for _ in $(seq 30); do
  press_key Escape
  give_up=$(( $(now_ms) + 1000 ))
  while kill -0 "$SHOW_PID" 2>/dev/null && (( $(now_ms) < give_up )); do nap 0.05; done
  kill -0 "$SHOW_PID" 2>/dev/null || break
done
kill -0 "$SHOW_PID" 2>/dev/null && fail "Escape pressed for 30 s does not end the show"
wait_show_exit 0
[ "$STATUS" = 0 ] || fail "Escape: exit status $STATUS"
read_report
(( MUSIC_MS < 0 )) || fail "the report's last music clock is $MUSIC_MS ms after the track ended"
pass "runs on after a short track, with a warning, until Escape ends it (music clock $MUSIC_MS)"
