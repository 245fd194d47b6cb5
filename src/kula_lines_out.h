#pragma once
// 595 random sphere points with rays running out past the frame.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kula_lines_out {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
const std::vector<point2d>& state_kula2d0();
double state_scale();
double state_scale_kat();
double state_distance();

}  // namespace kula_lines_out
