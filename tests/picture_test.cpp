// Pictures made smaller or larger (the halved logos, the copies resampled for a frame's
// view), copied through a view, and the show's pictures loaded and laid over frames of
// other sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "capture_fixture.h"
#include "pixels/draw.h"
#include "pixels/picture.h"
#include "platform/picture_file.h"
#include "random.h"

namespace {

std::vector<std::uint32_t> stored(const Picture& p) { return picture_pixels(p); }

// Pixels are ARGB words with alpha in the top byte and colours not premultiplied, row after row,
// so px holds w * h of them. A width of 0 goes with an empty px.
struct Sized {
    int w, h;
    std::vector<std::uint32_t> px;
};

// The pixels are copied into out before either picture is freed, so the result owns its data and a
// case can compare it as plain values. px must hold w * h pixels, since only the pointer and the
// sizes are passed on.
Sized halve(const Sized& in, bool alpha = true)
{
    Picture p = picture_from_pixels(in.px.data(), in.w, in.h, alpha);
    Picture q = halve_picture(p);
    Sized out{picture_width(q), picture_height(q), stored(q)};
    free_picture(p);
    free_picture(q);
    return out;
}

// Works as halve() does, but the caller picks the target size. With alpha false the source counts
// as opaque, whatever its top bytes hold.
Sized resample(const Sized& in, int w, int h, bool alpha = true)
{
    Picture p = picture_from_pixels(in.px.data(), in.w, in.h, alpha);
    Picture q = resample_picture(p, w, h);
    Sized out{picture_width(q), picture_height(q), stored(q)};
    free_picture(p);
    free_picture(q);
    return out;
}

// The one form a fully transparent result takes: the cases expect it even where the source had a
// colour under zero alpha, such as 0x00FFFFFF.
constexpr std::uint32_t CLEAR = 0x00000000u;

}  // namespace

// Each target pixel comes from a 2 x 2 block. In the first case alpha is (255 + 0 + 255 + 0) / 4 =
// 127.5, rounded to 0x80, while red stays 0xDC because the clear pixels have no weight; a plain
// mean would darken it to 0x6E. In the opaque case red is (10 + 11 + 12 + 14) / 4 = 11.75, which
// gives 12.
TEST(Halving, AveragesBlocksWeightedByAlpha)
{
    struct Case { const char* name; Sized in; Sized want; };
    const Case cases[] = {
        {"opaque beside transparent black keeps its colour",
         {2, 2, {0xFFDCDCE1u, CLEAR, 0xFFDCDCE1u, CLEAR}}, {1, 1, {0x80DCDCE1u}}},
        {"all transparent is transparent black",
         {2, 2, {0x00FFFFFFu, CLEAR, 0x00123456u, CLEAR}}, {1, 1, {CLEAR}}},
        {"opaque rounds the mean to nearest",
         {2, 2, {0xFF0A141Eu, 0xFF0B151Fu, 0xFF0C1620u, 0xFF0E1822u}}, {1, 1, {0xFF0C1620u}}},
        // alpha (255 + 85 + 2) / 4 = 85; red 255 * 255 / 340 = 191.25, blue 255 * 85 / 340 = 63.75.
        {"partly covered colours mix by coverage",
         {2, 2, {0xFFFF0000u, 0x550000FFu, CLEAR, CLEAR}}, {1, 1, {0x55BF0040u}}},
        // 5 x 3: the last column and row (0xFF999999) are dropped.
        {"odd sizes drop the last column and row",
         {5, 3, {0xFF101010u, 0xFF101010u, 0xFF202020u, 0xFF202020u, 0xFF999999u,
                 0xFF101010u, 0xFF101010u, 0xFF202020u, 0xFF202020u, 0xFF999999u,
                 0xFF999999u, 0xFF999999u, 0xFF999999u, 0xFF999999u, 0xFF999999u}},
         {2, 1, {0xFF101010u, 0xFF202020u}}},
        {"one pixel wide halves to nothing", {1, 2, {0xFF101010u, 0xFF101010u}}, {0, 1, {}}},
    };
    // Sizes are compared apart from the pixels, as equal pixel lists do not prove equal shapes: a
    // 0 x 1 result has the same empty list as any other empty picture.
    for (const Case& c : cases) {
        const Sized got = halve(c.in);
        EXPECT_EQ(got.w, c.want.w) << c.name;
        EXPECT_EQ(got.h, c.want.h) << c.name;
        EXPECT_EQ(got.px, c.want.px) << c.name;
    }
}

