#pragma once
// Cube of 866 depth-shaded dots, turning and pulsing.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kostka_dot {

void generuj_kostke_dot();
void przeksztalc_kostke_dot();
void rysuj_kostke_dot(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();
double view_scale_kat();
double view_distance();

}  // namespace kostka_dot
