#include "platform/resample.h"

#include <algorithm>
#include <numeric>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

AreaTaps area_taps(int m, int n, int precision)
{
    AreaTaps t;
    if (m <= 0 || n <= 0) return t;
    // Target pixel i covers [i * m, (i + 1) * m) and source pixel j covers [j * n, (j + 1) * n),
    // in units of 1/n of a source pixel; every end is a multiple of g.
    const long long g = std::gcd(m, n), exact = m / g;
    t.total = static_cast<int>(std::min<long long>(exact, precision));
    for (int i = 0; i < n; ++i) {
        const long long a = 1LL * i * m, b = a + m;
        t.count = std::max(t.count, static_cast<int>((b - 1) / n - a / n + 1));
    }
    t.first.resize(static_cast<std::size_t>(n));
    t.weight.assign(static_cast<std::size_t>(n) * t.count, 0);
    for (int i = 0; i < n; ++i) {
        const long long a = 1LL * i * m, b = a + m;
        const int first = static_cast<int>(a / n), last = static_cast<int>((b - 1) / n);
        // Padding goes after the covered pixels, or before them at the source's end.
        const int start = std::min(first, m - t.count);
        t.first[static_cast<std::size_t>(i)] = start;
        long long covered = 0;  // running total of the overlaps, in units of 1/n
        long long given = 0;    // running total of the weights handed out
        for (int j = first; j <= last; ++j) {
            covered += std::min(b, 1LL * (j + 1) * n) - std::max(a, 1LL * j * n);
            // The running total scaled to `total`, rounded to nearest: exact when total
            // is m / g, and spread over the taps when it is less.
            const long long upto = (2 * covered * t.total + m) / (2LL * m);
            t.weight[static_cast<std::size_t>(i) * t.count + (j - start)] = static_cast<std::int32_t>(upto - given);
            given = upto;
        }
    }
    return t;
}

namespace {

struct Plan {
    AreaTaps across, down;
    int made_for[4] = {};  // the sizes the taps were made for
};

// Taps for this pair of sizes, kept while the sizes stay: the window shrink asks every frame.
const Plan& plan_for(int sw, int sh, int w, int h)
{
    static thread_local Plan plan;
    const int sizes[4] = {sw, sh, w, h};
    if (!std::equal(sizes, sizes + 4, plan.made_for)) {
        plan.across = area_taps(sw, w, ACROSS_PRECISION);
        plan.down = area_taps(sh, h, DOWN_PRECISION);
        std::copy(sizes, sizes + 4, plan.made_for);
    }
    return plan;
}

}  // namespace

void area_average_scalar(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || from.width <= 0 || from.height <= 0) return;
    const AreaTaps across = area_taps(from.width, w, ACROSS_PRECISION);
    const AreaTaps down = area_taps(from.height, h, DOWN_PRECISION);
    const std::uint32_t total = std::uint32_t(across.total) * std::uint32_t(down.total);
    for (int oy = 0; oy < h; ++oy) {
        std::uint32_t* out = pixel_row(to, y + oy) + x;
        for (int ox = 0; ox < w; ++ox) {
            std::uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                std::uint32_t sum = 0;
                for (int ky = 0; ky < down.count; ++ky) {
                    const std::uint32_t* row = pixel_row(from, down.first[std::size_t(oy)] + ky);
                    const std::uint32_t wy = std::uint32_t(down.weight[std::size_t(oy) * down.count + ky]);
                    for (int kx = 0; kx < across.count; ++kx) {
                        const std::uint32_t wx = std::uint32_t(across.weight[std::size_t(ox) * across.count + kx]);
                        sum += wy * wx * ((row[across.first[std::size_t(ox)] + kx] >> shift) & 0xFF);
                    }
                }
                pixel |= ((sum + total / 2) / total) << shift;
            }
            out[ox] = pixel;
        }
    }
}

#ifdef __SSE2__

namespace {

// Down the columns first, for one target row: each byte of the source rows weighted and
// summed into a 16-bit lane (at most 255 * DOWN_PRECISION), bytes in memory order.
void sum_down(const Surface& from, const AreaTaps& down, int oy, std::int16_t* sums)
{
    const int bytes = from.width * 4;
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < down.count; ++k) {
            const std::int32_t wk = down.weight[std::size_t(oy) * down.count + k];
            if (wk == 0) continue;
            const auto* row = reinterpret_cast<const std::uint8_t*>(pixel_row(from, down.first[std::size_t(oy)] + k));
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i wv = _mm_set1_epi16(static_cast<short>(wk));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), wv));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), wv));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
    }
    for (; i < bytes; ++i) {
        int s = 0;
        for (int k = 0; k < down.count; ++k) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(pixel_row(from, down.first[std::size_t(oy)] + k));
            s += down.weight[std::size_t(oy) * down.count + k] * row[i];
        }
        sums[i] = static_cast<std::int16_t>(s);
    }
}

