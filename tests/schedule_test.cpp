#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "balls_random_move.h"
#include "balls_zoom.h"
#include "blink.h"
#include "gwiazdy_zoom.h"
#include "kostka_dot.h"
#include "kostka_linie.h"
#include "kostka_linie_gwiazdy.h"
#include "kostka_linie_x6.h"
#include "kula_dot.h"
#include "kula_lines_in.h"
#include "kula_lines_out.h"
#include "kula_x2_lines.h"
#include "linie_zoom.h"
#include "pixels/draw.h"
#include "random.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

TEST(Blink, RampTable)
{
    const struct { int frame; Rgb want; } cases[] = {
        {-5, {0, 0, 0}}, {0, {0, 0, 0}}, {1, {155, 155, 155}}, {2, {245, 245, 245}}, {3, {225, 222, 225}},
        {4, {205, 205, 205}}, {5, {195, 195, 195}}, {6, {185, 185, 185}}, {7, {155, 155, 155}}, {8, {0, 0, 0}},
        {1000, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(blink(c.frame), c.want) << c.frame;
}

TEST(SegmentAt, BoundsBelongToTheSegmentThatBeginsThere)
{
    const int bounds[] = {0, 3429, 17143, 30857, 44571, 58286, 72000, 78857, 92571, 106286,
                          120000, 133714, 147429, 161143, 174857, 188571, 202286, 221000, 222000};
    for (int i = 0; i < SEGMENT_COUNT; ++i) {
        EXPECT_EQ(segment_at(bounds[i]), i);
        EXPECT_EQ(segment_at(bounds[i + 1] - 1), i);
        EXPECT_EQ(segment_from(i), bounds[i]);
        EXPECT_EQ(segment_to(i), bounds[i + 1]);
    }
    EXPECT_EQ(segment_at(-1), -1);
    EXPECT_EQ(segment_at(-100000), -1);
    EXPECT_EQ(segment_at(222000), -1);
    EXPECT_EQ(segment_at(222199), -1);
    EXPECT_EQ(segment_at(222200), SHOW_ENDED);
    EXPECT_EQ(segment_at(2000000000), SHOW_ENDED);
}

namespace {

// Small solid pictures with distinct colours, so a pixel tells which one was copied.
Picture solid(int w, int h, std::uint32_t argb, bool alpha)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, argb);
    return picture_from_pixels(px.data(), w, h, alpha);
}

std::uint32_t logo_colour(int set, int n) { return 0xFF000000u | (set ? 0x0000F0u : 0xF00000u) | (0x1000u * (n + 1)); }

class Schedule : public ::testing::Test {
protected:
    static ShowPictures pictures;
    static void SetUpTestSuite()
    {
        for (int n = 0; n < 5; ++n) {
            pictures.kwetlo[n] = solid(4, 4, logo_colour(0, n), true);
            pictures.zorvane[n] = solid(4, 4, logo_colour(1, n), true);
        }
        pictures.face01 = solid(FRAME_WIDTH, FRAME_HEIGHT, 0xFF123456u, false);
        // The end picture: opaque except a transparent hole at the top left.
        std::vector<std::uint32_t> px(static_cast<std::size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0xFF654321u);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) px[y * FRAME_WIDTH + x] = 0x00000000u;
        pictures.end01 = picture_from_pixels(px.data(), FRAME_WIDTH, FRAME_HEIGHT, true);
    }
    void SetUp() override
    {
        seed_random(1);
        generate_effects();
        show = ShowState{};
        show.pictures = &pictures;
        fill(frame.surface, {1, 2, 3});
    }
    Rgb at(int x, int y) const { return unpack_rgb(pixel_at(frame.surface, x, y)); }
    void step(int ms) { schedule_step(show, frame.surface, ms); }

    Frame frame = make_frame();
    ShowState show;
};
ShowPictures Schedule::pictures;

}  // namespace

TEST_F(Schedule, OpeningIsBlackAndTouchesNoState)
{
    step(0);
    EXPECT_EQ(at(960, 540), (Rgb{0, 0, 0}));
    show.frame = 5;
    step(3428);
    EXPECT_EQ(show.frame, 5);
    for (bool f : show.frame_set) EXPECT_FALSE(f);
    EXPECT_EQ(show.anim_pos, 1);
}

TEST_F(Schedule, NegativeClockAndGapDrawNothingAndEndStopsTheShow)
{
    for (int ms : {-1, -5000, 222000, 222199}) {
        step(ms);
        EXPECT_EQ(at(5, 5), (Rgb{1, 2, 3})) << ms;
        EXPECT_TRUE(show.running);
        EXPECT_EQ(show.frame, 0);
    }
    step(222200);
    EXPECT_FALSE(show.running);
    EXPECT_EQ(at(5, 5), (Rgb{1, 2, 3}));
}

