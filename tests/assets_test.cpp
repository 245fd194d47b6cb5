// The committed pictures and track, loaded as the show loads them: every file decodes,
// has the show's sizes, and carries alpha where the show blends it.
#include <SDL_mixer.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "capture_fixture.h"
#include "pixels/draw.h"
#include "pixels/picture.h"
#include "pixels/surface.h"
#include "platform/platform.h"
#include "platform/sdl/png.h"
#include "show/assets.h"

namespace {

constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb MAGENTA{255, 0, 255};

// What a picture shows once copied at (0, 0) onto a frame of one colour.
Frame blit_over(const Picture& p, Rgb background)
{
    Frame f = make_frame(picture_width(p), picture_height(p));
    fill(f.surface, background);
    blit_picture(f.surface, p, 0, 0);
    return f;
}

// Copied over two backgrounds that share no component, a pixel that comes out the
// same both times is opaque; one that comes out as each background is transparent.
struct Coverage {
    long opaque = 0, transparent = 0, total = 0;
    long dark = 0, light = 0;  // opaque pixels by brightness
};

Coverage coverage(const Picture& p)
{
    const Frame a = blit_over(p, GREEN), b = blit_over(p, MAGENTA);
    Coverage c;
    for (int y = 0; y < a.surface.height; ++y)
        for (int x = 0; x < a.surface.width; ++x) {
            const Rgb pa = unpack_rgb(pixel_at(a.surface, x, y)), pb = unpack_rgb(pixel_at(b.surface, x, y));
            ++c.total;
            if (pa == GREEN && pb == MAGENTA) ++c.transparent;
            if (pa == pb) {
                ++c.opaque;
                const int luma = (pa.r + pa.g + pa.b) / 3;
                if (luma < 60) ++c.dark;
                if (luma > 200) ++c.light;
            }
        }
    return c;
}

bool same_pixels(const Surface& a, const Surface& b)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (pixel_at(a, x, y) != pixel_at(b, x, y)) return false;
    return true;
}

class AssetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        capture_fixture::InSourceDir here;
        std::string error;
        Frame frame = make_frame();
        loaded = load_show_pictures("", pictures, frame.surface, error);
        ASSERT_TRUE(loaded) << error;
    }
    static void TearDownTestSuite()
    {
        if (loaded) free_show_pictures(pictures);
    }
    static ShowPictures pictures;
    static bool loaded;
};

ShowPictures AssetsTest::pictures;
bool AssetsTest::loaded = false;

TEST_F(AssetsTest, LogoFramesAreHalvedWithTransparentGroundAndAnOutlinedWord)
{
    for (const Picture* set : {pictures.kwetlo, pictures.zorvane}) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(set == pictures.kwetlo ? "kwetlo frame " + std::to_string(i + 1)
                                                : "zorvane frame " + std::to_string(i + 1));
            ASSERT_EQ(picture_width(set[i]), 960);
            ASSERT_EQ(picture_height(set[i]), 540);
            const Coverage c = coverage(set[i]);
            // Mostly clear ground, a word large enough to read, and both a dark outline
            // and light letters, so it reads over white and over black alike.
            EXPECT_GT(c.transparent, c.total / 3);
            EXPECT_GT(c.opaque, c.total / 20);
            EXPECT_GT(c.dark, 2000);
            EXPECT_GT(c.light, 2000);
        }
    }
}

TEST_F(AssetsTest, LogoFramesDifferFromOneToTheNextSoTheLoopMoves)
{
    for (const Picture* set : {pictures.kwetlo, pictures.zorvane}) {
        for (int i = 0; i < 5; ++i) {
            const Frame a = blit_over(set[i], {0, 0, 0});
            const Frame b = blit_over(set[(i + 1) % 5], {0, 0, 0});
            EXPECT_FALSE(same_pixels(a.surface, b.surface)) << "frames " << i + 1 << " and " << (i + 1) % 5 + 1;
        }
    }
}

TEST_F(AssetsTest, FaceIsAFullFrameOpaqueGreyPicture)
{
    ASSERT_EQ(picture_width(pictures.face01), FRAME_WIDTH);
    ASSERT_EQ(picture_height(pictures.face01), FRAME_HEIGHT);
    const Frame a = blit_over(pictures.face01, GREEN), b = blit_over(pictures.face01, MAGENTA);
    EXPECT_TRUE(same_pixels(a.surface, b.surface)) << "some of the face lets the background through";
    long not_grey = 0, dark = 0, light = 0;
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const Rgb p = unpack_rgb(pixel_at(a.surface, x, y));
            if (p.r != p.g || p.g != p.b) ++not_grey;
            if (p.r < 60) ++dark;
            if (p.r > 200) ++light;
        }
    EXPECT_EQ(not_grey, 0);
    // A strong graphic picture: plenty of both ink and paper.
    EXPECT_GT(dark, long(FRAME_WIDTH) * FRAME_HEIGHT / 10);
    EXPECT_GT(light, long(FRAME_WIDTH) * FRAME_HEIGHT / 10);
}

