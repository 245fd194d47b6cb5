#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/stderr_capture.h"

namespace {

SDL_Surface* wrap(Surface& s)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                              SDL_PIXELFORMAT_ARGB8888);
}

void find_open_box(Picture& p)
{
    p.open_x0 = p.open_y0 = p.open_x1 = p.open_y1 = 0;
    if (!p.alpha) return;
    SDL_Surface* s = p.image;
    int x0 = s->w, y0 = s->h, x1 = 0, y1 = 0;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] >> 24) == 0xFF) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
    }
    SDL_UnlockSurface(s);
    if (x0 < x1) {
        p.open_x0 = x0;
        p.open_y0 = y0;
        p.open_x1 = x1;
        p.open_y1 = y1;
    }
}

void prepare(Picture& p)
{
    find_open_box(p);
    SDL_SetSurfaceBlendMode(p.image, p.alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    // Run-length encoding lets the blitter skip transparent runs and copy opaque ones whole.
    if (p.alpha) SDL_SetSurfaceRLE(p.image, 1);
}

}  // namespace

bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error)
{
    StderrCapture quiet = capture_stderr();
    SDL_Surface* decoded = IMG_Load(path.c_str());
    const std::string said = release_stderr(quiet);
    if (!decoded) {
        error = IMG_GetError();
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!converted) {
        error = SDL_GetError();
        return false;
    }
    if (!alpha) {
        // Opaque: the copy replaces what lies beneath, whatever alpha the file held.
        SDL_LockSurface(converted);
        for (int y = 0; y < converted->h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(converted->pixels) +
                                                         y * converted->pitch);
            for (int x = 0; x < converted->w; ++x) row[x] |= 0xFF000000u;
        }
        SDL_UnlockSurface(converted);
    }
    out.image = converted;
    out.alpha = alpha;
    prepare(out);
    return true;
}

Picture picture_from_pixels(const std::uint32_t* argb, int width, int height, bool alpha)
{
    Picture p;
    p.image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < height; ++y)
        SDL_memcpy(static_cast<std::uint8_t*>(p.image->pixels) + y * p.image->pitch, argb + y * width,
                   static_cast<std::size_t>(width) * 4);
    p.alpha = alpha;
    prepare(p);
    return p;
}

Picture halve_picture(const Picture& source)
{
    SDL_Surface* src = source.image;
    const int w = src->w / 2, h = src->h / 2;
    Picture p;
    p.image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    p.alpha = source.alpha;
    SDL_LockSurface(src);
    for (int y = 0; y < h; ++y) {
        auto src_row = [&](int sy) {
            return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src->pixels) +
                                                          sy * src->pitch);
        };
        const std::uint32_t* a = src_row(2 * y);
        const std::uint32_t* b = src_row(2 * y + 1);
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(p.image->pixels) + y * p.image->pitch);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t q[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
            std::uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t sum = 2;  // round to nearest
                for (std::uint32_t v : q) sum += (v >> shift) & 0xFF;
                result |= (sum / 4) << shift;
            }
            out[x] = result;
        }
    }
    SDL_UnlockSurface(src);
    prepare(p);
    return p;
}

void free_picture(Picture& p)
{
    SDL_FreeSurface(p.image);
    p.image = nullptr;
}

namespace {

// The blitter keeps a picture's mapping to a target, and the run-length encoding made
// for it, only while that target surface lives: freeing a wrapper after every copy
// would re-encode a full-frame picture on every frame. So the last wrapper is kept.
SDL_Surface* wrapper_for(Surface& s)
{
    static SDL_Surface* kept = nullptr;
    if (kept && kept->pixels == s.pixels && kept->w == s.width && kept->h == s.height && kept->pitch == s.pitch)
        return kept;
    SDL_FreeSurface(kept);
    kept = wrap(s);
    return kept;
}

}  // namespace

void blit_picture(Surface& s, const Picture& p, int x, int y)
{
    if (!p.image) return;
    SDL_Surface* target = s.native ? static_cast<SDL_Surface*>(s.native) : wrapper_for(s);
    SDL_Rect at{x, y, 0, 0};
    SDL_BlitSurface(p.image, nullptr, target, &at);
}

int picture_width(const Picture& p) { return p.image ? p.image->w : 0; }
int picture_height(const Picture& p) { return p.image ? p.image->h : 0; }

bool save_png(const Surface& s, const std::string& path, std::string& error)
{
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                                           SDL_PIXELFORMAT_XRGB8888);
    bool ok = rgb && view && SDL_BlitSurface(view, nullptr, rgb, nullptr) == 0 && IMG_SavePNG(rgb, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    SDL_FreeSurface(rgb);
    return ok;
}

bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error)
{
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    const bool ok = view && IMG_SavePNG(view, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    return ok;
}
