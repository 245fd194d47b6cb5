#pragma once
// 115 random grey quadrilaterals flying toward the viewer.
#include "platform/surface.h"

namespace linie_zoom {

void generuj();
void przeksztalc();
void rysuj(Surface& screen);

}  // namespace linie_zoom
