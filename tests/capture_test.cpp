#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/encoder.h"
#include "capture/storyboard.h"
#include "capture_fixture.h"
#include "pixels/draw.h"
#include "platform/picture_file.h"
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
    fs::create_directories(tmp / "a_dir.mp4");
    fs::create_directories(tmp / "frames");
    fs::current_path(tmp);
    std::ofstream("a_file") << "x";
    std::ofstream("made.mp4") << "a video made before";
    std::ofstream("frames/frame_000003.png") << "a frame made before";

    struct Case { std::vector<const char*> args; const char* says; };
    const Case cases[] = {
        {{"--frames"}, "unknown option '--frames'"},
        {{"-x"}, "unknown option '-x'"},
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
        {{"--png", "a_file/frames"}, "--png a_file/frames: cannot be made under '" },
        {{"--sheet", "no_such_dir/board.png"}, "no directory"},
        {{"--sheet", "a_dir"}, "--sheet a_dir: is a directory"},
        {{"--video", "a_dir.mp4"}, "--video a_dir.mp4: is a directory"},
        {{"--video", "v.webm"}, "--video v.webm: a .webm file cannot hold H.264 and AAC; name it .mp4, .m4v, .mov or .mkv"},
        {{"--video", "v"}, "--video v: ffmpeg takes the container from the name's ending, and it has none"},
        {{"--for-upload"}, "--for-upload is for --video, which is not given"},
        {{"--crf", "20", "--png", "out"}, "--crf is for --video, which is not given"},
        // What is there already is kept unless --overwrite says otherwise.
        {{"--video", "made.mp4"}, "--video made.mp4: the file exists; give --overwrite to replace it"},
        {{"--sheet", "a_file"}, "--sheet a_file: the file exists; give --overwrite to replace it"},
        {{"--png", "frames", "--to", "100"},
         "--png frames: frame_000003.png is there already; give --overwrite to replace the frames"},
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
    // Nothing half-done: no failed case made the PNG directory or touched a file.
    EXPECT_FALSE(fs::exists("out"));
    EXPECT_EQ(slurp("made.mp4"), "a video made before");
    EXPECT_EQ(slurp("a_file"), "x");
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
    // Only those are drawn; the frames between are stepped.
    EXPECT_EQ(seen, (std::vector<int>{204, 207}));
    EXPECT_EQ(st.frames_written, 2);
    EXPECT_EQ(st.frames_drawn, 2);
    EXPECT_EQ(st.seed, 5u);
    EXPECT_EQ(st.segments[0].frames, 1);  // 204
    EXPECT_EQ(st.segments[1].frames, 1);  // 207
    EXPECT_GE(st.segments[0].worst_s * st.segments[0].frames, st.segments[0].total_s);
    EXPECT_TRUE(fs::exists("frames/frame_000204.png"));
    EXPECT_TRUE(fs::exists("frames/frame_000207.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator("frames"), fs::directory_iterator()), 2);

    const std::string summary = capture_summary(st);
    EXPECT_NE(summary.find("seed 5, 2 frames drawn, 2 written"), std::string::npos) << summary;
    EXPECT_NE(summary.find("frames written/s, 1920x1080\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("worst ms"), std::string::npos) << summary;
}

namespace {

// The frames a small capture from from_ms to to_ms writes, every `every`-th, pixels by
// frame index from frame `keep` on; `drawn` gets how many it drew.
std::map<int, std::vector<std::uint32_t>> capture_frames(int from_ms, int to_ms, int every, int keep, int& drawn)
{
    CaptureOptions o;
    o.seed = 4;
    o.width = 192;
    o.height = 108;
    o.from_ms = from_ms;
    o.to_ms = to_ms;
    o.every = every;
    std::map<int, std::vector<std::uint32_t>> kept;
    CaptureStats st;
    std::string error;
    EXPECT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        if (n < keep) return true;
        std::vector<std::uint32_t>& px = kept[n];
        for (int y = 0; y < s.height; ++y) px.insert(px.end(), pixel_row(s, y), pixel_row(s, y) + s.width);
        return true;
    })) << error;
    drawn = st.frames_drawn;
    return kept;
}

}  // namespace

// A late range starts where a run drawing every frame from 0 would stand, without
// drawing the frames before it: the star zoom's second segment goes on from its first.
// Frames between those written are stepped, not drawn, and come out the same: across
// the second segment's start, its flash and the change of logo.
TEST(CaptureRun, LateRangeAndSkippedFramesMatchARunDrawingEveryFrame)
{
    ShowDir show;
    const int keep = 1000;  // clock 16666, in segment 1; segment 2 starts at frame 1029
    int drawn_all = 0, drawn_late = 0, drawn_some = 0;
    const auto all = capture_frames(0, 17701, 1, keep, drawn_all);
    const auto late = capture_frames(17660, 17701, 2, keep, drawn_late);  // frame 1060 is the first at or after it
    const auto some = capture_frames(0, 17701, 6, keep, drawn_some);      // 1002 to 1062, 1032 in the flash
    EXPECT_EQ(drawn_all, 1063);
    EXPECT_EQ(drawn_late, 2);
    EXPECT_EQ(drawn_some, 178);
    ASSERT_EQ(late.size(), 2u);
    ASSERT_EQ(some.size(), 11u);
    for (const auto* run : {&late, &some})
        for (const auto& [n, px] : *run) EXPECT_TRUE(all.at(n) == px) << "frame " << n;
}

// The gap at the end shows the frame before it: a run that writes frames in the gap
// draws that one too.
TEST(CaptureRun, FramesInTheGapDrawTheFrameBeforeIt)
{
    ShowDir show;
    int drawn = 0;
    const auto some = capture_frames(221900, 222200, 5, 0, drawn);  // 13315 to 13330; the gap from 13320
    EXPECT_EQ(some.size(), 4u);
    EXPECT_EQ(drawn, 5);  // and 13319
}

TEST(CaptureSummary, FramesPerSecondAreFramesWrittenOverTheWholeRun)
{
    CaptureStats st;
    st.seed = 2;
    st.frames_drawn = 6000;
    st.frames_written = 60;
    st.seconds = 4;
    EXPECT_EQ(capture_summary(st).rfind("zorvane-capture: seed 2, 6000 frames drawn, 60 written, 4.00 s, "
                                        "15.0 frames written/s, 1920x1080\n", 0), 0u) << capture_summary(st);
    // Writing nothing (the storyboard alone, or a timing run), the frames drawn.
    st.frames_written = 0;
    EXPECT_NE(capture_summary(st).find(", 1500.0 frames drawn/s"), std::string::npos) << capture_summary(st);
}

// What a run holds at its peak: its frames, the twelve decoded pictures (1920 x 1080 x 4
// bytes each, 99,532,800 in all), and the overlay that holds most once fitted to the
// drawn frame's view, with the rows of four floats that fitting its last picture takes.
TEST(CaptureMemory, TheFramesAndThePicturesMustFitTheMemoryAvailable)
{
    struct Case { int w, h, ss; unsigned long long frames, pictures, available; const char* says; };
    const Case cases[] = {
        // The view at scale 1: the five logos halved, 5 x 960 x 540 x 4, no scratch.
        {1920, 1080, 1, 8294400ull, 99532800ull + 10368000ull, 118195200ull, nullptr},  // exactly fits
        {1920, 1080, 1, 8294400ull, 99532800ull + 10368000ull, 118195199ull,
         "--size 1920x1080 needs 118 MB (8 MB for its frames, 110 MB for its pictures), more than the 118 MB"},
        // 15360 x 8640 drawn (scale 8), 3840 x 2160 averaged into; the five logos at
        // 7680 x 4320 and 7680 x 1080 x 16 bytes of scratch, as much as the face's
        // 15360 x 8640 and 15360 x 1080 x 16.
        {3840, 2160, 4, 564019200ull, 99532800ull + 663552000ull + 132710400ull, 2000000000ull, nullptr},
        // 30720 x 17280 drawn (scale 16): the logos at 15360 x 8640 hold the most.
        {7680, 4320, 4, 2256076800ull, 99532800ull + 2654208000ull + 265420800ull, 4300000000ull,
         "--size 7680x4320 --supersample 4 needs 5.3 GB (2.3 GB for its frames, 3.0 GB for its pictures), more than "
         "the 4.3 GB of memory available"},
        {7680, 4320, 4, 2256076800ull, 99532800ull + 2654208000ull + 265420800ull, 0, nullptr},  // unknown: the run finds out
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        o.width = c.w;
        o.height = c.h;
        o.supersample = c.ss;
        const CaptureMemory m = capture_memory(o);
        EXPECT_EQ(m.frames, c.frames) << c.w << "x" << c.h << " x" << c.ss;
        EXPECT_EQ(m.pictures, c.pictures) << c.w << "x" << c.h << " x" << c.ss;
        std::string error;
        EXPECT_EQ(capture_fits_memory(o, c.available, error), c.says == nullptr) << c.w << "x" << c.h << " x" << c.ss;
        if (c.says) {
            EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        }
    }
    EXPECT_GT(available_memory(), 0u);
}

// The video's settings: the default at a level that holds its rate (5.1 at 1080p60, and
// in proportion to the width at other sizes), kept to the level's buffer; the upload slower, in High
// profile, its segments at their own quality by x264's zones, which count the video's
// own frames. Segment 1 begins at frame 206 (3429 * 60 / 1000 = 205.7), 2 at 1029, 4 at
// 2675, 5 at 3498, 13 at 9669 and 14 at 10492.
TEST(CaptureVideo, SettingsFollowTheSizeAndTheSegments)
{
    struct Case { int w, h; bool upload; int crf; long long first, frames; const char* preset; const char* level;
                  int maxrate; const char* zones_start; const char* zones_has; };
    const Case cases[] = {
        {1920, 1080, false, 0, 0, 13332, "ultrafast", "5.1", 240000, "", ""},
        // Twice the width, twice the rate: 480,000 kbit/s.
        {3840, 2160, false, 0, 0, 13332, "ultrafast", "6.1", 480000, "", ""},
        // Four times: more than the highest level allows, which it is kept to.
        {7680, 4320, false, 0, 0, 13332, "ultrafast", "6.2", 800000, "", ""},
        // Half the width: 120,000 kbit/s, where the frames alone would need no more than 3.2.
        {960, 540, false, 0, 0, 13332, "ultrafast", "5", 135000, "", ""},
        {1920, 1080, true, 0, 0, 13332, "veryslow", "5.1", 300000, "0,205,crf=32/206,1028,crf=30/",
         "/2675,3497,crf=21/3498,4319,crf=32/" },
        {1920, 1080, true, 0, 0, 13332, "veryslow", "5.1", 300000, "0,205,crf=32/", "/9669,10491,crf=20/10492,11314,crf=23.5/"},
        // From frame 181 (--from 3010): segment 1 begins at the video's frame 25.
        {1920, 1080, true, 0, 181, 60, "veryslow", "5.1", 300000, "0,24,crf=32/25,59,crf=30", ""},
        // --crf moves every segment's quality with it.
        {1920, 1080, true, 24, 0, 13332, "veryslow", "5.1", 300000, "0,205,crf=36/", "/9669,10491,crf=24/"},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        o.width = c.w;
        o.height = c.h;
        o.for_upload = c.upload;
        if (c.crf) {
            o.crf = c.crf;
            o.crf_given = true;
        }
        const VideoSettings v = video_settings(o, c.first, c.frames);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.upload ? " upload" : ""));
        EXPECT_EQ(v.preset, c.preset);
        EXPECT_EQ(v.crf, c.crf ? c.crf : c.upload ? CAPTURE_UPLOAD_CRF : CAPTURE_DEFAULT_CRF);
        EXPECT_EQ(v.profile, c.upload ? "high" : "baseline");
        EXPECT_EQ(v.level, c.level);
        EXPECT_EQ(v.maxrate_kbps, c.maxrate);
        EXPECT_EQ(v.buffer_kbit, c.maxrate);
        EXPECT_EQ(v.zones.rfind(c.zones_start, 0), 0u) << v.zones;
        EXPECT_NE(v.zones.find(c.zones_has), std::string::npos) << v.zones;
        if (!c.upload) {
            EXPECT_EQ(v.zones, "");
        }
        const std::vector<std::string> args = x264_arguments(v);
        const auto at = std::find(args.begin(), args.end(), "-x264-params");
        EXPECT_EQ(at != args.end(), c.upload);
        if (at != args.end()) {
            EXPECT_EQ(*(at + 1), "zones=" + v.zones);
        }
    }
}

