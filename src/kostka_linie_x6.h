#pragma once
// Six nested wire cubes drifting apart as they turn.
#include "platform/surface.h"

namespace kostka_linie_x6 {

void generuj_kostka_x6();
void przeksztalc_kostka_x6();
void rysuj_kostka_x6(Surface& screen);

}  // namespace kostka_linie_x6
