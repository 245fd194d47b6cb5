#pragma once
// The flash ramp: the fill colour for each frame of a segment's opening flash.
#include "pixels/surface.h"

Rgb blink(int frame);
