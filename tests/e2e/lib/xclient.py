"""What the end-to-end scripts do to the X server, as a viewer and a window manager would.

Usage (DISPLAY set):
  xclient.py find CAPTION          exit 0 when a mapped top-level window has exactly this name
  xclient.py key KEYSYM            press and release a key (XTEST), as typed
  xclient.py close CAPTION         send the window a close request (WM_DELETE_WINDOW)
  xclient.py lit                   exit 0 when some pixel of the screen is not black
  xclient.py preroll CAPTION SECS  wait up to SECS for the window, then press Escape and
                                   send a close request at once; prints the milliseconds
                                   from seeing the window to both having reached the server
Exit 1, with a message, on bad usage or a missing window; find and lit exit 1 silently
when the condition does not hold.
"""
import sys
import time

from Xlib import X, XK, display, error, protocol
from Xlib.ext import xtest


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


def lit(d):
    root = d.screen().root
    g = root.get_geometry()
    rows = 108  # a few megabytes per reply at most
    for y in range(0, g.height, rows):
        data = root.get_image(0, y, g.width, min(rows, g.height - y), X.ZPixmap, 0x00FFFFFF).data
        if data.count(0) != len(data):
            return True
    return False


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
    if what == "lit" and len(argv) == 2:
        return 0 if lit(d) else 1
    if what == "preroll" and len(argv) == 4:
        deadline = time.monotonic() + float(argv[3])
        while not (w := window_named(d, argv[2])):
            if time.monotonic() > deadline:
                sys.exit(f"xclient: no window named {argv[2]!r} within {argv[3]} s")
            time.sleep(0.02)
        seen = time.monotonic()
        press(d, "Escape")
        close(d, w)
        print(round((time.monotonic() - seen) * 1000))
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
