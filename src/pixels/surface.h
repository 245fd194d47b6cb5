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

// Where a frame_w x frame_h frame lies when fitted into a target_w x target_h one, aspect
// kept: the side that does not fill the target is the exact size rounded to nearest
// (halves up), and the bars beside it are half the exact leftover, rounded down. The
// view of a frame of another size and the window's scalers both place it so.
struct Letterbox {
    int x, y, w, h;
};
Letterbox letterbox(int frame_w, int frame_h, int target_w, int target_h);

// Fits the design frame into the surface: scale min(width / 1920, height / 1080), at
// the letterbox() of the design frame in the surface, the bars left and right or above
// and below it black (nothing draws into them).
void set_view(Surface& s);

// A frame of any size that shows the whole design frame through set_view(); at
// 1920x1080 it is the same as make_frame().
Frame make_show_frame(int width, int height);

// Where the view puts the design frame: x0, y0 included, x1, y1 excluded, held to the
// surface. The whole surface at the identity view, which leaves a surface of any size a
// plain pixel canvas; otherwise the letterbox (for a view from set_view(), exactly
// letterbox() of the design frame in the surface), whose bars nothing here draws into.
struct PixelRect {
    int x0, y0, x1, y1;
};
PixelRect view_rect(const Surface& s);
inline bool identity_view(const Surface& s) { return s.view_scale == 1 && s.view_x == 0 && s.view_y == 0; }

// The pixel column (row) that design coordinate x (y) falls in.
int view_pixel_x(const Surface& s, double x);
int view_pixel_y(const Surface& s, double y);

// A design coordinate on the pixel grid, before truncation. At the identity view both
// operations are exact, so the pixels are those of a plain canvas.
inline double view_px(const Surface& s, double x) { return s.view_x + x * s.view_scale; }
inline double view_py(const Surface& s, double y) { return s.view_y + y * s.view_scale; }

// Truncates a double toward zero, held to +-2^40 so no conversion overflows; NaN gives 0.
long long trunc_coord(double v);

// Pixels for a width x height image, all 0. A request the machine cannot meet ends the
// program with one line: nothing drawn afterwards could be right.
std::vector<std::uint32_t> allocate_pixels(int width, int height);

// n values of T (std::uint32_t or float) for a width x height image, zeroed, on the
// same terms.
template <class T>
std::vector<T> allocate_image(std::size_t n, int width, int height);
