#!/usr/bin/env bash
# Sound against picture through a real sound server: plays the show into a private
# PulseAudio null sink under a private Xvfb, records the sink's monitor, and prints per
# segment start how much later the impact left the server than the flash was presented
# (negative: the sound came first), and every gap in the sound.
#
# Usage: bench/av_sync.sh [options] [-- show options]
#   --zorvane PATH   the program (default build/release/zorvane)
#   --wine EXE       the Windows build instead, under Wine (a prefix of its own; Wine's
#                    sound goes to the same null sink through its PulseAudio driver)
#   --path P         default | latency60 (PULSE_LATENCY_MSEC=60) | alsa (SDL's ALSA
#                    driver through PulseAudio's ALSA plugin) | directsound (with --wine,
#                    SDL's DirectSound driver instead of WASAPI); default: default
#   --runs N         runs (default 1)
#   --starts LIST    segment starts in ms, comma-separated (default 44571,106286,133714);
#                    each run plays each start from 2 s before it to 1.5 s after it
#   --play S         instead: one stretch of S seconds per run from --from's start
#                    (default of the show: 0), for counting gaps over a long play
#   --busy           keeps one core busy with a spin loop while the show plays
# Everything runs in a fresh temporary directory, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
ZORVANE=build/release/zorvane
path=default runs=1 starts=44571,106286,133714 play= busy=0 from=0 wine=
show_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --zorvane) ZORVANE=$2; shift ;;
    --wine) ZORVANE=$2; wine=1; shift ;;
    --path) path=$2; shift ;;
    --runs) runs=$2; shift ;;
    --starts) starts=$2; shift ;;
    --play) play=$2; shift ;;
    --from) from=$2; shift ;;
    --busy) busy=1 ;;
    --) shift; show_args=("$@"); break ;;
    *) echo "av_sync: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
ZORVANE=$(realpath "$ZORVANE")
[ -x "$ZORVANE" ] || [ -n "$wine" -a -f "$ZORVANE" ] || { echo "av_sync: no program at $ZORVANE (make release)" >&2; exit 2; }
env_for_path=()
case "$path" in
  default) ;;
  latency60) env_for_path=(PULSE_LATENCY_MSEC=60) ;;
  alsa) env_for_path=(SDL_AUDIODRIVER=alsa) ;;
  directsound) env_for_path=(SDL_AUDIODRIVER=directsound) ;;
  *) echo "av_sync: --path is default, latency60, alsa or directsound" >&2; exit 2 ;;
esac

