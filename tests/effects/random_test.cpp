// The show's draws are its own, not the standard library's: each is checked against
// GCC's std::uniform_int_distribution over the same generator, which is what seeded
// runs have always drawn, so a seed gives the same show in every build.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "random.h"

TEST(RandomInt, DrawsWhatGccsDistributionDraws)
{
    struct Case {
        std::uint64_t seed;
        int a, b;  // [a, b)
    };
    // Ranges the effects use, one value wide, negative, and the widest an int allows
    // (2^32 - 1 values), where the scaling keeps most of the generator's bits.
    const Case cases[] = {
        {7, 0, 20}, {7, -480, 480}, {1, 0, 7000}, {2, 1, 2}, {3, -5, -4}, {4, -1920, 1920},
        {5, INT_MIN, INT_MAX}, {6, INT_MIN, 0}, {8, 0, INT_MAX}, {9, -3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " [" << c.a << ", " << c.b << ")");
        seed_random(c.seed);
        std::mt19937_64 reference(c.seed);
        std::uniform_int_distribution<int> dist(c.a, c.b - 1);
        for (int i = 0; i < 20000; ++i) {
            const int got = random_int(c.a, c.b);
            ASSERT_EQ(got, dist(reference)) << "draw " << i;
            ASSERT_GE(got, c.a);
            ASSERT_LT(got, c.b);
        }
        EXPECT_EQ(random_draws(), 20000u);
        // Both generators stand at the same place afterwards.
        std::uniform_int_distribution<int> next(0, 999999);
        EXPECT_EQ(random_int(0, 1000000), next(reference));
    }
}

TEST(RandomInt, AlternatingRangesKeepTheirOrder)
{
    // The effects draw x and y from different ranges in turn; one shared generator.
    seed_random(11);
    std::mt19937_64 reference(11);
    for (int i = 0; i < 5000; ++i) {
        const int x = random_int(0, 20 * (i % 17 + 1));
        const int y = random_int(-1080, 1080);
        ASSERT_EQ(x, std::uniform_int_distribution<int>(0, 20 * (i % 17 + 1) - 1)(reference));
        ASSERT_EQ(y, std::uniform_int_distribution<int>(-1080, 1079)(reference));
    }
}
