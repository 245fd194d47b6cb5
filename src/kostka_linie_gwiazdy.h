#pragma once
// Wire cube with 500 stars inside, turning as one body.
#include "platform/surface.h"

namespace kostka_linie_gwiazdy {

void generuj_kostka_gwiazdy();
void przeksztalc_kostka_gwiazdy();
void rysuj_kostka_gwiazdy(Surface& screen);

}  // namespace kostka_linie_gwiazdy
