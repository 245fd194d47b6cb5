#include "kula_lines_in.h"

#include "pixels/draw.h"
#include "sphere_random.h"

namespace kula_lines_in {

namespace {

constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;

constexpr double PULSE_STEP = 6.99;
constexpr double PULSE_BASE = 1270;
constexpr double PULSE_AMPLITUDE = 80;

const Rgb WHITE{255, 255, 255};
const Rgb CHAIN{100, 100, 100};

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
double distance = 0;

}  // namespace

void generuj()
{
    kula3d.clear();
    kula2d.clear();
    scale_kat = 0;
    scale = 0;
    distance = -WIDTH / 6;
    kula3d.reserve(sphere_random::POINT_COUNT);
    sphere_random::append_random_sphere_points(kula3d);
    kula2d.assign(kula3d.size(), point2d{});
}

void przeksztalc()
{
    scale = pulse_scale(scale_kat, PULSE_STEP, PULSE_BASE, PULSE_AMPLITUDE, PulseForm::absolute);
    const Turn turn = sphere_random::frame_turn();
    for (std::size_t i = 0; i < kula3d.size(); ++i) {
        // The dots show the first turn and are shaded by it; the second turn only
        // carries the model on to where the next frame starts.
        rotate_xyz(kula3d[i], turn);
        project_into(kula2d[i], kula3d[i], scale, distance, 2);
        kula2d[i].color_punktu = depth_shade(kula3d[i].z);
        rotate_xyz(kula3d[i], turn);
    }
}

void rysuj(Surface& screen)
{
    const std::size_t n = kula2d.size();
    if (n == 0) return;
    // The chain in generation order, closed: the first segment joins the last point to
    // the first. All dots go on top of it.
    for (std::size_t i = 0; i < n; ++i) {
        const point2d& a = kula2d[i];
        const point2d& b = kula2d[i == 0 ? n - 1 : i - 1];
        draw_line(screen, a.screen_x, a.screen_y, b.screen_x, b.screen_y, 1, CHAIN);
    }
    for (const point2d& p : kula2d) {
        const double dot_size = p.color_punktu == WHITE ? 3 : 2;
        fill_circle(screen, p.screen_x, p.screen_y, dot_size, p.color_punktu);
    }
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kula_lines_in
