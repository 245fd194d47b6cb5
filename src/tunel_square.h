#pragma once
// Twisted tunnel of 23 square rings.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace tunel_square {

void generuj_tunel_square();
void przeksztalc_tunel_square();
void rysuj_tunel_square(Surface& screen);

// Read-only looks at the module state, for tests. Corners 4k..4k+3 form ring k.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();

}  // namespace tunel_square
