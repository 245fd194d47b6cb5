// The web build decodes pictures with its own decoder, compiled to wasm; each asset file
// it decodes under Node must give the pixels the desktop's decoder gives, colour and
// alpha, and a file the desktop cannot decode must fail there too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> bgra;  // B, G, R, A bytes a pixel, row after row
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Decodes `path` in the web build under Node; false when the program reports a failure.
bool web_decode(const std::string& path, bool alpha, Decoded& out, const fs::path& scratch)
{
    const fs::path result = scratch / "decoded.raw";
    const std::string command = quoted(ZORVANE_NODE) + " " + quoted(ZORVANE_WEB_FRAMES) + " --decode " +
                                quoted(path) + (alpha ? " --alpha" : "") + " --out " + quoted(result.string()) +
                                " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(result, std::ios::binary);
    in >> out.width >> out.height;
    in.get();  // the newline after the header
    out.bgra.resize(std::size_t(out.width) * out.height * 4);
    in.read(reinterpret_cast<char*>(out.bgra.data()), static_cast<std::streamsize>(out.bgra.size()));
    return bool(in);
}

bool native_decode(const std::string& path, bool alpha, Decoded& out)
{
    Picture p;
    std::string error;
    if (!load_picture(path, alpha, p, error)) return false;
    out.width = picture_width(p);
    out.height = picture_height(p);
    const std::vector<std::uint32_t> pixels = picture_pixels(p);
    out.bgra.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int k = 0; k < 4; ++k) out.bgra[4 * i + k] = static_cast<unsigned char>(pixels[i] >> (8 * k));
    free_picture(p);
    return true;
}

struct Scratch {
    fs::path dir;
    Scratch()
    {
        char tmpl[] = "/tmp/zorvane-web-pictures-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
};

}  // namespace

TEST(WebPictures, EveryAssetDecodesToTheDesktopsPixels)
{
    // As the show loads them: the face opaque, the logos and the end picture with alpha.
    const struct {
        const char* name;
        bool alpha;
    } files[] = {
        {"kwetlo01.png", true},  {"kwetlo02.png", true},  {"kwetlo03.png", true},  {"kwetlo04.png", true},
        {"kwetlo05.png", true},  {"zorvane01.png", true}, {"zorvane02.png", true}, {"zorvane03.png", true},
        {"zorvane04.png", true}, {"zorvane05.png", true}, {"face01.png", false},   {"end01.png", true},
    };
    Scratch scratch;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = (fs::path(ZORVANE_SOURCE_DIR) / "assets" / f.name).string();
        Decoded native, web;
        ASSERT_TRUE(native_decode(path, f.alpha, native));
        ASSERT_TRUE(web_decode(path, f.alpha, web, scratch.dir));
        ASSERT_EQ(web.width, native.width);
        ASSERT_EQ(web.height, native.height);
        std::size_t first = native.bgra.size(), count = 0;
        for (std::size_t i = 0; i < native.bgra.size(); i += 4) {
            bool same = true;
            for (int c = 0; c < 4; ++c) same = same && web.bgra[i + c] == native.bgra[i + c];
            if (!same) {
                first = std::min(first, i);
                ++count;
            }
        }
        EXPECT_EQ(count, 0u) << "pixels differ; the first at x " << (first / 4) % native.width << ", y "
                             << (first / 4) / native.width;
    }
}

TEST(WebPictures, AFileTheDesktopCannotDecodeFailsOnTheWebToo)
{
    Scratch scratch;
    const fs::path source = fs::path(ZORVANE_SOURCE_DIR) / "assets" / "end01.png";
    const fs::path truncated = scratch.dir / "truncated.png";
    const fs::path not_png = scratch.dir / "not.png";
    {
        std::ifstream in(source, std::ios::binary);
        std::vector<char> bytes(4000);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(truncated, std::ios::binary).write(bytes.data(), in.gcount());
        std::ofstream(not_png) << "this is not a picture\n";
    }
    for (const fs::path& p : {truncated, not_png, scratch.dir / "missing.png"}) {
        SCOPED_TRACE(p.filename().string());
        Decoded native, web;
        EXPECT_FALSE(native_decode(p.string(), true, native));
        EXPECT_FALSE(web_decode(p.string(), true, web, scratch.dir));
    }
}
