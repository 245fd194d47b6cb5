#include "sphere_random.h"

#include "random.h"

namespace sphere_random {

void append_random_sphere_points(std::vector<point3d>& kula3d)
{
    for (int katx1 = 10; katx1 < 180; katx1 += 10) {
        for (int katy1 = 10; katy1 < 360; katy1 += 10) {
            // Two separate statements: the draw of a must come before the draw of b.
            const int a = random_int(0, 20 * katx1);
            const int b = random_int(0, 20 * katy1);
            kula3d.push_back(sphere_point(a, b));
        }
    }
}

}  // namespace sphere_random
