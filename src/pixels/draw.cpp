#include "pixels/draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using i128 = __int128;

i128 floor_div(i128 a, i128 b)  // b > 0
{
    i128 q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

// Half-widths of the rows of small circles, built once: spans[r][dy] for 0 <= dy <= r.
constexpr int SPAN_TABLE_MAX = 128;
// Radii up to this walk the half-widths from row to row; beyond it a square root a row.
constexpr long long WALK_MAX = 1 << 20;

struct SpanTable {
    int offset[SPAN_TABLE_MAX + 1];
    std::vector<int> half;
};

// floor(sqrt(v)), 0 <= v < 2^82: wide enough for r^2 + r with r held to 2^40.
long long isqrt(i128 v)
{
    long long s = static_cast<long long>(std::sqrt(static_cast<double>(v)));
    while (i128(s) * s > v) --s;
    while (i128(s + 1) * (s + 1) <= v) ++s;
    return s;
}

const SpanTable& span_table()
{
    static const SpanTable table = [] {
        SpanTable t{};
        for (int r = 0; r <= SPAN_TABLE_MAX; ++r) {
            t.offset[r] = static_cast<int>(t.half.size());
            for (int dy = 0; dy <= r; ++dy)
                t.half.push_back(static_cast<int>(isqrt(1LL * r * r + r - 1LL * dy * dy)));
        }
        return t;
    }();
    return table;
}

// Pixels x0 to x1 of a row. Spans of four or more go out in 16-byte stores, the last
// one overlapping the one before, so no span pays for an alignment prologue.
inline void fill_span(std::uint32_t* row, long long x0, long long x1, std::uint32_t p)
{
#ifdef __SSE2__
    const long long n = x1 - x0 + 1;
    if (n >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(p));
        std::uint32_t* q = row + x0;
        std::uint32_t* const last = row + x1 - 3;
        for (; q < last; q += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), v);
        return;
    }
#endif
    std::fill(row + x0, row + x1 + 1, p);
}

}  // namespace



namespace {

// The clip rectangle held to the surface and, unless the view is the identity, to the
// view rectangle: x0 <= x < x1, y0 <= y < y1.
struct Bounds {
    int x0, y0, x1, y1;
};

Bounds within_view(const Surface& s, Bounds b)
{
    const PixelRect v = view_rect(s);
    return {std::max(b.x0, v.x0), std::max(b.y0, v.y0), std::min(b.x1, v.x1), std::min(b.y1, v.y1)};
}

inline Bounds bounds(const Surface& s)
{
    const Bounds b{std::max(s.clip_x0, 0), std::max(s.clip_y0, 0), std::min(s.clip_x1, s.width),
                   std::min(s.clip_y1, s.height)};
    return identity_view(s) ? b : within_view(s, b);
}


}  // namespace


void fill(Surface& s, Rgb colour)
{
    const std::uint32_t p = pack_rgb(colour);
    const Bounds b = bounds(s);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    // One row filled, the others copied from it: the C library's copy moves wider words
    // than a portable fill loop may, and this is the one pass over every pixel each frame.
    const std::uint32_t* first = pixel_row(s, b.y0) + b.x0;
    std::fill(pixel_row(s, b.y0) + b.x0, pixel_row(s, b.y0) + b.x1, p);
    const std::size_t bytes = std::size_t(b.x1 - b.x0) * sizeof p;
    for (int y = b.y0 + 1; y < b.y1; ++y) std::memcpy(pixel_row(s, y) + b.x0, first, bytes);
}

