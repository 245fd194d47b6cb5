#!/usr/bin/env bash
# The capture under faults, each said in one line with status 1 and nothing half-made left
# behind: a full file system under --png, --sheet and --video (a small tmpfs of its own in
# a private mount namespace, and /dev/full), ffmpeg killed while it encodes and ffmpeg
# failing at its end. Then the memory check: under an address-space limit that the frames
# alone would fit, the run is refused with status 2 before anything loads, and the peak
# the run really reaches stays within what the check counts.
source "$(dirname "$0")/lib/common.bash"
BUILD=$(dirname "$ZORVANE")
CAPTURE=$BUILD/zorvane-capture
# The release's optimisation, without the sanitizers: for the whole show the storyboard
# draws, and for measuring memory (the sanitizers reserve terabytes of address space).
PLAIN=$BUILD/zorvane-capture_plain
[ -x "$PLAIN" ] || PLAIN=$CAPTURE
ASSETS=(--assets "$SOURCE_DIR/assets")
FULL=$WORK/full
mkdir "$FULL"
cd "$WORK"

# Runs "$@" with stderr in $WORK/err; sets STATUS and LAST, the last line it printed.
run() {
  STATUS=0
  "$@" >"$WORK/out" 2>"$WORK/err" || STATUS=$?
  LAST=$(tail -n 1 "$WORK/err")
}
expect() {  # what, status, pattern of the last line (extended regex)
  [ "$STATUS" = "$2" ] || fail "$1: status $STATUS, wanted $2: $(tail -n 3 "$WORK/err")"
  [[ $LAST =~ $3 ]] || fail "$1: the last line is not /$3/: $LAST"
}

