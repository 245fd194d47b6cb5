#pragma once
// Twisted tunnel of 30 triangular rings.
#include "platform/surface.h"

namespace tunel_triangle {

void generuj_tunel_triangle();
void przeksztalc_tunel_triangle();
void rysuj_tunel_triangle(Surface& screen);

}  // namespace tunel_triangle
