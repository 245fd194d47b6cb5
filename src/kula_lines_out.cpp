#include "kula_lines_out.h"

namespace kula_lines_out {

void generuj() {}
void przeksztalc() {}
void rysuj(Surface&) {}

}  // namespace kula_lines_out
