#pragma once
// The desktop's scalers: the frame fitted into the window's own surface.
#include "pixels/surface.h"

// Copies the frame onto the target, fitted with letterbox() and black bars around it.
// Both hold 32-bit pixels laid out as 0x??RRGGBB. A whole-number ratio (1x, 2x, ...)
// repeats pixels into blocks; a smaller target averages areas (area_average()); a
// larger one at another ratio takes the nearest pixel.
void scale_frame(const Surface& frame, Surface& target);
