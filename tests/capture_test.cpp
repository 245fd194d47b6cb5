#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "capture_fixture.h"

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
    EXPECT_TRUE(o.png_dir.empty() && o.video.empty() && o.sheet.empty());
    EXPECT_FALSE(o.raw);

    ASSERT_TRUE(parse({"--seed", "18446744073709551615", "--from", "3429", "--to=17143", "--every", "4", "--png",
                       "out", "--raw", "--video", "show.mp4", "--sheet=board.png"},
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

    // An empty range is allowed: it writes nothing.
    ASSERT_TRUE(parse({"--from", "5000", "--to", "5000"}, o, error)) << error;
}

TEST(CaptureOptions, BadArgumentsGiveOneLineAndStatusTwo)
{
    const fs::path tmp = fs::temp_directory_path() / ("zorvane-capture-opts-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    std::ofstream(tmp / "a_file") << "x";
    const std::string under_file = (tmp / "a_file" / "frames").string();
    const std::string in_missing_dir = (tmp / "no_such_dir" / "board.png").string();

    struct Case { std::vector<const char*> args; const char* says; };
    const Case cases[] = {
        {{"--frames"}, "unknown option '--frames'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--seed", "12ab"}, "--seed needs a whole number"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed needs a whole number"},
        {{"--from", ""}, "--from needs a whole number"},
        {{"--from", "1.5"}, "--from needs a whole number"},
        {{"--to", "222201"}, "--to needs a whole number"},
        {{"--every", "0"}, "--every needs a whole number"},
        {{"--every"}, "--every needs a value"},
        {{"--from", "6000", "--to", "5000"}, "--from 6000 lies after --to 5000"},
        {{"--png", ""}, "--png needs a non-empty path"},
        {{"--png", under_file.c_str()}, "cannot make directory"},
        {{"--sheet", in_missing_dir.c_str()}, "no directory"},
        {{"--video", "/proc/show.mp4"}, "cannot write to directory '/proc'"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run_main(c.args, err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.rfind("zorvane-capture: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    fs::remove_all(tmp);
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
    EXPECT_NE(summary.find("worst ms"), std::string::npos) << summary;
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

    // Without ffmpeg on the PATH the error says so.
    EXPECT_EQ(shell("PATH=/nonexistent " + bin + " --seed 3 --from 3429 --to 3500 --video v.mp4 2> err.txt"), 1);
    EXPECT_NE(slurp("err.txt").find("ffmpeg, which is not on the PATH"), std::string::npos) << slurp("err.txt");
}
