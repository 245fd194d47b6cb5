// make_pictures DIR: draws the show's twelve pictures into DIR as 1920x1080 RGBA PNGs.
//   kwetlo01..05   the "kwETLO" logo, a light sweep across chrome letters
//   zorvane01..05  the "Zorvane" logo, letters riding a wave under a breathing glow
//   face01         an opaque halftone portrait in greys
//   end01          the end plate: opaque bands with the caption and credits around a
//                  transparent window where the balls beneath show
// and the program's icon into DIR/icons: the logo's Z on a dark tile among stars, as
// zorvane.svg, a 256x256 zorvane.png and zorvane.ico (that PNG, for Windows).
// Letters come from the DejaVu fonts through FreeType with hinting off, so the output
// depends only on the font files and the code: the same files on every run.
#include <cairo-ft.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr double PI = 3.14159265358979323846;
constexpr int LOGO_FRAMES = 5;

const char* const FONT_DIR = "/usr/share/fonts/truetype/dejavu/";

struct Font {
    FT_Face face = nullptr;
    cairo_font_face_t* cairo = nullptr;
};

FT_Library freetype = nullptr;

bool load_font(const char* file, Font& out)
{
    const std::string path = std::string(FONT_DIR) + file;
    if (FT_New_Face(freetype, path.c_str(), 0, &out.face) != 0) {
        std::fprintf(stderr, "make_pictures: cannot load font %s\n", path.c_str());
        return false;
    }
    out.cairo = cairo_ft_font_face_create_for_ft_face(out.face, FT_LOAD_NO_HINTING);
    return true;
}

// Sets the font at a pixel size with outlines unhinted and metrics unrounded, so the
// paths are the font's own curves scaled, nothing snapped to a grid.
void use_font(cairo_t* cr, const Font& f, double size, double slant = 0.0)
{
    cairo_set_font_face(cr, f.cairo);
    cairo_matrix_t m;
    cairo_matrix_init(&m, size, 0.0, -slant * size, size, 0.0, 0.0);
    cairo_set_font_matrix(cr, &m);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

// Appends the outline of `text` with its ink box centred on (cx, cy).
void centred_text_path(cairo_t* cr, const char* text, double cx, double cy)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, cx - (e.x_bearing + e.width / 2), cy - (e.y_bearing + e.height / 2));
    cairo_text_path(cr, text);
}

cairo_surface_t* new_layer() { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H); }

// Three box passes each way approximate a Gaussian of about `radius` pixels. Works on
// premultiplied pixels, so colour and coverage blur together.
void blur(cairo_surface_t* s, int radius)
{
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    std::vector<std::uint32_t> line(std::max(w, h)), out(std::max(w, h));
    auto pass = [&](int n, auto get, auto put) {
        const int win = 2 * radius + 1;
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += (line[std::clamp(i, 0, n - 1)] >> (8 * c)) & 255;
            for (int i = 0; i < n; ++i) {
                const std::uint32_t v = std::uint32_t(sum / win);
                out[i] = (c == 0 ? 0 : out[i]) | (v << (8 * c));
                sum += (line[std::clamp(i + radius + 1, 0, n - 1)] >> (8 * c)) & 255;
                sum -= (line[std::clamp(i - radius, 0, n - 1)] >> (8 * c)) & 255;
            }
        }
        for (int i = 0; i < n; ++i) put(i, out[i]);
        (void)get;
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            std::copy(row, row + w, line.begin());
            pass(w, 0, [&](int i, std::uint32_t v) { row[i] = v; });
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) line[y] = reinterpret_cast<std::uint32_t*>(data + y * stride)[x];
            pass(h, 0, [&](int i, std::uint32_t v) { reinterpret_cast<std::uint32_t*>(data + i * stride)[x] = v; });
        }
    }
    cairo_surface_mark_dirty(s);
}

