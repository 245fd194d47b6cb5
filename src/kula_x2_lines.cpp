#include "kula_x2_lines.h"

namespace kula_x2_lines {

void generuj() {}
void przeksztalc() {}
void rysuj(Surface&) {}

}  // namespace kula_x2_lines
