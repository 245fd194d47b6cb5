#pragma once
// Twisted tunnel of 23 square rings.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace tunel_square {

void generuj_tunel_square();
void przeksztalc_tunel_square();
void rysuj_tunel_square(Surface& screen);

// Read-only views of the module state, for tests. Corners 4k..4k+3 form ring k.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();

}  // namespace tunel_square
