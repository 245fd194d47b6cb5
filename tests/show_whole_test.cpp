// The whole timeline, run through the capture as the show would play it at 60 frames
// per second, with stand-in pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <vector>

#include "blink.h"
#include "capture.h"
#include "capture_fixture.h"

using capture_fixture::frame_hash;
using capture_fixture::ShowDir;

namespace {

constexpr int GAP_FROM = 222000;

bool all_pixels(const Surface& s, Rgb c)
{
    const std::uint32_t want = pack_rgb(c) & 0xFFFFFFu;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if ((pixel_at(s, x, y) & 0xFFFFFFu) != want) return false;
    return true;
}

// Pixels per grey level, and how many pixels are not grey at all.
struct GreyCount {
    std::array<long, 256> grey{};
    long other = 0;
};

GreyCount count_greys(const Surface& s, int y_end)
{
    GreyCount g;
    for (int y = 0; y < y_end; ++y)
        for (int x = 0; x < s.width; ++x) {
            const Rgb c = unpack_rgb(pixel_at(s, x, y));
            if (c.r == c.g && c.g == c.b) ++g.grey[c.r];
            else ++g.other;
        }
    return g;
}

std::map<int, std::uint64_t> sampled_hashes(std::uint64_t seed, int to_ms, int every)
{
    CaptureOptions o;
    o.seed = seed;
    o.to_ms = to_ms;
    o.every = every;
    std::map<int, std::uint64_t> hashes;
    CaptureStats st;
    std::string error;
    EXPECT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        hashes[n] = frame_hash(s);
        return true;
    })) << error;
    return hashes;
}

}  // namespace

TEST(ShowWhole, SameSeedSameFramesOtherSeedOtherStars)
{
    ShowDir show;
    // Every 61st frame samples each segment at many phases of its animation.
    const auto a = sampled_hashes(2024, SHOW_END_MS, 61);
    const auto b = sampled_hashes(2024, SHOW_END_MS, 61);
    ASSERT_EQ(a.size(), std::size_t((CAPTURE_FRAMES + 60) / 61));
    EXPECT_TRUE(a == b);

    // The star field of segment 1 comes from the seed: another seed gives other frames.
    const int from = segment_from(1), to = segment_to(1);
    const auto c = sampled_hashes(2025, to, 61);
    int compared = 0;
    for (const auto& [n, h] : c) {
        if (frame_clock(n) < from) continue;
        ++compared;
        EXPECT_NE(h, a.at(n)) << "frame " << n;
    }
    EXPECT_GT(compared, 10);
}

TEST(ShowWhole, TimelineFillsPicturesAndGap)
{
    ShowDir show;
    std::vector<int> first_of(SEGMENT_COUNT);
    for (int i = 0; i < SEGMENT_COUNT; ++i) first_of[i] = first_frame_at(segment_from(i));
    const int gap_first = first_frame_at(GAP_FROM);

    Frame last_of_17 = make_frame();
    int checked_flash = 0, checked_face = 0, checked_gap = 0, checked_end = 0;
    auto check = [&](int n, const Surface& s, std::string&) -> bool {
        const int clock = frame_clock(n);
        const int seg = segment_at(clock);
        if (n == 100) {
            EXPECT_TRUE(all_pixels(s, {0, 0, 0})) << "segment 0 is black";
        }

        if (seg >= 1 && seg < SEGMENT_COUNT && n == first_of[seg] && seg != 6) {
            // The flash grey is where nothing was drawn: the commonest grey of the frame
            // (above the end picture's band), and the whole frame in segment 17.
            ++checked_flash;
            const GreyCount g = count_greys(s, seg == 16 ? capture_fixture::END_BAND_TOP : s.height);
            const long most = *std::max_element(g.grey.begin(), g.grey.end());
            EXPECT_EQ(g.grey[155], most) << "segment " << seg;
            EXPECT_GT(g.grey[155], 0) << "segment " << seg;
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
            bool covered = true;
            for (int y = 0; covered && y < s.height; ++y)
                for (int x = 0; covered && x < s.width; ++x)
                    covered = unpack_rgb(pixel_at(s, x, y)) == capture_fixture::face_colour(x, y);
            EXPECT_TRUE(covered) << "frame " << n;
        }
        if (seg == 16 && n % 211 == 0) {
            ++checked_end;
            for (int x = 0; x < s.width; x += 7)
                EXPECT_EQ(unpack_rgb(pixel_at(s, x, capture_fixture::END_BAND_TOP)), capture_fixture::END_BAND) << x;
        }
        if (n == gap_first - 1) {
            EXPECT_EQ(seg, 17);
            std::memcpy(last_of_17.data.data(), s.pixels, last_of_17.data.size() * 4);
        }
        if (seg < 0) {
            ++checked_gap;
            EXPECT_EQ(std::memcmp(last_of_17.data.data(), s.pixels, last_of_17.data.size() * 4), 0) << "frame " << n;
        }
        return true;
    };

    CaptureOptions o;
    o.seed = 99;
    o.sheet = "board.png";
    CaptureStats st;
    std::string error;
    ASSERT_TRUE(run_capture(o, st, error, check)) << error;
    EXPECT_EQ(st.frames_drawn, CAPTURE_FRAMES);
    EXPECT_EQ(checked_flash, 16);
    EXPECT_GT(checked_face, 3);
    EXPECT_GT(checked_end, 3);
    EXPECT_EQ(checked_gap, CAPTURE_FRAMES - gap_first);

    // The storyboard's face thumbnail is the face picture shrunk sixfold.
    Picture board;
    ASSERT_TRUE(load_picture("board.png", false, board, error)) << error;
    Frame f = make_frame(picture_width(board), picture_height(board));
    blit_picture(f.surface, board, 0, 0);
    free_picture(board);
    int x0 = 0, y0 = 0;
    storyboard_cell(6, x0, y0);
    ASSERT_LE(x0 + THUMB_W, f.surface.width);
    ASSERT_LE(y0 + THUMB_H, f.surface.height);
    for (int ty : {0, 100, THUMB_H - 1})
        for (int tx : {0, 41, THUMB_W - 1}) {
            int r = 0, g = 0;
            for (int dy = 0; dy < THUMB_SHRINK; ++dy)
                for (int dx = 0; dx < THUMB_SHRINK; ++dx) {
                    const Rgb c = capture_fixture::face_colour(tx * THUMB_SHRINK + dx, ty * THUMB_SHRINK + dy);
                    r += c.r;
                    g += c.g;
                }
            const Rgb got = unpack_rgb(pixel_at(f.surface, x0 + tx, y0 + ty));
            EXPECT_EQ(got, (Rgb{std::uint8_t((r + 18) / 36), std::uint8_t((g + 18) / 36), 77})) << tx << "," << ty;
        }
    // Segment 17's thumbnail is its middle, after the flash: black.
    storyboard_cell(17, x0, y0);
    EXPECT_EQ(unpack_rgb(pixel_at(f.surface, x0 + THUMB_W / 2, y0 + THUMB_H / 2)), (Rgb{0, 0, 0}));
}

