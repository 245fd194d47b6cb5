#pragma once
// Drawing primitives on a Surface. Coordinates and radii arrive as doubles and are
// truncated toward zero; anything outside the surface's clip rectangle is clipped away
// before any pixel loop runs, so the cost follows what is visible, wherever the shape lies.
#include "platform/surface.h"

void fill(Surface& s, Rgb colour);

// Pixels (x, y) with (x - cx)^2 + (y - cy)^2 <= r^2 + r, for the truncated centre and
// radius. A truncated radius below 1 draws nothing.
void fill_circle(Surface& s, double cx, double cy, double radius, Rgb colour);

// A line 1 or 2 pixels wide between the truncated end points, both ends included.
// It lights exactly the in-frame pixels of the same line on an unbounded canvas; see
// line_minor_at() for which pixels those are. Width 2 adds the same line shifted one
// pixel along the minor axis (down for lines wider than tall, right otherwise).
void draw_line(Surface& s, double x1, double y1, double x2, double y2, int width, Rgb colour);

// The defining rule of a line, used by draw_line's clipping and by the tests' reference.
// Endpoints are ordered so that the major coordinate grows (A to B and B to A light the
// same pixels); at step t from the first end, with major length dmaj and signed minor
// change dmin, the minor coordinate is min0 + floor((2*dmin*t + dmaj) / (2*dmaj)).
struct LineSpec {
    bool x_major;            // |dx| >= |dy|
    long long maj0, min0;    // first end point, in (major, minor) axes
    long long dmaj, dmin;    // dmaj >= 0
};

// Truncates the end points (held to +-2^40, far beyond any frame) and orders them.
LineSpec line_spec(double x1, double y1, double x2, double y2);

// Minor coordinate at step t, 0 <= t <= dmaj; exact for any LineSpec from line_spec().
long long line_minor_at(const LineSpec& l, long long t);

// Truncates a double toward zero, held to +-2^40 so no conversion overflows; NaN gives 0.
long long trunc_coord(double v);
