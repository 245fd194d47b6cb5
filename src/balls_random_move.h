#pragma once
// 500 grey balls bouncing across the frame.
#include "platform/surface.h"

namespace balls_random_move {

void generuj_balls_random();
void przeksztalc_balls_random();
void rysuj_balls_random(Surface& screen);

}  // namespace balls_random_move
