#include "platform/display.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/stderr_capture.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Surface* frame_surface = nullptr;  // owns the frame's pixels, lets pictures blit onto it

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

bool open_display(const char* caption, Surface& screen, std::string& error)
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
    // The window is made the monitor's size from the start: where no window manager
    // handles the full-screen request, a frame-sized window would hang off the screen.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
        desktop.w = FRAME_WIDTH;
        desktop.h = FRAME_HEIGHT;
    }
    window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.w, desktop.h,
                              SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    frame_surface = SDL_CreateRGBSurfaceWithFormat(0, FRAME_WIDTH, FRAME_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!frame_surface) {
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
    if (renderer) {
        // Whatever the monitor, the frame keeps its aspect, letterboxed.
        SDL_RenderSetLogicalSize(renderer, FRAME_WIDTH, FRAME_HEIGHT);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH,
                                    FRAME_HEIGHT);
    }
    if (renderer ? !texture : !SDL_GetWindowSurface(window)) {
        error = SDL_GetError();
        return false;
    }
    screen = {static_cast<std::uint32_t*>(frame_surface->pixels), frame_surface->w, frame_surface->h,
              frame_surface->pitch, frame_surface};
    return true;
}

namespace {

// The frame onto the window's surface: one plain copy when the window is the frame's
// size, otherwise scaled to fit with the aspect kept and black bars around it.
void present_to_window_surface()
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const Uint32 format = target->format->format;
    const bool same_layout = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (target->w == FRAME_WIDTH && target->h == FRAME_HEIGHT && same_layout) {
        // The frame's pixels are 0xFFRRGGBB, already the window's layout: copy the rows.
        SDL_LockSurface(target);
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            SDL_memcpy(static_cast<Uint8*>(target->pixels) + y * target->pitch,
                       static_cast<const Uint8*>(frame_surface->pixels) + y * frame_surface->pitch, FRAME_WIDTH * 4);
        SDL_UnlockSurface(target);
    } else if (target->w == FRAME_WIDTH && target->h == FRAME_HEIGHT) {
        SDL_BlitSurface(frame_surface, nullptr, target, nullptr);
    } else {
        SDL_Rect at{0, 0, target->w, target->h};
        if (target->w * FRAME_HEIGHT > target->h * FRAME_WIDTH) at.w = target->h * FRAME_WIDTH / FRAME_HEIGHT;
        else at.h = target->w * FRAME_HEIGHT / FRAME_WIDTH;
        at.x = (target->w - at.w) / 2;
        at.y = (target->h - at.h) / 2;
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitScaled(frame_surface, nullptr, target, &at);
    }
    SDL_UpdateWindowSurface(window);
}

}  // namespace

void present(const Surface& screen)
{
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
        if (e.type == SDL_QUIT) in.quit = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) in.quit = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_b) in.restart = true;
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

FrameClock make_frame_clock()
{
    const long long now = now_ns();
    return {now, 0, now / 1000000};
}

int clock_tick(FrameClock& clock, int rate)
{
    const long long period = 1000000000LL / rate;
    // Deadlines advance by whole periods, so the rate holds on average without drift;
    // after a frame later than a period the schedule starts again from now rather than
    // letting frames run fast to catch up. An absolute sleep wakes within tens of
    // microseconds of the deadline, with no busy waiting.
    const long long due = clock.due_ns ? clock.due_ns : clock.created_ns + period;
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
    const long long now = now_ns();
    clock.due_ns = now - due > period ? now + period : due + period;
    // Whole milliseconds from one monotonic reading: summed over many calls nothing is lost.
    const long long ms = now / 1000000;
    const int elapsed = static_cast<int>(ms - clock.last_ms);
    clock.last_ms = ms;
    return elapsed;
}