void paint_layer(cairo_t* cr, cairo_surface_t* layer, double dx, double dy, double alpha)
{
    cairo_save(cr);
    cairo_set_source_surface(cr, layer, dx, dy);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

bool save(cairo_surface_t* s, const std::string& dir, const char* name)
{
    const std::string path = dir + "/" + name;
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// A shadow under a path: the path filled in black on its own layer, blurred, laid
// down offset and half transparent.
void drop_shadow(cairo_t* cr, cairo_path_t* path, double dx, double dy, int radius, double alpha)
{
    cairo_surface_t* layer = new_layer();
    cairo_t* l = cairo_create(layer);
    cairo_append_path(l, path);
    cairo_set_source_rgb(l, 0, 0, 0);
    cairo_fill(l);
    cairo_destroy(l);
    blur(layer, radius);
    paint_layer(cr, layer, dx, dy, alpha);
    cairo_surface_destroy(layer);
}

// The rim that keeps a logo legible over white and over black alike: a pale halo
// outside, a near-black outline inside it.
void rim(cairo_t* cr, cairo_path_t* path, double outer, double inner)
{
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_append_path(cr, path);
    cairo_set_source_rgb(cr, 0.86, 0.86, 0.88);
    cairo_set_line_width(cr, outer);
    cairo_stroke(cr);
    cairo_append_path(cr, path);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
    cairo_set_line_width(cr, inner);
    cairo_stroke(cr);
}

// kwETLO: chrome letters; a bright diagonal band sweeps across them over the five
// frames, with a four-pointed glint riding the band along the letters' top edge.
bool draw_kwetlo(const Font& sans, const std::string& dir)
{
    for (int k = 0; k < LOGO_FRAMES; ++k) {
        cairo_surface_t* s = new_layer();
        cairo_t* cr = cairo_create(s);
        use_font(cr, sans, 400);
        centred_text_path(cr, "kwETLO", W / 2.0, H / 2.0);
        cairo_path_t* path = cairo_copy_path(cr);
        double x0, y0, x1, y1;
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);

        drop_shadow(cr, path, 18, 24, 16, 0.8);
        rim(cr, path, 40, 20);

        // Chrome: bright sky above a dark horizon just under the middle, then ground.
        cairo_pattern_t* chrome = cairo_pattern_create_linear(0, y0, 0, y1);
        cairo_pattern_add_color_stop_rgb(chrome, 0.00, 0.98, 0.98, 1.00);
        cairo_pattern_add_color_stop_rgb(chrome, 0.45, 0.62, 0.63, 0.68);
        cairo_pattern_add_color_stop_rgb(chrome, 0.53, 0.22, 0.22, 0.25);
        cairo_pattern_add_color_stop_rgb(chrome, 0.60, 0.55, 0.55, 0.58);
        cairo_pattern_add_color_stop_rgb(chrome, 1.00, 0.90, 0.90, 0.92);
        cairo_append_path(cr, path);
        cairo_set_source(cr, chrome);
        cairo_fill(cr);
        cairo_pattern_destroy(chrome);

        // The sweep: a slanted band clipped to the letters, centre moving left to right.
        const double t = (k + 0.5) / LOGO_FRAMES;
        const double band_x = x0 - 150 + t * (x1 - x0 + 300);
        cairo_save(cr);
        cairo_append_path(cr, path);
        cairo_clip(cr);
        cairo_matrix_t m;
        cairo_matrix_init(&m, 1, 0, -0.45, 1, 0.45 * H / 2.0, 0);
        cairo_transform(cr, &m);
        cairo_pattern_t* band = cairo_pattern_create_linear(band_x - 140, 0, band_x + 140, 0);
        cairo_pattern_add_color_stop_rgba(band, 0.0, 1, 1, 1, 0.0);
        cairo_pattern_add_color_stop_rgba(band, 0.42, 1, 1, 1, 0.55);
        cairo_pattern_add_color_stop_rgba(band, 0.5, 1, 1, 1, 0.95);
        cairo_pattern_add_color_stop_rgba(band, 0.58, 1, 1, 1, 0.55);
        cairo_pattern_add_color_stop_rgba(band, 1.0, 1, 1, 1, 0.0);
        cairo_rectangle(cr, band_x - 140, 0, 280, H);
        cairo_set_source(cr, band);
        cairo_fill(cr);
        cairo_pattern_destroy(band);
        cairo_restore(cr);

        // The glint, where the band meets the top of the letters.
        const double gx = band_x + 0.45 * (H / 2.0 - y0), gy = y0 + 10;
        cairo_surface_t* glow = new_layer();
        cairo_t* g = cairo_create(glow);
        cairo_arc(g, gx, gy, 46, 0, 2 * PI);
        cairo_set_source_rgba(g, 1, 1, 1, 0.9);
        cairo_fill(g);
        cairo_destroy(g);
        blur(glow, 22);
        paint_layer(cr, glow, 0, 0, 1.0);
        cairo_surface_destroy(glow);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (int arm = 0; arm < 4; ++arm) {
            const double a = arm * PI / 2, len = arm % 2 ? 70 : 120;
            cairo_move_to(cr, gx + std::cos(a) * len, gy + std::sin(a) * len);
            cairo_line_to(cr, gx + std::cos(a + PI / 2) * 9, gy + std::sin(a + PI / 2) * 9);
            cairo_line_to(cr, gx - std::cos(a + PI / 2) * 9, gy - std::sin(a + PI / 2) * 9);
            cairo_close_path(cr);
        }
        cairo_fill(cr);

        cairo_path_destroy(path);
        cairo_destroy(cr);
        char name[32];
        std::snprintf(name, sizeof name, "kwetlo%02d.png", k + 1);
        const bool ok = save(s, dir, name);
        cairo_surface_destroy(s);
        if (!ok) return false;
    }
    return true;
}

// Zorvane: slanted serif letters riding a travelling wave, one full period over the
// five frames, under a glow that breathes with the same period.
bool draw_zorvane(const Font& serif, const std::string& dir)
{
    const char* const word = "Zorvane";
    const int n = 7;
    for (int k = 0; k < LOGO_FRAMES; ++k) {
        const double phase = 2 * PI * k / LOGO_FRAMES;
        cairo_surface_t* s = new_layer();
        cairo_t* cr = cairo_create(s);
        use_font(cr, serif, 330, 0.2);

        // Lay the letters out by their advances, then centre the whole word.
        double advance[n], total = 0;
        for (int i = 0; i < n; ++i) {
            const char one[2] = {word[i], 0};
            cairo_text_extents_t e;
            cairo_text_extents(cr, one, &e);
            advance[i] = e.x_advance - 6;
            total += advance[i];
        }
        cairo_text_extents_t whole;
        cairo_text_extents(cr, word, &whole);
        const double baseline = H / 2.0 - (whole.y_bearing + whole.height / 2);
        double x = W / 2.0 - total / 2;
        for (int i = 0; i < n; ++i) {
            const char one[2] = {word[i], 0};
            const double lift = 34 * std::sin(phase - i * 2 * PI / n);
            cairo_move_to(cr, x, baseline - lift);
            cairo_text_path(cr, one);
            x += advance[i];
        }
        cairo_path_t* path = cairo_copy_path(cr);
        double x0, y0, x1, y1;
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);

        // Glow: a white copy of the letters, thickened and blurred wide.
        const double breath = 0.5 + 0.5 * std::cos(phase);
        cairo_surface_t* glow = new_layer();
        cairo_t* g = cairo_create(glow);
        cairo_append_path(g, path);
        cairo_set_source_rgb(g, 1, 1, 1);
        cairo_set_line_width(g, 30 + 40 * breath);
        cairo_set_line_join(g, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(g);
        cairo_fill(g);
        cairo_destroy(g);
        blur(glow, 30);
        paint_layer(cr, glow, 0, 0, 0.45 + 0.45 * breath);
        cairo_surface_destroy(glow);

        drop_shadow(cr, path, 16, 22, 14, 0.85);
        rim(cr, path, 34, 16);

        // Pearl fill: light at the top, a cool mid grey low down, brightening with the glow.
        cairo_pattern_t* fillp = cairo_pattern_create_linear(0, y0, 0, y1);
        const double lift = 0.08 * breath;
        cairo_pattern_add_color_stop_rgb(fillp, 0.0, 1.0, 1.0, 1.0);
        cairo_pattern_add_color_stop_rgb(fillp, 0.5, 0.80 + lift, 0.80 + lift, 0.84 + lift);
        cairo_pattern_add_color_stop_rgb(fillp, 1.0, 0.45 + lift, 0.46 + lift, 0.52 + lift);
        cairo_append_path(cr, path);
        cairo_set_source(cr, fillp);
        cairo_fill(cr);
        cairo_pattern_destroy(fillp);

        cairo_path_destroy(path);
        cairo_destroy(cr);
        char name[32];
        std::snprintf(name, sizeof name, "zorvane%02d.png", k + 1);
        const bool ok = save(s, dir, name);
        cairo_surface_destroy(s);
        if (!ok) return false;
    }
    return true;
}

void grey(cairo_t* cr, double v) { cairo_set_source_rgb(cr, v / 255, v / 255, v / 255); }

// An almond eye outline centred on (cx, cy).
void eye_path(cairo_t* cr, double cx, double cy, double half_w, double half_h, double tilt)
{
    cairo_move_to(cr, cx - half_w, cy + tilt);
    cairo_curve_to(cr, cx - half_w * 0.5, cy - half_h * 1.3, cx + half_w * 0.5, cy - half_h * 1.3, cx + half_w,
                   cy - tilt);
    cairo_curve_to(cr, cx + half_w * 0.5, cy + half_h, cx - half_w * 0.5, cy + half_h, cx - half_w, cy + tilt);
    cairo_close_path(cr);
}

void head_path(cairo_t* cr)
{
    // Brow wide, jaw narrowing to a rounded chin.
    cairo_move_to(cr, 960, 150);
    cairo_curve_to(cr, 1160, 150, 1250, 300, 1245, 480);
    cairo_curve_to(cr, 1240, 650, 1180, 800, 1080, 880);
    cairo_curve_to(cr, 1020, 925, 900, 925, 840, 880);
    cairo_curve_to(cr, 740, 800, 680, 650, 675, 480);
    cairo_curve_to(cr, 670, 300, 760, 150, 960, 150);
    cairo_close_path(cr);
}

void lips_path(cairo_t* cr)
{
    cairo_move_to(cr, 870, 775);
    cairo_curve_to(cr, 910, 750, 940, 752, 960, 762);
    cairo_curve_to(cr, 980, 752, 1010, 750, 1050, 775);
    cairo_curve_to(cr, 1010, 830, 910, 830, 870, 775);
    cairo_close_path(cr);
}

// The face as continuous greys: light from the upper left, shadow down the right side.
void draw_face_tones(cairo_t* cr)
{
    grey(cr, 205);
    cairo_paint(cr);
    // Sunburst behind the head.
    for (int i = 0; i < 40; ++i) {
        const double a0 = 2 * PI * i / 40, a1 = 2 * PI * (i + 0.5) / 40;
        cairo_move_to(cr, 960, 470);
        cairo_line_to(cr, 960 + 2400 * std::cos(a0), 470 + 2400 * std::sin(a0));
        cairo_line_to(cr, 960 + 2400 * std::cos(a1), 470 + 2400 * std::sin(a1));
        cairo_close_path(cr);
    }
    grey(cr, 238);
    cairo_fill(cr);

    // Hair mass behind the head.
    cairo_move_to(cr, 620, 900);
    cairo_curve_to(cr, 520, 500, 620, 80, 960, 70);
    cairo_curve_to(cr, 1300, 80, 1400, 500, 1300, 900);
    cairo_close_path(cr);
    grey(cr, 45);
    cairo_fill(cr);

    // Shoulders and neck.
    cairo_move_to(cr, 250, 1080);
    cairo_curve_to(cr, 300, 960, 600, 930, 850, 900);
    cairo_line_to(cr, 1070, 900);
    cairo_curve_to(cr, 1320, 930, 1620, 960, 1670, 1080);
    cairo_close_path(cr);
    grey(cr, 95);
    cairo_fill(cr);
    cairo_rectangle(cr, 860, 760, 200, 190);
    cairo_pattern_t* neck = cairo_pattern_create_linear(860, 0, 1060, 0);
    cairo_pattern_add_color_stop_rgb(neck, 0, 0.70, 0.70, 0.70);
    cairo_pattern_add_color_stop_rgb(neck, 1, 0.38, 0.38, 0.38);
    cairo_set_source(cr, neck);
    cairo_fill(cr);
    cairo_pattern_destroy(neck);
    // Collar V.
    cairo_move_to(cr, 840, 905);
    cairo_line_to(cr, 960, 1040);
    cairo_line_to(cr, 1080, 905);
    cairo_line_to(cr, 1120, 1080);
    cairo_line_to(cr, 800, 1080);
    cairo_close_path(cr);
    grey(cr, 60);
    cairo_fill(cr);

    // Ears.
    cairo_save(cr);
    cairo_translate(cr, 680, 520);
    cairo_scale(cr, 40, 85);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_restore(cr);
    grey(cr, 190);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 1240, 520);
    cairo_scale(cr, 40, 85);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_restore(cr);
    grey(cr, 110);
    cairo_fill(cr);

    // Head, lit from the upper left.
    head_path(cr);
    cairo_pattern_t* skin = cairo_pattern_create_radial(850, 400, 40, 930, 480, 520);
    cairo_pattern_add_color_stop_rgb(skin, 0.0, 0.99, 0.99, 0.99);
    cairo_pattern_add_color_stop_rgb(skin, 0.55, 0.88, 0.88, 0.88);
    cairo_pattern_add_color_stop_rgb(skin, 1.0, 0.52, 0.52, 0.52);
    cairo_set_source(cr, skin);
    cairo_fill(cr);
    cairo_pattern_destroy(skin);

    // Eye sockets and cheek shadow.
    for (double cx : {850.0, 1070.0}) {
        cairo_pattern_t* socket = cairo_pattern_create_radial(cx, 500, 10, cx, 500, 130);
        cairo_pattern_add_color_stop_rgba(socket, 0, 0, 0, 0, 0.35);
        cairo_pattern_add_color_stop_rgba(socket, 1, 0, 0, 0, 0.0);
        cairo_set_source(cr, socket);
        cairo_paint(cr);
        cairo_pattern_destroy(socket);
    }
    cairo_save(cr);
    head_path(cr);
    cairo_clip(cr);
    cairo_pattern_t* cheek = cairo_pattern_create_radial(1170, 640, 10, 1170, 640, 200);
    cairo_pattern_add_color_stop_rgba(cheek, 0, 0, 0, 0, 0.35);
    cairo_pattern_add_color_stop_rgba(cheek, 1, 0, 0, 0, 0.0);
    cairo_set_source(cr, cheek);
    cairo_paint(cr);
    cairo_pattern_destroy(cheek);
    cairo_restore(cr);

    // Fringe: a swept lock falling from a left parting.
    cairo_move_to(cr, 690, 470);
    cairo_curve_to(cr, 660, 200, 820, 90, 980, 100);
    cairo_curve_to(cr, 1180, 110, 1280, 260, 1250, 480);
    cairo_curve_to(cr, 1200, 330, 1120, 260, 1010, 250);
    cairo_curve_to(cr, 930, 300, 820, 310, 760, 370);
    cairo_curve_to(cr, 730, 400, 700, 440, 690, 470);
    cairo_close_path(cr);
    grey(cr, 40);
    cairo_fill(cr);
    cairo_move_to(cr, 800, 180);
    cairo_curve_to(cr, 900, 140, 1050, 150, 1150, 230);
    cairo_curve_to(cr, 1050, 180, 920, 175, 800, 180);
    grey(cr, 120);
    cairo_fill(cr);

    // Eyebrows.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 26);
    grey(cr, 30);
    cairo_move_to(cr, 765, 445);
    cairo_curve_to(cr, 800, 410, 880, 405, 925, 430);
    cairo_stroke(cr);
    cairo_move_to(cr, 995, 430);
    cairo_curve_to(cr, 1040, 400, 1120, 405, 1160, 440);
    cairo_stroke(cr);

    // Eyes: white, iris, pupil, catch light.
    for (double cx : {850.0, 1070.0}) {
        eye_path(cr, cx, 520, 80, 34, 4);
        grey(cr, 250);
        cairo_fill(cr);
        cairo_save(cr);
        eye_path(cr, cx, 520, 80, 34, 4);
        cairo_clip(cr);
        cairo_arc(cr, cx + 6, 518, 38, 0, 2 * PI);
        grey(cr, 105);
        cairo_fill(cr);
        cairo_arc(cr, cx + 6, 518, 17, 0, 2 * PI);
        grey(cr, 10);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_arc(cr, cx - 8, 506, 9, 0, 2 * PI);
        grey(cr, 255);
        cairo_fill(cr);
    }

    // Nose: shadowed right flank and the nostrils.
    cairo_move_to(cr, 985, 520);
    cairo_curve_to(cr, 1000, 600, 1030, 650, 1020, 690);
    cairo_curve_to(cr, 1000, 700, 980, 690, 975, 680);
    cairo_curve_to(cr, 990, 640, 975, 580, 985, 520);
    grey(cr, 120);
    cairo_fill(cr);
    for (double nx : {935.0, 995.0}) {
        cairo_save(cr);
        cairo_translate(cr, nx, 690);
        cairo_scale(cr, 16, 8);
        cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
        cairo_restore(cr);
        grey(cr, 40);
        cairo_fill(cr);
    }

    // Lips with a highlight on the lower one.
    lips_path(cr);
    grey(cr, 95);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 945, 795);
    cairo_scale(cr, 50, 10);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_restore(cr);
    grey(cr, 190);
    cairo_fill(cr);
}

