#pragma once
// Sphere of 306 depth-shaded dots that tumbles, swings and pulses.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kula_dot {

void generuj_kule_dot();
void przeksztalc_kule_dot();
void rysuj_kule_dot(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();
double view_scale_kat();
double view_distance();
double view_katy();  // the last frame's turn about Y, in radians

}  // namespace kula_dot
