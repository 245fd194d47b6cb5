#include "linie_zoom.h"

#include "depth_scroll.h"

namespace linie_zoom {

namespace {
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 23;
constexpr int LAYER_STEP = 10;
// A multiple of 4, so the four corners of a quadrilateral share one layer and one grey.
constexpr int CORNERS_PER_LAYER = 20;
constexpr double RESET_DEPTH = 230;
constexpr double AMPLITUDE = 10;

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj()
{
    scale_kat = 0;
    scale = 0;
    generate_random_layers(kula3d, kula2d, LAYERS, LAYER_STEP, CORNERS_PER_LAYER, -WIDTH, WIDTH, -HEIGHT,
                           HEIGHT);
}

void przeksztalc() { scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE); }

// Each quadrilateral is the closed path P0 P1 P2 P3 in P0's colour, even where the
// random corners make it cross itself.
void rysuj(Surface& screen) { draw_closed_rings(screen, kula2d, 4); }

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }

}  // namespace linie_zoom
