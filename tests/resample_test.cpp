// The one area-average resampler (window shrink, supersampling, thumbnails, pictures)
// and the one letterbox that the view and the window's scalers share.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "noise_frame.h"
#include "pixels/draw.h"
#include "pixels/picture.h"
#include "pixels/resample.h"
#include "platform/sdl/present.h"

namespace {

// A frame 1920 wide and 30 rows tall, black but for one white column.
Frame column_frame(int column)
{
    Frame f = make_frame(FRAME_WIDTH, 30);
    for (int y = 0; y < 30; ++y) pixel_at(f.surface, column, y) = 0xFFFFFFFFu;
    return f;
}

}  // namespace

// A one-pixel line carries its share of light wherever it sits: no position may take
// all of a target pixel's rounding, as when the last tap got whatever the others left.
TEST(AreaAverage, OnePixelColumnShowsItsTrueShareAtEveryPosition)
{
    for (int column = 0; column < FRAME_WIDTH; ++column) {
        const Frame f = column_frame(column);
        // 64 wide: 30 source columns a pixel, 255 / 30 = 8.5.
        Frame to64 = make_frame(64, 1);
        area_average(f.surface, to64.surface, 0, 0, 64, 1);
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t p = pixel_at(to64.surface, x, 0) & 0xFF;
            if (x == column / 30) ASSERT_TRUE(p == 8 || p == 9) << "column " << column << " shows " << p;
            else ASSERT_EQ(p, 0u) << "column " << column << " lights target " << x;
        }
        // 7 wide: 1920 / 7 source columns a pixel. The share of target x is the part of
        // the column it covers, counted in sevenths of a pixel, times 255 / (1920 / 7).
        Frame to7 = make_frame(7, 1);
        area_average(f.surface, to7.surface, 0, 0, 7, 1);
        for (int x = 0; x < 7; ++x) {
            const long lo = std::max(7L * column, 1920L * x), hi = std::min(7L * column + 7, 1920L * (x + 1));
            const long sevenths = std::max(0L, hi - lo);
            const long want = (2 * 255 * sevenths + 1920) / (2 * 1920);  // rounded, halves up
            ASSERT_EQ(long(pixel_at(to7.surface, x, 0) & 0xFF), want) << "column " << column << " target " << x;
        }
    }
}

// An n x n supersample: each colour the mean of its block, rounded once; opaque.
TEST(AreaAverage, WholeRatiosGiveTheExactRoundedMean)
{
    for (int n : {2, 3, 4, 5, 6, 8}) {
        constexpr int W = 37, H = 23;
        const Frame big = noise_frame(W * n, H * n, 11u * n);
        Frame out = make_frame(W, H);
        area_average(big.surface, out.surface, 0, 0, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int shift = 0; shift < 24; shift += 8) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < n; ++dy)
                        for (int dx = 0; dx < n; ++dx) sum += pixel_at(big.surface, x * n + dx, y * n + dy) >> shift & 0xFF;
                    const unsigned want = (2 * sum + n * n) / (2 * n * n);
                    ASSERT_EQ(pixel_at(out.surface, x, y) >> shift & 0xFF, want)
                        << "n=" << n << " at " << x << "," << y << " byte " << shift / 8;
                    ASSERT_EQ(pixel_at(out.surface, x, y) >> 24, 0xFFu);
                }
    }
}

// The vector code against the plain one, each instruction set this processor runs, on
// sizes that take each of their paths: two, three and four taps and many, pairs of taps
// with an odd one left over, rows that do not end on a whole vector, weight totals small
// enough for floats and large enough for doubles, a rectangle inside a target.
TEST(AreaAverage, VectorCodeGivesThePlainCodesPixels)
{
#ifdef __SSE2__
    ASSERT_TRUE(can_run(VectorCode::sse2));
#endif
    struct Case { int sw, sh, w, h; };
    const Case cases[] = {
        {1920, 1080, 1280, 720}, {1920, 1080, 1365, 768}, {1920, 1080, 1279, 719},
        {1920, 1080, 960, 540},  {1920, 1080, 160, 90},   {1920, 1080, 7, 4},
        {1332, 748, 333, 187},   {333, 187, 101, 57},     {333, 187, 333, 187},
        {97, 61, 1, 1},          {50, 30, 64, 40},
    };
    for (const Case& c : cases) {
        const Frame from = noise_frame(c.sw, c.sh, 5u + c.w);
        Frame plain = make_frame(c.w + 6, c.h + 4);
        area_average_scalar(from.surface, plain.surface, 3, 2, c.w, c.h);
        for (VectorCode code : {VectorCode::sse2, VectorCode::avx2}) {
            if (!can_run(code)) continue;
            Frame vec = make_frame(c.w + 6, c.h + 4);
            area_average_in(code, from.surface, vec.surface, 3, 2, c.w, c.h);
            long differing = 0;
            for (std::size_t i = 0; i < vec.data.size(); ++i) differing += vec.data[i] != plain.data[i];
            EXPECT_EQ(differing, 0) << (code == VectorCode::avx2 ? "AVX2 " : "SSE2 ") << c.sw << "x" << c.sh << " -> "
                                    << c.w << "x" << c.h;
        }
    }
}

