// Our picture copy against the desktop blitter it replaces: the same pixels, alpha byte
// included, for every colour, alpha and background, and for the show's own pictures.
// The blitter is set up as the show always set it up: alpha pictures blended with
// run-length encoding on, opaque ones copied.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "noise_frame.h"
#include "pixels/draw.h"
#include "pixels/picture.h"
#include "platform/picture_file.h"

namespace {

// What the desktop blitter makes of `pixels` copied onto `target` with its top-left
// corner at (x, y).
void sdl_blit(const std::vector<std::uint32_t>& pixels, int w, int h, bool alpha, Surface& target, int x, int y)
{
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(src, nullptr);
    for (int row = 0; row < h; ++row)
        std::copy(pixels.begin() + std::ptrdiff_t(row) * w, pixels.begin() + std::ptrdiff_t(row + 1) * w,
                  reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(src->pixels) + row * src->pitch));
    SDL_SetSurfaceBlendMode(src, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (alpha) SDL_SetSurfaceRLE(src, 1);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(target.pixels, target.width, target.height, 32, target.pitch,
                                                          SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(dst, nullptr);
    SDL_Rect at{x, y, 0, 0};
    ASSERT_EQ(SDL_BlitSurface(src, nullptr, dst, &at), 0) << SDL_GetError();
    SDL_FreeSurface(dst);
    SDL_FreeSurface(src);
}

std::string hex(std::uint32_t v)
{
    char s[16];
    std::snprintf(s, sizeof s, "%08X", v);
    return s;
}

// The first pixels where two frames differ, for the failure message.
std::string differences(const Frame& a, const Frame& b, const std::vector<std::uint32_t>* source = nullptr)
{
    std::string out;
    int shown = 0;
    long total = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        if (a.data[i] == b.data[i]) continue;
        if (++total > 5) continue;
        out += " at " + std::to_string(i) + (source ? " source " + hex((*source)[i]) : "") + ": ours " +
               hex(a.data[i]) + ", blitter " + hex(b.data[i]) + ";";
        ++shown;
    }
    return std::to_string(total) + " pixels differ" + out;
}

}  // namespace

// Every (colour channel, alpha, background channel) triple: a 256 x 256 picture holds
// every colour at every alpha, blitted over a background of each value in turn. The
// three channels carry the value in different ways, so red, green and blue each meet
// every triple with their neighbours differing, and the background's alpha byte takes
// every value too.
TEST(PictureBlit, EveryColourAlphaAndBackgroundAsTheBlitterGives)
{
    std::vector<std::uint32_t> px(256 * 256);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) px[a * 256 + c] = a << 24 | c << 16 | (c ^ 0x5Au) << 8 | (255 - c);
    Picture p = picture_from_pixels(px.data(), 256, 256, true);
    long differing = 0;
    for (std::uint32_t d = 0; d < 256 && differing == 0; ++d) {
        const std::uint32_t under = d << 24 | (255 - d) << 16 | d << 8 | (d ^ 0xA5u);
        Frame ours = make_frame(256, 256), theirs = make_frame(256, 256);
        std::fill(ours.data.begin(), ours.data.end(), under);
        std::fill(theirs.data.begin(), theirs.data.end(), under);
        blit_picture(ours.surface, p, 0, 0);
        sdl_blit(px, 256, 256, true, theirs.surface, 0, 0);
        if (ours.data != theirs.data) {
            ++differing;
            ADD_FAILURE() << "background " << hex(under) << ": " << differences(ours, theirs, &px);
        }
    }
}

// Pixels whose channels have nothing to do with each other, over as unrelated a frame,
// in runs of every kind: long transparent and opaque stretches as well as single pixels.
TEST(PictureBlit, UnrelatedChannelsAndRunsAsTheBlitterGives)
{
    constexpr int W = 509, H = 311;  // odd sizes: runs end anywhere in a row
    std::vector<std::uint32_t> px(std::size_t(W) * H);
    std::uint32_t seed = 7, run = 0, alpha = 0;
    for (std::uint32_t& v : px) {
        seed = seed * 1664525u + 1013904223u;
        if (run == 0) {
            run = 1 + (seed >> 27);  // 1 to 32 pixels
            const std::uint32_t kind = (seed >> 8) % 3;
            alpha = kind == 0 ? 0 : kind == 1 ? 255 : 256;  // 256: a fresh alpha per pixel
        }
        --run;
        const std::uint32_t a = alpha == 256 ? (seed >> 13) & 0xFF : alpha;
        v = a << 24 | ((seed ^ (seed >> 7)) & 0xFFFFFF);
    }
    Picture p = picture_from_pixels(px.data(), W, H, true);
    // Placed inside, and hanging off every side of, the frame.
    const int places[][2] = {{0, 0}, {40, 25}, {-123, -45}, {300, 200}, {-7, 180}};
    for (const auto& at : places) {
        Frame ours = noise_frame(640, 400, 99), theirs = noise_frame(640, 400, 99);
        blit_picture(ours.surface, p, at[0], at[1]);
        sdl_blit(px, W, H, true, theirs.surface, at[0], at[1]);
        EXPECT_TRUE(ours.data == theirs.data) << "at " << at[0] << "," << at[1] << ": " << differences(ours, theirs);
    }
}

// The committed pictures as the show loads them (the logos halved), over a busy frame.
TEST(PictureBlit, ShowPicturesOverABusyFrameAsTheBlitterGives)
{
    struct Case { const char* file; bool alpha; bool halve; int x, y; };
    const Case cases[] = {
        {"kwetlo01.png", true, true, 0, 0},  {"kwetlo03.png", true, true, 1500, 700},
        {"zorvane02.png", true, true, -300, 40}, {"zorvane05.png", true, true, 100, -200},
        {"face01.png", false, false, 0, 0},  {"face01.png", false, false, -10, 33},
        {"end01.png", true, false, 0, 0},    {"end01.png", true, false, 77, -5},
    };
    for (const Case& c : cases) {
        std::string error;
        Picture loaded;
        ASSERT_TRUE(load_picture(std::string(ZORVANE_SOURCE_DIR) + "/assets/" + c.file, c.alpha, loaded, error))
            << error;
        Picture p = c.halve ? halve_picture(loaded) : std::move(loaded);
        const std::vector<std::uint32_t> px = picture_pixels(p);
        Frame ours = noise_frame(FRAME_WIDTH, FRAME_HEIGHT, 3), theirs = noise_frame(FRAME_WIDTH, FRAME_HEIGHT, 3);
        blit_picture(ours.surface, p, c.x, c.y);
        sdl_blit(px, picture_width(p), picture_height(p), c.alpha, theirs.surface, c.x, c.y);
        EXPECT_TRUE(ours.data == theirs.data) << c.file << " at " << c.x << "," << c.y << ": "
                                              << differences(ours, theirs);
    }
}
