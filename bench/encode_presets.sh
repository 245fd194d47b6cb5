#!/usr/bin/env bash
# x264 presets on the show's own frames: for each preset, the encoding speed and the
# SSIM of the video against the frames it was made from, over one second of each of five
# segments (the star zoom under a logo, the face, the triangle tunnel, the dot sphere and
# the sphere rays: fine lines and single pixels are where an encoder loses first).
#
#   bench/encode_presets.sh CAPTURE [PRESET[:CRF]...]
#
# CAPTURE is a built zorvane-capture, run from a directory with assets/. The frames are
# converted to 4:2:0 BT.709 once, as the capture's --video converts them, so each encode
# is timed alone. Prints one line per preset: frames per second of wall time, processor
# seconds of the encodes, the video's bit rate, and the lowest and mean SSIM of the five
# seconds. The machine may be busy: the processor seconds are the figure to compare.
# The quality is x264's CRF, 20 unless given.
set -euo pipefail

capture=${1:?usage: encode_presets.sh CAPTURE [PRESET[:CRF]...]}
shift
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(ultrafast superfast veryfast faster fast medium)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One second, three seconds into each segment.
starts=(6429 75000 95571 123000 164143)
size=1920x1080
for s in "${starts[@]}"; do
  "$capture" --seed 1 --from "$s" --to $((s + 1000)) --raw 2>/dev/null |
    ffmpeg -v error -f rawvideo -pix_fmt bgra -video_size $size -framerate 60 -i - \
      -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -f rawvideo "$work/ref_$s.yuv"
done

printf '%-10s %4s %8s %8s %8s %8s %9s\n' preset crf fps cpu_s kbit_s ssim_min ssim_mean
for pc in "${presets[@]}"; do
  p=${pc%%:*}
  crf=20
  [ "$p" = "$pc" ] || crf=${pc#*:}
  wall=0 cpu=0 frames=0 lo=1 sum=0 bytes=0
  for s in "${starts[@]}"; do
    ref="$work/ref_$s.yuv"
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
      ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -video_size $size -framerate 60 -i "$ref" \
        -c:v libx264 -preset "$p" -crf "$crf" "$work/out.mp4"
    read -r e u k < "$work/time"
    wall=$(echo "$wall + $e" | bc -l)
    cpu=$(echo "$cpu + $u + $k" | bc -l)
    frames=$((frames + $(stat -c %s "$ref") / (1920 * 1080 * 3 / 2)))
    bytes=$((bytes + $(stat -c %s "$work/out.mp4")))
    ssim=$(ffmpeg -hide_banner -i "$work/out.mp4" -f rawvideo -pix_fmt yuv420p -video_size $size -framerate 60 \
             -i "$ref" -lavfi ssim -f null - 2>&1 | sed -n 's/.* All:\([0-9.]*\).*/\1/p')
    lo=$(echo "if ($ssim < $lo) $ssim else $lo" | bc -l)
    sum=$(echo "$sum + $ssim" | bc -l)
  done
  printf '%-10s %4s %8.1f %8.2f %8.0f %8.4f %9.4f\n' "$p" "$crf" "$(echo "$frames / $wall" | bc -l)" "$cpu" \
    "$(echo "$bytes * 8 * 60 / $frames / 1000" | bc -l)" "$lo" "$(echo "$sum / ${#starts[@]}" | bc -l)"
done