void fill_circle(Surface& s, double cx, double cy, double radius, Rgb colour)
{
    // Whether a circle shows at all is the design frame's rule, the same at every size: a
    // shrunken view keeps a star as one pixel where its scaled radius falls below 1.
    if (trunc_coord(radius) < 1) return;
    if (!identity_view(s)) {
        radius *= s.view_scale;
        cx = view_px(s, cx);
        cy = view_py(s, cy);
    }
    const long long r = std::max(trunc_coord(radius), 0LL);
    const long long x = trunc_coord(cx), y = trunc_coord(cy);
    // Rows of the circle that lie in the clip; empty when the circle misses it.
    const Bounds b = bounds(s);
    const long long top = std::max<long long>(y - r, b.y0), bottom = std::min<long long>(y + r, b.y1 - 1LL);
    if (top > bottom || x + r < b.x0 || x - r >= b.x1) return;
    const std::uint32_t p = pack_rgb(colour);
    const int* half = nullptr;
    if (r <= SPAN_TABLE_MAX) {
        const SpanTable& t = span_table();
        half = t.half.data() + t.offset[r];
    }
    if (half || r > WALK_MAX) {
        for (long long row = top; row <= bottom; ++row) {
            const long long dy = row > y ? row - y : y - row;
            const long long h = half ? half[dy] : isqrt(i128(r) * r + r - i128(dy) * dy);
            const long long x0 = std::max<long long>(x - h, b.x0), x1 = std::min<long long>(x + h, b.x1 - 1LL);
            if (x0 <= x1) fill_span(pixel_row(s, static_cast<int>(row)), x0, x1, p);
        }
        return;
    }
    // Beyond the table (large circles, as at a view scale above 1): the half-width
    // follows from the row before, growing toward the centre row and shrinking after it,
    // a few comparisons a row where a square root would cost more.
    const long long r2 = r * r + r;
    long long dy = top > y ? top - y : y - top;
    long long h = isqrt(r2 - dy * dy);
    for (long long row = top; row <= bottom; ++row) {
        dy = row > y ? row - y : y - row;
        const long long limit = r2 - dy * dy;
        while ((h + 1) * (h + 1) <= limit) ++h;
        while (h * h > limit) --h;
        const long long x0 = std::max<long long>(x - h, b.x0), x1 = std::min<long long>(x + h, b.x1 - 1LL);
        if (x0 <= x1) fill_span(pixel_row(s, static_cast<int>(row)), x0, x1, p);
    }
}

LineSpec line_spec(double x1, double y1, double x2, double y2)
{
    long long ax = trunc_coord(x1), ay = trunc_coord(y1), bx = trunc_coord(x2), by = trunc_coord(y2);
    const long long adx = bx > ax ? bx - ax : ax - bx, ady = by > ay ? by - ay : ay - by;
    LineSpec l{};
    l.x_major = adx >= ady;
    long long amaj = l.x_major ? ax : ay, amin = l.x_major ? ay : ax;
    long long bmaj = l.x_major ? bx : by, bmin = l.x_major ? by : bx;
    if (bmaj < amaj || (bmaj == amaj && bmin < amin)) {
        std::swap(amaj, bmaj);
        std::swap(amin, bmin);
    }
    l.maj0 = amaj;
    l.min0 = amin;
    l.dmaj = bmaj - amaj;
    l.dmin = bmin - amin;
    return l;
}

long long line_minor_at(const LineSpec& l, long long t)
{
    if (l.dmaj == 0) return l.min0;
    const i128 num = i128(2) * l.dmin * t + l.dmaj;
    return l.min0 + static_cast<long long>(floor_div(num, i128(2) * l.dmaj));
}

