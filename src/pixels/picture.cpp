/*
 * Builds pictures from pixel arrays, scales them, and copies them onto a Surface. Whichever way a
 * picture is built or scaled, its pixels are settled first and prepare() runs last, because the
 * runs and the open box describe those exact pixels. blit_picture() then trusts the runs instead
 * of testing each pixel's alpha, so code that changes pixels afterwards must call prepare() again.
 * Scaling goes through floats in two passes, with the weights for each axis worked out beforehand
 * by make_taps().
 */
#include "pixels/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "pixels/resample.h"

namespace {

// y is not checked. It is widened before the multiply, so the offset into a very large picture is
// not computed in int.
const std::uint32_t* picture_row(const Picture& p, int y) { return p.pixels.data() + std::ptrdiff_t(y) * p.width; }
std::uint32_t* picture_row(Picture& p, int y) { return p.pixels.data() + std::ptrdiff_t(y) * p.width; }

// Negative sizes count as zero. The runs are left empty, so the caller writes the pixels and then
// calls prepare().
Picture blank_picture(int width, int height, bool alpha)
{
    Picture p;
    p.width = std::max(0, width);
    p.height = std::max(0, height);
    p.alpha = alpha;
    p.pixels = allocate_pixels(p.width, p.height);
    return p;
}

// The open box and the runs, found once so that every copy can pass over what it need
// not look at.
void prepare(Picture& p)
{
    // Cleared first because the picture may be a copy that already carries runs, as in
    // resample_picture().
    p.open_x0 = p.open_y0 = p.open_x1 = p.open_y1 = 0;
    p.runs.clear();
    p.row_runs.clear();
    if (!p.alpha) return;
    // The box starts inside out, so the first open span sets all its sides. If no span is open, x0
    // stays at or right of x1 and the stored box stays empty.
    int x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
    p.row_runs.reserve(std::size_t(p.height) + 1);
    for (int y = 0; y < p.height; ++y) {
        p.row_runs.push_back(p.runs.size());
        const std::uint32_t* row = picture_row(p, y);
        // Each pass takes the longest span of one kind: transparent, opaque or partly transparent.
        // Alphas 0, 0, 255, 255, 128 give the runs 2 to 4 (opaque) and 4 to 5 (blended), and an
        // open box from column 0 to 5.
        for (int x = 0; x < p.width;) {
            const std::uint32_t a = row[x] >> 24;
            int end = x + 1;
            if (a == 0) {
                while (end < p.width && (row[end] >> 24) == 0) ++end;
            } else if (a == 0xFF) {
                while (end < p.width && (row[end] >> 24) == 0xFF) ++end;
                p.runs.push_back({x, end, true});
            } else {
                while (end < p.width && (row[end] >> 24) != 0 && (row[end] >> 24) != 0xFF) ++end;
                p.runs.push_back({x, end, false});
            }
            // Transparent spans get no run but still widen the box, since the background shows
            // through them.
            if (a != 0xFF) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, end);
                y0 = std::min(y0, y);
                y1 = y + 1;
            }
            x = end;
        }
    }
    // One closing entry, so that the last row also finds its end at row_runs[y + 1].
    p.row_runs.push_back(p.runs.size());
    if (x0 < x1) {
        p.open_x0 = x0;
        p.open_y0 = y0;
        p.open_x1 = x1;
        p.open_y1 = y1;
    }
}

}  // namespace

// The vector must hold width * height pixels, because prepare() and the copies index it by those
// sizes alone.
Picture adopt_pixels(std::vector<std::uint32_t> pixels, int width, int height, bool alpha)
{
    Picture p;
    p.pixels = std::move(pixels);
    p.width = width;
    p.height = height;
    if (!alpha)
        for (std::uint32_t& v : p.pixels) v |= 0xFF000000u;
    p.alpha = alpha;
    prepare(p);
    return p;
}

Picture picture_from_pixels(const std::uint32_t* pixels, int width, int height, bool alpha)
{
    Picture p = blank_picture(width, height, alpha);
    if (!p.pixels.empty()) std::memcpy(p.pixels.data(), pixels, p.pixels.size() * sizeof *pixels);
    prepare(p);
    return p;
}