// The ink lines laid over the halftone.
void draw_face_lines(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Only the jaw: above the ears the hair carries the outline.
    cairo_set_line_width(cr, 9);
    cairo_move_to(cr, 1245, 480);
    cairo_curve_to(cr, 1240, 650, 1180, 800, 1080, 880);
    cairo_curve_to(cr, 1020, 925, 900, 925, 840, 880);
    cairo_curve_to(cr, 740, 800, 680, 650, 675, 480);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 7);
    for (double cx : {850.0, 1070.0}) {
        eye_path(cr, cx, 520, 80, 34, 4);
        cairo_stroke(cr);
        // Lashes: a heavier upper lid.
        cairo_set_line_width(cr, 14);
        cairo_move_to(cr, cx - 80, 524);
        cairo_curve_to(cr, cx - 40, 476, cx + 40, 476, cx + 84, 512);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 7);
    }
    lips_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 880, 777);
    cairo_curve_to(cr, 930, 790, 990, 790, 1040, 777);
    cairo_stroke(cr);
    cairo_move_to(cr, 985, 520);
    cairo_curve_to(cr, 1000, 600, 1030, 650, 1020, 690);
    cairo_stroke(cr);
    cairo_move_to(cr, 915, 700);
    cairo_curve_to(cr, 940, 715, 990, 715, 1020, 690);
    cairo_stroke(cr);
}

