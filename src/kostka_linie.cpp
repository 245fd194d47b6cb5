#include "kostka_linie.h"

#include "cube.h"
#include "platform/draw.h"

namespace kostka_linie {

namespace {
[[maybe_unused]] constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;
constexpr double HALF_EDGE = 100;
constexpr int DECIMALS = 2;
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
    // Modulo 360 these are -0.2, +0.1 and +0.5 degrees a frame.
    const double katx = radians(3599.0 / 5);
    const double katy = radians(-(3599.0 / 10));
    const double katz = radians(-(3599.0 / 2));
    const Turn turn = make_turn(katx, katy, katz);
    std::vector<point3d>& kula3drotated = kula3d;
    for (std::size_t i = 0; i < kula3drotated.size(); ++i) {
        rotate_xyz(kula3drotated[i], turn);
        project_into(kula2d[i], kula3drotated[i], scale, distance, DECIMALS);
        kula2d[i].color_punktu = WHITE;
    }
}

void rysuj_kostke(Surface& screen)
{
    if (kula2d.size() != 8) return;  // not generated
    for (const CubeEdge& e : cube_edges) {
        const point2d& a = kula2d[e.a];
        const point2d& b = kula2d[e.b];
        draw_line(screen, a.screen_x, a.screen_y, b.screen_x, b.screen_y, LINE_WIDTH, a.color_punktu);
    }
}

const std::vector<point3d>& view_kula3d() { return kula3d; }
const std::vector<point2d>& view_kula2d() { return kula2d; }
double view_scale() { return scale; }
double view_scale_kat() { return scale_kat; }
double view_distance() { return distance; }

}  // namespace kostka_linie
