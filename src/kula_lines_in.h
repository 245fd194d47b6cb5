#pragma once
// 595 random sphere points joined by one closed chain.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kula_lines_in {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();
double state_scale_kat();
double state_distance();

}  // namespace kula_lines_in
