#pragma once
// The desktop's scalers: the frame fitted into the window's own surface.
#include "platform/surface.h"

// Where a frame_w x frame_h frame lies when fitted into a target_w x target_h one, aspect
// kept, centred.
struct FitRect {
    int x, y, w, h;
};
FitRect fit_frame(int frame_w, int frame_h, int target_w, int target_h);

// Copies the frame onto the target, fitted with fit_frame() and black bars around it.
// Both hold 32-bit pixels laid out as 0x??RRGGBB. A whole-number ratio (1x, 2x, ...)
// repeats pixels into blocks; any other ratio takes the nearest pixel.
void scale_frame(const Surface& frame, Surface& target);
