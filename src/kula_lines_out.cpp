#include "kula_lines_out.h"

#include "pixels/draw.h"
#include "sphere_random.h"

namespace kula_lines_out {

namespace {

constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;

constexpr double PULSE_STEP = 6.99;
constexpr double PULSE_BASE = 1000;
constexpr double PULSE_AMPLITUDE = 70;

// The far end of a ray: the point after one more turn, projected at a scale about 480
// times the pulsing one, so it lands up to ~165,000 px out. draw_line takes such ends
// as they are and clips them exactly; they are never clamped here, which would bend
// the rays.
constexpr double RAY_SCALE = 500000;

const Rgb WHITE{255, 255, 255};
const Rgb RAY{50, 50, 50};

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;   // dot positions, after the first turn of a frame
std::vector<point2d> kula2d0;  // ray ends after the second turn, with the dots' shade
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
    sphere_random::turn_twice_project_both(kula3d, kula2d, kula2d0, scale, RAY_SCALE, distance);
}

void rysuj(Surface& screen)
{
    // Ray then dot, point by point: a later ray crosses over earlier dots.
    for (std::size_t i = 0; i < kula2d.size(); ++i) {
        const point2d& dot = kula2d[i];
        const point2d& end = kula2d0[i];
        draw_line(screen, dot.screen_x, dot.screen_y, end.screen_x, end.screen_y, 1, RAY);
        const double dot_size = end.color_punktu == WHITE ? 4 : 2;
        fill_circle(screen, dot.screen_x, dot.screen_y, dot_size, end.color_punktu);
    }
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
const std::vector<point2d>& state_kula2d0() { return kula2d0; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kula_lines_out
