// Random circles and lines with centres, radii and end points up to +-1e9, drawn on a
// small surface so that huge shapes stay cheap. Under the sanitizers any write outside
// the surface or any overflow in the clipping arithmetic is a report; a sample of the
// shapes is also checked pixel by pixel against the defining rule, computed here from
// scratch in 128-bit integers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "pixels/draw.h"

namespace {

using i128 = __int128;

constexpr int W = 61, H = 37;  // odd sizes, so no symmetry hides an off-by-one
constexpr std::uint32_t BACK = 0xFF000000u;

struct Canvas {
    Frame f = make_frame(W + 2, H + 2);  // a one-pixel border that nothing may touch
    Surface s{};
    Canvas()
    {
        s = f.surface;
        s.pixels = &pixel_at(f.surface, 1, 1);
        s.width = W;
        s.height = H;
    }
    void clear() { std::fill(f.data.begin(), f.data.end(), BACK); }
    bool border_untouched() const
    {
        for (int y = 0; y < H + 2; ++y)
            for (int x = 0; x < W + 2; ++x)
                if ((x == 0 || y == 0 || x == W + 1 || y == H + 1) && pixel_at(f.surface, x, y) != BACK) return false;
        return true;
    }
};

long long trunc_ll(double v) { return static_cast<long long>(v); }  // |v| <= ~2e9 here

bool circle_has(double cx, double cy, double radius, int x, int y)
{
    const i128 r = trunc_ll(radius);
    if (r < 1) return false;
    const i128 dx = x - trunc_ll(cx), dy = y - trunc_ll(cy);
    return dx * dx + dy * dy <= r * r + r;
}

i128 floor_div(i128 a, i128 b)  // b > 0
{
    i128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// A pixel of the line: the end points ordered so the major coordinate grows (ties by the
// minor one); at step t the minor coordinate is min0 + floor((2*dmin*t + dmaj) / (2*dmaj));
// width 2 also lights the next pixel along the minor axis.
bool line_has(double x1, double y1, double x2, double y2, int width, int x, int y)
{
    long long ax = trunc_ll(x1), ay = trunc_ll(y1), bx = trunc_ll(x2), by = trunc_ll(y2);
    const bool x_major = std::llabs(bx - ax) >= std::llabs(by - ay);
    if (!x_major) {
        std::swap(ax, ay);
        std::swap(bx, by);
        std::swap(x, y);
    }
    if (bx < ax || (bx == ax && by < ay)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const i128 t = i128(x) - ax, dmaj = i128(bx) - ax, dmin = i128(by) - ay;
    if (t < 0 || t > dmaj) return false;
    const i128 minor = dmaj == 0 ? i128(ay) : ay + floor_div(2 * dmin * t + dmaj, 2 * dmaj);
    return y == minor || (width == 2 && y == minor + 1);
}

struct Gen {
    std::mt19937_64 rng{20240611};
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // A coordinate near the surface or up to 1e9 away from it, often whole, often not.
    double coord(double size)
    {
        static const double scales[] = {2, 40, 1e3, 1e6, 1e9};
        const double v = size / 2 + uniform(-1, 1) * scales[pick(5)];
        return pick(3) == 0 ? std::trunc(v) : v;
    }
    double radius()
    {
        static const double scales[] = {1.5, 4, 40, 1e4, 1e9};
        return uniform(-0.2, 1) * scales[pick(5)];
    }
};

}  // namespace

TEST(PrimitivesFuzz, MillionShapesStayInsideAndFollowTheirRule)
{
    Canvas c;
    c.clear();
    Gen g;
    constexpr int SHAPES = 1'100'000;
    constexpr int CHECK_EVERY = 53;  // the pixel-exact check clears and compares the surface
    const Rgb colour{200, 100, 50};
    const std::uint32_t lit = pack_rgb(colour);
    int checked = 0, checked_lit = 0;
    for (int i = 0; i < SHAPES; ++i) {
        const bool check = i % CHECK_EVERY == 0;
        if (check) c.clear();
        // Half the checked shapes draw through a clip rectangle, which may reach past the
        // surface or be empty.
        const bool clipped = check && g.pick(2) == 0;
        if (clipped) {
            c.s.clip_x0 = g.pick(W + 10) - 5;
            c.s.clip_x1 = g.pick(W + 10) - 5;
            c.s.clip_y0 = g.pick(H + 10) - 5;
            c.s.clip_y1 = g.pick(H + 10) - 5;
        }
        const int kind = g.pick(4);
        double a = 0, b = 0, p = 0, q = 0;
        int width = 1;
        if (kind == 0) {
            // A circle whose edge passes near the surface, however large it is.
            p = g.radius();
            const double angle = g.uniform(0, 6.283185307179586);
            const double reach = std::fabs(p) + g.uniform(-40, 40);
            a = W / 2.0 + reach * std::cos(angle);
            b = H / 2.0 + reach * std::sin(angle);
            fill_circle(c.s, a, b, p, colour);
        } else if (kind == 1) {
            a = g.coord(W), b = g.coord(H), p = g.radius();
            fill_circle(c.s, a, b, p, colour);
        } else if (kind == 2) {
            // A line through a point near the surface, its ends up to 1e9 away.
            const double angle = g.uniform(0, 6.283185307179586);
            const double mx = g.uniform(-10, W + 10), my = g.uniform(-10, H + 10);
            const double l1 = g.uniform(0, 1) * 1e9 / (1 + g.pick(1000)), l2 = g.uniform(0, 1) * 1e9;
            a = mx - l1 * std::cos(angle), b = my - l1 * std::sin(angle);
            p = mx + l2 * std::cos(angle), q = my + l2 * std::sin(angle);
            width = 1 + g.pick(2);
            draw_line(c.s, a, b, p, q, width, colour);
        } else {
            a = g.coord(W), b = g.coord(H), p = g.coord(W), q = g.coord(H);
            width = 1 + g.pick(2);
            draw_line(c.s, a, b, p, q, width, colour);
        }
        if (!check) continue;
        const Surface drawn_on = c.s;
        c.s.clip_x0 = c.s.clip_y0 = 0;
        c.s.clip_x1 = c.s.clip_y1 = INT_MAX;
        ++checked;
        bool any = false;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in_clip = x >= drawn_on.clip_x0 && x < drawn_on.clip_x1 && y >= drawn_on.clip_y0 &&
                                     y < drawn_on.clip_y1;
                const bool want =
                    in_clip && (kind <= 1 ? circle_has(a, b, p, x, y) : line_has(a, b, p, q, width, x, y));
                const bool got = pixel_at(c.s, x, y) == lit;
                any = any || got;
                ASSERT_EQ(got, want) << "shape " << i << " kind " << kind << " (" << a << ", " << b << ", " << p
                                     << ", " << q << ") width " << width << " clip " << drawn_on.clip_x0 << ","
                                     << drawn_on.clip_y0 << "-" << drawn_on.clip_x1 << "," << drawn_on.clip_y1
                                     << " at " << x << "," << y;
            }
        checked_lit += any;
        ASSERT_TRUE(c.border_untouched()) << "shape " << i;
    }
    EXPECT_TRUE(c.border_untouched());
    // The sample must be worth something: many checked shapes did reach the surface.
    EXPECT_GT(checked_lit, checked / 4);
}

TEST(PrimitivesFuzz, FillKeepsToTheClipRectangle)
{
    Canvas c;
    struct Case { int x0, y0, x1, y1; };
    const Case cases[] = {{0, 0, INT_MAX, INT_MAX}, {3, 4, 10, 20}, {-5, -5, 2, 3}, {50, 30, 1000, 1000},
                          {10, 10, 10, 20}, {20, 5, 10, 30}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    for (const Case& k : cases) {
        c.clear();
        c.s.clip_x0 = k.x0, c.s.clip_y0 = k.y0, c.s.clip_x1 = k.x1, c.s.clip_y1 = k.y1;
        fill(c.s, {9, 9, 9});
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(pixel_at(c.s, x, y) == pack_rgb({9, 9, 9}), x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1)
                    << k.x0 << "," << k.y0 << "-" << k.x1 << "," << k.y1 << " at " << x << "," << y;
        EXPECT_TRUE(c.border_untouched());
    }
}

// Values past any sane coordinate: truncation holds them, nothing overflows or strays.
TEST(PrimitivesFuzz, ExtremeValuesDrawSafely)
{
    Canvas c;
    c.clear();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double values[] = {0, 30, -1e9, 1e9, 3e9, -3e9, 1e12, -1e15, 1e300, -1e300, inf, -inf, nan};
    for (double a : values)
        for (double b : values)
            for (double r : values) {
                fill_circle(c.s, a, b, r, {255, 255, 255});
                draw_line(c.s, a, b, r, 20, 1, {255, 255, 255});
                draw_line(c.s, 20, r, a, b, 2, {255, 255, 255});
            }
    EXPECT_TRUE(c.border_untouched());
    // A radius beyond 2^40 covers the surface whatever the centre near it.
    c.clear();
    fill_circle(c.s, 30, 18, 1e15, {1, 2, 3});
    EXPECT_EQ(pixel_at(c.s, 0, 0), pack_rgb({1, 2, 3}));
    EXPECT_EQ(pixel_at(c.s, W - 1, H - 1), pack_rgb({1, 2, 3}));
}