// The portrait: tones drawn smooth, then screened into a 45-degree halftone of round
// ink dots on paper, with ink lines on top.
bool draw_face(const std::string& dir)
{
    cairo_surface_t* tones = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* t = cairo_create(tones);
    draw_face_tones(t);
    cairo_destroy(t);
    cairo_surface_flush(tones);
    const auto* px = cairo_image_surface_get_data(tones);
    const int stride = cairo_image_surface_get_stride(tones);
    auto tone_at = [&](double x, double y) {
        const int xi = std::clamp(int(x), 0, W - 1), yi = std::clamp(int(y), 0, H - 1);
        return px[yi * stride + xi * 4] / 255.0;  // blue channel; all three are equal
    };

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
    cairo_paint(cr);
    const double cell = 13.0, c = std::cos(PI / 4), sn = std::sin(PI / 4);
    cairo_set_source_rgb(cr, 0.09, 0.09, 0.09);
    for (int v = -170; v <= 170; ++v) {
        for (int u = -10; u <= 170; ++u) {
            const double gu = u * cell, gv = v * cell;
            const double x = gu * c - gv * sn, y = gu * sn + gv * c;
            if (x < -cell || x > W + cell || y < -cell || y > H + cell) continue;
            // Average the tone over a small cross around the dot centre.
            double tone = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) tone += tone_at(x + dx * cell / 3, y + dy * cell / 3);
            const double dark = 1.0 - tone / 9;
            // Dot area grows with darkness; full darkness closes the gaps between dots.
            const double r = cell * 0.72 * std::sqrt(dark);
            if (r < 0.6) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, r, 0, 2 * PI);
        }
    }
    cairo_fill(cr);
    draw_face_lines(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(tones);
    const bool ok = save(s, dir, "face01.png");
    cairo_surface_destroy(s);
    return ok;
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

// The end plate: dark opaque bands with the caption above and the closing words and
// credits below, around a transparent window where the bouncing balls show.
bool draw_end(const Font& sans, const Font& serif, const std::string& dir)
{
    cairo_surface_t* s = new_layer();
    cairo_t* cr = cairo_create(s);
    const double wx = 60, wy = 240, ww = W - 120, wh = 540, wr = 48;

    // The plate, with the window cut out of it.
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, 0, 0, H);
    cairo_pattern_add_color_stop_rgb(plate, 0.0, 0.17, 0.17, 0.18);
    cairo_pattern_add_color_stop_rgb(plate, 0.5, 0.05, 0.05, 0.06);
    cairo_pattern_add_color_stop_rgb(plate, 1.0, 0.15, 0.15, 0.16);
    cairo_rectangle(cr, 0, 0, W, H);
    rounded_rect(cr, wx, wy, ww, wh, wr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source(cr, plate);
    cairo_fill(cr);
    cairo_pattern_destroy(plate);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // A bevelled frame around the window; only its outer half lies on the plate.
    rounded_rect(cr, wx - 5, wy - 5, ww + 10, wh + 10, wr + 5);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.77);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    rounded_rect(cr, wx - 14, wy - 14, ww + 28, wh + 28, wr + 14);
    cairo_set_source_rgb(cr, 0.32, 0.32, 0.34);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);

    // Caption.
    use_font(cr, sans, 66);
    centred_text_path(cr, "kwETLO - Zorvane is the key to happiness.", W / 2.0 + 4, 124 + 5);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    centred_text_path(cr, "kwETLO - Zorvane is the key to happiness.", W / 2.0, 124);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, 90, 0, 160);
    cairo_pattern_add_color_stop_rgb(cap, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.68, 0.68, 0.72);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);

    // The closing word.
    use_font(cr, serif, 150, 0.2);
    centred_text_path(cr, "the end", W / 2.0, 892);
    cairo_path_t* end_path = cairo_copy_path(cr);
    cairo_new_path(cr);
    rim(cr, end_path, 18, 8);
    cairo_pattern_t* endp = cairo_pattern_create_linear(0, 840, 0, 945);
    cairo_pattern_add_color_stop_rgb(endp, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(endp, 1, 0.6, 0.6, 0.65);
    cairo_append_path(cr, end_path);
    cairo_set_source(cr, endp);
    cairo_fill(cr);
    cairo_pattern_destroy(endp);
    cairo_path_destroy(end_path);

    // Credits.
    use_font(cr, sans, 30);
    cairo_set_source_rgb(cr, 0.62, 0.62, 0.65);
    centred_text_path(cr, "code  \xC2\xB7  the zorvane crew        pictures  \xC2\xB7  make_pictures        "
                          "music  \xC2\xB7  make_music",
                      W / 2.0, 1000);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.48);
    use_font(cr, sans, 24);
    centred_text_path(cr, "every pixel and every note made by our own code  \xE2\x80\x94  thank you for watching",
                      W / 2.0, 1043);
    cairo_fill(cr);

    cairo_destroy(cr);
    const bool ok = save(s, dir, "end01.png");
    cairo_surface_destroy(s);
    return ok;
}

