#!/usr/bin/python3
"""Measures the show's track the way its reviews do, from the decoded MP3.

  tools/measure_track.py [TRACK.mp3] [--drums DRUMS.wav] [--unmastered MIX.wav] [--stems]

TRACK defaults to assets/kwetlo_zorvane.mp3. ffmpeg decodes it (it trims the encoder's
delay, so sample 0 is the first one rendered) and measures the programme loudness, the
loudness range and the true peak; numpy does the rest. DRUMS is the kit without the
kick as `make_music --stem drums` writes it, for the clap's and snare's own stereo
image; MIX is `make_music --stem mix`, the mix before mastering, for how much the
limiter takes off at each mark. --stems renders both with build/tools/make_music (about
a minute), which is right only while the generator is the one that made TRACK. Without
them the clap's row says what the decoded mix alone shows and the limiter's is left out.

Prints the per-segment tables, then the targets with the figure each one reached and
whether it holds. Exits 0 whether or not the targets hold: it measures, it does not judge
a build.
"""
import argparse
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
BAR = 75600  # 140 beats a minute, 4/4
BEAT = BAR // 4
SIXTEENTH = BAR // 16

# The show's segment starts in ms, and the end of the show.
STARTS_MS = [3429, 17143, 30857, 44571, 58286, 72000, 78857, 92571, 106286, 120000, 133714, 147429,
             161143, 174857, 188571, 202286, 221000]
BOUNDS_MS = [0] + STARTS_MS + [222000]
SHOW_END_MS = 222200
BREAKS = {6, 10}
HOOK_RETURNS = {7, 12, 16}
HALF_TIME = {9}  # the backbeat on beat 3, not on 2 and 4


def decode(path):
    try:
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-acodec", "pcm_f32le", "-ac", "2",
                              "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
    except FileNotFoundError:
        sys.exit("measure_track: ffmpeg is not installed (scripts/install-deps.sh test installs it)")
    except subprocess.CalledProcessError as e:
        sys.exit(f"measure_track: {path}: {e.stderr.decode(errors='replace').strip() or 'ffmpeg failed'}")
    x = np.frombuffer(raw, dtype=np.float32).reshape(-1, 2).astype(np.float64)
    if len(x) == 0:
        sys.exit(f"measure_track: {path}: it holds no audio")
    return x


def read_wav(path):
    """A 32-bit float or 16-bit stereo WAV at 44.1 kHz, as make_music writes them."""
    try:
        data = open(path, "rb").read()
    except OSError as e:
        sys.exit(f"measure_track: {path}: {e.strerror}")
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"measure_track: {path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if tag == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif tag == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        sys.exit(f"measure_track: {path}: no format or no data chunk")
    code, channels, rate = int.from_bytes(fmt[0:2], "little"), int.from_bytes(fmt[2:4], "little"), \
        int.from_bytes(fmt[4:8], "little")
    bits = int.from_bytes(fmt[14:16], "little")
    if channels != 2 or rate != RATE:
        sys.exit(f"measure_track: {path}: wanted stereo at {RATE} Hz")
    if code == 3 and bits == 32:
        x = np.frombuffer(body, dtype="<f4")
    elif code == 1 and bits == 16:
        x = np.frombuffer(body, dtype="<i2") / 32768.0
    else:
        sys.exit(f"measure_track: {path}: wanted 32-bit float or 16-bit samples")
    return x.reshape(-1, 2).astype(np.float64)


def ebur128(path):
    """Integrated loudness, loudness range and true peak as ffmpeg's meter gives them."""
    out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null",
                          "-"], capture_output=True, text=True).stderr
    summary = out[out.rfind("Summary:"):]
    values = {}
    for line in summary.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] in ("I:", "LRA:", "Peak:"):
            values[parts[0][:-1]] = float(parts[1])
    return values


def sample(ms):
    return int(round(ms * RATE / 1000.0))


def db(ratio):
    return 10.0 * np.log10(max(ratio, 1e-30))


# ---- spectra ---------------------------------------------------------------------------

