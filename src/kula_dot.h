#pragma once
// Sphere of 306 depth-shaded dots that tumbles, swings and pulses.
#include "platform/surface.h"

namespace kula_dot {

void generuj_kule_dot();
void przeksztalc_kule_dot();
void rysuj_kule_dot(Surface& screen);

}  // namespace kula_dot