TEST(Resampling, ShrinksByAreaAndEnlargesLinearlyInPremultipliedAlpha)
{
    struct Case { const char* name; Sized in; bool alpha; Sized want; };
    const Case cases[] = {
        {"same size is the same picture", {3, 1, {0xFF102030u, 0x80C86432u, CLEAR}}, true,
         {3, 1, {0xFF102030u, 0x80C86432u, CLEAR}}},
        // Three to two: each target pixel covers one and a half source pixels.
        {"shrinking averages the covered area", {3, 1, {0xFF000000u, 0xFF5A5A5Au, 0xFFB4B4B4u}}, true,
         {2, 1, {0xFF1E1E1Eu, 0xFF969696u}}},
        {"shrinking keeps an edge's colour", {2, 2, {0xFFDCDCE1u, CLEAR, 0xFFDCDCE1u, CLEAR}}, true,
         {1, 1, {0x80DCDCE1u}}},
        // Target centres at source -0.25, 0.25, 0.75 and 1.25.
        {"enlarging interpolates between centres", {2, 1, {0xFF000000u, 0xFFC8C8C8u}}, true,
         {4, 1, {0xFF000000u, 0xFF323232u, 0xFF969696u, 0xFFC8C8C8u}}},
        {"enlarging fades the alpha, not the colour", {2, 1, {0xFFC86432u, CLEAR}}, true,
         {4, 1, {0xFFC86432u, 0xBFC86432u, 0x40C86432u, CLEAR}}},
        {"a transparent pixel's colour does not bleed", {2, 1, {0xFFC86432u, 0x00FFFFFFu}}, true,
         {4, 1, {0xFFC86432u, 0xBFC86432u, 0x40C86432u, CLEAR}}},
        {"an opaque picture stays opaque whatever its alpha says", {2, 1, {0x00C86432u, 0x00C86432u}}, false,
         {3, 2, {0xFFC86432u, 0xFFC86432u, 0xFFC86432u, 0xFFC86432u, 0xFFC86432u, 0xFFC86432u}}},
        {"each axis on its own: wider and shorter", {1, 2, {0xFF000000u, 0xFF646464u}}, true,
         {2, 1, {0xFF323232u, 0xFF323232u}}},
    };
    for (const Case& c : cases) {
        const Sized got = resample(c.in, c.want.w, c.want.h, c.alpha);
        EXPECT_EQ(got.w, c.want.w) << c.name;
        EXPECT_EQ(got.h, c.want.h) << c.name;
        EXPECT_EQ(got.px, c.want.px) << c.name;
    }
}

// Going from 16 x 10 to 8 x 5, each target pixel covers exactly one 2 x 2 block, so the area
// average and the halving work out the same value. Both source sizes are even, so halving drops no
// column or row.
TEST(Resampling, ShrinkingByTwoAgreesWithHalving)
{
    std::vector<std::uint32_t> px(16 * 10);
    // A fixed start value gives the same pixels in each run; the unsigned arithmetic below wraps
    // by definition.
    std::uint32_t v = 12345;
    for (std::uint32_t& p : px) {
        v = v * 1103515245u + 12345u;
        // A third of the pixels fully transparent, a third opaque, the rest in between.
        const std::uint32_t a = (v >> 8) % 3 == 0 ? 0 : (v >> 8) % 3 == 1 ? 255 : (v >> 16) & 0xFF;
        p = a << 24 | (v & 0xFFFFFFu);
        // Catches a zero alpha from the in-between branch as well as from the first, so no
        // transparent pixel carries a colour.
        if (a == 0) p = 0;
    }
    const Sized in{16, 10, px};
    const Sized h = halve(in), r = resample(in, 8, 5);
    // Fatal on a mismatch, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(h.px.size(), r.px.size());
    // Channels are compared one at a time, with a difference of 1 allowed for rounding; comparing
    // whole words would let a small step in alpha look huge.
    for (std::size_t i = 0; i < h.px.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(h.px[i] >> shift & 0xFF), int(r.px[i] >> shift & 0xFF), 1) << i << " shift " << shift;
}

