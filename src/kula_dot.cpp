#include "kula_dot.h"

namespace kula_dot {

void generuj_kule_dot() {}
void przeksztalc_kule_dot() {}
void rysuj_kule_dot(Surface&) {}

}  // namespace kula_dot
