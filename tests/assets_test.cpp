// The committed pictures and track, loaded as the show loads them: every file decodes,
// has the show's sizes, and carries alpha where the show blends it.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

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

// A bad asset stops the show before the music starts, with one line naming the file.
// The loaders are where each refusal comes from: every file missing, an empty, truncated
// or garbage picture, and an empty or garbage track. Stand-ins of 8x8 pixels keep it
// quick; the track is the committed one.
TEST(AssetLoading, EachBadFileIsRefusedByName)
{
    const std::filesystem::path source = ZORVANE_SOURCE_DIR "/assets";
    std::vector<std::string> files;
    for (const char* stem : {"kwetlo", "zorvane"})
        for (int i = 1; i <= 5; ++i) files.push_back(stem + std::string("0") + std::to_string(i) + ".png");
    files.push_back("face01.png");
    files.push_back("end01.png");
    const std::string track = "kwetlo_zorvane.mp3";

    char tmpl[] = "/tmp/zorvane-assets-XXXXXX";
    const std::filesystem::path root = mkdtemp(tmpl);
    const std::filesystem::path good = root / "good", run = root / "run";
    std::filesystem::create_directories(good);
    const std::vector<std::uint32_t> px(64, 0x80C0A060u);
    std::string error;
    for (const std::string& f : files) ASSERT_TRUE(save_png_argb(px.data(), 8, 8, (good / f).string(), error)) << error;
    std::filesystem::copy_file(source / track, good / track);
    std::string garbage(5000, '\0');
    std::uint32_t state = 12345;
    for (char& c : garbage) c = char((state = state * 1664525u + 1013904223u) >> 24);

    enum class Bad { none, missing, empty, truncated, garbage, no_dir };
    struct Case { std::string file; Bad bad; };
    std::vector<Case> cases = {{"", Bad::none}, {"", Bad::no_dir}};
    for (const std::string& f : files) cases.push_back({f, Bad::missing});
    cases.push_back({track, Bad::missing});
    for (Bad b : {Bad::empty, Bad::truncated, Bad::garbage}) cases.push_back({"zorvane03.png", b});
    // A cut track is not refused: the decoder plays what is left.
    for (Bad b : {Bad::empty, Bad::garbage}) cases.push_back({track, b});

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(open_audio(error)) << error;
    Frame frame = make_frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " case " + std::to_string(int(c.bad)));
        std::filesystem::remove_all(run);
        std::filesystem::copy(good, run);
        const std::filesystem::path path = run / c.file;
        std::string whole;
        if (c.bad == Bad::truncated) {
            std::ifstream in(path, std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(in), {});
        }
        switch (c.bad) {
        case Bad::none: break;
        case Bad::no_dir: std::filesystem::remove_all(run); break;
        case Bad::missing: std::filesystem::remove(path); break;
        case Bad::empty: std::ofstream(path, std::ios::binary | std::ios::trunc); break;
        case Bad::truncated: std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 3); break;
        case Bad::garbage: std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage; break;
        }
        ShowPictures pictures;
        error.clear();
        const bool pictures_ok = load_show_pictures(run.string(), pictures, frame.surface, error);
        if (pictures_ok) free_show_pictures(pictures);
        const bool track_ok = pictures_ok && load_music(asset_path(run.string(), track), error);
        if (c.bad == Bad::none) {
            EXPECT_TRUE(track_ok) << error;
            continue;
        }
        EXPECT_FALSE(track_ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        if (c.file == track) {
            EXPECT_TRUE(pictures_ok) << error;
        } else {
            // The first file it could not read is named, with its full path.
            EXPECT_FALSE(pictures_ok);
            const std::string named = (run / (c.bad == Bad::no_dir ? files[0] : c.file)).string();
            EXPECT_NE(error.find("cannot load " + named + ": "), std::string::npos) << error;
        }
    }
    close_audio();
    std::filesystem::remove_all(root);
}

// The final chord has faded before the show stops at 222200 ms: from 222050 ms the
// track is silent, so the show never cuts a sound off.
TEST(AssetsTrack, IsSilentBeforeTheShowEnds)
{
    capture_fixture::InSourceDir here;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(open_audio(error)) << error;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    Mix_Chunk* chunk = Mix_LoadWAV(asset_path("", "kwetlo_zorvane.mp3").c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const Sint16* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
    const long frames = long(chunk->alen) / (2L * channels);
    const long from = long(222.05 * rate), to = std::min(frames, long(SHOW_END_MS / 1000.0 * rate));
    double sum = 0;
    for (long i = from * channels; i < to * channels; ++i) sum += double(samples[i]) * samples[i];
    Mix_FreeChunk(chunk);
    close_audio();
    ASSERT_GT(to, from);
    const double rms = std::sqrt(sum / double((to - from) * channels)) / 32768.0;
    EXPECT_LE(20.0 * std::log10(std::max(rms, 1e-12)), -50.0);
}

// Every flash lands on a mark of the track: from each flash segment's first millisecond
// the top octaves rise at least 10 dB (the 150 ms after it against the 400 ms before),
// and the rise begins within 2 ms of the segment's start.
TEST(AssetsTrack, EveryFlashLandsOnAMark)
{
    capture_fixture::InSourceDir here;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(open_audio(error)) << error;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    Mix_Chunk* chunk = Mix_LoadWAV(asset_path("", "kwetlo_zorvane.mp3").c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const Sint16* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
    const long frames = long(chunk->alen) / (2L * channels);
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
    Mix_FreeChunk(chunk);
    close_audio();
}

}  // namespace
