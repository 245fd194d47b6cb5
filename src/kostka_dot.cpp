#include "kostka_dot.h"

#include "pixels/draw.h"

namespace kostka_dot {

namespace {
constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;
constexpr int HALF_EDGE = 60;
constexpr int SPACING = 10;
constexpr int DECIMALS = 2;
constexpr Rgb NEAR_SHADE{255, 255, 255};
constexpr double NEAR_RADIUS = 3;
constexpr double OTHER_RADIUS = 2;

// Every grid point on the cube's surface, turned in place every frame so the turns
// accumulate; the transform knows them as kula3drotated, but there is only this list.
std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double distance = -WIDTH / 8;
double scale_kat = 0;
double scale = 0;

// Appends the grid points of one face: the outer coordinate runs slowest, both ranges
// in steps of SPACING with both bounds included.
template <typename Make>
void append_face(int outer_from, int outer_to, int inner_from, int inner_to, Make make)
{
    for (int o = outer_from; o <= outer_to; o += SPACING)
        for (int i = inner_from; i <= inner_to; i += SPACING) kula3d.push_back(make(o, i));
}
}  // namespace

void generuj_kostke_dot()
{
    kula3d.clear();
    kula2d.clear();
    const int h = HALF_EDGE;
    const int in = HALF_EDGE - SPACING;  // faces after the first two skip the shared rims
    using P = point3d;
    append_face(-h, h, -h, h, [&](int x, int y) { return P{double(x), double(y), double(h)}; });
    append_face(-h, h, -h, h, [&](int x, int y) { return P{double(x), double(y), double(-h)}; });
    append_face(-in, in, -h, h, [&](int z, int y) { return P{double(h), double(y), double(z)}; });
    append_face(-in, in, -h, h, [&](int z, int y) { return P{double(-h), double(y), double(z)}; });
    append_face(-in, in, -in, in, [&](int z, int x) { return P{double(x), double(h), double(z)}; });
    append_face(-in, in, -in, in, [&](int z, int x) { return P{double(x), double(-h), double(z)}; });
    kula2d.assign(kula3d.size(), point2d{});
    distance = -WIDTH / 8;
    scale_kat = 0;
    scale = 0;
}

void przeksztalc_kostke_dot()
{
    scale = pulse_scale(scale_kat, 6.99, 900, 100, PulseForm::absolute);
    // Modulo 360 these are -0.2, +0.1 and +0.2 degrees a frame.
    const double katx = radians(3599.0 / 5);
    const double katy = radians(-(3599.0 / 10));
    const double katz = radians(-(3599.0 / 5));
    const Turn turn = make_turn(katx, katy, katz);
    std::vector<point3d>& kula3drotated = kula3d;
    for (std::size_t i = 0; i < kula3drotated.size(); ++i) {
        point3d& p = kula3drotated[i];
        rotate_xyz(p, turn);
        const Rgb shade = depth_shade(p.z);  // by the turned z, before distance is added
        project_into(kula2d[i], p, scale, distance, DECIMALS);
        kula2d[i].color_punktu = shade;
    }
}

void rysuj_kostke_dot(Surface& screen)
{
    // List order, no depth sort: a later dot covers an earlier one.
    for (const point2d& q : kula2d) {
        const double radius = q.color_punktu == NEAR_SHADE ? NEAR_RADIUS : OTHER_RADIUS;
        fill_circle(screen, q.screen_x, q.screen_y, radius, q.color_punktu);
    }
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kostka_dot