// The view scales and shifts the design point, but the picture keeps its own pixel size. On 1280 x
// 1024 the scale is 2/3 and the view 720 rows high, so the bars are (1024 - 720) / 2 = 152 and the
// point (480, 270) lands at (320, 180 + 152 = 332). On 2560 x 1080 the view spans columns 320 to
// 2239: a copy at 1900 starts at 2220 and has 20 columns left.
TEST(ViewedPictures, CopiesLandWhereTheViewPutsThemAndStayOutOfTheBars)
{
    struct Case { const char* name; int w, h; int x, y; int want_x, want_y; int want_w; };
    // A 40 x 20 opaque picture, copied at a design point, on frames of other shapes.
    const Case cases[] = {
        {"twice the size", 3840, 2160, 480, 270, 960, 540, 40},
        {"pillarbox", 2560, 1080, 480, 270, 800, 270, 40},
        {"letterbox", 1280, 1024, 480, 270, 320, 332, 40},
        {"cut at the right edge of the view", 2560, 1080, 1900, 0, 2220, 0, 20},
        {"cut at the left edge of the view", 2560, 1080, -30, 0, 320, 0, 10},
    };
    std::vector<std::uint32_t> px(40 * 20, 0xFF00FF00u);
    Picture p = picture_from_pixels(px.data(), 40, 20, false);
    for (const Case& c : cases) {
        Frame f = make_show_frame(c.w, c.h);
        blit_picture(f.surface, p, c.x, c.y);
        // The bounding box starts inside out, so a frame without a single picture pixel fails the
        // checks. x1 and y1 are one past the last pixel found.
        int x0 = c.w, y0 = c.h, x1 = 0, y1 = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (pixel_at(f.surface, x, y) == 0xFF00FF00u) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        // The box covers the whole frame, bars included, so a picture pixel spilling into a bar
        // would move an edge and fail here.
        EXPECT_EQ(x0, c.want_x) << c.name;
        EXPECT_EQ(y0, c.want_y) << c.name;
        EXPECT_EQ(x1 - x0, c.want_w) << c.name;
        EXPECT_EQ(y1 - y0, 20) << c.name;
    }
    free_picture(p);
}

