/*
 * Estimates how far ahead of the clock a frame is seen, from medians over a ring of recent frames.
 */
#include "show/picture_lead.h"

#include <algorithm>
#include <vector>

double picture_lead_ms(double draw_ms, double frame_ms)
{
    return std::max(draw_ms, 0.0) + std::max(frame_ms, 0.0) / 2;
}

void note_frame(RecentFrames& r, double draw_ms, double frame_ms)
{
    // Once the ring is full the oldest frame is overwritten: the sixteenth goes into slot 0.
    const int i = r.count % RECENT_FRAMES;
    r.draw_ms[i] = draw_ms;
    r.frame_ms[i] = frame_ms;
    ++r.count;
}

namespace {

// Needs n >= 1, and sorts a copy so the ring keeps its order.
double median(const double* values, int n)
{
    std::vector<double> v(values, values + n);
    std::sort(v.begin(), v.end());
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

double recent_lead_ms(const RecentFrames& r)
{
    const int n = std::min(r.count, RECENT_FRAMES);
    if (n == 0) return picture_lead_ms(0, 1000.0 / 60);
    return picture_lead_ms(median(r.draw_ms, n), median(r.frame_ms, n));
}
