#include "geometry.h"

#include <cfloat>
#include <cmath>

static_assert(LDBL_MANT_DIG >= 60, "round_decimals needs a long double that holds v * 100 exactly");

namespace {
constexpr double CENTRE_X = 1920 / 2;
constexpr double CENTRE_Y = 1080 / 2;
}  // namespace

Turn make_turn(double katx, double katy, double katz)
{
    return {std::cos(katx), std::sin(katx), std::cos(katy), std::sin(katy), std::cos(katz), std::sin(katz)};
}

void rotate_xyz(point3d& p, const Turn& t)
{
    const double yn = p.y * t.cos_x - p.z * t.sin_x;
    const double zn = p.y * t.sin_x + p.z * t.cos_x;
    const double xn = p.x * t.cos_y - zn * t.sin_y;
    const double zn2 = p.x * t.sin_y + zn * t.cos_y;
    const double xn2 = xn * t.cos_z - yn * t.sin_z;
    const double yn2 = xn * t.sin_z + yn * t.cos_z;
    p = {xn2, yn2, zn2};
}

void rotate_xyz(point3d& p, double katx, double katy, double katz)
{
    rotate_xyz(p, make_turn(katx, katy, katz));
}

double round_decimals(double v, int decimals)
{
    // rint rounds in the current mode, which the program never changes from the default,
    // half to even; it is many times faster than nearbyint, which saves and restores the
    // floating-point state on every call.
    if (decimals == 0) return std::rint(v);
    // v * 100 is exact in a 64-bit significand, so its tie test sees the true value.
    const long double hundred_v = static_cast<long double>(v) * 100.0L;
    const double whole = static_cast<double>(std::rintl(hundred_v));
    return whole / 100.0;  // one correctly rounded division: the double nearest the decimal
}

ScreenXY project_point(const point3d& p, double scale, double distance, int decimals)
{
    const double d = p.z + distance;
    const double sx = (scale * p.x) / d + CENTRE_X;
    const double sy = (scale * p.y) / d + CENTRE_Y;
    return {round_decimals(sx, decimals), round_decimals(sy, decimals)};
}

double pulse_scale(double& scale_kat, double step, double base, double amplitude, PulseForm form)
{
    scale_kat = scale_kat + step;
    if (scale_kat >= 360) scale_kat = scale_kat - 360;
    const double s = std::sin(radians(scale_kat));
    return form == PulseForm::absolute ? base + std::fabs(s) * amplitude : base + s * amplitude;
}

point3d sphere_point(double a, double b)
{
    const double x = 0, y = 100, z = 0;
    const double ra = radians(a), rb = radians(b);
    const double y1 = y * std::cos(ra) + z * std::sin(ra);
    const double z1 = z * std::cos(ra) - y * std::sin(ra);
    const double x2 = x * std::cos(rb) - z1 * std::sin(rb);
    const double z2 = z1 * std::cos(rb) + x * std::sin(rb);
    return {round_decimals(x2, 2), round_decimals(y1, 2), round_decimals(z2, 2)};
}

Rgb depth_shade(double z)
{
    if (z > 20) return {255, 255, 255};
    if (z > 0) return {200, 200, 200};
    return {150, 150, 150};
}
