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

// The generator is the same everywhere, but how std::uniform_int_distribution scales
// its output down is left to each standard library, so a seeded run would differ
// between builds. This is the scaling of GCC's library, which seeded runs have always
// used: Lemire's multiply-and-reject on the generator's full 64 bits. It draws once more
// for each rejected value, exactly as that library does.
int random_int(int a, int b)
{
    ++draws;
    using u128 = unsigned __int128;
    const std::uint64_t range = std::uint64_t(std::int64_t(b) - std::int64_t(a));  // 1 or more
    u128 product = u128(generator()) * range;
    std::uint64_t low = static_cast<std::uint64_t>(product);
    if (low < range) {
        const std::uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            product = u128(generator()) * range;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<int>(std::int64_t(a) + std::int64_t(product >> 64));
}

std::uint64_t random_draws() { return draws; }
