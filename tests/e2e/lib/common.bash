# Shared by the end-to-end scripts: a private X server, small asset sets, and checks.
# Each script is called as: script.sh <path of zorvane> <source dir>
set -euo pipefail

ZORVANE=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
WORK=$(mktemp -d /tmp/zorvane-e2e.XXXXXX)
XVFB_PID=
SHOW_PID=
export SDL_AUDIODRIVER=dummy
# The sanitized test build must not turn the show's deliberate no-shutdown exit into leak reports.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0

cleanup() {
  [ -n "$SHOW_PID" ] && kill -9 "$SHOW_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# Starts Xvfb with a 1920x1080 screen on a free display and exports DISPLAY.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  done
  fail "could not start Xvfb"
}

# A complete set of small assets in $1/assets: coloured logos with alpha, an opaque face,
# an end picture with a transparent middle, and a track of $2 seconds.
make_assets() {
  local dir=$1/assets seconds=${2:-30} i
  mkdir -p "$dir"
  for i in 1 2 3 4 5; do
    convert -size 1920x1080 xc:none -fill "rgb(255,$((40 * i)),0)" -draw "circle 960,540 960,840" "PNG32:$dir/kwetlo0$i.png"
    convert -size 1920x1080 xc:none -fill "rgb(0,$((40 * i)),255)" -draw "rectangle 660,340 1260,740" "PNG32:$dir/zorvane0$i.png"
  done
  convert -size 1920x1080 xc:"rgb(90,90,90)" "PNG24:$dir/face01.png"
  convert -size 1920x1080 xc:"rgb(200,200,200)" -fill none -draw "color 0,0 point" \
    -fill "rgba(0,0,0,0)" -draw "rectangle 200,200 1720,880" -alpha on "PNG32:$dir/end01.png"
  make_track "$dir/kwetlo_zorvane.mp3" "$seconds"
}

make_track() {
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$2" \
    -ac 2 -c:a libmp3lame -b:a 128k "$1"
}

# Mean brightness of the X screen, 0 (black) to 1.
screen_mean() {
  import -display "$DISPLAY" -window root "$WORK/shot.png" 2>/dev/null
  convert "$WORK/shot.png" -format "%[fx:mean]" info:
}

# Waits up to $2 milliseconds for process $1, a child of this shell, to end; sets
# STATUS to its exit status, or to "running".
wait_exit() {
  local pid=$1 limit_ms=$2 start now
  start=$(date +%s%3N)
  STATUS=running
  while kill -0 "$pid" 2>/dev/null; do
    now=$(date +%s%3N)
    (( now - start >= limit_ms )) && return 0
    sleep 0.02
  done
  STATUS=0
  wait "$pid" || STATUS=$?
}
