#include "blink.h"

namespace {
// Steps 1 to 7 of the flash; the third step's green is 222, a faint magenta tint.
constexpr Rgb RAMP[7] = {
    {155, 155, 155}, {245, 245, 245}, {225, 222, 225}, {205, 205, 205},
    {195, 195, 195}, {185, 185, 185}, {155, 155, 155},
};
}  // namespace

Rgb blink(int frame)
{
    if (frame >= 1 && frame <= 7) return RAMP[frame - 1];
    return {0, 0, 0};
}
