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
    // The tie test must see the exact v * 100, which a double rounds. Held as hi + lo, the
    // rounded product and its exact error (Dekker's product, 100 having only 7 bits), it
    // needs nothing wider than a double; where long double is done in software (the web
    // build) that is many times faster. Beyond 2^45 the split could lose bits, and a
    // 64-bit significand holds v * 100 exactly.
    if (!(std::fabs(v) < 35184372088832.0)) {  // 2^45, and anything not finite
        const long double hundred_v = static_cast<long double>(v) * 100.0L;
        return static_cast<double>(std::rintl(hundred_v)) / 100.0;
    }
    const double hi = v * 100.0;
    const double c = 134217729.0 * v;  // 2^27 + 1: v's upper 26 bits and lower 27 bits
    const double v_hi = c - (c - v);
    const double v_lo = v - v_hi;
    const double lo = (v_hi * 100.0 - hi) + v_lo * 100.0;  // v * 100 = hi + lo, exactly
    // rint settles everything but an hi exactly halfway between two whole numbers, where
    // it takes the even one: lo, if it leans away from that one, makes the other nearer.
    double whole = std::rint(hi);
    const double d = hi - whole;  // exact: both are multiples of hi's last bit
    if (d == 0.5 && lo > 0) whole += 1;
    if (d == -0.5 && lo < 0) whole -= 1;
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
