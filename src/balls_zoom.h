#pragma once
// Field of 4000 grey balls, larger the further away, flying toward the viewer.
#include "platform/surface.h"

namespace balls_zoom {

void generuj_balls_zoom();
void przeksztalc_balls_zoom();
void rysuj_balls_zoom(Surface& screen);

}  // namespace balls_zoom
