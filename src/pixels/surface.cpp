#include "pixels/surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr double COORD_LIMIT = 1099511627776.0;  // 2^40

// Frames and pictures are megabytes written whole as soon as they are made. On huge pages
// the kernel maps such a block 2 MB at a time rather than 4 KB: a 1080p frame costs a few
// faults instead of 2,025, which on some virtual machines took 36 ms a frame.
void prefer_huge_pages([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t to = (at + bytes) & ~(HUGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
}

// n values of T for a width x height image, or one line and the end of the program.
}  // namespace

template <class T>
std::vector<T> allocate_image(std::size_t n, int width, int height)
{
    try {
        std::vector<T> v;
        v.reserve(n);  // mapped, not yet touched
        prefer_huge_pages(v.data(), n * sizeof(T));
        v.resize(n);
        return v;
    } catch (const std::exception&) {  // bad_alloc, or length_error past what a vector can hold
        std::fprintf(stderr, "zorvane: out of memory for a %dx%d image (%.1f MB)\n", width, height,
                     double(n) * sizeof(T) / 1e6);
        std::exit(1);
    }
}

std::vector<std::uint32_t> allocate_pixels(int width, int height)
{
    return allocate_image<std::uint32_t>(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)),
                                             width, height);
}

template std::vector<float> allocate_image<float>(std::size_t n, int width, int height);

Rgb rgb_trunc(double r, double g, double b)
{
    auto c = [](double v) -> std::uint8_t {
        if (!(v > 0)) return 0;
        if (v >= 255) return 255;
        return static_cast<std::uint8_t>(v);
    };
    return {c(r), c(g), c(b)};
}

Frame make_frame(int width, int height)
{
    Frame f;
    f.data = allocate_pixels(width, height);
    std::fill(f.data.begin(), f.data.end(), 0xFF000000u);
    f.surface = {f.data.data(), width, height, width * 4};
    return f;
}

Letterbox letterbox(int frame_w, int frame_h, int target_w, int target_h)
{
    Letterbox r{0, 0, target_w, target_h};
    if (frame_w <= 0 || frame_h <= 0 || target_w <= 0 || target_h <= 0) return r;
    // In integers: in doubles, width - 1920 * (width / 1920) can come out just below
    // zero (436 rows, say) and floor it to a bar of -1.
    const long long fw = frame_w, fh = frame_h, w = target_w, h = target_h;
    if (w * fh <= h * fw) {
        r.h = static_cast<int>((2 * w * fh + fw) / (2 * fw));
        r.y = static_cast<int>((h * fw - w * fh) / (2 * fw));
    } else {
        r.w = static_cast<int>((2 * h * fw + fh) / (2 * fh));
        r.x = static_cast<int>((w * fh - h * fw) / (2 * fh));
    }
    return r;
}

void set_view(Surface& s)
{
    const Letterbox b = letterbox(FRAME_WIDTH, FRAME_HEIGHT, s.width, s.height);
    const bool full_width = 1LL * s.width * FRAME_HEIGHT <= 1LL * s.height * FRAME_WIDTH;
    s.view_scale = full_width ? double(s.width) / FRAME_WIDTH : double(s.height) / FRAME_HEIGHT;
    s.view_x = b.x;
    s.view_y = b.y;
}

Frame make_show_frame(int width, int height)
{
    Frame f = make_frame(width, height);
    set_view(f.surface);
    return f;
}

long long trunc_coord(double v)
{
    if (std::isnan(v)) return 0;
    if (v > COORD_LIMIT) return static_cast<long long>(COORD_LIMIT);
    if (v < -COORD_LIMIT) return -static_cast<long long>(COORD_LIMIT);
    return static_cast<long long>(v);
}

PixelRect view_rect(const Surface& s)
{
    if (identity_view(s)) return {0, 0, s.width, s.height};
    const long w = std::lround(FRAME_WIDTH * s.view_scale), h = std::lround(FRAME_HEIGHT * s.view_scale);
    return {std::max(s.view_x, 0), std::max(s.view_y, 0), static_cast<int>(std::min<long>(s.view_x + w, s.width)),
            static_cast<int>(std::min<long>(s.view_y + h, s.height))};
}

int view_pixel_x(const Surface& s, double x) { return static_cast<int>(std::clamp<long long>(trunc_coord(view_px(s, x)), INT_MIN, INT_MAX)); }
int view_pixel_y(const Surface& s, double y) { return static_cast<int>(std::clamp<long long>(trunc_coord(view_py(s, y)), INT_MIN, INT_MAX)); }
