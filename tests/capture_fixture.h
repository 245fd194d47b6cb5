#pragma once
// A working directory with stand-in pictures in assets/, for tests that run the whole
// show: every picture has a colour the tests can recognise, and the test runs inside
// the directory until the fixture goes away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/surface.h"
#include "platform/sdl/png.h"

namespace capture_fixture {

// The face picture: its colour follows the position, so a misplaced copy shows.
inline Rgb face_colour(int x, int y) { return {std::uint8_t(x % 256), std::uint8_t(y % 256), 77}; }

// The end picture is transparent except for an opaque band along its bottom.
constexpr int END_BAND_TOP = 1000;
constexpr Rgb END_BAND{200, 40, 40};

// Logos: an opaque square in the middle of a transparent full-frame picture, a grey
// that no flash step uses, a different one per image.
inline Rgb logo_colour(int image) { return {std::uint8_t(60 + image), std::uint8_t(60 + image), 250}; }

struct ShowDir {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;

    ShowDir()
    {
        old_cwd = std::filesystem::current_path();
        char tmpl[] = "/tmp/zorvane-capture-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir / "assets");
        std::vector<std::uint32_t> px(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT);
        auto save = [&](const char* name) {
            std::string error;
            ASSERT_TRUE(save_png_argb(px.data(), FRAME_WIDTH, FRAME_HEIGHT, (dir / "assets" / name).string(), error))
                << error;
        };
        for (int i = 0; i < 5; ++i) {
            for (int y = 0; y < FRAME_HEIGHT; ++y)
                for (int x = 0; x < FRAME_WIDTH; ++x) {
                    const bool inside = x >= 760 && x < 1160 && y >= 340 && y < 740;
                    px[std::size_t(y) * FRAME_WIDTH + x] = inside ? pack_rgb(logo_colour(i + 1)) : 0;
                }
            save(("kwetlo0" + std::to_string(i + 1) + ".png").c_str());
            save(("zorvane0" + std::to_string(i + 1) + ".png").c_str());
        }
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x) px[std::size_t(y) * FRAME_WIDTH + x] = pack_rgb(face_colour(x, y));
        save("face01.png");
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x)
                px[std::size_t(y) * FRAME_WIDTH + x] = y >= END_BAND_TOP ? pack_rgb(END_BAND) : 0;
        save("end01.png");
        std::filesystem::current_path(dir);
    }

    ~ShowDir()
    {
        std::filesystem::current_path(old_cwd);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// FNV-1a over the pixels, for comparing frames without keeping them.
inline std::uint64_t frame_hash(const Surface& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* row = pixel_row(s, y);
        for (int x = 0; x < s.width; ++x) h = (h ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return h;
}

}  // namespace capture_fixture
