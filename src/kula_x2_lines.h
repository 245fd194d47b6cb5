#pragma once
// Outer and inner sphere of 595 points each, linked point to point.
#include "platform/surface.h"

namespace kula_x2_lines {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

}  // namespace kula_x2_lines
