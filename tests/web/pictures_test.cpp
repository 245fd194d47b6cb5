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

#include "platform/picture_file.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> bgra;  // B, G, R, A bytes a pixel, row after row
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Reads what the web build wrote for one picture; false when it wrote nothing whole.
bool read_decoded(const fs::path& result, Decoded& out)
{
    std::ifstream in(result, std::ios::binary);
    if (!(in >> out.width >> out.height)) return false;
    in.get();  // the newline after the header
    out.bgra.resize(std::size_t(out.width) * out.height * 4);
    in.read(reinterpret_cast<char*>(out.bgra.data()), static_cast<std::streamsize>(out.bgra.size()));
    return bool(in);
}

// Decodes `paths` in the web build under Node, one start of Node for them all; each
// result is false where the program failed on that picture.
std::vector<bool> web_decode(const std::vector<std::string>& paths, bool alpha, std::vector<Decoded>& out,
                             const fs::path& scratch)
{
    std::string command = quoted(ZORVANE_NODE) + " " + quoted(ZORVANE_WEB_FRAMES);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path result = scratch / ("decoded" + std::to_string(i) + ".raw");
        fs::remove(result);
        command += " --decode " + quoted(paths[i]) + (alpha ? " --alpha" : "") + " --out " + quoted(result.string());
    }
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    out.assign(paths.size(), Decoded{});
    std::vector<bool> ok(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        ok[i] = status != -1 && read_decoded(scratch / ("decoded" + std::to_string(i) + ".raw"), out[i]);
    return ok;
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
    for (bool alpha : {false, true}) {
        std::vector<std::string> paths;
        for (const auto& f : files)
            if (f.alpha == alpha) paths.push_back((fs::path(ZORVANE_SOURCE_DIR) / "assets" / f.name).string());
        std::vector<Decoded> webs;
        const std::vector<bool> decoded = web_decode(paths, alpha, webs, scratch.dir);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            Decoded native;
            const Decoded& web = webs[i];
            ASSERT_TRUE(native_decode(paths[i], alpha, native));
            ASSERT_TRUE(decoded[i]);
            ASSERT_EQ(web.width, native.width);
            ASSERT_EQ(web.height, native.height);
            std::size_t first = native.bgra.size(), count = 0;
            for (std::size_t k = 0; k < native.bgra.size(); k += 4) {
                bool same = true;
                for (int c = 0; c < 4; ++c) same = same && web.bgra[k + c] == native.bgra[k + c];
                if (!same) {
                    first = std::min(first, k);
                    ++count;
                }
            }
            EXPECT_EQ(count, 0u) << "pixels differ; the first at x " << (first / 4) % native.width << ", y "
                                 << (first / 4) / native.width;
        }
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
    // With a good picture among them, so each failure is seen to be that picture's own.
    const std::vector<std::string> paths = {truncated.string(), source.string(), not_png.string(),
                                            (scratch.dir / "missing.png").string()};
    std::vector<Decoded> webs;
    EXPECT_EQ(web_decode(paths, true, webs, scratch.dir), (std::vector<bool>{false, true, false, false}));
    for (const std::string& p : paths) {
        Decoded native;
        EXPECT_EQ(native_decode(p, true, native), p == source.string()) << p;
    }
}
