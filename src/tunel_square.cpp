#include "tunel_square.h"

#include "depth_scroll.h"

namespace tunel_square {

namespace {
constexpr int RINGS = 23;
constexpr int CORNERS = 4;
constexpr double FIRST_DEPTH = 0;
constexpr double DEPTH_STEP = 10;
constexpr double TWIST = 8;  // degrees each ring is turned past the one before
constexpr double CORNER_ANGLE = 90;  // degrees between a ring's corners
constexpr double SEED_B = 90;  // second angle of the seed turn
constexpr double RESET_DEPTH = 230;
constexpr double AMPLITUDE = 15;

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
}  // namespace

// The twist is fixed here: rings never turn in flight, and a recycled ring keeps its
// start angle. Corner angles are not reduced modulo 360.
void generuj_tunel_square()
{
    scale_kat = 0;
    scale = 0;
    kula3d.clear();
    kula2d.clear();
    kula3d.reserve(RINGS * CORNERS);
    for (int k = 0; k < RINGS; ++k) {
        const double depth = FIRST_DEPTH + DEPTH_STEP * k;
        const double s = TWIST * k;
        for (int j = 0; j < CORNERS; ++j) {
            const point3d seed = sphere_point(s + CORNER_ANGLE * j, SEED_B);
            kula3d.push_back({seed.x, seed.y, depth});
        }
    }
    kula2d.assign(kula3d.size(), point2d{});
}

void przeksztalc_tunel_square()
{
    scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE);
}

void rysuj_tunel_square(Surface& screen) { draw_closed_rings(screen, kula2d, CORNERS); }

const std::vector<point3d>& view_kula3d() { return kula3d; }
const std::vector<point2d>& view_kula2d() { return kula2d; }
double view_scale() { return scale; }

}  // namespace tunel_square