TEST_F(AssetsTest, EndPictureHasAnOpaquePlateAroundATransparentWindow)
{
    ASSERT_EQ(picture_width(pictures.end01), FRAME_WIDTH);
    ASSERT_EQ(picture_height(pictures.end01), FRAME_HEIGHT);
    const Frame a = blit_over(pictures.end01, GREEN), b = blit_over(pictures.end01, MAGENTA);
    struct Spot { int x, y; bool clear; const char* what; };
    const Spot spots[] = {
        {960, 540, true, "window centre"},   {200, 300, true, "window, upper left"},
        {1700, 740, true, "window, lower right"}, {10, 10, false, "top band, corner"},
        {960, 40, false, "top band"},        {960, 1070, false, "bottom band"},
        {10, 540, false, "left edge"},       {1910, 540, false, "right edge"},
    };
    for (const Spot& s : spots) {
        const Rgb pa = unpack_rgb(pixel_at(a.surface, s.x, s.y)), pb = unpack_rgb(pixel_at(b.surface, s.x, s.y));
        if (s.clear) {
            EXPECT_EQ(pa, GREEN) << s.what;
            EXPECT_EQ(pb, MAGENTA) << s.what;
        } else {
            EXPECT_EQ(pa, pb) << s.what;
        }
    }
    // The window is most of the middle of the frame; the bands carry the words.
    const Coverage c = coverage(pictures.end01);
    EXPECT_GT(c.transparent, c.total / 3);
    EXPECT_GT(c.light, 20000);
}

TEST(AssetsTrack, LoadsAndOutlastsTheShow)
{
    capture_fixture::InSourceDir here;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(open_audio(error)) << error;
    ASSERT_TRUE(load_music(asset_path("", "kwetlo_zorvane.mp3"), error)) << error;
    const double length = music_length_ms();
    EXPECT_GE(length, SHOW_END_MS);
    // The tail after the last flash is short: the track ends soon after the show.
    EXPECT_LT(length, SHOW_END_MS + 10000);
    close_audio();  // the tests after this one in the process open their own
}

// Bytes that begin as a PNG of the given size does (signature and IHDR), and then stop:
// what a decompression bomb shows before its data, and all a refusal by size may read.
std::string png_header(std::uint32_t w, std::uint32_t h)
{
    std::string b = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b += char(v >> shift & 0xFF);
    b += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');  // 8-bit RGBA, then a CRC
    return b + std::string("\0\x10\0\0IDAT", 8) + std::string(100, '\x78');  // and a little of the data
}