WORK=$(mktemp -d /tmp/zorvane-avsync.XXXXXX)
XVFB_PID= SHOW_PID= REC_PID= BUSY_PID=
nap() { sleep "$1"; }  # pulse.bash waits with it; the end-to-end scripts' own needs common.bash
source "$SOURCE_DIR/tests/e2e/lib/pulse.bash"
source "$SOURCE_DIR/tests/e2e/lib/wine.bash"
PY=(/usr/bin/python3 -B "$SOURCE_DIR/tests/e2e/lib/av_match.py")
cleanup() {
  for p in $SHOW_PID $REC_PID $BUSY_PID $XVFB_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  stop_wine
  stop_pulse
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
until [[ $(cat "$WORK/display") =~ ^[0-9]+$ ]]; do
  kill -0 "$XVFB_PID" 2>/dev/null || { echo "av_sync: Xvfb ended" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(cat "$WORK/display")"
start_pulse "$WORK/pulse"
program=("$ZORVANE")
if [ -n "$wine" ]; then
  start_wine "$WORK/wine"
  program=(env HOME="$WINE_DIR/home" "$WINE_BIN" "$ZORVANE")
fi
ffmpeg -loglevel error -i "$SOURCE_DIR/assets/kwetlo_zorvane.mp3" -f s16le -ac 2 -ar 44100 "$WORK/track.raw"
if [ "$busy" = 1 ]; then
  # Bounded, in case this script is killed without its clean-up.
  timeout 3600 bash -c 'while :; do :; done' &
  BUSY_PID=$!
fi

# One show from $1 ms for $2 seconds of music, recorded; prints the analysis for $3.
play_once() {
  local at=$1 seconds=$2 list=$3 n
  rm -f "$WORK/log" "$WORK/rec.raw" "$WORK/rec.t0"
  "${PY[@]}" record zv.monitor "$WORK/rec" >"$WORK/rec.out" &
  REC_PID=$!
  until grep -q ready "$WORK/rec.out"; do kill -0 "$REC_PID" || exit 1; sleep 0.05; done
  local shift_before shift_after
  [ -z "$wine" ] || shift_before=$(monotonic_less_raw_ns)
  env "${env_for_path[@]}" ZORVANE_PRESENT_LOG="$WORK/log" "${program[@]}" --assets "$SOURCE_DIR/assets" --from "$at" \
    "${show_args[@]}" 2>"$WORK/stderr" &
  SHOW_PID=$!
  # Until the music clock has run the stretch (or the show ended by itself).
  until [ -s "$WORK/log" ] && n=$(tail -n 2 "$WORK/log" | head -n 1 | cut -d' ' -f2) &&
        (( n >= at + seconds * 1000 )); do
    kill -0 "$SHOW_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$SHOW_PID" 2>/dev/null || true
  wait "$SHOW_PID" 2>/dev/null || true
  SHOW_PID=
  kill "$REC_PID"; wait "$REC_PID" || true
  REC_PID=
  if [ -n "$wine" ]; then
    # The program's times onto the recording's clock.
    shift_after=$(monotonic_less_raw_ns)
    awk -v d=$(( (shift_before + shift_after) / 2 )) '/^#/ { print; next } { printf "%.0f %d %.0f\n", $1 + d, $2, $3 + d }' \
      "$WORK/log" >"$WORK/log.shifted"
    mv "$WORK/log.shifted" "$WORK/log"
  fi
  grep -v '^#' "$WORK/stderr" >&2 || true
  { grep '^#' "$WORK/log" || true; } | sed 's/^# */  path: /' | sort -u
  "${PY[@]}" analyse "$WORK/track.raw" "$WORK/log" "$WORK/rec" "$list" 2>&1 || echo "lost=unmatched"
}

echo "path=$path busy=$busy runs=$runs load: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  echo "run $run"
  if [ -n "$play" ]; then
    play_once "$from" "$play" "$starts" | sed 's/^/  /'
  else
    for s in ${starts//,/ }; do play_once $((s - 2000)) 3 "$s" | sed 's/^/  /'; done
  fi
done | tee "$WORK/all.txt"
# Over all runs: the offsets' median and range, the median of where each play's offsets
# centre (from all its frames, so less spread than the offsets), and how many runs had a gap.
awk '
  /^run / { run = $2 }
  /start=[0-9]+ offset_ms=/ { split($0, a, "offset_ms="); split(a[2], b, " "); v[n++] = b[1] + 0 }
  / unmatched$/ { missed++ }
  /lost=[0-9u]/ { lost++ }
  /centre_ms=/ { split($0, a, "centre_ms="); c[nc++] = a[2] + 0 }
  /^  gaps=/ { split($1, g, "="); if (g[2] > 0) bad[run] = 1; total += g[2] }
  END {
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    runs_bad = 0; for (r in bad) runs_bad++
    if (n) printf "summary: offsets=%d median_ms=%.1f range_ms=%.1f..%.1f", n, (n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2), v[0], v[n - 1]
    else printf "summary: offsets=0"
    for (i = 0; i < nc; i++) for (j = i + 1; j < nc; j++) if (c[j] < c[i]) { t = c[i]; c[i] = c[j]; c[j] = t }
    if (nc) printf " centre_median_ms=%.1f", (nc % 2 ? c[int(nc / 2)] : (c[nc / 2 - 1] + c[nc / 2]) / 2)
    printf " unmatched_starts=%d gaps=%d runs_with_gaps=%d lost_track=%d load=%s\n", missed, total, runs_bad, lost, load
  }' load="$(cut -d' ' -f1-3 /proc/loadavg)" "$WORK/all.txt"
