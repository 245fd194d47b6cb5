#!/usr/bin/env bash
# The Windows zip unpacked and run under Wine (the .exe, the SDL DLLs beside it, the
# assets folder), in a Wine prefix of its own under a private Xvfb, its sound into a
# private PulseAudio null sink. The zip holds the README and the licences. --version answers; a missing picture ends the show with
# status 1 and its line, and a message box says so unless the tests' variable is set;
# the show opens its captioned window, stays black through the pre-roll, then draws, B
# brings a bright frame, Escape ends it with status 0, and the music reached the sink.
# Usage: windows_wine.sh <zorvane-VERSION-windows-x86_64.zip> <source dir>
source "$(dirname "$0")/../e2e/lib/common.bash"
source "$E2E_LIB/pulse.bash"
source "$E2E_LIB/wine.bash"
unset SDL_AUDIODRIVER
REC_PID=
stop_all() {
  if [ -n "$REC_PID" ]; then kill "$REC_PID" 2>/dev/null || true; wait "$REC_PID" 2>/dev/null || true; fi
  stop_wine
  stop_pulse
  cleanup
}
trap stop_all EXIT

unzip -q "$ZORVANE" -d "$WORK/unpacked"
APP=$(echo "$WORK"/unpacked/zorvane-*-windows-x86_64)
for f in zorvane.exe SDL2.dll SDL2_image.dll SDL2_mixer.dll README.txt LICENSE.txt licenses/SDL2-LICENSE.txt \
         assets/kwetlo_zorvane.mp3 assets/end01.png; do
  [ -s "$APP/$f" ] || fail "the zip holds no $f"
done
grep -q $'WARNING.*flash.*\r$' "$APP/README.txt" || fail "README.txt has no flash warning in Windows line ends"
ZORVANE="$APP/zorvane.exe"
cd "$APP"
pass "the zip holds the program, its DLLs, the assets, the README and the licences"

start_xvfb 1280x720x24
start_pulse "$WORK/pulse"
start_wine "$WORK/wine"
pass "a Wine prefix of its own"

version=$(wine_run "$ZORVANE" --version 2>&1) || fail "zorvane.exe --version: status $?: $version"
version=${version%$'\r'}  # a text stream on Windows ends its lines with CR LF
[ "$version" = "zorvane 1.0.0" ] || fail "zorvane.exe --version said '$version'"
pass "--version"

# A missing picture: the message box first, as a viewer gets it, then the line alone.
mv assets/kwetlo03.png "$WORK/kwetlo03.png"
start_wine_show ZORVANE_NO_MESSAGE_BOX=0
"${XCLIENT[@]}" wait find zorvane 120000 "$SHOW_PID" || fail "no message box for the missing picture"
press_key Return
wait_show_exit 60000
[ "$STATUS" = 1 ] || fail "missing picture, after its message box: status $STATUS"
start_wine_show ZORVANE_NO_MESSAGE_BOX=1
wait_show_exit 120000
line=$(grep -v '^wine' "$WORK/stderr" || true)
[ "$STATUS" = 1 ] && [ "$(wc -l <<<"$line")" = 1 ] && grep -q 'cannot load .*assets.kwetlo03\.png' <<<"$line" \
  || fail "missing picture: status $STATUS: $(cat "$WORK/stderr")"
mv "$WORK/kwetlo03.png" assets/
pass "a missing picture: a message box, status 1 and one line ($line)"

/usr/bin/python3 -B "$E2E_LIB/av_match.py" record zv.monitor "$WORK/rec" >"$WORK/rec.out" &
REC_PID=$!
wait_for 60000 "the recording of the sink" grep -q ready "$WORK/rec.out"
# Wine's clock is CLOCK_MONOTONIC_RAW: the present log is moved onto the recording's.
shift_before=$(monotonic_less_raw_ns)
# The wire cube: its own flash once in 13.7 s, a black background between.
FROM=30000
start_wine_show ZORVANE_NO_MESSAGE_BOX=1 ZORVANE_PRESENT_LOG="$WORK/present.log" --from $FROM
wait_x 120000 find
found=$(now_ms)
wait_x 120000 lit
lit_after=$(( $(now_ms) - found ))
# Three seconds of black pass between the window and the first frame drawn; what the
# show draws first comes within a second of the window without them.
(( lit_after >= 2000 )) || fail "the show drew $lit_after ms after its window appeared: no black pre-roll"
pass "the captioned window, black for $lit_after ms, then drawn"
# Once in about fifteen runs beside the other tests no flash followed a B press typed
# through XTEST, where the Linux show never missed one; taken for a key lost on Wine's
# way, the three presses are tried once more.
if ! "${XCLIENT[@]}" flash "$CAPTION" 60; then
  echo "note: a B press brought no flash; pressing three times again" >&2
  "${XCLIENT[@]}" flash "$CAPTION" 60 || fail "B gave no bright frame"
fi
pass "B brings the flash back"
# Four seconds of music on the show's clock, for the recording: on two busy cores only
# 0.7 to 0.8 s of two seconds' had reached the sink, sample for sample, by the Escape.
played() {
  local n
  n=$(tail -n 2 "$WORK/present.log" 2>/dev/null | head -n 1 | cut -d' ' -f2)
  [[ $n =~ ^[0-9]+$ ]] && (( n >= FROM + 4000 ))
}
wait_for 120000 "music clock at $(( FROM + 4000 )) ms" played
press_key Escape
wait_show_exit 60000
[ "$STATUS" = 0 ] || fail "Escape: status $STATUS ($(cat "$WORK/stderr"))"
pass "Escape ends it with status 0"

shift_after=$(monotonic_less_raw_ns)
kill "$REC_PID"
wait "$REC_PID" || true
REC_PID=
awk -v d=$(( (shift_before + shift_after) / 2 )) '/^#/ { print; next } { printf "%.0f %d %.0f\n", $1 + d, $2, $3 + d }' \
  "$WORK/present.log" >"$WORK/present.mono"
ffmpeg -loglevel error -i "$SOURCE_DIR/assets/kwetlo_zorvane.mp3" -t $(( FROM / 1000 + 60 )) \
  -f s16le -ac 2 -ar 44100 "$WORK/track.raw"
/usr/bin/python3 -B "$E2E_LIB/av_match.py" analyse "$WORK/track.raw" "$WORK/present.mono" "$WORK/rec" \
  >"$WORK/match.txt" 2>&1 || fail "matching the recording: $(tail -3 "$WORK/match.txt")"
matched=$(sed -n 's/.*matched_ms=\([0-9]*\).*/\1/p' "$WORK/match.txt")
# Half a second sample for sample is the track and no other sound; under Wine on busy
# cores its output skips now and then, so more is not asked.
(( ${matched:-0} >= 500 )) || fail "the track was not found in the sink's recording: $(tail -3 "$WORK/match.txt")"
pass "the music reached the sink: $matched ms of the track, sample for sample ($(grep -o 'gaps=[0-9]*' "$WORK/match.txt"))"
