#pragma once
// Wire cube with 500 stars inside, turning as one body.
#include <vector>

#include "geometry.h"
#include "platform/surface.h"

namespace kostka_linie_gwiazdy {

void generuj_kostka_gwiazdy();
void przeksztalc_kostka_gwiazdy();
void rysuj_kostka_gwiazdy(Surface& screen);

// Read-only views of the module state, for tests.
const std::vector<point3d>& view_gwiazdyrotated();
const std::vector<point2d>& view_gwiazdy2d();
const std::vector<point3d>& view_kula3d();
const std::vector<point2d>& view_kula2d();
double view_scale();
double view_scale_kat();
double view_distance();

}  // namespace kostka_linie_gwiazdy
