// The table the capture ends with: the run's totals, then frame times per segment.
#include <cstdio>

#include "capture/capture.h"

std::string capture_summary(const CaptureStats& st)
{
    std::string out;
    char line[200];
    // Per second of the whole run, start-up included: what a user waits for each frame.
    const bool wrote = st.frames_written > 0;
    const double fps = st.seconds > 0 ? (wrote ? st.frames_written : st.frames_drawn) / st.seconds : 0;
    std::snprintf(line, sizeof line, "zorvane-capture: seed %llu, %d frames drawn, %d written, %.2f s, %.1f frames %s/s",
                  static_cast<unsigned long long>(st.seed), st.frames_drawn, st.frames_written, st.seconds, fps,
                  wrote ? "written" : "drawn");
    out += line;
    std::snprintf(line, sizeof line, ", %dx%d", st.width, st.height);
    out += line;
    if (st.supersample > 1) {
        std::snprintf(line, sizeof line, " drawn at %dx%d", st.width * st.supersample, st.height * st.supersample);
        out += line;
    }
    out += "\n";
    std::snprintf(line, sizeof line, "%8s %8s %8s %7s %10s %10s\n", "segment", "from ms", "to ms", "frames",
                  "mean ms", "worst ms");
    out += line;
    for (int i = 0; i <= SEGMENT_COUNT; ++i) {
        const SegmentTiming& t = st.segments[i];
        if (t.frames == 0) continue;
        const bool gap = i == SEGMENT_COUNT;
        const std::string name = gap ? "gap" : std::to_string(i);
        const int from = gap ? segment_to(SEGMENT_COUNT - 1) : segment_from(i);
        const int to = gap ? SHOW_END_MS : segment_to(i);
        std::snprintf(line, sizeof line, "%8s %8d %8d %7d %10.3f %10.3f\n", name.c_str(), from, to, t.frames,
                      1000 * t.total_s / t.frames, 1000 * t.worst_s);
        out += line;
    }
    return out;
}
