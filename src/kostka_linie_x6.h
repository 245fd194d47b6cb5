#pragma once
// Six nested wire cubes drifting apart as they turn.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace kostka_linie_x6 {

constexpr int CUBE_COUNT = 6;

void generuj_kostka_x6();
void przeksztalc_kostka_x6();
void rysuj_kostka_x6(Surface& screen);

// Read-only looks at the module state, for tests; k from 0 (outermost) to 5.
const std::vector<point3d>& state_kostka3d(int k);
const std::vector<point2d>& state_kostka2d(int k);
double state_scale();
double state_scale_kat();
double state_distance();

}  // namespace kostka_linie_x6
