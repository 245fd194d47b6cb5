// The frame limiter's clock and wait in the browser. A frame can only be shown from an
// animation frame, so the wait yields to the browser (the module is built with Asyncify)
// at each animation frame until the first one at which the limiter lets a frame draw,
// which may come a little before the moment asked (frame_in_time()).
// The clock is the animation frames' own time, the moment the display shows them, so
// their regular spacing is not blurred by how late each callback runs.
#include <emscripten.h>

#include "platform/frame_limiter.h"
#include "platform/platform.h"

namespace {

EM_JS(double, js_frame_time_ms, (), { return Module.page.frameTime(); });
// The next animation frame's time; `passed` says the one before it was let pass.
EM_ASYNC_JS(double, js_next_frame, (int passed), { return await Module.page.nextFrame(passed); });

}  // namespace

long long monotonic_ns() { return static_cast<long long>(js_frame_time_ms() * 1e6); }

void wait_until_ns(long long until_ns)
{
    int passed = 0;
    while (!frame_in_time(static_cast<long long>(js_next_frame(passed) * 1e6), until_ns)) passed = 1;
}

bool waits_on_display_frames() { return true; }
