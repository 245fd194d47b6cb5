#pragma once
// PNG files written on the desktop (the capture's frames, test fixtures).
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/surface.h"

// The surface as the bytes of an opaque PNG file.
bool encode_png(const Surface& s, std::vector<std::uint8_t>& png, std::string& error);

// Writes `bytes` as the whole of the file at `path`, every write checked up to and
// including the close; on failure `error` is the system's reason ("No space left on
// device") and a regular file is removed rather than left half written.
bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Writes the surface as an opaque PNG file, as write_whole_file() writes.
bool save_png(const Surface& s, const std::string& path, std::string& error);

// Writes ARGB8888 pixels (rows `width` apart) as a PNG that keeps their alpha (fixtures).
bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error);
