#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/storyboard.h"
#include "capture_fixture.h"
#include "platform/draw.h"
#include "platform/sdl/text.h"

namespace fs = std::filesystem;
using capture_fixture::ShowDir;

namespace {

bool parse(std::vector<const char*> args, CaptureOptions& o, std::string& error)
{
    return parse_capture_options(static_cast<int>(args.size()), args.data(), o, error);
}

// Runs capture_main and returns its status and what it printed on stderr.
int run_main(std::vector<const char*> args, std::string& err)
{
    args.insert(args.begin(), "zorvane-capture");
    testing::internal::CaptureStderr();
    const int status = capture_main(static_cast<int>(args.size()), args.data());
    err = testing::internal::GetCapturedStderr();
    return status;
}

// Runs a shell command and returns its exit status.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(CaptureClock, FramesAreWholeMillisecondsAtSixtyPerSecond)
{
    struct Case { long long n; int clock; };
    const Case cases[] = {{0, 0}, {1, 16}, {2, 33}, {3, 50}, {59, 983}, {60, 1000}, {61, 1016},
                          {206, 3433}, {13331, 222183}, {13332, 222200}};
    for (const Case& c : cases) EXPECT_EQ(frame_clock(c.n), c.clock) << "frame " << c.n;

    EXPECT_EQ(CAPTURE_FRAMES, 13332);
    EXPECT_EQ(first_frame_at(SHOW_END_MS), 13332);
    EXPECT_LT(frame_clock(CAPTURE_FRAMES - 1), SHOW_END_MS);
    // first_frame_at is the least n whose clock reaches ms, for every ms of the show.
    for (int ms = 0; ms <= SHOW_END_MS; ++ms) {
        const int n = first_frame_at(ms);
        ASSERT_GE(frame_clock(n), ms) << ms;
        ASSERT_TRUE(n == 0 || frame_clock(n - 1) < ms) << ms;
    }
}

TEST(CaptureOptions, GoodArgumentsFillTheOptions)
{
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error)) << error;
    EXPECT_FALSE(o.has_seed);
    EXPECT_EQ(o.from_ms, 0);
    EXPECT_EQ(o.to_ms, SHOW_END_MS);
    EXPECT_EQ(o.every, 1);
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
    EXPECT_EQ(o.supersample, 1);
    EXPECT_TRUE(o.png_dir.empty() && o.video.empty() && o.sheet.empty() && o.assets_dir.empty());
    EXPECT_FALSE(o.raw);

    ASSERT_TRUE(parse({"--seed", "18446744073709551615", "--from", "3429", "--to=17143", "--every", "4", "--png",
                       "out", "--raw", "--video", "show.mp4", "--sheet=board.png", "--assets", "elsewhere"},
                      o, error))
        << error;
    EXPECT_TRUE(o.has_seed);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.from_ms, 3429);
    EXPECT_EQ(o.to_ms, 17143);
    EXPECT_EQ(o.every, 4);
    EXPECT_EQ(o.png_dir, "out");
    EXPECT_TRUE(o.raw);
    EXPECT_EQ(o.video, "show.mp4");
    EXPECT_EQ(o.sheet, "board.png");
    EXPECT_EQ(o.assets_dir, "elsewhere");

    // Sizes and supersampling at and inside their limits.
    struct SizeCase { std::vector<const char*> args; int width, height, supersample; };
    const SizeCase sizes[] = {
        {{"--size", "3840x2160"}, 3840, 2160, 1},
        {{"--size=7680x4320", "--supersample", "4"}, 7680, 4320, 4},
        {{"--size", "16x16", "--supersample=2"}, 16, 16, 2},
        {{"--size", "1280X1024"}, 1280, 1024, 1},
        {{"--size", "1919x1079", "--png", "out"}, 1919, 1079, 1},  // odd sizes are fine without --video
        {{"--size", "3840x2160", "--video", "v.mp4"}, 3840, 2160, 1},
    };
    for (const SizeCase& c : sizes) {
        CaptureOptions s;
        ASSERT_TRUE(parse(c.args, s, error)) << c.args[1] << ": " << error;
        EXPECT_EQ(s.width, c.width) << c.args[1];
        EXPECT_EQ(s.height, c.height) << c.args[1];
        EXPECT_EQ(s.supersample, c.supersample) << c.args[1];
    }

    // A range that holds no frame is fine where nothing uses it: no output, or only the
    // storyboard. One frame is enough for the frame outputs.
    const std::vector<const char*> fine[] = {
        {"--from", "5000", "--to", "5000"},
        {"--from", "5000", "--to", "5000", "--sheet", "board.png"},
        {"--from", "5000", "--to", "5017", "--every", "300", "--raw"},  // frame 300 only
        {"--from", "222183", "--png", "out"},                            // the last frame, 13331
    };
    for (const auto& args : fine) EXPECT_TRUE(parse(args, o, error)) << args[1] << " " << args[3] << ": " << error;
    const WrittenFrames last = written_frames(o);
    EXPECT_EQ(last.first, 13331);
    EXPECT_EQ(last.end, 13332);
}

