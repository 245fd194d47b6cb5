# Shared by the end-to-end scripts: a private X server, asset sets, waits and checks.
# Each script is called as: script.sh <path of zorvane> <source dir>
#
# The scripts run side by side on a busy machine with the sanitized build, so nothing
# waits a fixed time for something to happen: they poll for the condition with short
# sleeps and give up only after a generous bound.
set -Eeuo pipefail
# A command that stops the script says so: which one, where, with what status.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/} line $LINENO: \"$BASH_COMMAND\" exited with status $?" >&2' ERR

ZORVANE=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
E2E_LIB=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
WORK=$(mktemp -d /tmp/zorvane-e2e.XXXXXX)
XVFB_PID=
SHOW_PID=
HELPER_PID=
CAPTION='kwETLO - Zorvane is the key to happiness.'
# Debian's interpreter, where python3-xlib is installed, whatever python3 comes first on PATH.
XCLIENT=(/usr/bin/python3 -B "$E2E_LIB/xclient.py")
export SDL_AUDIODRIVER=dummy
# A failure at start-up is told on stderr alone, not also in a message box that would wait.
export ZORVANE_NO_MESSAGE_BOX=1
# The sanitized test build must not turn the show's deliberate no-shutdown exit into leak reports.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
unset ZORVANE_STATS  # asked for by the scripts that read the report

cleanup() {
  if [ -n "$SHOW_PID" ]; then kill -9 "$SHOW_PID" 2>/dev/null || true; wait "$SHOW_PID" 2>/dev/null || true; fi
  if [ -n "$HELPER_PID" ]; then kill "$HELPER_PID" 2>/dev/null || true; wait "$HELPER_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
source "$E2E_LIB/nap.bash"

# Runs the command every 50 ms until it succeeds; fails naming what was awaited after
# $1 milliseconds, or at once if the show started by start_show has ended meanwhile.
wait_for() {
  local limit_ms=$1 what=$2 start=${EPOCHREALTIME/[.,]/} status
  shift 2
  until "$@"; do
    if [ -n "$SHOW_PID" ] && ! kill -0 "$SHOW_PID" 2>/dev/null; then
      status=0
      wait "$SHOW_PID" || status=$?
      SHOW_PID=
      fail "the show ended (status $status) before $what: $(head -c 500 "$WORK/stderr")"
    fi
    (( ${EPOCHREALTIME/[.,]/} - start < limit_ms * 1000 )) || fail "no $what within $limit_ms ms"
    nap 0.05
  done
}

xvfb_ready() {
  kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb ended: $(cat "$WORK/xvfb.log")"
  [[ $(cat "$WORK/display") =~ ^[0-9]+$ ]]
}

# Starts a private Xvfb and exports DISPLAY. The server picks a free display number
# itself and writes it out once it accepts clients, so scripts started together never
# share a server. $1 is the screen, 1920x1080x24 by default.
start_xvfb() {
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080x24}" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  wait_for 60000 "display number from Xvfb" xvfb_ready
  export DISPLAY=":$(cat "$WORK/display")"
}

# Starts the show in the background with stderr to $WORK/stderr; sets SHOW_PID.
# Arguments of the form NAME=VALUE are environment assignments for it, the others its
# options.
start_show() {
  local a envs=() args=()
  for a in "$@"; do
    if [[ $a =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then envs+=("$a"); else args+=("$a"); fi
  done
  env "${envs[@]}" "$ZORVANE" "${args[@]}" 2>"$WORK/stderr" &
  SHOW_PID=$!
}

# Waits up to $1 milliseconds for the show to end; sets STATUS to its exit status, or
# fails if it is still running then.
wait_show_exit() {
  local limit_ms=$1 start=${EPOCHREALTIME/[.,]/}
  while kill -0 "$SHOW_PID" 2>/dev/null; do
    (( ${EPOCHREALTIME/[.,]/} - start < limit_ms * 1000 )) || fail "the show still runs after $limit_ms ms"
    nap 0.05
  done
  STATUS=0
  wait "$SHOW_PID" || STATUS=$?
  SHOW_PID=
}

# Waits as wait_for does for the show's window (find) or a drawn frame (lit), polling
# inside one X client. Usage: wait_x LIMIT_MS find|lit
wait_x() {
  local what status=0
  case $2 in find) what="window captioned '$CAPTION'" ;; *) what="frame drawn after the pre-roll" ;; esac
  "${XCLIENT[@]}" wait "$2" "$CAPTION" "$1" "${SHOW_PID:-0}" || status=$?
  case $status in
    0) ;;
    3) status=0
       wait "$SHOW_PID" || status=$?
       SHOW_PID=
       fail "the show ended (status $status) before $what: $(head -c 500 "$WORK/stderr")" ;;
    *) fail "no $what within $1 ms" ;;
  esac
}
press_key() { "${XCLIENT[@]}" key "$1"; }
close_window() { "${XCLIENT[@]}" close "$CAPTION"; }

# The frame report of $WORK/stderr, checked for its form: sets FRAMES, FPS, P50, P99,
# MAX_MS, LATE and MUSIC_MS. Exactly one report line must be there.
read_report() {
  local lines line re
  lines=$(grep -c '^zorvane: stats:' "$WORK/stderr" || true)
  [ "$lines" = 1 ] || fail "wanted one report line on stderr, got $lines: $(cat "$WORK/stderr")"
  line=$(grep '^zorvane: stats:' "$WORK/stderr")
  re='^zorvane: stats: frames=([0-9]+) fps=([0-9]+\.[0-9]{2}) p50_ms=([0-9]+\.[0-9]) p99_ms=([0-9]+\.[0-9]) max_ms=([0-9]+\.[0-9]) late=([0-9]+) music_ms=(-?[0-9]+)$'
  [[ $line =~ $re ]] || fail "report not in its form: $line"
  FRAMES=${BASH_REMATCH[1]} FPS=${BASH_REMATCH[2]} P50=${BASH_REMATCH[3]} P99=${BASH_REMATCH[4]}
  MAX_MS=${BASH_REMATCH[5]} LATE=${BASH_REMATCH[6]} MUSIC_MS=${BASH_REMATCH[7]}
  (( FRAMES >= 1 && LATE < FRAMES )) || fail "report counts do not fit: $line"
  awk -v a="$P50" -v b="$P99" -v c="$MAX_MS" 'BEGIN { exit !(a <= b && b <= c) }' \
    || fail "report percentiles out of order: $line"
}

# A complete set of assets in $1/assets: the committed pictures, copied rather than made
# again, and a track of $2 seconds.
make_assets() {
  local dir=$1/assets seconds=${2:-30}
  mkdir -p "$dir"
  cp "$SOURCE_DIR"/assets/*.png "$dir/"
  make_track "$dir/kwetlo_zorvane.mp3" "$seconds"
}

make_track() {
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$2" \
    -ac 2 -c:a libmp3lame -b:a 128k "$1"
}
