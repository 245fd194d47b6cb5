/*
 * Turns PNG files or raw ARGB pixels into SDL surfaces, makes halved and resampled copies of them,
 * and copies them onto the frame clipped to its view. Loading, building from pixels, halving and
 * resampling all finish in prepare(), which must come after the last pixel is written because it
 * scans them before setting the blend mode and run-length encoding. An encoded surface has to be
 * locked before its pixels are read, so code that reads a finished picture locks it first. A
 * Picture made here holds its surface until free_picture().
 */
#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/draw.h"

#include "platform/stderr_capture.h"

namespace {

// The surface borrows the frame's memory: SDL does not free pixels it was handed, so freeing the
// wrapper leaves the frame intact, and the frame must outlive every use of the wrapper.
SDL_Surface* wrap(Surface& s)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                              SDL_PIXELFORMAT_ARGB8888);
}

// Grows a half-open box around the pixels whose alpha is below 255. A single such pixel at (3, 5)
// gives x 3 to 4 and y 5 to 6. With none, the box stays at zeros, which reads as empty.
void find_open_box(Picture& p)
{
    p.open_x0 = p.open_y0 = p.open_x1 = p.open_y1 = 0;
    if (!p.alpha) return;
    SDL_Surface* s = p.image;
    // Starts inside out, so the first pixel found sets all four edges, and x0 < x1 afterwards
    // means that there was one.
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
            // Rows run from top to bottom, so the latest hit is also the lowest and needs no
            // max().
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
    // SDL turns blending on by default for a surface with an alpha channel, so an opaque picture
    // must have it switched off to be copied as it is.
    SDL_SetSurfaceBlendMode(p.image, p.alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    // Run-length encoding lets the blitter skip transparent runs and copy opaque ones whole.
    if (p.alpha) SDL_SetSurfaceRLE(p.image, 1);
}

}  // namespace

bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error)
{
    // Text printed to stderr during the decode is added to the error message. The capture ends
    // before the result is looked at, so success and failure both release it.
    StderrCapture quiet = capture_stderr();
    SDL_Surface* decoded = IMG_Load(path.c_str());
    const std::string said = release_stderr(quiet);
    if (!decoded) {
        error = IMG_GetError();
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    // Freed before the conversion is checked, so neither outcome leaks the decoded surface.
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
    // Nothing is stored in out until every step that can fail has passed; a failed load leaves it
    // as it was.
    out.image = converted;
    out.alpha = alpha;
    prepare(out);
    return true;
}

Picture picture_from_pixels(const std::uint32_t* argb, int width, int height, bool alpha)
{
    Picture p;
    p.image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // Copied row by row because SDL may pad its rows: the pitch can be more than width * 4, while
    // the source rows lie exactly width pixels apart.
    for (int y = 0; y < height; ++y)
        SDL_memcpy(static_cast<std::uint8_t*>(p.image->pixels) + y * p.image->pitch, argb + y * width,
                   static_cast<std::size_t>(width) * 4);
    p.alpha = alpha;
    prepare(p);
    return p;
}

namespace {

std::uint32_t* image_row(SDL_Surface* s, int y)
{
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
}

}  // namespace

Picture halve_picture(const Picture& source)
{
    SDL_Surface* src = source.image;
    // A source 5 pixels wide gives 2: columns 0 to 3 are read and column 4 is dropped, so 2 * x +
    // 1 and 2 * y + 1 stay inside the source.
    const int w = src->w / 2, h = src->h / 2;
    Picture p;
    p.image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    p.alpha = source.alpha;
    SDL_LockSurface(src);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* a = image_row(src, 2 * y);
        const std::uint32_t* b = image_row(src, 2 * y + 1);
        std::uint32_t* out = image_row(p.image, y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t q[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
            // Colours weighted by their alpha: a transparent pixel's colour is no colour
            // at all, and must not darken the edge of what it borders.
            std::uint32_t alpha = 0, r = 0, g = 0, bl = 0;
            for (std::uint32_t v : q) {
                const std::uint32_t va = v >> 24;
                alpha += va;
                r += ((v >> 16) & 0xFF) * va;
                g += ((v >> 8) & 0xFF) * va;
                bl += (v & 0xFF) * va;
            }
            // Without this a fully transparent block would divide by zero below.
            if (alpha == 0) {
                out[x] = 0;
                continue;
            }
            const std::uint32_t half = alpha / 2;  // round to nearest
            // One opaque red pixel among three transparent ones: alpha is 255 and r is 65025,
            // giving (255 + 2) / 4 = 64 for alpha and (65025 + 127) / 255 = 255 for red, so the
            // result is full red at a quarter of the opacity.
            out[x] = ((alpha + 2) / 4) << 24 | ((r + half) / alpha) << 16 | ((g + half) / alpha) << 8 |
                     (bl + half) / alpha;
        }
    }
    SDL_UnlockSurface(src);
    prepare(p);
    return p;
}

namespace {

// The source pixels that make one pixel of a resampled row or column, and their weights.
struct Taps {
    // Index of the source pixel that weight[0] belongs to; weight[k] goes with first + k. The
    // weights of one target pixel add up to 1, but for float rounding.
    int first = 0;
    std::vector<float> weight;
};

// Shrinking averages the source over the area each target pixel covers; enlarging, and
// keeping the size, interpolates linearly between the two nearest source centres, the
// edge pixels standing in for what lies beyond.
std::vector<Taps> make_taps(int from, int to)
{
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        Taps& t = taps[static_cast<std::size_t>(i)];
        if (to < from) {
            // From 5 pixels to 2 the step is 2.5: target 0 covers 0 to 2.5 with weights 0.4, 0.4,
            // 0.2, and target 1 starts at pixel 2 with 0.2, 0.4, 0.4.
            const double lo = i * step, hi = (i + 1) * step;
            t.first = static_cast<int>(lo);
            for (int j = t.first; j < from && j < hi; ++j)
                t.weight.push_back(static_cast<float>((std::min(hi, j + 1.0) - std::max(lo, double(j))) / step));
        } else {
            // Maps the target's centre to source centres. From 2 pixels to 4, target 1 gives u =
            // 0.25, so weights 0.75 and 0.25 on pixels 0 and 1; target 0 gives -0.25 and takes
            // pixel 0 alone.
            const double u = (i + 0.5) * step - 0.5;
            const int j = static_cast<int>(std::floor(u));
            const float f = static_cast<float>(u - j);
            if (j < 0) {
                t.first = 0;
                t.weight = {1};
            } else if (j >= from - 1) {
                t.first = from - 1;
                t.weight = {1};
            } else {
                t.first = j;
                t.weight = {1 - f, f};
            }
        }
    }
    return taps;
}

}  // namespace

