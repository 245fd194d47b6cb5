#!/usr/bin/env bash
# A decodable track shorter than the show: a warning, then the show ends with the track,
# after the frame in progress, with status 1 and one line saying where the track ended.
# The track is 1 s long.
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
  line=$(grep -v "warning: .* before the show's end" "$WORK/err")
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
wait_show_exit 120000
[ "$STATUS" = 1 ] || fail "the show after its track: exit status $STATUS, wanted 1 ($(cat "$WORK/stderr"))"
re="^zorvane: warning: .*/assets/kwetlo_zorvane.mp3 ends at $LASTS ms, before the show's end at 222200 ms\$"
[[ $(head -n 1 "$WORK/stderr") =~ $re ]] || fail "no warning before the start: $(cat "$WORK/stderr")"
re="^zorvane: .*/assets/kwetlo_zorvane.mp3 ended at ([0-9]+) ms, before the show's end at 222200 ms\$"
[[ $(tail -n 1 "$WORK/stderr") =~ $re ]] || fail "last line: $(tail -n 1 "$WORK/stderr")"
ended=${BASH_REMATCH[1]}
# Where it ended is the last clock a frame read while the track played; the frame that
# first read the ended track is still presented, and nothing after it.
read -r heard after < <(awk '!/^#/ { if ($2 < 0) n += 1; else last = $2 } END { print last + 0, n + 0 }' "$WORK/present.log")
[ "$ended" = "$heard" ] || fail "ended at $ended ms, but the last frame read $heard ms"
[ "$after" = 1 ] || fail "$after presents after the track ended, wanted 1"
read_report
(( MUSIC_MS < 0 )) || fail "the report's last music clock is $MUSIC_MS ms after the track ended"
pass "the show ends with a $LASTS ms track, after one more frame: status 1, 'ended at $ended ms'"