// A mean exactly halfway between two levels rounds up, in every code: the vector code's
// quotient must not fall just short of the whole number above (weight totals 4, 82 in
// floats, 98 * 128 in doubles).
TEST(AreaAverage, HalfwayMeansRoundUpInEveryCode)
{
    struct Case { int rx, ry; };  // source pixels a target pixel covers, across and down
    constexpr int W = 12, H = 2;
    for (const Case c : {Case{2, 2}, Case{82, 1}, Case{98, 128}}) {
        // Target pixel (x, y) covers as many columns of level v as of v + 1: mean v + 1/2.
        auto level = [](int x, int y, int shift) { return std::uint32_t(x * 20 + y * 7 + shift * 3) % 254; };
        Frame from = make_frame(W * c.rx, H * c.ry);
        for (int sy = 0; sy < H * c.ry; ++sy)
            for (int sx = 0; sx < W * c.rx; ++sx) {
                std::uint32_t p = 0;
                for (int shift = 0; shift < 24; shift += 8) p |= (level(sx / c.rx, sy / c.ry, shift) + (sx & 1)) << shift;
                pixel_at(from.surface, sx, sy) = p;
            }
        for (VectorCode code : {VectorCode::plain, VectorCode::sse2, VectorCode::avx2}) {
            if (!can_run(code)) continue;
            Frame out = make_frame(W, H);
            area_average_in(code, from.surface, out.surface, 0, 0, W, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int shift = 0; shift < 24; shift += 8)
                        ASSERT_EQ(pixel_at(out.surface, x, y) >> shift & 0xFF, level(x, y, shift) + 1)
                            << "code " << int(code) << ", " << c.rx << "x" << c.ry << " blocks, at " << x << "," << y;
        }
    }
}

// Sizes where the window's scaler and the view used to round the letterbox apart (the
// fitted side rounded down in one, to nearest in the other; the bar from the rounded or
// the exact side). One letterbox now: the view's rectangle and the lit part of a frame
// scaled into a window of that size are both exactly it.
TEST(Letterbox, ViewAndWindowScalerAgree)
{
    struct Case { int w, h; Letterbox want; };
    const Case cases[] = {
        {600, 768, {0, 215, 600, 338}},   // 337.5 rounds up
        {601, 337, {0, 0, 599, 337}},     // bar from the exact width 599.1: 0
        {601, 768, {0, 214, 601, 338}},   // bar from the exact height 338.06: 214
        {1000, 700, {0, 68, 1000, 563}},  // 562.5 rounds up
        {1366, 768, {0, 0, 1365, 768}},
        {1280, 1024, {0, 152, 1280, 720}},
    };
    Frame white = make_frame();
    std::fill(white.data.begin(), white.data.end(), 0xFFFFFFFFu);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const Letterbox b = letterbox(FRAME_WIDTH, FRAME_HEIGHT, c.w, c.h);
        EXPECT_EQ(b.x, c.want.x);
        EXPECT_EQ(b.y, c.want.y);
        EXPECT_EQ(b.w, c.want.w);
        EXPECT_EQ(b.h, c.want.h);
        const PixelRect v = view_rect(make_show_frame(c.w, c.h).surface);
        EXPECT_EQ(v.x0, c.want.x);
        EXPECT_EQ(v.y0, c.want.y);
        EXPECT_EQ(v.x1, c.want.x + c.want.w);
        EXPECT_EQ(v.y1, c.want.y + c.want.h);
        Frame window = make_frame(c.w, c.h);
        scale_frame(white.surface, window.surface);
        int x0 = c.w, y0 = c.h, x1 = 0, y1 = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if ((pixel_at(window.surface, x, y) & 0xFFFFFF) != 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        EXPECT_EQ(x0, c.want.x);
        EXPECT_EQ(y0, c.want.y);
        EXPECT_EQ(x1, c.want.x + c.want.w);
        EXPECT_EQ(y1, c.want.y + c.want.h);
    }
}

// Pixels the machine cannot give end the program with one line, not a crash later.
// (The address sanitizer stops such a request itself, before the program can answer.)
#ifndef __SANITIZE_ADDRESS__
TEST(Allocation, PixelsThatCannotBeHadEndTheProgramWithOneLine)
{
    EXPECT_EXIT(allocate_pixels(1 << 30, 1 << 28), testing::ExitedWithCode(1),
                "^zorvane: out of memory for a 1073741824x268435456 image \\([0-9.]+ MB\\)\n$");
}
#endif
