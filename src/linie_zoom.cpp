#include "linie_zoom.h"

namespace linie_zoom {

void generuj() {}
void przeksztalc() {}
void rysuj(Surface&) {}

}  // namespace linie_zoom
