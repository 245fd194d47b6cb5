#include "kula_x2_lines.h"

#include "pixels/draw.h"
#include "sphere_random.h"

namespace kula_x2_lines {

namespace {

constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;

constexpr double PULSE_STEP = 6.99;
constexpr double PULSE_BASE = 1300;
constexpr double PULSE_AMPLITUDE = 100;

// The inner sphere: the point after one more turn, at a fixed scale about a seventh
// of the pulsing one.
constexpr double INNER_SCALE = 200;

const Rgb WHITE{255, 255, 255};
const Rgb LINK{100, 100, 100};

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;   // outer dots, after the first turn of a frame
std::vector<point2d> kula2d0;  // inner dots after the second turn, with both dots' shade
double scale_kat = 0;
double scale = 0;
double distance = 0;

}  // namespace

void generuj()
{
    kula3d.clear();
    kula2d.clear();
    kula2d0.clear();
    scale_kat = 0;
    scale = 0;
    distance = -WIDTH / 6;
    kula3d.reserve(sphere_random::POINT_COUNT);
    sphere_random::append_random_sphere_points(kula3d);
    kula2d.assign(kula3d.size(), point2d{});
    kula2d0.assign(kula3d.size(), point2d{});
}

void przeksztalc()
{
    scale = pulse_scale(scale_kat, PULSE_STEP, PULSE_BASE, PULSE_AMPLITUDE, PulseForm::absolute);
    sphere_random::turn_twice_project_both(kula3d, kula2d, kula2d0, scale, INNER_SCALE, distance);
}

void rysuj(Surface& screen)
{
    // Link, inner dot, outer dot, point by point: a later link crosses earlier dots.
    for (std::size_t i = 0; i < kula2d.size(); ++i) {
        const point2d& outer = kula2d[i];
        const point2d& inner = kula2d0[i];
        draw_line(screen, outer.screen_x, outer.screen_y, inner.screen_x, inner.screen_y, 1, LINK);
        const double dot_size = inner.color_punktu == WHITE ? 4 : 2;
        fill_circle(screen, inner.screen_x, inner.screen_y, dot_size, inner.color_punktu);
        fill_circle(screen, outer.screen_x, outer.screen_y, dot_size, inner.color_punktu);
    }
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
const std::vector<point2d>& state_kula2d0() { return kula2d0; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kula_x2_lines
