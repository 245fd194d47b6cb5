#include "kula_dot.h"

#include <cmath>

#include "pixels/draw.h"

namespace kula_dot {

namespace {

constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;

constexpr double PULSE_STEP = 6.99;
constexpr double PULSE_BASE = 850;
constexpr double PULSE_AMPLITUDE = 70;

// Degrees per frame. The turn about Y is 359.9 plus the sine of the pulse angle, so
// modulo 360 it swings between -1.1 and +0.9 degrees with the pulse.
constexpr double TURN_X_DEGREES = 3599.0 / 5000;
constexpr double TURN_Y_BASE_DEGREES = 3599.0 / 10;
constexpr double TURN_Z_DEGREES = 3599.0 / 5000;

const Rgb WHITE{255, 255, 255};

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
double distance = 0;
double katy = 0;

}  // namespace

void generuj_kule_dot()
{
    kula3d.clear();
    kula2d.clear();
    scale_kat = 0;
    scale = 0;
    katy = 0;
    distance = -WIDTH / 8;
    // 17 rings of 18 points; the poles (a = 0 and a = 180) are left out.
    for (int katx1 = 10; katx1 < 180; katx1 += 10)
        for (int katy1 = 0; katy1 < 360; katy1 += 20) kula3d.push_back(sphere_point(katx1, katy1));
    kula2d.assign(kula3d.size(), point2d{});
}

void przeksztalc_kule_dot()
{
    scale = pulse_scale(scale_kat, PULSE_STEP, PULSE_BASE, PULSE_AMPLITUDE, PulseForm::absolute);
    // The swing is summed in degrees from the angle just updated, then converted.
    const double katy_degrees = TURN_Y_BASE_DEGREES + std::sin(radians(scale_kat));
    katy = radians(katy_degrees);
    const Turn turn = make_turn(radians(TURN_X_DEGREES), katy, radians(TURN_Z_DEGREES));
    for (std::size_t i = 0; i < kula3d.size(); ++i) {
        rotate_xyz(kula3d[i], turn);
        project_into(kula2d[i], kula3d[i], scale, distance, 2);
        kula2d[i].color_punktu = depth_shade(kula3d[i].z);
    }
}

void rysuj_kule_dot(Surface& screen)
{
    // List order, no depth sort: later dots cover earlier ones.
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
double state_katy() { return katy; }

}  // namespace kula_dot
