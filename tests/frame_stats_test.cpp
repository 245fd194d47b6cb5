#include <gtest/gtest.h>

#include <cstdlib>

#include "show/frame_stats.h"

namespace {

constexpr long long MS = 1000000;  // nanoseconds
constexpr long long START = 123456789000;  // a steady clock does not start at 0

}  // namespace

TEST(FrameStats, FewFrames)
{
    const struct {
        const char* name;
        std::vector<long long> presents;  // ns after START
        std::vector<int> music;
        long long end;  // ns after START
        const char* want;
    } cases[] = {
        {"no frame", {}, {}, 500 * MS, "frames=0 fps=0.00 p50_ms=0.0 p99_ms=0.0 max_ms=0.0 late=0 music_ms=-1"},
        {"one frame", {100 * MS}, {3000}, 250 * MS,
         "frames=1 fps=4.00 p50_ms=0.0 p99_ms=0.0 max_ms=0.0 late=0 music_ms=3000"},
        // Intervals run from one present to the next, not from the loop's start.
        {"two frames", {100 * MS, 116 * MS}, {3000, 3016}, 125 * MS,
         "frames=2 fps=16.00 p50_ms=16.0 p99_ms=16.0 max_ms=16.0 late=0 music_ms=3016"},
        // 25 ms exactly is not late, a nanosecond more is; the clock reported is the last one read.
        {"late bound", {0, 16666667, 41666667, 66666668, 83333334}, {222180, 222190, 222199, 222203, -1}, 100 * MS,
         "frames=5 fps=50.00 p50_ms=16.7 p99_ms=25.0 max_ms=25.0 late=1 music_ms=-1"},
        {"no wall time", {0}, {0}, 0, "frames=1 fps=0.00 p50_ms=0.0 p99_ms=0.0 max_ms=0.0 late=0 music_ms=0"},
    };
    for (const auto& c : cases) {
        FrameStats s = start_frame_stats(START);
        for (std::size_t i = 0; i < c.presents.size(); ++i) note_present(s, START + c.presents[i], c.music[i]);
        EXPECT_EQ(frame_stats_line(s, START + c.end), c.want) << c.name;
    }
}

TEST(FrameStats, PercentilesByNearestRankOverShuffledIntervals)
{
    // Intervals of 1 to 150 ms in a scrambled order (37 generates the group mod 151):
    // ranks 75 and 149 of them (ceil of 50% and 99% of 150) are 75 and 149 ms, and 125
    // of them are over 25 ms.
    FrameStats s = start_frame_stats(START);
    long long t = START + 20 * MS;
    note_present(s, t, 0);
    for (int k = 1; k <= 150; ++k) {
        t += (37LL * k % 151) * MS;
        note_present(s, t, k);
    }
    // 151 frames over 20 + 11325 + 30 ms of loop.
    EXPECT_EQ(frame_stats_line(s, t + 30 * MS),
              "frames=151 fps=13.27 p50_ms=75.0 p99_ms=149.0 max_ms=150.0 late=125 music_ms=150");
}

TEST(FrameStats, WantedOnlyWithOne)
{
    const struct { const char* value; bool want; } cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"yes", false}, {"10", false}, {"1", true},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("ZORVANE_STATS", c.value, 1);
        else unsetenv("ZORVANE_STATS");
        EXPECT_EQ(frame_stats_wanted(), c.want) << (c.value ? c.value : "unset");
    }
    unsetenv("ZORVANE_STATS");
}
