// Keeping the picture with the sound: the delay of each sound path, the picture's lead
// and the clock filter, against worked-out figures.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/sdl/sound_clock.h"
#include "show/picture_lead.h"

namespace {

constexpr long long MS = 1000000;  // nanoseconds

TEST(SoundDelay, FollowsTheDriverTheBufferAndTheServersTarget)
{
    const struct {
        const char* driver;
        int rate, buffer;
        double target, want_ms;
    } cases[] = {
        {"pulseaudio", 44100, 4096, -1, 80.8054},  // 0.87 of 92.88 ms
        {"pulseaudio", 48000, 2048, -1, 37.12},    // 0.87 of 42.67 ms
        {"pulseaudio", 44100, 1024, 60, 56.0526},  // the target less 0.17 of the buffer (23.22 ms)
        {"pulseaudio", 44100, 4096, 60, 44.2104},  // less 0.17 of 92.88 ms
        {"pulseaudio", 44100, 4096, 186, 170.2104},
        {"pulseaudio", 44100, 4096, 30, 41.7959},  // a target far below the buffer: 0.45 of it
        {"alsa", 44100, 4096, -1, 283.2834},       // 3.05 buffers
        {"alsa", 44100, 4096, 60, 44.2104},        // through the plugin, the target holds too
        {"pipewire", 44100, 4096, 60, 67.3379},    // its own driver: no target to follow
        {"wasapi", 44100, 4096, 60, 84.5206},      // 0.91 of 92.88 ms, whatever the target
        {"directsound", 44100, 4096, -1, 318.5778},  // 3.43 buffers
        {"dummy", 44100, 4096, -1, 92.8798},       // any other: one buffer
        {"", 0, 4096, -1, 0},                      // no rate known: no delay rather than a division by 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << " " << c.rate << " Hz " << c.buffer << " frames target "
                                        << c.target);
        EXPECT_NEAR(sound_delay_ms({c.driver, c.rate, c.buffer, c.target}), c.want_ms, 1e-4);
    }
}

TEST(PipeWire, WhatItLeavesUnreportedFollowsTheRateAndTheQuantum)
{
    const struct {
        int rate, quantum;
        double want_ms;
    } cases[] = {
        {44100, 256, 2.6},  {44100, 1024, 11.0}, {44100, 2048, 22.2}, {44100, 1536, 16.6},  // halfway
        {48000, 128, -1.2},  // below the least measured: its figure
        {48000, 2048, 39.4}, {48000, 8192, 39.4},                      // nothing guessed past the last
        {48000, 0, 0},                                                  // no quantum seen yet
        {96000, 2048, 0},                                               // a rate not measured
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, quantum " << c.quantum);
        EXPECT_NEAR(pipewire_unreported_ms(c.rate, c.quantum), c.want_ms, 1e-9);
    }
}

