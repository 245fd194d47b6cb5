"""The show's start-up as a viewer sees it, on the X server of $DISPLAY.

Usage: startup.py RUNS PROGRAM [ARG...]

Starts the program RUNS times and, for each, gives the milliseconds from its start to
its window being mapped, to the window first showing anything other than what lay
beneath it, and to the window being black all over (the frame that opens the pre-roll);
then the median of each. Each run is ended with SIGTERM once its window is black. The
root window is painted white first, so a window that shows the desktop through is told
from one painted black. No window manager: run it on a server of its own.
"""
import select
import signal
import statistics
import subprocess
import sys
import time

from Xlib import X, display, error
from Xlib.ext import damage

CAPTION = "kwETLO - Zorvane is the key to happiness."
WHITE = 0xFFFFFF


def name_of(w):
    try:
        name = w.get_wm_name()
    except error.BadWindow:
        return None
    return name.decode("latin-1") if isinstance(name, bytes) else name


def shows(w):
    """'black' when the window is black all over, 'white' when it shows the white root
    all over, 'other' for anything else."""
    g = w.get_geometry()
    seen = set()
    rows = 108
    for y in range(0, g.height, rows):
        data = w.get_image(0, y, g.width, min(rows, g.height - y), X.ZPixmap, 0x00FFFFFF).data
        if data.count(0) == len(data):
            seen.add("black")
        elif data.count(255) * 4 == len(data) * 3:
            seen.add("white")
        else:
            return "other"
        if len(seen) > 1:
            return "other"
    return seen.pop() if seen else "other"


def one_run(d, argv, limit_s=30):
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask, background_pixel=WHITE)
    root.clear_area(0, 0, 0, 0)
    d.sync()
    damage_notify = d.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
    start = time.monotonic()
    proc = subprocess.Popen(argv, stderr=subprocess.DEVNULL)
    mapped = painted = black = None
    target = None
    deadline = start + limit_s
    try:
        while black is None and time.monotonic() < deadline:
            while d.pending_events():
                e = d.next_event()
                now = time.monotonic()
                if e.type in (X.UnmapNotify, X.DestroyNotify) and target is not None and e.window.id == target.id:
                    target = None  # the platform may replace its first window
                    continue
                if e.type == X.MapNotify and target is None and name_of(e.window) == CAPTION:
                    target = e.window
                    mapped = mapped or now
                    watch = target.damage_create(damage.DamageReportNonEmpty)
                    d.sync()
                    # Drawn between the map and the watch: look once now.
                    e = None
                if target is not None and (e is None or e.type == damage_notify):
                    try:
                        # Emptied before the look, so drawing during it is reported again.
                        d.damage_subtract(watch)
                        what = shows(target)
                    except (error.BadWindow, error.BadDrawable, error.BadMatch):
                        target = None
                        continue
                    if what != "white" and painted is None:
                        painted = now
                    if what == "black":
                        black = now
                        break
            if black is None:
                d.flush()
                select.select([d], [], [], 0.01)
            if proc.poll() is not None:
                raise RuntimeError(f"the program ended with status {proc.returncode}")
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    if black is None:
        raise RuntimeError("no black window within the limit")
    ms = lambda t: round((t - start) * 1000)
    return ms(mapped), ms(painted), ms(black)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    runs = int(argv[1])
    d = display.Display()
    d.damage_query_version()
    results = []
    for i in range(runs):
        r = one_run(d, argv[2:])
        results.append(r)
        print(f"run {i + 1}: mapped {r[0]} ms, painted {r[1]} ms, black {r[2]} ms", flush=True)
        time.sleep(0.3)
    med = [statistics.median(r[k] for r in results) for k in range(3)]
    print(f"median of {runs}: mapped {med[0]:.0f} ms, painted {med[1]:.0f} ms, black {med[2]:.0f} ms")


if __name__ == "__main__":
    main(sys.argv)
