#!/usr/bin/env bash
# The capture's video of the whole show, measured: for each configuration, the capture
# itself run on two cores (frames per second of the whole run, processor seconds), the
# file's size, the video's rate per segment and its busiest second, the level it is
# tagged with and whether it keeps to that level's buffer, and the luma SSIM of every
# segment against the frames it was made from (the show is grey, so SSIM over all three
# planes hides what the luma loses).
#
#   bench/encode_presets.sh CAPTURE [CONFIG...]
#
# CAPTURE is a built zorvane-capture, run from a directory with assets/. A CONFIG is
# "default" (--video), "for-upload" (--video --for-upload), or NAME=ARGS: --video with
# ARGS added to ffmpeg's own for the video (ZORVANE_X264), such as
# "slower22=-preset slower -crf 22". Without any: default and for-upload.
#
# CORES (default 0,1) are the cores the capture runs on; the machine may be busy, so the
# processor seconds are the figure to compare. The reference, the show's frames in
# 4:2:0 BT.709 as the capture converts them, coded losslessly (about 1.8 GB), is made
# once in WORK (default: a new temporary directory, removed at the end) and kept there
# when WORK is given.
set -euo pipefail

capture=$(realpath "${1:?usage: encode_presets.sh CAPTURE [CONFIG...]}")
shift
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(default for-upload)
cores=${CORES:-0,1}
here=$(dirname "$(realpath "$0")")
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
frames=13332  # the whole show at 60 frames a second

if [ ! -s "$work/ref.mkv" ]; then
  echo "making the reference in $work/ref.mkv" >&2
  "$capture" --seed 1 --raw 2>/dev/null |
    ffmpeg -v error -y -f rawvideo -pix_fmt bgra -video_size 1920x1080 -framerate 60 -i - \
      -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -preset ultrafast -qp 0 \
      "$work/ref.mkv.part"
  mv "$work/ref.mkv.part" "$work/ref.mkv"
fi

for config in "${configs[@]}"; do
  name=${config%%=*}
  extra=()
  x264=
  case $config in
    default) ;;
    for-upload) extra=(--for-upload) ;;
    *=*) x264=${config#*=} ;;
    *) echo "encode_presets: unknown configuration '$config'" >&2; exit 2 ;;
  esac
  out="$work/$name.mp4"
  rm -f "$out"
  ZORVANE_X264=$x264 /usr/bin/time -f '%e %U %S' -o "$work/time" \
    taskset -c "$cores" "$capture" --seed 1 --video "$out" "${extra[@]}" 2>"$work/capture.log" \
    || { echo "encode_presets: $name: $(tail -n 1 "$work/capture.log")" >&2; exit 1; }
  read -r wall user sys <"$work/time"
  ffmpeg -v error -i "$out" -i "$work/ref.mkv" \
    -lavfi "[0:v]setpts=N/(60*TB)[a];[1:v]setpts=N/(60*TB)[b];[a][b]ssim=stats_file=$work/$name.ssim" -f null -
  printf '== %s: %.0f s on cores %s, %.1f frames/s, %.0f processor s, %.1f MB\n' "$name" "$wall" "$cores" \
    "$(echo "$frames / $wall" | bc -l)" "$(echo "$user + $sys" | bc -l)" "$(echo "$(stat -c %s "$out") / 1000000" | bc -l)"
  /usr/bin/python3 -B "$here/video_stats.py" "$out" "$work/$name.ssim"
done
