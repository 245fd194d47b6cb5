#include "tunel_triangle.h"

#include "depth_scroll.h"

namespace tunel_triangle {

namespace {
constexpr int RINGS = 30;
constexpr int CORNERS = 3;
constexpr double FIRST_DEPTH = 1;
constexpr double DEPTH_STEP = 8;
constexpr double TWIST = 4;  // degrees each ring is turned past the one before
constexpr double CORNER_ANGLE = 120;  // degrees between a ring's corners
constexpr double SEED_B = 120;  // second angle of the seed turn
constexpr double RESET_DEPTH = 240;
constexpr double AMPLITUDE = 15;

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_tunel_triangle()
{
    scale_kat = 0;
    scale = 0;
    generate_twisted_rings(kula3d, kula2d, RINGS, CORNERS, FIRST_DEPTH, DEPTH_STEP, TWIST, CORNER_ANGLE, SEED_B);
}

void przeksztalc_tunel_triangle()
{
    scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE);
}

void rysuj_tunel_triangle(Surface& screen) { draw_closed_rings(screen, kula2d, CORNERS); }

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }

}  // namespace tunel_triangle
