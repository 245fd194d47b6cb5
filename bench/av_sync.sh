#!/usr/bin/env bash
# Sound against picture through a real sound server: plays the show into a private null
# sink (PulseAudio's, or PipeWire's through its PulseAudio server) under a private Xvfb,
# records the sink's monitor, and prints per segment start how much later the impact left
# the server than the flash was presented (negative: the sound came first), and every gap
# in the sound.
#
# Usage: bench/av_sync.sh [options] [-- show options]
#   --zorvane PATH   the program (default build/release/zorvane)
#   --wine EXE       the Windows build instead, under Wine (a prefix of its own; Wine's
#                    sound goes to the same null sink through its PulseAudio driver)
#   --server S       pulseaudio | pipewire (PipeWire with its session manager and its
#                    PulseAudio server); default: pulseaudio
#   --rate R         the sink's rate, 44100 or 48000 (default: 44100 for PulseAudio,
#                    48000 for PipeWire, as Debian ships them)
#   --quantum N      PipeWire: forces the graph's quantum to N frames, as another program
#                    on a desktop can (pw-metadata ... clock.force-quantum)
#   --path P         default | latency60 (PULSE_LATENCY_MSEC=60) | alsa (SDL's ALSA
#                    driver through PulseAudio's ALSA plugin) | pipewire (SDL's own
#                    PipeWire driver; --server pipewire) | sdl (SDL's PulseAudio driver,
#                    where the show would take another way) | directsound (with --wine,
#                    SDL's DirectSound driver instead of WASAPI); default: default
#   --fragment N     the recorder reads N frames at a time (default: as long as the
#                    show's own request, 4096 frames at 44100 Hz or ZORVANE_AUDIO_BUFFER):
#                    a smaller one lowers the sink's latency, or PipeWire's quantum, and
#                    measures a path the show alone never has
#   --runs N         runs (default 1)
#   --starts LIST    segment starts in ms, comma-separated (default 44571,106286,133714);
#                    each run plays each start from 2 s before it to 1.5 s after it
#   --play S         instead: one stretch of S seconds per run from --from's start
#                    (default of the show: 0), for counting gaps over a long play
#   --stop MS        stops the whole program (SIGSTOP) for MS ms once per play, a second
#                    into it, and prints how the picture came back to the sound
#   --busy           keeps one core busy with a spin loop while the show plays
# Everything runs in a fresh temporary directory, removed at the end (KEEP=1 keeps it).
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
ZORVANE=build/release/zorvane
server=pulseaudio rate= quantum= path=default fragment= runs=1 starts=44571,106286,133714 play= stop= busy=0 from=0
wine=
show_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --zorvane) ZORVANE=$2; shift ;;
    --wine) ZORVANE=$2; wine=1; shift ;;
    --server) server=$2; shift ;;
    --rate) rate=$2; shift ;;
    --quantum) quantum=$2; shift ;;
    --path) path=$2; shift ;;
    --fragment) fragment=$2; shift ;;
    --runs) runs=$2; shift ;;
    --starts) starts=$2; shift ;;
    --play) play=$2; shift ;;
    --from) from=$2; shift ;;
    --stop) stop=$2; shift ;;
    --busy) busy=1 ;;
    --) shift; show_args=("$@"); break ;;
    *) echo "av_sync: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
ZORVANE=$(realpath "$ZORVANE")
[ -x "$ZORVANE" ] || [ -n "$wine" -a -f "$ZORVANE" ] || { echo "av_sync: no program at $ZORVANE (make release)" >&2; exit 2; }
case "$server" in
  pulseaudio) rate=${rate:-44100} ;;
  pipewire) rate=${rate:-48000} ;;
  *) echo "av_sync: --server is pulseaudio or pipewire" >&2; exit 2 ;;
esac
case "$rate" in 44100|48000) ;; *) echo "av_sync: --rate is 44100 or 48000" >&2; exit 2 ;; esac
[ -z "$quantum" ] || [ "$server" = pipewire ] || { echo "av_sync: --quantum needs --server pipewire" >&2; exit 2; }
# The path is the bench's to choose, not the caller's environment's.
unset SDL_AUDIODRIVER PULSE_LATENCY_MSEC
env_for_path=()
case "$path" in
  default) ;;
  latency60) env_for_path=(PULSE_LATENCY_MSEC=60) ;;
  alsa) env_for_path=(SDL_AUDIODRIVER=alsa) ;;
  sdl) env_for_path=(SDL_AUDIODRIVER=pulseaudio) ;;
  directsound) env_for_path=(SDL_AUDIODRIVER=directsound) ;;
  pipewire)
    [ "$server" = pipewire ] || { echo "av_sync: --path pipewire needs --server pipewire" >&2; exit 2; }
    env_for_path=(SDL_AUDIODRIVER=pipewire) ;;
  *) echo "av_sync: --path is default, latency60, alsa, sdl, pipewire or directsound" >&2; exit 2 ;;
esac
# The show's request is a time: its buffer at the track's 44100 Hz, in frames of the sink's rate.
fragment=${fragment:-$(( (${ZORVANE_AUDIO_BUFFER:-4096} * rate + 44099) / 44100 ))}