TEST_F(Schedule, EverySegmentsFirstFrameSetsItsFlagAndStartsTheFlash)
{
    for (int i = 1; i < SEGMENT_COUNT; ++i) {
        show.frame = 400 + i;  // whatever the counter held before
        step(segment_from(i));
        EXPECT_TRUE(show.frame_set[i]) << i;
        EXPECT_EQ(show.frame, 2) << i;
        step(segment_from(i) + 17);
        EXPECT_EQ(show.frame, 3) << "the flag is set once: " << i;
    }
}

TEST_F(Schedule, SegmentSeventeenRunsTheRampThenBlackAndRestartsOnB)
{
    const Rgb ramp[7] = {{155, 155, 155}, {245, 245, 245}, {225, 222, 225}, {205, 205, 205},
                         {195, 195, 195}, {185, 185, 185}, {155, 155, 155}};
    int ms = 221000;
    for (const Rgb& c : ramp) {
        step(ms++);
        EXPECT_EQ(at(960, 540), c);
    }
    for (int k = 0; k < 20; ++k) {
        step(ms++);
        EXPECT_EQ(at(960, 540), (Rgb{0, 0, 0}));
    }
    show.frame = 0;  // B in mid-segment: one black frame, then the ramp again
    step(ms++);
    EXPECT_EQ(at(960, 540), (Rgb{0, 0, 0}));
    for (const Rgb& c : ramp) {
        step(ms++);
        EXPECT_EQ(at(960, 540), c);
    }
}

TEST_F(Schedule, BOnASegmentsFirstFrameStillFlashesAtOnce)
{
    show.frame_set[16] = true;
    show.frame = 0;  // B pressed in the frame where segment 17 begins
    step(221000);
    EXPECT_EQ(at(960, 540), (Rgb{155, 155, 155}));
}

TEST_F(Schedule, FaceCoversTheFrameAndEndPictureShowsBallsOnlyThroughItsHoles)
{
    step(72000);
    EXPECT_EQ(show.frame, 2);  // the flash still counts under the face
    EXPECT_EQ(at(0, 0), (Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(at(1919, 1079), (Rgb{0x12, 0x34, 0x56}));
    for (int k = 0; k < 10; ++k) step(202286 + 17 * k);
    EXPECT_EQ(at(500, 500), (Rgb{0x65, 0x43, 0x21}));
    EXPECT_EQ(at(1919, 1079), (Rgb{0x65, 0x43, 0x21}));
    EXPECT_NE(at(50, 50), (Rgb{0x65, 0x43, 0x21}));  // the hole shows the fill and the balls
}

TEST_F(Schedule, LogoCadenceRunsTwentyFiveFramesAcrossSegmentsOneAndTwo)
{
    // Which logo (0-4 in set 0 or 1) is at the logo corner, or -1 for none.
    auto logo_shown = [&](int set) {
        const std::uint32_t p = pixel_at(frame.surface, 480, 270);
        for (int n = 0; n < 5; ++n)
            if (p == logo_colour(set, n)) return n;
        return -1;
    };
    std::vector<int> seen;
    int n = 0;
    for (; n < 60; ++n) {
        step(3429 + n * 1000 / 60);
        seen.push_back(logo_shown(0));
    }
    // The very first cycle starts at anim_pos 2, so image 1 shows for three frames.
    std::vector<int> want = {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, -1};
    for (int c = 0; c < 2; ++c) {
        want.insert(want.end(), {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, -1});
    }
    want.resize(60);
    EXPECT_EQ(seen, want);

    // Segment 2 goes on counting where segment 1 stopped, with its own pictures: the
    // 61st frame is the twelfth of the third cycle, image 2.
    step(17143);
    EXPECT_EQ(logo_shown(1), 2);
}

namespace {

bool lit_at(const Frame& f, const point2d& q, Rgb c)
{
    const int x = int(q.screen_x), y = int(q.screen_y);
    if (x < 0 || y < 0 || x >= FRAME_WIDTH || y >= FRAME_HEIGHT) return true;  // nothing to see
    return unpack_rgb(pixel_at(f.surface, x, y)) == c;
}

bool in_frame(const point2d& q)
{
    return q.screen_x >= 0 && q.screen_x < FRAME_WIDTH && q.screen_y >= 0 && q.screen_y < FRAME_HEIGHT;
}

// Where the last-drawn points of a list lie in the frame, the picture shows their colour.
// `from` is the first index of the run that nothing later covers.
int last_points_shown(const Frame& f, const std::vector<point2d>& pts, std::size_t from)
{
    int seen = 0;
    for (std::size_t i = from; i < pts.size(); ++i) {
        if (!in_frame(pts[i])) continue;
        EXPECT_TRUE(lit_at(f, pts[i], pts[i].color_punktu)) << "point " << i;
        ++seen;
    }
    return seen;
}

// Colours lit anywhere on the frame's outer border.
std::set<std::uint32_t> border_colours(const Frame& f)
{
    std::set<std::uint32_t> c;
    for (int x = 0; x < FRAME_WIDTH; ++x) {
        c.insert(pixel_at(f.surface, x, 0));
        c.insert(pixel_at(f.surface, x, FRAME_HEIGHT - 1));
    }
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        c.insert(pixel_at(f.surface, 0, y));
        c.insert(pixel_at(f.surface, FRAME_WIDTH - 1, y));
    }
    return c;
}

std::set<std::uint32_t> all_colours(const Frame& f)
{
    std::set<std::uint32_t> c;
    std::uint32_t last = ~f.data[0];
    for (std::uint32_t p : f.data)
        if (p != last) c.insert(last = p);
    return c;
}

std::uint32_t grey_px(int g) { return pack_rgb({std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)}); }

}  // namespace

