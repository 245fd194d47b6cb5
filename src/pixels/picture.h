#pragma once
// Pictures and their copies onto a Surface. The platform decodes the files; the pixels,
// the resampling and the copies are ours, the same on every platform.
#include <cstdint>
#include <vector>

#include "pixels/surface.h"

// Pixels x0 to x1 (excluded) of one row of a picture, all fully opaque or all partly.
struct PictureRun {
    std::int32_t x0, x1;
    bool opaque;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // in the frame's order (pack_rgb), row after row, `width` apart
    bool alpha = false;                 // blended when copied; opaque pictures replace
    // The bounding box of the pixels that are not fully opaque (x0, y0 included, x1, y1
    // excluded; empty for an opaque picture): all that a copy of it lets show through.
    int open_x0 = 0, open_y0 = 0, open_x1 = 0, open_y1 = 0;
    // An alpha picture's rows as runs to copy whole and runs to blend, row by row; the
    // fully transparent pixels between them are never looked at. Empty when opaque.
    std::vector<PictureRun> runs;
    std::vector<std::size_t> row_runs;  // row y's runs are runs[row_runs[y]] to runs[row_runs[y + 1]]
};

// A picture of decoded pixels in the frame's order (pack_rgb), rows `width` apart, taken
// over without a copy. An opaque one replaces what lies beneath, whatever alpha its
// pixels held: they are made fully opaque.
Picture adopt_pixels(std::vector<std::uint32_t> pixels, int width, int height, bool alpha);

// A picture copied from pixels in the frame's order, as they are (tests).
Picture picture_from_pixels(const std::uint32_t* pixels, int width, int height, bool alpha);

// Half the width and height, rounded down (an odd last row or column is dropped); each
// pixel the average of its 2x2 block, colours weighted by alpha, all rounded to nearest.
// A block with no alpha at all gives transparent black.
Picture halve_picture(const Picture& source);

// The picture at width x height, in premultiplied alpha: each target pixel the average
// of the source area it covers along an axis that shrinks, interpolated linearly between
// the nearest source pixels along one that grows or keeps its size.
Picture resample_picture(const Picture& source, int width, int height);

void free_picture(Picture& p);

// Copies p onto s with its top-left corner at design point (x, y) seen through the
// surface's view, keeping to the view rectangle: alpha-blended or opaque as loaded.
// The picture is copied pixel for pixel; resample it for the view beforehand.
void blit_picture(Surface& s, const Picture& p, int x, int y);

// One picture pixel over one frame pixel. Alpha 0 leaves the frame pixel, 255 replaces
// it; in between each colour moves from the frame's towards the picture's by
// (picture - frame) * alpha / 256, rounded down, and the result is opaque: the desktop
// blitter's arithmetic, which the show's frames have always had. Red and blue share one
// word; the blended blue is never negative, so it borrows nothing from red.
inline std::uint32_t blend_pixel(std::uint32_t src, std::uint32_t dst)
{
    const std::uint32_t a = src >> 24;
    if (a == 0) return dst;
    if (a == 0xFF) return src;
    std::uint32_t rb = dst & 0x00FF00FFu, g = dst & 0x0000FF00u;
    rb = (rb + (((src & 0x00FF00FFu) - rb) * a >> 8)) & 0x00FF00FFu;
    g = (g + (((src & 0x0000FF00u) - g) * a >> 8)) & 0x0000FF00u;
    return 0xFF000000u | rb | g;
}

int picture_width(const Picture& p);
int picture_height(const Picture& p);

// The picture's pixels as stored, in the frame's order, row after row (tests).
std::vector<std::uint32_t> picture_pixels(const Picture& p);
