// The live show's platform pieces that need no screen: the frame limiter driven by a
// fake clock, the input mapping fed through the event queue, and the copy of the frame
// onto a window of another size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pixels/draw.h"
#include "platform/frame_limiter.h"
#include "platform/platform.h"
#include "platform/sdl/present.h"

namespace {

constexpr long long MS = 1000000;
constexpr long long SECOND = 1000 * MS;
constexpr long long PERIOD = 16666667;  // 1/60 s, rounded up

struct LimiterRun {
    std::vector<long long> returns;  // when each call returned
    long long readings_ms = 0;       // sum of the limiter's readings
};

// Frames that take work_ns(k) each, then the limiter; each wake comes a little after the
// moment it asked for, as a real sleep does. present_ns, if set, holds the frame until
// the next refresh at that period, as a present under vertical sync does.
template <class Work>
LimiterRun simulate(int frames, Work work_ns, long long present_ns = 0)
{
    long long t = 5 * SECOND + 123456;
    FrameClock c = make_frame_clock_at(t);
    LimiterRun run;
    for (int k = 0; k < frames; ++k) {
        t += work_ns(k);
        if (present_ns) t = (t + present_ns - 1) / present_ns * present_ns;
        const long long until = clock_wait_until(c, 60);
        if (until > t) t = until + 20000 + (k * 7919 % 13) * 10000;  // wakes 20 to 140 us late
        run.readings_ms += clock_returned(c, 60, t);
        run.returns.push_back(t);
    }
    return run;
}

// No second, wherever it starts, holds more than 60 returns.
void expect_at_most_60_per_second(const LimiterRun& r)
{
    for (std::size_t i = 0; i + 60 < r.returns.size(); ++i)
        ASSERT_GE(r.returns[i + 60] - r.returns[i], SECOND) << "61 calls from call " << i;
}

TEST(FrameLimiter, OnTimeFramesHoldSixtyWithoutDrift)
{
    const LimiterRun r = simulate(601, [](int) { return 3 * MS; });
    expect_at_most_60_per_second(r);
    // 600 periods after the first call: 10 s, late by no more than the wakes' own
    // lateness (at most 140 us a second here), not by a part of a frame per frame.
    EXPECT_GE(r.returns[600] - r.returns[0], 10 * SECOND);
    EXPECT_LE(r.returns[600] - r.returns[0], 10 * SECOND + 10 * 140000);
    // The readings add up to the whole milliseconds that passed since creation.
    EXPECT_EQ(r.readings_ms, r.returns.back() / MS - (5 * SECOND + 123456) / MS);
}

TEST(FrameLimiter, LateFrameMovesTheScheduleOnInsteadOfCatchingUp)
{
    // Frames 30 and 90 take 28 ms, frame 60 a little over a period.
    const LimiterRun r = simulate(200, [](int k) { return k == 30 || k == 90 ? 28 * MS : k == 60 ? 17 * MS : 2 * MS; });
    expect_at_most_60_per_second(r);
    for (int k : {31, 91}) EXPECT_GE(r.returns[k] - r.returns[k - 1], PERIOD) << "frame " << k << " ran short";
    // A frame late by less than the tolerance is absorbed by the next one.
    EXPECT_GE(r.returns[61] - r.returns[60], PERIOD - REGRID_AFTER_NS);
    // Once moved, the schedule holds 60 again.
    EXPECT_GE(r.returns[190] - r.returns[130], SECOND);
    EXPECT_LE(r.returns[190] - r.returns[130], SECOND + 140000);
}

TEST(FrameLimiter, JitteryWorkNeverSqueezesInAnExtraCall)
{
    // Work of 0 to 18 ms: some frames late by less than the grid's tolerance, which the
    // grid absorbs; the one-second floor still holds.
    const LimiterRun r = simulate(1200, [](int k) { return (k * 104729 % 19) * MS; });
    expect_at_most_60_per_second(r);
}

TEST(FrameLimiter, FollowsVerticalSyncWithoutSkippingRefreshes)
{
    // Presents that wait for a refresh at 59.94 Hz and at 60 Hz: every refresh gets a
    // new frame, so the limiter never held one past a refresh.
    for (long long refresh : {16683350LL, 16666667LL}) {
        const LimiterRun r = simulate(600, [](int) { return 4 * MS; }, refresh);
        expect_at_most_60_per_second(r);
        for (std::size_t k = 10; k < r.returns.size(); ++k)
            ASSERT_LT(r.returns[k] - r.returns[k - 1], refresh + refresh / 2) << "refresh skipped at " << k;
    }
}

// A wait that can end only at a display's frames, as the browser's does: frame k is shown
// at k periods and stamped as a browser stamps it, off by up to jitter either way and
// rounded down to step; the wait ends at the first frame in time (frame_in_time()).
struct DisplayRun {
    std::vector<long long> shown;  // true time of each frame drawn
    std::vector<long long> index;  // which display frame it was
};

DisplayRun on_display(double hz, long long step, long long jitter, int frames)
{
    const long long start = 5 * SECOND + 123456;
    const auto at = [&](long long k) { return start + static_cast<long long>(std::llround(k * 1e9 / hz)); };
    const auto stamp = [&](long long k) {
        const long long off = jitter ? (k * 7919 % 201 - 100) * jitter / 100 : 0;
        return (at(k) + off) / step * step;
    };
    FrameClock c = make_frame_clock_at(stamp(0));
    c.display_frames = true;
    DisplayRun run;
    long long k = 1;
    for (int n = 0; n < frames; ++n, ++k) {
        const long long until = clock_wait_until(c, 60);
        while (!frame_in_time(stamp(k), until)) ++k;
        clock_returned(c, 60, stamp(k));
        run.shown.push_back(at(k));
        run.index.push_back(k);
    }
    return run;
}

TEST(FrameLimiter, DisplayFramesStampedAsBrowsersStampThem)
{
    struct Case {
        const char* name;
        double hz;
        long long step, jitter;
        bool every_frame;  // a display at 60 Hz or a little off it: no frame is held twice
    };
    const Case cases[] = {
        {"60 Hz, 0.1 ms stamps", 60, 100000, 0, true},
        {"60 Hz, 1 ms stamps", 60, MS, 0, true},
        {"60 Hz, 0.1 ms stamps 0.3 ms uneven", 60, 100000, 300000, true},
        {"60 Hz, 0.01 ms stamps 0.9 ms uneven", 60, 10000, 900000, true},
        {"60.01 Hz, 0.1 ms stamps", 60.01, 100000, 0, true},
        {"59.94 Hz, 1 ms stamps", 59.94, MS, 0, true},
        {"120 Hz, 1 ms stamps", 120, MS, 0, false},
        {"144 Hz, 0.1 ms stamps", 144, 100000, 0, false},
        {"240 Hz, 1 ms stamps", 240, MS, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Over a minute and a half: a display a little faster than the grid would have
        // drifted off it by then.
        const DisplayRun r = on_display(c.hz, c.step, c.jitter, 6000);
        // No 61st frame in any second of the display's own time, where its rate allows
        // 60 and no more (a display faster than 60 Hz by 0.01 Hz shows 60.01 a second).
        if (c.hz != 60.01) {
            for (std::size_t i = 0; i + 60 < r.shown.size(); ++i)
                ASSERT_GE(r.shown[i + 60] - r.shown[i], SECOND - 1) << "61 frames from frame " << i;
        }
        if (c.every_frame) {
            for (std::size_t i = 1; i < r.index.size(); ++i)
                ASSERT_EQ(r.index[i] - r.index[i - 1], 1) << "display frame " << r.index[i] - 1 << " held twice";
        } else {
            // A faster display: 60 frames a second on the whole, not a third fewer.
            const double rate = (r.shown.size() - 1) * 1e9 / double(r.shown.back() - r.shown.front());
            EXPECT_GT(rate, 59.9);
        }
    }
}

// The events of one batch as SDL delivers them, through the dummy video driver.
class InputMapping : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    static void key(Uint32 type, SDL_Keycode sym, int repeat = 0, Uint16 mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = static_cast<Uint8>(repeat);
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void quit_request()
    {
        SDL_Event e{};
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(InputMapping, BatchesMapToQuitAndRestart)
{
    struct Case {
        const char* name;
        void (*push)();
        bool quit, restart;
        bool toggle = false;
    };
    const Case cases[] = {
        {"nothing", [] {}, false, false},
        {"escape", [] { key(SDL_KEYDOWN, SDLK_ESCAPE); }, true, false},
        {"b", [] { key(SDL_KEYDOWN, SDLK_b); }, false, true},
        {"b with shift and ctrl", [] { key(SDL_KEYDOWN, SDLK_b, 0, KMOD_LSHIFT | KMOD_LCTRL); }, false, true},
        {"close request", [] { quit_request(); }, true, false},
        {"escape, b and close in one batch",
         [] {
             key(SDL_KEYDOWN, SDLK_b);
             key(SDL_KEYDOWN, SDLK_ESCAPE);
             quit_request();
         },
         true, true},
        {"releases and other keys",
         [] {
             key(SDL_KEYUP, SDLK_ESCAPE);
             key(SDL_KEYUP, SDLK_b);
             key(SDL_KEYDOWN, SDLK_q);
             key(SDL_KEYDOWN, SDLK_SPACE);
         },
         false, false},
        {"held b repeats", [] { key(SDL_KEYDOWN, SDLK_b, 1); key(SDL_KEYDOWN, SDLK_b, 1); }, false, false},
        {"held escape repeats", [] { key(SDL_KEYDOWN, SDLK_ESCAPE, 1); }, false, false},
        {"f11", [] { key(SDL_KEYDOWN, SDLK_F11); }, false, false, true},
        {"held f11 repeats", [] { key(SDL_KEYDOWN, SDLK_F11, 1); }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        discard_input();
        c.push();
        const Input in = poll_input();
        EXPECT_EQ(in.quit, c.quit);
        EXPECT_EQ(in.restart, c.restart);
        EXPECT_EQ(in.toggle_fullscreen, c.toggle);
        EXPECT_FALSE(poll_input().quit) << "the batch was not used up";
    }
}

TEST_F(InputMapping, DiscardDropsEverythingPending)
{
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    quit_request();
    key(SDL_KEYDOWN, SDLK_b);
    discard_input();
    const Input in = poll_input();
    EXPECT_FALSE(in.quit);
    EXPECT_FALSE(in.restart);
}

// A frame whose pixel (x, y) is 0xFF00yyxx, onto targets of other sizes.
TEST(ScaleFrame, FitsWithBarsAndRepeatsPixelsAtWholeRatios)
{
    Frame frame = make_frame(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) pixel_at(frame.surface, x, y) = 0xFF000000u | (y + 1) << 8 | (x + 1);
    struct Case {
        int w, h;
        Letterbox at;
    };
    const Case cases[] = {
        {4, 2, {0, 0, 4, 2}},   {8, 4, {0, 0, 8, 4}},  {12, 6, {0, 0, 12, 6}},  // 1x, 2x, 3x
        {10, 4, {1, 0, 8, 4}},  {8, 7, {0, 1, 8, 4}},  // 2x with bars
        {6, 3, {0, 0, 6, 3}},   {5, 4, {0, 0, 5, 3}},  {2, 1, {0, 0, 2, 1}},  // other ratios
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const Letterbox at = letterbox(4, 2, c.w, c.h);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_EQ(at.w, c.at.w);
        EXPECT_EQ(at.h, c.at.h);
        Frame target = make_frame(c.w, c.h);
        for (std::uint32_t& p : target.data) p = 0xFFFFFFFFu;  // last frame's leftovers
        scale_frame(frame.surface, target.surface);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint32_t got = pixel_at(target.surface, x, y);
                const bool inside = x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h;
                if (!inside) {
                    ASSERT_EQ(got, 0xFF000000u) << "bar at " << x << "," << y;
                } else if (at.w < 4) {
                    // Halved: each pixel the mean of a 2x2 block, blue (x+1) and green (y+1).
                    const int bx = x - at.x;
                    const std::uint32_t want = 0xFF000000u | 2u << 8 | std::uint32_t(2 * bx + 2);  // 1.5 and 3.5 rounded up
                    ASSERT_EQ(got, want) << "at " << x << "," << y;
                } else if (at.w % 4 == 0) {
                    const int k = at.w / 4;
                    const std::uint32_t want = 0xFF000000u | ((y - at.y) / k + 1) << 8 | ((x - at.x) / k + 1);
                    ASSERT_EQ(got, want) << "at " << x << "," << y;
                } else {
                    ASSERT_NE(got, 0xFFFFFFFFu) << "not drawn at " << x << "," << y;
                }
            }
    }
}

}  // namespace

namespace {

TEST(ScaleFrame, ShrinkingKeepsEveryOnePixelLine)
{
    // 96x54 onto 64x36, two thirds: every source column and row shows, at a third of its
    // brightness at least, where taking the nearest pixel would drop one in three.
    for (int vertical = 0; vertical < 2; ++vertical)
        for (int c = 0; c < (vertical ? 96 : 54); ++c) {
            Frame frame = make_frame(96, 54);
            for (int i = 0; i < (vertical ? 54 : 96); ++i)
                pixel_at(frame.surface, vertical ? c : i, vertical ? i : c) = 0xFFFFFFFFu;
            Frame target = make_frame(64, 36);
            scale_frame(frame.surface, target.surface);
            int brightest = 0;
            for (std::uint32_t p : target.data) brightest = std::max(brightest, int(p & 0xFF));
            ASSERT_GE(brightest, 255 / 3) << (vertical ? "column " : "row ") << c;
            // And the line's light is kept, not lost or added: a third of the rows (or
            // columns) of 255 spread over the target, give or take rounding.
            long sum = 0;
            for (std::uint32_t p : target.data) sum += p & 0xFF;
            EXPECT_NEAR(double(sum), 255.0 * (vertical ? 36 : 64) * 2 / 3, (vertical ? 36 : 64) * 2.0);
        }
}

}  // namespace
