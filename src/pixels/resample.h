#pragma once
// The one area-average resampler: a frame made smaller, each target pixel the mean of
// the source area it covers. It serves the window shrink, picture shrinking, the
// capture's supersampling and the storyboard's thumbnails.
//
// Weights are whole numbers. Along an axis that shrinks from m to n pixels, target pixel
// i covers source [i * m / n, (i + 1) * m / n); measured in units of 1/(n / gcd(m, n)) of
// a source pixel every overlap is a whole number, and the weights of one target pixel
// add up to m / gcd(m, n), exactly. The result is rounded once, at the end, so an
// integer n x n supersample gives the exact rounded mean and a ratio such as 1920 to
// 1280 the exact area mean. Where that total would exceed an axis's precision the
// weights are scaled down to it cumulatively (each tap gets the rounded running total
// less what the taps before it got), so no tap takes all of the rounding.
#include <cstdint>
#include <vector>

#include "pixels/surface.h"

// The largest weight total of each axis: across, and down (down is smaller: the
// vertical sums are kept in 16-bit lanes, 255 * 128 < 2^15).
constexpr int ACROSS_PRECISION = 2048;
constexpr int DOWN_PRECISION = 128;

// The source pixels that make each target pixel along one axis: target pixel i is
// sum(weight[i * count + k] * source[first[i] + k]) / total, k < count. Every target
// pixel has the same number of taps, padded with weights of 0, so loops over them have
// a fixed length.
struct AreaTaps {
    int count = 0;
    int total = 1;
    std::vector<int> first;
    std::vector<std::int32_t> weight;
};

// Taps for m source pixels made n, with weights adding up to at most `precision`.
// Meant for shrinking; where n > m each target pixel covers part of one or two source
// pixels, and the same weights give a box filter.
AreaTaps area_taps(int m, int n, int precision);

// `from` averaged into the rectangle (x, y, w, h) of `to`, which must lie inside `to`.
// Red, green and blue are averaged; the result is opaque, as every frame is (the top
// byte of the source is not read).
void area_average(const Surface& from, Surface& to, int x, int y, int w, int h);

// The instruction sets area_average() has code for. It uses the widest the processor
// runs; the tests run each against area_average_scalar().
enum class VectorCode { plain, sse2, avx2 };

// Whether this build and this processor can run `code`.
bool can_run(VectorCode code);

// area_average() in the given code, which must be one that can_run().
void area_average_in(VectorCode code, const Surface& from, Surface& to, int x, int y, int w, int h);

// The same, one pixel at a time in plain integer arithmetic: what the vector code must
// match, pixel for pixel (tests).
void area_average_scalar(const Surface& from, Surface& to, int x, int y, int w, int h);