// A WAV file's header and a little silence.
std::string wav_bytes()
{
    std::string b = "RIFF" + std::string("\x24\x10\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8);
    b += std::string("\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 12) + "data" + std::string("\0\x10\0\0", 4);
    return b + std::string(4096, '\0');
}

// What check_show_assets() and then the loaders say of the assets in `dir`, as the
// show's start-up runs them: "" when everything loads.
std::string refusal(const std::string& dir)
{
    std::string error;
    if (!check_show_assets(dir, true, error)) return error;
    Frame frame = make_frame();
    ShowPictures pictures;
    if (!load_show_pictures(dir, pictures, frame.surface, error)) return error;
    free_show_pictures(pictures);
    std::string warning;
    return load_track(dir, 0, error, warning) ? "" : error;
}

// The same as another user than root, whom no permission stops, in a child process.
std::string refusal_as_nobody(const std::string& dir)
{
    if (geteuid() != 0) return refusal(dir);
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string said = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                                   setresuid(65534, 65534, 65534) == 0
                               ? refusal(dir)
                               : "cannot become nobody";
        if (write(fds[1], said.data(), said.size()) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, std::size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return said;
}

// A bad asset stops the show before anything opens, with one line naming the file and
// saying what is wrong: the system's reason for a file that cannot be read (with where
// the assets were looked for, for one that is missing), what a file is when it is not a
// PNG or not an MP3, and the size of a picture that is not the frame's, read from its
// header before anything is decoded. The pictures are the stand-ins (1920 x 1080), the
// track the committed one.
TEST(AssetLoading, EachBadFileIsRefusedWithOneLineSayingWhy)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/zorvane-assets-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    const fs::path good = root / "good", run = root / "run";
    fs::create_directories(good);
    for (const PictureFile& f : PICTURE_FILES) fs::copy_file(fs::path(ZORVANE_STANDIN_DIR) / f.name, good / f.name);
    fs::copy_file(fs::path(ZORVANE_SOURCE_DIR "/assets") / TRACK_FILE, good / TRACK_FILE);
    std::string error;
    // A real PNG of half the frame's size, and a decodable one cut short.
    const std::vector<std::uint32_t> half(std::size_t(960) * 540, 0xFF204060u);
    ASSERT_TRUE(save_png_argb(half.data(), 960, 540, (root / "half.png").string(), error)) << error;
    const std::vector<std::uint32_t> one(1, 0xFF204060u);
    ASSERT_TRUE(save_png_argb(one.data(), 1, 1, (root / "one.png").string(), error)) << error;
    std::string end01;
    {
        std::ifstream in(good / "end01.png", std::ios::binary);
        end01.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string garbage(5000, '\0');
    std::uint32_t state = 12345;
    for (char& c : garbage) c = char((state = state * 1664525u + 1013904223u) >> 24);

    const std::string R = run.string() + "/";
    const std::string T = R + TRACK_FILE;
    const std::string looked = "; the assets are read from " + run.string() + ", given with --assets";
    enum class Make { bytes, copy, remove, directory, loop, unreadable, no_assets };
    struct Case { const char* name; std::string file; Make make; std::string content; std::string line; };
    const std::vector<Case> cases = {
        {"good", "", Make::bytes, "", ""},
        {"no assets directory", "", Make::no_assets, "",
         "cannot load " + R + "kwetlo01.png: No such file or directory; there is no directory " + run.string() +
             " (run from the directory that holds assets/, or give --assets DIR)"},
        {"missing picture", "face01.png", Make::remove, "",
         "cannot load " + R + "face01.png: No such file or directory" + looked},
        {"missing track", TRACK_FILE, Make::remove, "", "cannot load " + T + ": No such file or directory" + looked},
        {"empty picture", "zorvane03.png", Make::bytes, "", R + "zorvane03.png is an empty file, not a PNG"},
        {"garbage picture", "zorvane03.png", Make::bytes, garbage, R + "zorvane03.png is not a PNG picture"},
        {"JPEG named .png", "end01.png", Make::bytes, "\xFF\xD8\xFF\xE0\0\x10JFIF\0" + garbage,
         R + "end01.png is a JPEG picture, not a PNG"},
        {"1x1", "kwetlo01.png", Make::copy, (root / "one.png").string(),
         R + "kwetlo01.png is 1x1; the show's pictures are 1920x1080"},
        {"960x540", "face01.png", Make::copy, (root / "half.png").string(),
         R + "face01.png is 960x540; the show's pictures are 1920x1080"},
        {"3840x2160", "end01.png", Make::bytes, png_header(3840, 2160),
         R + "end01.png is 3840x2160; the show's pictures are 1920x1080"},
        // Its header alone: decoding it would have failed with another line.
        {"a bomb's header", "zorvane05.png", Make::bytes, png_header(20000, 20000),
         R + "zorvane05.png is 20000x20000; the show's pictures are 1920x1080"},
        {"truncated picture", "end01.png", Make::bytes, end01.substr(0, end01.size() / 3),
         "cannot load " + R + "end01.png: "},
        {"directory as picture", "face01.png", Make::directory, "", "cannot load " + R + "face01.png: Is a directory"},
        {"unreadable picture", "face01.png", Make::unreadable, "", "cannot load " + R + "face01.png: Permission denied"},
        {"symlink loop", "kwetlo02.png", Make::loop, "",
         "cannot load " + R + "kwetlo02.png: Too many levels of symbolic links"},
        {"WAV named .mp3", TRACK_FILE, Make::bytes, wav_bytes(), T + " is a WAV file, not an MP3"},
        {"empty track", TRACK_FILE, Make::bytes, "", T + " is an empty file, not an MP3"},
        {"garbage track", TRACK_FILE, Make::bytes, garbage, T + " is not an MP3 (no MPEG audio at its start)"},
        {"directory as track", TRACK_FILE, Make::directory, "", "cannot load " + T + ": Is a directory"},
    };

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(open_audio(error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run);
        fs::copy(good, run);
        const fs::path path = run / c.file;
        if (!c.file.empty() && c.make != Make::bytes) fs::remove(path);
        switch (c.make) {
        case Make::bytes:
            if (!c.file.empty()) std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
            break;
        case Make::copy: fs::copy_file(c.content, path); break;
        case Make::remove: break;
        case Make::directory: fs::create_directory(path); break;
        case Make::loop: fs::create_symlink(path.filename(), path); break;
        case Make::unreadable: fs::copy_file(good / c.file, path); break;
        case Make::no_assets: fs::remove_all(run); break;
        }
        std::string said;
        if (c.make == Make::unreadable) {
            // Readable by nobody, and read as another user than root, whom no permission stops.
            fs::permissions(path, fs::perms::none);
            fs::permissions(root, fs::perms::all);
            fs::permissions(run, fs::perms::all);
            said = refusal_as_nobody(run.string());
        } else {
            said = refusal(run.string());
        }
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        if (c.name == std::string("truncated picture")) {
            EXPECT_EQ(said.rfind(c.line, 0), 0u) << said;  // then the decoder's reason
            EXPECT_GT(said.size(), c.line.size()) << said;
        } else {
            EXPECT_EQ(said, c.line);
        }
    }
    close_audio();
    fs::remove_all(root);
}

// The committed track as the sound library decodes it for the show: interleaved 16-bit
// samples at the mixer's rate.
struct DecodedTrack {
    int rate = 0;
    int channels = 0;
    std::vector<Sint16> samples;
    long frames() const { return channels ? long(samples.size()) / channels : 0; }
};

void decode_track(DecodedTrack& track)
{
    capture_fixture::InSourceDir here;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(open_audio(error)) << error;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&track.rate, &format, &track.channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    Mix_Chunk* chunk = Mix_LoadWAV(asset_path("", "kwetlo_zorvane.mp3").c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const Sint16* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
    track.samples.assign(samples, samples + chunk->alen / 2);
    Mix_FreeChunk(chunk);
    close_audio();
}

// The final chord has faded before the show stops at 222200 ms: from 222050 ms the
// track is silent, so the show never cuts a sound off.
TEST(AssetsTrack, IsSilentBeforeTheShowEnds)
{
    DecodedTrack track;
    ASSERT_NO_FATAL_FAILURE(decode_track(track));
    const int rate = track.rate, channels = track.channels;
    const long from = long(222.05 * rate), to = std::min(track.frames(), long(SHOW_END_MS / 1000.0 * rate));
    double sum = 0;
    for (long i = from * channels; i < to * channels; ++i) sum += double(track.samples[i]) * track.samples[i];
    ASSERT_GT(to, from);
    const double rms = std::sqrt(sum / double((to - from) * channels)) / 32768.0;
    EXPECT_LE(20.0 * std::log10(std::max(rms, 1e-12)), -50.0);
}

// Every flash lands on a mark of the track: from each flash segment's first millisecond
// the top octaves rise at least 10 dB (the 150 ms after it against the 400 ms before),
// and the rise begins within 2 ms of the segment's start.
TEST(AssetsTrack, EveryFlashLandsOnAMark)
{
    DecodedTrack track;
    ASSERT_NO_FATAL_FAILURE(decode_track(track));
    const int rate = track.rate, channels = track.channels;
    const Sint16* samples = track.samples.data();
    const long frames = track.frames();
    auto mono = [&](long i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
        return sum / channels / 32768.0;
    };
    // A two-pole high-pass at 4 kHz: what is left is the crash, the snap and the hats.
    const double w = 2 * M_PI * 4000.0 / rate, alpha = std::sin(w) / (2 * M_SQRT1_2), cw = std::cos(w);
    const double a0 = 1 + alpha, b0 = (1 + cw) / 2 / a0, b1 = -(1 + cw) / a0, b2 = b0;
    const double a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
    auto ms = [&](double v) { return long(std::lround(v * rate / 1000.0)); };
    for (int segment = 1; segment < SEGMENT_COUNT; ++segment) {
        SCOPED_TRACE("segment " + std::to_string(segment));
        const long at = ms(segment_from(segment)), from = at - ms(600), to = at + ms(200);
        ASSERT_LT(to, frames);
        std::vector<double> high;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (long i = from; i < to; ++i) {
            const double x = mono(i), y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            high.push_back(y);
        }
        auto power = [&](long a, long b) {
            double sum = 0;
            for (long i = a; i < b; ++i) sum += high[i - from] * high[i - from];
            return sum / double(b - a);
        };
        const double rise = 10 * std::log10(power(at, at + ms(150)) / std::max(power(at - ms(400), at), 1e-20));
        EXPECT_GE(rise, 10.0);
        // Where it is heard: the first moment, from 30 ms before, at which the band's
        // envelope (over a quarter of a millisecond) reaches a fifth of its peak after.
        const long smooth = std::max(1L, ms(0.25));
        auto envelope = [&](long i) {
            double sum = 0;
            for (long j = i; j < i + smooth; ++j) sum += std::fabs(high[j - from]);
            return sum / double(smooth);
        };
        double peak = 0;
        for (long i = at; i < at + ms(50); ++i) peak = std::max(peak, envelope(i));
        long onset = at - ms(30);
        while (onset < at + ms(50) && envelope(onset) < 0.2 * peak) ++onset;
        EXPECT_NEAR(double(onset - at) * 1000.0 / rate, 0.0, 2.0);
    }
}

}  // namespace
