#include "random.h"

#include <random>

namespace {
std::mt19937_64 generator{0x5eed};
std::uint64_t draws = 0;
}  // namespace

void seed_random(std::uint64_t seed)
{
    generator.seed(seed);
    draws = 0;
}

std::uint64_t unpredictable_seed()
{
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

int random_int(int a, int b)
{
    ++draws;
    return std::uniform_int_distribution<int>(a, b - 1)(generator);
}

std::uint64_t random_draws() { return draws; }
