#pragma once
// Twisted tunnel of 30 triangular rings.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace tunel_triangle {

void generuj_tunel_triangle();
void przeksztalc_tunel_triangle();
void rysuj_tunel_triangle(Surface& screen);

// Read-only looks at the module state, for tests. Corners 3k..3k+2 form ring k.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();

}  // namespace tunel_triangle
