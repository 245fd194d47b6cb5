#include "gwiazdy_zoom.h"

namespace gwiazdy_zoom {

void generuj_gwiazdy_zoom() {}
void przeksztalc_gwiazdy_zoom_in() {}
void przeksztalc_gwiazdy_zoom_out() {}
void rysuj_gwiazdy_zoom(Surface&) {}

}  // namespace gwiazdy_zoom
