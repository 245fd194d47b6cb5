#pragma once
// The corners and edges of a wire cube, shared by every wireframe cube effect.
#include <array>
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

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

// The per-frame turn of the wire cubes from their angle parameter t: t/5 degrees about
// X, -(t/10) about Y and -(t/2) about Z. For t = 3599 these are, modulo 360, -0.2, +0.1
// and +0.5 degrees; a smaller t turns slightly further each frame.
Turn cube_turn(double t);

// Turns every point of kula3d in place and projects it (2 decimals) into kula2d, index
// for index; colours are left alone.
void turn_and_project(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, const Turn& turn, double scale,
                      double distance);

// The twelve edges between projected corners, in table order, each in the colour of
// its first corner. Draws nothing for a list that is not a cube's eight corners.
void draw_cube_edges(Surface& screen, const std::vector<point2d>& corners, int line_width);
