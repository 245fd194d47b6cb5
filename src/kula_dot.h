#pragma once
// Sphere of 306 depth-shaded dots that tumbles, swings and pulses.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kula_dot {

void generuj_kule_dot();
void przeksztalc_kule_dot();
void rysuj_kule_dot(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();
double state_scale_kat();
double state_distance();
double state_katy();  // the last frame's turn about Y, in radians

}  // namespace kula_dot