WORK=$(mktemp -d /tmp/zorvane-avsync.XXXXXX)
XVFB_PID= SHOW_PID= REC_PID= BUSY_PID=
source "$SOURCE_DIR/tests/e2e/lib/pulse.bash"
source "$SOURCE_DIR/tests/e2e/lib/pipewire.bash"
source "$SOURCE_DIR/tests/e2e/lib/wine.bash"
PY=(/usr/bin/python3 -B "$SOURCE_DIR/tests/e2e/lib/av_match.py")
cleanup() {
  for p in $SHOW_PID $REC_PID $BUSY_PID $XVFB_PID; do
    kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true
  done
  stop_wine
  stop_pulse
  stop_pipewire
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
until [[ $(cat "$WORK/display") =~ ^[0-9]+$ ]]; do
  kill -0 "$XVFB_PID" 2>/dev/null || { echo "av_sync: Xvfb ended" >&2; exit 1; }
  nap 0.05
done
export DISPLAY=":$(cat "$WORK/display")"
if [ "$server" = pipewire ]; then
  start_pipewire "$WORK/pipewire" "$rate"
  [ -z "$quantum" ] || force_quantum "$quantum"
else
  start_pulse "$WORK/pulse" "$rate"
fi
program=("$ZORVANE")
if [ -n "$wine" ]; then
  start_wine "$WORK/wine"
  program=(env HOME="$WINE_DIR/home" "$WINE_BIN" "$ZORVANE")
fi
ffmpeg -loglevel error -i "$SOURCE_DIR/assets/kwetlo_zorvane.mp3" -f s16le -ac 2 -ar "$rate" "$WORK/track.raw"
if [ "$busy" = 1 ]; then
  # Bounded, in case this script is killed without its clean-up.
  timeout 3600 bash -c 'while :; do :; done' &
  BUSY_PID=$!
fi

# What the server runs at while the show plays: PipeWire's quantum, PulseAudio's sink latency.
server_state() {
  if [ "$server" = pipewire ]; then
    echo "quantum=$(graph_quantum | cut -d' ' -f1)"
  else
    pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/sink_latency_us=\1/p' | head -n 1
  fi
}

# One show from $1 ms for $2 seconds of music, recorded; prints the analysis for $3.
play_once() {
  local at=$1 seconds=$2 list=$3 n= state= stopped=0
  rm -f "$WORK/log" "$WORK/rec.raw" "$WORK/rec.t0" "$WORK/state"
  "${PY[@]}" record zv.monitor "$WORK/rec" "$fragment" "$rate" >"$WORK/rec.out" &
  REC_PID=$!
  until grep -q ready "$WORK/rec.out"; do kill -0 "$REC_PID" || exit 1; nap 0.05; done
  local shift_before shift_after
  [ -z "$wine" ] || shift_before=$(monotonic_less_raw_ns)
  env "${env_for_path[@]}" ZORVANE_PRESENT_LOG="$WORK/log" "${program[@]}" --assets "$SOURCE_DIR/assets" --from "$at" \
    "${show_args[@]}" 2>"$WORK/stderr" &
  SHOW_PID=$!
  # Until the music clock has run the stretch (or the show ended by itself).
  until [ -s "$WORK/log" ] && n=$(tail -n 2 "$WORK/log" | head -n 1 | cut -d' ' -f2) &&
        [[ $n =~ ^[0-9]+$ ]] && (( n >= at + seconds * 1000 )); do
    kill -0 "$SHOW_PID" 2>/dev/null || break
    # Read beside the play: pw-top takes a second and a half.
    if [[ $n =~ ^[0-9]+$ ]] && (( n >= at + 700 )) && [ -z "$state" ]; then server_state >"$WORK/state" & state=$!; fi
    if [ -n "$stop" ] && [ "$stopped" = 0 ] && [[ $n =~ ^[0-9]+$ ]] && (( n >= at + 1000 )); then
      kill -STOP "$SHOW_PID"; nap "$(awk -v ms="$stop" 'BEGIN { print ms / 1000 }')"; kill -CONT "$SHOW_PID"
      stopped=1
    fi
    nap 0.1
  done
  kill "$SHOW_PID" 2>/dev/null || true
  wait "$SHOW_PID" 2>/dev/null || true
  SHOW_PID=
  kill "$REC_PID"; wait "$REC_PID" || true
  REC_PID=
  if [ -n "$state" ]; then wait "$state" || true; state=$(cat "$WORK/state"); fi
  if [ -n "$wine" ]; then
    # The program's times onto the recording's clock.
    shift_after=$(monotonic_less_raw_ns)
    awk -v d=$(( (shift_before + shift_after) / 2 )) '/^#/ { print; next } { printf "%.0f %d %.0f\n", $1 + d, $2, $3 + d }' \
      "$WORK/log" >"$WORK/log.shifted"
    mv "$WORK/log.shifted" "$WORK/log"
  fi
  grep -v '^#' "$WORK/stderr" >&2 || true
  { grep '^#' "$WORK/log" || true; } | sed "s/^# */  path: /; s/\$/ fragment=$fragment $state/" | sort -u
  "${PY[@]}" analyse "$WORK/track.raw" "$WORK/log" "$WORK/rec" "$list" 2>&1 || echo "lost=unmatched"
}

echo "server=$server rate=$rate quantum=${quantum:-free} path=$path fragment=$fragment busy=$busy stop=${stop:-none}" \
     "runs=$runs load: $(cut -d' ' -f1-3 /proc/loadavg)"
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
