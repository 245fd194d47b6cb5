// The frame limiter's clock and wait in the browser. A frame can only be shown from an
// animation frame, so the wait yields to the browser (the module is built with Asyncify)
// at each animation frame until the first one at which the limiter lets a frame draw.
// The clock is the animation frames' own time, the moment the display shows them, so
// their regular spacing is not blurred by how late each callback runs.
#include <emscripten.h>

#include "platform/platform.h"

namespace {

// A frame draws when its time is at most this far before the limiter's moment: browsers
// round frame times (Chromium to 0.1 ms, Firefox to 1 ms) and stamp them a little
// unevenly, and a display at 60 Hz would otherwise lose a frame whenever a stamp fell
// short of the limiter's grid or of its one-second floor. Well under a frame of any
// display up to 240 Hz, so no 61st frame can come within a second.
constexpr long long FRAME_EARLY_NS = 2000000;

EM_JS(double, js_frame_time_ms, (), { return Module.page.frameTime(); });
// The next animation frame's time; `passed` says the one before it was let pass.
EM_ASYNC_JS(double, js_next_frame, (int passed), { return await Module.page.nextFrame(passed); });

}  // namespace

long long monotonic_ns() { return static_cast<long long>(js_frame_time_ms() * 1e6); }

void wait_until_ns(long long until_ns)
{
    int passed = 0;
    while (static_cast<long long>(js_next_frame(passed) * 1e6) < until_ns - FRAME_EARLY_NS) passed = 1;
}
