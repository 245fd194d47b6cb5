#include "kostka_linie.h"

namespace kostka_linie {

void generuj_kostke() {}
void przeksztalc_kostke() {}
void rysuj_kostke(Surface&) {}

}  // namespace kostka_linie