Picture resample_picture(const Picture& source, int width, int height)
{
    SDL_Surface* src = source.image;
    const int sw = src->w, sh = src->h;
    if (width == sw && height == sh) {
        // Every target centre on a source centre: the picture itself.
        std::vector<std::uint32_t> px = picture_pixels(source);
        // The general path below writes alpha 255 for an opaque picture whatever its stored alpha
        // bytes hold, and this shortcut has to agree with it.
        if (!source.alpha)
            for (std::uint32_t& v : px) v |= 0xFF000000u;
        return picture_from_pixels(px.data(), sw, sh, source.alpha);
    }
    // Premultiplied, so that colours mix in proportion to how much of them shows: a,
    // r * a / 255, g * a / 255, b * a / 255 per pixel.
    std::vector<float> in(static_cast<std::size_t>(sw) * sh * 4);
    SDL_LockSurface(src);
    for (int y = 0; y < sh; ++y) {
        const std::uint32_t* row = image_row(src, y);
        float* o = &in[static_cast<std::size_t>(y) * sw * 4];
        for (int x = 0; x < sw; ++x, o += 4) {
            const std::uint32_t v = row[x];
            const float a = source.alpha ? float(v >> 24) : 255.0f;
            o[0] = a;
            o[1] = float((v >> 16) & 0xFF) * a / 255;
            o[2] = float((v >> 8) & 0xFF) * a / 255;
            o[3] = float(v & 0xFF) * a / 255;
        }
    }
    SDL_UnlockSurface(src);

    // Rows first, then columns.
    const std::vector<Taps> tx = make_taps(sw, width), ty = make_taps(sh, height);
    // Holds the result of the row pass: already the target's width, still the source's height. It
    // stays in floats so that rounding happens once, at the very end.
    std::vector<float> mid(static_cast<std::size_t>(width) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const float* row = &in[static_cast<std::size_t>(y) * sw * 4];
        float* o = &mid[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, o += 4) {
            const Taps& t = tx[static_cast<std::size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weight.size(); ++k) {
                const float* q = row + (t.first + static_cast<std::ptrdiff_t>(k)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += q[c] * t.weight[k];
            }
            for (int c = 0; c < 4; ++c) o[c] = acc[c];
        }
    }

    Picture p;
    p.image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    p.alpha = source.alpha;
    // Clamped because float error can carry a sum past 255, and the excess would spill into the
    // neighbouring channel when shifted.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        const Taps& t = ty[static_cast<std::size_t>(y)];
        std::uint32_t* out = image_row(p.image, y);
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weight.size(); ++k) {
                const float* q = &mid[(static_cast<std::size_t>(t.first + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += q[c] * t.weight[k];
            }
            const std::uint32_t a = source.alpha ? byte(acc[0]) : 255;
            // Alpha that rounds to 0 is written as transparent black, which also keeps a zero
            // acc[0] out of the division below.
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            // Undoes the premultiplication. Opaque red averaged equally with a transparent pixel
            // gives 127.5 for both alpha and red; the factor is 2, so red returns to 255 while
            // alpha is stored as 128.
            const float unmul = 255 / acc[0];
            out[x] = a << 24 | byte(acc[1] * unmul) << 16 | byte(acc[2] * unmul) << 8 | byte(acc[3] * unmul);
        }
    }
    prepare(p);
    return p;
}

void free_picture(Picture& p)
{
    // SDL ignores a null surface, so freeing twice is harmless once the pointer is cleared, and
    // blit_picture() then draws nothing.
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
    // Reused only while address, size and pitch all match. There is room for one wrapper, so
    // alternating between two frames rebuilds it on each switch. The caller must not free what it
    // gets.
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
    // The part of the picture that falls inside the view rectangle.
    const PixelRect v = view_rect(s);
    const long long px = view_pixel_x(s, x), py = view_pixel_y(s, y);
    // Clipped here because SDL clips to the target surface, while the view rectangle may be
    // smaller. The sums are in long long so that a far-off position cannot overflow.
    const long long x0 = std::max<long long>(px, v.x0), y0 = std::max<long long>(py, v.y0);
    const long long x1 = std::min<long long>(px + p.image->w, v.x1), y1 = std::min<long long>(py + p.image->h, v.y1);
    if (x0 >= x1 || y0 >= y1) return;
    // A picture 100 wide at px = -20, in a view from 0 to 1920, is read from its column 20 for 80
    // columns.
    SDL_Rect from{int(x0 - px), int(y0 - py), int(x1 - x0), int(y1 - y0)};
    SDL_Rect at{int(x0), int(y0), 0, 0};
    SDL_BlitSurface(p.image, &from, target, &at);
}

int picture_width(const Picture& p) { return p.image ? p.image->w : 0; }
int picture_height(const Picture& p) { return p.image ? p.image->h : 0; }

std::vector<std::uint32_t> picture_pixels(const Picture& p)
{
    std::vector<std::uint32_t> out;
    if (!p.image) return out;
    // Locking makes SDL restore plain pixels from the run-length encoding. The rows are then
    // packed without the surface's padding.
    SDL_LockSurface(p.image);
    for (int y = 0; y < p.image->h; ++y) {
        const std::uint32_t* row = image_row(p.image, y);
        out.insert(out.end(), row, row + p.image->w);
    }
    SDL_UnlockSurface(p.image);
    return out;
}

bool save_png(const Surface& s, const std::string& path, std::string& error)
{
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
    // Viewed as XRGB so that the frame's top byte is ignored, and copied to a 24-bit surface so
    // that the PNG has no alpha.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                                           SDL_PIXELFORMAT_XRGB8888);
    // Stops at the first step that fails. SDL_image reports through SDL's own error, so
    // SDL_GetError() covers the save as well.
    bool ok = rgb && view && SDL_BlitSurface(view, nullptr, rgb, nullptr) == 0 && IMG_SavePNG(rgb, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    SDL_FreeSurface(rgb);
    return ok;
}

bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error)
{
    // SDL takes a non-const pointer, hence the cast; the surface serves just as the source for the
    // save.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    const bool ok = view && IMG_SavePNG(view, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    return ok;
}
