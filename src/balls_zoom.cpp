/*
 * Holds a field of balls as two parallel lists, model points and their projections, and hands both
 * to one scroll step per frame. Drawing takes place and colour from the projection but the radius
 * from the model point.
 */
#include "balls_zoom.h"

#include "depth_scroll.h"
#include "pixels/draw.h"

namespace balls_zoom {

namespace {
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 40;
constexpr int LAYER_STEP = 5;
constexpr int BALLS_PER_LAYER = 100;
constexpr double RESET_DEPTH = 230;
constexpr double AMPLITUDE = 10;

std::vector<point3d> kula3d;
std::vector<point2d> kula2d;
double scale_kat = 0;
double scale = 0;
}  // namespace

void generuj_balls_zoom()
{
    scale_kat = 0;
    scale = 0;
    generate_random_layers(kula3d, kula2d, LAYERS, LAYER_STEP, BALLS_PER_LAYER, -WIDTH / 4, WIDTH / 4,
                           -HEIGHT / 4, HEIGHT / 4);
}

void przeksztalc_balls_zoom()
{
    // Kept just for state_scale(); drawing does not read it.
    scale = depth_scroll_step(kula3d, kula2d, scale_kat, RESET_DEPTH, AMPLITUDE);
}

void draw_ball(Surface& screen, const point3d& p, const point2d& q)
{
    fill_circle(screen, q.screen_x, q.screen_y, p.z / 10, q.color_punktu);
}

// Far balls are drawn large and dim; later balls cover earlier ones.
void rysuj_balls_zoom(Surface& screen)
{
    const std::size_t n = kula2d.size();
    // kula2d[i] is drawn with the depth of kula3d[i], so the two lists must stay equal in length
    // and order.
    for (std::size_t i = 0; i < n; ++i) draw_ball(screen, kula3d[i], kula2d[i]);
}

const std::vector<point3d>& state_kula3d() { return kula3d; }
const std::vector<point2d>& state_kula2d() { return kula2d; }
double state_scale() { return scale; }

}  // namespace balls_zoom
