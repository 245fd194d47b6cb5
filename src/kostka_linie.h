#pragma once
// White wireframe cube, turning and pulsing.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kostka_linie {

void generuj_kostke();
void przeksztalc_kostke();
void rysuj_kostke(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();
double view_scale_kat();
double view_distance();

}  // namespace kostka_linie
