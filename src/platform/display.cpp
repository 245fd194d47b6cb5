#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <thread>

#include "platform/stderr_capture.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Surface* frame_surface = nullptr;  // owns the frame's pixels, lets pictures blit onto it
// Drawing straight into the window's own surface: a native frame without a graphics
// processor, where any copy of a 4K frame would cost what the window system's update does.
bool direct = false;

// True when the renderer just made is OpenGL served by a rasteriser that runs on the
// processor (as on machines without a graphics driver, or under a virtual X server).
bool renders_on_cpu()
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return SDL_strstr(n, "llvmpipe") || SDL_strstr(n, "softpipe") || SDL_strstr(n, "Software Rasterizer") ||
           SDL_strstr(n, "SWR");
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
        window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH, WINDOW_HEIGHT,
                                  SDL_WINDOW_RESIZABLE);
    } else {
        // The window is made the monitor's size from the start: where no window manager
        // handles the full-screen request, a frame-sized window would hang off the screen.
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
            desktop.w = FRAME_WIDTH;
            desktop.h = FRAME_HEIGHT;
        }
        window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.w, desktop.h,
                                  SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer && renders_on_cpu()) {
        // An OpenGL driver that rasterises on the processor costs most of a core to
        // scale one frame. Without a graphics processor the frame goes straight to the
        // window's own surface instead, which must not go through that driver either.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // The frame: 1920x1080, scaled at every present; or, asked for, the window's own
    // pixels, so that presenting is a plain copy.
    int w = FRAME_WIDTH, h = FRAME_HEIGHT;
    if (request.native) {
        if (renderer) SDL_GetRendererOutputSize(renderer, &w, &h);
        else SDL_GetWindowSize(window, &w, &h);
        if (w <= 0 || h <= 0) {
            w = FRAME_WIDTH;
            h = FRAME_HEIGHT;
        }
    }
    SDL_Surface* own = renderer || !request.native || request.window ? nullptr : SDL_GetWindowSurface(window);
    if (own && (own->format->format == SDL_PIXELFORMAT_RGB888 || own->format->format == SDL_PIXELFORMAT_ARGB8888) &&
        !SDL_MUSTLOCK(own)) {
        direct = true;
        SDL_FillRect(own, nullptr, 0);
        screen = {static_cast<std::uint32_t*>(own->pixels), own->w, own->h, own->pitch, own};
        set_view(screen);
        return true;
    }
    frame_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!frame_surface) {
        error = SDL_GetError();
        return false;
    }
    // The frame is opaque: copying it must not blend every pixel, which costs 3 to 4
    // times as much as the copy itself.
    SDL_SetSurfaceBlendMode(frame_surface, SDL_BLENDMODE_NONE);
    SDL_FillRect(frame_surface, nullptr, 0xFF000000u);
    if (renderer) {
        // Whatever the monitor, the frame keeps its aspect, letterboxed.
        SDL_RenderSetLogicalSize(renderer, w, h);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    if (renderer ? !texture : !SDL_GetWindowSurface(window)) {
        error = SDL_GetError();
        return false;
    }
    screen = {static_cast<std::uint32_t*>(frame_surface->pixels), frame_surface->w, frame_surface->h,
              frame_surface->pitch, frame_surface};
    set_view(screen);
    return true;
}

