#include <gtest/gtest.h>

#include <vector>

#include "_ZORVANE.h"
#include "blink.h"
#include "platform/draw.h"
#include "random.h"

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
    EXPECT_EQ(segment_at(222200), SEGMENT_COUNT);
    EXPECT_EQ(segment_at(2000000000), SEGMENT_COUNT);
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

    // Segment 2 goes on counting where segment 1 stopped, with its own pictures.
    const int before = show.anim_pos;
    step(17143);
    const int expected = before + 1 >= 25 ? -1 : (before + 1) / 5;
    EXPECT_EQ(logo_shown(1), expected);
}
