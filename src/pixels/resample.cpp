#include "pixels/resample.h"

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

// The vector code works in two passes per target row: down the columns, each byte of the
// source rows weighted and summed into a 16-bit lane (at most 255 * DOWN_PRECISION),
// bytes in memory order; then across that row of sums, each target pixel's taps in pairs,
// two neighbouring source pixels' lanes interleaved and multiplied by their two weights
// in one step. The quotient is taken in floats while every step is exact enough to give
// the integer quotient (sums below 2^22 and the quotient's error under half of
// 1 / total), in doubles beyond.

namespace {

// Taps and scratch kept while the sizes stay: the window shrink asks every frame.
struct Plan {
    AreaTaps across, down;
    // Each target pixel's across weights in pairs, as the multiply wants them:
    // w0, w1, w0, w1, ... four times a pair. An odd last tap pairs with a weight of 0 (and
    // a zero pixel past the row's end).
    std::vector<std::int16_t> pairs;
    std::vector<std::int16_t> sums;  // one row of column sums, two zero pixels past its end
    // The source rows of one target row that carry weight, and their weights.
    std::vector<const std::uint8_t*> rows;
    std::vector<std::int16_t> row_weights;
    int made_for[4] = {};
};

Plan& plan_for(int sw, int sh, int w, int h)
{
    static thread_local Plan plan;
    const int sizes[4] = {sw, sh, w, h};
    if (!std::equal(sizes, sizes + 4, plan.made_for)) {
        plan.across = area_taps(sw, w, ACROSS_PRECISION);
        plan.down = area_taps(sh, h, DOWN_PRECISION);
        const AreaTaps& across = plan.across;
        const int npairs = (across.count + 1) / 2;
        plan.pairs.assign(std::size_t(w) * npairs * 8, 0);
        for (int ox = 0; ox < w; ++ox)
            for (int j = 0; j < npairs; ++j) {
                const std::int32_t* wt = across.weight.data() + std::size_t(ox) * across.count;
                const auto w0 = static_cast<std::int16_t>(wt[2 * j]);
                const auto w1 = static_cast<std::int16_t>(2 * j + 1 < across.count ? wt[2 * j + 1] : 0);
                std::int16_t* out = plan.pairs.data() + (std::size_t(ox) * npairs + j) * 8;
                for (int k = 0; k < 8; k += 2) {
                    out[k] = w0;
                    out[k + 1] = w1;
                }
            }
        plan.sums.assign(std::size_t(sw + 2) * 4, 0);
        plan.rows.resize(std::size_t(plan.down.count));
        plan.row_weights.resize(std::size_t(plan.down.count));
        std::copy(sizes, sizes + 4, plan.made_for);
    }
    return plan;
}

// Gathers the source rows of target row oy that carry weight into plan.rows and
// plan.row_weights; returns how many. Rows of weight 0 (the padding) are left out.
int rows_of(const Surface& from, Plan& plan, int oy)
{
    const AreaTaps& down = plan.down;
    int n = 0;
    for (int k = 0; k < down.count; ++k) {
        const std::int32_t wk = down.weight[std::size_t(oy) * down.count + k];
        if (wk == 0) continue;
        plan.rows[std::size_t(n)] = reinterpret_cast<const std::uint8_t*>(pixel_row(from, down.first[std::size_t(oy)] + k));
        plan.row_weights[std::size_t(n)] = static_cast<std::int16_t>(wk);
        ++n;
    }
    return n;
}

// The column sums of bytes [i, bytes), one at a time: the end of a row that does not fill
// a whole vector.
void sum_down_rest(const std::uint8_t* const* rows, const std::int16_t* weights, int n, int i, int bytes,
                   std::int16_t* sums)
{
    for (; i < bytes; ++i) {
        int s = 0;
        for (int k = 0; k < n; ++k) s += weights[k] * rows[k][i];
        sums[i] = static_cast<std::int16_t>(s);
    }
}

// Target pixel ox from a row of column sums, in integers: the pixels past the last whole
// vector. The same quotient as the vector code's, which is exact.
std::uint32_t pixel_from_sums(const std::int16_t* sums, const AreaTaps& across, int ox, std::uint32_t total)
{
    std::uint32_t pixel = 0xFF000000u;
    const std::int16_t* at = sums + std::ptrdiff_t(across.first[std::size_t(ox)]) * 4;
    const std::int32_t* wt = across.weight.data() + std::size_t(ox) * across.count;
    for (int c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (int k = 0; k < across.count; ++k) sum += std::uint32_t(wt[k]) * std::uint32_t(at[4 * k + c]);
        if (c < 3) pixel |= ((sum + total / 2) / total) << (8 * c);
    }
    return pixel;
}

// Down the columns: N taps known at compile time for the common shrinks (their row
// pointers and weights held in registers), any number when N is 0.
template <int N>
void sum_down_sse2(const std::uint8_t* const* rows, const std::int16_t* weights, int n, int bytes, std::int16_t* sums)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    if constexpr (N == 0) {
        for (; i + 16 <= bytes; i += 16) {
            __m128i lo = zero, hi = zero;
            for (int k = 0; k < n; ++k) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
                const __m128i wv = _mm_set1_epi16(weights[k]);
                lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), wv));
                hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), wv));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
        }
    } else {
        const std::uint8_t* r[N];
        __m128i wv[N];
        for (int k = 0; k < N; ++k) {
            r[k] = rows[k];
            wv[k] = _mm_set1_epi16(weights[k]);
        }
        for (; i + 16 <= bytes; i += 16) {
            __m128i lo = zero, hi = zero;
            for (int k = 0; k < N; ++k) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[k] + i));
                lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), wv[k]));
                hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), wv[k]));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
        }
    }
    sum_down_rest(rows, weights, n, i, bytes, sums);
}