// The weighted sums of one target pixel's four bytes divided by the weight total,
// rounded to nearest, packed back into a pixel. In floats while every step is exact
// enough to give the integer quotient (sums below 2^23 and the quotient's error under
// half of 1/total), in doubles beyond.
// Two target pixels' weighted sums (four bytes each) divided by the weight total,
// rounded to nearest, packed back into two opaque pixels. In floats while every step is
// exact enough to give the integer quotient (sums below 2^23 and the quotient's error
// under half of 1 / total), in doubles beyond.
template <bool Single>
inline __m128i to_bytes(__m128i sum, __m128i half, __m128 inv_f, __m128d inv_d)
{
    sum = _mm_add_epi32(sum, half);
    if constexpr (Single) {
        const __m128 f = _mm_add_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(0.5f));
        return _mm_cvttps_epi32(_mm_mul_ps(f, inv_f));
    } else {
        const __m128d point_five = _mm_set1_pd(0.5);
        const __m128d lo = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(sum), point_five), inv_d);
        const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), point_five), inv_d);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    }
}

// One target pixel's weighted sums: the taps in pairs, two neighbouring source pixels'
// lanes interleaved and multiplied by their two weights in one step.
template <int Pairs>
inline __m128i weigh(const std::int16_t* p, const std::int16_t* wp, int npairs)
{
    const int n = Pairs ? Pairs : npairs;
    __m128i acc = _mm_setzero_si128();
    for (int j = 0; j < n; ++j, p += 8) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i mixed = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wp + 8 * j));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(mixed, weights));
    }
    return acc;
}

// Across one row of sums, two target pixels at a time.
template <bool Single, int Pairs>
void sum_across(const std::int16_t* sums, const AreaTaps& across, const std::vector<std::int16_t>& pairs, int w,
                std::uint32_t total, std::uint32_t* out)
{
    const int npairs = (across.count + 1) / 2;
    const __m128i half = _mm_set1_epi32(static_cast<int>(total / 2));
    const __m128 inv_f = _mm_set1_ps(1.0f / float(total));
    const __m128d inv_d = _mm_set1_pd(1.0 / double(total));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto at = [&](int ox) { return sums + std::ptrdiff_t(across.first[std::size_t(ox)]) * 4; };
    auto weights = [&](int ox) { return pairs.data() + std::size_t(ox) * npairs * 8; };
    int ox = 0;
    for (; ox + 2 <= w; ox += 2) {
        const __m128i a = to_bytes<Single>(weigh<Pairs>(at(ox), weights(ox), npairs), half, inv_f, inv_d);
        const __m128i b = to_bytes<Single>(weigh<Pairs>(at(ox + 1), weights(ox + 1), npairs), half, inv_f, inv_d);
        const __m128i words = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + ox), _mm_or_si128(_mm_packus_epi16(words, words), opaque));
    }
    if (ox < w) {
        const __m128i a = to_bytes<Single>(weigh<Pairs>(at(ox), weights(ox), npairs), half, inv_f, inv_d);
        const __m128i words = _mm_packs_epi32(a, a);
        out[ox] = 0xFF000000u | static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
}

template <bool Single>
void sum_across_any(const std::int16_t* sums, const AreaTaps& across, const std::vector<std::int16_t>& pairs,
                    int w, std::uint32_t total, std::uint32_t* out)
{
    switch ((across.count + 1) / 2) {  // the common shrinks, with loops the compiler unrolls
    case 1: sum_across<Single, 1>(sums, across, pairs, w, total, out); break;
    case 2: sum_across<Single, 2>(sums, across, pairs, w, total, out); break;
    default: sum_across<Single, 0>(sums, across, pairs, w, total, out); break;
    }
}

}  // namespace

void area_average(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || from.width <= 0 || from.height <= 0) return;
    const Plan& plan = plan_for(from.width, from.height, w, h);
    const AreaTaps &across = plan.across, &down = plan.down;
    // Each target pixel's weights in pairs, as the multiply wants them: w0, w1, w0, w1, ...
    // An odd last tap pairs with a weight of 0 (and a zero pixel past the row's end).
    static thread_local std::vector<std::int16_t> pairs;
    static thread_local std::vector<std::int16_t> sums;
    const int npairs = (across.count + 1) / 2;
    pairs.resize(std::size_t(w) * npairs * 8);
    for (int ox = 0; ox < w; ++ox)
        for (int j = 0; j < npairs; ++j) {
            const std::int32_t* wt = across.weight.data() + std::size_t(ox) * across.count;
            const auto w0 = static_cast<std::int16_t>(wt[2 * j]);
            const auto w1 = static_cast<std::int16_t>(2 * j + 1 < across.count ? wt[2 * j + 1] : 0);
            std::int16_t* out = pairs.data() + (std::size_t(ox) * npairs + j) * 8;
            for (int k = 0; k < 8; k += 2) {
                out[k] = w0;
                out[k + 1] = w1;
            }
        }
    sums.assign(std::size_t(from.width + 2) * 4, 0);
    const std::uint32_t total = std::uint32_t(across.total) * std::uint32_t(down.total);
    // Floats hold the quotient to within 2^-23 of its size (256 at most), under half of
    // 1 / total while total <= 8192; past that, doubles.
    const bool single = total <= 8192;
    for (int oy = 0; oy < h; ++oy) {
        sum_down(from, down, oy, sums.data());
        std::uint32_t* out = pixel_row(to, y + oy) + x;
        if (single) sum_across_any<true>(sums.data(), across, pairs, w, total, out);
        else sum_across_any<false>(sums.data(), across, pairs, w, total, out);
    }
}

#else

void area_average(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    area_average_scalar(from, to, x, y, w, h);
}

#endif
