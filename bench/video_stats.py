"""Figures of a capture's video against the frames it was made from, per segment.

Usage: video_stats.py VIDEO SSIM_LOG

VIDEO is an MP4 of the show from its first frame at 60 frames a second; SSIM_LOG is the
stats file of ffmpeg's ssim filter run on it against the reference frames. Prints, per
segment, its frames, its bit rate and the mean and lowest luma SSIM; then the whole
file's size, its mean rate and its busiest second, the profile and level the stream is
tagged with, and whether it keeps to that level's rate and buffer (the coded picture
buffer, filled at the level's rate, must never run dry).
"""
import json
import subprocess
import sys

RATE = 60
# First millisecond of segments 0 to 17, the end of segment 17, and the show's end.
BOUNDS = [0, 3429, 17143, 30857, 44571, 58286, 72000, 78857, 92571, 106286, 120000, 133714,
          147429, 161143, 174857, 188571, 202286, 221000, 222000]
SHOW_END_MS = 222200

# H.264 levels (Annex A): maximum bit rate and coded picture buffer, in 1000 bits, for
# the Baseline and Main profiles; High allows 5/4 of both.
LEVELS = {"3.1": (14000, 14000), "3.2": (20000, 20000), "4": (20000, 25000), "4.1": (50000, 62500),
          "4.2": (50000, 62500), "5": (135000, 135000), "5.1": (240000, 240000), "5.2": (240000, 240000),
          "6": (240000, 240000), "6.1": (480000, 480000), "6.2": (800000, 800000)}


def segment_of(n):
    ms = n * 1000 // RATE
    if ms >= BOUNDS[-1]:
        return None  # the gap before the end
    for i in range(len(BOUNDS) - 1, -1, -1):
        if ms >= BOUNDS[i]:
            return i


def probe(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=profile,level,codec_name:packet=size,dts_time,flags", "-of", "json", video],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def luma_ssim(log):
    values = []
    with open(log) as f:
        for line in f:
            fields = dict(p.split(":", 1) for p in line.split() if ":" in p)
            values.append(float(fields["Y"]))
    return values


def cpb_runs_dry(sizes, max_br, cpb):
    """The stream through the level's buffer at its rate, starting full as a decoder may
    wait for: the frame that finds too few bits in it, or None."""
    fullness = cpb
    per_frame = max_br / RATE
    for n, bits in enumerate(sizes):
        if bits > fullness:
            return n
        fullness = min(cpb, fullness - bits + per_frame)
    return None


def main(video, log):
    info = probe(video)
    stream = info["streams"][0]
    packets = info["packets"]
    sizes = [int(p["size"]) * 8 for p in packets]
    ssim = luma_ssim(log)
    frames = len(sizes)
    if len(ssim) != frames:
        print(f"warning: {len(ssim)} SSIM values for {frames} frames", file=sys.stderr)
    # Packets are in decoding order; without B-frames that is the frames' order, and a
    # segment's rate over thousands of frames moves by at most a few frames' bits anyway.
    seg_bits, seg_frames, seg_ssim = {}, {}, {}
    for n in range(frames):
        s = segment_of(n)
        seg_bits[s] = seg_bits.get(s, 0) + sizes[n]
        seg_frames[s] = seg_frames.get(s, 0) + 1
        if n < len(ssim):
            seg_ssim.setdefault(s, []).append(ssim[n])
    print(f"{'segment':>7} {'frames':>6} {'Mbit/s':>7} {'ssim_y':>7} {'lowest':>7} {'<0.98':>6}")
    worst_mean = 1.0
    for s in sorted(seg_frames, key=lambda k: 99 if k is None else k):
        v = seg_ssim.get(s, [])
        mean = sum(v) / len(v) if v else float("nan")
        if s is not None:
            worst_mean = min(worst_mean, mean)
        name = "gap" if s is None else str(s)
        print(f"{name:>7} {seg_frames[s]:>6} {seg_bits[s] * RATE / seg_frames[s] / 1e6:>7.1f} {mean:>7.4f} "
              f"{min(v) if v else float('nan'):>7.4f} {sum(1 for x in v if x < 0.98):>6}")
    busiest = max(sum(sizes[i:i + RATE]) for i in range(0, max(1, frames - RATE + 1)))
    size = int(subprocess.run(["stat", "-c", "%s", video], check=True, capture_output=True, text=True).stdout)
    profile, level = stream.get("profile", "?"), stream.get("level", 0)
    level_name = f"{level // 10}" if level % 10 == 0 else f"{level // 10}.{level % 10}"
    print(f"file {size / 1e6:.1f} MB, video {sum(sizes) * RATE / frames / 1e6:.1f} Mbit/s on average, "
          f"busiest second {busiest / 1e6:.1f} Mbit, luma SSIM {sum(ssim) / max(1, len(ssim)):.4f} overall, "
          f"lowest segment mean {worst_mean:.4f}, {sum(1 for x in ssim if x < 0.98)} frames below 0.98")
    if level_name in LEVELS:
        br, cpb = LEVELS[level_name]
        factor = 1.25 if profile.startswith("High") else 1.0
        br, cpb = br * 1000 * factor, cpb * 1000 * factor
        dry = cpb_runs_dry(sizes, br, cpb)
        verdict = "keeps to it" if dry is None else f"exceeds it at frame {dry}"
        print(f"{profile} level {level_name} ({br / 1e6:g} Mbit/s, buffer {cpb / 1e6:g} Mbit): {verdict}")
    else:
        print(f"{profile} level {level_name}: not in the table")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
