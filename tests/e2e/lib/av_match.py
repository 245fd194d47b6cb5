"""Sound against picture: records a sound server's output with timestamps, and matches
the recording against the decoded track and the show's present log.

Usage (PULSE_SERVER set for record):
  av_match.py record SOURCE OUT
      Records SOURCE (a sink's monitor) as s16le stereo 44100 Hz into OUT.raw until
      SIGTERM or SIGINT, and writes OUT.t0: the CLOCK_MONOTONIC nanoseconds at which
      the recording's first frame left the server. Prints "ready" once recording.
  av_match.py analyse TRACK.raw LOG REC [STARTS]
      TRACK.raw is the decoded track (s16le stereo 44100 Hz), LOG the show's present
      log, REC the recording's OUT (without .raw/.t0), STARTS a comma-separated list of
      segment starts in ms. Prints one line per start that the run played:
        start=MS offset_ms=D present_ns=P sound_ns=S
      where D = S - P, the sound minus the picture: positive when the flash was
      presented before its impact left the server. Then one line per gap:
        gap at_ms=T length_ms=L
      at the track position T; a line "clock_ahead_ms ..." with how far each frame's
      clock lay ahead of the sound leaving the server as the frame was presented (5th
      percentile, median, 95th), the time between presents, and centre_ms: where the
      offsets of segment starts centre, from every frame; and a last line: "gaps=N matched_ms=M lost=L", where L
      is "no", or the millisecond of the recording after which the track was not found.

The time of each recorded frame comes from the recording stream's own latency: after
every read, the frame read last left the server `latency` before now. The median over
all reads pins the first frame; the server clock and CLOCK_MONOTONIC are the same clock
on one machine, so one number holds for the whole recording.

The server passes the samples through unchanged, so the recording is followed against
the track sample for sample (to a rounding step): where they part, the recording's
silence is skipped and the track found again within 300 ms. Each time, the difference
between what the recording skipped and what the track skipped is a gap: silence put in
(an underrun) or sound lost. The flash's impact is placed in the recording the same way.
"""
import ctypes
import signal
import sys
import time

RATE = 44100