// The sum plus half the total, divided by the total, truncated: `bias` is half the total
// plus one half, so that no quotient lands on a whole number from below.
template <bool Single>
inline __m128i quotient_sse2(__m128i sum, __m128 bias_f, __m128 inv_f, __m128d bias_d, __m128d inv_d)
{
    if constexpr (Single) {
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), bias_f), inv_f));
    } else {
        const __m128d lo = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(sum), bias_d), inv_d);
        const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), bias_d), inv_d);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    }
}

// One target pixel's four weighted sums.
template <int Pairs>
inline __m128i weigh_sse2(const std::int16_t* p, const std::int16_t* wp, int npairs)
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
void sum_across_sse2(const std::int16_t* sums, const AreaTaps& across, const std::int16_t* pairs, int w,
                     std::uint32_t total, std::uint32_t* out)
{
    const int npairs = (across.count + 1) / 2;
    const __m128 bias_f = _mm_set1_ps(float(total / 2) + 0.5f);
    const __m128 inv_f = _mm_set1_ps(1.0f / float(total));
    const __m128d bias_d = _mm_set1_pd(double(total / 2) + 0.5);
    const __m128d inv_d = _mm_set1_pd(1.0 / double(total));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int* first = across.first.data();
    int ox = 0;
    for (; ox + 2 <= w; ox += 2) {
        const std::int16_t* wp = pairs + std::size_t(ox) * npairs * 8;
        const __m128i a = weigh_sse2<Pairs>(sums + std::ptrdiff_t(first[ox]) * 4, wp, npairs);
        const __m128i b = weigh_sse2<Pairs>(sums + std::ptrdiff_t(first[ox + 1]) * 4, wp + npairs * 8, npairs);
        const __m128i words = _mm_packs_epi32(quotient_sse2<Single>(a, bias_f, inv_f, bias_d, inv_d),
                                              quotient_sse2<Single>(b, bias_f, inv_f, bias_d, inv_d));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + ox), _mm_or_si128(_mm_packus_epi16(words, words), opaque));
    }
    if (ox < w) out[ox] = pixel_from_sums(sums, across, ox, total);
}

template <bool Single>
void sum_across_sse2_any(const std::int16_t* sums, const AreaTaps& across, const std::int16_t* pairs, int w,
                         std::uint32_t total, std::uint32_t* out)
{
    switch ((across.count + 1) / 2) {  // the common shrinks, with loops the compiler unrolls
    case 1: sum_across_sse2<Single, 1>(sums, across, pairs, w, total, out); break;
    case 2: sum_across_sse2<Single, 2>(sums, across, pairs, w, total, out); break;
    default: sum_across_sse2<Single, 0>(sums, across, pairs, w, total, out); break;
    }
}

// Floats hold the quotient to within 2^-23 of its size (256 at most), under half of
// 1 / total while total <= 8192; past that, doubles.
constexpr std::uint32_t SINGLE_TOTAL = 8192;