// The icon on a canvas of `size` pixels: only paths and gradients, no blurred layers, so
// the SVG and the PNG are one drawing. A rounded tile dark as the end plate, a few
// stars of the star zoom, and the Z of the Zorvane logo in its pearl fill and rim.
void draw_icon(cairo_t* cr, const Font& serif, double size)
{
    cairo_scale(cr, size / 256, size / 256);
    rounded_rect(cr, 8, 8, 240, 240, 44);
    cairo_pattern_t* tile = cairo_pattern_create_linear(0, 8, 0, 248);
    cairo_pattern_add_color_stop_rgb(tile, 0.0, 0.20, 0.20, 0.22);
    cairo_pattern_add_color_stop_rgb(tile, 0.55, 0.05, 0.05, 0.06);
    cairo_pattern_add_color_stop_rgb(tile, 1.0, 0.12, 0.12, 0.13);
    cairo_set_source(cr, tile);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(tile);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.58);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);

    // Stars flying out of the middle: nearer ones larger and lighter.
    for (int i = 0; i < 14; ++i) {
        const double a = 2 * PI * i / 14 + 0.35 * (i % 3), d = 62 + 38 * ((i * 7) % 5) / 4.0;
        const double v = 0.45 + 0.5 * (d - 62) / 38;
        cairo_arc(cr, 128 + d * std::cos(a), 128 + d * std::sin(a), 1.5 + 2.5 * (d - 62) / 38, 0, 2 * PI);
        cairo_set_source_rgb(cr, v, v, v);
        cairo_fill(cr);
    }
    // The glow behind the letter.
    cairo_pattern_t* glow = cairo_pattern_create_radial(128, 128, 10, 128, 128, 105);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, 128, 128, 105, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

    use_font(cr, serif, 190, 0.2);
    centred_text_path(cr, "Z", 128, 128);
    cairo_path_t* path = cairo_copy_path(cr);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 5, 7);
    cairo_append_path(cr, path);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    cairo_restore(cr);
    rim(cr, path, 16, 7);
    cairo_pattern_t* fillp = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(fillp, 0.0, 1.0, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(fillp, 0.5, 0.84, 0.84, 0.88);
    cairo_pattern_add_color_stop_rgb(fillp, 1.0, 0.50, 0.51, 0.57);
    cairo_append_path(cr, path);
    cairo_set_source(cr, fillp);
    cairo_fill(cr);
    cairo_pattern_destroy(fillp);
    cairo_path_destroy(path);
}

