#pragma once
// Stand-in pictures for tests that run the show: every picture has a colour the tests
// can recognise. They are made once per build (tests/tools/make_standins.cpp) and linked
// into each test's own directory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/png.h"
#include "platform/surface.h"

namespace standin {

// The face picture: its colour follows the position, so a misplaced copy shows.
inline Rgb face_colour(int x, int y) { return {std::uint8_t(x % 256), std::uint8_t(y % 256), 77}; }

// The end picture is transparent except for an opaque band along its bottom.
constexpr int END_BAND_TOP = 1000;
constexpr Rgb END_BAND{200, 40, 40};

// Logos: an opaque square in the middle of a transparent full-frame picture, a grey
// that no flash step uses, a different one per image.
inline Rgb logo_colour(int image) { return {std::uint8_t(60 + image), std::uint8_t(60 + image), 250}; }

// The twelve pictures of the show written into `dir`, as the assets folder names them.
inline bool write_pictures(const std::string& dir, std::string& error)
{
    std::vector<std::uint32_t> px(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    auto save = [&](const std::string& name) { return save_png_argb(px.data(), FRAME_WIDTH, FRAME_HEIGHT, dir + "/" + name, error); };
    for (int i = 0; i < 5; ++i) {
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x) {
                const bool inside = x >= 760 && x < 1160 && y >= 340 && y < 740;
                px[std::size_t(y) * FRAME_WIDTH + x] = inside ? pack_rgb(logo_colour(i + 1)) : 0;
            }
        if (!save("kwetlo0" + std::to_string(i + 1) + ".png") || !save("zorvane0" + std::to_string(i + 1) + ".png"))
            return false;
    }
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) px[std::size_t(y) * FRAME_WIDTH + x] = pack_rgb(face_colour(x, y));
    if (!save("face01.png")) return false;
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            px[std::size_t(y) * FRAME_WIDTH + x] = y >= END_BAND_TOP ? pack_rgb(END_BAND) : 0;
    return save("end01.png");
}

}  // namespace standin
