#pragma once
// Twisted tunnel of 23 square rings.
#include "platform/surface.h"

namespace tunel_square {

void generuj_tunel_square();
void przeksztalc_tunel_square();
void rysuj_tunel_square(Surface& screen);

}  // namespace tunel_square
