#pragma once
// The frame as the drawing rules paint it, in draw order, for the effect tests: lines by
// line_spec and line_minor_at, walking only the steps whose major coordinate falls in the
// frame (the corners of near rings lie hundreds of thousands of pixels out), strands of
// wider lines one below (right of) the other, circles by r^2 + r. Written from the
// primitives' documented rules, not with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "cube.h"
#include "geometry.h"
#include "pixels/draw.h"

struct Painted {
    int width = FRAME_WIDTH, height = FRAME_HEIGHT;
    std::vector<Rgb> px = std::vector<Rgb>(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT, Rgb{0, 0, 0});

    void put(long long x, long long y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) px[std::size_t(y) * width + x] = c;
    }
    void line(const point2d& a, const point2d& b, int line_width, Rgb c)
    {
        const LineSpec l = line_spec(a.screen_x, a.screen_y, b.screen_x, b.screen_y);
        const long long extent = l.x_major ? width : height;
        const long long t0 = std::max(0LL, -l.maj0), t1 = std::min(l.dmaj, extent - 1 - l.maj0);
        for (long long t = t0; t <= t1; ++t) {
            const long long maj = l.maj0 + t, min = line_minor_at(l, t);
            for (int w = 0; w < line_width; ++w) {
                if (l.x_major) put(maj, min + w, c);
                else put(min + w, maj, c);
            }
        }
    }
    void line(const point2d& a, const point2d& b, Rgb c) { line(a, b, 1, c); }
    // Corners first..first+n-1 as the closed path P0 P1 ... P0, in P0's colour.
    void ring(const std::vector<point2d>& p, std::size_t first, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j) line(p[first + j], p[first + (j + 1) % n], p[first].color_punktu);
    }
    void circle(const point2d& q, double radius, Rgb c)
    {
        const long long cx = trunc_coord(q.screen_x), cy = trunc_coord(q.screen_y);
        const long long r = static_cast<long long>(radius);
        if (cx + r < 0 || cy + r < 0 || cx - r >= width || cy - r >= height) return;
        for (long long dy = -r; dy <= r; ++dy)
            for (long long dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + r) put(cx + dx, cy + dy, c);
    }
    // A wire cube's twelve edges between its projected corners.
    void wire(const std::vector<point2d>& corners, int line_width, Rgb c)
    {
        for (const CubeEdge& e : cube_edges) line(corners[e.a], corners[e.b], line_width, c);
    }
};

// Counts the pixels where the drawn frame and the painted one differ, reporting a few.
inline int wrong_pixels(const Frame& f, const Painted& want, const char* what)
{
    int wrong = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const Rgb got = unpack_rgb(pixel_at(f.surface, x, y)), w = want.px[std::size_t(y) * want.width + x];
            if (got == w) continue;
            if (++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is grey " << int(got.r) << ", not "
                              << int(w.r);
        }
    return wrong;
}