void toggle_fullscreen()
{
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

namespace {

// A Surface's pixels seen by the blitter as 0x00RRGGBB, which is how both the frame and
// a 32-bit window lay them out; the top byte is never read. Kept while the pixels stay,
// so the blitter keeps its mapping from one frame to the next.
SDL_Surface* xrgb_view(const Surface& s, SDL_Surface*& kept)
{
    if (kept && kept->pixels == s.pixels && kept->w == s.width && kept->h == s.height && kept->pitch == s.pitch)
        return kept;
    SDL_FreeSurface(kept);
    kept = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch, SDL_PIXELFORMAT_RGB888);
    if (kept) SDL_SetSurfaceBlendMode(kept, SDL_BLENDMODE_NONE);
    return kept;
}

void fill_rows(Surface& t, int x, int y, int w, int h)
{
    for (int row = y; row < y + h; ++row) std::fill(pixel_row(t, row) + x, pixel_row(t, row) + x + w, 0xFF000000u);
}

// The source pixels that output pixel i of n covers when m of them shrink to n, and how
// much of each: weights in 1/256, adding up to 256 for every output pixel. Every output
// pixel gets the same number of taps, padded with weights of 0, so the loops over them
// have a fixed length.
struct Taps {
    int count = 0;
    std::vector<int> first;             // first source pixel of each output pixel
    std::vector<std::uint32_t> weight;  // count weights per output pixel
};

Taps area_taps(int m, int n)
{
    Taps t;
    // Output pixel i covers [i * m / n, (i + 1) * m / n) of the source, in 1/n units.
    for (int i = 0; i < n; ++i) {
        const long long a = 1LL * i * m, b = 1LL * (i + 1) * m;
        t.count = std::max(t.count, static_cast<int>((b - 1) / n - a / n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const long long a = 1LL * i * m, b = 1LL * (i + 1) * m;
        const int first = static_cast<int>(a / n), last = static_cast<int>((b - 1) / n);
        // Padding goes after the covered pixels, or before them at the source's end.
        const int start = std::min(first, m - t.count);
        t.first.push_back(start);
        std::uint32_t given = 0;
        for (int k = start; k < start + t.count; ++k) {
            std::uint32_t w = 0;
            if (k >= first && k <= last) {
                const long long lo = std::max(a, 1LL * k * n), hi = std::min(b, 1LL * (k + 1) * n);
                w = k == last ? 256 - given : static_cast<std::uint32_t>((hi - lo) * 256 / m);
            }
            t.weight.push_back(w);
            given += w;
        }
    }
    return t;
}

// Sum of weighted pixels, all four channels at once: red and blue in one word, alpha and
// green in another, each lane 16 bits, which holds 255 * 256.
template <int N>
inline std::uint32_t blend_taps(const std::uint32_t* px, const std::uint32_t* w, int n)
{
    const int count = N ? N : n;
    std::uint32_t rb = 0x00800080u, ag = 0x00800080u;  // rounding
    for (int k = 0; k < count; ++k) {
        rb += (px[k] & 0x00FF00FFu) * w[k];
        ag += ((px[k] >> 8) & 0x00FF00FFu) * w[k];
    }
    return ((rb >> 8) & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

template <int N>
void shrink_row(const std::uint32_t* src, std::uint32_t* out, int n, const Taps& t)
{
    for (int x = 0; x < n; ++x) out[x] = blend_taps<N>(src + t.first[x], t.weight.data() + std::size_t(x) * t.count, t.count);
}

// The frame averaged down into the rectangle `at` of the target: across each row first,
// into a buffer of at.w x frame.height, then down each column.
void shrink_area(const Surface& frame, Surface& target, const FitRect& at)
{
    static Taps across, down;
    static int made_for[4] = {};  // the sizes the taps were made for
    static std::vector<std::uint32_t> rows;
    const int sizes[4] = {frame.width, at.w, frame.height, at.h};
    if (!std::equal(sizes, sizes + 4, made_for)) {
        across = area_taps(frame.width, at.w);
        down = area_taps(frame.height, at.h);
        std::copy(sizes, sizes + 4, made_for);
    }
    rows.resize(std::size_t(at.w) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* src = pixel_row(frame, y);
        std::uint32_t* out = rows.data() + std::size_t(y) * at.w;
        switch (across.count) {  // the common shrinks, with loops the compiler unrolls
        case 2: shrink_row<2>(src, out, at.w, across); break;
        case 3: shrink_row<3>(src, out, at.w, across); break;
        default: shrink_row<0>(src, out, at.w, across); break;
        }
    }
    // Down the columns a whole row at a time, so every pass reads memory in order.
    static std::vector<std::uint32_t> rb, ag;
    rb.resize(std::size_t(at.w));
    ag.resize(std::size_t(at.w));
    for (int y = 0; y < at.h; ++y) {
        std::fill(rb.begin(), rb.end(), 0x00800080u);
        std::fill(ag.begin(), ag.end(), 0x00800080u);
        for (int k = 0; k < down.count; ++k) {
            const std::uint32_t* row = rows.data() + std::size_t(down.first[y] + k) * at.w;
            const std::uint32_t w = down.weight[std::size_t(y) * down.count + k];
            if (w == 0) continue;
            for (int x = 0; x < at.w; ++x) {
                rb[x] += (row[x] & 0x00FF00FFu) * w;
                ag[x] += ((row[x] >> 8) & 0x00FF00FFu) * w;
            }
        }
        std::uint32_t* out = pixel_row(target, at.y + y) + at.x;
        for (int x = 0; x < at.w; ++x) out[x] = ((rb[x] >> 8) & 0x00FF00FFu) | (ag[x] & 0xFF00FF00u);
    }
}

}  // namespace

FitRect fit_frame(int frame_w, int frame_h, int target_w, int target_h)
{
    FitRect r{0, 0, target_w, target_h};
    if (1LL * target_w * frame_h > 1LL * target_h * frame_w) r.w = static_cast<int>(1LL * target_h * frame_w / frame_h);
    else r.h = static_cast<int>(1LL * target_w * frame_h / frame_w);
    r.x = (target_w - r.w) / 2;
    r.y = (target_h - r.h) / 2;
    return r;
}

void scale_frame(const Surface& frame, Surface& target)
{
    const FitRect at = fit_frame(frame.width, frame.height, target.width, target.height);
    // The bars only: the picture covers the rest.
    fill_rows(target, 0, 0, target.width, at.y);
    fill_rows(target, 0, at.y + at.h, target.width, target.height - at.y - at.h);
    fill_rows(target, 0, at.y, at.x, at.h);
    fill_rows(target, at.x + at.w, at.y, target.width - at.x - at.w, at.h);
    const int k = at.w / frame.width;
    if (k >= 1 && at.w == k * frame.width && at.h == k * frame.height) {
        // A whole-number ratio: every frame pixel becomes a k x k block, as sharp as the
        // frame itself. One row is widened, then copied down k - 1 times.
        for (int y = 0; y < frame.height; ++y) {
            const std::uint32_t* src = pixel_row(frame, y);
            std::uint32_t* out = pixel_row(target, at.y + y * k) + at.x;
            if (k == 1) {
                std::copy(src, src + frame.width, out);
            } else if (k == 2) {
                for (int x = 0; x < frame.width; ++x) {
                    const std::uint64_t pair = src[x] | std::uint64_t(src[x]) << 32;
                    std::memcpy(out + 2 * x, &pair, sizeof pair);
                }
            } else {
                for (int x = 0; x < frame.width; ++x) std::fill(out + x * k, out + x * k + k, src[x]);
            }
            for (int r = 1; r < k; ++r) std::copy(out, out + at.w, pixel_row(target, at.y + y * k + r) + at.x);
        }
        return;
    }
    if (at.w < frame.width) {
        // Smaller than the frame: nearest pixels would drop whole rows and columns, and
        // one-pixel lines with them; averaging the area keeps every line, dimmed.
        shrink_area(frame, target, at);
        return;
    }
    // Larger, at another ratio: the platform's nearest-pixel stretch, blending off. Its
    // linear stretch measured 4 to 12 times slower, too slow at 2560x1440 and up.
    static SDL_Surface* from = nullptr;
    static SDL_Surface* to = nullptr;
    SDL_Surface* src = xrgb_view(frame, from);
    SDL_Surface* dst = xrgb_view(target, to);
    if (!src || !dst) return;
    SDL_Rect rect{at.x, at.y, at.w, at.h};
    SDL_BlitScaled(src, nullptr, dst, &rect);
}

namespace {

// The frame onto the window's surface, scaled to fit with the aspect kept and black
// bars around it.
void present_to_window_surface()
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const Uint32 format = target->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        SDL_LockSurface(target);
        Surface t{static_cast<std::uint32_t*>(target->pixels), target->w, target->h, target->pitch};
        const Surface frame{static_cast<std::uint32_t*>(frame_surface->pixels), frame_surface->w, frame_surface->h,
                            frame_surface->pitch};
        scale_frame(frame, t);
        SDL_UnlockSurface(target);
    } else {
        // A window of another depth: the blitter converts as it scales.
        const FitRect at = fit_frame(frame_surface->w, frame_surface->h, target->w, target->h);
        SDL_Rect rect{at.x, at.y, at.w, at.h};
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitScaled(frame_surface, nullptr, target, &rect);
    }
    SDL_UpdateWindowSurface(window);
}

}  // namespace

void present(Surface& screen)
{
    if (direct) {
        if (SDL_UpdateWindowSurface(window) == 0) return;
        // The window's surface went stale (the window changed size under us): keep the
        // frame in a surface of our own from now on, same size, same view, so nothing
        // drawn or prepared for it changes, and scale it into the window's new surface.
        direct = false;
        frame_surface = SDL_CreateRGBSurfaceWithFormat(0, screen.width, screen.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!frame_surface) return;
        SDL_SetSurfaceBlendMode(frame_surface, SDL_BLENDMODE_NONE);
        for (int y = 0; y < screen.height; ++y)
            SDL_memcpy(static_cast<Uint8*>(frame_surface->pixels) + y * frame_surface->pitch, pixel_row(screen, y),
                       static_cast<std::size_t>(screen.width) * 4);
        Surface moved = screen;
        moved.pixels = static_cast<std::uint32_t*>(frame_surface->pixels);
        moved.pitch = frame_surface->pitch;
        moved.native = frame_surface;
        screen = moved;
    }
    if (!renderer) {
        present_to_window_surface();
        return;
    }
    SDL_UpdateTexture(texture, nullptr, screen.pixels, screen.pitch);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

Input poll_input()
{
    Input in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A held key repeats its key-down; only the press itself counts, so holding B
        // runs the flash once instead of restarting it over and over.
        const bool pressed = e.type == SDL_KEYDOWN && !e.key.repeat;
        if (e.type == SDL_QUIT) in.quit = true;
        else if (pressed && e.key.keysym.sym == SDLK_ESCAPE) in.quit = true;
        else if (pressed && e.key.keysym.sym == SDLK_b) in.restart = true;
        else if (pressed && e.key.keysym.sym == SDLK_F11) in.toggle_fullscreen = true;
    }
    return in;
}

void discard_input()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

namespace {

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FrameClock make_frame_clock() { return make_frame_clock_at(now_ns()); }

FrameClock make_frame_clock_at(long long now)
{
    FrameClock c;
    c.created_ns = now;
    c.last_ms = now / 1000000;
    return c;
}

namespace {

// Rounded up, so that rate periods never add up to less than a second.
long long period_ns(int rate) { return (1000000000LL + rate - 1) / rate; }

}  // namespace

long long clock_wait_until(const FrameClock& clock, int rate)
{
    rate = std::clamp(rate, 1, MAX_RATE);
    long long until = clock.due_ns ? clock.due_ns : clock.created_ns + period_ns(rate);
    if (clock.calls >= rate) until = std::max(until, clock.recent_ns[(clock.calls - rate) % MAX_RATE] + 1000000000LL);
    return until;
}

int clock_returned(FrameClock& clock, int rate, long long now)
{
    rate = std::clamp(rate, 1, MAX_RATE);
    const long long period = period_ns(rate);
    const long long due = clock.due_ns ? clock.due_ns : clock.created_ns + period;
    clock.due_ns = now - due > LATE_NS ? now + period : due + period;
    clock.recent_ns[clock.calls % MAX_RATE] = now;
    // Counted on past the ring's length only as far as the ring index and "a full ring" need.
    if (++clock.calls >= 2 * MAX_RATE) clock.calls -= MAX_RATE;
    // Whole milliseconds from one monotonic reading: summed over many calls nothing is lost.
    const long long ms = now / 1000000;
    const int elapsed = static_cast<int>(ms - clock.last_ms);
    clock.last_ms = ms;
    return elapsed;
}

int clock_tick(FrameClock& clock, int rate)
{
    const long long until = clock_wait_until(clock, rate);
    // An absolute sleep wakes within tens of microseconds of the moment, with no busy waiting.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until)));
    return clock_returned(clock, rate, now_ns());
}
