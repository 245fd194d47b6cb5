#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixels/draw.h"

namespace {

constexpr Rgb WHITE{255, 255, 255};
constexpr std::uint32_t BLACK_PIXEL = 0xFF000000u;

// Lit pixels of a surface as a 0/1 mask.
std::vector<char> lit(const Surface& s)
{
    std::vector<char> m(static_cast<std::size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) m[y * s.width + x] = pixel_at(s, x, y) != BLACK_PIXEL;
    return m;
}

// The same line on an unbounded canvas, by the textbook integer stepping from its first
// end to its last, keeping the pixels that fall inside a w x h frame. Only for lines
// short enough to step whole.
std::vector<char> reference_short_line(int w, int h, long long x1, long long y1, long long x2, long long y2)
{
    std::vector<char> m(static_cast<std::size_t>(w) * h);
    const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    long long a_maj = x_major ? x1 : y1, a_min = x_major ? y1 : x1;
    long long b_maj = x_major ? x2 : y2, b_min = x_major ? y2 : x2;
    if (b_maj < a_maj || (b_maj == a_maj && b_min < a_min)) {
        std::swap(a_maj, b_maj);
        std::swap(a_min, b_min);
    }
    const long long dmaj = b_maj - a_maj, dmin = b_min - a_min;
    if (dmaj == 0) {  // one pixel; the stepping below needs a length
        if (x1 >= 0 && x1 < w && y1 >= 0 && y1 < h) m[y1 * w + x1] = 1;
        return m;
    }
    const long long dir = dmin < 0 ? -1 : 1, adm = std::llabs(dmin);
    long long minor = a_min, err = dmaj;  // err/(2*dmaj) is the fraction above the pixel centre + 1/2
    for (long long t = 0; t <= dmaj; ++t) {
        const long long x = x_major ? a_maj + t : minor, y = x_major ? minor : a_maj + t;
        if (x >= 0 && x < w && y >= 0 && y < h) m[y * w + x] = 1;
        err += 2 * adm;
        // Round half up in the direction of travel: move when the exact minor value
        // reaches the next half-way point.
        while (dir > 0 ? err >= 2 * dmaj : err > 2 * dmaj) {
            err -= 2 * dmaj;
            minor += dir;
        }
    }
    return m;
}

// Any line, however long, from its defining rule worked in 128-bit integers: the ends
// truncated and ordered so the major coordinate grows (ties by the minor one); at step t
// the minor coordinate is min0 + floor((2*dmin*t + dmaj) / (2*dmaj)), and the strands are
// that plus first to first + width - 1.
std::vector<char> reference_any_line(int w, int h, double x1, double y1, double x2, double y2, int width, int first = 0)
{
    using i128 = __int128;
    std::vector<char> m(static_cast<std::size_t>(w) * h);
    long long ax = static_cast<long long>(x1), ay = static_cast<long long>(y1);
    long long bx = static_cast<long long>(x2), by = static_cast<long long>(y2);
    const bool x_major = std::llabs(bx - ax) >= std::llabs(by - ay);
    if (!x_major) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (bx < ax || (bx == ax && by < ay)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const i128 dmaj = i128(bx) - ax, dmin = i128(by) - ay;
    const int maj_size = x_major ? w : h;
    for (int maj = 0; maj < maj_size; ++maj) {
        const i128 t = i128(maj) - ax;
        if (t < 0 || t > dmaj) continue;
        i128 minor = ay;
        if (dmaj != 0) {
            const i128 num = 2 * dmin * t + dmaj, den = 2 * dmaj;
            minor += num / den - (num % den != 0 && num < 0);  // floor
        }
        for (int k = first; k < first + width; ++k) {
            const i128 x = x_major ? i128(maj) : minor + k, y = x_major ? minor + k : i128(maj);
            if (x >= 0 && x < w && y >= 0 && y < h) m[std::size_t(y) * w + std::size_t(x)] = 1;
        }
    }
    return m;
}

}  // namespace

TEST(Line, ShortLinesMatchTextbookSteppingIncludingOffFrameParts)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-60, 120);
    Frame f = make_frame(64, 48);
    for (int i = 0; i < 4000; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        fill(f.surface, {0, 0, 0});
        draw_line(f.surface, x1, y1, x2, y2, 1, WHITE);
        ASSERT_EQ(lit(f.surface), reference_short_line(64, 48, x1, y1, x2, y2))
            << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
}

