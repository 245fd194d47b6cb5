#pragma once
// The random sphere that the chain, the rays and the linked double sphere are built on.
#include <vector>

#include "geometry.h"

namespace sphere_random {

constexpr int ROWS = 17;           // katx1 = 10, 20, ..., 170
constexpr int POINTS_PER_ROW = 35; // katy1 = 10, 20, ..., 350
constexpr int POINT_COUNT = ROWS * POINTS_PER_ROW;  // 595

// Appends POINT_COUNT points of the radius-100 sphere to kula3d, row by row. Each point
// takes two draws from the show's generator, a in [0, 20*katx1) first, then b in
// [0, 20*katy1), and is the sphere_point of those whole degrees, unreduced: a reaches
// 3399 and b 6999, so a row's spread grows with its katx1 and a point's with its katy1.
void append_random_sphere_points(std::vector<point3d>& kula3d);

// The turn of every frame, the same about each axis: 3599/10 degrees, modulo 360 a
// turn of -0.1 degrees.
Turn frame_turn();

// The frame of the rays and of the linked double sphere: every point is turned, projected
// at `scale` into first[i], turned again and projected at the fixed `second_scale` into
// second[i], which takes the shade of that second turn. Index for index, in list order.
void turn_twice_project_both(std::vector<point3d>& kula3d, std::vector<point2d>& first,
                             std::vector<point2d>& second, double scale, double second_scale, double distance);

}  // namespace sphere_random
