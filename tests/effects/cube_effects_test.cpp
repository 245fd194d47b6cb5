/*
 * Checks four spinning-cube effects (a wire cube, a cube of dots, a wire cube filled with stars,
 * and six nested cubes) against worked-out figures, against each other and against painted
 * pictures. Each effect keeps its state between calls: a generate call resets it, each transform
 * call turns the model points in place and projects them to screen points, and a draw call paints
 * those. So every test generates before it transforms, and the frame number is simply the count of
 * transforms since then. The stars also draw on the shared random generator, which is seeded
 * before each generate call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cube.h"
#include "geometry.h"
#include "kostka_dot.h"
#include "kostka_linie.h"
#include "kostka_linie_gwiazdy.h"
#include "kostka_linie_x6.h"
#include "painted.h"
#include "pixels/draw.h"
#include "random.h"

namespace {

// WHITE, LIGHT_GREY and GREY are also the three depth shades of the dots, from near to far; the
// dots test expects its counts of them to add up to every point.
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb LIGHT_GREY{200, 200, 200};
constexpr Rgb GREY{150, 150, 150};

double length(const point3d& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// The default tolerance suits figures written to four decimals, whose own rounding is at most
// 0.00005.
void expect_near3(const point3d& p, double x, double y, double z, double tol = 1e-4)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// No tolerance is needed: a turn is linear and rounding is symmetric in sign, so opposite corners
// go through the same arithmetic with the signs flipped.
void expect_exact_negation(const point3d& a, const point3d& b)
{
    EXPECT_EQ(a.x, -b.x);
    EXPECT_EQ(a.y, -b.y);
    EXPECT_EQ(a.z, -b.z);
}

// Exact comparison on purpose, so that a different order of operations in one effect shows up as a
// difference in the last bit.
bool same_points(const std::vector<point3d>& a, const std::vector<point3d>& b)
{
    // The loop indexes b by the length of a, so unequal lengths have to be turned away first.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

// Compares positions only. Colours are left out because cube 0 of the six is dark grey where the
// wire cube is white, though both move alike.
bool same_screen(const std::vector<point2d>& a, const std::vector<point2d>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].screen_x != b[i].screen_x || a[i].screen_y != b[i].screen_y) return false;
    return true;
}

// Compares a drawn frame with the painted picture, pixel by pixel.
void expect_frame(const Frame& f, const Painted& want) { EXPECT_EQ(wrong_pixels(f, want, "frame"), 0) << "wrong pixels"; }

Frame black_frame()
{
    Frame f = make_frame();
    fill(f.surface, BLACK);
    return f;
}

// Screen coordinates carry fractions; the cast cuts them off, so a corner at (1277.31, 861.2) is
// looked up at pixel (1277, 861). The coordinates must lie inside the frame.
Rgb pixel(const Frame& f, double x, double y)
{
    return unpack_rgb(pixel_at(f.surface, static_cast<int>(x), static_cast<int>(y)));
}

// Twice the signed area of the triangle o, a, b. For o (0,0), a (1,0), b (0,1) it is +1, swapping
// a and b makes it -1, and three points on one line give 0. Both hull() and strictly_inside() rely
// on this sign.
double cross(const point2d& o, const point2d& a, const point2d& b)
{
    return (a.screen_x - o.screen_x) * (b.screen_y - o.screen_y) -
           (a.screen_y - o.screen_y) * (b.screen_x - o.screen_x);
}

// Convex hull, counter-clockwise in screen axes (monotone chain).
std::vector<point2d> hull(std::vector<point2d> p)
{
    // The chain needs the points from left to right, with ties on x settled by y, so that the
    // first and last points are sure to be hull corners.
    std::sort(p.begin(), p.end(), [](const point2d& a, const point2d& b) {
        return std::tie(a.screen_x, a.screen_y) < std::tie(b.screen_x, b.screen_y);
    });
    // Room for both passes: the first stores at most n points and the second at most n - 1 more. k
    // counts the entries in use, and dropping a point only lowers k.
    std::vector<point2d> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        // By now each earlier point that would make a turn of zero or less has been dropped, so
        // points along a straight edge and duplicates do not stay in the chain.
        h[k++] = p[i];
    }
    // The way back begins at the last point, which is already stored. t is one more than the count
    // so far, so this pass can't drop points of the first chain. i stops at 1 and p[i - 1] is
    // read, because an unsigned index can't count below zero. The list must not be empty, or
    // p.size() - 1 would wrap round.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The second pass ends on the first point again, so the last entry is a repeat and is cut off.
    h.resize(k - 1);
    return h;
}

// Expects the corners in the order hull() gives them, where the inside has a positive cross
// product against every edge. A point exactly on an edge gives 0 and counts as outside.
bool strictly_inside(const std::vector<point2d>& convex, const point2d& q)
{
    for (std::size_t i = 0; i < convex.size(); ++i)
        if (cross(convex[i], convex[(i + 1) % convex.size()], q) <= 0) return false;
    return true;
}

}  // namespace

TEST(CubeTables, CornerOrderAndEdges)
{
    const auto c = cube_corners(7);
    // Corners 0 to 3 go round the face at z = +7, and 4 to 7 repeat the same x and y at z = -7.
    // Corner i + 4 is therefore straight behind corner i, and corners 0 and 6 are opposite.
    const point3d want[8] = {{-7, -7, 7}, {7, -7, 7}, {7, 7, 7}, {-7, 7, 7},
                             {-7, -7, -7}, {7, -7, -7}, {7, 7, -7}, {-7, 7, -7}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c[i].x, want[i].x) << i;
        EXPECT_EQ(c[i].y, want[i].y) << i;
        EXPECT_EQ(c[i].z, want[i].z) << i;
    }
    // Four edges round the face at positive z, four round the other, then four joining corner i to
    // corner i + 4.
    const int pairs[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::set<std::pair<int, int>> seen;
    for (int e = 0; e < 12; ++e) {
        const CubeEdge edge = cube_edges[e];
        EXPECT_EQ(edge.a, pairs[e][0]) << e;
        EXPECT_EQ(edge.b, pairs[e][1]) << e;
        // A real edge joins corners that differ in exactly one coordinate.
        const point3d a = c[edge.a], b = c[edge.b];
        EXPECT_EQ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1) << e;
        // Ordering the pair makes 3-0 and 0-3 the same edge, so an edge listed twice in either
        // direction would leave the set short of 12.
        seen.insert(std::minmax(edge.a, edge.b));
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST(CubeWire, FirstTransformAndRegenerate)
{
    kostka_linie::generuj_kostke();
    for (const point2d& q : kostka_linie::state_kula2d()) {
        EXPECT_EQ(q.screen_x, 0);
        EXPECT_EQ(q.screen_y, 0);
        EXPECT_EQ(q.color_punktu, WHITE);
    }
    // Generating again must throw away the turns and the pulse phase of earlier frames.
    for (int i = 0; i < 17; ++i) kostka_linie::przeksztalc_kostke();
    // The 17 turns before this leave both the points and the phase changed; the figures below come
    // out only if both are reset.
    kostka_linie::generuj_kostke();
    kostka_linie::przeksztalc_kostke();

    EXPECT_EQ(kostka_linie::state_distance(), -300);
    EXPECT_EQ(kostka_linie::state_scale_kat(), 6.99);
    EXPECT_NEAR(kostka_linie::state_scale(), 638.5187, 1e-4);
    // The same pulse without tolerance: the sine of 6.99 degrees is about 0.1217, and 630 + 0.1217
    // * 70 gives 638.5187.
    EXPECT_EQ(kostka_linie::state_scale(), 630 + std::fabs(std::sin(radians(6.99))) * 70);

    const auto& k3 = kostka_linie::state_kula3d();
    const auto& k2 = kostka_linie::state_kula2d();
    ASSERT_EQ(k3.size(), 8u);
    ASSERT_EQ(k2.size(), 8u);
    expect_near3(k3[0], -99.3016, -100.5207, 100.1738);
    expect_near3(k3[2], 98.9464, 101.2158, 99.8247);
    // The projection is 960 + x * scale / (z + distance), here to two decimals: -99.3016 *
    // 638.5187 / (100.1738 - 300) is 317.305, giving 1277.31. The divisor is negative, so a corner
    // with negative x lands right of the centre.
    EXPECT_EQ(k2[0].screen_x, 1277.31);
    EXPECT_EQ(k2[0].screen_y, 861.2);
    EXPECT_EQ(k2[2].screen_x, 644.38);
    EXPECT_EQ(k2[2].screen_y, 217.14);
    expect_exact_negation(k3[6], k3[0]);
    for (const point2d& q : k2) EXPECT_EQ(q.color_punktu, WHITE);
}

// Later frames of each effect, to the last bit: the pulse, the first model point after
// the turns have accumulated in place, and the first and last projected points; the
// inner cubes of the six turn a little faster. Values printed once from a run whose
// first frames the tests above and below pin against worked-out figures.
TEST(CubeEffects, LaterFramesAccumulateTheirTurnsBitForBit)
{
    // Wraps each effect's free functions so that one loop can run them all. The three x6 entries
    // drive the same effect and differ only in which cube they read.
    struct Effect {
        std::string name;
        std::function<void()> generate, transform;
        // The accessors hand out references. A lambda stored here has to spell out its reference
        // return type, since a deduced one would return a copy and leave the caller with a
        // reference to a dead temporary.
        std::function<const std::vector<point3d>&()> model;
        std::function<const std::vector<point2d>&()> screen;
        std::function<double()> scale;
    };
    const Effect effects[] = {
        {"wire", kostka_linie::generuj_kostke, kostka_linie::przeksztalc_kostke, kostka_linie::state_kula3d,
         kostka_linie::state_kula2d, kostka_linie::state_scale},
        {"dots", kostka_dot::generuj_kostke_dot, kostka_dot::przeksztalc_kostke_dot, kostka_dot::state_kula3d,
         kostka_dot::state_kula2d, kostka_dot::state_scale},
        {"stars", [] { seed_random(7); kostka_linie_gwiazdy::generuj_kostka_gwiazdy(); },
         kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy, kostka_linie_gwiazdy::state_gwiazdyrotated,
         kostka_linie_gwiazdy::state_gwiazdy2d, kostka_linie_gwiazdy::state_scale},
        {"x6 cube 0", kostka_linie_x6::generuj_kostka_x6, kostka_linie_x6::przeksztalc_kostka_x6,
         []() -> const std::vector<point3d>& { return kostka_linie_x6::state_kostka3d(0); },
         []() -> const std::vector<point2d>& { return kostka_linie_x6::state_kostka2d(0); },
         kostka_linie_x6::state_scale},
        {"x6 cube 3", kostka_linie_x6::generuj_kostka_x6, kostka_linie_x6::przeksztalc_kostka_x6,
         []() -> const std::vector<point3d>& { return kostka_linie_x6::state_kostka3d(3); },
         []() -> const std::vector<point2d>& { return kostka_linie_x6::state_kostka2d(3); },
         kostka_linie_x6::state_scale},
        {"x6 cube 5", kostka_linie_x6::generuj_kostka_x6, kostka_linie_x6::przeksztalc_kostka_x6,
         []() -> const std::vector<point3d>& { return kostka_linie_x6::state_kostka3d(5); },
         []() -> const std::vector<point2d>& { return kostka_linie_x6::state_kostka2d(5); },
         kostka_linie_x6::state_scale},
    };
    // effect is an index into effects[], and frame counts the transforms since that effect was
    // generated. first is the first model point; the other four figures are the first and last
    // screen points.
    struct Row {
        int effect, frame;
        double scale;
        point3d first;
        double first_x, first_y, last_x, last_y;
    };
    // Frame 30 has the pulse's sine below zero: the scale is above the base all the same.
    const Row rows[] = {
        {0, 2, 646.9108228635494, {-98.59893988784839, -101.0347019616182, 100.3505757458294}, 1279.48, 867.38, 1123.52, 382.66},
        {0, 30, 664.6821067902686, {-77.48821540166146, -112.52432746975737, 106.46056641472721}, 1226.12, 926.45, 1145.25, 443.15},
        {0, 120, 691.3414676030702, {-6.082903062346047, -106.96763469433928, 136.09159936686953}, 985.66, 991.17, 1107.47, 648.13},
        {1, 2, 924.1583183764991, {-59.79202591532159, -59.99854677740855, 60.20870386863208}, 1267.34, 848.4, 714.87, 829.33},
        {1, 30, 949.5458668432409, {-56.969617007577384, -59.673693179025065, 63.194248792002696}, 1265.96, 860.48, 683.6, 795.84},
        {1, 120, 987.6306680043859, {-49.57624393868747, -54.93808607097564, 72.9657641349}, 1253.13, 864.83, 648.83, 604.44},
        {2, 2, 646.9108228635494, {48.73010639249388, 88.33033811288695, -76.44035648686692}, 876.26, 388.2, 1147.87, 567.87},
        {2, 30, 664.6821067902686, {30.7466021494635, 90.26247099148097, -83.23060006256514}, 906.67, 383.45, 1136.75, 617.86},
        {2, 120, 691.3414676030702, {-17.61571021822043, 63.81250119012107, -107.87794698347071}, 989.86, 431.84, 1025.05, 742.59},
        {3, 2, 646.9108228635494, {-98.59893988784839, -101.0347019616182, 100.3505757458294}, 1279.48, 867.38, 1123.52, 382.66},
        {3, 30, 664.6821067902686, {-77.48821540166146, -112.52432746975737, 106.46056641472721}, 1226.12, 926.45, 1145.25, 443.15},
        {3, 120, 691.3414676030702, {-6.082903062346047, -106.96763469433928, 136.09159936686953}, 985.66, 991.17, 1107.47, 648.13},
        {4, 2, 646.9108228635494, {-68.98973362319651, -70.7457497033922, 70.25279747814582}, 1154.26, 739.2, 1083.86, 420.95},
        {4, 30, 664.6821067902686, {-53.74191858860252, -78.95763687913279, 74.68264701307163}, 1118.54, 772.92, 1101.62, 467.69},
        {4, 120, 691.3414676030702, {-2.5331020498855303, -73.78854423355087, 96.17085906810995}, 968.59, 790.27, 1069.89, 628.83},
        {5, 2, 646.9108228635494, {-49.26431965149652, -50.542890358347236, 50.18409153804885}, 1087.57, 670.88, 1053.6, 450.11},
        {5, 30, 664.6821067902686, {-38.148608815437925, -56.48733297097882, 53.421576720202474}, 1062.83, 692.27, 1067.78, 485.84},
        {5, 120, 691.3414676030702, {-1.0041985005595284, -52.1619397039307, 69.12397291602248}, 963.01, 696.2, 1042.14, 610.77},
    };
    // No row has effect -1, so the first row is certain to generate its effect.
    int effect = -1, frame = 0;
    for (const Row& r : rows) {
        const Effect& e = effects[r.effect];
        SCOPED_TRACE(e.name + " frame " + std::to_string(r.frame));
        // Rows of one effect must stand together with rising frame numbers, because the state
        // carries on from row to row: frames 2, 30 and 120 take 2, 28 and then 90 more transforms.
        if (r.effect != effect) {
            e.generate();
            effect = r.effect;
            frame = 0;
        }
        for (; frame < r.frame; ++frame) e.transform();
        // EXPECT_EQ on doubles asks for equal values, not close ones. At frame 30 the phase is 30
        // * 6.99 = 209.7 degrees with a sine of about -0.4955; its absolute value gives 630 +
        // 34.68 = 664.68 for the wire cube and 900 + 49.55 for the dots.
        EXPECT_EQ(e.scale(), r.scale);
        const point3d& m = e.model().front();
        EXPECT_EQ(m.x, r.first.x);
        EXPECT_EQ(m.y, r.first.y);
        EXPECT_EQ(m.z, r.first.z);
        EXPECT_EQ(e.screen().front().screen_x, r.first_x);
        EXPECT_EQ(e.screen().front().screen_y, r.first_y);
        EXPECT_EQ(e.screen().back().screen_x, r.last_x);
        EXPECT_EQ(e.screen().back().screen_y, r.last_y);
    }
}

// The cube of the stars effect and the outermost of the six cubes move exactly like the
// wire cube, frame for frame.
TEST(CubeEffects, SharedCubeMovesInLockstep)
{
    kostka_linie::generuj_kostke();
    // The seed shapes only the star cloud; the cube around it has to match the wire cube whatever
    // the stars are.
    seed_random(11);
    kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
    kostka_linie_x6::generuj_kostka_x6();
    for (int frame = 1; frame <= 900; ++frame) {
        kostka_linie::przeksztalc_kostke();
        kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy();
        kostka_linie_x6::przeksztalc_kostka_x6();
        const auto& wire3 = kostka_linie::state_kula3d();
        const auto& wire2 = kostka_linie::state_kula2d();
        // Each effect keeps and turns its own copy of the corners, so equality to the last bit
        // after hundreds of turns means the same steps in the same order.
        ASSERT_TRUE(same_points(kostka_linie_gwiazdy::state_kula3d(), wire3)) << frame;
        ASSERT_TRUE(same_screen(kostka_linie_gwiazdy::state_kula2d(), wire2)) << frame;
        ASSERT_TRUE(same_points(kostka_linie_x6::state_kostka3d(0), wire3)) << frame;
        ASSERT_TRUE(same_screen(kostka_linie_x6::state_kostka2d(0), wire2)) << frame;
        // Ties the group to the known first-frame figures, since the comparisons above would also
        // pass if all three went wrong together.
        if (frame == 1) {
            EXPECT_EQ(kostka_linie_gwiazdy::state_kula2d()[0].screen_x, 1277.31);
            EXPECT_EQ(kostka_linie_x6::state_kostka2d(0)[0].screen_y, 861.2);
        }
    }
}

// Over a long run the accumulated turns keep every point at its distance from the centre,
// every divisor negative and every projected point well inside the frame.
TEST(CubeEffects, LongRunStaysOnTrack)
{
    // models[m] and screens[m] belong together: point i of one is the projection of point i of the
    // other, and both are read with the same index below.
    struct Body {
        std::string name;
        std::function<void()> generate, transform;
        std::vector<std::function<const std::vector<point3d>&()>> models;
        std::vector<std::function<const std::vector<point2d>&()>> screens;
        // A point at distance R from the centre gets no further out than peak scale * R / sqrt(D *
        // D - R * R), D being the viewing distance. For the cube R is 100 * sqrt(3) and D is 300,
        // which gives 700 / sqrt(2) = 494.97; for the dots R is 60 * sqrt(3) and D is 240, which
        // gives 1000 * 0.48038 = 480.38. The extra 0.01 allows for rounding of screen coordinates.
        double distance, max_offset;  // projected points lie within max_offset of (960, 540)
    };
    using namespace kostka_linie_x6;
    // Not const, because the x6 entry gets its accessors in the loop below; it has to stay last,
    // as that loop fills bodies.back().
    std::vector<Body> bodies = {
        {"wire", kostka_linie::generuj_kostke, kostka_linie::przeksztalc_kostke, {kostka_linie::state_kula3d},
         {kostka_linie::state_kula2d}, -300, 700 / std::sqrt(2.0) + 0.01},
        {"dots", kostka_dot::generuj_kostke_dot, kostka_dot::przeksztalc_kostke_dot, {kostka_dot::state_kula3d},
         {kostka_dot::state_kula2d}, -240, 480.39},
        {"stars", [] { seed_random(3); kostka_linie_gwiazdy::generuj_kostka_gwiazdy(); },
         kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy,
         {kostka_linie_gwiazdy::state_gwiazdyrotated, kostka_linie_gwiazdy::state_kula3d},
         {kostka_linie_gwiazdy::state_gwiazdy2d, kostka_linie_gwiazdy::state_kula2d}, -300,
         700 / std::sqrt(2.0) + 0.01},
        {"x6", generuj_kostka_x6, przeksztalc_kostka_x6, {}, {}, -300, 700 / std::sqrt(2.0) + 0.01},
    };
    for (int k = 0; k < CUBE_COUNT; ++k) {
        // k is captured by value, since the lambda is called long after the loop variable is gone.
        bodies.back().models.push_back([k]() -> const std::vector<point3d>& { return state_kostka3d(k); });
        bodies.back().screens.push_back([k]() -> const std::vector<point2d>& { return state_kostka2d(k); });
    }
    const Rgb x6_colours[CUBE_COUNT] = {{90, 90, 90},    {125, 125, 125}, {155, 155, 155},
                                        {185, 185, 185}, {215, 215, 215}, {255, 255, 255}};
    constexpr int FRAMES = 4000;
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.name);
        b.generate();
        // Lengths are taken after generating and before the first turn, so the drift is measured
        // from the untouched model.
        std::vector<std::vector<double>> start_length;
        for (const auto& m : b.models) {
            start_length.emplace_back();
            for (const point3d& p : m()) start_length.back().push_back(length(p));
        }
        // Starting values that any real reading replaces: divisors are negative, so the nearest is
        // the largest one seen and the farthest the smallest.
        double worst_length = 0, worst_offset = 0, nearest_d = -1e9, farthest_d = 0;
        for (int frame = 1; frame <= FRAMES; ++frame) {
            b.transform();
            for (std::size_t m = 0; m < b.models.size(); ++m) {
                const auto& pts = b.models[m]();
                const auto& scr = b.screens[m]();
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    worst_length = std::max(worst_length, std::fabs(length(pts[i]) - start_length[m][i]));
                    // The number the projection divides by. At zero it would blow up, and above
                    // zero the point would be behind the eye and mirrored. A cube corner comes no
                    // nearer than 173.2 - 300 = -126.8.
                    const double d = pts[i].z + b.distance;
                    nearest_d = std::max(nearest_d, d);
                    farthest_d = std::min(farthest_d, d);
                    worst_offset = std::max({worst_offset, std::fabs(scr[i].screen_x - 960),
                                             std::fabs(scr[i].screen_y - 540)});
                }
            }
        }
        // Every turn works on the result of the one before, so rounding errors add up; this bounds
        // them after 4000 frames.
        EXPECT_LT(worst_length, 1e-9);
        EXPECT_LT(nearest_d, 0);
        EXPECT_LE(worst_offset, b.max_offset);
        // The bodies really turn: a corner reaches near its extreme depths in this many frames.
        EXPECT_LT(farthest_d - nearest_d, -150);
        if (b.name == "x6") {
            for (int k = 0; k < CUBE_COUNT; ++k) {
                // Half the edge of cube k, from 100 for the outermost down to 50; a corner lies
                // sqrt(3) times that from the centre, 86.6 for cube 5.
                const double h = 100 - 10 * k;
                for (const point3d& p : state_kostka3d(k)) EXPECT_NEAR(length(p), h * std::sqrt(3.0), 1e-9);
                for (const point2d& q : state_kostka2d(k)) EXPECT_EQ(q.color_punktu, x6_colours[k]) << k;
            }
        }
    }
}

TEST(CubeDots, LatticeInSixBlocks)
{
    kostka_dot::generuj_kostke_dot();
    const auto& p = kostka_dot::state_kula3d();
    // 866 is the surface of a 13 x 13 x 13 grid: 13 cubed less the 11 cubed inside, 2197 - 1331.
    ASSERT_EQ(p.size(), 866u);
    ASSERT_EQ(kostka_dot::state_kula2d().size(), 866u);
    EXPECT_EQ(kostka_dot::state_distance(), -240);
    struct Entry { int i; double x, y, z; };
    // Pins the order within the blocks as well as their ends. On the z faces y runs fastest, so
    // entry 1 is one step in y and entry 13 one step in x; on the x faces y runs fastest within z,
    // and on the y faces x does.
    const Entry entries[] = {
        {0, -60, -60, 60},   {1, -60, -50, 60},   {13, -50, -60, 60}, {168, 60, 60, 60},
        {169, -60, -60, -60}, {337, 60, 60, -60},  {338, 60, -60, -50}, {339, 60, -50, -50},
        {480, 60, 60, 50},   {481, -60, -60, -50}, {623, -60, 60, 50},  {624, -50, 60, -50},
        {625, -40, 60, -50}, {744, 50, 60, 50},    {745, -50, -60, -50}, {865, 50, -60, 50},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(p[e.i].x, e.x) << e.i;
        EXPECT_EQ(p[e.i].y, e.y) << e.i;
        EXPECT_EQ(p[e.i].z, e.z) << e.i;
    }
    // Each block holds one face: the coordinate fixed on it, over its range of entries.
    struct Block { int from, to; int axis; double value; };
    // The blocks shrink so that shared edges are not repeated: 2 * 169 for full z faces, 2 * 143
    // for x faces without their z edges, 2 * 121 for y faces without any edge. axis is 0 for x, 1
    // for y, 2 for z.
    const Block blocks[] = {{0, 168, 2, 60}, {169, 337, 2, -60}, {338, 480, 0, 60},
                            {481, 623, 0, -60}, {624, 744, 1, 60}, {745, 865, 1, -60}};
    for (const Block& b : blocks)
        for (int i = b.from; i <= b.to; ++i) {
            const double c[3] = {p[i].x, p[i].y, p[i].z};
            ASSERT_EQ(c[b.axis], b.value) << i;
        }
    // Every surface point of the grid, each exactly once.
    std::set<std::tuple<int, int, int>> seen;
    for (const point3d& q : p) {
        // The casts lose nothing here, because the points are still whole multiples of 10 before
        // the first turn.
        const int x = int(q.x), y = int(q.y), z = int(q.z);
        EXPECT_TRUE(x % 10 == 0 && y % 10 == 0 && z % 10 == 0);
        // The largest coordinate being 60 in size puts the point on the surface, neither inside
        // nor beyond it.
        EXPECT_EQ(std::max({std::abs(x), std::abs(y), std::abs(z)}), 60);
        seen.insert({x, y, z});
    }
    EXPECT_EQ(seen.size(), 866u);
}

TEST(CubeDots, FirstTransformShadesAndPositions)
{
    kostka_dot::generuj_kostke_dot();
    // Nine frames leave shaded colours, turned points and an advanced phase, all of which the
    // second generate call has to undo.
    for (int i = 0; i < 9; ++i) kostka_dot::przeksztalc_kostke_dot();
    kostka_dot::generuj_kostke_dot();
    for (const point2d& q : kostka_dot::state_kula2d()) EXPECT_EQ(q.color_punktu, WHITE);
    kostka_dot::przeksztalc_kostke_dot();

    // The dots pulse from a base of 900 by up to 100: 900 + 0.121696 * 100 = 912.1696.
    EXPECT_NEAR(kostka_dot::state_scale(), 912.1696, 1e-4);
    EXPECT_EQ(kostka_dot::state_scale_kat(), 6.99);
    const auto& p = kostka_dot::state_kula3d();
    const auto& q = kostka_dot::state_kula2d();
    expect_near3(p[0], -59.8959, -59.9996, 60.1043);
    EXPECT_EQ(q[0].screen_x, 1263.71);
    EXPECT_EQ(q[0].screen_y, 844.23);
    EXPECT_EQ(q[0].color_punktu, WHITE);
    EXPECT_EQ(q[169].screen_x, 1141.54);
    EXPECT_EQ(q[169].screen_y, 723.77);
    // Entry 169 starts as the corner behind entry 0, at z = -60, so it takes the far shade while
    // entry 0 stays white.
    EXPECT_EQ(q[169].color_punktu, GREY);

    int white = 0, light = 0, grey = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        // The shade has to come from the depth after the turn, not from the model as generated.
        EXPECT_EQ(q[i].color_punktu, depth_shade(p[i].z)) << i;
        white += q[i].color_punktu == WHITE;
        light += q[i].color_punktu == LIGHT_GREY;
        grey += q[i].color_punktu == GREY;
    }
    // 336 + 97 + 433 = 866, so every dot has one of the three shades.
    EXPECT_EQ(white, 336);
    EXPECT_EQ(light, 97);
    EXPECT_EQ(grey, 433);
}

TEST(CubeStars, StarsDrawnXYZFromTheHalfOpenRange)
{
    seed_random(2024);
    kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
    // 500 stars with three coordinates each; a draw more or fewer would shift all later random
    // numbers.
    EXPECT_EQ(random_draws(), 1500u);
    // A copy, because the effect's own points are turned and rebuilt further down and are then
    // compared with these.
    const std::vector<point3d> stars = kostka_linie_gwiazdy::state_gwiazdyrotated();
    ASSERT_EQ(stars.size(), 500u);
    EXPECT_EQ(kostka_linie_gwiazdy::state_gwiazdy2d().size(), 500u);
    EXPECT_EQ(kostka_linie_gwiazdy::state_kula2d().size(), 8u);
    EXPECT_EQ(kostka_linie_gwiazdy::state_distance(), -300);

    seed_random(2024);
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        // Declarators in one declaration are evaluated from left to right, so this replays the
        // draws in x, y, z order. As arguments of one function call their order would not be
        // fixed.
        const double x = random_int(-99, 99), y = random_int(-99, 99), z = random_int(-99, 99);
        ASSERT_EQ(stars[i].x, x) << i;
        ASSERT_EQ(stars[i].y, y) << i;
        ASSERT_EQ(stars[i].z, z) << i;
        lo = std::min({lo, x, y, z});
        hi = std::max({hi, x, y, z});
    }
    EXPECT_EQ(lo, -99);
    EXPECT_EQ(hi, 98);  // 99 is never drawn

    // Generating again from the same seed rebuilds the same cloud, not a longer one.
    kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy();
    seed_random(2024);
    kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
    EXPECT_TRUE(same_points(kostka_linie_gwiazdy::state_gwiazdyrotated(), stars));
    // The transform before the second generate call had moved the phase on, so zero shows that it
    // was reset.
    EXPECT_EQ(kostka_linie_gwiazdy::state_scale_kat(), 0);
}

// Star coordinates stay within 99 and the cube reaches 100, so each star starts inside. The same
// turns and projection apply to both, and with all points in front of the eye the outline of the
// projected corners encloses everything within the cube.
TEST(CubeStars, StarsStayInsideTheCubeOutline)
{
    seed_random(99);
    kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
    for (int frame = 1; frame <= 823; ++frame) {
        kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy();
        // Every frame is transformed, but only frames 1, 41, 81 and so on up to 801 are checked,
        // 21 in all.
        if (frame % 40 != 1) continue;
        const std::vector<point2d> outline = hull(kostka_linie_gwiazdy::state_kula2d());
        for (const point2d& s : kostka_linie_gwiazdy::state_gwiazdy2d())
            ASSERT_TRUE(strictly_inside(outline, s))
                << "frame " << frame << " star at " << s.screen_x << ", " << s.screen_y;
    }
}

TEST(CubeX6, FirstTransformColoursAndDrift)
{
    using namespace kostka_linie_x6;
    generuj_kostka_x6();
    for (int i = 0; i < 5; ++i) przeksztalc_kostka_x6();
    // Generating a second time has to bring back the plain corners of all six cubes, which the
    // loop below compares exactly.
    generuj_kostka_x6();
    const Rgb colours[CUBE_COUNT] = {{90, 90, 90},    {125, 125, 125}, {155, 155, 155},
                                     {185, 185, 185}, {215, 215, 215}, {255, 255, 255}};
    for (int k = 0; k < CUBE_COUNT; ++k) {
        const auto want = cube_corners(100 - 10 * k);
        ASSERT_TRUE(same_points(state_kostka3d(k), {want.begin(), want.end()})) << k;
        for (const point2d& q : state_kostka2d(k)) {
            EXPECT_EQ(q.color_punktu, colours[k]) << k;
            EXPECT_EQ(q.screen_x, 0);
        }
    }
    przeksztalc_kostka_x6();
    EXPECT_EQ(state_scale_kat(), 6.99);
    EXPECT_EQ(state_kostka2d(0)[0].screen_x, 1277.31);
    EXPECT_EQ(state_kostka2d(0)[0].screen_y, 861.2);
    // Half of the wire cube's first x would be -49.6508; the difference from -49.6333 is the
    // slightly faster turn of the innermost cube.
    expect_near3(state_kostka3d(5)[0], -49.6333, -50.2733, 50.0912);
    EXPECT_EQ(state_kostka2d(5)[0].screen_x, 1086.81);
    EXPECT_EQ(state_kostka2d(5)[0].screen_y, 668.45);

    // The inner cubes turn a little faster, so corner 0 of each drifts steadily away
    // from corner 0 of the outermost cube, the innermost furthest.
    auto drift = [](int k) {
        // The angle between the two corner directions, from their dot product. Dividing by both
        // lengths takes out the difference in cube size.
        const point3d a = state_kostka3d(0)[0], b = state_kostka3d(k)[0];
        const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
        // Rounding can lift the cosine of two equal directions just above 1, where acos gives NaN
        // and the comparison with drift(0) would fail. Dividing by DEG_TO_RAD turns radians into
        // degrees.
        return std::acos(std::min(1.0, c)) / DEG_TO_RAD;
    };
    // Starts at 2 because one transform has already run, which makes 800 in all.
    for (int frame = 2; frame <= 800; ++frame) przeksztalc_kostka_x6();
    EXPECT_NEAR(drift(5), 11.7, 0.05);
    for (int k = 1; k < CUBE_COUNT; ++k) EXPECT_GT(drift(k), drift(k - 1)) << k;
    // The turning speed rises by equal steps from cube to cube, so cube 1 has a fifth of the
    // innermost drift, about 2.34 degrees.
    EXPECT_NEAR(drift(1), drift(5) / 5, 0.1);
}

// The drawn frames, compared pixel for pixel with pictures painted from the primitives'
// rules: edge widths, colours, drawing order, dot radii by shade.
TEST(CubeDraw, FramesMatchThePaintedPicture)
{
    {
        SCOPED_TRACE("wire");
        kostka_linie::generuj_kostke();
        // A single turn, so that the corners are the ones pinned in the wire test and the two
        // fixed pixels below can be named.
        kostka_linie::przeksztalc_kostke();
        Frame f = black_frame();
        kostka_linie::rysuj_kostke(f.surface);
        Painted want;
        want.wire(kostka_linie::state_kula2d(), 2, WHITE);
        expect_frame(f, want);
        // A white edge passes through each corner's pixel.
        for (const point2d& q : kostka_linie::state_kula2d()) EXPECT_EQ(pixel(f, q.screen_x, q.screen_y), WHITE);
        EXPECT_EQ(pixel(f, 1277, 861), WHITE);
        EXPECT_EQ(pixel(f, 644, 217), WHITE);
    }
    {
        SCOPED_TRACE("dots");
        kostka_dot::generuj_kostke_dot();
        for (int i = 0; i < 30; ++i) kostka_dot::przeksztalc_kostke_dot();
        Frame f = black_frame();
        kostka_dot::rysuj_kostke_dot(f.surface);
        Painted want;
        // Dots are painted in list order, which matters where they overlap. White ones, the
        // nearest, have radius 3 and both greys radius 2.
        for (const point2d& q : kostka_dot::state_kula2d())
            want.circle(q, q.color_punktu == WHITE ? 3 : 2, q.color_punktu);
        expect_frame(f, want);
    }
    {
        SCOPED_TRACE("stars");
        seed_random(5);
        kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
        for (int i = 0; i < 400; ++i) kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy();
        Frame f = black_frame();
        kostka_linie_gwiazdy::rysuj_kostka_gwiazdy(f.surface);
        Painted want;
        want.wire(kostka_linie_gwiazdy::state_kula2d(), 1, WHITE);
        // The stars go on after the edges, so a star lying over an edge covers it; the check of
        // each star's centre pixel depends on that.
        for (const point2d& s : kostka_linie_gwiazdy::state_gwiazdy2d()) want.circle(s, 2, LIGHT_GREY);
        expect_frame(f, want);
        for (const point2d& s : kostka_linie_gwiazdy::state_gwiazdy2d())
            EXPECT_EQ(pixel(f, s.screen_x, s.screen_y), LIGHT_GREY);
    }
    {
        SCOPED_TRACE("x6");
        using namespace kostka_linie_x6;
        generuj_kostka_x6();
        for (int i = 0; i < 700; ++i) przeksztalc_kostka_x6();
        Frame f = black_frame();
        rysuj_kostka_x6(f.surface);
        Painted want;
        // From the outermost cube to the innermost, so brighter inner edges cover darker outer
        // ones. All corners of a cube share one colour, so corner 0 stands for the whole cube.
        for (int k = 0; k < CUBE_COUNT; ++k) want.wire(state_kostka2d(k), 1, state_kostka2d(k)[0].color_punktu);
        expect_frame(f, want);
        EXPECT_EQ(pixel(f, state_kostka2d(5)[0].screen_x, state_kostka2d(5)[0].screen_y), WHITE);
        // Holds at this frame because no inner edge crosses the outermost cube's corner 0; a
        // different frame count would need that looked at again.
        EXPECT_EQ(pixel(f, state_kostka2d(0)[0].screen_x, state_kostka2d(0)[0].screen_y), (Rgb{90, 90, 90}));
    }
}
