/*
 * Measures how evenly frames are presented, as a one-line summary and as a log with a line per
 * present, each asked for by its own environment variable. The intervals between presents gather
 * in a FrameStats from its start until frame_stats_line() sorts a copy of them. The times passed
 * in must all come from one clock, in nanoseconds, since they are subtracted from each other.
 */
#include "show/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

namespace {

constexpr long long LATE_FRAME_NS = 25000000;  // 1.5 periods of 1/60 s

// The interval below which p percent of them lie: the value of rank ceil(p * n / 100).
long long percentile(const std::vector<long long>& sorted, int p)
{
    if (sorted.empty()) return 0;
    const std::size_t n = sorted.size();
    // Adding 99 rounds the division up: with 10 intervals, p = 50 gives 599 / 100 = 5, the fifth
    // smallest, and p = 99 gives 1089 / 100 = 10, the largest.
    const std::size_t rank = std::max<std::size_t>(1, (p * n + 99) / 100);
    return sorted[rank - 1];
}

double ms(long long ns) { return double(ns) / 1e6; }

}  // namespace

bool frame_stats_wanted()
{
    const char* v = std::getenv("ZORVANE_STATS");
    return v && std::strcmp(v, "1") == 0;
}

long long steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FrameStats start_frame_stats(long long now_ns)
{
    FrameStats stats;
    stats.start_ns = now_ns;
    stats.intervals_ns.reserve(16384);  // the whole show at 60 frames a second, so no reallocation mid-show
    return stats;
}

void note_present(FrameStats& stats, long long now_ns, int music_ms)
{
    // The first present has no earlier one to measure from, so n frames leave n - 1 intervals.
    if (stats.frames > 0) stats.intervals_ns.push_back(now_ns - stats.last_present_ns);
    stats.last_present_ns = now_ns;
    stats.frames += 1;
    stats.music_ms = music_ms;
}

std::string frame_stats_line(const FrameStats& stats, long long end_ns)
{
    std::vector<long long> sorted = stats.intervals_ns;
    std::sort(sorted.begin(), sorted.end());
    const long long late = std::count_if(sorted.begin(), sorted.end(), [](long long i) { return i > LATE_FRAME_NS; });
    const long long wall_ns = end_ns - stats.start_ns;
    // The rate is taken over the whole time from the start to `end_ns`, so a wait before the first
    // frame lowers it: 120 frames in 2 s give 60.00.
    const double fps = wall_ns > 0 ? double(stats.frames) * 1e9 / double(wall_ns) : 0.0;
    char line[256];
    std::snprintf(line, sizeof line, "frames=%lld fps=%.2f p50_ms=%.1f p99_ms=%.1f max_ms=%.1f late=%lld music_ms=%d",
                  stats.frames, fps, ms(percentile(sorted, 50)), ms(percentile(sorted, 99)),
                  ms(sorted.empty() ? 0 : sorted.back()), late, stats.music_ms);
    return line;
}

std::FILE* open_present_log(std::string& error)
{
    const char* path = std::getenv("ZORVANE_PRESENT_LOG");
    // Unset or empty means no log is wanted: null with `error` left alone, which is how a caller
    // tells it from a file that would not open.
    if (!path || !*path) return nullptr;
    std::FILE* log = std::fopen(path, "w");
    if (!log) {
        error = std::string("cannot write the present log ") + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // A line at a time, so a reader following the file sees each frame as it comes.
    std::setvbuf(log, nullptr, _IOLBF, 256);
    return log;
}

void log_present(std::FILE* log, long long now_ns, int music_ms, long long read_ns)
{
    // A null `log` is accepted, so a caller can pass on what open_present_log() returned without
    // testing it.
    if (log) std::fprintf(log, "%lld %d %lld\n", now_ns, music_ms, read_ns);
}
