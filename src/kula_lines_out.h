#pragma once
// 595 random sphere points with rays running out past the frame.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kula_lines_out {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
const std::vector<point2d>& view_kula2d0();
double view_scale();
double view_scale_kat();
double view_distance();

}  // namespace kula_lines_out
