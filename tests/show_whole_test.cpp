// The whole timeline, run through the capture as the show would play it at 60 frames
// per second, with the committed pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <vector>

#include <xxhash.h>

#include "blink.h"
#include "capture/capture.h"
#include "capture_fixture.h"
#include "platform/picture_file.h"

using capture_fixture::frame_hash;

namespace {

bool all_pixels(const Surface& s, Rgb c)
{
    const std::uint32_t want = pack_rgb(c) & 0xFFFFFFu;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if ((pixel_at(s, x, y) & 0xFFFFFFu) != want) return false;
    return true;
}

std::map<int, std::uint64_t> sampled_hashes(std::uint64_t seed, int to_ms, int every)
{
    CaptureOptions o;
    o.seed = seed;
    o.to_ms = to_ms;
    o.every = every;
    // A fifth each way: every star still lights at least its one pixel, so the seeds
    // still differ, on frames a twenty-fifth the size.
    o.width = 384;
    o.height = 216;
    o.assets_dir = ZORVANE_SOURCE_DIR "/assets";
    std::map<int, std::uint64_t> hashes;
    CaptureStats st;
    std::string error;
    EXPECT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        hashes[n] = frame_hash(s);
        return true;
    })) << error;
    return hashes;
}

// Every fourth row of frame n, all four bytes of each pixel, added to a segment's running
// hash: the rows move down one a frame, so any four frames in a row cover the whole
// frame, at a quarter of the reading (the whole show is 110 GB of pixels). The C
// library's hash reads the frame outside the sanitizers: they watch the drawing.
constexpr int FOLD_ROWS = 4;
void fold_frame(XXH3_state_t* h, int n, const Surface& s)
{
    for (int y = n % FOLD_ROWS; y < s.height; y += FOLD_ROWS)
        XXH3_64bits_update(h, pixel_row(s, y), std::size_t(s.width) * 4);
}

