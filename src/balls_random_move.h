#pragma once
// 500 grey balls bouncing across the frame.
#include <vector>

#include "pixels/surface.h"

namespace balls_random_move {

// Centre in design coordinates (x right, y down) and the change of each per frame, never 0.
struct ball {
    int pos_x, pos_y;
    int speed_x, speed_y;
};

void generuj_balls_random();
void przeksztalc_balls_random();
void rysuj_balls_random(Surface& screen);

// One frame of one ball: each edge test looks at the position before the move, never
// at the direction of travel, so a ball that starts at 3 or 4 can be caught at the low
// edge and swing between two positions there.
void move_ball(ball& b);

// A filled circle of radius pos_y/10 in the grey 128 - radius (both truncated).
void draw_ball(Surface& screen, const ball& b);

// A read-only look at the module state, for tests.
const std::vector<ball>& state_gwiazdy0();

}  // namespace balls_random_move
