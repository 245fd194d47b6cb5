#pragma once
// The frame every effect draws into: 32-bit pixels (see pack_rgb for their order), rows
// `pitch` bytes apart. A Surface is a view; whoever made it owns the pixels.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Surface {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;           // bytes from one row to the next
    // fill() and the primitives write only inside this rectangle of pixels, x0 and y0
    // included, x1 and y1 excluded, held to the surface and to the view rectangle. The
    // schedule narrows it to what an opaque picture laid over the frame afterwards leaves
    // visible; it is the whole surface otherwise. Picture copies ignore it.
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = INT_MAX, clip_y1 = INT_MAX;
    // Effects draw in the 1920x1080 design frame; the primitives and picture copies put
    // design point (x, y) at pixel (view_x + x * view_scale, view_y + y * view_scale).
    // The identity unless set_view() fitted the design frame to a surface of another size;
    // a surface with the identity view is a plain canvas of its own size.
    double view_scale = 1;
    int view_x = 0, view_y = 0;
};

constexpr int FRAME_WIDTH = 1920;
constexpr int FRAME_HEIGHT = 1080;

inline std::uint32_t* pixel_row(const Surface& s, int y)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(s.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * s.pitch);
}

inline std::uint32_t& pixel_at(const Surface& s, int x, int y) { return pixel_row(s, y)[x]; }

// Alpha is the top byte everywhere. The desktop packs 0xAARRGGBB (SDL's ARGB8888); the
// browser packs 0xAABBGGRR, which little-endian memory holds as the R, G, B, A bytes a
// canvas takes, so a frame goes to the page as it is, with no pass over its pixels.
#ifdef __EMSCRIPTEN__
constexpr int RED_SHIFT = 0, BLUE_SHIFT = 16;
#else
constexpr int RED_SHIFT = 16, BLUE_SHIFT = 0;
#endif

inline std::uint32_t pack_rgb(Rgb c)
{
    return 0xFF000000u | (std::uint32_t(c.r) << RED_SHIFT) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << BLUE_SHIFT);
}

inline Rgb unpack_rgb(std::uint32_t p)
{
    return {std::uint8_t(p >> RED_SHIFT), std::uint8_t(p >> 8), std::uint8_t(p >> BLUE_SHIFT)};
}

// Colour components computed as doubles are truncated toward zero, then held to 0..255.
Rgb rgb_trunc(double r, double g, double b);

// A frame that owns its pixels (tests, the offline capture, the live show's back buffer).
struct Frame {
    std::vector<std::uint32_t> data;
    Surface surface;
};

Frame make_frame(int width = FRAME_WIDTH, int height = FRAME_HEIGHT);

// Fits the design frame into the surface: scale min(width / 1920, height / 1080),
// centred with offsets rounded down, the bars left and right or above and below it
// black (nothing draws into them).
void set_view(Surface& s);

// A frame of any size that shows the whole design frame through set_view(); at
// 1920x1080 it is the same as make_frame().
Frame make_show_frame(int width, int height);
