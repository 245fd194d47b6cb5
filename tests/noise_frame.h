#pragma once
// A frame of busy pixels for the tests: every channel, the alpha byte too, takes many
// values, the same for the same seed.
#include <cstdint>

#include "pixels/surface.h"

inline Frame noise_frame(int w, int h, std::uint32_t seed)
{
    Frame f = make_frame(w, h);
    for (std::uint32_t& p : f.data) {
        seed = seed * 1664525u + 1013904223u;
        p = seed ^ (seed >> 16);
    }
    return f;
}
