// The frame limiter's clock and wait on the desktop.
#include <chrono>
#include <thread>

#include "platform/platform.h"

long long monotonic_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void wait_until_ns(long long until_ns)
{
    // An absolute sleep wakes within tens of microseconds of the moment, with no busy waiting.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until_ns)));
}

bool waits_on_display_frames() { return false; }
