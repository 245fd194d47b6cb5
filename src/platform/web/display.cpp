// The browser's window: a canvas on the page, filled with one putImageData per frame.
// The page (page.js) hands itself to the module as Module.page; everything here asks it.
#include <emscripten.h>

#include "platform/platform.h"

namespace {

EM_JS(void, js_set_title, (const char* caption), { document.title = UTF8ToString(caption); });
EM_JS(void, js_hide_cursor, (), { Module.page.hideCursor(); });
EM_JS(int, js_canvas_width, (int native), { return Module.page.canvasSize(native)[0]; });
EM_JS(int, js_canvas_height, (int native), { return Module.page.canvasSize(native)[1]; });
EM_JS(void, js_open_canvas, (int width, int height), { Module.page.openCanvas(width, height); });
EM_JS(void, js_present, (const void* pixels, int width, int height),
      { Module.page.present(HEAPU8, pixels, width, height); });

// The frame lives for the whole run, as the show's surface does on the desktop, but for
// a native one, made anew when the page changes size.
Frame frame;
bool native = false;

bool page_size(int& width, int& height)
{
    width = js_canvas_width(1);
    height = js_canvas_height(1);
    return width >= 1 && height >= 1;
}

}  // namespace

void show_failure(const std::string&) {}

bool init_media(std::string&) { return true; }

void hide_cursor() { js_hide_cursor(); }

bool open_display(const char* caption, const DisplayRequest& request, Surface& screen, std::string& error)
{
    js_set_title(caption);
    // Native: the page's size in device pixels, the design frame drawn through the view.
    // Otherwise the design frame itself, which the browser scales to the page.
    native = request.native;
    int width = FRAME_WIDTH, height = FRAME_HEIGHT;
    if (native && !page_size(width, height)) {
        error = "the page has no size";
        return false;
    }
    frame = make_show_frame(width, height);
    js_open_canvas(width, height);
    screen = frame.surface;
    return true;
}

// A frame of the design size is the browser's to scale; a native one follows the page
// (a window resized, a phone turned), which keeps it in the pixels the capture draws at
// that size.
bool display_resized(Surface& screen)
{
    int width = 0, height = 0;
    if (!native || !page_size(width, height) || (width == frame.surface.width && height == frame.surface.height))
        return false;
    frame = make_show_frame(width, height);
    js_open_canvas(width, height);
    screen = frame.surface;
    return true;
}

// Full screen belongs to the page: the browser leaves it on Escape, and that ends the show.
void toggle_fullscreen() {}

// The pixels are in the canvas's own byte order (see surface.h), rows packed, alpha 255.
void present(Surface& screen) { js_present(screen.pixels, screen.width, screen.height); }
