#pragma once
// Wire cube with 500 stars inside, turning as one body.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kostka_linie_gwiazdy {

void generuj_kostka_gwiazdy();
void przeksztalc_kostka_gwiazdy();
void rysuj_kostka_gwiazdy(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_gwiazdyrotated();
const std::vector<point2d>& state_gwiazdy2d();
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();
double state_scale_kat();
double state_distance();

}  // namespace kostka_linie_gwiazdy