# A private tmpfs of $1 at $FULL for the command after it: what it leaves there is listed
# in $WORK/left (name and size). Without a way to mount one, the cases are skipped.
MOUNT=()
if unshare -rm true 2>/dev/null; then MOUNT=(unshare -rm)
elif [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then MOUNT=(unshare -m)
fi
on_full_disk() {
  local size=$1
  shift
  "${MOUNT[@]}" bash -c 'mount -t tmpfs -o "size=$1" tmpfs "$2" || exit 99; d=$2 w=$3; shift 3
    s=0; "$@" >"$w/out" 2>"$w/err" || s=$?
    find "$d" -type f -printf "%P %s\n" | sort >"$w/left"; exit $s' _ "$size" "$FULL" "$WORK" "$@" || STATUS=$?
  [ "$STATUS" != 99 ] || fail "cannot mount a tmpfs at $FULL"
  LAST=$(tail -n 1 "$WORK/err")
}
full() { STATUS=0; on_full_disk "$@"; }

if [ ${#MOUNT[@]} -gt 0 ]; then
  full 200k "$CAPTURE" --seed 1 "${ASSETS[@]}" --from 30000 --to 31000 --size 320x180 --png "$FULL/png"
  expect "--png on a full disk" 1 "^zorvane-capture: cannot write $FULL/png/frame_[0-9]{6}\.png: No space left on device \(([0-9]+) frames written before it\)$"
  written=${BASH_REMATCH[1]}
  (( written > 0 && written < 60 )) || fail "--png on a full disk: $written frames written of 60"
  [ "$(wc -l <"$WORK/left")" = "$written" ] && ! grep -q ' 0$' "$WORK/left" \
    || fail "--png on a full disk left, for $written frames written: $(tr '\n' ' ' <"$WORK/left")"
  pass "--png on a full disk: status 1 at the first frame that did not fit, $written whole frames before it"

  full 100k "$PLAIN" --seed 1 "${ASSETS[@]}" --size 320x180 --sheet "$FULL/sheet.png"
  expect "--sheet on a full disk" 1 "^zorvane-capture: cannot write $FULL/sheet\.png: No space left on device$"
  [ ! -s "$WORK/left" ] || fail "--sheet on a full disk left $(cat "$WORK/left")"

  full 200k "$CAPTURE" --seed 1 "${ASSETS[@]}" --from 30000 --to 32000 --size 320x180 --video "$FULL/v.mp4"
  expect "--video on a full disk" 1 "^zorvane-capture: ffmpeg failed with exit status [0-9]+ after [0-9]+ of 120 frames \(.*No space left on device\); the incomplete video is removed, $FULL/v\.mp4 is not made$"
  [ ! -s "$WORK/left" ] || fail "--video on a full disk left $(cat "$WORK/left")"
  pass "--sheet and --video on a full disk: status 1, saying so, and no partial file left"
else
  pass "skipped the full tmpfs: no mount namespace to be had here"
fi
run "$PLAIN" --seed 1 "${ASSETS[@]}" --size 320x180 --sheet /dev/full
expect "--sheet /dev/full" 1 "^zorvane-capture: cannot write /dev/full: No space left on device$"
pass "--sheet /dev/full: status 1"

# ffmpeg stand-ins on the PATH: one killed after ten frames, one that takes every frame
# and then fails writing the file's end. Both start the file they are given.
mkdir "$WORK/killed" "$WORK/failing"
frame_bytes=$((320 * 180 * 4))
cat >"$WORK/killed/ffmpeg" <<EOF
#!/bin/sh
for a; do out=\$a; done
printf partial >"\$out"
head -c $((10 * frame_bytes)) >/dev/null
kill -9 \$\$
EOF
cat >"$WORK/failing/ffmpeg" <<'EOF'
#!/bin/sh
for a; do out=$a; done
printf partial >"$out"
cat >/dev/null
echo "[mp4 @ 0x55d8af14f040] Error writing trailer: No space left on device" >&2
exit 1
EOF
chmod +x "$WORK/killed/ffmpeg" "$WORK/failing/ffmpeg"
run env PATH="$WORK/killed:$PATH" "$CAPTURE" --seed 1 "${ASSETS[@]}" --from 30000 --to 31000 --size 320x180 --video v.mp4
expect "ffmpeg killed" 1 "^zorvane-capture: ffmpeg was killed by signal 9 \(Killed\) after 10 of 60 frames; the incomplete video is removed, v\.mp4 is not made$"
run env PATH="$WORK/failing:$PATH" "$CAPTURE" --seed 1 "${ASSETS[@]}" --from 30000 --to 31000 --size 320x180 --video v.mp4
expect "ffmpeg failing at its end" 1 "^zorvane-capture: ffmpeg failed with exit status 1 after 60 of 60 frames \(Error writing trailer: No space left on device\); the incomplete video is removed, v\.mp4 is not made$"
left=$(ls -A "$WORK" | grep '^v\.mp4' || true)
[ -z "$left" ] || fail "ffmpeg's failures left $left"
pass "ffmpeg killed after 10 frames, and failing after the last: status 1, saying how, and no video left"

# Frames of 7680x4320 drawn at 30720x17280 take 2.3 GB; the pictures fitted to them
# take 3.0 GB more. Under a limit of 4.2 GB the frames alone would fit.
run bash -c 'ulimit -v 4200000 && exec "$@"' _ "$PLAIN" --seed 1 "${ASSETS[@]}" --size 7680x4320 --supersample 4 \
  --from 3433 --to 3450 --png big
expect "the memory check" 2 "^zorvane-capture: --size 7680x4320 --supersample 4 needs 5\.3 GB \(2\.3 GB for its frames, 3\.0 GB for its pictures\), more than the [0-9.]+ [GM]B of memory available$"
[ ! -e big ] || fail "the refused run made big/"
pass "the memory check counts the pictures: refused under ulimit -v, before anything loads"

# What the check counts for 1920x1080 drawn at 3840x2160 in the face's segment: the
# frames (3840x2160 and 1920x1080, 4 bytes a pixel), the twelve decoded pictures and the
# face fitted to 3840x2160 with 3840x1080 pixels of four floats beside it.
count=$(( (3840 * 2160 * 4 + 1920 * 1080 * 4 + 12 * 1920 * 1080 * 4 + 3840 * 2160 * 4 + 3840 * 1080 * 16) / 1024 ))
peak() {  # kilobytes at the most for a run of "$@"
  /usr/bin/time -f '%M' -o "$WORK/rss" "$PLAIN" --seed 1 "${ASSETS[@]}" "$@" >/dev/null 2>&1 \
    || fail "the run for measuring: $(cat "$WORK/rss")"
  cat "$WORK/rss"
}
# The program itself, its libraries and a small frame: what the check leaves out.
base=$(( $(peak --size 320x180 --from 72000 --to 72017 --raw) - 12 * 1920 * 1080 * 4 / 1024 ))
face=$(peak --size 1920x1080 --supersample 2 --from 72000 --to 72017 --raw)
(( face <= count + base + 32768 )) \
  || fail "a run at 1920x1080 x2 peaked at $face kB, more than the $count kB counted and the program's $base kB"
pass "the run's peak, $face kB, is within the $count kB counted and the program's $base kB"