def record(source, out):
    lib = ctypes.CDLL("libpulse-simple.so.0")
    base = ctypes.CDLL("libpulse.so.0")

    class SampleSpec(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttr(ctypes.Structure):
        _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    PA_SAMPLE_S16LE, PA_STREAM_RECORD = 3, 2
    chunk_frames = RATE // 200  # 5 ms reads: a small fragment keeps the latency figure close
    sample_format = SampleSpec(PA_SAMPLE_S16LE, RATE, 2)
    none = 0xFFFFFFFF
    attr = BufferAttr(none, none, none, none, chunk_frames * 4)
    err = ctypes.c_int(0)
    lib.pa_simple_new.restype = ctypes.c_void_p
    lib.pa_simple_get_latency.restype = ctypes.c_uint64
    lib.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    lib.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int)]
    lib.pa_simple_free.argtypes = [ctypes.c_void_p]
    base.pa_strerror.restype = ctypes.c_char_p
    s = lib.pa_simple_new(None, b"av_match", PA_STREAM_RECORD, source.encode(), b"record",
                          ctypes.byref(sample_format), None, ctypes.byref(attr), ctypes.byref(err))
    if not s:
        sys.exit(f"av_match: cannot record {source}: {base.pa_strerror(err.value).decode()}")
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    buf = ctypes.create_string_buffer(chunk_frames * 4)
    frames = 0
    starts = []
    print("ready", flush=True)
    with open(out + ".raw", "wb") as f:
        while not stop:
            if lib.pa_simple_read(s, buf, len(buf), ctypes.byref(err)) < 0:
                break
            now = time.monotonic_ns()
            latency_us = lib.pa_simple_get_latency(s, ctypes.byref(err))
            frames += chunk_frames
            f.write(buf.raw)
            # The last frame read left the server latency_us ago.
            starts.append(now - latency_us * 1000 - (frames - 1) * 1_000_000_000 // RATE)
    lib.pa_simple_free(s)
    starts.sort()
    with open(out + ".t0", "w") as f:
        f.write(f"{starts[len(starts) // 2] if starts else 0}\n")


def mono(raw):
    import numpy as np
    a = np.frombuffer(raw, dtype="<i2").astype(np.int32)
    return a[0::2] + a[1::2]


def best_match(np, needle, hay):
    """Index in hay where needle fits best, and its normalised correlation (1 = same)."""
    n = len(needle)
    if len(hay) < n:
        return 0, 0.0
    size = 1 << (len(hay) + n).bit_length()
    corr = np.fft.irfft(np.fft.rfft(hay, size) * np.conj(np.fft.rfft(needle, size)), size)[: len(hay) - n + 1]
    energy = np.concatenate(([0.0], np.cumsum(hay * hay)))
    window = energy[n:] - energy[:-n]
    score = corr / np.sqrt(np.maximum(window, 1e-9) * max(float(np.dot(needle, needle)), 1e-9))
    k = int(np.argmax(score))
    return k, float(score[k])


TOLERANCE = 4  # the two channels summed: each may round a step apart between decoders
REACH = RATE * 3 // 10  # a gap is looked for up to 300 ms either way


def first_mismatch(np, rec, i, track, j):
    """The first k >= 0 where rec[i + k] and track[j + k] differ, or the length they share."""
    n = min(len(rec) - i, len(track) - j)
    k = 0
    while k < n:
        step = min(RATE, n - k)
        bad = np.nonzero(np.abs(rec[i + k : i + k + step] - track[j + k : j + k + step]) > TOLERANCE)[0]
        if len(bad):
            return k + int(bad[0])
        k += step
    return n


def find_in_track(np, rec, i, track, lo, hi, size=256):
    """The track frame in [lo, hi) where rec[i:i + size] lies, sample for sample, or None."""
    piece = rec[i : i + size]
    lo, hi = max(0, lo), min(len(track) - size, hi)
    if hi <= lo or len(piece) < size:
        return None
    windows = np.lib.stride_tricks.sliding_window_view(track[lo : hi + size], size)
    fits = np.nonzero(np.max(np.abs(windows - piece), axis=1) <= TOLERANCE)[0]
    return lo + int(fits[0]) if len(fits) else None


def follow(np, rec, track, i, j):
    """Walks the recording from frame i, where the track's frame j lies, to its end.
    Gives the stretches that match, (recording frame, track frame, length), and the
    recording frames where it lost the track for good."""
    runs = []
    lost = None
    while i < len(rec):
        n = first_mismatch(np, rec, i, track, j)
        if n:
            runs.append((i, j, n))
        i, j = i + n, j + n
        if i >= len(rec) or j >= len(track):
            break
        # Sound inserted (silence), lost, or the recording's end: skip what is silent in
        # the recording and find the track again close to where it was.
        quiet = np.nonzero(np.abs(rec[i:]) > TOLERANCE)[0]
        if not len(quiet):
            break
        i += int(quiet[0])
        found = find_in_track(np, rec, i, track, j - REACH, j + REACH)
        if found is None:
            # Nothing to find right here (a block cut in the middle): try a little further on.
            ahead = next((k for k in range(i + 64, min(len(rec), i + RATE // 10), 64)
                          if find_in_track(np, rec, k, track, j - REACH, j + REACH) is not None), None)
            if ahead is None:
                lost = i
                break
            found = find_in_track(np, rec, ahead, track, j - REACH, j + REACH)
            i = ahead
        j = found
    return runs, lost


def analyse(track_path, log_path, rec, starts_text):
    import numpy as np
    track = mono(open(track_path, "rb").read())
    recd = mono(open(rec + ".raw", "rb").read())
    t0 = int(open(rec + ".t0").read().split()[0])
    presents = []
    for line in open(log_path):
        if line.startswith("#") or not line.strip():
            continue
        ns, ms = line.split()[:2]
        presents.append((int(ns), int(ms)))
    loud = np.nonzero(np.abs(recd) > 1000)[0]
    if not presents or not len(loud):
        sys.exit("av_match: nothing to match (empty log or silent recording)")

    # Where the recording starts to sound: the track near the clock of the frame
    # presented then, found by correlation, then sample for sample. Should the sound be
    # cut right there, a little further on.
    j, score = None, 0.0
    for i in range(int(loud[0]), min(len(recd) - 4096, int(loud[0]) + 2 * RATE), RATE // 10):
        when = t0 + i * 1_000_000_000 // RATE
        clock = next((p[1] for p in presents if p[0] >= when), presents[-1][1])
        guess = clock * RATE // 1000
        piece = recd[i : i + 4096].astype(np.float64)
        lo = max(0, guess - 2 * RATE)
        k, score = best_match(np, piece, track[lo : guess + 2 * RATE].astype(np.float64))
        j = find_in_track(np, recd, i, track, lo + k - 64, lo + k + 64)
        if j is not None:
            break
    if j is None:
        sys.exit(f"av_match: the recording does not match the track (best score {score:.2f})")
    runs, lost = follow(np, recd, track, i, j)

    gaps = []  # (track ms, inserted ms: positive for silence put in, negative for sound lost)
    for (i0, j0, n0), (i1, j1, _) in zip(runs, runs[1:]):
        inserted = (i1 - (i0 + n0)) - (j1 - (j0 + n0))
        # Under a millisecond: where the sound is near silence, following it to a rounding
        # step may slip a few frames; an underrun is tens of milliseconds.
        if abs(inserted) >= RATE // 1000:
            gaps.append(((j0 + n0) * 1000 // RATE, inserted * 1000 / RATE))

    for start in [int(s) for s in starts_text.split(",") if s]:
        after = next((n for n, p in enumerate(presents) if p[1] >= start), None)
        if after is None or after == 0 or presents[after - 1][1] >= start:
            continue  # the run did not cross this start
        present_ns = presents[after][0]
        at = start * RATE // 1000
        run = next(((i0, j0) for i0, j0, n0 in runs if j0 <= at < j0 + n0), None)
        if run is None:
            print(f"start={start} unmatched")
            continue
        sound_ns = t0 + round((run[0] + at - run[1]) * 1e9 / RATE)
        print(f"start={start} offset_ms={(sound_ns - present_ns) / 1e6:.1f} present_ns={present_ns} sound_ns={sound_ns}")
    for at_ms, length in gaps:
        print(f"gap at_ms={at_ms} length_ms={length:.1f}")
    # Every frame's clock against the track position leaving the server as it was
    # presented: the clock's own error, apart from where a segment start falls between
    # two frames.
    ahead, spacing = [], []
    for n, (ns, ms) in enumerate(presents):
        i = (ns - t0) * RATE // 1_000_000_000
        run = next(((i0, j0) for i0, j0, n0 in runs if i0 <= i < i0 + n0), None)
        if run is not None:
            ahead.append(ms - (run[1] + i - run[0]) * 1000 / RATE)
        if n:
            spacing.append((ns - presents[n - 1][0]) / 1e6)
    if ahead:
        a, f = np.percentile(ahead, [5, 50, 95]), np.percentile(spacing or [0], [50, 95])
        # A segment start falls anywhere within a frame: its offset centres on the clock's
        # lead less half a frame.
        print(f"clock_ahead_ms p5={a[0]:.1f} median={a[1]:.1f} p95={a[2]:.1f} frames={len(ahead)} "
              f"frame_ms median={f[0]:.1f} p95={f[1]:.1f} max={max(spacing or [0]):.1f} "
              f"centre_ms={a[1] - f[0] / 2:.1f}")
    matched = sum(n for _, _, n in runs) * 1000 // RATE
    print(f"gaps={len(gaps)} matched_ms={matched} lost={'no' if lost is None else lost * 1000 // RATE}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "analyse":
        analyse(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) == 6 else "")
    else:
        sys.exit(__doc__)
