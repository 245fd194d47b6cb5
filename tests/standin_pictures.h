#pragma once
// Stand-in pictures for tests that run the show: every picture has a colour the tests
// can recognise. They are made once per build (tests/tools/make_standins.cpp) and linked
// into each test's own directory.
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/surface.h"
#include "platform/sdl/png.h"
#include "show/assets.h"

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
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x) {
                std::uint32_t& p = px[std::size_t(y) * FRAME_WIDTH + x];
                if (f.overlay == Overlay::face) {
                    p = pack_rgb(face_colour(x, y));
                } else if (f.overlay == Overlay::end_picture) {
                    p = y >= END_BAND_TOP ? pack_rgb(END_BAND) : 0;
                } else {
                    // The n-th image of either logo: 01.png is image 1.
                    const bool inside = x >= 760 && x < 1160 && y >= 340 && y < 740;
                    p = inside ? pack_rgb(logo_colour(i % 5 + 1)) : 0;
                }
            }
        if (!save_png_argb(px.data(), FRAME_WIDTH, FRAME_HEIGHT, dir + "/" + f.name, error)) return false;
    }
    return true;
}

}  // namespace standin
