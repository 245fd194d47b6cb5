#pragma once
// A working directory with the stand-in pictures in assets/, for tests that run the
// whole show; the test runs inside the directory until the fixture goes away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pixels/picture.h"
#include "pixels/surface.h"
#include "standin_pictures.h"

namespace capture_fixture {

using standin::END_BAND;
using standin::END_BAND_TOP;
using standin::face_colour;
using standin::logo_colour;

struct ShowDir {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;

    ShowDir()
    {
        old_cwd = std::filesystem::current_path();
        char tmpl[] = "/tmp/zorvane-capture-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir / "assets");
        // The build made the pictures once (make_standins); each test gets links to them.
        for (const auto& f : std::filesystem::directory_iterator(ZORVANE_STANDIN_DIR)) {
            std::error_code ec;
            std::filesystem::create_hard_link(f.path(), dir / "assets" / f.path().filename(), ec);
            if (ec) std::filesystem::copy_file(f.path(), dir / "assets" / f.path().filename());
        }
        EXPECT_TRUE(std::filesystem::exists(dir / "assets" / "end01.png")) << ZORVANE_STANDIN_DIR;
        std::filesystem::current_path(dir);
    }

    ~ShowDir()
    {
        std::filesystem::current_path(old_cwd);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Runs a test inside the source directory, where the committed assets are, and gives
// the working directory back afterwards to the tests that run after it in the process.
struct InSourceDir {
    std::filesystem::path before = std::filesystem::current_path();
    InSourceDir() { std::filesystem::current_path(ZORVANE_SOURCE_DIR); }
    ~InSourceDir() { std::filesystem::current_path(before); }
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