// The committed pictures loaded for frames of other sizes: each at its design size times
// the view's scale, and at twice the size the logos straight from their files.
TEST(ViewedPictures, ShowPicturesAreMadeForTheFramesView)
{
    // Has to live for the whole test, which opens assets/zorvane03.png by a relative path.
    capture_fixture::InSourceDir here;
    struct Case { int w, h; int logo_w, logo_h, full_w, full_h; };
    // At scale 2/3 a 960 x 540 logo becomes 640 x 360 and a full 1920 x 1080 picture 1280 x 720;
    // at scale 2 both double.
    const Case cases[] = {
        {1280, 1024, 640, 360, 1280, 720},
        {3840, 2160, 1920, 1080, 3840, 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Frame frame = make_show_frame(c.w, c.h);
        ShowPictures p;
        std::string error;
        ASSERT_TRUE(load_show_pictures("", p, frame.surface, error)) << error;
        for (const Picture& logo : p.kwetlo) {
            EXPECT_EQ(picture_width(logo), c.logo_w);
            EXPECT_EQ(picture_height(logo), c.logo_h);
        }
        EXPECT_EQ(picture_width(p.zorvane[4]), c.logo_w);
        EXPECT_EQ(picture_width(p.face01), c.full_w);
        EXPECT_EQ(picture_height(p.face01), c.full_h);
        EXPECT_EQ(picture_width(p.end01), c.full_w);
        EXPECT_EQ(picture_height(p.end01), c.full_h);
        if (c.w == 3840) {
            Picture file;
            ASSERT_TRUE(load_picture("assets/zorvane03.png", true, file, error)) << error;
            const std::vector<std::uint32_t> want = stored(file), got = stored(p.zorvane[2]);
            ASSERT_EQ(got.size(), want.size());
            long differ = 0;
            // Where the file's pixel is fully transparent just the alpha has to agree, as its
            // colour cannot be seen; elsewhere all 32 bits must match.
            for (std::size_t i = 0; i < want.size(); ++i) differ += want[i] >> 24 == 0 ? got[i] >> 24 != 0 : got[i] != want[i];
            EXPECT_EQ(differ, 0);
            free_picture(file);
        }
        free_show_pictures(p);
    }
}

// The end picture's segment on frames of other shapes: the effect and the flash are
// clipped to what the picture leaves open, in pixels, so every pixel of the view above
// its opaque band is drawn, the band is the picture's, and the bars stay untouched.
TEST(ViewedPictures, EndPictureClipFollowsTheView)
{
    constexpr int BAND_TOP = 1000;
    // MARK fills the frame before drawing, so a pixel still holding it counts as untouched. It has
    // to differ from BAND and from what the effects draw.
    constexpr std::uint32_t BAND = 0xFFC82828u, MARK = 0xFF010203u;
    std::vector<std::uint32_t> px(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT, CLEAR);
    // Rows 0 to 999 stay clear and the rest become opaque, which leaves the effect the area above
    // the band.
    std::fill(px.begin() + std::size_t(BAND_TOP) * FRAME_WIDTH, px.end(), BAND);
    Picture design = picture_from_pixels(px.data(), FRAME_WIDTH, FRAME_HEIGHT, true);
    std::vector<std::uint32_t> tiny(4, 0xFF0000FFu);

    struct Case { int w, h; };
    for (const Case c : {Case{2560, 1080}, Case{3840, 2160}, Case{1280, 1024}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Frame f = make_show_frame(c.w, c.h);
        const double s = f.surface.view_scale;
        ShowPictures pictures;
        // Each slot gets a picture of its own, since free_show_pictures() is handed the whole set
        // at the end of the pass.
        for (Picture& q : pictures.kwetlo) q = picture_from_pixels(tiny.data(), 2, 2, true);
        for (Picture& q : pictures.zorvane) q = picture_from_pixels(tiny.data(), 2, 2, true);
        pictures.face01 = picture_from_pixels(tiny.data(), 2, 2, false);
        pictures.end01 = s == 1 ? picture_from_pixels(px.data(), FRAME_WIDTH, FRAME_HEIGHT, true)
                                : resample_picture(design, int(FRAME_WIDTH * s), int(FRAME_HEIGHT * s));
        // Seeded before the effects are generated, and afresh for each frame size, so that what
        // they draw from the generator repeats.
        seed_random(1);
        generate_effects();
        ShowState show;
        show.pictures = &pictures;
        // Marked last before the one step that is drawn, so that a change in the frame can be put
        // down to that step.
        std::fill(f.data.begin(), f.data.end(), MARK);
        schedule_step(show, f.surface, segment_from(16));

        const PixelRect v = view_rect(f.surface);
        // Resampled, the band's top edge is a row of partial cover.
        const int band = v.y0 + int(BAND_TOP * s), band_solid = band + (s != 1 ? 1 : 0);
        // The row of partial cover falls in none of the three counts. On 1280 x 1024 the view
        // starts at row 152 and the band at 152 + int(666.67) = 818: rows 152 to 817 must be
        // painted, row 818 is skipped, and rows 819 to 871 must be BAND.
        long unpainted = 0, bars = 0, band_wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint32_t q = pixel_at(f.surface, x, y);
                const bool in_view = x >= v.x0 && x < v.x1 && y >= v.y0 && y < v.y1;
                if (!in_view) bars += q != MARK;
                else if (y < band) unpainted += q == MARK;
                else if (y >= band_solid) band_wrong += q != BAND;
            }
        EXPECT_EQ(unpainted, 0);
        EXPECT_EQ(bars, 0);
        EXPECT_EQ(band_wrong, 0);
        free_show_pictures(pictures);
    }
    // Freed after the loop, as each scaled size is resampled from it.
    free_picture(design);
}

// Whatever colour type a PNG file is stored in (a palette, greys, with or without
// alpha), it loads as the same ARGB pixels.
TEST(PictureLoad, EveryColourTypeGivesTheSamePixels)
{
    // mkdtemp() writes the final name over the Xs, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zorvane-png-types-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    struct Case { const char* colour; const char* format; std::uint32_t want; };
    // The wanted alpha 0x66 is 0.4 * 255 = 102, and grey 100 is 0x64 in all three colours.
    const Case cases[] = {
        {"rgb(200,40,10)", "PNG8", 0xFFC8280Au},             // palette
        {"rgb(200,40,10)", "PNG24", 0xFFC8280Au},            // RGB
        {"rgba(200,40,10,0.4)", "PNG32", 0x66C8280Au},       // RGBA
        {"gray(100)", "-define png:color-type=0 PNG", 0xFF646464u},  // greys
        {"graya(100,0.4)", "-define png:color-type=4 PNG", 0x66646464u},  // greys with alpha
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = (dir / ("p" + std::to_string(n++) + ".png")).string();
        const std::string format = c.format;
        // The last space parts the options from the format: "-define png:color-type=0 PNG" splits
        // into the define and PNG, while "PNG8" has no space and is all format.
        const std::size_t space = format.rfind(' ');
        const std::string defines = space == std::string::npos ? "" : format.substr(0, space);
        const std::string type = space == std::string::npos ? format : format.substr(space + 1);
        // The single quotes keep the shell from reading the brackets in the colour, and the prefix
        // before the file name makes convert write that kind of PNG despite the plain .png ending.
        const std::string command =
            "convert -size 3x2 'xc:" + std::string(c.colour) + "' " + defines + " " + type + ":" + file;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        SCOPED_TRACE(command);
        Picture p;
        std::string error;
        ASSERT_TRUE(load_picture(file, true, p, error)) << error;
        ASSERT_EQ(picture_width(p), 3);
        ASSERT_EQ(picture_height(p), 2);
        for (std::uint32_t px : picture_pixels(p)) EXPECT_EQ(px, c.want) << std::hex << px;
        free_picture(p);
    }
    std::filesystem::remove_all(dir);
}
