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
    window = SDL_CreateWindow(caption, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, FRAME_WIDTH, FRAME_HEIGHT,
                              SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = SDL_GetError();
        return false;
    }
    // Whatever the monitor, the frame keeps its aspect, letterboxed.
    SDL_RenderSetLogicalSize(renderer, FRAME_WIDTH, FRAME_HEIGHT);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH,
                                FRAME_HEIGHT);
    frame_surface = SDL_CreateRGBSurfaceWithFormat(0, FRAME_WIDTH, FRAME_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!texture || !frame_surface) {
        error = SDL_GetError();
        return false;
    }
    screen = {static_cast<std::uint32_t*>(frame_surface->pixels), frame_surface->w, frame_surface->h,
              frame_surface->pitch, frame_surface};
    return true;
}

void present(const Surface& screen)
{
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