TEST(PipeWire, TheQuantumShowsInHowTheReadIndexMoves)
{
    // Each step: the read index a report gives (stream frames), and the quantum guessed.
    const struct {
        const char* what;
        int stream_rate, graph_rate;
        long long index[6];
        int want[6];
    } cases[] = {
        // 1024-frame quanta of a 48 kHz graph, 940 or 941 frames of a 44.1 kHz stream,
        // reports every 20 ms: one quantum or none between two.
        {"resampled", 44100, 48000, {1000, 1941, 1941, 2881, 3822, 4763}, {0, 1024, 1024, 1024, 1024, 1024}},
        // 256-frame quanta, reports every 20 ms: three or four between two; a read index
        // going back (a new stream) is no move.
        {"short quanta", 44100, 44100, {0, 768, 1792, 2560, 100, 868}, {0, 1024, 256, 256, 256, 256}},
        // 256-frame quanta of a 48 kHz graph: 705 or 940 frames of the stream.
        {"short, resampled", 44100, 48000, {0, 705, 1645, 2351, 3291, 3996}, {0, 1024, 256, 256, 256, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuantumGuess q;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(note_read_index(q, c.index[i], c.stream_rate, c.graph_rate), c.want[i]) << i;
    }
    // Only the last QUANTUM_REPORTS moves count: a quantum grown from 1024 to 2048 shows
    // once the shorter moves have left the window.
    QuantumGuess q;
    long long index = 0;
    note_read_index(q, index, 44100, 44100);
    for (int i = 0; i < QUANTUM_REPORTS; ++i) note_read_index(q, index += 1024, 44100, 44100);
    EXPECT_EQ(note_read_index(q, index += 2048, 44100, 44100), 1024);
    for (int i = 0; i < QUANTUM_REPORTS - 1; ++i) note_read_index(q, index += 2048, 44100, 44100);
    EXPECT_EQ(note_read_index(q, index += 2048, 44100, 44100), 2048);
}

TEST(PictureLead, IsTheDrawTimeAndHalfAFrame)
{
    EXPECT_DOUBLE_EQ(picture_lead_ms(4, 1000.0 / 60), 4 + 500.0 / 60);
    EXPECT_DOUBLE_EQ(picture_lead_ms(0, 20), 10);
    EXPECT_DOUBLE_EQ(picture_lead_ms(130, 130), 195);  // a slow machine: its frames last longer
    EXPECT_DOUBLE_EQ(picture_lead_ms(-3, 20), 10);     // a clock that went back counts as none
    EXPECT_DOUBLE_EQ(picture_lead_ms(5, -1), 5);
}

TEST(PictureLead, TakesTheMediansOfTheRecentFrames)
{
    RecentFrames r;
    EXPECT_DOUBLE_EQ(recent_lead_ms(r), 500.0 / 60);  // none yet: a 60 Hz frame
    note_frame(r, 4, 16);
    note_frame(r, 6, 18);
    EXPECT_DOUBLE_EQ(recent_lead_ms(r), 5 + 17.0 / 2);  // two: their means
    note_frame(r, 300, 320);                            // one stall
    EXPECT_DOUBLE_EQ(recent_lead_ms(r), 6 + 18.0 / 2);  // moves the medians one frame's worth only
    // A machine that has become slow: once most recent frames are slow, so is the lead.
    for (int i = 0; i < RECENT_FRAMES; ++i) note_frame(r, 40, 50);
    EXPECT_DOUBLE_EQ(recent_lead_ms(r), 40 + 25);
    // Only the last RECENT_FRAMES count.
    for (int i = 0; i < RECENT_FRAMES / 2 + 1; ++i) note_frame(r, 2, 16);
    EXPECT_DOUBLE_EQ(recent_lead_ms(r), 2 + 8);
}

TEST(MixOrigins, TakeTheLeastDelayedStampOfTheLastSecond)
{
    MixOrigins o;
    EXPECT_DOUBLE_EQ(earliest_origin_ms(o, 500), 0);  // none yet
    // Each step: a stamp (made at, mixed before it), then the earliest origin at a time.
    const struct {
        double at, mixed, now, want;
    } steps[] = {
        {1000, 0, 1000, 1000},          // the first: its own origin
        {1105, 92.9, 1105, 1000},       // 12.1 late: the first holds
        {1190, 185.8, 1190, 1000},      // 4.2 late
        {1279, 278.7, 2000, 1000},      // 0.3 late; the first, a second back, still counts
        {1372, 371.6, 2000.5, 1000.3},  // the first has left the window: 0.3 is the least
        {2300, 1290, 2300, 1000.4},     // 9.6 late: the stamp at 1372 holds ...
        {2393, 1382.9, 2400, 1010},     // ... until it is a second old; then the later rhythm counts
        {3700, 2500, 4800, 1200},       // nothing for over a second: the last stamp's own
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "stamp at " << s.at << ", read at " << s.now);
        note_mix(o, s.at, s.mixed);
        EXPECT_NEAR(earliest_origin_ms(o, s.now), s.want, 1e-9);
    }
    EXPECT_EQ(o.gaps, 0);
    // Only the last ORIGIN_STAMPS count, however close together.
    MixOrigins many;
    note_mix(many, 5000, 100);  // origin 4900
    for (int i = 0; i < ORIGIN_STAMPS; ++i) note_mix(many, 5001 + i, 100 + i);  // origin 4901
    EXPECT_DOUBLE_EQ(earliest_origin_ms(many, 5100), 4901);
}

TEST(MixOrigins, TheirMeanIsTheMiddleOfAStepwiseServersReports)
{
    // A server taking 1024-frame quanta (23.2 ms) reports every 20 ms: its read position
    // stands still, then jumps. Each report: when it came, the ms then read.
    MixOrigins o;
    EXPECT_DOUBLE_EQ(mean_origin_ms(o, 500), 0);  // none yet
    const double reports[][2] = {{1000, 0}, {1020, 23.2}, {1040, 23.2}, {1060, 46.4}, {1080, 69.6}};
    for (const auto& r : reports) note_mix(o, r[0], r[1]);
    // Origins 1000, 996.8, 1016.8, 1013.6, 1010.4: their middle, not their earliest.
    EXPECT_NEAR(mean_origin_ms(o, 1080), (1000 + 996.8 + 1016.8 + 1013.6 + 1010.4) / 5, 1e-9);
    EXPECT_NEAR(earliest_origin_ms(o, 1080), 996.8, 1e-9);
    // A second on, only those of the last second count; with none in it, the last one's.
    EXPECT_NEAR(mean_origin_ms(o, 2030), (1016.8 + 1013.6 + 1010.4) / 3, 1e-9);
    EXPECT_NEAR(mean_origin_ms(o, 5000), 1010.4, 1e-9);
}

TEST(MixOrigins, AStampLaterThanTheUsualSpreadShowsAGap)
{
    // Buffers of 92.9 ms stamped up to 14 ms late, as a null sink asks for them; then one
    // later still. Each step: a stamp (made at, mixed before it), the earliest origin
    // after it, and whether it showed a gap.
    struct Step {
        double at, mixed, want;
        bool gap;
    };
    const Step rhythm[] = {
        {1000, 0, 1000, false},         // the first: its own origin
        {1104.9, 92.9, 1000, false},    // 12 late
        {1190.8, 185.8, 1000, false},   // 5 late
        {1281.7, 278.7, 1000, false},   // 3
        {1383.6, 371.6, 1000, false},   // 12
        {1478.5, 464.5, 1000, false},   // 14: the spread so far
    };
    const struct {
        const char* what;
        Step next[2];
    } cases[] = {
        // A 40 ms gap: this stamp and every later one 40 ms later than the rhythm.
        {"a 40 ms gap", {{1600.4, 557.4, 1043, true}, {1690.3, 650.3, 1040, false}}},
        // Late by the spread and less than GAP_MARGIN_MS more: the sound thread ran late.
        {"a late stamp", {{1590.4, 557.4, 1000, false}, {1650.3, 650.3, 1000, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MixOrigins o;
        std::vector<Step> steps(std::begin(rhythm), std::end(rhythm));
        steps.insert(steps.end(), std::begin(c.next), std::end(c.next));
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "stamp at " << s.at);
            const int gaps = o.gaps;
            note_mix(o, s.at, s.mixed);
            EXPECT_NEAR(earliest_origin_ms(o, s.at), s.want, 1e-9);
            EXPECT_EQ(o.gaps - gaps, s.gap ? 1 : 0);
        }
    }
}

TEST(ClockFilter, FollowsTheSoundWithoutSteppingBackOrStandingStill)
{
    // Each step: the sound thread's reading at a time, and what the filter gives.
    const struct {
        double raw;
        long long at;
        double want;
    } steps[] = {
        {1000, 0, 1000},           // the first reading is taken as it is
        {1016, 16 * MS, 1016},     // in step: runs on with real time
        {1042, 32 * MS, 1040},     // 10 ahead: follows at most half as fast again
        {1062, 48 * MS, 1062},     // 6 ahead now: catches up
        {1040, 64 * MS, 1070},     // the sound's reading went back: half as fast, not back
        {1070, 80 * MS, 1078},     // stood still: still runs at half speed
        {1080, 80 * MS, 1078},     // no time gone by: no change
        {1400, 80 * MS, 1400},     // far ahead with no time gone by: jumps
        {1520, 96 * MS, 1520},     // 104 ahead of 1416, more than SNAP_MS: jumps forward
        {1500, 112 * MS, 1528},    // 36 behind: half speed
        {1546, 130 * MS, 1546},    // 18 ms on, in step again
    };
    ClockFilter f;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "raw " << s.raw << " at " << s.at / MS << " ms");
        EXPECT_DOUBLE_EQ(filter_clock(f, s.raw, s.at), s.want);
    }
}

