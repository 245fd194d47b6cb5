"""Sound against picture: records a sound server's output with timestamps, and matches
the recording against the decoded track and the show's present log.

Usage (PULSE_SERVER set for record):
  av_match.py record SOURCE OUT [FRAGMENT [RATE]]
      Records SOURCE (a sink's monitor) as s16le stereo at RATE (44100 by default: the
      sink's own rate, so the server resamples nothing) into OUT.raw until SIGTERM or
      SIGINT, reading FRAGMENT frames at a time (4096 by default, the show's own
      request at 44.1 kHz), and writes OUT.t0: the CLOCK_MONOTONIC
      nanoseconds at which the recording's first frame left the server, and the rate.
      Prints "ready" once recording. A fragment asks the server for that latency, and
      the sink follows the smallest request of its streams and its monitor's: a
      recorder asking less than the show pulls the sink's latency down and measures a
      path the show alone never has. So FRAGMENT is at least the show's own request.
  av_match.py analyse TRACK.raw LOG REC [STARTS [FROM]]
      TRACK.raw is the decoded track (s16le stereo at the recording's rate), LOG the show's present
      log, REC the recording's OUT (without .raw/.t0), STARTS a comma-separated list of
      segment starts in ms, FROM where the run started the music. With FROM, first:
        from_ms=F expected_ms=E started_ms=X
      E the track's first loud sound at or after F, X the track position of the
      recording's first loud sound: where the music really started, as far as the
      track tells. Then one line per start that the run played:
        start=MS offset_ms=D present_ns=P sound_ns=S
      where D = S - P, the sound minus the picture: positive when the flash was
      presented before its impact left the server. Then one line per gap:
        gap at_ms=T length_ms=L
      at the track position T; a line "clock_ahead_ms ..." with how far each frame's
      clock lay ahead of the sound leaving the server as the frame was presented (5th
      percentile, median, 95th), the time between presents, and centre_ms: where the
      offsets of segment starts centre, from every frame; where the show was stopped
      (a time between presents over 50 ms), a line "stop ..." with how the clock's lead
      came back; and a last line: "gaps=N matched_ms=M lost=L", where L
      is "no", or the millisecond of the recording after which the track was not found.

The time of each recorded frame comes from the recording stream's own latency: after
every read, the frame read last left the server `latency` before now. The median over
all reads pins the first frame; the server clock and CLOCK_MONOTONIC are the same clock
on one machine, so one number holds for the whole recording.

The recording is followed against the track block by block at a fixed lag: where the
server passes the samples through unchanged they agree to a rounding step; where it
resamples (a sink at another rate than the track's) they agree to a small share of
their energy, and a block whose high frequencies differ more is checked by correlation
before it counts as a parting. Where they part, the recording's silence is skipped and
the track found again within 300 ms. Each time, the difference between what the
recording skipped and what the track skipped is a gap: silence put in (an underrun) or
sound lost. The flash's impact is placed in the recording the same way.
"""
import ctypes
import signal
import sys
import time

RATE = 44100


