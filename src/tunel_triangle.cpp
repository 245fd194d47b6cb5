#include "tunel_triangle.h"

namespace tunel_triangle {

void generuj_tunel_triangle() {}
void przeksztalc_tunel_triangle() {}
void rysuj_tunel_triangle(Surface&) {}

}  // namespace tunel_triangle
