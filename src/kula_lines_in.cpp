#include "kula_lines_in.h"

namespace kula_lines_in {

void generuj() {}
void przeksztalc() {}
void rysuj(Surface&) {}

}  // namespace kula_lines_in
