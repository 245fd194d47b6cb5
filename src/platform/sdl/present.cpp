// Presenting the frame: to the renderer's texture, or scaled into the window's own
// surface where there is no graphics processor.
#include "platform/sdl/present.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/draw.h"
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
        const FitRect at = fit_frame(f.width, f.height, target->w, target->h);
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

