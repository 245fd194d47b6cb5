// PNG files decoded in the program with stb_image, never through a canvas, which would
// change semi-transparent pixels.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
// Its reasons in words ("Corrupt PNG") rather than codes ("outofdata").
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include <cstring>

#include "pixels/surface.h"
#include "platform/platform.h"

// stb gives R, G, B, A bytes, which is this build's pixel order (surface.h): a copy.
bool decode_png(const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& pixels, int& width, int& height,
                std::string& error)
{
    int channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (!rgba) {
        error = stbi_failure_reason();
        return false;
    }
    pixels = allocate_pixels(width, height);
    std::memcpy(pixels.data(), rgba, std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(rgba);
    return true;
}