TEST(ClockFilter, AStallDoesNotPutTheClockAhead)
{
    // 16 ms frames, then the whole program stops for 300 ms: the sound stops with it and
    // plays only 50 ms of those (what the server held). The sound path's reading, stale,
    // runs on; it knows better two frames later. Each step: the reading at a time, the
    // sound actually heard then, and what the filter gives: never ahead of the sound, and
    // from the stall on, half a frame's catch-up per frame until it has met it.
    const double frame = FRAME_MS, half = FRAME_MS / 2;
    const struct {
        double raw;
        long long at;
        double heard, want;
    } steps[] = {
        {1000, 0, 1000, 1000},
        {1016, 16 * MS, 1016, 1016},
        {1032, 32 * MS, 1032, 1032},
        {1250, 332 * MS, 1082, 1032 + frame + half},  // the stall: a frame and a half on, no jump
        {1266, 348 * MS, 1098, 1032 + frame + half + 16 + 8},  // still stale, 200 ahead: no jump either
        {1114, 364 * MS, 1114, 1032 + frame + half + 32 + 16},  // the reading knows: catching up ...
        {1130, 380 * MS, 1130, 1032 + frame + half + 48 + 24},
        {1146, 396 * MS, 1146, 1146},  // ... until it has met the sound
    };
    ClockFilter f;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "raw " << s.raw << " at " << s.at / MS << " ms");
        const double ms = filter_clock(f, s.raw, s.at);
        EXPECT_NEAR(ms, s.want, 1e-9);
        EXPECT_LE(ms, s.heard);
    }
    // A stall whose reading lags: the clock still moves, by half a frame.
    ClockFilter g;
    filter_clock(g, 1000, 0);
    EXPECT_DOUBLE_EQ(filter_clock(g, 990, 200 * MS), 1000 + half);
}

}  // namespace
