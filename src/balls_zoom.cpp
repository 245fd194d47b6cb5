#include "balls_zoom.h"

namespace balls_zoom {

void generuj_balls_zoom() {}
void przeksztalc_balls_zoom() {}
void rysuj_balls_zoom(Surface&) {}

}  // namespace balls_zoom
