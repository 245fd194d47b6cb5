#pragma once
// 595 random sphere points joined by one closed chain.
#include "platform/surface.h"

namespace kula_lines_in {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

}  // namespace kula_lines_in
