#pragma once
// Drawing primitives on a Surface. Coordinates and radii arrive as doubles in the
// surface's design frame; they go through its view (scaled, then offset) and are then
// truncated toward zero to pixels. Anything outside the clip rectangle, or outside the
// view rectangle, is clipped away before any pixel loop runs, so the cost follows what
// is visible, wherever the shape lies.
#include "pixels/surface.h"

// The view rectangle, within the clip, in one colour.
void fill(Surface& s, Rgb colour);

// Pixels (x, y) with (x - cx)^2 + (y - cy)^2 <= r^2 + r, for the truncated pixel centre
// and the truncated radius * view scale. A truncated radius below 1 draws nothing; one of
// 1 or more draws at least the centre pixel, however small the view.
void fill_circle(Surface& s, double cx, double cy, double radius, Rgb colour);

// A line line_pixels(width) wide between the truncated pixel end points, both ends
// included. Each of its strands lights exactly the in-frame pixels of the same line on
// an unbounded canvas; see line_minor_at() for which pixels those are. The strands are
// the line shifted along its minor axis (down for lines wider than tall, right
// otherwise), evenly about it: width 2 adds the strand below (right), width 3 one on
// each side, width 4 one above (left) and two below (right).
void draw_line(Surface& s, double x1, double y1, double x2, double y2, int width, Rgb colour);

// Strands of a line of design width `width` under view scale s: round(width * s), at
// least 1 and at most MAX_LINE_PIXELS.
constexpr int MAX_LINE_PIXELS = 1024;
int line_pixels(int width, double view_scale);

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
