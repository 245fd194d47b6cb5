/*
 * Collects one small picture per segment and lays them out as a labelled contact sheet saved as a
 * PNG. make_storyboard has to come first, because it sizes the single pixel block that
 * storyboard_take fills by segment index and write_storyboard reads back; a segment that was not
 * taken stays black. storyboard_frame chooses the frame that stands for a segment, and
 * storyboard_cell gives its place on the sheet. Text goes through draw_label, which falls back
 * from the platform's font to the glyph table here.
 */
#include "capture/storyboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "capture/output_file.h"
#include "pixels/draw.h"
#include "pixels/picture.h"
#include "pixels/resample.h"
#include "platform/sdl/png.h"
#include "platform/sdl/text.h"

namespace {

// Six thumbnails a row, each a sixth of the frame each way, labelled below.
constexpr int SHEET_COLUMNS = 6;
// Rounded up, so a partly filled last row still gets its space: 13 segments would give (13 + 5) /
// 6 = 3 rows.
constexpr int SHEET_ROWS = (SEGMENT_COUNT + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
constexpr int LABEL_SIZE = 15, TITLE_SIZE = 22;
constexpr int LABEL_H = 18, TITLE_LINE_H = 26;
constexpr int PAD = 12;
// A cell carries its own gap to the right and below, so the sheet adds PAD just once at the left
// and once at the top. The 6 separates thumbnail and label; label_y in write_storyboard repeats
// it, so the two must change together.
constexpr int CELL_W = THUMB_W + PAD, CELL_H = THUMB_H + 6 + LABEL_H + PAD;
constexpr int TITLE_H = TITLE_LINE_H + PAD;
constexpr int SHEET_W = PAD + SHEET_COLUMNS * CELL_W;
constexpr int SHEET_H = PAD + TITLE_H + SHEET_ROWS * CELL_H;

constexpr Rgb BACKGROUND{20, 20, 24}, BORDER{90, 90, 96};
constexpr Rgb TITLE_COLOUR{230, 230, 230}, LABEL_COLOUR{210, 210, 210}, RANGE_COLOUR{150, 150, 156};

// Block letters for a machine without the font: 5x7 cells of just the characters the
// labels use, drawn at a whole-number scale.
constexpr int GLYPH_W = 5, GLYPH_H = 7;

struct Glyph {
    char c;
    // Strings of GLYPH_W characters, top row first; '1' is a filled square, anything else leaves
    // the background.
    const char* rows[GLYPH_H];
};

constexpr Glyph GLYPHS[] = {
    {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
    {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
    {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
    {'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
    {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
    {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
    {'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
    {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
    {'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
    {'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
    {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
    {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
    {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
    {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
    {'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
    {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
    {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
    {'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
    {'X', {"10001", "10001", "01010", "00100", "01010", "10001", "10001"}},
    {'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
    {'-', {"00000", "00000", "00000", "11111", "00000", "00000", "00000"}},
    {'.', {"00000", "00000", "00000", "00000", "00000", "01100", "01100"}},
};

// Fills the part of a rectangle that lies on the surface.
void fill_rect(Surface& s, int x, int y, int w, int h, std::uint32_t p)
{
    // A rectangle at x = -3 with w = 5 is cut to columns 0 and 1. One wholly outside gives x0 >=
    // x1, and the test before std::fill keeps it from being handed a reversed range.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, s.width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, s.height);
    for (int row = y0; row < y1; ++row)
        if (x0 < x1) std::fill(pixel_row(s, row) + x0, pixel_row(s, row) + x1, p);
}

// Includes the blank column after the last character: "SEG 7" at scale 2 is 5 * 6 * 2 = 60 pixels,
// the last 2 of them empty.
int block_width(const std::string& text, int scale) { return static_cast<int>(text.size()) * (GLYPH_W + 1) * scale; }

// Upper-cases ASCII; characters without a glyph leave a blank.
void draw_block_text(Surface& s, int x, int y, const std::string& text, int scale, Rgb colour)
{
    const std::uint32_t p = pack_rgb(colour);
    for (char c : text) {
        // The cast matters where char is signed: toupper is undefined for negative values other
        // than EOF.
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const Glyph& g : GLYPHS) {
            if (g.c != up) continue;
            for (int gy = 0; gy < GLYPH_H; ++gy)
                for (int gx = 0; gx < GLYPH_W; ++gx)
                    if (g.rows[gy][gx] == '1') fill_rect(s, x + gx * scale, y + gy * scale, scale, scale, p);
        }
        // Advances outside the glyph search, so an unknown character still takes its place and
        // block_width stays right.
        x += (GLYPH_W + 1) * scale;
    }
}

// One label in the font, or in block letters (with `plain`, its ASCII form) without it.
// A negative `right` aligns the label's left edge on x; otherwise its right edge on right.
void draw_label(Surface& s, int x, int right, int y, const std::string& text, const std::string& plain, int size,
                Rgb colour)
{
    // A negative width means the font is not available.
    const int width = text_width(text, size);
    if (width >= 0) {
        draw_text(s, right < 0 ? x : right - width, y, text, size, colour);
        return;
    }
    // The block letters are 7 rows at a whole-number scale, centred in the line.
    const int scale = std::max(1, (size + 4) / 8);
    // Size 15 gives scale 2, letters 14 high in a line of 15 + 3 = 18, so they start 2 pixels
    // down; size 22 gives scale 3, 21 high in 26, also 2 down.
    const int top = y + (size + size / 5 - GLYPH_H * scale) / 2;
    // Adding scale back cancels the trailing blank column, so the last letter's cell ends exactly
    // at right.
    draw_block_text(s, right < 0 ? x : right - block_width(plain, scale) + scale, top, plain, scale, colour);
}

}  // namespace

Storyboard make_storyboard()
{
    Storyboard b;
    b.thumbs.assign(static_cast<std::size_t>(SEGMENT_COUNT) * THUMB_W * THUMB_H, 0xFF000000u);
    return b;
}

void storyboard_take(Storyboard& board, int segment, const Surface& frame)
{
    // The design frame's rectangle on this frame.
    const PixelRect v = view_rect(frame);
    // With no visible view there is nothing to average, and the thumbnail keeps its earlier
    // content.
    if (v.x0 >= v.x1 || v.y0 >= v.y1) return;
    Surface view = frame;
    // The view shares the frame's pixels and keeps its pitch, so a step to the next row still
    // spans the full frame, bars included.
    view.pixels = &pixel_at(frame, v.x0, v.y0);
    view.width = v.x1 - v.x0;
    view.height = v.y1 - v.y0;
    // Writes straight into the board's block, so segment must lie in 0..SEGMENT_COUNT - 1. The
    // pitch is in bytes, four to a pixel.
    Surface thumb{board.thumbs.data() + static_cast<std::size_t>(segment) * THUMB_W * THUMB_H, THUMB_W, THUMB_H,
                  THUMB_W * 4};
    area_average(view, thumb, 0, 0, THUMB_W, THUMB_H);
}

int storyboard_frame(int segment)
{
    const int from = segment_from(segment), length = segment_to(segment) - from;
    // One second in, or the middle of a segment no longer than that: 5000 to 5600 ms gives 5300.
    return first_frame_at(length > 1000 ? from + 1000 : from + length / 2);
}

void storyboard_cell(int segment, int& x, int& y)
{
    // Segment 8 lands in column 2 of row 1, counting both from 0.
    x = PAD + (segment % SHEET_COLUMNS) * CELL_W;
    y = PAD + TITLE_H + (segment / SHEET_COLUMNS) * CELL_H;
}

bool write_storyboard(const Storyboard& board, const CaptureOptions& o, const std::string& path, std::string& error)
{
    Frame sheet = make_frame(SHEET_W, SHEET_H);
    Surface& s = sheet.surface;
    fill(s, BACKGROUND);

    std::string title = "Zorvane   seed " + std::to_string(o.seed);
    // The size appears when it differs from the design frame or when supersampling needs it as
    // context.
    if (o.width != FRAME_WIDTH || o.height != FRAME_HEIGHT || o.supersample > 1)
        title += "   " + std::to_string(o.width) + "x" + std::to_string(o.height);
    if (o.supersample > 1) title += " supersampled " + std::to_string(o.supersample) + "x";
    draw_label(s, PAD, -1, PAD, title, title, TITLE_SIZE, TITLE_COLOUR);

    for (int i = 0; i < SEGMENT_COUNT; ++i) {
        int x = 0, y = 0;
        storyboard_cell(i, x, y);
        // A one-pixel frame keeps the black thumbnails visible against the background.
        fill_rect(s, x - 1, y - 1, THUMB_W + 2, THUMB_H + 2, pack_rgb(BORDER));
        const std::uint32_t* thumb = board.thumbs.data() + static_cast<std::size_t>(i) * THUMB_W * THUMB_H;
        for (int ty = 0; ty < THUMB_H; ++ty) {
            const std::uint32_t* row = thumb + std::ptrdiff_t(ty) * THUMB_W;
            std::copy(row, row + THUMB_W, pixel_row(s, y + ty) + x);
        }

        const int label_y = y + THUMB_H + 6;
        const std::string segment = "Segment " + std::to_string(i);
        const std::string from = std::to_string(segment_from(i)), to = std::to_string(segment_to(i));
        draw_label(s, x, -1, label_y, segment, "SEG " + std::to_string(i), LABEL_SIZE, LABEL_COLOUR);
        // The en dash is several bytes in UTF-8 and has no glyph, so the plain form uses a hyphen.
        draw_label(s, x, x + THUMB_W, label_y, from + "\u2013" + to + " ms", from + "-" + to + " MS", LABEL_SIZE,
                   RANGE_COLOUR);
    }
    std::vector<std::uint8_t> png;
    const std::string partial = partial_name(path);
    // The sheet is written under a partial name and moved to path after a complete write, so a
    // failure up to here leaves a file already at path untouched.
    if (!encode_png(s, png, error) || !write_whole_file(partial, png, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return place_output(partial, path, o.overwrite, error);
}
