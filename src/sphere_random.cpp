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

Turn frame_turn()
{
    const double k = radians(3599.0 / 10);
    return make_turn(k, k, k);
}

void turn_twice_project_both(std::vector<point3d>& kula3d, std::vector<point2d>& first,
                             std::vector<point2d>& second, double scale, double second_scale, double distance)
{
    const Turn turn = frame_turn();
    for (std::size_t i = 0; i < kula3d.size(); ++i) {
        rotate_xyz(kula3d[i], turn);
        project_into(first[i], kula3d[i], scale, distance, 2);
        // A point whose z crosses 20 or 0 between the turns takes the shade of where it
        // goes next, for both of its projections.
        rotate_xyz(kula3d[i], turn);
        project_into(second[i], kula3d[i], second_scale, distance, 2);
        second[i].color_punktu = depth_shade(kula3d[i].z);
    }
}

}  // namespace sphere_random
