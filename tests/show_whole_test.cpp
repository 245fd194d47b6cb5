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

#include "blink.h"
#include "capture.h"
#include "capture_fixture.h"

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
    // Half each way: the smallest stars, radius 2 in the design frame, still show. (At a
    // fifth all stars are below one pixel and every seed draws the same frames.)
    o.width = 960;
    o.height = 540;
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

// Every pixel of a frame folded into h, eight bytes at a time, in four independent lanes
// so that their multiplications overlap: fast enough to hash every frame of the show.
// The sanitizers watch the drawing; checking the hash's own reads of a frame the capture
// has just handed over would only slow it.
__attribute__((no_sanitize("address", "undefined"))) std::uint64_t fold_frame(std::uint64_t h, const Surface& s)
{
    std::uint64_t lane[4] = {h, h ^ 0x9E3779B97F4A7C15ull, h ^ 0xC2B2AE3D27D4EB4Full, h ^ 0x165667B19E3779F9ull};
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* row = pixel_row(s, y);
        int x = 0;
        for (; x + 7 < s.width; x += 8)
            for (int k = 0; k < 4; ++k) {
                const std::uint64_t v =
                    (std::uint64_t(row[x + 2 * k] & 0xFFFFFFu) << 32) | (row[x + 2 * k + 1] & 0xFFFFFFu);
                lane[k] = (lane[k] ^ v) * 0x100000001B3ull;
                lane[k] ^= lane[k] >> 29;
            }
        for (; x < s.width; ++x) {
            lane[0] = (lane[0] ^ (row[x] & 0xFFFFFFu)) * 0x100000001B3ull;
            lane[0] ^= lane[0] >> 29;
        }
    }
    for (const std::uint64_t v : lane) {
        h = (h ^ v) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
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
    const int first_of[SEGMENT_COUNT + 1] = {0,    206,  1029, 1852, 2675,  3498,  4320,  4732,  5555, 6378,
                                             7200, 8023, 8846, 9669, 10492, 11315, 12138, 13260, 13320};
    const int gap_first = first_of[SEGMENT_COUNT];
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
    std::uint64_t hashes[SEGMENT_COUNT + 1];
    std::fill(std::begin(hashes), std::end(hashes), 0xCBF29CE484222325ull);
    ASSERT_TRUE(run_capture(o, st, error, [&](int n, const Surface& s, std::string&) {
        EXPECT_EQ(s.width, FRAME_WIDTH);
        EXPECT_EQ(s.height, FRAME_HEIGHT);
        const int seg = segment_at(frame_clock(n));
        std::uint64_t& h = hashes[seg < 0 ? SEGMENT_COUNT : seg];
        h = fold_frame(h, s);
        check(n, s);
        return true;
    })) << error;
    EXPECT_EQ(st.frames_drawn, 13332);
    EXPECT_EQ(st.frames_written, 13332);
    for (int i = 0; i <= SEGMENT_COUNT; ++i)
        EXPECT_EQ(st.segments[i].frames, (i < SEGMENT_COUNT ? first_of[i + 1] : 13332) - first_of[i]) << i;
    EXPECT_EQ(st.segments[SEGMENT_COUNT].frames, 12);  // the gap, 222000 to 222199 ms
    const std::string summary = capture_summary(st);
    EXPECT_NE(summary.find("13332 frames drawn, 13332 written"), std::string::npos) << summary;
    EXPECT_NE(summary.find("gap"), std::string::npos) << summary;
    EXPECT_EQ(checked_flash, 16);
    EXPECT_GT(checked_face, 3);
    EXPECT_GT(checked_end, 3);
    EXPECT_EQ(checked_gap, 12);

    // Segments 1 and 2 are those with the halved logos: their hashes follow the halving.
    const std::uint64_t want[SEGMENT_COUNT + 1] = {
        0xbf26156e9a2cfb84ull, 0xea004f2db79a36d7ull, 0x6ef79b6dffb87a9full,
        0x7d5c65ff914bb7e6ull, 0x36aa0d5388b337aull, 0xf87cb4ec2cbc31cbull,
        0xf5f38ef5924f6f0dull, 0xfecf7f38cde72868ull, 0x4b4c07d85e09f452ull,
        0x7d807fe25010d354ull, 0xa87005211d751ff5ull, 0x97f64ad9744b0713ull,
        0xa7a14bf93ecddc9aull, 0x27969152373cb6e0ull, 0x8bbf407d63e4c3fcull,
        0xf8617803a1440b65ull, 0x19d9a45bc927d0e8ull, 0xb64a0646741a8d07ull,
        0x8db4b59a53435fc2ull,
    };
    for (int i = 0; i <= SEGMENT_COUNT; ++i)
        EXPECT_EQ(hashes[i], want[i]) << "segment " << i << std::hex << " hash 0x" << hashes[i];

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
