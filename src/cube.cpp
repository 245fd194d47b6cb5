/*
 * Supplies the geometry of a wire cube: its corners, its turn for one frame, the turning and
 * projecting of points, and the drawing of its edges.
 */
#include "cube.h"

#include "pixels/draw.h"

std::array<point3d, 8> cube_corners(double h)
{
    return {{
        {-h, -h, +h}, {+h, -h, +h}, {+h, +h, +h}, {-h, +h, +h},
        {-h, -h, -h}, {+h, -h, -h}, {+h, +h, -h}, {-h, +h, -h},
    }};
}

Turn cube_turn(double t) { return make_turn(radians(t / 5), radians(-(t / 10)), radians(-(t / 2))); }

// The rotation accumulates in kula3d, so each call continues from the last one's pose. kula2d must
// already hold at least as many points as kula3d.
void turn_and_project(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, const Turn& turn, double scale,
                      double distance)
{
    for (std::size_t i = 0; i < kula3d.size(); ++i) {
        rotate_xyz(kula3d[i], turn);
        project_into(kula2d[i], kula3d[i], scale, distance, 2);
    }
}

void draw_cube_edges(Surface& screen, const std::vector<point2d>& corners, int line_width)
{
    if (corners.size() != 8) return;
    for (const CubeEdge& e : cube_edges) {
        const point2d& a = corners[e.a];
        const point2d& b = corners[e.b];
        draw_line(screen, a.screen_x, a.screen_y, b.screen_x, b.screen_y, line_width, a.color_punktu);
    }
}
