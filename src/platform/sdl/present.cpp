// Presenting the frame: to the renderer's texture, or scaled into the window's own
// surface where there is no graphics processor.
#include "platform/sdl/present.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixels/draw.h"
#include "pixels/resample.h"
#include "platform/platform.h"
#include "platform/sdl/window.h"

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

}  // namespace

void scale_frame(const Surface& frame, Surface& target)
{
    const Letterbox at = letterbox(frame.width, frame.height, target.width, target.height);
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
                std::memcpy(out, src, std::size_t(frame.width) * 4);
            } else if (k == 2) {
                for (int x = 0; x < frame.width; ++x) {
                    const std::uint64_t pair = src[x] | std::uint64_t(src[x]) << 32;
                    std::memcpy(out + 2 * x, &pair, sizeof pair);
                }
            } else {
                for (int x = 0; x < frame.width; ++x) std::fill(out + x * k, out + x * k + k, src[x]);
            }
            for (int r = 1; r < k; ++r) std::memcpy(pixel_row(target, at.y + y * k + r) + at.x, out, std::size_t(at.w) * 4);
        }
        return;
    }
    if (at.w < frame.width) {
        // Smaller than the frame: nearest pixels would drop whole rows and columns, and
        // one-pixel lines with them; averaging the area keeps every line, dimmed.
        area_average(frame, target, at.x, at.y, at.w, at.h);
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
    SDL_Surface* target = SDL_GetWindowSurface(desktop.window);
    if (!target) return;
    const Uint32 format = target->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        SDL_LockSurface(target);
        Surface t{static_cast<std::uint32_t*>(target->pixels), target->w, target->h, target->pitch};
        scale_frame(desktop.frame.surface, t);
        SDL_UnlockSurface(target);
    } else {
        // A window of another depth: the blitter converts as it scales.
        const Surface& f = desktop.frame.surface;
        const Letterbox at = letterbox(f.width, f.height, target->w, target->h);
        SDL_Rect rect{at.x, at.y, at.w, at.h};
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        static SDL_Surface* kept = nullptr;
        SDL_Surface* from = xrgb_view(f, kept);
        if (from) SDL_BlitScaled(from, nullptr, target, &rect);
    }
    SDL_UpdateWindowSurface(desktop.window);
}

}  // namespace

void present(Surface& screen)
{
    if (desktop.direct) {
        if (SDL_UpdateWindowSurface(desktop.window) == 0) return;
        // The window's surface went stale (the window changed size under us): keep the
        // frame in pixels of our own from now on, same size, same view, so nothing
        // drawn or prepared for it changes, and scale it into the window's new surface.
        desktop.direct = false;
        desktop.frame = make_frame(screen.width, screen.height);
        for (int y = 0; y < screen.height; ++y)
            std::memcpy(pixel_row(desktop.frame.surface, y), pixel_row(screen, y), std::size_t(screen.width) * 4);
        Surface moved = screen;
        moved.pixels = desktop.frame.surface.pixels;
        moved.pitch = desktop.frame.surface.pitch;
        screen = moved;
    }
    if (!desktop.renderer) {
        present_to_window_surface();
        return;
    }
    SDL_UpdateTexture(desktop.texture, nullptr, screen.pixels, screen.pitch);
    SDL_RenderClear(desktop.renderer);
    SDL_RenderCopy(desktop.renderer, desktop.texture, nullptr, nullptr);
    SDL_RenderPresent(desktop.renderer);
}

