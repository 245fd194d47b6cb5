#pragma once
// 595 random sphere points with rays running out past the frame.
#include "platform/surface.h"

namespace kula_lines_out {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

}  // namespace kula_lines_out