// Every bad argument is one line and status 2, before anything is loaded or stepped: the
// cases run in a directory without assets/, where a run that went on would fail with
// status 1 on the first picture.
TEST(CaptureOptions, BadArgumentsGiveOneLineAndStatusTwo)
{
    const fs::path old = fs::current_path();
    const fs::path tmp = fs::temp_directory_path() / ("zorvane-capture-opts-" + std::to_string(getpid()));
    fs::create_directories(tmp / "a_dir");
    fs::current_path(tmp);
    std::ofstream("a_file") << "x";

    struct Case { std::vector<const char*> args; const char* says; };
    const Case cases[] = {
        {{"--frames"}, "unknown option '--frames'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--raw=1"}, "--raw takes no value, got '--raw=1'"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--seed", "12ab"}, "--seed needs a whole number"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed needs a whole number"},
        {{"--from", ""}, "--from needs a whole number"},
        {{"--from", "1.5"}, "--from needs a whole number"},
        {{"--to", "222201"}, "--to needs a whole number"},
        {{"--every", "0"}, "--every needs a whole number"},
        {{"--every"}, "--every needs a value"},
        {{"--from", "6000", "--to", "5000"}, "--from 6000 lies after --to 5000"},
        {{"--size", "4k"}, "--size needs WIDTHxHEIGHT, from 16x16 to 7680x4320 (e.g. 3840x2160), got '4k'"},
        {{"--size", "1920x"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "x1080"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x1080x2"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "-1920x1080"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "15x16"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "16x15"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "7681x4320"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "7680x4321"}, "--size needs WIDTHxHEIGHT"},
        {{"--size"}, "--size needs a value"},
        {{"--supersample", "0"}, "--supersample needs a whole number from 1 to 4, got '0'"},
        {{"--supersample", "5"}, "--supersample needs a whole number from 1 to 4"},
        {{"--supersample", "2.0"}, "--supersample needs a whole number"},
        {{"--video", "v.mp4", "--size", "1919x1080"}, "--video needs an even width and height, got --size 1919x1080"},
        {{"--size", "1920x1081", "--video", "v.mp4"}, "--video needs an even width and height"},
        {{"--from", "5000", "--to", "5000", "--video", "v.mp4"}, "no frame to write for --video"},
        {{"--from", "5000", "--to", "5000", "--png", "out"}, "no frame to write for --png"},
        {{"--from", "5000", "--to", "5017", "--every", "1000", "--raw"}, "no frame to write for --raw"},
        {{"--from", "222184", "--png", "out"}, "no frame to write for --png"},  // past the last frame
        {{"--assets", ""}, "--assets needs a non-empty path"},
        {{"--assets", "nowhere"}, "--assets nowhere: no such directory"},
        {{"--assets", "a_file"}, "--assets a_file: not a directory"},
        {{"--png", ""}, "--png needs a non-empty path"},
        {{"--png", "a_file/frames"}, "cannot make directory"},
        {{"--sheet", "no_such_dir/board.png"}, "no directory"},
        {{"--sheet", "a_dir"}, "--sheet a_dir: is a directory"},
        {{"--video", "a_dir"}, "--video a_dir: is a directory"},
        {{"--video", "/proc/show.mp4"}, "cannot write to directory '/proc'"},
        {{"--png", "out", "--sheet", "a_dir"}, "--sheet a_dir: is a directory"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run_main(c.args, err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.rfind("zorvane-capture: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // Nothing half-done: no failed case made the PNG directory.
    EXPECT_FALSE(fs::exists("out"));
    fs::current_path(old);
    fs::remove_all(tmp);
}

TEST(CaptureAveraging, EachOutputPixelIsTheRoundedMeanOfItsBlock)
{
    auto argb = [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return a << 24 | r << 16 | g << 8 | b;
    };
    struct Case {
        int n, out_w, out_h, big_w, big_h;
        std::vector<std::uint32_t> big;   // big_w x big_h, row by row
        std::vector<std::uint32_t> want;  // out_w x out_h
    };
    const Case cases[] = {
        // Four 2x2 blocks: halves round up, each channel on its own, alpha ignored.
        {2, 2, 2, 4, 4,
         {argb(255, 0, 1, 255), argb(255, 0, 1, 255), argb(0, 10, 0, 7), argb(0, 20, 0, 7),
          argb(255, 0, 0, 255), argb(0, 1, 0, 254), argb(0, 30, 0, 7), argb(0, 40, 3, 7),
          argb(9, 200, 100, 0), argb(9, 200, 101, 0), argb(0, 255, 255, 255), argb(0, 255, 255, 255),
          argb(9, 200, 100, 0), argb(9, 200, 101, 0), argb(0, 255, 255, 255), argb(0, 255, 255, 255)},
         {argb(255, 0, 1, 255), argb(255, 25, 1, 7), argb(255, 200, 101, 0), argb(255, 255, 255, 255)}},
        // One 3x3 block in a 4x4 frame: the last row and column lie outside it.
        {3, 1, 1, 4, 4,
         {argb(255, 0, 1, 1), argb(255, 1, 1, 1), argb(255, 2, 1, 1), argb(255, 255, 255, 255),
          argb(255, 3, 1, 1), argb(255, 4, 1, 0), argb(255, 5, 0, 0), argb(255, 255, 255, 255),
          argb(255, 6, 0, 0), argb(255, 7, 0, 0), argb(255, 8, 0, 0), argb(255, 255, 255, 255),
          argb(255, 255, 255, 255), argb(255, 255, 255, 255), argb(255, 255, 255, 255), argb(255, 255, 255, 255)},
         {argb(255, 4, 1, 0)}},  // 36/9; 5/9 rounds up; 4/9 rounds down
        // One 4x4 block: 127.5 rounds up, 16 x 255 stays 255, 15/16 rounds up.
        {4, 1, 1, 4, 4,
         {argb(255, 255, 255, 15), argb(255, 255, 255, 0), argb(255, 255, 255, 0), argb(255, 255, 255, 0),
          argb(255, 255, 255, 0), argb(255, 255, 255, 0), argb(255, 255, 255, 0), argb(255, 255, 255, 0),
          argb(255, 0, 255, 0), argb(255, 0, 255, 0), argb(255, 0, 255, 0), argb(255, 0, 255, 0),
          argb(255, 0, 255, 0), argb(255, 0, 255, 0), argb(255, 0, 255, 0), argb(255, 0, 255, 0)},
         {argb(255, 128, 255, 1)}},
    };
    for (const Case& c : cases) {
        Frame big = make_frame(c.big_w, c.big_h);
        for (int y = 0; y < c.big_h; ++y)
            for (int x = 0; x < c.big_w; ++x) pixel_at(big.surface, x, y) = c.big[std::size_t(y) * c.big_w + x];
        Frame out = make_frame(c.out_w, c.out_h);
        average_down(big.surface, c.n, out.surface);
        for (int y = 0; y < c.out_h; ++y)
            for (int x = 0; x < c.out_w; ++x)
                EXPECT_EQ(pixel_at(out.surface, x, y), c.want[std::size_t(y) * c.out_w + x])
                    << "n=" << c.n << " at " << x << "," << y << std::hex << " got " << pixel_at(out.surface, x, y);
    }
}

TEST(CaptureRun, WritesOnlyTheSelectedFramesAndTimesEachSegment)
{
    ShowDir show;
    CaptureOptions o;
    o.seed = 5;
    o.from_ms = 3400;  // segment 0 ends at 3429: frames 204 to 205, then segment 1
    o.to_ms = 3500;
    o.every = 3;
    o.png_dir = "frames";
    std::string error;
    ASSERT_TRUE(prepare_capture_outputs(o, error)) << error;
    std::vector<int> seen;
    CaptureStats st;
    ASSERT_TRUE(run_capture(o, st, error, [&](int n, const Surface&, std::string&) {
        seen.push_back(n);
        return true;
    })) << error;

    // Clocks 3400 to 3499 are frames 204 to 209; multiples of 3 among them: 204, 207.
    EXPECT_EQ(seen, (std::vector<int>{204, 207}));
    EXPECT_EQ(st.frames_written, 2);
    EXPECT_EQ(st.frames_stepped, 210);  // every frame from 0, none past the range
    EXPECT_EQ(st.seed, 5u);
    EXPECT_EQ(st.segments[0].frames, first_frame_at(3429));
    EXPECT_EQ(st.segments[1].frames, 210 - first_frame_at(3429));
    EXPECT_GE(st.segments[0].worst_s * st.segments[0].frames, st.segments[0].total_s);
    EXPECT_TRUE(fs::exists("frames/frame_000204.png"));
    EXPECT_TRUE(fs::exists("frames/frame_000207.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator("frames"), fs::directory_iterator()), 2);

    const std::string summary = capture_summary(st);
    EXPECT_NE(summary.find("seed 5, 210 frames stepped, 2 written"), std::string::npos) << summary;
    EXPECT_NE(summary.find("frames/s, 1920x1080\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("worst ms"), std::string::npos) << summary;
}

// A supersampled run draws at N times the size and averages down: its frames are those
// of a run at N times the size, averaged. The flash grey of frame 206 fills the corner.
TEST(CaptureRun, SupersampledFramesAreTheLargerFramesAveraged)
{
    ShowDir show;
    const std::vector<int> frames = {206, 1050};  // the flash, then stars and a logo
    auto capture = [&](int w, int h, int ss) {
        CaptureOptions o;
        o.seed = 9;
        o.width = w;
        o.height = h;
        o.supersample = ss;
        o.to_ms = frame_clock(frames.back()) + 1;
        std::map<int, Frame> kept;
        CaptureStats st;
        std::string error;
        EXPECT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
            EXPECT_EQ(s.width, w);
            EXPECT_EQ(s.height, h);
            if (std::find(frames.begin(), frames.end(), n) == frames.end()) return true;
            Frame copy = make_frame(s.width, s.height);
            for (int y = 0; y < s.height; ++y) std::copy_n(pixel_row(s, y), s.width, pixel_row(copy.surface, y));
            kept.emplace(n, std::move(copy));
            return true;
        })) << error;
        return kept;
    };
    const auto big = capture(640, 360, 1);
    const auto small = capture(320, 180, 2);
    ASSERT_EQ(big.size(), frames.size());
    ASSERT_EQ(small.size(), frames.size());
    for (int n : frames) {
        Frame want = make_frame(320, 180);
        average_down(big.at(n).surface, 2, want.surface);
        EXPECT_TRUE(want.data == small.at(n).data) << "frame " << n;
    }
    EXPECT_EQ(unpack_rgb(pixel_at(small.at(206).surface, 0, 0)), (Rgb{155, 155, 155}));
    EXPECT_NE(capture_fixture::frame_hash(small.at(206).surface), capture_fixture::frame_hash(small.at(1050).surface));
}

// --assets reads the pictures from another directory, whatever the working directory.
TEST(CaptureRun, ReadsAssetsFromAnotherDirectory)
{
    ShowDir show;
    const fs::path elsewhere = show.dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);  // no assets/ here

    CaptureOptions o;
    o.seed = 3;
    o.from_ms = 3433;  // frame 206: the first logo image over the middle
    o.to_ms = 3434;
    o.assets_dir = (show.dir / "assets").string();
    CaptureStats st;
    std::string error;
    Rgb middle{};
    ASSERT_TRUE(run_capture(o, st, error, [&](int, const Surface& s, std::string&) {
        middle = unpack_rgb(pixel_at(s, 960, 540));
        return true;
    })) << error;
    EXPECT_EQ(st.frames_written, 1);
    EXPECT_EQ(middle, capture_fixture::logo_colour(1));

    // The command line, with a relative directory; then without it, the default again.
    std::string err;
    EXPECT_EQ(run_main({"--seed", "3", "--assets", "../assets", "--from", "3433", "--to", "3434", "--png", "out"}, err),
              0)
        << err;
    EXPECT_TRUE(fs::exists("out/frame_000206.png"));
    EXPECT_EQ(run_main({"--seed", "3", "--from", "3433", "--to", "3434", "--png", "out"}, err), 1);
    EXPECT_NE(err.find((elsewhere / "assets" / "kwetlo01.png").string()), std::string::npos) << err;
}

TEST(CaptureRun, MissingPicturesFailWithTheFileName)
{
    const fs::path old = fs::current_path();
    const fs::path empty = fs::temp_directory_path() / ("zorvane-capture-empty-" + std::to_string(getpid()));
    fs::create_directories(empty);
    fs::current_path(empty);
    std::string err;
    const int status = run_main({"--seed", "1"}, err);
    fs::current_path(old);
    fs::remove_all(empty);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("assets/kwetlo01.png"), std::string::npos) << err;
}

// Thumbnails average the design frame's share of a frame of any size, bars left out.
TEST(Storyboard, ThumbnailsShowTheViewOfAnyFrameSize)
{
    struct Case {
        const char* name;
        Frame frame;
        int period;  // the pattern repeats every `period` pixels; 0: plain grey 100 in the view
        std::uint8_t want;
    };
    Case cases[] = {
        {"1920x1080, 6x6 blocks", make_frame(1920, 1080), 6, 28},      // 10 * 2.5 + 2.5 = 27.5
        {"3840x2160, 12x12 blocks", make_show_frame(3840, 2160), 12, 61},  // 10 * 5.5 + 5.5 = 60.5
        {"1280x1024, bars above and below", make_show_frame(1280, 1024), 0, 100},
        {"2560x1080, bars left and right", make_show_frame(2560, 1080), 0, 100},
    };
    for (Case& c : cases) {
        Surface& s = c.frame.surface;
        const int vw = static_cast<int>(std::lround(1920 * s.view_scale));
        const int vh = static_cast<int>(std::lround(1080 * s.view_scale));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int u = x - s.view_x, v = y - s.view_y;
                const bool bar = u < 0 || v < 0 || u >= vw || v >= vh;
                const int r = c.period ? (u % c.period) * 10 + v % c.period : 100;
                pixel_at(s, x, y) = bar ? 0xFFFFFFFFu : pack_rgb({std::uint8_t(r), std::uint8_t(r), 0});
            }
        Storyboard board = make_storyboard();
        storyboard_take(board, 5, s);
        const std::uint32_t* thumb = board.thumbs.data() + std::size_t(5) * THUMB_W * THUMB_H;
        int wrong = 0;
        for (int i = 0; i < THUMB_W * THUMB_H; ++i) wrong += thumb[i] != pack_rgb({c.want, c.want, 0});
        EXPECT_EQ(wrong, 0) << c.name << ": first pixel " << std::hex << thumb[0];
        EXPECT_EQ(board.thumbs[0], 0xFF000000u) << c.name << ": another segment's thumbnail changed";
    }
}

namespace {

// The label band under segment 0's thumbnail of a storyboard written with the font as set.
struct LabelBand {
    int background = 0, plain = 0, blended = 0;
};

LabelBand storyboard_labels(const std::string& path)
{
    CaptureOptions o;
    o.seed = 1;
    Storyboard board = make_storyboard();
    std::string error;
    EXPECT_TRUE(write_storyboard(board, o, path, error)) << error;
    Picture png;
    EXPECT_TRUE(load_picture(path, false, png, error)) << error;
    Frame back = make_frame(picture_width(png), picture_height(png));
    blit_picture(back.surface, png, 0, 0);
    free_picture(png);
    int x = 0, y = 0;
    storyboard_cell(0, x, y);
    LabelBand band;
    for (int py = y + THUMB_H + 2; py < y + THUMB_H + 30; ++py)
        for (int px = x; px < x + THUMB_W; ++px) {
            const Rgb c = unpack_rgb(pixel_at(back.surface, px, py));
            if (c == Rgb{20, 20, 24}) ++band.background;
            else if (c == Rgb{210, 210, 210} || c == Rgb{150, 150, 156}) ++band.plain;
            else ++band.blended;
        }
    return band;
}

}  // namespace

TEST(Storyboard, LabelsInTheFontOrInBlockLettersWithoutIt)
{
    const fs::path dir = fs::temp_directory_path() / ("zorvane-board-" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (text_available(15)) {
        const LabelBand font = storyboard_labels((dir / "font.png").string());
        EXPECT_GT(font.blended, 50) << "antialiased edges";
        EXPECT_GT(font.plain, 20) << "solid strokes";
    }
    set_text_font("/nonexistent/font.ttf");
    const LabelBand blocks = storyboard_labels((dir / "blocks.png").string());
    set_text_font(DEFAULT_TEXT_FONT);
    EXPECT_EQ(blocks.blended, 0);
    EXPECT_GT(blocks.plain, 100);
    fs::remove_all(dir);
}

TEST(Text, DrawsBlendedTextInsideItsBox)
{
    if (!text_available(20)) GTEST_SKIP() << DEFAULT_TEXT_FONT << " is missing";
    const int w = text_width("Hg", 20);
    EXPECT_GT(w, 10);
    EXPECT_GT(text_width("HgHg", 20), w);

    struct Case { int x, y; };
    const Case cases[] = {{10, 5}, {-8, -8}, {110, 30}};  // inside, off the top left, off the bottom right
    for (const Case& c : cases) {
        Frame f = make_frame(120, 40);
        fill(f.surface, {0, 0, 255});
        ASSERT_TRUE(draw_text(f.surface, c.x, c.y, "Hg", 20, {255, 0, 0}));
        int red = 0, mixed = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                const Rgb p = unpack_rgb(pixel_at(f.surface, x, y));
                if (p == Rgb{0, 0, 255}) continue;
                if (x < c.x || x >= c.x + w || y < c.y || y >= c.y + 30) ++outside;
                if (p == Rgb{255, 0, 0}) ++red;
                else if (p.g == 0 && p.r + p.b >= 254 && p.r + p.b <= 256) ++mixed;  // red over blue by coverage
                else ADD_FAILURE() << "pixel " << x << "," << y << " is not red over blue";
            }
        EXPECT_EQ(outside, 0) << c.x << "," << c.y;
        EXPECT_GT(red, 0) << c.x << "," << c.y;
        EXPECT_GT(mixed, 0) << c.x << "," << c.y;
    }
}

TEST(Text, WithoutTheFontDrawsNothing)
{
    set_text_font("/nonexistent/font.ttf");
    Frame f = make_frame(60, 20);
    fill(f.surface, {1, 2, 3});
    const std::vector<std::uint32_t> before = f.data;
    EXPECT_FALSE(text_available(15));
    EXPECT_FALSE(draw_text(f.surface, 0, 0, "Hg", 15, {255, 255, 255}));
    EXPECT_EQ(text_width("Hg", 15), -1);
    set_text_font(DEFAULT_TEXT_FONT);
    EXPECT_TRUE(f.data == before);
}

// The built program itself: its exit status, its PNG frames and its raw frames.
TEST(CaptureProgram, RunsFromTheCommandLine)
{
    const std::string bin = ZORVANE_BINARY_DIR "/zorvane-capture";
    ASSERT_TRUE(fs::exists(bin));
    ShowDir show;
    EXPECT_EQ(shell(bin + " --bogus 2> err.txt"), 2);
    EXPECT_EQ(slurp("err.txt"), "zorvane-capture: unknown option '--bogus'\n");

    // Frames 206 and 207 (clocks 3433 and 3450) open segment 1: the flash grey, and the
    // first logo image over the middle of the frame.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3429 --to 3460 --png out 2> err.txt"), 0) << slurp("err.txt");
    EXPECT_TRUE(fs::exists("out/frame_000206.png"));
    EXPECT_TRUE(fs::exists("out/frame_000207.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 2);
    const std::string err = slurp("err.txt");
    EXPECT_NE(err.find("208 frames stepped, 2 written"), std::string::npos) << err;

    Picture png;
    std::string error;
    ASSERT_TRUE(load_picture("out/frame_000206.png", false, png, error)) << error;
    Frame back = make_frame(picture_width(png), picture_height(png));
    blit_picture(back.surface, png, 0, 0);
    free_picture(png);
    ASSERT_EQ(back.surface.width, FRAME_WIDTH);
    ASSERT_EQ(back.surface.height, FRAME_HEIGHT);
    EXPECT_EQ(unpack_rgb(pixel_at(back.surface, 960, 540)), capture_fixture::logo_colour(1));
    int grey = 0;
    for (int y = 0; y < FRAME_HEIGHT; y += 10)
        for (int x = 0; x < FRAME_WIDTH; x += 10) grey += unpack_rgb(pixel_at(back.surface, x, y)) == Rgb{155, 155, 155};
    EXPECT_GT(grey, 108 * 192 / 2);

    // Raw frames are bgra bytes, one whole frame after another: frames 204 (black) and 206.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3400 --to 3460 --every 2 --raw > raw.bin 2> err.txt"), 0)
        << slurp("err.txt");
    const std::string raw = slurp("raw.bin");
    const std::size_t frame_bytes = std::size_t(FRAME_WIDTH) * FRAME_HEIGHT * 4;
    ASSERT_EQ(raw.size(), 2 * frame_bytes);
    EXPECT_EQ(raw.substr(0, 8), std::string("\0\0\0\xff\0\0\0\xff", 8));
    const std::size_t at = frame_bytes + (std::size_t(540) * FRAME_WIDTH + 960) * 4;
    const Rgb want = capture_fixture::logo_colour(1);
    EXPECT_EQ(std::uint8_t(raw[at]), want.b);
    EXPECT_EQ(std::uint8_t(raw[at + 1]), want.g);
    EXPECT_EQ(std::uint8_t(raw[at + 2]), want.r);

    // Other sizes: the raw frames and the PNG files have the size asked for.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3400 --to 3460 --every 2 --size 320x180 --supersample 2 --raw > raw.bin"
                          " 2> err.txt"),
              0)
        << slurp("err.txt");
    EXPECT_EQ(slurp("raw.bin").size(), 2u * 320 * 180 * 4);
    EXPECT_NE(slurp("err.txt").find("320x180 drawn at 640x360"), std::string::npos) << slurp("err.txt");
    ASSERT_EQ(shell(bin + " --seed 3 --from 3433 --to 3434 --size 1000x50 --png small 2> err.txt"), 0)
        << slurp("err.txt");
    ASSERT_TRUE(load_picture("small/frame_000206.png", false, png, error)) << error;
    EXPECT_EQ(picture_width(png), 1000);
    EXPECT_EQ(picture_height(png), 50);
    free_picture(png);
}

TEST(CaptureProgram, EncodesAVideoWithTheTrack)
{
    if (shell("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string bin = ZORVANE_BINARY_DIR "/zorvane-capture";
    ShowDir show;
    ASSERT_EQ(shell("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=10 "
                    "assets/kwetlo_zorvane.mp3"),
              0);
    // Half a second from the start of segment 1, the track cut to start with it.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3429 --to 3929 --video show.mp4 2> err.txt"), 0) << slurp("err.txt");
    ASSERT_EQ(shell("ffprobe -v error -show_entries stream=codec_name,pix_fmt,avg_frame_rate,width,height "
                    "-of csv=p=0 show.mp4 > probe.txt"),
              0);
    const std::string probe = slurp("probe.txt");
    EXPECT_NE(probe.find("h264,1920,1080,yuv420p,60/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac"), std::string::npos) << probe;

    ASSERT_EQ(shell(bin + " --seed 3 --from 3429 --to 3529 --size 640x360 --video small.mp4 2> err.txt"), 0)
        << slurp("err.txt");
    ASSERT_EQ(shell("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 small.mp4 "
                    "> probe.txt"),
              0);
    EXPECT_EQ(slurp("probe.txt"), "640,360\n");

    // Without ffmpeg on the PATH the error says so.
    EXPECT_EQ(shell("PATH=/nonexistent " + bin + " --seed 3 --from 3429 --to 3500 --video v.mp4 2> err.txt"), 1);
    EXPECT_NE(slurp("err.txt").find("ffmpeg, which is not on the PATH"), std::string::npos) << slurp("err.txt");
}
