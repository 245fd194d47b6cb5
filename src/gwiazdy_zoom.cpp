/*
 * Fills a star list and its 2D counterpart, moves both one frame through either transform, then
 * paints the 2D list. All calls share this module state. Generate first: until then the lists are
 * empty and drawing paints nothing.
 */
#include "gwiazdy_zoom.h"

#include "depth_scroll.h"
#include "pixels/draw.h"

namespace gwiazdy_zoom {

namespace {
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 40;
constexpr int LAYER_STEP = 5;
constexpr int STARS_PER_LAYER = 100;
constexpr double RESET_DEPTH = 230;
constexpr double AMPLITUDE = 10;
constexpr double STAR_RADIUS = 2;

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_gwiazdy_zoom()
{
    scale_kat = 0;
    scale = 0;
    // The divisions are exact, giving bounds of -480 and 480 in x, -270 and 270 in y.
    generate_random_layers(kula3d, kula2d, LAYERS, LAYER_STEP, STARS_PER_LAYER, -WIDTH / 4, WIDTH / 4,
                           -HEIGHT / 4, HEIGHT / 4);
}

void przeksztalc_gwiazdy_zoom_in()
{
    scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE, DepthPass::toward);
}

void przeksztalc_gwiazdy_zoom_out()
{
    scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE, DepthPass::away);
}

void rysuj_gwiazdy_zoom(Surface& screen)
{
    // One radius for all stars, in list order: a later star covers an earlier one.
    for (const point2d& q : kula2d) fill_circle(screen, q.screen_x, q.screen_y, STAR_RADIUS, q.color_punktu);
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }
double state_scale_kat() { return scale_kat; }

}  // namespace gwiazdy_zoom