def stft_power(x, n, hop):
    """Power spectra of Hann-windowed frames, summed over both channels. Frame k is centred
    on sample k * hop."""
    w = np.hanning(n)
    pad = np.zeros((n // 2, 2))
    y = np.concatenate([pad, x, pad])
    frames = (len(y) - n) // hop + 1
    out = np.empty((frames, n // 2 + 1))
    step = 2048
    for k0 in range(0, frames, step):
        k1 = min(frames, k0 + step)
        idx = np.arange(k0, k1)[:, None] * hop + np.arange(n)[None, :]
        for c in range(2):
            s = np.fft.rfft(y[idx, c] * w, axis=1)
            if c == 0:
                out[k0:k1] = s.real ** 2 + s.imag ** 2
            else:
                out[k0:k1] += s.real ** 2 + s.imag ** 2
    return out


def band_of(freqs, lo, hi):
    return (freqs >= lo) & (freqs < hi)


class Spectra:
    """The track's short-time spectra at two resolutions, and the band powers read off them."""

    def __init__(self, x):
        self.fine_hop = 256
        self.fine = stft_power(x, 1024, self.fine_hop)
        self.fine_hz = np.fft.rfftfreq(1024, 1.0 / RATE)
        self.wide_hop = 2048
        self.wide = stft_power(x, 8192, self.wide_hop)
        self.wide_hz = np.fft.rfftfreq(8192, 1.0 / RATE)

    def band_power(self, lo, hi, a, b, wide=False):
        """Mean power in [lo, hi) Hz over the frames centred in samples [a, b)."""
        gram, hop, hz = (self.wide, self.wide_hop, self.wide_hz) if wide else (self.fine, self.fine_hop, self.fine_hz)
        k0, k1 = int(np.ceil(a / hop)), int(np.ceil(b / hop))
        k1 = max(k1, k0 + 1)
        return float(gram[k0:k1][:, band_of(hz, lo, hi)].sum(axis=1).mean())

    def mean_spectrum(self, a, b):
        k0, k1 = int(np.ceil(a / self.wide_hop)), int(np.ceil(b / self.wide_hop))
        return self.wide[k0:max(k1, k0 + 1)].mean(axis=0)


def octave(spectrum, hz, centre):
    return float(spectrum[band_of(hz, centre / np.sqrt(2), centre * np.sqrt(2))].sum())


# ---- loudness --------------------------------------------------------------------------

def k_weighted(x):
    """Both channels through the K-weighting curve (the same two stages as the generator's
    meter, designed for 44.1 kHz), applied in the frequency domain over the whole track."""
    def biquad_response(b, a, w):
        z = np.exp(-1j * w)
        return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)

    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / RATE)
    vh = 10 ** (g / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / RATE)
    a0 = 1 + k / q + k * k
    hp_b = [1, -2, 1]
    hp_a = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    n = 1 << int(np.ceil(np.log2(len(x) + RATE)))
    w = 2 * np.pi * np.fft.rfftfreq(n)
    h = biquad_response(shelf_b, shelf_a, w) * biquad_response(hp_b, hp_a, w)
    y = np.empty_like(x)
    for c in range(2):
        y[:, c] = np.fft.irfft(np.fft.rfft(x[:, c], n) * h, n)[:len(x)]
    return y


def block_power(kw):
    """K-weighted power summed over the channels, per 100 ms."""
    step = RATE // 10
    n = len(kw) // step
    return (kw[:n * step] ** 2).sum(axis=1).reshape(n, step).mean(axis=1)


def gated_loudness(power100, a, b):
    """Integrated loudness of the 400 ms blocks (75 % overlap) that lie in [a, b) samples."""
    step = RATE // 10
    j0, j1 = int(np.ceil(a / step)), b // step
    p = power100[j0:j1]
    if len(p) < 4:
        return float("-inf")
    blocks = (p[3:] + p[2:-1] + p[1:-2] + p[:-3]) / 4
    lufs = -0.691 + 10 * np.log10(np.maximum(blocks, 1e-30))
    keep = lufs > -70
    if not keep.any():
        return float("-inf")
    rel = -0.691 + 10 * np.log10(blocks[keep].mean()) - 10
    keep &= lufs > rel
    return float(-0.691 + 10 * np.log10(blocks[keep].mean()))


# ---- features --------------------------------------------------------------------------

def band_filter(x, lo, hi):
    """Both channels band-limited to [lo, hi) Hz with soft edges, in the frequency domain."""
    n = 1 << int(np.ceil(np.log2(len(x) + RATE)))
    hz = np.fft.rfftfreq(n, 1.0 / RATE)
    # Edges a sixth of an octave wide keep the ringing of a sharp cut out of the windows.
    octs = np.log2(np.maximum(hz, 1e-9))
    up = np.clip((octs - np.log2(lo)) * 6 + 0.5, 0, 1)
    down = np.clip((np.log2(hi) - octs) * 6 + 0.5, 0, 1)
    h = np.sin(up * np.pi / 2) * np.sin(down * np.pi / 2)
    y = np.empty_like(x)
    for c in range(2):
        y[:, c] = np.fft.irfft(np.fft.rfft(x[:, c], n) * h, n)[:len(x)]
    return y


def onset_ms(high, ms):
    """Where the mark at `ms` is heard: the first sample from 30 ms before it at which the
    4-16 kHz band reaches a fifth of its peak over the 50 ms after the mark."""
    at = sample(ms)
    env = np.abs(high[at - sample(30):at + sample(50)]).max(axis=1)
    kernel = np.ones(11) / 11  # a quarter of a millisecond
    env = np.convolve(env, kernel, mode="same")
    peak = env[sample(30):].max()
    first = int(np.argmax(env >= 0.2 * peak))
    return (first - sample(30)) * 1000.0 / RATE


def mel_filters(hz, count, lo, hi):
    def mel(f):
        return 2595 * np.log10(1 + f / 700)

    def inv(m):
        return 700 * (10 ** (m / 2595) - 1)

    edges = inv(np.linspace(mel(lo), mel(hi), count + 2))
    fb = np.zeros((count, len(hz)))
    for i in range(count):
        l, c, r = edges[i], edges[i + 1], edges[i + 2]
        fb[i] = np.clip(np.minimum((hz - l) / (c - l), (r - hz) / (r - c)), 0, None)
    return fb


def bar_features(spectra, first_bar, last_bar):
    """Per bar: log powers in third-octave bands from 40 Hz to 16 kHz, and the first 13
    cepstral coefficients of a 40-band mel spectrum (the timbre without the level)."""
    hz = spectra.wide_hz
    edges = 40 * 2 ** (np.arange(0, 28) / 3)
    edges = edges[edges <= 16000 * 2 ** (1 / 3)]
    fb = mel_filters(hz, 40, 40, 16000)
    k = np.arange(40)
    dct = np.cos(np.pi * np.outer(np.arange(1, 14), k + 0.5) / 40)
    bands, mfcc = [], []
    for bar in range(first_bar, last_bar):
        s = spectra.mean_spectrum(bar * BAR, (bar + 1) * BAR)
        bands.append([10 * np.log10(s[band_of(hz, edges[i], edges[i + 1])].sum() + 1e-20)
                      for i in range(len(edges) - 1)])
        mfcc.append(dct @ np.log(fb @ s + 1e-20))
    return np.array(bands), np.array(mfcc)


def zscore(m):
    sd = m.std(axis=0)
    return (m - m.mean(axis=0)) / np.where(sd > 0, sd, 1)


def corr(a, b):
    a, b = np.ravel(a), np.ravel(b)
    a, b = a - a.mean(), b - b.mean()
    d = np.sqrt((a * a).sum() * (b * b).sum())
    return float((a * b).sum() / d) if d > 0 else 0.0


def chroma_per_beat(spectra, first_beat, beats):
    """Twelve pitch classes per beat from the 8192-point spectra between 110 Hz and 4 kHz,
    each beat scaled to unit length."""
    hz = spectra.wide_hz
    use = band_of(hz, 110, 4000)
    pc = (np.round(12 * np.log2(hz[use] / 440.0)).astype(int) + 9) % 12  # 0 = C
    out = np.zeros((beats, 12))
    for b in range(beats):
        a = (first_beat + b) * BEAT
        mag = np.sqrt(spectra.mean_spectrum(a, a + BEAT)[use])
        np.add.at(out[b], pc, mag)
        out[b] /= np.linalg.norm(out[b]) + 1e-20
    return out


def onset_pattern(spectra, first_bar, bars):
    """The section's groove: spectral flux (positive log-power changes over 1 kHz-wide and
    coarser bands) at each sixteenth, folded onto two bars and averaged."""
    log_power = np.log(spectra.fine + 1e-12)
    flux = np.clip(np.diff(log_power, axis=0), 0, None).sum(axis=1)
    flux = np.concatenate([[0], flux])
    steps = np.zeros(32)
    for bar in range(first_bar, first_bar + bars - 1):  # the last bar holds the fill
        for st in range(16):
            at = bar * BAR + st * SIXTEENTH
            k = at // spectra.fine_hop
            steps[(bar - first_bar) % 2 * 16 + st] += flux[k:k + 4].max()
    return steps


# ---- the report ------------------------------------------------------------------------

def segment_bars(seg):
    """The bars of segment `seg` (1-16): first bar and count; the finale counts its eight
    bars of the anthem."""
    first = round(BOUNDS_MS[seg] * RATE / 1000 / BAR)
    last = round(BOUNDS_MS[seg + 1] * RATE / 1000 / BAR) if seg < 16 else first + 8
    return first, last - first


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1].strip())
    ap.add_argument("track", nargs="?", default="assets/kwetlo_zorvane.mp3")
    ap.add_argument("--drums", help="the drums stem (make_music --stem drums)")
    ap.add_argument("--unmastered", help="the mix before mastering (make_music --stem mix)")
    ap.add_argument("--stems", action="store_true", help="render both stems with build/tools/make_music")
    args = ap.parse_args()
    if not os.path.exists(args.track):
        sys.exit(f"measure_track: {args.track}: no such file")
    if args.stems:
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "tools", "make_music")
        if not os.access(tool, os.X_OK):
            sys.exit(f"measure_track: {os.path.normpath(tool)}: not built (make assets builds it)")
        work = tempfile.mkdtemp(prefix="measure-track-")
        atexit.register(shutil.rmtree, work, True)
        for stem in ("drums", "mix"):
            path = os.path.join(work, stem + ".wav")
            done = subprocess.run([tool, "--stem", stem, path], capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f"measure_track: make_music --stem {stem}: {done.stderr.strip() or 'failed'}")
        args.drums, args.unmastered = os.path.join(work, "drums.wav"), os.path.join(work, "mix.wav")

    x = decode(args.track)
    meter = ebur128(args.track)
    spectra = Spectra(x)
    high = band_filter(x, 4000, 16000)
    kw = block_power(k_weighted(x))
    targets = []

    def target(name, value, ok):
        targets.append((name, value, ok))

    # Marks: where each is heard, its top-octave impact, the bar after against the bar before.
    print("Segment starts: onset against the table, top-octave impact (4-16 kHz, 150 ms after / 400 ms before),")
    print("full-band level of the bar after against the bar before")
    print(f"{'seg':>3} {'start ms':>9} {'onset ms':>9} {'impact dB':>10} {'bar dB':>7}")
    onsets, impacts, jumps = [], [], []
    for seg, ms in enumerate(STARTS_MS, start=1):
        at = sample(ms)
        onset = onset_ms(high, ms)
        impact = db(spectra.band_power(4000, 16000, at, at + sample(150)) /
                    spectra.band_power(4000, 16000, at - sample(400), at))
        # The bar after the start (up to the show's end) against the bar before it.
        after = x[at:min(at + BAR, sample(SHOW_END_MS))]
        before = x[at - BAR:at]
        jump = db((after ** 2).sum(axis=1).mean() / (before ** 2).sum(axis=1).mean())
        onsets.append(onset)
        impacts.append(impact)
        jumps.append(jump)
        print(f"{seg:>3} {ms:>9} {onset:>+9.2f} {impact:>+10.1f} {jump:>+7.1f}")
    big = [s for s, j in enumerate(jumps, start=1) if j >= 6]
    target("every start's top-octave impact >= +10 dB", f"min {min(impacts):+.1f} dB (segment "
           f"{int(np.argmin(impacts)) + 1})", min(impacts) >= 10)
    target("bar after a start >= +6 dB over the bar before at >= 6 starts",
           f"{len(big)} starts: {', '.join(map(str, big)) or 'none'}", len(big) >= 6)
    target("every mark within 2 ms of the table", f"{min(onsets):+.2f} .. {max(onsets):+.2f} ms",
           max(abs(o) for o in onsets) <= 2)

    # Sections: loudness, octave balance against 1 kHz, the stereo image.
    print()
    print("Sections: loudness, octaves against the 1 kHz octave (stereo power), mono-ness")
    print(f"{'seg':>3} {'LUFS':>6} {'63':>6} {'125':>6} {'250':>6} {'500':>6} {'2k':>6} {'4k':>6} {'8k':>6} "
          f"{'L/R corr':>8} {'side<120':>8}")
    loud = {}
    low_end = []
    worst_corr, worst_side = 1.0, -100.0
    for seg in range(1, 17):
        a, b = sample(BOUNDS_MS[seg]), sample(BOUNDS_MS[seg + 1])
        loud[seg] = gated_loudness(kw, a, b)
        s = spectra.mean_spectrum(a, b)
        ref = octave(s, spectra.wide_hz, 1000)
        rel = {c: db(octave(s, spectra.wide_hz, c) / ref) for c in (63, 125, 250, 500, 2000, 4000, 8000)}
        seg_x = x[a:b]
        c = corr(seg_x[:, 0], seg_x[:, 1])
        low = band_filter(seg_x, 20, 120)
        side = db(((low[:, 0] - low[:, 1]) ** 2).sum() / max(((low[:, 0] + low[:, 1]) ** 2).sum(), 1e-30))
        worst_corr, worst_side = min(worst_corr, c), max(worst_side, side)
        if seg not in BREAKS:
            low_end.append((seg, rel[63]))
        print(f"{seg:>3} {loud[seg]:>6.1f} " + " ".join(f"{rel[c]:>+6.1f}" for c in rel) +
              f" {c:>8.2f} {side:>+8.1f}")
    lo63 = min(v for _, v in low_end)
    hi63 = max(v for _, v in low_end)
    target("63 Hz octave +6 to +10 dB against 1 kHz in the beat sections",
           f"{lo63:+.1f} .. {hi63:+.1f} dB (mean {np.mean([v for _, v in low_end]):+.1f})", lo63 >= 6 and hi63 <= 10)
    target("no negative L/R correlation, mono below 120 Hz",
           f"lowest correlation {worst_corr:.2f}; side below 120 Hz at most {worst_side:+.1f} dB under mid",
           worst_corr >= 0 and worst_side <= -20)

    breaks_ok, break_txt = True, []
    for brk in sorted(BREAKS):
        before, after = loud[brk - 1] - loud[brk], loud[brk + 1] - loud[brk]
        breaks_ok &= min(before, after) >= 5
        break_txt.append(f"{brk}: {before:.1f} LU under {brk - 1}, {after:.1f} under {brk + 1}")
    target("the breaks >= 5 LU down", "; ".join(break_txt), breaks_ok)

    # Timbre and harmony of the eight-bar sections against each other.
    eight = [s for s in range(1, 17) if segment_bars(s)[1] == 8]
    bands, mfcc = bar_features(spectra, 2, 126)
    bands, mfcc = zscore(bands), zscore(mfcc)
    chroma = {}
    for s in eight:
        first, _ = segment_bars(s)
        chroma[s] = chroma_per_beat(spectra, first * 4, 32)
    patterns = {s: onset_pattern(spectra, *segment_bars(s)) for s in eight}

    def rows(m, s):
        first, _ = segment_bars(s)
        return m[first - 2:first - 2 + 8]

    pairs = [(a, b) for i, a in enumerate(eight) for b in eight[i + 1:]]
    timbre = {p: max(corr(rows(bands, p[0]), rows(bands, p[1])), corr(rows(mfcc, p[0]), rows(mfcc, p[1])))
              for p in pairs}
    harmony = {p: corr(chroma[p[0]], chroma[p[1]]) for p in pairs}
    groove = {p: corr(patterns[p[0]], patterns[p[1]]) for p in pairs}
    print()
    print("Eight-bar sections against each other: timbre (the higher of third-octave bands and cepstra, bar by")
    print("bar), chroma per beat, onset pattern over two bars; the highest pairs")
    for name, table in (("timbre", timbre), ("chroma", harmony), ("groove", groove)):
        top = sorted(table.items(), key=lambda kv: -kv[1])[:6]
        print(f"  {name:>6}: " + ", ".join(f"{a}-{b} {v:.2f}" for (a, b), v in top) + f"; the intro, 1-2: {table[(1, 2)]:.2f}")
    worst_t = max(timbre.items(), key=lambda kv: kv[1])
    target("no two 8-bar segments above 0.7 timbre correlation",
           f"highest {worst_t[0][0]}-{worst_t[0][1]} {worst_t[1]:.2f}", worst_t[1] <= 0.7)
    others = {p: v for p, v in harmony.items() if not (p[0] in HOOK_RETURNS and p[1] in HOOK_RETURNS)}
    worst_h = max(others.items(), key=lambda kv: kv[1])
    target("no two sections above 0.85 chroma correlation, the hook's returns apart",
           f"highest {worst_h[0][0]}-{worst_h[0][1]} {worst_h[1]:.2f}", worst_h[1] <= 0.85)

    # The backbeat, the kick, the clap's and snare's image.
    print()
    print("Beats: kick rise (35-120 Hz, 55 ms after each downbeat / 55 ms before, median), clap rise (1-4 kHz,")
    print("the backbeat against the other beats; in half time beat 3), L/R correlation on the backbeat in 1-5 kHz")
    print("over 60 ms (the mix, and the drums stem when given), and the kit's share of 2-8 kHz before mastering")
    drums = read_wav(args.drums) if args.drums else None
    pre = read_wav(args.unmastered)[:len(x)] if args.unmastered else None
    mids = band_filter(x, 1000, 5000)
    drum_mids = band_filter(drums, 1000, 5000) if drums is not None else None
    if drums is not None and pre is not None:
        drum_spectra, pre_spectra = Spectra(drums), Spectra(pre)
    print(f"{'seg':>3} {'kick dB':>8} {'clap dB':>8} {'mix corr':>9} {'drum corr':>9} {'kit 2-8k':>8}")
    worst_body = 1.0
    for seg in range(1, 17):
        if seg in BREAKS:
            continue
        first, bars = segment_bars(seg)
        rises, on, off = [], [], []
        win = []
        backbeats = (2,) if seg in HALF_TIME else (1, 3)
        for bar in range(first, first + bars - 1):
            at = bar * BAR
            rises.append(db(spectra.band_power(35, 120, at, at + sample(55)) /
                            spectra.band_power(35, 120, at - sample(55), at)))
            for beat in range(4):
                at = bar * BAR + beat * BEAT
                p = spectra.band_power(1000, 4000, at, at + sample(100))
                (on if beat in backbeats else off).append(p)
                if beat in backbeats:
                    win.append((at, at + sample(60)))

        def body_corr(y):
            sl = np.concatenate([y[a:b] for a, b in win])
            return corr(sl[:, 0], sl[:, 1]) if len(sl) else float("nan")

        clap = db(np.mean(on) / np.mean(off))
        # The kit's share of the 2-8 kHz octaves, from the stems before mastering.
        share = "-"
        if drums is not None and pre is not None:
            a, b = first * BAR, (first + bars) * BAR
            share = f"{100 * drum_spectra.band_power(2000, 8000, a, b, True) / pre_spectra.band_power(2000, 8000, a, b, True):.0f}%"
        if clap < 3:
            # No backbeat to speak of (the intro's hats): nothing of a clap to measure.
            print(f"{seg:>3} {np.median(rises):>+8.1f} {clap:>+8.1f} {'-':>9} {'-':>9} {share:>8}")
            continue
        mc = body_corr(mids)
        dc = body_corr(drum_mids) if drum_mids is not None else float("nan")
        worst_body = min(worst_body, dc if drum_mids is not None else mc)
        print(f"{seg:>3} {np.median(rises):>+8.1f} {clap:>+8.1f} {mc:>9.2f} {dc:>9.2f} {share:>8}")
    target("clap and snare body 1-5 kHz L/R correlation >= 0.8",
           f"lowest {worst_body:.2f} ({'drums stem' if drums is not None else 'mix'})", worst_body >= 0.8)
    # Segment 9: the first-beat kick of every bar.
    first, bars = segment_bars(9)
    rises = [db(spectra.band_power(35, 120, (first + b) * BAR, (first + b) * BAR + sample(55)) /
                spectra.band_power(35, 120, (first + b) * BAR - sample(55), (first + b) * BAR)) for b in range(bars)]
    print("segment 9, first-beat kick rise per bar: " + " ".join(f"{r:+.1f}" for r in rises))

    # Limiting at the marks: the mastered track against the mix before mastering.
    if pre is not None:
        blk = 441
        n = len(x) // blk
        p_pre = (pre[:n * blk] ** 2).sum(axis=1).reshape(n, blk).mean(axis=1)
        p_out = (x[:n * blk] ** 2).sum(axis=1).reshape(n, blk).mean(axis=1)
        live = (p_pre > 1e-7) & (p_out > 1e-9)
        # The mastering gain: what most blocks, untouched by the limiter, show.
        gain = np.median(p_out[live] / p_pre[live])
        reduction = np.where(live, 10 * np.log10(np.maximum(p_pre * gain, 1e-30) / np.maximum(p_out, 1e-30)), 0)
        per_mark = []
        for ms in STARTS_MS:
            j = sample(ms) // blk
            per_mark.append(reduction[j - 1:j + 15].max())
        share = []
        for seg in range(1, 17):
            j0, j1 = sample(BOUNDS_MS[seg]) // blk, sample(BOUNDS_MS[seg + 1]) // blk
            share.append(100.0 * (reduction[j0:j1] >= 0.5).mean())
        print()
        print("Limiting over the 10 ms blocks from 10 ms before each mark to 150 ms after (dB): " +
              " ".join(f"{v:.1f}" for v in per_mark))
        print("10 ms blocks limited by 0.5 dB or more, segments 1-16 (%): " + " ".join(f"{v:.0f}" for v in share))
        target("at most 1.5 dB of limiting at any mark", f"at most {max(per_mark):.1f} dB", max(per_mark) <= 1.5)

    # The whole programme.
    end = sample(SHOW_END_MS)
    tail = x[sample(222050):end]
    tail_db = db((tail ** 2).mean()) if len(tail) else float("nan")
    target("integrated loudness -12 +- 1 LUFS", f"{meter.get('I', float('nan')):.1f} LUFS",
           abs(meter.get("I", 99) + 12) <= 1)
    target("true peak <= -1 dBTP", f"{meter.get('Peak', float('nan')):.1f} dBTP", meter.get("Peak", 99) <= -1)
    target("loudness range >= 5 LU", f"{meter.get('LRA', float('nan')):.1f} LU", meter.get("LRA", 0) >= 5)
    target("at least 222200 ms long, silent from 222050 ms",
           f"{len(x) * 1000 / RATE:.0f} ms, {tail_db:.0f} dBFS after 222050 ms",
           len(x) >= end and tail_db <= -50)

    print()
    print("Targets")
    for name, value, ok in targets:
        print(f"  {'holds' if ok else 'FAILS'}  {name}: {value}")


if __name__ == "__main__":
    main()
