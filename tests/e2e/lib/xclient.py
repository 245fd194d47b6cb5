"""What the end-to-end scripts do to the X server, as a viewer and a window manager would.

Usage (DISPLAY set):
  xclient.py find CAPTION          exit 0 when a mapped top-level window has exactly this name
  xclient.py key KEYSYM            press and release a key (XTEST), as typed
  xclient.py close CAPTION         send the window a close request (WM_DELETE_WINDOW)
  xclient.py lit                   exit 0 when some pixel of the screen is not black
  xclient.py wait find|lit CAPTION MS PID
                                   poll find (every 50 ms) or lit (after each drawing) in one process: exit
                                   0 once it holds, 1 after MS milliseconds, 3 as soon as
                                   process PID (0: none) has ended
  xclient.py flash CAPTION SECS [W H]
                                   three times: once the window's top-left pixel is black
                                   (waiting up to SECS), press B; it must turn grey (the
                                   restarted flash) within 5 s. With W H, the window is
                                   resized to W x H first and must have that size
  xclient.py wmstate SECS          print "fullscreen 1" or "fullscreen 0" for each request
                                   a window makes to a window manager to enter or leave
                                   full screen, for SECS seconds; "ready" when listening
  xclient.py size CAPTION          print the window's width and height
  xclient.py icon CAPTION          print the size of each picture of the window's icon
                                   (_NET_WM_ICON) as WxH, one a line; exit 1 without one
  xclient.py preroll CAPTION SECS  start before the show: once its window has shown the
                                   black frame that opens the pre-roll, press Escape and
                                   send a close request, then wait for the frame loop to
                                   present into that same window. Prints "ready" when
                                   listening, then the milliseconds from the black frame
                                   to both requests having reached the server.
Exit 1, with a message, on bad usage or a missing window; find and lit exit 1 silently
when the condition does not hold.
"""
import os
import select
import sys
import time

from Xlib import X, XK, display, error, protocol
from Xlib.ext import damage, xtest


def window_named(d, caption):
    net_wm_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for w in d.screen().root.query_tree().children:
        try:
            prop = w.get_full_property(net_wm_name, utf8)
            name = prop.value.decode("utf-8", "replace") if prop else w.get_wm_name()
            if isinstance(name, bytes):
                name = name.decode("latin-1")
            # Keys typed before the window is mapped would go to the root window instead.
            if name == caption and w.get_attributes().map_state == X.IsViewable:
                return w
        except error.BadWindow:  # gone since the tree was read
            continue
    return None