void area_average_sse2(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    Plan& plan = plan_for(from.width, from.height, w, h);
    const std::uint32_t total = std::uint32_t(plan.across.total) * std::uint32_t(plan.down.total);
    const int bytes = from.width * 4;
    std::int16_t* sums = plan.sums.data();
    for (int oy = 0; oy < h; ++oy) {
        const int n = rows_of(from, plan, oy);
        const std::uint8_t* const* rows = plan.rows.data();
        const std::int16_t* weights = plan.row_weights.data();
        switch (n) {
        case 1: sum_down_sse2<1>(rows, weights, n, bytes, sums); break;
        case 2: sum_down_sse2<2>(rows, weights, n, bytes, sums); break;
        case 3: sum_down_sse2<3>(rows, weights, n, bytes, sums); break;
        case 4: sum_down_sse2<4>(rows, weights, n, bytes, sums); break;
        default: sum_down_sse2<0>(rows, weights, n, bytes, sums); break;
        }
        std::uint32_t* out = pixel_row(to, y + oy) + x;
        if (total <= SINGLE_TOTAL) sum_across_sse2_any<true>(sums, plan.across, plan.pairs.data(), w, total, out);
        else sum_across_sse2_any<false>(sums, plan.across, plan.pairs.data(), w, total, out);
    }
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
#define RESAMPLE_AVX2 1
#include <immintrin.h>

// The same two passes on 256-bit vectors, for processors that have them (chosen when the
// program runs; the build itself assumes no more than SSE2).
namespace {

#define AVX2 __attribute__((target("avx2")))

// Sixteen bytes widened to 16-bit lanes.
AVX2 inline __m256i widen(const std::uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

template <int N>
AVX2 void sum_down_avx2(const std::uint8_t* const* rows, const std::int16_t* weights, int n, int bytes,
                        std::int16_t* sums)
{
    int i = 0;
    if constexpr (N == 0) {
        for (; i + 32 <= bytes; i += 32) {
            __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
            for (int k = 0; k < n; ++k) {
                const __m256i wv = _mm256_set1_epi16(weights[k]);
                lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(widen(rows[k] + i), wv));
                hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(widen(rows[k] + i + 16), wv));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), lo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), hi);
        }
    } else {
        const std::uint8_t* r[N];
        __m256i wv[N];
        for (int k = 0; k < N; ++k) {
            r[k] = rows[k];
            wv[k] = _mm256_set1_epi16(weights[k]);
        }
        for (; i + 32 <= bytes; i += 32) {
            __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
            for (int k = 0; k < N; ++k) {
                lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(widen(r[k] + i), wv[k]));
                hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(widen(r[k] + i + 16), wv[k]));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), lo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), hi);
        }
    }
    sum_down_rest(rows, weights, n, i, bytes, sums);
}

AVX2 inline __m256i load_two(const std::int16_t* a, const std::int16_t* b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

AVX2 inline __m256i load256(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Two neighbouring target pixels' weighted sums, a in the low half and b in the high.
// Each 128-bit half of a load holds two source pixels (four 16-bit sums each); `mix`
// interleaves them so one multiply-add weighs both. With two pairs of taps one 256-bit
// load covers all four source pixels of one target pixel, and the halves are added after.
template <int Pairs>
AVX2 inline __m256i weigh_avx2(const std::int16_t* pa, const std::int16_t* pb, const std::int16_t* wa, int npairs,
                               __m256i mix)
{
    if constexpr (Pairs == 1) {
        return _mm256_madd_epi16(_mm256_shuffle_epi8(load_two(pa, pb), mix), load256(wa));
    } else if constexpr (Pairs == 2) {
        const __m256i ma = _mm256_madd_epi16(_mm256_shuffle_epi8(load256(pa), mix), load256(wa));
        const __m256i mb = _mm256_madd_epi16(_mm256_shuffle_epi8(load256(pb), mix), load256(wa + 16));
        // [a's low half + a's high half | b's low half + b's high half]
        return _mm256_add_epi32(_mm256_permute2x128_si256(ma, mb, 0x21), _mm256_blend_epi32(ma, mb, 0xF0));
    } else {
        const std::int16_t* wb = wa + npairs * 8;
        __m256i acc = _mm256_setzero_si256();
        for (int j = 0; j < npairs; ++j) {
            const __m256i two = _mm256_shuffle_epi8(load_two(pa + 8 * j, pb + 8 * j), mix);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(two, load_two(wa + 8 * j, wb + 8 * j)));
        }
        return acc;
    }
}

template <bool Single>
AVX2 inline __m256i quotient_avx2(__m256i sum, __m256 bias_f, __m256 inv_f, __m256d bias_d, __m256d inv_d)
{
    if constexpr (Single) {
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(sum), bias_f), inv_f));
    } else {
        const __m256d lo = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sum)), bias_d), inv_d);
        const __m256d hi = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1)), bias_d), inv_d);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(lo)), _mm256_cvttpd_epi32(hi), 1);
    }
}

