// The browser's input: the page queues what the show acts on (Escape, leaving full
// screen, B pressed, not held) and the frame takes the queue.
#include <emscripten.h>

#include "platform/platform.h"

namespace {

// Bits of one frame's queue, as page.js sets them.
constexpr int QUIT = 1, RESTART = 2;

EM_JS(int, js_take_input, (), { return Module.page.takeInput(); });

}  // namespace

Input poll_input()
{
    const int bits = js_take_input();
    Input in;
    in.quit = bits & QUIT;
    in.restart = bits & RESTART;
    return in;
}

void discard_input() { js_take_input(); }
