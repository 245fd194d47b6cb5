#include "kostka_linie.h"

#include "cube.h"

namespace kostka_linie {

namespace {
[[maybe_unused]] constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;
constexpr double HALF_EDGE = 100;
constexpr int LINE_WIDTH = 2;
constexpr Rgb WHITE{255, 255, 255};

// The corners, turned in place every frame so the turns accumulate; the transform
// knows them as kula3drotated, but there is only this one list.
std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double distance = -300;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_kostke()
{
    kula3d.clear();
    kula2d.clear();
    for (const point3d& c : cube_corners(HALF_EDGE)) {
        kula3d.push_back(c);
        kula2d.push_back(point2d{});
    }
    distance = -300;
    scale_kat = 0;
    scale = 0;
}

void przeksztalc_kostke()
{
    scale = pulse_scale(scale_kat, 6.99, 630, 70, PulseForm::absolute);
    std::vector<point3d>& kula3drotated = kula3d;
    turn_and_project(kula3drotated, kula2d, cube_turn(3599), scale, distance);
    for (point2d& q : kula2d) q.color_punktu = WHITE;
}

void rysuj_kostke(Surface& screen) { draw_cube_edges(screen, kula2d, LINE_WIDTH); }

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kostka_linie
