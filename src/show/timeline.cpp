/*
 * Steps a show by frame number instead of real time, and gathers frame times per segment into a
 * printable table. step_frames() derives each clock from its frame number, so rounding never adds
 * up over a run.
 */
#include "show/timeline.h"

#include <algorithm>
#include <cstdio>

int frame_clock(long long n) { return static_cast<int>(n * 1000 / CAPTURE_RATE); }

// floor(n * 1000 / 60) >= ms holds exactly when n >= ms * 60 / 1000.
int first_frame_at(int ms) { return static_cast<int>((static_cast<long long>(ms) * CAPTURE_RATE + 999) / 1000); }

// True only where frame n lies in a segment and frame n + 1 in none.
bool held_by_gap(int n) { return segment_at(frame_clock(n)) >= 0 && segment_at(frame_clock(n + 1)) < 0; }

bool step_frames(ShowState& show, int first, int end, const std::function<bool(int n)>& wanted,
                 const std::function<bool(int n, int clock)>& draw, const std::function<void(int n)>& stepped)
{
    for (int n = first; n < end; ++n) {
        const int clock = frame_clock(n);
        // Without a later frame in the run, nothing would show the held picture, so it is drawn
        // only if wanted.
        if (wanted(n) || (held_by_gap(n) && n + 1 < end)) {
            if (!draw(n, clock)) return false;
        } else {
            skip_step(show, clock);
        }
        if (stepped) stepped(n);
    }
    return true;
}

void note_timing(SegmentTiming (&rows)[TIMING_ROWS], int clock, double seconds)
{
    const int seg = segment_at(clock);
    // Outside the segments segment_at() is negative, which cannot index the rows.
    SegmentTiming& t = rows[seg < 0 ? GAP_ROW : seg];
    t.frames += 1;
    t.total_s += seconds;
    t.worst_s = std::max(t.worst_s, seconds);
}

std::string timing_table(const SegmentTiming (&rows)[TIMING_ROWS])
{
    std::string out;
    char line[200];
    std::snprintf(line, sizeof line, "%8s %8s %8s %7s %10s %10s\n", "segment", "from ms", "to ms", "frames", "mean ms",
                  "worst ms");
    out += line;
    for (int i = 0; i < TIMING_ROWS; ++i) {
        const SegmentTiming& t = rows[i];
        // Also keeps the mean below from dividing by zero.
        if (t.frames == 0) continue;
        const bool gap = i == GAP_ROW;
        const std::string name = gap ? "gap" : std::to_string(i);
        // The gap runs from the end of the last segment to the end of the show.
        const int from = gap ? segment_to(SEGMENT_COUNT - 1) : segment_from(i);
        const int to = gap ? SHOW_END_MS : segment_to(i);
        std::snprintf(line, sizeof line, "%8s %8d %8d %7d %10.3f %10.3f\n", name.c_str(), from, to, t.frames,
                      1000 * t.total_s / t.frames, 1000 * t.worst_s);
        out += line;
    }
    return out;
}
