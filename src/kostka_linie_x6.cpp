#include "kostka_linie_x6.h"

#include <array>

#include "cube.h"

namespace kostka_linie_x6 {

namespace {
[[maybe_unused]] constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;
constexpr int LINE_WIDTH = 1;

struct NestedCube {
    double half_edge;
    Rgb colour;
    double slower_by;  // subtracted once from 3599 to give the cube's angle parameter
};

// Outermost and darkest first; the inner cubes turn slightly faster.
constexpr std::array<NestedCube, CUBE_COUNT> cubes = {{
    {100, {90, 90, 90}, 0},
    {90, {125, 125, 125}, 0.01},
    {80, {155, 155, 155}, 0.02},
    {70, {185, 185, 185}, 0.03},
    {60, {215, 215, 215}, 0.04},
    {50, {255, 255, 255}, 0.05},
}};

// kostka3d[k] is the corner list kostka3d<k> (the transform's kostka3d<k>_rotated):
// one list per cube, turned in place so the turns accumulate.
std::array<std::vector<point3d>, CUBE_COUNT> kostka3d;
std::array<std::vector<point2d>, CUBE_COUNT> kostka2d;
double distance = -300;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_kostka_x6()
{
    for (int k = 0; k < CUBE_COUNT; ++k) {
        kostka3d[k].clear();
        kostka2d[k].clear();
        for (const point3d& c : cube_corners(cubes[k].half_edge)) {
            kostka3d[k].push_back(c);
            point2d q;
            q.color_punktu = cubes[k].colour;  // never changed afterwards
            kostka2d[k].push_back(q);
        }
    }
    distance = -300;
    scale_kat = 0;
    scale = 0;
}

void przeksztalc_kostka_x6()
{
    scale = pulse_scale(scale_kat, 6.99, 630, 70, PulseForm::absolute);
    for (int k = 0; k < CUBE_COUNT; ++k) {
        // Modulo 360: -(0.2 + 0.002k), +(0.1 + 0.001k) and +(0.5 + 0.005k) degrees a frame.
        const double t = 3599 - cubes[k].slower_by;
        std::vector<point3d>& rotated = kostka3d[k];
        turn_and_project(rotated, kostka2d[k], cube_turn(t), scale, distance);
    }
}

void rysuj_kostka_x6(Surface& screen)
{
    // Largest first, so the smaller, lighter cubes' lines lie on top.
    for (const std::vector<point2d>& q : kostka2d) draw_cube_edges(screen, q, LINE_WIDTH);
}

const std::vector<point3d>& state_kostka3d(int k) { return kostka3d.at(k); }
const std::vector<point2d>& state_kostka2d(int k) { return kostka2d.at(k); }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kostka_linie_x6
