#include "tunel_square.h"

namespace tunel_square {

void generuj_tunel_square() {}
void przeksztalc_tunel_square() {}
void rysuj_tunel_square(Surface&) {}

}  // namespace tunel_square