TEST(Line, LongLinesMatchTheUnboundedLineBothWidths)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> far(-1e9, 1e9), near(-400, 400);
    Frame f = make_frame(320, 200);
    for (int i = 0; i < 3000; ++i) {
        // A mix of lines: both ends far away, one end inside, and lines through the frame.
        double x1 = far(rng), y1 = far(rng), x2 = far(rng), y2 = far(rng);
        if (i % 3 == 1) { x1 = near(rng); y1 = near(rng); }
        if (i % 3 == 2) { x1 = 160 + near(rng) / 4; y1 = 100 + near(rng) / 4; x2 = 320 - x1 + (x1 - 160) * 1e6; y2 = 200 - y1 + (y1 - 100) * 1e6; }
        const int width = 1 + i % 2;
        fill(f.surface, {0, 0, 0});
        draw_line(f.surface, x1, y1, x2, y2, width, WHITE);
        ASSERT_EQ(lit(f.surface), reference_any_line(320, 200, x1, y1, x2, y2, width))
            << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") width " << width;
    }
}

TEST(Line, EdgeCases)
{
    struct Case { const char* name; double x1, y1, x2, y2; int width; std::vector<std::pair<int, int>> want; };
    const Case cases[] = {
        {"a point", 3.9, 4.2, 3.1, 4.8, 1, {{3, 4}}},
        {"truncates toward zero", -0.9, 0.5, 2.7, 0.9, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {"two wide adds the row below", 0, 1, 2, 1, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"steep two wide adds the column right", 1, 0, 1, 1, 2, {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"off frame entirely", -100, -5, -3, -50, 2, {}},
        {"beyond 16 bits does not wrap", 65536 + 2, 2, 65536 + 5, 2, 1, {}},
        {"beyond 32 bits does not wrap", 4294967296.0 + 1, 1, 4294967296.0 + 3, 1, 1, {}},
        {"vertical through from far away", 5, -1e9, 5, 1e9, 1, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}}},
    };
    for (const Case& c : cases) {
        Frame f = make_frame(8, 8);
        draw_line(f.surface, c.x1, c.y1, c.x2, c.y2, c.width, WHITE);
        std::vector<char> want(64);
        for (auto [x, y] : c.want) want[y * 8 + x] = 1;
        EXPECT_EQ(lit(f.surface), want) << c.name;
    }
}

TEST(Line, ReversedEndsLightTheSamePixels)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-30, 90);
    Frame a = make_frame(64, 48), b = make_frame(64, 48);
    for (int i = 0; i < 2000; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        fill(a.surface, {0, 0, 0});
        fill(b.surface, {0, 0, 0});
        draw_line(a.surface, x1, y1, x2, y2, 2, WHITE);
        draw_line(b.surface, x2, y2, x1, y1, 2, WHITE);
        ASSERT_EQ(lit(a.surface), lit(b.surface));
    }
}

TEST(Circle, CoverageMatchesTheDiscRuleEverywhere)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> centre(-150, 250), radius(-2, 140);
    Frame f = make_frame(96, 64);
    for (int i = 0; i < 3000; ++i) {
        const double cx = centre(rng), cy = centre(rng) * 0.7, r = i % 4 ? radius(rng) / 6 : radius(rng);
        fill(f.surface, {0, 0, 0});
        fill_circle(f.surface, cx, cy, r, WHITE);
        const long long x0 = static_cast<long long>(cx), y0 = static_cast<long long>(cy);
        const long long ri = static_cast<long long>(r);
        std::vector<char> want(96 * 64);
        if (ri >= 1)
            for (long long y = 0; y < 64; ++y)
                for (long long x = 0; x < 96; ++x)
                    want[y * 96 + x] = (x - x0) * (x - x0) + (y - y0) * (y - y0) <= ri * ri + ri;
        ASSERT_EQ(lit(f.surface), want) << "centre (" << cx << "," << cy << ") radius " << r;
    }
}