Picture halve_picture(const Picture& source)
{
    // Rounding down keeps 2 * y + 1 and 2 * x + 1 inside the source. A 5x3 picture gives 2x1, and
    // a side of 1 gives an empty picture.
    Picture p = blank_picture(source.width / 2, source.height / 2, source.alpha);
    for (int y = 0; y < p.height; ++y) {
        const std::uint32_t* a = picture_row(source, 2 * y);
        const std::uint32_t* b = picture_row(source, 2 * y + 1);
        std::uint32_t* out = picture_row(p, y);
        for (int x = 0; x < p.width; ++x) {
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
            if (alpha == 0) {
                out[x] = 0;
                continue;
            }
            // The weighted sums reach at most 255 * 1020, well within 32 bits, and each quotient
            // stays at or below 255, so no channel spills into the next. Two opaque pixels with
            // red 200 and 100 beside two transparent ones give red (76500 + 255) / 510 = 150 and
            // alpha (510 + 2) / 4 = 128.
            const std::uint32_t half = alpha / 2;  // round to nearest
            out[x] = ((alpha + 2) / 4) << 24 | ((r + half) / alpha) << 16 | ((g + half) / alpha) << 8 |
                     (bl + half) / alpha;
        }
    }
    prepare(p);
    return p;
}

namespace {

// The source pixels that make one pixel of a resampled row or column, and their weights.
struct Taps {
    int first = 0;
    std::vector<float> weight;
};

// Shrinking averages the source over the area each target pixel covers, with the
// resampler's weights; enlarging, and keeping the size, interpolates linearly between
// the two nearest source centres, the edge pixels standing in for what lies beyond.
std::vector<Taps> make_taps(int from, int to)
{
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    const AreaTaps area = to < from ? area_taps(from, to, ACROSS_PRECISION) : AreaTaps{};
    for (int i = 0; i < to; ++i) {
        Taps& t = taps[static_cast<std::size_t>(i)];
        if (to < from) {
            const std::size_t k = static_cast<std::size_t>(i) * area.count;
            t.first = area.first[static_cast<std::size_t>(i)];
            // Padding taps of weight 0 are kept, so each target pixel has area.count weights.
            // Dividing by the total makes them sum to 1, up to float rounding.
            for (int j = 0; j < area.count; ++j)
                t.weight.push_back(static_cast<float>(area.weight[k + j]) / static_cast<float>(area.total));
        } else {
            // Pixel centres lie at half positions. Going from 2 to 4 pixels, target 1 falls at 1.5
            // * 0.5 - 0.5 = 0.25 and takes 0.75 of source 0 and 0.25 of source 1.
            const double u = (i + 0.5) * step - 0.5;
            // Floor, not truncation: target 0 of that example falls at -0.25 and must give -1 to
            // reach the edge case below.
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
    const int sw = source.width, sh = source.height;
    if (width == sw && height == sh) {
        // Every target centre on a source centre: the picture itself, copied once.
        Picture p = source;
        // The scaling path writes alpha 255 for an opaque source, so the plain copy does the same.
        if (!p.alpha)
            for (std::uint32_t& v : p.pixels) v |= 0xFF000000u;
        prepare(p);
        return p;
    }
    // Premultiplied, so that colours mix in proportion to how much of them shows: a,
    // r * a / 255, g * a / 255, b * a / 255 per pixel; one source row at a time.
    std::vector<float> in = allocate_image<float>(static_cast<std::size_t>(sw) * 4, sw, 1);

    // Rows first, then columns.
    const std::vector<Taps> tx = make_taps(sw, width), ty = make_taps(sh, height);
    // Holds every source row at the target width, still premultiplied, since the column pass may
    // need several rows for one target row.
    std::vector<float> mid = allocate_image<float>(static_cast<std::size_t>(width) * sh * 4, width, sh);
    for (int y = 0; y < sh; ++y) {
        const std::uint32_t* src = picture_row(source, y);
        for (int x = 0; x < sw; ++x) {
            const std::uint32_t v = src[x];
            const float a = source.alpha ? float(v >> 24) : 255.0f;
            float* o = &in[static_cast<std::size_t>(x) * 4];
            o[0] = a;
            o[1] = float((v >> 16) & 0xFF) * a / 255;
            o[2] = float((v >> 8) & 0xFF) * a / 255;
            o[3] = float(v & 0xFF) * a / 255;
        }
        const float* row = in.data();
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

    Picture p = blank_picture(width, height, source.alpha);
    // Clamped because float error can push a value just past 255, which would run into the
    // neighbouring channel.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        const Taps& t = ty[static_cast<std::size_t>(y)];
        std::uint32_t* out = picture_row(p, y);
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weight.size(); ++k) {
                const float* q = &mid[(static_cast<std::size_t>(t.first + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += q[c] * t.weight[k];
            }
            // Tested after rounding, so an alpha sum under 0.5 becomes transparent black and the
            // division below never meets zero.
            const std::uint32_t a = source.alpha ? byte(acc[0]) : 255;
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            // Divides by the unrounded alpha. Half an opaque red of 200 and half a transparent
            // pixel sum to alpha 127.5 and red 100; the factor 2 restores red 200.
            const float unmul = 255 / acc[0];
            out[x] = a << 24 | byte(acc[1] * unmul) << 16 | byte(acc[2] * unmul) << 8 | byte(acc[3] * unmul);
        }
    }
    prepare(p);
    return p;
}

// The assignment releases the pixels and runs and leaves a valid empty picture, which
// blit_picture() ignores.
void free_picture(Picture& p) { p = Picture{}; }

void blit_picture(Surface& s, const Picture& p, int x, int y)
{
    if (p.pixels.empty()) return;
    // The part of the picture that falls inside the view rectangle.
    const PixelRect v = view_rect(s);
    // The corner may lie left of or above the view. 64-bit values keep px + p.width from
    // overflowing.
    const long long px = view_pixel_x(s, x), py = view_pixel_y(s, y);
    const long long x0 = std::max<long long>(px, v.x0), y0 = std::max<long long>(py, v.y0);
    const long long x1 = std::min<long long>(px + p.width, v.x1), y1 = std::min<long long>(py + p.height, v.y1);
    if (x0 >= x1 || y0 >= y1) return;
    // In picture coordinates: columns fx0 to fx1, rows fy0 to fy1, excluded ends.
    const int fx0 = int(x0 - px), fx1 = int(x1 - px), fy0 = int(y0 - py), fy1 = int(y1 - py);
    for (int fy = fy0; fy < fy1; ++fy) {
        const std::uint32_t* src = picture_row(p, fy);
        // Frame pixel px + i shows picture column i; px + i >= x0 >= 0 for every i copied.
        std::uint32_t* const frame_row = pixel_row(s, int(py) + fy);
        // px and i are summed before the pointer moves, so a negative px never forms an address
        // before the row.
        auto dst = [&](int i) { return frame_row + (std::ptrdiff_t(px) + i); };
        if (!p.alpha) {
            std::memcpy(dst(fx0), src + fx0, std::size_t(fx1 - fx0) * sizeof *src);
            continue;
        }
        const PictureRun* run = p.runs.data() + p.row_runs[std::size_t(fy)];
        const PictureRun* const end = p.runs.data() + p.row_runs[std::size_t(fy) + 1];
        // Runs lie left to right, so those ending before the visible columns are passed over here,
        // and the next loop stops at the first one starting beyond them.
        for (; run != end && run->x1 <= fx0; ++run) {
        }
        for (; run != end && run->x0 < fx1; ++run) {
            // A run may cross either edge: 2 to 9 against visible columns 3 to 8 is cut to 3 to 8.
            const int a = std::max(run->x0, fx0), b = std::min(run->x1, fx1);
            std::uint32_t* out = dst(a);
            if (run->opaque) {
                // Gives what blend_pixel() would, since it returns the source unchanged at alpha
                // 255.
                std::memcpy(out, src + a, std::size_t(b - a) * sizeof *src);
            } else {
                for (int i = a; i < b; ++i, ++out) *out = blend_pixel(src[i], *out);
            }
        }
    }
}

int picture_width(const Picture& p) { return p.width; }
int picture_height(const Picture& p) { return p.height; }

// Returns a copy, so changing it leaves the picture and its runs in step.
std::vector<std::uint32_t> picture_pixels(const Picture& p) { return p.pixels; }
