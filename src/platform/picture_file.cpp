/*
 * Reads a PNG file into memory, checks its header and size, then hands the bytes to the platform's
 * decoder and the decoded pixels to a Picture. load_picture() chains the two steps and words the
 * failures as the end of a sentence about the file.
 */
#include "platform/picture_file.h"

#include <cstdint>
#include <vector>

#include "platform/asset_file.h"
#include "platform/platform.h"

PngRead read_png(const std::string& path, bool whole, std::vector<std::uint8_t>& bytes, int& width,
                 int& height, std::string& reason)
{
    // One byte over the limit tells a file that is just too large from one that fits.
    const std::size_t limit = whole ? PNG_FILE_LIMIT + 1 : PNG_HEADER_BYTES;
    if (!read_file_start(path, limit, bytes, reason)) return PngRead::unreadable;
    // Checked before the size limit, so a huge file of another kind is reported by its kind, not
    // its size.
    if (!png_header_size(bytes, width, height)) {
        reason = file_kind(bytes);
        return PngRead::not_png;
    }
    if (whole && bytes.size() > PNG_FILE_LIMIT) {
        reason = "larger than " + std::to_string(PNG_FILE_LIMIT >> 20) + " MB";
        return PngRead::too_large;
    }
    return PngRead::ok;
}

bool decode_picture(const std::vector<std::uint8_t>& bytes, bool alpha, Picture& out, std::string& error)
{
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!decode_png(bytes, pixels, width, height, error)) return false;
    // The pixels are moved, which spares a copy of the whole picture.
    out = adopt_pixels(std::move(pixels), width, height, alpha);
    return true;
}

bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0;
    switch (read_png(path, true, bytes, width, height, error)) {
    case PngRead::ok: return decode_picture(bytes, alpha, out, error);
    case PngRead::not_png:
        // An unknown kind leaves the reason empty and gives "is not a PNG".
        error = "is " + (error.empty() ? std::string("not a PNG") : error + ", not a PNG");
        return false;
    case PngRead::too_large:
        error = "is " + error;
        return false;
    case PngRead::unreadable:
        // The error already holds the system's reason and passes through unchanged.
        return false;
    }
    return false;
}
