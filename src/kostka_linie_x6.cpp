#include "kostka_linie_x6.h"

namespace kostka_linie_x6 {

void generuj_kostka_x6() {}
void przeksztalc_kostka_x6() {}
void rysuj_kostka_x6(Surface&) {}

}  // namespace kostka_linie_x6