// An .ico holding one 256x256 image as PNG, which Windows reads since Vista.
bool write_ico(const std::string& png_path, const std::string& ico_path)
{
    std::ifstream in(png_path, std::ios::binary);
    const std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto n = static_cast<std::uint32_t>(png.size());
    // ICONDIR (reserved, type 1, one image), then its ICONDIRENTRY: 0 for 256 wide and
    // high, no palette, one plane, 32 bits, the PNG's size and where it starts (22).
    const unsigned char head[22] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0,
                                    static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24),
                                    22, 0, 0, 0};
    std::ofstream out(ico_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", ico_path.c_str());
        return false;
    }
    std::printf("wrote %s\n", ico_path.c_str());
    return true;
}

bool draw_icons(const Font& serif, const std::string& dir)
{
    const std::string icons = dir + "/icons";
    std::error_code ec;
    std::filesystem::create_directories(icons, ec);
    const std::string svg_path = icons + "/zorvane.svg";
    cairo_surface_t* svg = cairo_svg_surface_create(svg_path.c_str(), 256, 256);
    cairo_svg_surface_set_document_unit(svg, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(svg);
    draw_icon(cr, serif, 256);
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    const bool svg_ok = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(svg);
    if (!svg_ok) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", svg_path.c_str());
        return false;
    }
    std::printf("wrote %s\n", svg_path.c_str());

    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cr = cairo_create(png);
    draw_icon(cr, serif, 256);
    cairo_destroy(cr);
    const bool ok = save(png, icons, "zorvane.png");
    cairo_surface_destroy(png);
    return ok && write_ico(icons + "/zorvane.png", icons + "/zorvane.ico");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (FT_Init_FreeType(&freetype) != 0) {
        std::fprintf(stderr, "make_pictures: cannot start FreeType\n");
        return 1;
    }
    Font sans, serif;
    if (!load_font("DejaVuSans-Bold.ttf", sans) || !load_font("DejaVuSerif-Bold.ttf", serif)) return 1;
    const bool ok = draw_kwetlo(sans, dir) && draw_zorvane(serif, dir) && draw_face(dir) &&
                    draw_end(sans, serif, dir) && draw_icons(serif, dir);
    cairo_font_face_destroy(sans.cairo);
    cairo_font_face_destroy(serif.cairo);
    FT_Done_Face(sans.face);
    FT_Done_Face(serif.face);
    FT_Done_FreeType(freetype);
    return ok ? 0 : 1;
}
