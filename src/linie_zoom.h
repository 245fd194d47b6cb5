#pragma once
// 115 random grey quadrilaterals flying toward the viewer.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace linie_zoom {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

// Read-only looks at the module state, for tests. Corners 4k..4k+3 form quadrilateral k.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();

}  // namespace linie_zoom
