#pragma once
// Pictures from PNG files: the file read and its header looked at here, the same on
// every platform, before the platform's decoder (decode_png, platform.h) sees a byte of
// it; the decoded pixels go to the shared pixel code.
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/picture.h"

// A PNG file larger than this is not read: a picture of the show's size is a few
// megabytes at most, and a file far larger is not a picture the show can use.
constexpr std::size_t PNG_FILE_LIMIT = 64u << 20;

// The first bytes of a PNG that hold its size: the signature and the IHDR chunk.
constexpr std::size_t PNG_HEADER_BYTES = 33;

enum class PngRead { ok, unreadable, not_png, too_large };

// Reads the file at `path`, all of it (up to PNG_FILE_LIMIT) or, for the size alone, its
// first PNG_HEADER_BYTES, and the PNG's width and height from its header, without
// decoding anything. On failure `reason` says why: the system's reason when unreadable
// ("No such file or directory"), what the file is when it is not a PNG ("a JPEG picture",
// "" when unknown), the limit when too large.
PngRead read_png(const std::string& path, bool whole, std::vector<std::uint8_t>& bytes, int& width,
                 int& height, std::string& reason);

// Decodes a whole PNG file read by read_png() and converts it to the frame's format.
// False with the decoder's reason.
bool decode_picture(const std::vector<std::uint8_t>& bytes, bool alpha, Picture& out, std::string& error);

// Both, for a PNG of any size: false with the reason, "is a JPEG picture, not a PNG"
// for a file that is not one.
bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error);
