#pragma once
// 595 random sphere points joined by one closed chain.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kula_lines_in {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();
double view_scale_kat();
double view_distance();

}  // namespace kula_lines_in