namespace {

// Every pixel of a frame folded into h, eight bytes at a time: fast enough to hash every
// frame of the show under the sanitizers.
std::uint64_t fold_frame(std::uint64_t h, const Surface& s)
{
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* row = pixel_row(s, y);
        for (int x = 0; x + 1 < s.width; x += 2) {
            const std::uint64_t v = (std::uint64_t(row[x] & 0xFFFFFFu) << 32) | (row[x + 1] & 0xFFFFFFu);
            h = (h ^ v) * 0x100000001B3ull;
            h ^= h >> 29;
        }
    }
    return h;
}

// The committed pictures, as the show loads them.
struct InSourceDir {
    std::filesystem::path before = std::filesystem::current_path();
    InSourceDir() { std::filesystem::current_path(ZORVANE_SOURCE_DIR); }
    ~InSourceDir() { std::filesystem::current_path(before); }
};

}  // namespace

// The show from clock 0 to its end with the committed pictures: under the sanitizers
// this runs every effect through every frame it will ever draw, and the hashes of each
// segment's frames pin every pixel of the 1920x1080 show under seed 7. They change only
// when a drawing rule or a committed picture changes.
TEST(ShowWhole, FullRunStepsEveryFrameAndEveryPixelIsPinned)
{
    InSourceDir here;
    CaptureOptions o;
    o.seed = 7;
    CaptureStats st;
    std::string error;
    std::uint64_t hashes[SEGMENT_COUNT + 1];
    std::fill(std::begin(hashes), std::end(hashes), 0xCBF29CE484222325ull);
    ASSERT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        EXPECT_EQ(s.width, FRAME_WIDTH);
        EXPECT_EQ(s.height, FRAME_HEIGHT);
        const int seg = segment_at(frame_clock(n));
        std::uint64_t& h = hashes[seg < 0 ? SEGMENT_COUNT : seg];
        h = fold_frame(h, s);
        return true;
    })) << error;
    EXPECT_EQ(st.frames_drawn, 13332);
    EXPECT_EQ(st.frames_written, 13332);
    for (int i = 0; i < SEGMENT_COUNT; ++i)
        EXPECT_EQ(st.segments[i].frames, first_frame_at(segment_to(i)) - first_frame_at(segment_from(i))) << i;
    EXPECT_EQ(st.segments[SEGMENT_COUNT].frames, 12);  // the gap, 222000 to 222199 ms
    const std::string summary = capture_summary(st);
    EXPECT_NE(summary.find("13332 frames drawn, 13332 written"), std::string::npos) << summary;
    EXPECT_NE(summary.find("gap"), std::string::npos) << summary;

    // Segments 1 and 2 are those with the halved logos: their hashes follow the halving.
    const std::uint64_t want[SEGMENT_COUNT + 1] = {
        0x7fe6370c7f027169ull, 0x8b9de401336dd472ull, 0xc0d6f7aa4fb825bdull,
        0x3216b9fbf7cdd01dull, 0xeb066ec6fc5cc2e4ull, 0x3dcc2931593ca71ull,
        0x4eb3c3eeadda18a9ull, 0xf0b013ab181615fcull, 0x893a4ada80566749ull,
        0x14ecb4db9ef72bc0ull, 0x4eec3f3b35850e51ull, 0xa2e69a7da4a5f4c6ull,
        0x895239eff4d68d50ull, 0xfb65effc25085d91ull, 0x680dd59bf37f9a55ull,
        0xf691f89d29bf520bull, 0x3a8b43c00700b3dfull, 0xd5de0ce0626b7a2aull,
        0xed8207b1bff63bb9ull,
    };
    for (int i = 0; i <= SEGMENT_COUNT; ++i)
        EXPECT_EQ(hashes[i], want[i]) << "segment " << i << std::hex << " hash 0x" << hashes[i];
}