def press(d, keysym_name):
    code = d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
    if not code:
        sys.exit(f"xclient: no key for {keysym_name}")
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def close(d, w):
    # What a window manager sends when the viewer closes the window: only to a window
    # that takes part in the protocol, otherwise it would kill the client instead.
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    if wm_delete not in (w.get_wm_protocols() or []):
        sys.exit("xclient: the window does not take WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                         data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.sync()


def lit(drawable):
    g = drawable.get_geometry()
    rows = 108  # a few megabytes per reply at most
    for y in range(0, g.height, rows):
        data = drawable.get_image(0, y, g.width, min(rows, g.height - y), X.ZPixmap, 0x00FFFFFF).data
        if data.count(0) != len(data):
            return True
    return False


def pixel(w, x, y):
    data = w.get_image(x, y, 1, 1, X.ZPixmap, 0x00FFFFFF).data
    return data[2], data[1], data[0]


def flash(d, caption, secs, size=None):
    """B restarts the segment's flash, whose ramp starts at a light grey over the whole
    background. Three times: once the window's top-left pixel is black, press B, and the
    pixel must turn grey within 5 s. The segment's own flash comes once in 13.7 s, so it
    cannot answer all three presses. With a size, the window is first resized to it, as
    a window manager would, unless it has it already, and must have it within SECS."""
    w = window_named(d, caption)
    if not w:
        sys.exit(f"xclient: no window named {caption!r}")
    if size:
        g = w.get_geometry()
        if (g.width, g.height) != size:
            w.configure(width=size[0], height=size[1])
            d.sync()
        deadline = time.monotonic() + secs
        while (g.width, g.height) != size:
            if time.monotonic() > deadline:
                sys.exit(f"xclient: the window is {g.width}x{g.height}, not {size[0]}x{size[1]}, after {secs} s")
            time.sleep(0.05)
            g = w.get_geometry()
    for press_no in range(3):
        deadline = time.monotonic() + secs
        while pixel(w, 0, 0) != (0, 0, 0):
            if time.monotonic() > deadline:
                sys.exit(f"xclient: the top-left pixel is {pixel(w, 0, 0)} before B, wanted black")
            time.sleep(0.02)
        press(d, "b")
        until = time.monotonic() + 5
        while True:
            r, g, b = pixel(w, 0, 0)
            if r == g == b and r > 0:
                break
            if time.monotonic() > until:
                sys.exit(f"xclient: no flash in the window within 5 s of B press {press_no + 1}")
            time.sleep(0.005)
    return 0


def wmstate(d, secs):
    """Without a window manager, a mapped window asks to change its full-screen state
    with a client message to the root window, which any client listening there sees."""
    net_wm_state = d.intern_atom("_NET_WM_STATE")
    fullscreen = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    print("ready", flush=True)
    deadline = time.monotonic() + secs
    while time.monotonic() < deadline:
        select.select([d], [], [], 0.1)
        while d.pending_events():
            e = d.next_event()
            if e.type == X.ClientMessage and e.client_type == net_wm_state:
                action, first, second = e.data[1][0:3]
                if fullscreen in (first, second):
                    print("fullscreen", 0 if action == 0 else 1, flush=True)
    return 0


def name_of(w):
    name = w.get_wm_name()
    return name.decode("latin-1") if isinstance(name, bytes) else name


def preroll(d, caption, secs):
    """Finds the black frame the show presents before its pre-roll by watching what is
    drawn into its windows. The platform may replace the first window it maps before it
    presents anything, and the server paints a new window once when it appears; so the
    black frame is the second burst of drawing into a window, and the pre-roll is the
    quiet after it, which lasts three seconds, where the frame loop draws every 16 ms."""
    burst_gap, quiet = 0.05, 0.3
    d.damage_query_version()
    damage_notify = d.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    print("ready", flush=True)
    deadline = time.monotonic() + secs
    shown = {}  # window id -> [window, bursts of drawing, time of the last drawing]
    target = None
    sent = None
    while time.monotonic() < deadline:
        select.select([d], [], [], 0.02)
        while d.pending_events():
            e = d.next_event()
            now = time.monotonic()
            if e.type == X.MapNotify and e.window.id not in shown:
                try:
                    if name_of(e.window) != caption:
                        continue
                    e.window.damage_create(damage.DamageReportRawRectangles)
                except error.BadWindow:
                    continue
                shown[e.window.id] = [e.window, 0, 0.0]
            elif e.type == X.DestroyNotify:
                shown.pop(e.window.id, None)
                if target is not None and e.window.id == target.id:
                    sys.exit("xclient: the window that got the requests went away before the show began")
            elif e.type == damage_notify and e.drawable.id in shown:
                entry = shown[e.drawable.id]
                if now - entry[2] > burst_gap:
                    entry[1] += 1
                entry[2] = now
                if target is not None and e.drawable.id == target.id:
                    print(round((sent - black) * 1000))
                    return 0
        now = time.monotonic()
        if target is None:
            for w, bursts, last in shown.values():
                if bursts >= 2 and now - last >= quiet:
                    focus = d.get_input_focus().focus
                    if focus != X.PointerRoot and getattr(focus, "id", None) != w.id:
                        sys.exit("xclient: the show's window does not have the keyboard")
                    target, black = w, last
                    press(d, "Escape")
                    close(d, w)
                    sent = time.monotonic()
                    try:
                        if lit(w):
                            sys.exit("xclient: the frame before the pre-roll is not black")
                    except (error.BadDrawable, error.BadMatch, error.BadWindow):
                        pass  # gone: told below
                    break
    sys.exit(f"xclient: no black frame and pre-roll in a window named {caption!r} within {secs} s"
             if target is None else f"xclient: the show did not begin within {secs} s")


def wait(d, what, caption, limit_ms, pid):
    """Polling from one client: a new interpreter for every poll costs more processor
    time than the show it waits for, on a busy machine. The screen is looked at only
    after something was drawn on it since the last look: through the pre-roll nothing is,
    and reading a whole black screen every few frames cost more than the show."""
    deadline = time.monotonic() + limit_ms / 1000
    if what == "lit":
        d.damage_query_version()
        damage_notify = d.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        root = d.screen().root
        watch = root.damage_create(damage.DamageReportNonEmpty)
        d.sync()
        drawn = True  # whatever was drawn before the watch began
        next_look = 0.0
    while True:
        if what == "find" and window_named(d, caption):
            return 0
        if what == "lit":
            while d.pending_events():
                drawn = d.next_event().type == damage_notify or drawn
            if drawn and time.monotonic() >= next_look:
                # Emptied before the look, so drawing during it is reported again. A look
                # at the whole screen costs more than a frame: five a second at most.
                drawn = False
                next_look = time.monotonic() + 0.2
                d.damage_subtract(watch)
                d.sync()
                if lit(root):
                    return 0
        if pid:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return 3
        if time.monotonic() > deadline:
            return 1
        if what == "lit":
            select.select([d], [], [], 0.05)
        else:
            time.sleep(0.05)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    d = display.Display()
    what = argv[1]
    if what == "find" and len(argv) == 3:
        return 0 if window_named(d, argv[2]) else 1
    if what == "key" and len(argv) == 3:
        press(d, argv[2])
        return 0
    if what == "close" and len(argv) == 3:
        w = window_named(d, argv[2])
        if not w:
            sys.exit(f"xclient: no window named {argv[2]!r}")
        close(d, w)
        return 0
    if what == "wait" and len(argv) == 6 and argv[2] in ("find", "lit"):
        return wait(d, argv[2], argv[3], int(argv[4]), int(argv[5]))
    if what == "lit" and len(argv) == 2:
        return 0 if lit(d.screen().root) else 1
    if what in ("flash", "size", "icon") and len(argv) >= 3:
        if what == "flash" and len(argv) in (4, 6):
            return flash(d, argv[2], float(argv[3]), tuple(map(int, argv[4:6])) or None)
        w = window_named(d, argv[2])
        if not w:
            sys.exit(f"xclient: no window named {argv[2]!r}")
        if what == "size" and len(argv) == 3:
            g = w.get_geometry()
            print(g.width, g.height)
            return 0
        if what == "icon" and len(argv) == 3:
            # Width, height, then width x height ARGB values; as many pictures as given.
            prop = w.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
            values = list(prop.value) if prop else []
            if not values:
                return 1
            while len(values) >= 2:
                width, height = values[0], values[1]
                print(f"{width}x{height}")
                values = values[2 + width * height:]
            return 0
    if what == "wmstate" and len(argv) == 3:
        return wmstate(d, float(argv[2]))
    if what == "preroll" and len(argv) == 4:
        return preroll(d, argv[2], float(argv[3]))
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
