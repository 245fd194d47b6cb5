#pragma once
// Pictures decoded from PNG files and copied onto a Surface. Decoding, format
// conversion and the copies go through the platform's image library and blitter.
#include <string>
#include <vector>

#include "platform/surface.h"

struct SDL_Surface;

struct Picture {
    SDL_Surface* image = nullptr;  // ARGB8888, with or without alpha blending
    bool alpha = false;
    // The bounding box of the pixels that are not fully opaque (x0, y0 included, x1, y1
    // excluded; empty for an opaque picture): all that a copy of it lets show through.
    int open_x0 = 0, open_y0 = 0, open_x1 = 0, open_y1 = 0;
};

// Loads a PNG and converts it to the frame's format. Returns false and sets `error`
// to the platform's reason when the file is missing or cannot be decoded.
bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error);

// A picture made from ARGB8888 pixels (tests, thumbnails).
Picture picture_from_pixels(const std::uint32_t* argb, int width, int height, bool alpha);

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

int picture_width(const Picture& p);
int picture_height(const Picture& p);

// The picture's ARGB8888 pixels as stored, row after row (tests).
std::vector<std::uint32_t> picture_pixels(const Picture& p);

// Writes the surface as an opaque PNG. Returns false and sets `error` on failure.
bool save_png(const Surface& s, const std::string& path, std::string& error);

// Writes ARGB8888 pixels (rows `width` apart) as a PNG that keeps their alpha (fixtures).
bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error);
