#pragma once
// Star field of 4000 grey stars flying in or out of the screen.
#include "platform/surface.h"

namespace gwiazdy_zoom {

void generuj_gwiazdy_zoom();
void przeksztalc_gwiazdy_zoom_in();
void przeksztalc_gwiazdy_zoom_out();
void rysuj_gwiazdy_zoom(Surface& screen);

}  // namespace gwiazdy_zoom
