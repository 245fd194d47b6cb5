// The frame limiter's clock and wait in the browser. A frame can only be shown from an
// animation frame, so the wait yields to the browser (the module is built with Asyncify)
// until the first animation frame at which the limiter lets a frame draw. The clock is
// the animation frames' own time, the moment the display shows them, so their regular
// spacing is not blurred by how late each callback runs. The page lets a frame through
// up to a quarter of a millisecond before until_ns, for the browser's rounding of those
// times, but never a 61st frame within a second (page.js).
#include <emscripten.h>

#include "platform/platform.h"

namespace {

EM_JS(double, js_frame_time_ms, (), { return Module.page.frameTime(); });
EM_ASYNC_JS(void, js_wait_frame_until, (double until_ms), { await Module.page.waitFrameUntil(until_ms); });

}  // namespace

long long monotonic_ns() { return static_cast<long long>(js_frame_time_ms() * 1e6); }

void wait_until_ns(long long until_ns) { js_wait_frame_until(static_cast<double>(until_ns) / 1e6); }
