#include "platform/frame_limiter.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// Rounded up, so that rate periods never add up to less than a second.
long long period_ns(int rate) { return (1000000000LL + rate - 1) / rate; }

}  // namespace

FrameClock make_frame_clock()
{
    FrameClock c = make_frame_clock_at(monotonic_ns());
    c.display_frames = waits_on_display_frames();
    return c;
}

FrameClock make_frame_clock_at(long long now)
{
    FrameClock c;
    c.created_ns = now;
    c.last_ms = now / 1000000;
    return c;
}

long long clock_wait_until(const FrameClock& clock, int rate)
{
    rate = std::clamp(rate, 1, MAX_RATE);
    long long until = clock.due_ns ? clock.due_ns : clock.created_ns + period_ns(rate);
    if (clock.calls >= rate) until = std::max(until, clock.recent_ns[(clock.calls - rate) % MAX_RATE] + 1000000000LL);
    return until;
}

int clock_returned(FrameClock& clock, int rate, long long now)
{
    rate = std::clamp(rate, 1, MAX_RATE);
    const long long period = period_ns(rate);
    const long long due = clock.due_ns ? clock.due_ns : clock.created_ns + period;
    const long long late_after = clock.display_frames ? period : REGRID_AFTER_NS;
    clock.due_ns = now - due > late_after || now < due ? now + period : due + period;
    clock.recent_ns[clock.calls % MAX_RATE] = now;
    // Counted on past the ring's length only as far as the ring index and "a full ring" need.
    if (++clock.calls >= 2 * MAX_RATE) clock.calls -= MAX_RATE;
    // Whole milliseconds from one monotonic reading: summed over many calls nothing is lost.
    const long long ms = now / 1000000;
    const int elapsed = static_cast<int>(ms - clock.last_ms);
    clock.last_ms = ms;
    return elapsed;
}

int clock_tick(FrameClock& clock, int rate)
{
    wait_until_ns(clock_wait_until(clock, rate));
    return clock_returned(clock, rate, monotonic_ns());
}
