#include "balls_random_move.h"

namespace balls_random_move {

void generuj_balls_random() {}
void przeksztalc_balls_random() {}
void rysuj_balls_random(Surface&) {}

}  // namespace balls_random_move