// Across one row of sums, eight target pixels at a time.
template <bool Single, int Pairs>
AVX2 void sum_across_avx2(const std::int16_t* sums, const AreaTaps& across, const std::int16_t* pairs, int w,
                          std::uint32_t total, std::uint32_t* out)
{
    const int npairs = (across.count + 1) / 2;
    const __m256 bias_f = _mm256_set1_ps(float(total / 2) + 0.5f);
    const __m256 inv_f = _mm256_set1_ps(1.0f / float(total));
    const __m256d bias_d = _mm256_set1_pd(double(total / 2) + 0.5);
    const __m256d inv_d = _mm256_set1_pd(1.0 / double(total));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Words 0 1 2 3 | 4 5 6 7 (two pixels' four sums) become 0 4 1 5 2 6 3 7, in each half.
    const __m256i mix = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    // After the packs the halves hold pixels 0 2 4 6 and 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const int* first = across.first.data();
    const std::ptrdiff_t step = std::ptrdiff_t(npairs) * 8;  // weights from one target pixel to the next
    int ox = 0;
    for (; ox + 8 <= w; ox += 8) {
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            const int o = ox + 2 * k;
            const __m256i s = weigh_avx2<Pairs>(sums + std::ptrdiff_t(first[o]) * 4, sums + std::ptrdiff_t(first[o + 1]) * 4,
                                                pairs + o * step, npairs, mix);
            q[k] = quotient_avx2<Single>(s, bias_f, inv_f, bias_d, inv_d);
        }
        const __m256i &ab = q[0], &cd = q[1], &ef = q[2], &gh = q[3];
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(ab, cd), _mm256_packs_epi32(ef, gh));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ox),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(bytes, order), opaque));
    }
    for (; ox < w; ++ox) out[ox] = pixel_from_sums(sums, across, ox, total);
}

template <bool Single>
AVX2 void sum_across_avx2_any(const std::int16_t* sums, const AreaTaps& across, const std::int16_t* pairs, int w,
                              std::uint32_t total, std::uint32_t* out)
{
    switch ((across.count + 1) / 2) {
    case 1: sum_across_avx2<Single, 1>(sums, across, pairs, w, total, out); break;
    case 2: sum_across_avx2<Single, 2>(sums, across, pairs, w, total, out); break;
    default: sum_across_avx2<Single, 0>(sums, across, pairs, w, total, out); break;
    }
}

AVX2 void area_average_avx2(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    Plan& plan = plan_for(from.width, from.height, w, h);
    const std::uint32_t total = std::uint32_t(plan.across.total) * std::uint32_t(plan.down.total);
    const int bytes = from.width * 4;
    std::int16_t* sums = plan.sums.data();
    for (int oy = 0; oy < h; ++oy) {
        const int n = rows_of(from, plan, oy);
        const std::uint8_t* const* rows = plan.rows.data();
        const std::int16_t* weights = plan.row_weights.data();
        switch (n) {
        case 1: sum_down_avx2<1>(rows, weights, n, bytes, sums); break;
        case 2: sum_down_avx2<2>(rows, weights, n, bytes, sums); break;
        case 3: sum_down_avx2<3>(rows, weights, n, bytes, sums); break;
        case 4: sum_down_avx2<4>(rows, weights, n, bytes, sums); break;
        default: sum_down_avx2<0>(rows, weights, n, bytes, sums); break;
        }
        std::uint32_t* out = pixel_row(to, y + oy) + x;
        if (total <= SINGLE_TOTAL) sum_across_avx2_any<true>(sums, plan.across, plan.pairs.data(), w, total, out);
        else sum_across_avx2_any<false>(sums, plan.across, plan.pairs.data(), w, total, out);
    }
}

#undef AVX2

}  // namespace
#endif  // x86

#endif  // __SSE2__

bool can_run(VectorCode code)
{
    switch (code) {
    case VectorCode::plain: return true;
#ifdef __SSE2__
    case VectorCode::sse2: return true;
#endif
#ifdef RESAMPLE_AVX2
    case VectorCode::avx2: {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
#endif
    default: return false;
    }
}

void area_average_in(VectorCode code, const Surface& from, Surface& to, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || from.width <= 0 || from.height <= 0) return;
    switch (code) {
#ifdef __SSE2__
    case VectorCode::sse2: area_average_sse2(from, to, x, y, w, h); return;
#endif
#ifdef RESAMPLE_AVX2
    case VectorCode::avx2: area_average_avx2(from, to, x, y, w, h); return;
#endif
    default: area_average_scalar(from, to, x, y, w, h); return;
    }
}

void area_average(const Surface& from, Surface& to, int x, int y, int w, int h)
{
    // The widest code the processor runs, looked up once.
    static const VectorCode best = can_run(VectorCode::avx2) ? VectorCode::avx2
                                   : can_run(VectorCode::sse2) ? VectorCode::sse2
                                                               : VectorCode::plain;
    area_average_in(best, from, to, x, y, w, h);
}
