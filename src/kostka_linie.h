#pragma once
// White wireframe cube, turning and pulsing.
#include "platform/surface.h"

namespace kostka_linie {

void generuj_kostke();
void przeksztalc_kostke();
void rysuj_kostke(Surface& screen);

}  // namespace kostka_linie
