#pragma once
// PNG files written on the desktop (the capture's frames, test fixtures).
#include <cstdint>
#include <string>

#include "pixels/surface.h"

// Writes the surface as an opaque PNG. Returns false and sets `error` on failure.
bool save_png(const Surface& s, const std::string& path, std::string& error);

// Writes ARGB8888 pixels (rows `width` apart) as a PNG that keeps their alpha (fixtures).
bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error);
