// The music clock read across threads: the sound thread publishes a stamp per buffer
// while the frame loop reads it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/music.h"

namespace {

constexpr int RATE = 44100;
constexpr int BUFFER = 1024;

TEST(MusicClock, FromStampRunsBetweenBuffersAndWaitsWhenTheSoundStalls)
{
    // A counter at 1 MHz; the buffer holding frames 44100.. (1024 of them) was mixed at
    // t = 2 s and is heard 30 ms later. Its own origin: 2000 - 1000 ms.
    const MixStamp m{44100, 2000000, BUFFER};
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1000, 2000000, 1000000, RATE, 30), 970.0);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1000, 2010000, 1000000, RATE, 30), 980.0);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1000, 2040000, 1000000, RATE, 30), 1010.0);  // late buffers: runs on
    // An earlier stamp was 8 ms less late: the clock counts from its origin.
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 992, 2010000, 1000000, RATE, 30), 988.0);
    // Two buffers (46.44 ms) on with no new one, it waits rather than run ahead of the sound.
    const double two_buffers_ms = 1000.0 * 2 * BUFFER / RATE;
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1000, 2500000, 1000000, RATE, 30), 1000.0 + two_buffers_ms - 30);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 900, 2030000, 1000000, RATE, 30), 1000.0 + two_buffers_ms - 30);
    // A counter read before the stamp, or an origin later than the stamp's own: no less
    // than the snapshot has mixed.
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1000, 1999000, 1000000, RATE, 0), 1000.0);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1020, 2010000, 1000000, RATE, 0), 1000.0);
    // Counters of weeks, at a nanosecond tick, keep their microseconds.
    EXPECT_DOUBLE_EQ(counter_ms(1814400000000123000ULL, 1000000000), 1814400000000.123);
    EXPECT_DOUBLE_EQ(counter_ms(2500000, 1000000), 2500.0);
}

TEST(MusicClock, ReadersSeeWholeStampsAndAClockThatNeverGoesBack)
{
    // The writer publishes buffer k as {k * BUFFER frames, counter k * BUFFER}, with a
    // counter that ticks once per sound frame, and moves the shared "now" first. A torn
    // read shows as a stamp whose two halves disagree, or as a clock that steps back.
    std::atomic<long long> now{0};
    std::atomic<bool> done{false};
    std::atomic<long long> torn{0}, backwards{0}, reads{0};
    publish_mix_stamp({0, 0, 0});
    std::thread writer([&] {
        // As fast as it goes for 300 ms, with a breath between stamps so that readers,
        // which retry while a write is under way, get through often enough to be tested.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (long long k = 1; std::chrono::steady_clock::now() < end; ++k) {
            now.store(k * BUFFER);
            publish_mix_stamp({k * BUFFER, static_cast<unsigned long long>(k * BUFFER), BUFFER});
            for (int spin = 0; spin < 4; ++spin) (void)now.load(std::memory_order_relaxed);
        }
        done.store(true);
    });
    auto reader = [&] {
        double last = -1e9;
        while (!done.load()) {
            const MixStamp m = read_mix_stamp();
            const auto t = static_cast<unsigned long long>(now.load());
            if (m.counter != static_cast<unsigned long long>(m.frames_before)) ++torn;
            // Every whole stamp has the origin 0 (the counter ticks once per sound frame);
            // worked out from each stamp, two roundings of the same value could differ
            // in the last bit and step the clock back by nothing.
            const double ms = clock_from_stamp(m, 0.0, t, RATE, RATE, 1000.0 * BUFFER / RATE);
            if (ms < last) ++backwards;
            last = ms;
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) readers.emplace_back(reader);
    writer.join();
    for (std::thread& r : readers) r.join();
    EXPECT_GT(reads.load(), 1000);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(backwards.load(), 0);
}

TEST(MusicClock, StartsAtTheStartPositionAndStopsWithTheSound)
{
    // The sound device that plays in real time and needs no server.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(open_audio(error)) << error;
    ASSERT_TRUE(load_music(std::string(ZORVANE_SOURCE_DIR) + "/assets/kwetlo_zorvane.mp3", error)) << error;
    EXPECT_LT(music_clock_ms(0), 0) << "nothing plays yet";
    ASSERT_TRUE(play_music_from(5000, error)) << error;
    // Read for a frame seen 30 ms from now, the clock never reads before the start and
    // never steps back, and it moves on once the sound plays.
    int last = music_clock_ms(30);
    EXPECT_GE(last, 5000);
    EXPECT_LT(last, 5200) << "the sound cannot have got far in no time";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        const int now = music_clock_ms(30);
        ASSERT_GE(now, last);
        last = now;
        SDL_Delay(1);
    }
    EXPECT_GT(last, 5100);
    close_audio();
    EXPECT_LT(music_clock_ms(0), 0) << "closed: nothing plays";
}

}  // namespace
