#include "kostka_dot.h"

namespace kostka_dot {

void generuj_kostke_dot() {}
void przeksztalc_kostke_dot() {}
void rysuj_kostke_dot(Surface&) {}

}  // namespace kostka_dot
