#include "kostka_linie_gwiazdy.h"

#include "cube.h"
#include "pixels/draw.h"
#include "random.h"

namespace kostka_linie_gwiazdy {

namespace {
[[maybe_unused]] constexpr int WIDTH = 1920;
[[maybe_unused]] constexpr int HEIGHT = 1080;
constexpr int ilosc_gwiazd = 500;
constexpr int STAR_MIN = -99;  // star coordinates are drawn from [STAR_MIN, STAR_END),
constexpr int STAR_END = 99;   // so every star lies strictly inside the cube
constexpr double HALF_EDGE = 100;
constexpr int LINE_WIDTH = 1;
constexpr double STAR_RADIUS = 2;
constexpr Rgb STAR_COLOUR{200, 200, 200};
constexpr Rgb WHITE{255, 255, 255};

// Stars and corners are turned in place every frame so the turns accumulate; the
// corners are also known as kula3drotated, but there is only the one list.
std::vector<point3d> gwiazdyrotated;
std::vector<point2d> gwiazdy2d;
std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double distance = -300;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_kostka_gwiazdy()
{
    gwiazdyrotated.clear();
    for (int i = 0; i < ilosc_gwiazd; ++i) {
        // Three statements, so the draws go x, then y, then z.
        const double x = random_int(STAR_MIN, STAR_END);
        const double y = random_int(STAR_MIN, STAR_END);
        const double z = random_int(STAR_MIN, STAR_END);
        gwiazdyrotated.push_back({x, y, z});
    }
    kula3d.clear();
    for (const point3d& c : cube_corners(HALF_EDGE)) kula3d.push_back(c);
    gwiazdy2d.assign(gwiazdyrotated.size(), point2d{});
    kula2d.assign(kula3d.size(), point2d{});
    distance = -300;
    scale_kat = 0;
    scale = 0;
}

void przeksztalc_kostka_gwiazdy()
{
    scale = pulse_scale(scale_kat, 6.99, 630, 70, PulseForm::absolute);
    // The wire cube's turn, shared by stars and corners: they move as one body.
    const Turn turn = cube_turn(3599);
    turn_and_project(gwiazdyrotated, gwiazdy2d, turn, scale, distance);
    std::vector<point3d>& kula3drotated = kula3d;
    turn_and_project(kula3drotated, kula2d, turn, scale, distance);
    for (point2d& q : kula2d) q.color_punktu = WHITE;
}

void rysuj_kostka_gwiazdy(Surface& screen)
{
    draw_cube_edges(screen, kula2d, LINE_WIDTH);
    // Stars after the edges, so they cover them.
    for (const point2d& s : gwiazdy2d) fill_circle(screen, s.screen_x, s.screen_y, STAR_RADIUS, STAR_COLOUR);
}

const std::vector<point3d>& state_gwiazdyrotated() { return gwiazdyrotated; }
const std::vector<point2d>& state_gwiazdy2d() { return gwiazdy2d; }
const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }
double state_distance() { return distance; }

}  // namespace kostka_linie_gwiazdy
