#pragma once
// The corners and edges of a wire cube, shared by every wireframe cube effect.
#include <array>

#include "geometry.h"

// The eight corners of the axis-aligned cube of half-edge h about the origin:
// 0..3 go around the face z = +h, 4..7 around z = -h in the same sense, and
// corner i + 4 is corner i with z negated. cube_edges depends on this order.
std::array<point3d, 8> cube_corners(double h);

struct CubeEdge {
    int a, b;  // corner indices
};

// The twelve edges in drawing order: the z = +h face, the z = -h face, then the
// four edges joining them.
inline constexpr std::array<CubeEdge, 12> cube_edges = {{
    {0, 1}, {1, 2}, {2, 3}, {3, 0},
    {4, 5}, {5, 6}, {6, 7}, {7, 4},
    {0, 4}, {1, 5}, {2, 6}, {3, 7},
}};
