/*
 * Pins the numeric helpers that turn sphere and cube points into screen positions: rounding,
 * rotation, projection, degree conversion, pulsing scale, sphere points and depth shades. Most
 * checks compare doubles exactly, so a reordered multiplication or division can fail them even
 * when the formula stays algebraically equal. Each test builds its own inputs and shares no state
 * with the others, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry.h"

TEST(RoundDecimals, HalvesGoToEvenOnTheExactValue)
{
    struct Case { double v; int n; double want; };
    // 0.125 and 0.375 are exact in binary, so times 100 they are true ties, 12.5 and 37.5, and go
    // to the even 12 and 38. 2.675 is stored slightly below its decimal value, so it is no tie and
    // gives 2.67.
    const Case cases[] = {
        {960.5, 0, 960}, {961.5, 0, 962}, {-2.5, 0, -2},
        {0.125, 2, 0.12}, {0.375, 2, 0.38}, {2.675, 2, 2.67},
        {960.996, 2, 961.0}, {960.994, 2, 960.99}, {-0.994, 2, -0.99},
    };
    for (const Case& c : cases) EXPECT_EQ(round_decimals(c.v, c.n), c.want) << c.v << " to " << c.n;
}

TEST(RoundDecimals, TwoDecimalsAgreeWithAWideProduct)
{
    // The reference rounds v * 100 held exactly in a 64-bit significand. Near-halves are
    // where the two could part: the doubles around every (k + 1/2) / 100 across the
    // frame's reach and far beyond it, then values spread over every magnitude.
    auto reference = [](double v) { return double(std::rintl(static_cast<long double>(v) * 100.0L)) / 100.0; };
    // == treats 0.0 and -0.0 as equal, so the sign bit is compared too: a tiny negative input must
    // come back as -0.0.
    auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    for (long long k = -70000000; k <= 70000000; k += 997) {
        const double half = (double(k) + 0.5) / 100.0;
        double v = half;
        // Steps back three doubles, so the seven checks below cover three neighbours on each side
        // of the half and the half itself.
        for (int i = 0; i < 3; ++i) v = std::nextafter(v, -INFINITY);
        for (int i = 0; i < 7; ++i, v = std::nextafter(v, INFINITY))
            ASSERT_TRUE(same(round_decimals(v, 2), reference(v))) << std::hexfloat << v;
    }
    // A xorshift generator with a fixed nonzero seed gives the same values on every run; a zero
    // state would stay zero.
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53.
        const double mantissa = double(x >> 11) / 9007199254740992.0;  // [0, 1)
        // Exponents run from -60 to 59, so results range from far below one hundredth to values
        // with no fraction left to round.
        const double v = (x & 1 ? -1 : 1) * std::ldexp(mantissa, int(x % 120) - 60);
        ASSERT_TRUE(same(round_decimals(v, 2), reference(v))) << std::hexfloat << v;
    }
    for (double v : {0.0, -0.0, 0.005, -0.005, 0.004999999999999999, -0.015, 35184372088832.0, -35184372088831.5,
                     1e300, -1e-310, double(INFINITY)})
        EXPECT_TRUE(same(round_decimals(v, 2), reference(v))) << std::hexfloat << v;
}

TEST(RotateXyz, QuarterTurnsAndZeroTurn)
{
    // The cosine of this double is 6.123233995736766e-17 rather than 0, which is why that number
    // stands in the expected points.
    const double q = radians(90);
    struct Case { point3d in; double kx, ky, kz; point3d want; };
    const Case cases[] = {
        {{1, 0, 0}, 0, 0, q, {6.123233995736766e-17, 1, 0}},
        {{0, 1, 0}, q, 0, 0, {0, 6.123233995736766e-17, 1}},
        {{1, 0, 0}, 0, q, 0, {6.123233995736766e-17, 0, 1}},
        {{0, 1, 0}, 0, 0, q, {-1, 6.123233995736766e-17, 0}},
        {{3, -4, 5}, 0, 0, 0, {3, -4, 5}},
        // A wire cube corner through one frame's turn: 719.8, -359.9 and -1799.5 degrees,
        // worked out to 20 digits.
        {{-100, -100, 100}, radians(719.8), radians(-359.9), radians(-1799.5),
         {-99.301572237297113, -100.52071184012384, 100.17377023131180}},
    };
    for (const Case& c : cases) {
        point3d p = c.in;
        rotate_xyz(p, c.kx, c.ky, c.kz);
        EXPECT_DOUBLE_EQ(p.x, c.want.x);
        EXPECT_DOUBLE_EQ(p.y, c.want.y);
        EXPECT_DOUBLE_EQ(p.z, c.want.z);
    }
}

TEST(RotateXyz, ZStepUsesTheTurnedYAndX)
{
    point3d p{1, 2, 3};
    const double a = 0.3, b = -0.7, c = 1.1;
    rotate_xyz(p, a, b, c);
    // The turn about X comes first and uses the original y and z.
    const double yn = 2 * std::cos(a) - 3 * std::sin(a);
    const double zn = 2 * std::sin(a) + 3 * std::cos(a);
    // The turn about Y takes the already turned zn, not the original 3.
    const double xn = 1 * std::cos(b) - zn * std::sin(b);
    EXPECT_EQ(p.x, xn * std::cos(c) - yn * std::sin(c));
    // Needs xn from before the Z turn; using the freshly written p.x here would give a different
    // y.
    EXPECT_EQ(p.y, xn * std::sin(c) + yn * std::cos(c));
    EXPECT_EQ(p.z, 1 * std::sin(b) + zn * std::cos(b));
}

TEST(ProjectPoint, Examples)
{
    // 100 * 250 / 4 + 960 = 7210 and -50 * 250 / 4 + 540 = -2585: results outside the frame are
    // not clamped.
    ScreenXY a = project_point({100, -50, 4}, 250, 0, 0);
    EXPECT_EQ(a.x, 7210);
    EXPECT_EQ(a.y, -2585);
    // The distance is added to z before dividing: 100 - 300 = -200, so 60000 / -200 = -300 moves
    // the point to 660, 240.
    ScreenXY b = project_point({100, 100, 100}, 600, -300, 2);
    EXPECT_EQ(b.x, 660);
    EXPECT_EQ(b.y, 240);
    ScreenXY c = project_point({100, 100, -100}, 600, -300, 2);
    EXPECT_EQ(c.x, 810);
    EXPECT_EQ(c.y, 390);
    // The scale after 500 pulse steps of the depth effects, 254.9999999999998: the
    // product first gives 4845 / 30 + 960 = 1121.5, which rounds to even 1122; the
    // quotient first would give 1121.4999999999998 and 1121.
    ScreenXY d = project_point({19, -19, 30}, 0x1.fdffffffffff9p+7, 0, 0);
    EXPECT_EQ(d.x, 1122);
    EXPECT_EQ(d.y, 379);  // 378.5000000000001
}

TEST(Radians, OneMultiplicationByTheConstant)
{
    // Bit patterns of deg * (pi / 180); deg * pi / 180 differs in the last bit for the
    // first three, which are the pulse steps and the wire cube's turn about Z.
    struct Case { double deg, want; };
    const Case cases[] = {
        {6.99, 0x1.f3b4b6edbe363p-4}, {13.98, 0x1.f3b4b6edbe363p-3}, {-1799.5, -0x1.f683e4080ee0bp+4},
        {90, 0x1.921fb54442d18p+0}, {359.9, 0x1.92031cd33f1a2p+2},
    };
    for (const Case& c : cases) EXPECT_EQ(radians(c.deg), c.want) << c.deg;
}

TEST(PulseScale, PlainAndAbsoluteAndWrap)
{
    double kat = 0;
    EXPECT_NEAR(pulse_scale(kat, 13.98, 250, 10, PulseForm::plain), 252.4158, 1e-4);
    EXPECT_EQ(kat, 13.98);
    // The call advances the angle in place: 349.5 + 13.98 = 363.48, which wraps to 3.48.
    kat = 349.5;
    pulse_scale(kat, 13.98, 250, 10, PulseForm::plain);
    EXPECT_NEAR(kat, 3.48, 1e-12);
    kat = 180;
    EXPECT_NEAR(pulse_scale(kat, 90, 630, 70, PulseForm::absolute), 700, 1e-12);  // |sin 270°| = 1
    // Set again because the previous call moved it on; the sine is taken at the new angle, 270, so
    // the plain form dips to 250 - 10.
    kat = 180;
    EXPECT_NEAR(pulse_scale(kat, 90, 250, 10, PulseForm::plain), 240, 1e-12);
}

TEST(SpherePoint, Examples)
{
    struct Case { double a, b; point3d want; };
    // The values follow x = 100 sin a sin b, y = 100 cos a, z = -100 sin a cos b, rounded to two
    // decimals; for (120, 120) that is 75, -50, 43.3.
    const Case cases[] = {
        {0, 90, {0, 100, 0}}, {90, 90, {100, 0, 0}}, {120, 120, {75, -50, 43.3}}, {10, 20, {5.94, 98.48, -16.32}},
        {10, 0, {0, 98.48, -17.36}}, {170, 340, {-5.94, -98.48, -16.32}},
    };
    for (const Case& c : cases) {
        const point3d p = sphere_point(c.a, c.b);
        EXPECT_EQ(p.x, c.want.x) << c.a << "," << c.b;
        EXPECT_EQ(p.y, c.want.y) << c.a << "," << c.b;
        EXPECT_EQ(p.z, c.want.z) << c.a << "," << c.b;
    }
}

TEST(DepthShade, StrictThresholds)
{
    const Rgb white{255, 255, 255}, light{200, 200, 200}, grey{150, 150, 150};
    EXPECT_EQ(depth_shade(20.01), white);
    // Both limits belong to the darker side: exactly 20 is light and exactly 0 is grey.
    EXPECT_EQ(depth_shade(20), light);
    EXPECT_EQ(depth_shade(0.01), light);
    EXPECT_EQ(depth_shade(0), grey);
    EXPECT_EQ(depth_shade(-5), grey);
}
