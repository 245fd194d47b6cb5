#pragma once
// The per-frame step of the effects whose points fly along the depth axis: pulse the
// scale, move every depth one unit with a jump at the end of its cycle, then colour
// each point by its depth and project it. Points never turn; only z moves.
#include <vector>

#include "geometry.h"
#include "pixels/surface.h"

enum class DepthPass {
    toward,  // z <= 1 jumps to the reset depth, any other z goes down by 1
    away,    // z >= the reset depth jumps to 1, any other z goes up by 1
};

// Clears both lists and fills them layer by layer: depths 0, layer_step, ... in
// increasing order, per_layer points in each, every point drawing x from [x_lo, x_hi)
// first and y from [y_lo, y_hi) second; one point2d (0, 0, white) per point.
void generate_random_layers(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, int layers,
                            int layer_step, int per_layer, int x_lo, int x_hi, int y_lo, int y_hi);

// Clears both lists and fills them with a tunnel of rings: ring k (0 to rings-1) at depth
// first_depth + depth_step*k, its corner j at the first two coordinates of the seed turn
// sphere_point(twist*k + corner_angle*j, seed_b), angles not reduced modulo 360. The
// twist is fixed here: rings never turn in flight, and a recycled ring keeps its angle.
void generate_twisted_rings(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, int rings, int corners,
                            double first_depth, double depth_step, double twist, double corner_angle, double seed_b);

// Advances kula3d one frame and rewrites kula2d (same size, same order): the grey
// 255 - z and the projection with distance 0 and no decimals. Depths must be whole
// numbers in 1..reset_depth after the pass (0 is allowed before the first toward
// pass), so the projection's denominator stays at least 1. Returns the frame's scale.
double depth_scroll_step(std::vector<point3d>& kula3d, std::vector<point2d>& kula2d, double& scale_kat,
                         double reset_depth, double amplitude, DepthPass pass = DepthPass::toward);

// Joins each run of `corners` consecutive projected points, in list order, into a
// closed outline of lines one pixel wide in the colour of the run's first point.
void draw_closed_rings(Surface& screen, const std::vector<point2d>& kula2d, int corners);