// A run fits the pictures of the segment it draws, as the live show fits them all.
TEST(CapturePictures, EachSegmentFitsOnlyItsOwnPictures)
{
    ShowDir show;
    const Frame frame = make_show_frame(960, 540);
    ShowPictures files, whole;
    std::string error;
    ASSERT_TRUE(load_show_files("", files, error)) << error;
    ASSERT_TRUE(load_show_pictures("", whole, frame.surface, error)) << error;
    EXPECT_EQ(picture_width(files.face01), 1920);

    // Which pictures a segment holds: kwetlo, zorvane, face, end.
    struct Case { int segment; bool kwetlo, zorvane, face, end; };
    const Case cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                          {2, false, true, false, false},  {3, false, false, false, false},
                          {6, false, false, true, false},  {16, false, false, false, true},
                          {-1, false, false, false, false}};
    for (const Case& c : cases) {
        ShowPictures view;
        fit_segment_pictures(files, c.segment, frame.surface, view);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(picture_width(view.kwetlo[i]) > 0, c.kwetlo) << "segment " << c.segment;
            EXPECT_EQ(picture_width(view.zorvane[i]) > 0, c.zorvane) << "segment " << c.segment;
        }
        EXPECT_EQ(picture_width(view.face01) > 0, c.face) << "segment " << c.segment;
        EXPECT_EQ(picture_width(view.end01) > 0, c.end) << "segment " << c.segment;
        // The same pictures as the live show's, pixel for pixel: half size for the logos.
        if (c.kwetlo) {
            EXPECT_EQ(picture_width(view.kwetlo[2]), 480);
            EXPECT_TRUE(picture_pixels(view.kwetlo[2]) == picture_pixels(whole.kwetlo[2]));
        }
        if (c.face) {
            EXPECT_TRUE(picture_pixels(view.face01) == picture_pixels(whole.face01));
        }
        if (c.end) {
            EXPECT_TRUE(picture_pixels(view.end01) == picture_pixels(whole.end01));
        }
        free_segment_pictures(view, c.segment);
        EXPECT_EQ(picture_width(view.kwetlo[0]) + picture_width(view.zorvane[0]) + picture_width(view.face01) +
                      picture_width(view.end01),
                  0)
            << "segment " << c.segment;
    }
    free_show_pictures(files);
    free_show_pictures(whole);
}