def record(source, out, fragment, rate):
    lib = ctypes.CDLL("libpulse-simple.so.0")
    base = ctypes.CDLL("libpulse.so.0")

    class SampleSpec(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttr(ctypes.Structure):
        _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    PA_SAMPLE_S16LE, PA_STREAM_RECORD = 3, 2
    chunk_frames = fragment
    sample_format = SampleSpec(PA_SAMPLE_S16LE, rate, 2)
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
            starts.append(now - latency_us * 1000 - (frames - 1) * 1_000_000_000 // rate)
    lib.pa_simple_free(s)
    starts.sort()
    with open(out + ".t0", "w") as f:
        f.write(f"{starts[len(starts) // 2] if starts else 0} {rate}\n")


def mono(raw):
    import numpy as np
    a = np.frombuffer(raw, dtype="<i2").astype(np.float64)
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
# A block agrees with the track when what differs carries less than this share of their
# energy: nothing where the server passes samples through, a little where it resamples.
AGREE = 0.1
QUIET = 40  # rms of the summed channels below which a block tells nothing


def agrees(np, r, t):
    """Whether recording block r is track block t: the same to a rounding step, or
    (resampled) to a small share of their energy. Quiet blocks agree with quiet ones."""
    if len(r) != len(t) or not len(r):
        return False
    d = r - t
    if np.max(np.abs(d)) <= TOLERANCE:
        return True
    er, et = float(np.dot(r, r)), float(np.dot(t, t))
    if max(er, et) < QUIET * QUIET * len(r):
        return True
    return float(np.dot(d, d)) < AGREE * max(er, et)


def lag_at(np, rec, i, track, j, reach, size):
    """The track frame in [j - reach, j + reach] where rec[i:i + size] fits best, with the
    fit's normalised correlation; (None, 0) where the recording has no such piece."""
    piece = rec[i : i + size]
    lo = max(0, j - reach)
    hay = track[lo : j + reach + size]
    if len(piece) < size or len(hay) < size:
        return None, 0.0
    k, score = best_match(np, piece, hay)
    return lo + k, score


def follow(np, rec, track, i, j, rate):
    """Walks the recording from frame i, where the track's frame j lies, to its end.
    Gives the stretches that match, (recording frame, track frame, length), and the
    recording frame where it lost the track for good, or None."""
    block, reach, size = rate // 100, rate * 3 // 10, 2048
    runs = []
    lost = None
    start = (i, j)
    while i < len(rec):
        # On through the blocks that agree at this lag.
        lag = j - i
        while i + block <= len(rec) and i + lag + block <= len(track):
            r, t = rec[i : i + block], track[i + lag : i + lag + block]
            if not agrees(np, r, t):
                # Resampled sound with much in its highs may disagree at the right lag:
                # it parts only if the best fit nearby lies elsewhere.
                k, score = lag_at(np, rec, i, track, i + lag, reach, size)
                if k is None or score < 0.9 or abs(k - (i + lag)) > rate // 2000:
                    break
            i += block
        else:
            # The recording or the track has ended at this lag.
            n = min(len(rec), len(track) - lag) - start[0]
            if n > 0:
                runs.append((start[0], start[1], n))
            break
        # They part in this block: the run ends at the first frame that differs.
        r, t = rec[i : i + block], track[i + lag : i + lag + block]
        scale = max(TOLERANCE, 0.3 * float(np.sqrt(np.mean(t * t))))
        bad = np.nonzero(np.abs(r - t) > scale)[0]
        end = i + (int(bad[0]) if len(bad) else 0)
        if end > start[0]:
            runs.append((start[0], start[1], end - start[0]))
        # Sound inserted (silence), lost, or the recording's end: skip what is silent in
        # the recording and find the track again close to where it was.
        loud = np.nonzero(np.abs(rec[end:]) > 8 * TOLERANCE)[0]
        if not len(loud):
            break
        i = end + int(loud[0])
        found = None
        for k in range(i, min(len(rec) - size, i + rate // 10), rate // 400):
            at, score = lag_at(np, rec, k, track, k + lag, reach, size)
            if at is not None and score >= 0.9:
                found, i = at, k
                break
        if found is None:
            # The recording's last sound, cut off as the show was ended, matches nothing.
            if len(rec) - i < rate // 5 or np.max(np.abs(rec[i + rate // 5 :]), initial=0) <= 8 * TOLERANCE:
                break
            lost = i
            break
        if (i, found) == start:
            i, found = i + block, found + block  # the same place again: step on
        j = found
        start = (i, j)
    return runs, lost


STOP_MS = 50  # a time between presents this long is the program stopped
BACK_MS = 5   # the picture is back with the sound once its lead is this close to before


def stopped(np, presents, ahead_at):
    """Where the show was stopped (the longest time between two presents, if over
    STOP_MS): the clock's lead on the sound before (median of the second before), and
    after it: the first frame's, the most ahead and the most behind of that in the
    1.5 s after, and how long after the stop the lead came back within BACK_MS for good."""
    if len(presents) < 2:
        return
    n = max(range(1, len(presents)), key=lambda k: presents[k][0] - presents[k - 1][0])
    gap_ns = presents[n][0] - presents[n - 1][0]
    if gap_ns < STOP_MS * 1_000_000:
        return
    resumed = presents[n][0]
    before = [a for ns, a in ahead_at if resumed - gap_ns - 1_000_000_000 <= ns < resumed - gap_ns]
    after = [(ns, a) for ns, a in ahead_at if resumed <= ns < resumed + 1_500_000_000]
    if not before or not after:
        print(f"stop frame_gap_ms={gap_ns / 1e6:.1f} unmatched")
        return
    base = float(np.median(before))
    off = [(ns, a - base) for ns, a in after]
    late = [ns for ns, d in off if abs(d) > BACK_MS]
    back = (max(late) - resumed) / 1e6 + 1000 / 60 if late else 0.0
    print(f"stop frame_gap_ms={gap_ns / 1e6:.1f} ahead_before_ms={base:.1f} first_after_ms={off[0][1]:+.1f} "
          f"most_ahead_ms={max(d for _, d in off):+.1f} most_behind_ms={min(d for _, d in off):+.1f} "
          f"back_within_{BACK_MS}ms_after_ms={back:.0f}")


def analyse(track_path, log_path, rec, starts_text="", from_text=""):
    import numpy as np
    track = mono(open(track_path, "rb").read())
    recd = mono(open(rec + ".raw", "rb").read())
    t0_line = open(rec + ".t0").read().split()
    t0 = int(t0_line[0])
    rate = int(t0_line[1]) if len(t0_line) > 1 else RATE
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
    # presented then, found by correlation. Should the sound be cut right there, a
    # little further on.
    j, score = None, 0.0
    for i in range(int(loud[0]), min(len(recd) - 4096, int(loud[0]) + 2 * rate), rate // 10):
        when = t0 + i * 1_000_000_000 // rate
        clock = next((p[1] for p in presents if p[0] >= when), presents[-1][1])
        guess = clock * rate // 1000
        j, score = lag_at(np, recd, i, track, guess, 2 * rate, 4096)
        if j is not None and score >= 0.95:
            break
        j = None
    if j is None:
        sys.exit(f"av_match: the recording does not match the track (best score {score:.2f})")
    runs, lost = follow(np, recd, track, i, j, rate)
    if from_text:
        # The recording's first loud sound, placed in the track from the first stretch
        # that matched, against the track's own first loud sound from FROM on.
        start = int(from_text) * rate // 1000
        later = np.nonzero(np.abs(track[start:]) > 1000)[0]
        i0, j0, _ = runs[0]
        started = j0 - (i0 - int(loud[0]))
        expected = start + int(later[0]) if len(later) else -1
        print(f"from_ms={from_text} expected_ms={expected * 1000 / rate:.1f} started_ms={started * 1000 / rate:.1f}")

    gaps = []  # (track ms, inserted ms: positive for silence put in, negative for sound lost)
    for (i0, j0, n0), (i1, j1, _) in zip(runs, runs[1:]):
        inserted = (i1 - (i0 + n0)) - (j1 - (j0 + n0))
        # Under a millisecond: where the sound is near silence, following it to a rounding
        # step may slip a few frames; an underrun is tens of milliseconds.
        if abs(inserted) >= rate // 1000:
            gaps.append(((j0 + n0) * 1000 // rate, inserted * 1000 / rate))

    for start in [int(s) for s in starts_text.split(",") if s]:
        after = next((n for n, p in enumerate(presents) if p[1] >= start), None)
        if after is None or after == 0 or presents[after - 1][1] >= start:
            continue  # the run did not cross this start
        present_ns = presents[after][0]
        at = start * rate // 1000
        run = next(((i0, j0) for i0, j0, n0 in runs if j0 <= at < j0 + n0), None)
        if run is None:
            print(f"start={start} unmatched")
            continue
        sound_ns = t0 + round((run[0] + at - run[1]) * 1e9 / rate)
        print(f"start={start} offset_ms={(sound_ns - present_ns) / 1e6:.1f} present_ns={present_ns} sound_ns={sound_ns}")
    for at_ms, length in gaps:
        print(f"gap at_ms={at_ms} length_ms={length:.1f}")
    # Every frame's clock against the track position leaving the server as it was
    # presented: the clock's own error, apart from where a segment start falls between
    # two frames.
    ahead, spacing, ahead_at = [], [], []
    for n, (ns, ms) in enumerate(presents):
        i = (ns - t0) * rate // 1_000_000_000
        run = next(((i0, j0) for i0, j0, n0 in runs if i0 <= i < i0 + n0), None)
        if run is not None:
            ahead.append(ms - (run[1] + i - run[0]) * 1000 / rate)
            ahead_at.append((ns, ahead[-1]))
        if n:
            spacing.append((ns - presents[n - 1][0]) / 1e6)
    stopped(np, presents, ahead_at)
    if ahead:
        a, f = np.percentile(ahead, [5, 50, 95]), np.percentile(spacing or [0], [50, 95])
        # A segment start falls anywhere within a frame: its offset centres on the clock's
        # lead less half a frame.
        print(f"clock_ahead_ms p5={a[0]:.1f} median={a[1]:.1f} p95={a[2]:.1f} frames={len(ahead)} "
              f"frame_ms median={f[0]:.1f} p95={f[1]:.1f} max={max(spacing or [0]):.1f} "
              f"centre_ms={a[1] - f[0] / 2:.1f}")
    matched = sum(n for _, _, n in runs) * 1000 // rate
    print(f"gaps={len(gaps)} matched_ms={matched} lost={'no' if lost is None else lost * 1000 // rate}")


if __name__ == "__main__":
    if len(sys.argv) in (4, 5, 6) and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) >= 5 else 4096,
               int(sys.argv[5]) if len(sys.argv) == 6 else RATE)
    elif len(sys.argv) in (5, 6, 7) and sys.argv[1] == "analyse":
        analyse(*sys.argv[2:])
    else:
        sys.exit(__doc__)