// Every segment of the timeline, played in order for ten frames each (past its flash),
// must move exactly its own effect, the way that effect moves, and leave a picture that
// only that effect draws.
TEST_F(Schedule, EachSegmentMovesAndDrawsItsOwnEffect)
{
    // Find a bouncing ball that cannot reach an edge in ten frames: its x shows how many
    // frames the balls moved.
    const std::vector<balls_random_move::ball> balls0 = balls_random_move::state_gwiazdy0();
    std::size_t free_ball = 0;
    while (free_ball < balls0.size() &&
           (balls0[free_ball].pos_x < 40 || balls0[free_ball].pos_x > 1880))
        ++free_ball;
    ASSERT_LT(free_ball, balls0.size());

    // One reading per effect that changes only when that effect's transform runs.
    struct Probe {
        std::string module;
        std::function<double()> read;
    };
    const Probe probes[] = {
        {"stars", [] { return gwiazdy_zoom::state_kula3d().back().z; }},
        {"wire cube", kostka_linie::state_scale_kat},
        {"line zoom", [] { return linie_zoom::state_kula3d().back().z; }},
        {"dot cube", kostka_dot::state_scale_kat},
        {"cube stars", kostka_linie_gwiazdy::state_scale_kat},
        {"triangle tunnel", [] { return tunel_triangle::state_kula3d().back().z; }},
        {"six cubes", kostka_linie_x6::state_scale_kat},
        {"dot sphere", kula_dot::state_scale_kat},
        {"square tunnel", [] { return tunel_square::state_kula3d().back().z; }},
        {"chain", kula_lines_in::state_scale_kat},
        {"rays", kula_lines_out::state_scale_kat},
        {"ball zoom", [] { return balls_zoom::state_kula3d().back().z; }},
        {"linked", kula_x2_lines::state_scale_kat},
        {"bouncing", [&] {
             const auto& b = balls_random_move::state_gwiazdy0()[free_ball];
             return double(b.pos_x - balls0[free_ball].pos_x) / balls0[free_ball].speed_x;
         }},
    };

    constexpr int FRAMES = 10;
    const std::uint32_t black = pack_rgb({0, 0, 0}), white = pack_rgb({255, 255, 255});
    struct Row {
        int segment;
        const char* module;  // null: no effect runs
        double change;       // of that effect's reading over the ten frames
        std::function<void(const Frame&)> picture;
    };
    const Row rows[] = {
        // Toward the viewer the far layer's depth falls, away from it the depth climbs.
        {1, "stars", -FRAMES, [](const Frame& f) {
             EXPECT_GT(last_points_shown(f, gwiazdy_zoom::state_kula2d(), 3900), 50);
         }},
        {2, "stars", +FRAMES, [](const Frame& f) {
             EXPECT_GT(last_points_shown(f, gwiazdy_zoom::state_kula2d(), 3900), 50);
         }},
        {3, "wire cube", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{black, white}));
             EXPECT_EQ(last_points_shown(f, kostka_linie::state_kula2d(), 0), 8);
         }},
        {4, "line zoom", -FRAMES, [](const Frame& f) {
             EXPECT_GT(last_points_shown(f, linie_zoom::state_kula2d(), 440), 0);  // the nearest layer
         }},
        {5, "dot cube", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{black, grey_px(150), grey_px(200), white}));
             EXPECT_EQ(last_points_shown(f, kostka_dot::state_kula2d(), 865), 1);
         }},
        {6, nullptr, 0, [](const Frame& f) { EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{0xFF123456u})); }},
        {7, "cube stars", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{black, grey_px(200), white}));
             const point2d& s = kostka_linie_gwiazdy::state_gwiazdy2d().back();
             EXPECT_TRUE(lit_at(f, s, {200, 200, 200}));
         }},
        // The triangle's far ring is the only thing in the show drawn darker than grey 25.
        {8, "triangle tunnel", -FRAMES, [](const Frame& f) {
             EXPECT_EQ(last_points_shown(f, tunel_triangle::state_kula2d(), 87), 3);
             EXPECT_TRUE(all_colours(f).count(grey_px(255 - 231)));
         }},
        {9, "six cubes", 6.99 * FRAMES, [&](const Frame& f) {
             std::set<std::uint32_t> want{black};
             for (int g : {90, 125, 155, 185, 215, 255}) want.insert(grey_px(g));
             EXPECT_EQ(all_colours(f), want);
             EXPECT_TRUE(lit_at(f, kostka_linie_x6::state_kostka2d(5)[0], {255, 255, 255}));
         }},
        {10, "dot sphere", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{black, grey_px(150), grey_px(200), white}));
             EXPECT_EQ(last_points_shown(f, kula_dot::state_kula2d(), 305), 1);
         }},
        {11, "square tunnel", -FRAMES, [](const Frame& f) {
             EXPECT_EQ(last_points_shown(f, tunel_square::state_kula2d(), 88), 4);
         }},
        // The chain stays inside the frame; the rays run out past its edges.
        {12, "chain", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(border_colours(f), (std::set<std::uint32_t>{black}));
             EXPECT_TRUE(all_colours(f).count(grey_px(100)));
             EXPECT_EQ(last_points_shown(f, kula_lines_in::state_kula2d(), 594), 1);
         }},
        {13, "rays", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_TRUE(border_colours(f).count(grey_px(50)));
             const point2d& q = kula_lines_out::state_kula2d().back();
             EXPECT_TRUE(lit_at(f, q, kula_lines_out::state_kula2d0().back().color_punktu));
         }},
        {14, "ball zoom", -FRAMES, [](const Frame& f) {
             EXPECT_EQ(last_points_shown(f, balls_zoom::state_kula2d(), 3999), 1);
         }},
        // Two linked spheres, the inner one small: everything near the centre, links grey 100.
        {15, "linked", 6.99 * FRAMES, [&](const Frame& f) {
             EXPECT_EQ(border_colours(f), (std::set<std::uint32_t>{black}));
             EXPECT_TRUE(all_colours(f).count(grey_px(100)));
             const Rgb c = kula_x2_lines::state_kula2d0().back().color_punktu;
             EXPECT_TRUE(lit_at(f, kula_x2_lines::state_kula2d().back(), c));
         }},
        // Under the end picture, only its hole shows the balls: greys 19 to 127 on black.
        {16, "bouncing", FRAMES, [](const Frame& f) {
             EXPECT_EQ(unpack_rgb(pixel_at(f.surface, 500, 500)), (Rgb{0x65, 0x43, 0x21}));
             for (int y = 0; y < 100; ++y)
                 for (int x = 0; x < 100; ++x) {
                     const Rgb c = unpack_rgb(pixel_at(f.surface, x, y));
                     ASSERT_TRUE(c == (Rgb{0, 0, 0}) || (c.r == c.g && c.g == c.b && c.r >= 19 && c.r <= 127))
                         << x << "," << y;
                 }
         }},
        {17, nullptr, 0, [&](const Frame& f) { EXPECT_EQ(all_colours(f), (std::set<std::uint32_t>{black})); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("segment " + std::to_string(row.segment));
        std::vector<double> before;
        for (const Probe& p : probes) before.push_back(p.read());
        for (int k = 0; k < FRAMES; ++k) step(segment_from(row.segment) + 17 * k);
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            const double change = probes[i].read() - before[i];
            if (row.module && probes[i].module == row.module) EXPECT_NEAR(change, row.change, 1e-9) << row.module;
            else EXPECT_EQ(change, 0) << probes[i].module << " moved";
        }
        row.picture(frame);
    }
}
