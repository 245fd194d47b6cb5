#pragma once
// Figures of the live frame loop, printed at exit when ZORVANE_STATS=1 is set: how many
// frames were presented, how evenly they came, and how far the music had played.
// Times are steady-clock nanoseconds handed in by the caller.
#include <cstdio>
#include <string>
#include <vector>

struct FrameStats {
    long long start_ns = 0;               // when the frame loop began
    long long last_present_ns = 0;        // meaningful once frames > 0
    long long frames = 0;                 // presents noted
    std::vector<long long> intervals_ns;  // between successive presents
    int music_ms = -1;                    // the music clock of the last frame
};

// True when the environment asks for the report: ZORVANE_STATS set to 1.
bool frame_stats_wanted();

// The steady clock in nanoseconds.
long long steady_now_ns();

FrameStats start_frame_stats(long long now_ns);

// One frame presented at now_ns, drawn for the music clock music_ms.
void note_present(FrameStats& stats, long long now_ns, int music_ms);

// "frames=N fps=F p50_ms=A p99_ms=B max_ms=C late=L music_ms=M" for a loop that ended
// at end_ns. Frames per second over the loop's wall time; percentiles by nearest rank
// over the intervals between presents; late counts intervals over 1.5 periods of a
// 60 Hz frame (25 ms). With fewer than two frames the interval figures are 0.
std::string frame_stats_line(const FrameStats& stats, long long end_ns);

// The present log, for matching the picture against a recording of the sound: with
// ZORVANE_PRESENT_LOG=FILE set, one line per present, "NS MS READ_NS": the steady clock
// in nanoseconds (CLOCK_MONOTONIC, as other programs read it) just after the present, the
// music clock the frame was drawn for, and the steady clock when that was read. Lines starting with '#' describe the run.
// Null when not asked for, or when the file cannot be written (then `error` says why).
std::FILE* open_present_log(std::string& error);
void log_present(std::FILE* log, long long now_ns, int music_ms, long long read_ns);