namespace {

// First t in [lo, hi] whose minor coordinate satisfies `ok`, where ok is false up to some
// t and true after it; returns hi + 1 when there is none.
template <class Pred>
long long first_true(long long lo, long long hi, Pred ok)
{
    long long a = lo, b = hi + 1;
    while (a < b) {
        const long long m = a + (b - a) / 2;
        if (ok(m)) b = m;
        else a = m + 1;
    }
    return a;
}

// first_true seeded with a guess of where ok turns true: when the guess brackets the
// turn, a few evaluations replace a search over the whole range. Exact either way.
template <class Pred>
long long first_true_near(long long lo, long long hi, double guess, Pred ok)
{
    if (lo > hi || ok(lo)) return lo;
    if (!ok(hi)) return hi + 1;
    if (guess > lo + 4 && guess < hi - 4) {  // false for NaN
        const long long g = static_cast<long long>(guess);
        if (!ok(g - 3) && ok(g + 3)) return first_true(g - 2, g + 2, ok);
    }
    return first_true(lo, hi, ok);
}

void draw_line_1(Surface& s, const LineSpec& l, std::uint32_t p)
{
    const Bounds b = bounds(s);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    // The clip along each axis: lo included, hi excluded.
    const long long maj_lo = l.x_major ? b.x0 : b.y0, maj_hi = l.x_major ? b.x1 : b.y1;
    const long long min_lo = l.x_major ? b.y0 : b.x0, min_hi = l.x_major ? b.y1 : b.x1;
    // Steps whose major coordinate is inside the clip.
    long long t0 = std::max(0LL, maj_lo - l.maj0), t1 = std::min(l.dmaj, maj_hi - 1 - l.maj0);
    if (t0 > t1) return;
    // The minor coordinate is monotone in t: narrow the steps to those inside the clip.
    // It crosses from m - 1 to m near t = (m - 0.5 - min0) * dmaj / dmin.
    auto crossing = [&](long long m) {
        return l.dmin == 0 ? 0.0 : (double(m) - 0.5 - double(l.min0)) * double(l.dmaj) / double(l.dmin);
    };
    if (l.dmin >= 0) {
        t0 = first_true_near(t0, t1, crossing(min_lo), [&](long long t) { return line_minor_at(l, t) >= min_lo; });
        t1 = first_true_near(t0, t1, crossing(min_hi),
                             [&](long long t) { return line_minor_at(l, t) >= min_hi; }) - 1;
    } else {
        t0 = first_true_near(t0, t1, crossing(min_hi), [&](long long t) { return line_minor_at(l, t) < min_hi; });
        t1 = first_true_near(t0, t1, crossing(min_lo),
                             [&](long long t) { return line_minor_at(l, t) < min_lo; }) - 1;
    }
    if (t0 > t1) return;
    // Both ends on one pixel: nothing to step, and den below would be 0.
    if (l.dmaj == 0) {
        if (l.x_major) pixel_at(s, static_cast<int>(l.maj0), static_cast<int>(l.min0)) = p;
        else pixel_at(s, static_cast<int>(l.min0), static_cast<int>(l.maj0)) = p;
        return;
    }

    // Step the visible part with an exact error term: minor = min0 + floor(num / den),
    // 0 <= rem < den. For a falling minor coordinate the term is mirrored (den - 1 - rem),
    // so both directions carry the same way: add |2 dmin|, move one pixel along the minor
    // axis when it reaches den.
    const long long den = 2 * l.dmaj;
    const i128 num0 = i128(2) * l.dmin * t0 + l.dmaj;
    const long long minor = l.min0 + static_cast<long long>(floor_div(num0, den));
    const long long rem = static_cast<long long>(num0 - floor_div(num0, den) * den);
    long long e = l.dmin >= 0 ? rem : den - 1 - rem;
    const long long step = 2 * (l.dmin >= 0 ? l.dmin : -l.dmin);
    const long long major = l.maj0 + t0;
    const std::ptrdiff_t row = s.pitch / 4;
    const std::ptrdiff_t maj_stride = l.x_major ? 1 : row;
    const std::ptrdiff_t min_stride = (l.x_major ? row : 1) * (l.dmin >= 0 ? 1 : -1);
    std::uint32_t* px = l.x_major ? &pixel_at(s, static_cast<int>(major), static_cast<int>(minor))
                                  : &pixel_at(s, static_cast<int>(minor), static_cast<int>(major));
    *px = p;
    // A line that steps a row at a time asks early for the pixel some rows ahead: rows lie
    // more than a page apart, beyond what the hardware prefetcher follows. The guess uses
    // the mean slope; a near miss costs nothing, and a prefetch never faults.
    constexpr long long AHEAD = 32;
    const std::ptrdiff_t ahead = AHEAD * maj_stride + (AHEAD * step / den) * min_stride;
    const bool prefetch = !l.x_major;
    for (long long k = t1 - t0; k > 0; --k) {
        if (prefetch) __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(px) + ahead * 4), 1);
        e += step;
        const bool carry = e >= den;
        e -= carry ? den : 0;
        px += maj_stride + (carry ? min_stride : 0);
        *px = p;
    }
}

}  // namespace

void draw_line(Surface& s, double x1, double y1, double x2, double y2, int width, Rgb colour)
{
    const std::uint32_t p = pack_rgb(colour);
    if (identity_view(s) && width <= 2) {
        // A plain canvas, where the effects' lines are drawn by the thousand: no
        // arithmetic beyond what the pixels need.
        LineSpec l = line_spec(x1, y1, x2, y2);
        draw_line_1(s, l, p);
        if (width == 2) {
            l.min0 += 1;
            draw_line_1(s, l, p);
        }
        return;
    }
    const LineSpec l = line_spec(view_px(s, x1), view_py(s, y1), view_px(s, x2), view_py(s, y2));
    // Copies shifted along the minor axis, the odd one of an even width on the far side.
    const int n = line_pixels(width, s.view_scale);
    const int first = -((n - 1) / 2);
    for (int k = first; k < first + n; ++k) {
        LineSpec shifted = l;
        shifted.min0 += k;
        draw_line_1(s, shifted, p);
    }
}

int line_pixels(int width, double view_scale)
{
    const double w = std::round(width * view_scale);
    if (!(w >= 1)) return 1;
    return w > MAX_LINE_PIXELS ? MAX_LINE_PIXELS : static_cast<int>(w);
}