TEST(Circle, SmallRadiiShapesAndTruncation)
{
    struct Case { const char* name; double cx, cy, r; std::vector<const char*> rows; };
    const Case cases[] = {
        {"radius below 1 draws nothing", 3, 3, 0.99, {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {"radius 1 is a 3x3 block", 3.7, 3.2, 1.9, {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        {"radius 2", 3, 3, 2, {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
        {"centre truncates toward zero", -0.5, 0.9, 1, {"##.....", "##.....", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        Frame f = make_frame(7, 7);
        fill_circle(f.surface, c.cx, c.cy, c.r, WHITE);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(pixel_at(f.surface, x, y) != BLACK_PIXEL, c.rows[y][x] == '#') << c.name << " at " << x << "," << y;
    }
}

TEST(Circle, FarCentresAndHugeRadiiAreSafe)
{
    Frame f = make_frame(16, 9);
    fill_circle(f.surface, 1e9, -1e9, 108, WHITE);
    fill_circle(f.surface, -600000, 5, 23, WHITE);
    EXPECT_EQ(lit(f.surface), std::vector<char>(16 * 9, 0));
    fill_circle(f.surface, 8, 4, 1e9, {10, 20, 30});  // covers everything
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(unpack_rgb(pixel_at(f.surface, x, y)), (Rgb{10, 20, 30}));
}

TEST(Fill, WholeSurfaceRespectingPitch)
{
    std::vector<std::uint32_t> pixels(10 * 4, 0x12345678u);
    Surface s{pixels.data(), 7, 4, 10 * 4};  // rows padded to 10 pixels
    fill(s, {1, 2, 3});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(pixels[y * 10 + x], x < 7 ? 0xFF010203u : 0x12345678u);
}

TEST(RgbTrunc, TruncatesAndHolds)
{
    EXPECT_EQ(rgb_trunc(126.5, 0.99, 255), (Rgb{126, 0, 255}));
    EXPECT_EQ(rgb_trunc(-3, 300, 19.9), (Rgb{0, 255, 19}));
}

namespace {

struct View {
    double scale;
    int x, y;
};

// A small canvas seen through a view as a show frame would be: the view rectangle starts
// at (x, y) and runs past the canvas.
Frame viewed_frame(int w, int h, View v)
{
    Frame f = make_frame(w, h);
    f.surface.view_scale = v.scale;
    f.surface.view_x = v.x;
    f.surface.view_y = v.y;
    return f;
}

long long to_pixel(double offset, double scale, double v) { return static_cast<long long>(offset + v * scale); }

}  // namespace

// Under a view, a shape is the identity rule applied to the scaled and offset pixel
// coordinates, and nothing lands left of or above the view (the bars).
TEST(ViewedPrimitives, CirclesAreTheDiscRuleOfTheScaledCircle)
{
    // 959 / 1920: just under half, where a radius-1 star scales below one pixel.
    const View views[] = {{2, 0, 0}, {2, 5, 3}, {1.5, 0, 4}, {0.5, 3, 0}, {959.0 / 1920, 0, 0}};
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> centre(-40, 90), radius(-1, 30);
    for (const View v : views) {
        Frame f = viewed_frame(96, 64, v);
        for (int i = 0; i < 800; ++i) {
            const double cx = centre(rng), cy = centre(rng) * 0.7, r = i % 3 ? radius(rng) / 5 : radius(rng);
            std::fill(f.data.begin(), f.data.end(), BLACK_PIXEL);  // fill() would spare the bars
            fill_circle(f.surface, cx, cy, r, WHITE);
            const long long x0 = to_pixel(v.x, v.scale, cx), y0 = to_pixel(v.y, v.scale, cy);
            // Shown when the design radius truncates to 1 or more, then at least the centre.
            const long long ri = std::max(static_cast<long long>(r * v.scale), 0LL);
            std::vector<char> want(96 * 64);
            if (static_cast<long long>(r) >= 1)
                for (long long y = v.y; y < 64; ++y)
                    for (long long x = v.x; x < 96; ++x)
                        want[y * 96 + x] = (x - x0) * (x - x0) + (y - y0) * (y - y0) <= ri * ri + ri;
            ASSERT_EQ(lit(f.surface), want) << "view " << v.scale << " centre (" << cx << "," << cy << ") radius " << r;
        }
    }
}

TEST(ViewedPrimitives, LinesAreTheScaledLineThickenedEvenly)
{
    struct Case { View view; int width; int strands; int first; };
    const Case cases[] = {
        {{2, 0, 0}, 1, 2, 0},    // at twice the size, a one-pixel line is two strands
        {{2, 4, 2}, 2, 4, -1},   // and a two-pixel line four, one above and two below
        {{1.5, 0, 3}, 2, 3, -1}, // round(3) = 3 strands, one on each side
        {{0.5, 2, 0}, 1, 1, 0},  // never thinner than one pixel
        {{1, 0, 0}, 2, 2, 0},    // at the identity, the strand below (right)
    };
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> coord(-30, 60);
    for (const Case& c : cases) {
        EXPECT_EQ(line_pixels(c.width, c.view.scale), c.strands);
        Frame f = viewed_frame(64, 48, c.view);
        for (int i = 0; i < 1500; ++i) {
            const double x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
            std::fill(f.data.begin(), f.data.end(), BLACK_PIXEL);
            draw_line(f.surface, x1, y1, x2, y2, c.width, WHITE);
            const long long a = to_pixel(c.view.x, c.view.scale, x1), b = to_pixel(c.view.y, c.view.scale, y1);
            const long long d = to_pixel(c.view.x, c.view.scale, x2), e = to_pixel(c.view.y, c.view.scale, y2);
            const bool x_major = std::llabs(d - a) >= std::llabs(e - b);
            std::vector<char> want(64 * 48);
            for (int k = c.first; k < c.first + c.strands; ++k) {
                const auto strand = x_major ? reference_short_line(64, 48, a, b + k, d, e + k)
                                            : reference_short_line(64, 48, a + k, b, d + k, e);
                for (std::size_t j = 0; j < want.size(); ++j) want[j] |= strand[j];
            }
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    if (x < c.view.x || y < c.view.y) want[y * 64 + x] = 0;
            ASSERT_EQ(lit(f.surface), want) << "scale " << c.view.scale << " (" << x1 << "," << y1 << ")-(" << x2
                                            << "," << y2 << ") width " << c.width;
        }
    }
}

TEST(ViewedPrimitives, FarLinesClipExactlyAfterScaling)
{
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> far(-1e9, 1e9), near(-200, 200);
    Frame f = viewed_frame(320, 200, {2, 0, 0});
    for (int i = 0; i < 1500; ++i) {
        double x1 = far(rng), y1 = far(rng), x2 = far(rng), y2 = far(rng);
        if (i % 2) { x1 = 80 + near(rng) / 4; y1 = 50 + near(rng) / 4; x2 = 160 - x1 + (x1 - 80) * 1e6; y2 = 100 - y1 + (y1 - 50) * 1e6; }
        std::fill(f.data.begin(), f.data.end(), BLACK_PIXEL);
        draw_line(f.surface, x1, y1, x2, y2, 2, WHITE);
        ASSERT_EQ(lit(f.surface), reference_any_line(320, 200, 2 * x1, 2 * y1, 2 * x2, 2 * y2, 4, -1))
            << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
}

// The design frame fitted to frames of other shapes: scale, offsets rounded down, and
// every primitive kept out of the bars.
TEST(ViewedPrimitives, LetterboxAtOtherShapes)
{
    struct Case { int w, h; double scale; int x0, y0, x1, y1; };
    const Case cases[] = {
        {1920, 1080, 1, 0, 0, 1920, 1080},
        {3840, 2160, 2, 0, 0, 3840, 2160},
        {1280, 1024, 2.0 / 3, 0, 152, 1280, 872},
        {2560, 1080, 1, 320, 0, 2240, 1080},
        {1000, 1000, 25.0 / 48, 0, 218, 1000, 781},  // 562.5 rows, the half one kept
        {776, 436, 109.0 / 270, 0, 0, 775, 436},         // the last column is a bar of 1
        {1920, 1200, 1, 0, 60, 1920, 1140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Frame f = make_show_frame(c.w, c.h);
        EXPECT_EQ(f.surface.view_scale, c.scale);
        EXPECT_EQ(f.surface.view_x, c.x0);
        EXPECT_EQ(f.surface.view_y, c.y0);
        const PixelRect r = view_rect(f.surface);
        EXPECT_EQ(r.x0, c.x0);
        EXPECT_EQ(r.y0, c.y0);
        EXPECT_EQ(r.x1, c.x1);
        EXPECT_EQ(r.y1, c.y1);
        // Each primitive covering the whole design frame and far beyond it.
        auto only_the_view = [&](const char* what) {
            long wrong = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    wrong += (pixel_at(f.surface, x, y) != BLACK_PIXEL) != inside;
                }
            EXPECT_EQ(wrong, 0) << what;
            std::fill(f.data.begin(), f.data.end(), BLACK_PIXEL);
        };
        fill(f.surface, WHITE);
        only_the_view("fill");
        fill_circle(f.surface, 960, 540, 1e6, WHITE);
        only_the_view("circle");
        for (int y = -1; y <= 1081; ++y) draw_line(f.surface, -1e9, y, 1e9, y, 2, WHITE);
        only_the_view("lines");
    }
}
