#include "cube.h"

std::array<point3d, 8> cube_corners(double h)
{
    return {{
        {-h, -h, +h}, {+h, -h, +h}, {+h, +h, +h}, {-h, +h, +h},
        {-h, -h, -h}, {+h, -h, -h}, {+h, +h, -h}, {-h, +h, -h},
    }};
}