// A committed picture's ARGB pixels as its file holds them, 1920x1080.
std::vector<std::uint32_t> committed_pixels(const char* name, bool alpha)
{
    Picture p;
    std::string error;
    EXPECT_TRUE(load_picture(std::string(ZORVANE_SOURCE_DIR "/assets/") + name, alpha, p, error)) << error;
    std::vector<std::uint32_t> px = picture_pixels(p);
    free_picture(p);
    EXPECT_EQ(px.size(), std::size_t(FRAME_WIDTH) * FRAME_HEIGHT) << name;
    px.resize(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    return px;
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/zorvane-whole-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

// The whole-show hash below pins determinism under one seed; here the same seed runs
// twice and another seed must move the stars of segments 1 and 2. Smaller frames show it.
TEST(ShowWhole, SameSeedSameFramesOtherSeedOtherStars)
{
    const int to = segment_to(2);
    const auto a = sampled_hashes(2024, to, 61);
    const auto b = sampled_hashes(2024, to, 61);
    ASSERT_EQ(a.size(), std::size_t((1852 + 60) / 61));
    EXPECT_TRUE(a == b);

    const auto c = sampled_hashes(2025, to, 61);
    int compared = 0;
    for (const auto& [n, h] : c) {
        if (n < 206) continue;  // the black opening
        ++compared;
        EXPECT_NE(h, a.at(n)) << "frame " << n;
    }
    EXPECT_EQ(compared, 27);
}

// The show from clock 0 to its end with the committed pictures: under the sanitizers
// this runs every effect through every frame it will ever draw, and the hashes of each
// segment's frames pin every pixel of the 1920x1080 show under seed 7. They change only
// when a drawing rule or a committed picture changes. The same pass checks what the
// timeline puts on screen: the black opening, each segment's flash, the face and end
// pictures, segment 17's ramp, the frozen gap, and the storyboard.
TEST(ShowWhole, FullRunStepsEveryFramePinsEveryPixelAndFillsTheTimeline)
{
    // First frame of each segment and of the gap, worked out from the segment table:
    // the first n with n * 1000 / 60 >= the segment's first millisecond.
    const int first_of[TIMING_ROWS] = {0,    206,  1029, 1852, 2675,  3498,  4320,  4732,  5555, 6378,
                                             7200, 8023, 8846, 9669, 10492, 11315, 12138, 13260, 13320};
    const int gap_first = first_of[GAP_ROW];
    const std::vector<std::uint32_t> face = committed_pixels("face01.png", false);
    const std::vector<std::uint32_t> end = committed_pixels("end01.png", true);

    Frame last_of_17 = make_frame();
    int checked_flash = 0, checked_face = 0, checked_gap = 0, checked_end = 0;
    // What the timeline shows, frame by frame.
    auto check = [&](int n, const Surface& s) {
        const int seg = std::upper_bound(std::begin(first_of), std::end(first_of), n) - std::begin(first_of) - 1;
        if (n == 100) {
            EXPECT_TRUE(all_pixels(s, {0, 0, 0})) << "segment 0 is black";
        }
        if (seg >= 1 && seg < SEGMENT_COUNT && n == first_of[seg] && seg != 6) {
            // The flash grey is where nothing was drawn: the commonest grey of the frame,
            // counted where the end picture is see-through in segment 16, and the whole
            // frame in segment 17.
            ++checked_flash;
            std::array<long, 256> grey{};
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    if (seg == 16 && end[std::size_t(y) * FRAME_WIDTH + x] >> 24 != 0) continue;
                    const Rgb c = unpack_rgb(pixel_at(s, x, y));
                    if (c.r == c.g && c.g == c.b) ++grey[c.r];
                }
            EXPECT_EQ(std::max_element(grey.begin(), grey.end()) - grey.begin(), 155) << "segment " << seg;
            if (seg == 17) {
                EXPECT_TRUE(all_pixels(s, {155, 155, 155}));
            }
        }
        // Segment 17 draws nothing but the flash: its frames are the ramp, then black.
        if (seg == 17 && n > first_of[17] && n < first_of[17] + 10) {
            const int step = n - first_of[17] + 1;
            EXPECT_TRUE(all_pixels(s, blink(step))) << "step " << step;
        }
        if (seg == 6 && (n == first_of[6] || n % 97 == 0 || n == first_of[7] - 1)) {
            ++checked_face;
            long differ = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    differ += (pixel_at(s, x, y) & 0xFFFFFFu) != (face[std::size_t(y) * FRAME_WIDTH + x] & 0xFFFFFFu);
            EXPECT_EQ(differ, 0) << "frame " << n;
        }
        if (seg == 16 && n % 211 == 0) {
            // Where the end picture is opaque, it is all there is.
            ++checked_end;
            long differ = 0;
            for (int y = 0; y < s.height; y += 3)
                for (int x = 0; x < s.width; ++x) {
                    const std::uint32_t e = end[std::size_t(y) * FRAME_WIDTH + x];
                    if (e >> 24 == 255) differ += (pixel_at(s, x, y) & 0xFFFFFFu) != (e & 0xFFFFFFu);
                }
            EXPECT_EQ(differ, 0) << "frame " << n;
        }
        if (n == gap_first - 1) {
            EXPECT_EQ(seg, 17);
            std::memcpy(last_of_17.data.data(), s.pixels, last_of_17.data.size() * 4);
        }
        if (n >= gap_first) {
            ++checked_gap;
            EXPECT_EQ(std::memcmp(last_of_17.data.data(), s.pixels, last_of_17.data.size() * 4), 0) << "frame " << n;
        }
    };

    TempDir tmp;
    CaptureOptions o;
    o.seed = 7;
    o.assets_dir = ZORVANE_SOURCE_DIR "/assets";
    o.sheet = (tmp.path / "board.png").string();
    CaptureStats st;
    std::string error;
    XXH3_state_t* hashes[TIMING_ROWS];
    for (XXH3_state_t*& h : hashes) {
        h = XXH3_createState();
        XXH3_64bits_reset(h);
    }
    ASSERT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        EXPECT_EQ(s.width, FRAME_WIDTH);
        EXPECT_EQ(s.height, FRAME_HEIGHT);
        const int seg = segment_at(frame_clock(n));
        fold_frame(hashes[seg < 0 ? GAP_ROW : seg], n, s);
        check(n, s);
        return true;
    })) << error;
    EXPECT_EQ(st.frames_drawn, 13332);
    EXPECT_EQ(st.frames_written, 13332);
    for (int i = 0; i < TIMING_ROWS; ++i)
        EXPECT_EQ(st.segments[i].frames, (i < GAP_ROW ? first_of[i + 1] : 13332) - first_of[i]) << i;
    EXPECT_EQ(st.segments[GAP_ROW].frames, 12);  // the gap, 222000 to 222199 ms
    const std::string summary = capture_summary(st);
    EXPECT_NE(summary.find("13332 frames drawn, 13332 written"), std::string::npos) << summary;
    EXPECT_NE(summary.find("gap"), std::string::npos) << summary;
    EXPECT_EQ(checked_flash, 16);
    EXPECT_GT(checked_face, 3);
    EXPECT_GT(checked_end, 3);
    EXPECT_EQ(checked_gap, 12);

    // Segments 1 and 2 are those with the halved logos: their hashes follow the halving.
    const std::uint64_t want[TIMING_ROWS] = {
        0xa16d5a70c86af9ccull, 0x4d9ca4b84fbc7febull, 0xfb8f5a92f6b35a2aull,
        0x2de067246e170861ull, 0x9eedf0c2f50cab19ull, 0x8314eaa4bde0d416ull,
        0x4fa1f3b8cba2bb97ull, 0x5d940c2d54c2e3a4ull, 0x32e68783e5b35a03ull,
        0x6a893bef2cb378c9ull, 0xb8e8a4e60f5ffa6bull, 0x885f467c4d46fd96ull,
        0x20cfb556a88edf4aull, 0x60dd13486dc341c7ull, 0x61d21fa3824e4cafull,
        0x7c12282a7ad565e2ull, 0x2a5ee25e5cc0eb8aull, 0xfc5b8d6c956d5d25ull,
        0x0a534f5332c488b9ull,
    };
    for (int i = 0; i < TIMING_ROWS; ++i) {
        const std::uint64_t got = XXH3_64bits_digest(hashes[i]);
        XXH3_freeState(hashes[i]);
        EXPECT_EQ(got, want[i]) << "segment " << i << std::hex << " hash 0x" << got;
    }

    // The storyboard's face thumbnail is the face picture shrunk sixfold.
    Picture board;
    ASSERT_TRUE(load_picture(o.sheet, false, board, error)) << error;
    Frame f = make_frame(picture_width(board), picture_height(board));
    blit_picture(f.surface, board, 0, 0);
    free_picture(board);
    int x0 = 0, y0 = 0;
    storyboard_cell(6, x0, y0);
    ASSERT_LE(x0 + THUMB_W, f.surface.width);
    ASSERT_LE(y0 + THUMB_H, f.surface.height);
    for (int ty : {0, 100, THUMB_H - 1})
        for (int tx : {0, 41, THUMB_W - 1}) {
            int sum[3] = {};
            for (int dy = 0; dy < THUMB_SHRINK; ++dy)
                for (int dx = 0; dx < THUMB_SHRINK; ++dx) {
                    const std::uint32_t c =
                        face[std::size_t(ty * THUMB_SHRINK + dy) * FRAME_WIDTH + tx * THUMB_SHRINK + dx];
                    sum[0] += (c >> 16) & 255;
                    sum[1] += (c >> 8) & 255;
                    sum[2] += c & 255;
                }
            const Rgb got = unpack_rgb(pixel_at(f.surface, x0 + tx, y0 + ty));
            EXPECT_EQ(got, (Rgb{std::uint8_t((sum[0] + 18) / 36), std::uint8_t((sum[1] + 18) / 36),
                                std::uint8_t((sum[2] + 18) / 36)}))
                << tx << "," << ty;
        }
    // Segment 17's thumbnail is its middle, after the flash: black.
    storyboard_cell(17, x0, y0);
    EXPECT_EQ(unpack_rgb(pixel_at(f.surface, x0 + THUMB_W / 2, y0 + THUMB_H / 2)), (Rgb{0, 0, 0}));
}
