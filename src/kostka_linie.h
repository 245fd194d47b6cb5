#pragma once
// White wireframe cube, turning and pulsing.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kostka_linie {

void generuj_kostke();
void przeksztalc_kostke();
void rysuj_kostke(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();
double state_scale_kat();
double state_distance();

}  // namespace kostka_linie
