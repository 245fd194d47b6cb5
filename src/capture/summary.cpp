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
    out += timing_table(st.segments);
    return out;
}