// A supersampled run draws at N times the size and averages down: its frames are those
// of a run at N times the size, averaged. The flash grey of frame 206 fills the corner.
TEST(CaptureRun, SupersampledFramesAreTheLargerFramesAveraged)
{
    ShowDir show;
    const std::vector<int> frames = {206, 824};  // the flash, then stars and a logo
    auto capture = [&](int w, int h, int ss) {
        CaptureOptions o;
        o.seed = 9;
        o.width = w;
        o.height = h;
        o.supersample = ss;
        o.to_ms = 13734;  // frame 824's clock is 13733
        o.every = 206;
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
    EXPECT_NE(capture_fixture::frame_hash(small.at(206).surface), capture_fixture::frame_hash(small.at(824).surface));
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
    EXPECT_EQ(run_main({"--seed", "3", "--from", "3433", "--to", "3434", "--png", "out", "--overwrite"}, err), 1);
    EXPECT_NE(err.find((elsewhere / "assets" / "kwetlo01.png").string()), std::string::npos) << err;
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
    // The font comes with the packages the build installs.
    ASSERT_TRUE(text_available(15)) << DEFAULT_TEXT_FONT;
    const LabelBand font = storyboard_labels((dir / "font.png").string());
    EXPECT_GT(font.blended, 50) << "antialiased edges";
    EXPECT_GT(font.plain, 20) << "solid strokes";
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

    // Frames 204 (clock 3400, black) and 206 (3433), written as PNG files and as raw
    // frames on stdout at once; 206 opens segment 1: the flash grey, and the first logo
    // image over the middle of the frame.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3400 --to 3460 --every 2 --png out --raw > raw.bin 2> err.txt"), 0)
        << slurp("err.txt");
    EXPECT_TRUE(fs::exists("out/frame_000204.png"));
    EXPECT_TRUE(fs::exists("out/frame_000206.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 2);
    const std::string err = slurp("err.txt");
    EXPECT_NE(err.find("2 frames drawn, 2 written"), std::string::npos) << err;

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

    // Raw frames are bgra bytes, one whole frame after another.
    const std::string raw = slurp("raw.bin");
    const std::size_t frame_bytes = std::size_t(FRAME_WIDTH) * FRAME_HEIGHT * 4;
    ASSERT_EQ(raw.size(), 2 * frame_bytes);
    EXPECT_EQ(raw.substr(0, 8), std::string("\0\0\0\xff\0\0\0\xff", 8));
    const std::size_t at = frame_bytes + (std::size_t(540) * FRAME_WIDTH + 960) * 4;
    const Rgb want = capture_fixture::logo_colour(1);
    EXPECT_EQ(std::uint8_t(raw[at]), want.b);
    EXPECT_EQ(std::uint8_t(raw[at + 1]), want.g);
    EXPECT_EQ(std::uint8_t(raw[at + 2]), want.r);

    // Another size: the raw frames and the PNG files have the size asked for.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3400 --to 3460 --every 2 --size 1000x50 --supersample 2 --png small --raw"
                          " > raw.bin 2> err.txt"),
              0)
        << slurp("err.txt");
    EXPECT_EQ(slurp("raw.bin").size(), 2u * 1000 * 50 * 4);
    EXPECT_NE(slurp("err.txt").find("1000x50 drawn at 2000x100"), std::string::npos) << slurp("err.txt");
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
    // Half a second from the start of segment 1, the track cut to start with it, at a
    // size of its own.
    ASSERT_EQ(shell(bin + " --seed 3 --from 3429 --to 3929 --size 640x360 --crf 30 --video show.mp4 2> err.txt"), 0)
        << slurp("err.txt");
    ASSERT_EQ(shell("ffprobe -v error -show_entries stream=codec_name,profile,pix_fmt,level,avg_frame_rate,width,height "
                    "-of csv=p=0 show.mp4 > probe.txt"),
              0);
    const std::string probe = slurp("probe.txt");
    // Tagged with the level its settings keep to: a third of 1080p's width, a third of its
    // 240,000 kbit/s, which level 5 allows.
    EXPECT_NE(probe.find("h264,Constrained Baseline,640,360,yuv420p,50,60/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac"), std::string::npos) << probe;

    // BT.709 in limited range, and tagged so. The first logo's blue (61, 61, 250) fills
    // the middle of the first frame: by BT.709 Y, Cb, Cr 80.1, 211.0, 120.4 (by BT.601,
    // 86.9, 211.0, 114.5).
    ASSERT_EQ(shell("ffprobe -v error -select_streams v -show_entries "
                    "stream=color_range,color_space,color_transfer,color_primaries -of csv=p=0 show.mp4 > probe.txt"),
              0);
    EXPECT_EQ(slurp("probe.txt"), "tv,bt709,bt709,bt709\n");
    ASSERT_EQ(shell("ffmpeg -v error -i show.mp4 -frames:v 1 -f rawvideo -pix_fmt yuv420p first.yuv"), 0);
    const std::string yuv = slurp("first.yuv");
    const std::size_t width = 640, luma = width * 360, chroma = luma / 4;
    ASSERT_EQ(yuv.size(), luma + 2 * chroma);
    const std::size_t c = std::size_t(90) * (width / 2) + 160;
    EXPECT_NEAR(std::uint8_t(yuv[std::size_t(180) * width + 320]), 80, 2);
    EXPECT_NEAR(std::uint8_t(yuv[luma + c]), 211, 2);
    EXPECT_NEAR(std::uint8_t(yuv[luma + chroma + c]), 120, 2);
}

// The sound in the video meets the frame it belongs to, whichever frames are written: a
// tone starts in the track at 3433 ms, the clock of frame 206, where the flash opens
// segment 1. The range starts off a frame, so the track must be cut at the first written
// frame's time, not at --from nor at the first frame of the range.
TEST(CaptureProgram, SoundMeetsItsFrameInTheVideo)
{
    if (shell("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string bin = ZORVANE_BINARY_DIR "/zorvane-capture";
    ShowDir show;
    ASSERT_EQ(shell("ffmpeg -hide_banner -loglevel error -f lavfi "
                    "-i \"aevalsrc='if(gte(t,3.4333333),0.8*sin(2*PI*1000*t),0)':s=44100:d=5\" "
                    "assets/kwetlo_zorvane.mp3"),
              0);
    struct Case { int every; double flash_s; };
    const Case cases[] = {
        {1, 25 / 60.0},  // the video starts at frame 181; frame 206 is its 26th
        {2, 24 / 60.0},  // at frame 182, every other frame held for two
    };
    for (const Case& c : cases) {
        const std::string every = std::to_string(c.every);
        ASSERT_EQ(shell(bin + " --seed 3 --from 3010 --to 3700 --size 320x180 --every " + every +
                        " --video av.mp4 --overwrite 2> err.txt"),
                  0)
            << slurp("err.txt");
        // The first bright frame's time, and where the silence ends, both in the file's time.
        ASSERT_EQ(shell("ffprobe -v error -f lavfi -i movie=av.mp4,signalstats -show_entries "
                        "frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0 > frames.txt"),
                  0);
        double flash = -1;
        {
            std::ifstream in("frames.txt");
            double t = 0, y = 0;
            char comma = 0;
            while (flash < 0 && in >> t >> comma >> y)
                if (y > 100) flash = t;
        }
        ASSERT_EQ(shell("ffmpeg -hide_banner -i av.mp4 -af silencedetect=noise=-20dB:d=0.05 -f null - 2> sound.txt"), 0);
        const std::string sound = slurp("sound.txt");
        const std::size_t at = sound.find("silence_end: ");
        ASSERT_NE(at, std::string::npos) << sound;
        const double tone = std::atof(sound.c_str() + at + 13);
        EXPECT_NEAR(flash, c.flash_s, 0.001) << "--every " << c.every;
        EXPECT_NEAR(tone, c.flash_s, 0.008) << "--every " << c.every;
    }
}

// Without ffmpeg on the PATH, --video stops with the other checks, before any picture is
// loaded (the assets here have none) and with no summary of a run that never ran.
TEST(CaptureProgram, MissingFfmpegStopsBeforeAnythingLoads)
{
    const std::string bin = ZORVANE_BINARY_DIR "/zorvane-capture";
    ShowDir show;
    fs::create_directories("bare");
    EXPECT_EQ(shell("PATH=/nonexistent " + bin + " --seed 3 --assets bare --video v.mp4 2> err.txt"), 2);
    EXPECT_EQ(slurp("err.txt"),
              "zorvane-capture: --video needs ffmpeg, which is not on the PATH (install the ffmpeg package)\n");
    EXPECT_FALSE(fs::exists("v.mp4"));
}
