/*
 * Checks depth-driven screen effects (stars, balls, lines, two tunnels, bouncing balls) by
 * comparing their points and drawn pixels with values worked out separately. The effects keep
 * their points in module-level state read through the state_ functions, so a test has to generate
 * first, then transform, then draw, and tests that use this state generate it anew instead of
 * relying on what an earlier test left. For the random effects the tests reseed and repeat the
 * draws by hand, which fixes both their number and their order. Other tests skip the state and
 * pass hand-made input straight to the depth step, draw_ball or move_ball. Two table-driven tests
 * then run the five depth-scroll effects side by side, one against an independently painted
 * picture and one for range limits over a long run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "balls_random_move.h"
#include "balls_zoom.h"
#include "depth_scroll.h"
#include "geometry.h"
#include "gwiazdy_zoom.h"
#include "linie_zoom.h"
#include "painted.h"
#include "pixels/draw.h"
#include "random.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

namespace {

// The literal star (-189, 8) with its pixel (714, 550), and the assertions that the last star and
// the last balls lie inside the frame, depend on this seed. After changing it, those values have
// to be worked out again.
constexpr std::uint64_t SEED = 20260615;

// The casts are required because brace initialisation rejects narrowing an int variable to
// uint8_t. Keep g within 0 to 255: anything else wraps modulo 256 and would still look like a
// plausible grey.
Rgb grey(int g) { return {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)}; }

Rgb pixel(const Frame& f, int x, int y) { return unpack_rgb(pixel_at(f.surface, x, y)); }

// Takes doubles so that a projected coordinate can be tested before it is cast to int and used to
// read a pixel. The upper bounds are exclusive, so x = FRAME_WIDTH is already outside.
bool in_frame(double x, double y) { return x >= 0 && x < FRAME_WIDTH && y >= 0 && y < FRAME_HEIGHT; }

}  // namespace

// ---- the shared depth step ----

TEST(DepthScrollStep, MovesDepthsThenColoursAndProjectsFromTheNewDepth)
{
    struct Case {
        DepthPass pass;
        double reset;
        std::vector<double> z_in, z_out;
    };
    // On the toward pass a depth of 1 or less jumps to the reset value and other depths drop by
    // one, so 0 and 1 both give 230 while 2 gives 1. On the away pass the reset depth itself jumps
    // to 1 and the rest climb, so 229 gives 230 and 230 gives 1. The 240 row shows that the jump
    // target comes from the argument.
    const Case cases[] = {
        {DepthPass::toward, 230, {0, 1, 2, 195, 230}, {230, 230, 1, 194, 229}},
        {DepthPass::toward, 240, {1, 2, 240}, {240, 1, 239}},
        {DepthPass::away, 230, {1, 229, 230, 4}, {2, 230, 1, 5}},
    };
    for (const Case& c : cases) {
        std::vector<point3d> p3;
        for (double z : c.z_in) p3.push_back({-37, 21, z});
        std::vector<point2d> p2(p3.size());
        // The step advances this angle in place and does so before taking the sine. Starting from
        // 0, the first scale is therefore already 253.62 and not the base 250.
        double kat = 0;
        const double scale = depth_scroll_step(p3, p2, kat, c.reset, 15, c.pass);
        EXPECT_DOUBLE_EQ(kat, 13.98);
        EXPECT_EQ(scale, 253.62374775647487);  // 250 + 15 sin(13.98 degrees)
        // (-37, 21) at each depth: 960 - 37 * scale / z and 540 + 21 * scale / z, rounded
        // half to even.
        struct At { double z, x, y; };
        // Keyed by the depth after the step, which is what proves the order of work: a point
        // entering the toward pass at 2 has to land at x = -8424 (depth 1), not at -3732 (depth
        // 2).
        const At at[] = {{1, -8424, 5866}, {2, -3732, 3203}, {5, -917, 1605},  {194, 912, 567},
                         {229, 919, 563},  {230, 919, 563},  {239, 921, 562}, {240, 921, 562}};
        for (std::size_t i = 0; i < p3.size(); ++i) {
            EXPECT_EQ(p3[i].z, c.z_out[i]) << "point " << i;
            EXPECT_EQ(p2[i].color_punktu, grey(255 - int(c.z_out[i])));
            // Exact comparison of doubles works because the depths are whole numbers. A new z_out
            // value needs its own row in the table, otherwise the assertion below stops the test
            // before the end iterator is dereferenced.
            const At* a = std::find_if(std::begin(at), std::end(at), [&](const At& e) { return e.z == c.z_out[i]; });
            ASSERT_NE(a, std::end(at));
            EXPECT_EQ(p2[i].screen_x, a->x) << "point " << i;
            EXPECT_EQ(p2[i].screen_y, a->y) << "point " << i;
        }
    }
}

// ---- star zoom ----

TEST(DepthStarZoom, GeneratesLayersInDrawOrderXBeforeY)
{
    seed_random(SEED);
    gwiazdy_zoom::generuj_gwiazdy_zoom();
    // 4000 stars take two draws each, for x and y; depth and colour take none. Seeding also
    // restarts the draw count, which the exact totals in these tests rely on.
    EXPECT_EQ(random_draws(), 8000u);
    const auto& k3 = gwiazdy_zoom::state_kula3d();
    const auto& k2 = gwiazdy_zoom::state_kula2d();
    ASSERT_EQ(k3.size(), 4000u);
    ASSERT_EQ(k2.size(), 4000u);
    seed_random(SEED);
    for (std::size_t i = 0; i < k3.size(); ++i) {
        // Separate statements fix x before y. As two arguments of one call their evaluation order
        // would be unspecified in C++, and the replay could swap them.
        const int x = random_int(-480, 480);
        const int y = random_int(-270, 270);
        ASSERT_EQ(k3[i].x, x) << i;
        ASSERT_EQ(k3[i].y, y) << i;
        // Integer division puts 100 stars in each of 40 layers, at depths 0, 5 and so on up to
        // 195. Star 250, for example, is in layer 2 at depth 10.
        ASSERT_EQ(k3[i].z, 5.0 * (i / 100)) << i;
        ASSERT_EQ(k2[i].screen_x, 0);
        ASSERT_EQ(k2[i].screen_y, 0);
        ASSERT_EQ(k2[i].color_punktu, grey(255));
    }
    EXPECT_EQ(gwiazdy_zoom::state_scale_kat(), 0);
}

// Layer 0 starts at depth 0 and so jumps to 230 on the very first frame, while every other layer
// comes one unit nearer. The last layer goes from 195 to 194, hence its grey of 255 - 194 = 61.
TEST(DepthStarZoom, FirstZoomInFrameDepthsScaleAndTheStarAtTenTen)
{
    seed_random(SEED);
    gwiazdy_zoom::generuj_gwiazdy_zoom();
    gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in();
    EXPECT_NEAR(gwiazdy_zoom::state_scale(), 252.4158, 5e-5);
    const auto& k3 = gwiazdy_zoom::state_kula3d();
    for (std::size_t i = 0; i < k3.size(); ++i) {
        const double want = i < 100 ? 230 : 5.0 * (i / 100) - 1;
        ASSERT_EQ(k3[i].z, want) << i;
    }
    EXPECT_EQ(gwiazdy_zoom::state_scale(), 252.4158318376499);  // 250 + 10 sin(13.98 degrees)

    // The last star is drawn last and always lands inside the frame at this depth: at
    // (-189, 8, 194) under this seed, 960 - 189 * scale / 194 and 540 + 8 * scale / 194,
    // rounded.
    const point3d& p = k3.back();
    const point2d& q = gwiazdy_zoom::state_kula2d().back();
    EXPECT_EQ(p.x, -189);
    EXPECT_EQ(p.y, 8);
    EXPECT_EQ(q.screen_x, 714);
    EXPECT_EQ(q.screen_y, 550);
    EXPECT_EQ(q.color_punktu, grey(61));

    Frame f = make_frame();
    fill(f.surface, {0, 0, 0});
    gwiazdy_zoom::rysuj_gwiazdy_zoom(f.surface);
    // The projection has already rounded these coordinates to whole numbers, so the casts lose
    // nothing.
    const int cx = int(q.screen_x), cy = int(q.screen_y);
    ASSERT_TRUE(in_frame(cx, cy));
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(pixel(f, cx + d, cy), grey(61)) << "radius 2 across, offset " << d;
        EXPECT_EQ(pixel(f, cx, cy + d), grey(61)) << "radius 2 down, offset " << d;
    }
}

// Runs inward and then outward on the same state. After 194 inward frames the last layer stands at
// depth 1 and the 195th sends it to 230, so those two rows reverse on either side of a jump. In
// the 195 + 230 row the outward frames make one full cycle and return each star to the depth where
// it turned round.
TEST(DepthStarZoom, SwitchingDirectionKeepsDepthsAndGreysInRange)
{
    struct Case {
        int in_frames, out_frames;
        double scale;  // 250 + 10 sin(13.98 degrees per frame, over both directions)
        double kat;    // the angle in degrees, less 360 whenever it reaches 360
    };
    // Worked for the second row: 194 + 40 = 234 frames give 234 * 13.98 = 3271.32 degrees, and
    // nine full turns less is 31.32. The trailing digits are rounding left by adding 13.98 frame
    // after frame. The angle is compared exactly, so replacing the repeated addition with one
    // multiplication may break the match.
    const Case cases[] = {{1, 1, 254.68855034723876, 27.96},
                          {194, 40, 255.19817342620718, 31.32000000000064},
                          {195, 230, 249.73823051692108, 181.50000000000114},
                          {460, 461, 240.04738597793695, 275.5800000000024},
                          {823, 823, 245.16412051424908, 331.0800000000045}};
    for (const Case& c : cases) {
        seed_random(SEED);
        gwiazdy_zoom::generuj_gwiazdy_zoom();
        for (int i = 0; i < c.in_frames; ++i) gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in();
        // Held by value on purpose: the outward frames below change the stars' depths, and a
        // reference could not keep the depths at the moment of turning.
        const std::vector<point3d> before = gwiazdy_zoom::state_kula3d();
        for (int i = 0; i < c.out_frames; ++i) {
            gwiazdy_zoom::przeksztalc_gwiazdy_zoom_out();
            for (const point2d& q : gwiazdy_zoom::state_kula2d()) {
                ASSERT_GE(q.color_punktu.r, 25);
                ASSERT_LE(q.color_punktu.r, 254);
            }
        }
        const auto& after = gwiazdy_zoom::state_kula3d();
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_GE(after[i].z, 1);
            ASSERT_LE(after[i].z, 230);
            // Outward the depth climbs one a frame and wraps from 230 to 1.
            const double want = std::fmod(before[i].z - 1 + c.out_frames, 230) + 1;
            // For z = 229 and 40 outward frames, want is fmod(268, 230) + 1 = 39. Taking 1 off
            // before the fmod and adding it back maps depths 1..230 onto 0..229; without that
            // shift depth 230 would come out as 0.
            ASSERT_EQ(after[i].z, want) << "star " << i << " after " << c.in_frames << "+" << c.out_frames;
        }
        // One pulse angle for both directions: it never restarts.
        EXPECT_EQ(gwiazdy_zoom::state_scale_kat(), c.kat);
        EXPECT_NEAR(gwiazdy_zoom::state_scale(), c.scale, 1e-9) << c.in_frames << "+" << c.out_frames;
    }
}

// ---- ball zoom ----

TEST(DepthBallZoom, RadiusFollowsModelDepthAlone)
{
    struct Case {
        double z;
        int radius;  // 0: nothing drawn
    };
    // The radius is a tenth of the depth with the fraction cut off, so 19.9 gives 1 and 229 gives
    // 22. Below depth 10 it is 0, and then not even the centre pixel is set.
    const Case cases[] = {{9, 0}, {10, 1}, {19.9, 1}, {229, 22}, {230, 23}};
    for (const Case& c : cases) {
        Frame f = make_frame();
        fill(f.surface, {0, 0, 0});
        point2d q;
        q.screen_x = 500;
        q.screen_y = 400;
        q.color_punktu = grey(255 - int(c.z));
        // The model x and y (123, -45) deliberately differ from the projected centre (500, 400):
        // the ball must sit at the projected point and take only its size from the model depth.
        // Testing the pixel at the radius and the one just beyond it pins that size from both
        // sides.
        balls_zoom::draw_ball(f.surface, {123, -45, c.z}, q);
        if (c.radius == 0) {
            EXPECT_EQ(pixel(f, 500, 400), grey(0)) << c.z;
            continue;
        }
        EXPECT_EQ(pixel(f, 500 + c.radius, 400), q.color_punktu) << c.z;
        EXPECT_EQ(pixel(f, 500, 400 - c.radius), q.color_punktu) << c.z;
        EXPECT_EQ(pixel(f, 500 + c.radius + 1, 400), grey(0)) << c.z;
    }
}

TEST(DepthBallZoom, FirstFrameFarLayerBigAndDimNearLayersInvisible)
{
    seed_random(SEED);
    balls_zoom::generuj_balls_zoom();
    EXPECT_EQ(random_draws(), 8000u);
    ASSERT_EQ(balls_zoom::state_kula3d().size(), 4000u);
    balls_zoom::przeksztalc_balls_zoom();
    EXPECT_NEAR(balls_zoom::state_scale(), 252.4158, 5e-5);
    const auto& k3 = balls_zoom::state_kula3d();
    const auto& k2 = balls_zoom::state_kula2d();
    EXPECT_EQ(k3[0].z, 230);
    EXPECT_EQ(k2[0].color_punktu, grey(25));
    EXPECT_EQ(k3[100].z, 4);

    Frame f = make_frame();
    fill(f.surface, {0, 0, 0});
    balls_zoom::rysuj_balls_zoom(f.surface);
    // Greys are collected over the whole frame because absence can't be shown at single points.
    // 251 and 246 are 255 - 4 and 255 - 9, and no other layer stands at those depths, so either
    // grey could come only from a ball whose radius should be 0.
    std::set<int> greys;
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) greys.insert(pixel(f, x, y).r);
    // Layers at depths 4 and 9 draw nothing; the far layer (radius 23) shows.
    EXPECT_FALSE(greys.count(251));
    EXPECT_FALSE(greys.count(246));
    EXPECT_TRUE(greys.count(25));
    // The last ball (depth 194, radius 19) covers whatever lies under it.
    const int cx = int(k2.back().screen_x), cy = int(k2.back().screen_y);
    ASSERT_TRUE(in_frame(cx - 19, cy) && in_frame(cx + 19, cy));
    EXPECT_EQ(pixel(f, cx, cy), grey(61));
    EXPECT_EQ(pixel(f, cx - 19, cy), grey(61));
    EXPECT_EQ(pixel(f, cx + 19, cy), grey(61));
}

// ---- line zoom ----

TEST(DepthLineZoom, GeneratesCornersInLayersAndMovesThemOnFirstFrame)
{
    seed_random(SEED);
    linie_zoom::generuj();
    // 460 corners with two draws each. They form 23 layers of 20 corners, which is five
    // four-cornered outlines per layer, at depths 0 to 220 in steps of 10.
    EXPECT_EQ(random_draws(), 920u);
    const auto& k3 = linie_zoom::state_kula3d();
    ASSERT_EQ(k3.size(), 460u);
    ASSERT_EQ(linie_zoom::state_kula2d().size(), 460u);
    seed_random(SEED);
    for (std::size_t i = 0; i < k3.size(); ++i) {
        const int x = random_int(-1920, 1920);
        const int y = random_int(-1080, 1080);
        ASSERT_EQ(k3[i].x, x);
        ASSERT_EQ(k3[i].y, y);
        ASSERT_EQ(k3[i].z, 10.0 * (i / 20));
    }
    linie_zoom::przeksztalc();
    for (std::size_t i = 0; i < k3.size(); ++i) ASSERT_EQ(k3[i].z, i < 20 ? 230 : 10.0 * (i / 20) - 1) << i;
}

// Drawing follows list position, not depth. After the first frame the list runs 230, 9, 19 and so
// on up to 219, so the layer at 219 is painted over those at 9 to 209 and its corners can be
// checked without allowing for anything on top.
TEST(DepthLineZoom, NearestLayerDrawnLastInOneGrey)
{
    seed_random(SEED);
    linie_zoom::generuj();
    linie_zoom::przeksztalc();
    Frame f = make_frame();
    fill(f.surface, {0, 0, 0});
    linie_zoom::rysuj(f.surface);
    const auto& k2 = linie_zoom::state_kula2d();
    // Corners 440..459 form the last layer, now at depth 219: every corner of it that
    // lies in the frame is lit in its grey, nothing drawn later covers it.
    int seen = 0;
    for (std::size_t i = 440; i < 460; ++i) {
        EXPECT_EQ(k2[i].color_punktu, grey(36));
        if (!in_frame(k2[i].screen_x, k2[i].screen_y)) continue;
        ++seen;
        EXPECT_EQ(pixel(f, int(k2[i].screen_x), int(k2[i].screen_y)), grey(36)) << "corner " << i;
    }
    // Keeps the loop from passing without checking anything. Model x reaches 1920, which at depth
    // 219 is about 2213 pixels from the centre, so corners of this layer can fall outside the
    // frame and be skipped.
    EXPECT_GT(seen, 0);
    // The far layer (depth 230) is drawn too, under the nearer ones.
    bool far_seen = false;
    for (int y = 0; y < FRAME_HEIGHT && !far_seen; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            if (pixel(f, x, y) == grey(25)) far_seen = true;
    EXPECT_TRUE(far_seen);
}

// ---- tunnels ----

TEST(DepthTunnels, FirstRingsAtGenerate)
{
    struct Case {
        const char* name;
        std::function<void()> generate;
        std::function<const std::vector<point3d>&()> view;
        std::vector<point3d> want;  // the first two rings, corner by corner
        std::size_t size;
    };
    // Each square ring lies 10 deeper and is turned 8 degrees further, so its second ring starts
    // at (100 sin 8, 100 cos 8) = (13.92, 99.03). Triangle rings start at depth 1, lie 8 apart and
    // turn 4 degrees each. Their x is squeezed: 75 where a circle of radius 100 would give 86.6.
    // The sizes are 23 rings of 4 and 30 rings of 3.
    const Case cases[] = {
        {"square", tunel_square::generuj_tunel_square, tunel_square::state_kula3d,
         {{0, 100, 0}, {100, 0, 0}, {0, -100, 0}, {-100, 0, 0},
          {13.92, 99.03, 10}, {99.03, -13.92, 10}, {-13.92, -99.03, 10}, {-99.03, 13.92, 10}},
         92},
        {"triangle", tunel_triangle::generuj_tunel_triangle, tunel_triangle::state_kula3d,
         {{0, 100, 1}, {75, -50, 1}, {-75, -50, 1}, {6.04, 99.76, 9}, {71.8, -55.92, 9}, {-77.84, -43.84, 9}},
         90},
    };
    for (const Case& c : cases) {
        seed_random(SEED);
        c.generate();
        EXPECT_EQ(random_draws(), 0u) << c.name;
        const auto& k3 = c.view();
        ASSERT_EQ(k3.size(), c.size) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            // sphere_point rounds to 2 decimals, so a zero may come out as -0.
            EXPECT_EQ(k3[i].x, c.want[i].x) << c.name << " corner " << i;
            EXPECT_EQ(k3[i].y, c.want[i].y) << c.name << " corner " << i;
            EXPECT_EQ(k3[i].z, c.want[i].z) << c.name << " corner " << i;
        }
    }
    // The last square ring's corner angles run past 360 unreduced: 176, 266, 356, 446.
    const auto& sq = tunel_square::state_kula3d();
    // Ring 22 has turned 22 * 8 = 176 degrees and its fourth corner adds 270, which makes 446.
    const point3d last = sphere_point(446, 90);
    EXPECT_EQ(sq[91].x, last.x);
    EXPECT_EQ(sq[91].y, last.y);
    EXPECT_EQ(sq[91].z, 220);
}

// Ring 0 starts at depth 0 or 1, so the first frame sends it to the reset depth and makes it the
// farthest ring. Its top corner shows the projection: 540 + 100 * 253.62 / 230 rounds to 650 for
// the square, and with 240 in place of 230 to 646 for the triangle. The greys 25 and 15 are 255
// less the reset depth.
TEST(DepthTunnels, FirstFrameFarRingShape)
{
    struct Case {
        const char* name;
        std::function<void()> generate, transform;
        std::function<void(Surface&)> draw;
        std::function<const std::vector<point2d>&()> view2d;
        std::function<const std::vector<point3d>&()> view3d;
        std::function<double()> scale;
        int corners, reset;
        std::vector<std::pair<int, int>> ring0;
        int grey0;
        std::vector<int> drawn;  // the grey on screen at each ring-0 corner
    };
    const Case cases[] = {
        {"square", tunel_square::generuj_tunel_square, tunel_square::przeksztalc_tunel_square,
         tunel_square::rysuj_tunel_square, tunel_square::state_kula2d, tunel_square::state_kula3d,
         tunel_square::state_scale, 4, 230, {{960, 650}, {1070, 540}, {960, 430}, {850, 540}}, 25, {25, 25, 25, 25}},
        {"triangle", tunel_triangle::generuj_tunel_triangle, tunel_triangle::przeksztalc_tunel_triangle,
         tunel_triangle::rysuj_tunel_triangle, tunel_triangle::state_kula2d, tunel_triangle::state_kula3d,
         tunel_triangle::state_scale, 3, 240, {{960, 646}, {1039, 487}, {881, 487}}, 15,
         // A nearer ring (depth 120, turned 60 degrees, twice as large) is drawn later
         // and its sides pass right through these corners.
         {135, 135, 135}},
    };
    for (const Case& c : cases) {
        // No seeding is needed, since tunnel generation draws no random numbers. The scale check
        // below also counts on generation setting the pulse angle back to its start.
        c.generate();
        c.transform();
        EXPECT_NEAR(c.scale(), 253.6237, 5e-5) << c.name;
        const auto& k2 = c.view2d();
        for (std::size_t j = 0; j < c.ring0.size(); ++j) {
            EXPECT_EQ(k2[j].screen_x, c.ring0[j].first) << c.name << " corner " << j;
            EXPECT_EQ(k2[j].screen_y, c.ring0[j].second) << c.name << " corner " << j;
            EXPECT_EQ(k2[j].color_punktu, grey(c.grey0)) << c.name;
        }
        // Every other ring moved one unit nearer and keeps its spacing.
        const auto& k3 = c.view3d();
        // Starts after ring 0, which has jumped. Integer division turns a corner index into its
        // ring number, so triangle corner 4 belongs to ring 1, was generated at depth 9 and is now
        // at 8.
        for (std::size_t i = c.corners; i < k3.size(); ++i) {
            const double gen = c.corners == 4 ? 10.0 * (i / 4) : 1 + 8.0 * (i / 3);
            ASSERT_EQ(k3[i].z, gen - 1) << c.name << " corner " << i;
        }
        EXPECT_EQ(k3[0].z, c.reset);

        Frame f = make_frame();
        fill(f.surface, {0, 0, 0});
        c.draw(f.surface);
        // The far ring is drawn first and later rings cover it where they cross.
        for (std::size_t j = 0; j < c.ring0.size(); ++j) {
            const auto [x, y] = c.ring0[j];
            EXPECT_EQ(pixel(f, x, y), grey(c.drawn[j])) << c.name << " at " << x << "," << y;
        }
        // Halfway along the side from corner 0 to corner 1 the far ring shows.
        const auto [x0, y0] = c.ring0[0];
        const auto [x1, y1] = c.ring0[1];
        // The midpoint is found in whole steps along the longer axis, so it is a pixel the line
        // really passes through and not a rounded average. The triangle side spans 79 columns and
        // 159 rows, so y is its major axis, and the two coordinates have to be swapped back when
        // x_major is false.
        const LineSpec l = line_spec(x0, y0, x1, y1);
        const long long t = l.dmaj / 2, minor = line_minor_at(l, t);
        const int mx = int(l.x_major ? l.maj0 + t : minor), my = int(l.x_major ? minor : l.maj0 + t);
        EXPECT_EQ(pixel(f, mx, my), grey(c.grey0)) << c.name << " at " << mx << "," << my;
    }
    // The square's second ring is already far outside the frame, drawn near-white.
    const auto& sq = tunel_square::state_kula2d();
    // This corner was generated at (13.92, 99.03) and now stands at depth 9: 960 + 13.92 * 253.62
    // / 9 is 1352 and 540 + 99.03 * 253.62 / 9 is 3331.
    EXPECT_EQ(sq[4].screen_x, 1352);
    EXPECT_EQ(sq[4].screen_y, 3331);
    EXPECT_EQ(sq[4].color_punktu, grey(246));
}

// ---- every depth-scroll effect, drawn ----

// Each effect's frame against the picture painted from its projected points by the
// drawing rules: stars of radius 2, balls of radius z/10, outlines closed from the last
// corner back to the first, all in list order so later things cover earlier ones.
TEST(DepthScrollEffects, FramesMatchThePaintedPicture)
{
    using std::size_t;
    // draw and paint both read the effect's current points, so they must run after
    // generate_and_run and before anything regenerates or moves that effect. Otherwise the two
    // pictures would show different moments.
    struct Case {
        const char* name;
        std::function<void()> generate_and_run;
        std::function<void(Surface&)> draw;
        std::function<void(Painted&)> paint;
    };
    auto stars = [](Painted& p) {
        for (const point2d& q : gwiazdy_zoom::state_kula2d()) p.circle(q, 2, q.color_punktu);
    };
    // Walks the list one outline at a time, so its length must be a multiple of the corner count,
    // or the last outline would reach past the end. The lists here hold 460 and 92 points for 4
    // corners and 90 for 3.
    auto rings = [](const std::vector<point2d>& k2, size_t corners, Painted& p) {
        for (size_t i = 0; i < k2.size(); i += corners) p.ring(k2, i, corners);
    };
    const Case cases[] = {
        {"stars in", [] {
             gwiazdy_zoom::generuj_gwiazdy_zoom();
             gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in();
         }, gwiazdy_zoom::rysuj_gwiazdy_zoom, stars},
        {"stars out", [] {
             gwiazdy_zoom::generuj_gwiazdy_zoom();
             for (int i = 0; i < 100; ++i) gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in();
             for (int i = 0; i < 150; ++i) gwiazdy_zoom::przeksztalc_gwiazdy_zoom_out();
         }, gwiazdy_zoom::rysuj_gwiazdy_zoom, stars},
        {"balls", [] {
             // Forty frames are enough for the layers that began at depth 40 or less to jump back,
             // so list order no longer matches depth order and a drawing sorted by depth would not
             // match the painted picture.
             balls_zoom::generuj_balls_zoom();
             for (int i = 0; i < 40; ++i) balls_zoom::przeksztalc_balls_zoom();
         }, balls_zoom::rysuj_balls_zoom, [](Painted& p) {
             const auto& k3 = balls_zoom::state_kula3d();
             const auto& k2 = balls_zoom::state_kula2d();
             for (size_t i = 0; i < k2.size(); ++i) p.circle(k2[i], k3[i].z / 10, k2[i].color_punktu);
         }},
        {"lines", [] {
             linie_zoom::generuj();
             for (int i = 0; i < 120; ++i) linie_zoom::przeksztalc();
         }, linie_zoom::rysuj, [&](Painted& p) { rings(linie_zoom::state_kula2d(), 4, p); }},
        {"square", [] {
             tunel_square::generuj_tunel_square();
             tunel_square::przeksztalc_tunel_square();
         }, tunel_square::rysuj_tunel_square, [&](Painted& p) { rings(tunel_square::state_kula2d(), 4, p); }},
        {"square later", [] {
             tunel_square::generuj_tunel_square();
             for (int i = 0; i < 100; ++i) tunel_square::przeksztalc_tunel_square();
         }, tunel_square::rysuj_tunel_square, [&](Painted& p) { rings(tunel_square::state_kula2d(), 4, p); }},
        {"triangle", [] {
             tunel_triangle::generuj_tunel_triangle();
             for (int i = 0; i < 100; ++i) tunel_triangle::przeksztalc_tunel_triangle();
         }, tunel_triangle::rysuj_tunel_triangle, [&](Painted& p) { rings(tunel_triangle::state_kula2d(), 3, p); }},
    };
    for (const Case& c : cases) {
        seed_random(SEED);
        c.generate_and_run();
        Frame f = make_frame();
        fill(f.surface, {0, 0, 0});
        c.draw(f.surface);
        Painted want;
        c.paint(want);
        EXPECT_EQ(wrong_pixels(f, want, c.name), 0) << c.name;
    }
}

// ---- every depth-scroll effect over a long run ----

TEST(DepthScrollEffects, DepthsAndGreysStayInRangeAllRun)
{
    struct Case {
        const char* name;
        std::function<void()> generate, transform;
        std::function<const std::vector<point3d>&()> view3d;
        std::function<const std::vector<point2d>&()> view2d;
        std::function<double()> scale;
        int reset;
        int amplitude;
    };
    const Case cases[] = {
        {"stars", gwiazdy_zoom::generuj_gwiazdy_zoom, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in,
         gwiazdy_zoom::state_kula3d, gwiazdy_zoom::state_kula2d, gwiazdy_zoom::state_scale, 230, 10},
        {"balls", balls_zoom::generuj_balls_zoom, balls_zoom::przeksztalc_balls_zoom, balls_zoom::state_kula3d,
         balls_zoom::state_kula2d, balls_zoom::state_scale, 230, 10},
        {"lines", linie_zoom::generuj, linie_zoom::przeksztalc, linie_zoom::state_kula3d, linie_zoom::state_kula2d,
         linie_zoom::state_scale, 230, 10},
        {"square", tunel_square::generuj_tunel_square, tunel_square::przeksztalc_tunel_square,
         tunel_square::state_kula3d, tunel_square::state_kula2d, tunel_square::state_scale, 230, 15},
        {"triangle", tunel_triangle::generuj_tunel_triangle, tunel_triangle::przeksztalc_tunel_triangle,
         tunel_triangle::state_kula3d, tunel_triangle::state_kula2d, tunel_triangle::state_scale, 240, 15},
    };
    // The plain pulse 250 + A sin(13.98 k degrees): from frame 13 the sine is negative and
    // the field shrinks below the base; it repeats from frame 26 on, after the wrap.
    struct Pulse {
        int frame;
        double scale_a10, scale_a15;
    };
    // Frame 13 stands at 13 * 13.98 = 181.74 degrees, where the sine is about -0.030, so amplitude
    // 10 gives 249.70. Frame 27 stands at 377.46, which is 17.46 after the wrap, and gives 253.00.
    const Pulse pulses[] = {
        {1, 252.4158318376499, 253.62374775647487},
        {13, 249.69635938775863, 249.54453908163796},
        {20, 240.14003962929496, 235.2100594439424},
        {27, 253.00039906241278, 254.50059859361917},
    };
    for (const Case& c : cases) {
        seed_random(SEED);
        c.generate();
        // A copy, so that it outlives both the run and the second generation and can serve as the
        // reference for each.
        const std::vector<point3d> start = c.view3d();
        // One full cycle plus a little: every point passes its jump back.
        for (int frame = 0; frame < c.reset + 5; ++frame) {
            c.transform();
            for (const Pulse& p : pulses) {
                // The loop counts from 0 but the scale is read after the transform, so the first
                // pass is frame 1 of the table.
                if (p.frame == frame + 1) {
                    EXPECT_NEAR(c.scale(), c.amplitude == 10 ? p.scale_a10 : p.scale_a15, 1e-9)
                        << c.name << " frame " << p.frame;
                }
            }
            for (const point3d& p : c.view3d()) {
                ASSERT_GE(p.z, 1) << c.name;
                ASSERT_LE(p.z, c.reset) << c.name;
            }
            for (const point2d& q : c.view2d()) {
                ASSERT_GE(q.color_punktu.r, 255 - c.reset) << c.name;
                ASSERT_LE(q.color_punktu.r, 254) << c.name;
            }
        }
        // x and y never move; generating again restores the start.
        const auto& now = c.view3d();
        for (std::size_t i = 0; i < now.size(); ++i) {
            ASSERT_EQ(now[i].x, start[i].x);
            ASSERT_EQ(now[i].y, start[i].y);
        }
        seed_random(SEED);
        c.generate();
        for (std::size_t i = 0; i < now.size(); ++i) ASSERT_EQ(c.view3d()[i].z, start[i].z) << c.name;
        // Regenerating must clear the projected points too: until the next transform they sit at 0
        // in white, not at the positions left by the run.
        for (const point2d& q : c.view2d()) {
            ASSERT_EQ(q.screen_x, 0);
            ASSERT_EQ(q.color_punktu, grey(255));
        }
    }
}

// ---- bouncing balls ----

TEST(DepthBouncingBalls, GeneratesInDrawOrderRedrawingZeroSpeeds)
{
    seed_random(SEED);
    balls_random_move::generuj_balls_random();
    // Saved before reseeding, because seeding restarts the count. The replay below has to end on
    // the same number, which shows that rejected zeros were drawn again in the same places.
    const std::uint64_t draws = random_draws();
    const auto& balls = balls_random_move::state_gwiazdy0();
    ASSERT_EQ(balls.size(), 500u);

    seed_random(SEED);
    // A rejected zero uses up a draw and shifts every later value, so the replay must reject in
    // the same way to stay in step with the generator.
    auto speed = [] {
        int v;
        do v = random_int(-3, 3);
        while (v == 0);
        return v;
    };
    for (const auto& b : balls) {
        const int x = random_int(3, 1920);
        const int y = random_int(3, 1080);
        const int sx = speed();
        const int sy = speed();
        ASSERT_EQ(b.pos_x, x);
        ASSERT_EQ(b.pos_y, y);
        ASSERT_EQ(b.speed_x, sx);
        ASSERT_EQ(b.speed_y, sy);
        ASSERT_NE(b.speed_x, 0);
        ASSERT_GE(b.speed_x, -3);
        // The limit is 2 although the draw asks for -3 to 3, because the upper bound of random_int
        // is not returned. A speed of +3 can still arise later, when a ball moving at -3 is
        // turned.
        ASSERT_LE(b.speed_x, 2);
    }
    EXPECT_EQ(draws, random_draws());
    EXPECT_GT(draws, 2000u);  // zeros were drawn again
}

// The position held before the move decides the turn: at 1920 or more across, 1080 or more down,
// or 4 or less on either axis, the speed changes sign and is then added. From 1919 with speed 2
// the ball still goes on to 1921, and only the next frame brings it back to 1919. Each axis turns
// on its own.
TEST(DepthBouncingBalls, MoveTurnsOnPositionBeforeTheMove)
{
    using balls_random_move::ball;
    struct Case {
        const char* what;
        ball start;
        std::vector<std::pair<int, int>> positions;  // (x, y) after each frame
        int speed_x_after;
    };
    // The low-edge test looks at position alone, so a ball already heading away is turned back as
    // well: 3 with speed +2 goes to 1, then 3, then 1 again. It escapes only if one reversed step
    // carries it past 4, as 3 with speed -2 does by reaching 5.
    const Case cases[] = {
        {"right edge", {1919, 500, 2, 1}, {{1921, 501}, {1919, 502}, {1917, 503}}, -2},
        {"lands on the right edge", {1916, 500, 2, 1}, {{1918, 501}, {1920, 502}, {1918, 503}}, -2},
        {"lands on the bottom edge", {700, 1077, -1, 3}, {{699, 1080}, {698, 1077}}, -1},
        {"bottom edge", {700, 1079, -1, 2}, {{699, 1081}, {698, 1079}, {697, 1077}}, -1},
        {"left edge -3 comes back as +3", {5, 500, -3, 1}, {{2, 501}, {5, 502}, {8, 503}}, 3},
        // Caught at the low edge: the test for 4 or less turns it every frame.
        {"caught 3 -1", {3, 500, -1, 1}, {{4, 501}, {3, 502}, {4, 503}, {3, 504}}, -1},
        {"caught 3 +1", {3, 500, 1, 1}, {{2, 501}, {3, 502}, {2, 503}, {3, 504}}, 1},
        {"caught 3 +2", {3, 500, 2, 1}, {{1, 501}, {3, 502}, {1, 503}, {3, 504}}, 2},
        {"caught 4 +1", {4, 500, 1, 1}, {{3, 501}, {4, 502}, {3, 503}, {4, 504}}, 1},
        {"caught 4 +2", {4, 500, 2, 1}, {{2, 501}, {4, 502}, {2, 503}, {4, 504}}, 2},
        {"caught at the top", {800, 3, -3, 2}, {{797, 1}, {794, 3}, {791, 1}, {788, 3}}, -3},
        {"3 -2 escapes", {3, 500, -2, 1}, {{5, 501}, {7, 502}}, 2},
        {"4 -1 escapes", {4, 500, -1, 1}, {{5, 501}, {6, 502}}, 1},
    };
    for (const Case& c : cases) {
        ball b = c.start;
        for (auto [x, y] : c.positions) {
            balls_random_move::move_ball(b);
            EXPECT_EQ(b.pos_x, x) << c.what;
            EXPECT_EQ(b.pos_y, y) << c.what;
        }
        EXPECT_EQ(b.speed_x, c.speed_x_after) << c.what;
    }
}

TEST(DepthBouncingBalls, RadiusAndGreyFollowHeight)
{
    struct Case {
        int pos_y;
        int radius;  // 0: nothing drawn
        int grey;
    };
    // Both values come from pos_y / 10 and are cut down after the arithmetic. For 15 the radius
    // 1.5 becomes 1 and the grey 128 - 1.5 = 126.5 becomes 126; for 1082 they are 108 and 19.
    const Case cases[] = {{9, 0, 0}, {10, 1, 127}, {15, 1, 126}, {500, 50, 78}, {1082, 108, 19}};
    for (const Case& c : cases) {
        Frame f = make_frame();
        fill(f.surface, {0, 0, 0});
        balls_random_move::draw_ball(f.surface, {900, c.pos_y, 1, 1});
        // A centre at 1082 lies below the last row, so the bottom row 1079 is sampled instead.
        // That is three rows off the centre, and 3 * 3 = 9 is well within 108, so the span there
        // is still the full radius.
        const int row = std::min(c.pos_y, FRAME_HEIGHT - 1);
        if (c.radius == 0) {
            EXPECT_EQ(pixel(f, 900, row), grey(0)) << c.pos_y;
            continue;
        }
        // Off the centre row (the bottom case) the span is as wide as long as
        // dy^2 stays within r, the slack in r^2 + r.
        EXPECT_EQ(pixel(f, 900 + c.radius, row), grey(c.grey)) << c.pos_y;
        EXPECT_EQ(pixel(f, 900 - c.radius, row), grey(c.grey)) << c.pos_y;
        EXPECT_EQ(pixel(f, 900 + c.radius + 1, row), grey(0)) << c.pos_y;
    }
}

// The limits follow from the turning rule. The highest position not yet turned is 1919 across or
// 1079 down, and a step of 3 from there gives 1922 or 1082. At the low end, 3 with speed +2 is
// turned and lands on 1.
TEST(DepthBouncingBalls, LongRunStaysWithinTheLimitsAndDrawsLastOnTop)
{
    seed_random(SEED);
    balls_random_move::generuj_balls_random();
    const auto& balls = balls_random_move::state_gwiazdy0();
    for (int frame = 0; frame < 3000; ++frame) {
        balls_random_move::przeksztalc_balls_random();
        for (const auto& b : balls) {
            ASSERT_GE(b.pos_x, 1);
            ASSERT_LE(b.pos_x, 1922);
            ASSERT_GE(b.pos_y, 1);
            ASSERT_LE(b.pos_y, 1082);
            ASSERT_NE(b.speed_x, 0);
            ASSERT_NE(b.speed_y, 0);
        }
    }
    Frame f = make_frame();
    fill(f.surface, {0, 0, 0});
    balls_random_move::rysuj_balls_random(f.surface);
    const auto& last = balls.back();
    // The seed leaves the last ball inside the frame, where its own grey shows on top.
    ASSERT_TRUE(last.pos_y >= 10 && in_frame(last.pos_x, last.pos_y)) << last.pos_x << "," << last.pos_y;
    // Kept as a double because the grey is truncated after the subtraction. Truncating the radius
    // first would give 127 instead of 126 at height 15.
    const double r = last.pos_y / 10.0;
    EXPECT_EQ(pixel(f, last.pos_x, last.pos_y), rgb_trunc(128 - r, 128 - r, 128 - r));
    for (int y = 0; y < FRAME_HEIGHT; y += 7)
        for (int x = 0; x < FRAME_WIDTH; x += 7) {
            const int g = pixel(f, x, y).r;
            // Balls are drawn from height 10 (grey 127) to 1082 (grey 19), and a pixel takes one
            // ball's grey or stays black. A value outside this range would mean that colours were
            // blended or a height limit was broken. Sampling every seventh pixel keeps the scan
            // short.
            ASSERT_TRUE(g == 0 || (g >= 19 && g <= 127)) << x << "," << y << " grey " << g;
        }
}
