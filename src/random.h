#pragma once
// The show's one random generator. The show seeds it unpredictably; tests and the
// offline capture seed it themselves so a run can be repeated.
#include <cstdint>

void seed_random(std::uint64_t seed);
std::uint64_t unpredictable_seed();

// A uniform integer in [a, b), b excluded; a < b.
int random_int(int a, int b);

// How many integers have been drawn since the last seed (tests count the draws).
std::uint64_t random_draws();
