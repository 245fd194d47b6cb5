#pragma once
// Star field of 4000 grey stars flying in or out of the screen.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

namespace gwiazdy_zoom {

// Both transforms move the same stars with the same pulse angle, so the zoom out
// goes on from wherever the zoom in left them.
void generuj_gwiazdy_zoom();
void przeksztalc_gwiazdy_zoom_in();
void przeksztalc_gwiazdy_zoom_out();
void rysuj_gwiazdy_zoom(Surface& screen);

// Read-only looks at the module state, for tests.
const std::vector<point3d>& state_kula3d();
const std::vector<point2d>& state_kula2d();
double state_scale();
double state_scale_kat();

}  // namespace gwiazdy_zoom
