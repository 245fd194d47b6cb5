/*
 * Builds point fields and tunnels of rings, then moves them along z frame by frame. A generator
 * fills kula3d and sizes kula2d to match, depth_scroll_step relies on that match when it moves,
 * shades and projects the points, and draw_closed_rings outlines the result where the points form
 * rings.
 */
#include "depth_scroll.h"

#include "pixels/draw.h"
#include "random.h"

namespace {
// Degrees per frame, so one pulse takes about 25.75 frames.
constexpr double PULSE_STEP = 13.98;
constexpr double PULSE_BASE = 250;
constexpr double DISTANCE = 0;
constexpr int DECIMALS = 0;
}  // namespace

void generate_random_layers(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, int layers,
                            int layer_step, int per_layer, int x_lo, int x_hi, int y_lo, int y_hi)
{
    kula3d.clear();
    kula2d.clear();
    const std::size_t n = static_cast<std::size_t>(layers) * per_layer;
    kula3d.reserve(n);
    for (int layer = 0; layer < layers; ++layer) {
        const double z = layer * layer_step;
        for (int i = 0; i < per_layer; ++i) {
            // Separate statements fix the order of the draws; swapping them would give other
            // points for the same seed.
            const int x = random_int(x_lo, x_hi);  // x is drawn before y
            const int y = random_int(y_lo, y_hi);
            kula3d.push_back({double(x), double(y), z});
        }
    }
    kula2d.assign(n, point2d{});
}

double depth_scroll_step(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, double& scale_kat,
                         double reset_depth, double amplitude, DepthPass pass)
{
    const double scale = pulse_scale(scale_kat, PULSE_STEP, PULSE_BASE, amplitude, PulseForm::plain);

    // The whole depth pass runs before any point is projected.
    if (pass == DepthPass::toward) {
        // With a reset depth of 200 a point goes 2, 1, 200, so z does not reach 0, where the
        // projection would divide by zero.
        for (point3d& p : kula3d) p.z = p.z <= 1 ? reset_depth : p.z - 1;
    } else {
        for (point3d& p : kula3d) p.z = p.z >= reset_depth ? 1 : p.z + 1;
    }

    const std::size_t n = kula3d.size();
    for (std::size_t i = 0; i < n; ++i) {
        const point3d& p = kula3d[i];
        point2d& q = kula2d[i];
        // Nearer points are brighter: z = 1 gives grey 254, z = 200 gives 55.
        const double g = 255 - p.z;
        q.color_punktu = rgb_trunc(g, g, g);
        project_into(q, p, scale, DISTANCE, DECIMALS);
    }
    return scale;
}

void draw_closed_rings(Surface& screen, const std::vector<point2d>& kula2d, int corners)
{
    const std::size_t n = static_cast<std::size_t>(corners);
    // An incomplete run at the end is left out. corners must be at least 1, since i advances by
    // it.
    for (std::size_t i = 0; i + n <= kula2d.size(); i += n) {
        const Rgb c = kula2d[i].color_punktu;
        for (std::size_t j = 0; j < n; ++j) {
            const point2d& a = kula2d[i + j];
            // The modulo closes the ring: with 4 corners, j = 3 joins back to corner 0.
            const point2d& b = kula2d[i + (j + 1) % n];
            draw_line(screen, a.screen_x, a.screen_y, b.screen_x, b.screen_y, 1, c);
        }
    }
}

void generate_twisted_rings(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, int rings, int corners,
                            double first_depth, double depth_step, double twist, double corner_angle, double seed_b)
{
    kula3d.clear();
    kula2d.clear();
    kula3d.reserve(static_cast<std::size_t>(rings) * corners);
    for (int k = 0; k < rings; ++k) {
        const double depth = first_depth + depth_step * k;
        const double s = twist * k;
        for (int j = 0; j < corners; ++j) {
            // Works out to x = 100 sin(a) sin(seed_b) and y = 100 cos(a), rounded to 2 decimals,
            // so seed_b sets the ring's width: 90 gives a circle of radius 100, 30 an ellipse half
            // as wide.
            const point3d seed = sphere_point(s + corner_angle * j, seed_b);
            kula3d.push_back({seed.x, seed.y, depth});
        }
    }
    kula2d.assign(kula3d.size(), point2d{});
}
