#pragma once
// Points, the per-frame turn, the perspective projection, the pulsing scale, the seed
// turn of spheres and tunnels, and the depth shade: every formula the effects share.
#include "pixels/surface.h"

struct point3d {
    double x, y, z;
};

struct point2d {
    double screen_x = 0, screen_y = 0;  // design coordinates, already rounded
    Rgb color_punktu{255, 255, 255};
};

// One multiplication by this constant turns degrees into radians.
constexpr double DEG_TO_RAD = 3.14159265358979323846 / 180.0;

inline double radians(double degrees) { return degrees * DEG_TO_RAD; }

// Sines and cosines of one frame's three angles, shared by every point it turns.
struct Turn {
    double cos_x, sin_x, cos_y, sin_y, cos_z, sin_z;
};

Turn make_turn(double katx, double katy, double katz);  // angles in radians

// Turns p in place about X, then Y, then Z.
void rotate_xyz(point3d& p, const Turn& t);
void rotate_xyz(point3d& p, double katx, double katy, double katz);

// Rounds to `decimals` places (0 or 2), half to even on the exact value the double holds.
double round_decimals(double v, int decimals);

struct ScreenXY {
    double x, y;
};

// Perspective projection onto the 1920x1080 frame; z + distance must not be 0.
ScreenXY project_point(const point3d& p, double scale, double distance, int decimals);

// Projects p and writes the position into q (its colour is left alone).
inline void project_into(point2d& q, const point3d& p, double scale, double distance, int decimals)
{
    const ScreenXY s = project_point(p, scale, distance, decimals);
    q.screen_x = s.x;
    q.screen_y = s.y;
}

enum class PulseForm { absolute, plain };

// Advances scale_kat by step (less 360 once it reaches 360) and gives the new scale.
double pulse_scale(double& scale_kat, double step, double base, double amplitude, PulseForm form);

// The seed (0, 100, 0) turned about X by a and about Y by b degrees, rounded to 2 decimals.
point3d sphere_point(double a, double b);

// White in front (z > 20), light grey (0 < z <= 20), grey behind.
Rgb depth_shade(double z);
