#pragma once
// Field of 4000 grey balls, larger the further away, flying toward the viewer.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace balls_zoom {

void generuj_balls_zoom();
void przeksztalc_balls_zoom();
void rysuj_balls_zoom(Surface& screen);

// One ball: a filled circle at the projected centre in its colour, of radius
// p.z / 10 from the model depth alone, so a ball nearer than depth 10 draws nothing.
void draw_ball(Surface& screen, const point3d& p, const point2d& q);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();

}  // namespace balls_zoom
