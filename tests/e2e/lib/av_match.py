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
      at the track position T, and a last line: "gaps=N matched=M unmatched=U".

The time of each recorded frame comes from the recording stream's own latency: after
every read, the frame read last left the server `latency` before now. The median over
all reads pins the first frame; the server clock and CLOCK_MONOTONIC are the same clock
on one machine, so one number holds for the whole recording.

A gap is found by following the alignment between the recording and the track: blocks
of the recording are matched to the track near where the previous block matched, and a
change in the alignment by more than a millisecond is sound inserted (silence, as an
underrun gives) or sound lost.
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
    spec = SampleSpec(PA_SAMPLE_S16LE, RATE, 2)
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
                          ctypes.byref(spec), None, ctypes.byref(attr), ctypes.byref(err))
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


def analyse(track_path, log_path, rec, starts_text):
    import numpy as np
    track = mono(open(track_path, "rb").read())
    recd = mono(open(rec + ".raw", "rb").read())
    t0 = int(open(rec + ".t0").read().split()[0])
    presents = []
    for line in open(log_path):
        if line.startswith("#") or not line.strip():
            continue
        ns, ms = line.split()
        presents.append((int(ns), int(ms)))
    if not presents or len(recd) < RATE // 10:
        sys.exit("av_match: nothing to match (empty log or recording)")

    def rec_index(ns):
        return int(round((ns - t0) * RATE / 1e9))

    # The alignment: track frame = recording frame + lag. First guess from the first frame
    # whose clock has moved on from the start, refined by matching.
    first = next((p for p in presents if p[1] > presents[0][1]), presents[-1])
    guess = first[1] * RATE // 1000 - rec_index(first[0])
    block, step, reach = 4096, RATE // 10, RATE // 5
    lag = None
    lags = []  # (recording frame, lag) for each block matched
    unmatched = 0
    for r in range(0, len(recd) - block, step):
        piece = recd[r : r + block]
        if np.sqrt(np.mean(piece * piece)) < 200:  # quiet: nothing to match on
            continue
        centre = (guess if lag is None else lag) + r
        lo = max(0, centre - (reach if lag is None else reach // 2))
        hi = min(len(track), centre + block + (reach if lag is None else reach // 2))
        k, score = best_match(np, piece, track[lo:hi])
        if score < 0.9:
            unmatched += 1
            continue
        lag = lo + k - r
        lags.append((r, lag))

    gaps = []
    for (r0, a), (r1, b) in zip(lags, lags[1:]):
        if abs(b - a) > RATE // 1000:
            gaps.append(((b + r1) * 1000 // RATE, (a - b) * 1000 / RATE))

    for start in [int(s) for s in starts_text.split(",") if s]:
        after = next((i for i, p in enumerate(presents) if p[1] >= start), None)
        if after is None or after == 0 or presents[after - 1][1] >= start:
            continue  # the run did not cross this start
        present_ns = presents[after][0]
        # Where the track's frame `start` lies in the recording: the impact and what follows.
        at = start * RATE // 1000
        needle = track[at - RATE // 50 : at + RATE // 5]
        centre = rec_index(present_ns) - RATE // 50
        lo = max(0, centre - RATE // 4)
        hi = min(len(recd), centre + len(needle) + RATE // 4)
        k, score = best_match(np, needle, recd[lo:hi])
        if score < 0.9:
            print(f"start={start} unmatched score={score:.2f}")
            continue
        sound_ns = t0 + round((lo + k + RATE // 50) * 1e9 / RATE)
        print(f"start={start} offset_ms={(sound_ns - present_ns) / 1e6:.1f} present_ns={present_ns} sound_ns={sound_ns}")
    for at_ms, length in gaps:
        print(f"gap at_ms={at_ms} length_ms={length:.1f}")
    print(f"gaps={len(gaps)} matched={len(lags)} unmatched={unmatched}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "analyse":
        analyse(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) == 6 else "")
    else:
        sys.exit(__doc__)
