// The music clock read across threads: the sound thread publishes a stamp per buffer
// while the frame loop reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sdl/music.h"

namespace {

constexpr int RATE = 44100;
constexpr int BUFFER = 1024;

TEST(MusicClock, FromStampRunsBetweenBuffersAndStopsAtTheNext)
{
    // A counter at 1 MHz; the buffer holding frames 44100.. was mixed at t = 2 s.
    const MixStamp m{44100, 2000000};
    const double buffer_ms = 1000.0 * BUFFER / RATE;  // 23.22 ms
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 2000000, 1000000, RATE, BUFFER), 1000.0 - buffer_ms);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 2010000, 1000000, RATE, BUFFER), 1010.0 - buffer_ms);
    // Past one buffer without a new stamp it waits rather than run ahead of the sound.
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 2500000, 1000000, RATE, BUFFER), 1000.0);
    EXPECT_DOUBLE_EQ(clock_from_stamp(m, 1999000, 1000000, RATE, BUFFER), 1000.0 - buffer_ms);
}

TEST(MusicClock, ReadersSeeWholeStampsAndAClockThatNeverGoesBack)
{
    // The writer publishes buffer k as {k * BUFFER frames, counter k * BUFFER}, with a
    // counter that ticks once per sound frame, and moves the shared "now" first. A torn
    // read shows as a stamp whose two halves disagree, or as a clock that steps back.
    std::atomic<long long> now{0};
    std::atomic<bool> done{false};
    std::atomic<long long> torn{0}, backwards{0}, reads{0};
    publish_mix_stamp({0, 0});
    std::thread writer([&] {
        // As fast as it goes for 300 ms, with a breath between stamps so that readers,
        // which retry while a write is under way, get through often enough to be tested.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (long long k = 1; std::chrono::steady_clock::now() < end; ++k) {
            now.store(k * BUFFER);
            publish_mix_stamp({k * BUFFER, static_cast<unsigned long long>(k * BUFFER)});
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
            const double ms = clock_from_stamp(m, t, RATE, RATE, BUFFER);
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

}  // namespace
