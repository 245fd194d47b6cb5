#include "kostka_linie_gwiazdy.h"

namespace kostka_linie_gwiazdy {

void generuj_kostka_gwiazdy() {}
void przeksztalc_kostka_gwiazdy() {}
void rysuj_kostka_gwiazdy(Surface&) {}

}  // namespace kostka_linie_gwiazdy
