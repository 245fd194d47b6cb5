#include "platform/picture_file.h"

#include <cstdint>
#include <vector>

#include "platform/platform.h"

bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error)
{
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!decode_png(path, pixels, width, height, error)) return false;
    out = adopt_pixels(std::move(pixels), width, height, alpha);
    return true;
}
