#pragma once
// Cube of 866 depth-shaded dots, turning and pulsing.
#include "platform/surface.h"

namespace kostka_dot {

void generuj_kostke_dot();
void przeksztalc_kostke_dot();
void rysuj_kostke_dot(Surface& screen);

}  // namespace kostka_dot
