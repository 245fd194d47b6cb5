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

// The frame lives for the whole run, as the show's surface does on the desktop.
Frame frame;

}  // namespace

void show_failure(const std::string&) {}

bool init_media(std::string&) { return true; }

void hide_cursor() { js_hide_cursor(); }

bool open_display(const char* caption, const DisplayRequest& request, Surface& screen, std::string& error)
{
    js_set_title(caption);
    // Native: the page's size in device pixels, the design frame drawn through the view.
    // Otherwise the design frame itself, which the browser scales to the page.
    const int width = request.native ? js_canvas_width(1) : FRAME_WIDTH;
    const int height = request.native ? js_canvas_height(1) : FRAME_HEIGHT;
    if (width < 1 || height < 1) {
        error = "the page has no size";
        return false;
    }
    frame = make_show_frame(width, height);
    js_open_canvas(width, height);
    screen = frame.surface;
    return true;
}

// Full screen belongs to the page: the browser leaves it on Escape, and that ends the show.
void toggle_fullscreen() {}

// The pixels are in the canvas's own byte order (see surface.h), rows packed, alpha 255.
void present(Surface& screen) { js_present(screen.pixels, screen.width, screen.height); }
