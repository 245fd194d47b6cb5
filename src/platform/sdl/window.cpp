// Opening the desktop window and choosing how frames reach it.
#include "platform/sdl/window.h"

#include <SDL_image.h>
#include <SDL_syswm.h>

#include <filesystem>

#ifdef ZORVANE_X11
#include <X11/Xlib.h>
#endif

#include "pixels/draw.h"
#include "platform/platform.h"
#include "platform/sdl/stderr_capture.h"
#include "platform/sdl/window_icon.h"

DesktopWindow desktop;

namespace {

// True when the renderer just made is OpenGL served by a rasteriser that runs on the
// processor (as on machines without a graphics driver, or under a virtual X server).
bool renders_on_cpu()
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(desktop.renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return SDL_strstr(n, "llvmpipe") || SDL_strstr(n, "softpipe") || SDL_strstr(n, "Software Rasterizer") ||
           SDL_strstr(n, "SWR");
}

// The window's icon, for the task bar and the window list. A window without one still
// plays the show.
void set_window_icon()
{
    SDL_Surface* icon = IMG_Load_RW(SDL_RWFromConstMem(WINDOW_ICON_PNG, static_cast<int>(WINDOW_ICON_PNG_SIZE)), 1);
    if (!icon) return;
    SDL_SetWindowIcon(desktop.window, icon);
    SDL_FreeSurface(icon);
}

// Where no graphics device is there for OpenGL to drive (no DRM device, no device of
// NVIDIA's driver), any OpenGL renderer rasterises on the processor, and presenting goes
// to the window's own surface: no renderer need be made and thrown away to find that out
// (it cost about 300 ms of start-up, and the driver's memory stayed behind).
bool no_graphics_device()
{
#ifdef __linux__
    std::error_code ec;
    return !std::filesystem::exists("/dev/dri", ec) && !std::filesystem::exists("/dev/nvidiactl", ec);
#else
    return false;
#endif
}

// The window black at once, rather than showing what lay beneath it until the first
// frame: pictures and the track load after the display opens.
void paint_black()
{
    if (desktop.renderer) {
        SDL_SetRenderDrawColor(desktop.renderer, 0, 0, 0, 255);
        SDL_RenderClear(desktop.renderer);
        SDL_RenderPresent(desktop.renderer);
        return;
    }
    SDL_Surface* own = SDL_GetWindowSurface(desktop.window);
    if (!own) return;
    SDL_FillRect(own, nullptr, SDL_MapRGB(own->format, 0, 0, 0));
    SDL_UpdateWindowSurface(desktop.window);
}

}  // namespace

bool init_media(std::string& error)
{
    StderrCapture quiet = capture_stderr();  // display back ends that are absent complain here
    const bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    release_stderr(quiet);
    if (!ok) error = SDL_GetError();
    return ok;
}

void hide_cursor() { SDL_ShowCursor(SDL_DISABLE); }

void show_failure(const std::string& message)
{
    const char* off = SDL_getenv("ZORVANE_NO_MESSAGE_BOX");
    if (off && !SDL_strcmp(off, "1")) return;
    // Without a display to show it on this fails at once, and stderr has said it.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "zorvane", message.c_str(), desktop.window);
}

bool open_display(const char* caption, const DisplayRequest& request, Surface& screen, std::string& error)
{
    // With no screen to reach, the platform falls back to drivers that show nothing; the
    // show would then play blind. Those count as no display unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) &&
        !(asked && !SDL_strcasecmp(asked, driver))) {
        error = "no screen found (is DISPLAY set?)";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (request.window) {
        desktop.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                                          WINDOW_HEIGHT, SDL_WINDOW_RESIZABLE);
    } else {
        // The window is made the monitor's size from the start: where no window manager
        // handles the full-screen request, a frame-sized window would hang off the screen.
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
            mode.w = FRAME_WIDTH;
            mode.h = FRAME_HEIGHT;
        }
        desktop.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mode.w, mode.h,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!desktop.window) {
        error = SDL_GetError();
        return false;
    }
    set_window_icon();
    if (no_graphics_device()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    else desktop.renderer = SDL_CreateRenderer(desktop.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (desktop.renderer && renders_on_cpu()) {
        // An OpenGL driver that rasterises on the processor costs most of a core to
        // scale one frame. Without a graphics processor the frame goes straight to the
        // window's own surface instead, which must not go through that driver either.
        SDL_DestroyRenderer(desktop.renderer);
        desktop.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // The frame: 1920x1080, scaled at every present; or, asked for, the window's own
    // pixels, so that presenting is a plain copy.
    int w = FRAME_WIDTH, h = FRAME_HEIGHT;
    if (request.native) {
        if (desktop.renderer) SDL_GetRendererOutputSize(desktop.renderer, &w, &h);
        else SDL_GetWindowSize(desktop.window, &w, &h);
        if (w <= 0 || h <= 0) {
            w = FRAME_WIDTH;
            h = FRAME_HEIGHT;
        }
    }
    SDL_Surface* own =
        desktop.renderer || !request.native || request.window ? nullptr : SDL_GetWindowSurface(desktop.window);
    if (own && (own->format->format == SDL_PIXELFORMAT_RGB888 || own->format->format == SDL_PIXELFORMAT_ARGB8888) &&
        !SDL_MUSTLOCK(own)) {
        desktop.direct = true;
        paint_black();
        screen = Surface{};
        screen.pixels = static_cast<std::uint32_t*>(own->pixels);
        screen.width = own->w;
        screen.height = own->h;
        screen.pitch = own->pitch;
        set_view(screen);
        return true;
    }
    desktop.frame = make_frame(w, h);
    if (desktop.renderer) {
        // Whatever the monitor, the frame keeps its aspect, letterboxed.
        SDL_RenderSetLogicalSize(desktop.renderer, w, h);
        desktop.texture = SDL_CreateTexture(desktop.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    if (desktop.renderer ? !desktop.texture : !SDL_GetWindowSurface(desktop.window)) {
        error = SDL_GetError();
        return false;
    }
    paint_black();
    screen = desktop.frame.surface;
    set_view(screen);
    return true;
}

// The frame keeps its size: a window of another size scales it at each present.
bool display_resized(Surface&) { return false; }

namespace {

SDL_Rect windowed{};  // where the window was before it went full screen

// Full screen is asked of the window manager. Without one nobody answers: the platform
// takes the window for full screen (or back at its size) while the X window keeps its
// place and size, and every frame lands shifted in it. There the window is placed as a
// window manager would have placed it.
void place_without_window_manager(const SDL_Rect& r)
{
#ifdef ZORVANE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(desktop.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    // A window manager that keeps to the desktop's conventions says it is there on the root.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* value = nullptr;
    const bool managed = check != None &&
                         XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                                            &items, &left, &value) == Success &&
                         items > 0;
    if (value) XFree(value);
    if (managed) return;
    XMoveResizeWindow(d, info.info.x11.window, r.x, r.y, unsigned(r.w), unsigned(r.h));
    XSync(d, False);
#else
    (void)r;
#endif
}

}  // namespace

void toggle_fullscreen()
{
    const bool full = SDL_GetWindowFlags(desktop.window) & SDL_WINDOW_FULLSCREEN;
    if (!full) {
        SDL_GetWindowPosition(desktop.window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(desktop.window, &windowed.w, &windowed.h);
    }
    SDL_SetWindowFullscreen(desktop.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(desktop.window), &screen) != 0) return;
    place_without_window_manager(full ? windowed : screen);
}
