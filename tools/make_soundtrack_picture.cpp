// make_soundtrack_picture TRACK.mp3 OUT.png: draws the track as the show hears it,
// loudness over time above a spectrogram, with the show's segment starts marked.
// Decodes with the encoder's own decoder and trims its delay, so a second on the
// picture is a second of the show. Letters come from the DejaVu fonts, unhinted: the
// same track gives the same picture on every run.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "fft.h"
#include "synth.h"

namespace {

using synth::Bus;
using synth::RATE;

// Fixed layout in pixels, y growing downward: the loudness panel spans 76 to 336 and the
// spectrogram 366 to 906, both from x 96 to 1890. The spectrogram gets one column and one row per
// pixel, 1794 by 540, so widening a panel also adds transforms.
constexpr int W = 1920, H = 1000;
constexpr double LEFT = 96, RIGHT = W - 30;
constexpr double LOUD_TOP = 76, LOUD_BOTTOM = 336;
constexpr double SPEC_TOP = 366, SPEC_BOTTOM = 906;
constexpr double LUFS_LOW = -40, LUFS_HIGH = -4;
constexpr double HZ_LOW = 30, HZ_HIGH = 20000;
constexpr double DB_FLOOR = -115, DB_TOP = -12;  // spectrogram colour range, dB per band
// At 44100 Hz this is about 186 ms of sound and bins 5.38 Hz apart. A larger size separates low
// notes better but smears short sounds over more columns.
constexpr int FFT_SIZE = 8192;

// The show's segment starts in ms, and where it ends.
const int SEGMENTS[] = {0,      3429,   17143,  30857,  44571,  58286,  72000,  78857,  92571, 106286,
                        120000, 133714, 147429, 161143, 174857, 188571, 202286, 221000, 222000};
constexpr int SHOW_END_MS = 222200;
constexpr double TARGET_LUFS = -12;  // the level make_music masters to

// Fills out with the trimmed track and returns true, or returns false with error set to a phrase
// that main prints after the file name. The whole file is read first, then decoded to 16-bit
// samples, and the encoder's delay and padding are cut off only at the end, when the total length
// is known.
bool decode(const char* path, Bus& out, std::string& error)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = "cannot open it";
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);

    hip_t hip = hip_decode_init();
    // The decoder's own chatter would blur our one-line error.
    auto quiet = [](const char*, va_list) {};
    hip_set_errorf(hip, quiet);
    hip_set_debugf(hip, quiet);
    hip_set_msgf(hip, quiet);
    std::vector<float> l, r;
    std::vector<short> pl(1152 * 2), pr(1152 * 2);
    mp3data_struct info{};
    // Stay at -1 unless the stream carries the encoder's own figures; the trimming below then
    // removes nothing.
    int delay = -1, padding = -1;
    bool stereo = true;
    // Feed one buffer, then drain the decoder one frame at a time.
    std::size_t fed = 0;
    while (fed < data.size()) {
        const std::size_t n = std::min<std::size_t>(4096, data.size() - fed);
        // Returns samples per channel, 0 when it needs more bytes, or a negative number on a
        // broken stream.
        int got = hip_decode1_headersB(hip, &data[fed], n, pl.data(), pr.data(), &info, &delay, &padding);
        fed += n;
        while (got != 0) {
            if (got < 0) {
                hip_decode_exit(hip);
                error = "it is not a readable MP3 stream";
                return false;
            }
            // A mono frame fills only the left buffer, so its samples are copied to both sides and
            // the two channels keep equal length.
            stereo = info.stereo == 2;
            for (int i = 0; i < got; ++i) {
                l.push_back(pl[i] / 32768.0f);
                r.push_back((stereo ? pr[i] : pl[i]) / 32768.0f);
            }
            // No new bytes here: 4096 bytes can complete several frames, and each call hands back
            // at most one, so this repeats until the decoder returns 0.
            got = hip_decode1_headersB(hip, nullptr, 0, pl.data(), pr.data(), &info, &delay, &padding);
        }
    }
    hip_decode_exit(hip);
    // info starts zeroed, so a file without a single frame fails here as well; testing l.empty()
    // first gives it the right message.
    if (info.samplerate != RATE || l.empty()) {
        error = l.empty() ? "it holds no audio" : "its sample rate is not 44100 Hz";
        return false;
    }
    // The decoder adds 529 samples of its own to the encoder's delay.
    const long skip = delay >= 0 ? delay + 529 : 0;
    // The same 529 samples that were added at the front are taken from the padding. With delay 576
    // and padding 1000, skip is 1105 and tail 471, together the 1576 samples the encoder added.
    const long tail = padding >= 0 ? std::max(0, padding - 529) : 0;
    const long n = std::max(0L, long(l.size()) - skip - tail);
    out = Bus(n);
    std::copy(l.begin() + skip, l.begin() + skip + n, out.l.begin());
    std::copy(r.begin() + skip, r.begin() + skip + n, out.r.begin());
    return true;
}

// A dark-to-bright ramp: black, deep blue, magenta, orange, pale yellow.
void colour(double u, unsigned char& r, unsigned char& g, unsigned char& b)
{
    static const double stops[5][3] = {{0, 0, 0.02}, {0.12, 0.05, 0.38}, {0.62, 0.1, 0.5}, {0.98, 0.5, 0.15}, {1, 0.97, 0.7}};
    u = std::clamp(u, 0.0, 1.0) * 4;
    // Four equal stretches join the five stops. The min keeps u = 1 in the last stretch with f =
    // 1, so i + 1 never passes the final stop. For u = 0.375, scaled to 1.5, i is 1 and f is 0.5:
    // red is 0.37, stored as 94.
    const int i = std::min(3, int(u));
    const double f = u - i;
    auto mixc = [&](int c) { return (unsigned char)std::lround(255 * (stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f)); };
    r = mixc(0);
    g = mixc(1);
    b = mixc(2);
}

// Maps 0 to the left edge and length to the right edge. Curves, markers, ticks and spectrogram
// columns share this scale, which keeps them aligned.
double x_of(double seconds, double length) { return LEFT + (RIGHT - LEFT) * seconds / length; }
// Logarithmic, so equal ratios get equal heights: an octave is about 58 pixels anywhere. The row
// bands in draw_spectrogram use the inverse of this formula, so change both together or the grid
// will no longer match the image.
double y_of_hz(double hz) { return SPEC_BOTTOM - (SPEC_BOTTOM - SPEC_TOP) * std::log(hz / HZ_LOW) / std::log(HZ_HIGH / HZ_LOW); }
double y_of_lufs(double v) { return LOUD_BOTTOM - (LOUD_BOTTOM - LOUD_TOP) * (v - LUFS_LOW) / (LUFS_HIGH - LUFS_LOW); }

// Writes pixels straight into the surface, one transform per column. Each window is centred on the
// middle of its column's time span, and the two channels are averaged first.
void draw_spectrogram(cairo_surface_t* s, const Bus& track, double length)
{
    const int x0 = int(LEFT), cols = int(RIGHT - LEFT), y0 = int(SPEC_TOP), rows = int(SPEC_BOTTOM - SPEC_TOP);
    std::vector<double> window(FFT_SIZE);
    for (int i = 0; i < FFT_SIZE; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / FFT_SIZE);
    // A full-scale sine through the window peaks at FFT_SIZE / 4 in its bin.
    const double full = std::pow(FFT_SIZE / 4.0, 2);
    // Cairo requires pending drawing to be flushed before its pixels are touched directly, and
    // mark_dirty afterwards so that it notices the change.
    cairo_surface_flush(s);
    unsigned char* px = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<std::complex<double>> a(FFT_SIZE);
    std::vector<double> power(FFT_SIZE / 2);
    for (int c = 0; c < cols; ++c) {
        const long centre = long((c + 0.5) / cols * length * RATE);
        for (int i = 0; i < FFT_SIZE; ++i) {
            const long j = centre - FFT_SIZE / 2 + i;
            // Positions before the start or past the end count as silence, so the first and last
            // columns still get a full window.
            const double v = j >= 0 && j < track.size() ? 0.5 * (double(track.l[j]) + track.r[j]) : 0.0;
            a[i] = v * window[i];
        }
        synth::fft(a);
        for (int k = 0; k < FFT_SIZE / 2; ++k) power[k] = std::norm(a[k]) / full;
        for (int row = 0; row < rows; ++row) {
            // The bins under this row's band, at least the nearest one.
            const double hi = HZ_LOW * std::pow(HZ_HIGH / HZ_LOW, double(rows - row) / rows);
            const double lo = HZ_LOW * std::pow(HZ_HIGH / HZ_LOW, double(rows - row - 1) / rows);
            const double bin = double(RATE) / FFT_SIZE;
            int k0 = int(std::lround(lo / bin)), k1 = int(std::lround(hi / bin));
            // Low rows are narrower than a bin: the bottom one, 30 to 30.36 Hz, rounds to bin 6 at
            // both ends and would be empty without this. The top row covers 44 bins, 3671 to 3714.
            k1 = std::max(k1, k0 + 1);
            double sum = 0;
            // Despite its name, sum holds the strongest bin, not a total, so a steady tone does
            // not brighten merely because its row spans more bins.
            for (int k = k0; k < k1 && k < FFT_SIZE / 2; ++k) sum = std::max(sum, power[k]);
            // The tiny addend keeps the logarithm finite: pure silence gives -200 dB, below the
            // floor, and colour clamps it to the darkest stop.
            const double db = 10 * std::log10(sum + 1e-20);
            // Steps of about 4 dB: as much as the eye reads, and the file stays small.
            const double level = std::floor((db - DB_FLOOR) / (DB_TOP - DB_FLOOR) * 24.0) / 24.0;
            unsigned char r, g, b;
            colour(level, r, g, b);
            // The stride is in bytes and may exceed the width times 4. RGB24 keeps each pixel in a
            // 32-bit word, which on a little-endian machine lies in memory as blue, green, red and
            // an unused byte.
            unsigned char* p = px + (y0 + row) * stride + (x0 + c) * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
    cairo_surface_mark_dirty(s);
}

// Plain handles without a destructor: main creates them and releases them. Drawing uses only the
// cairo face, which relies on the FreeType face staying open.
struct Font {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo = nullptr;
};

// Draws in the current source colour with y as the baseline. align is the share of the text's
// width placed left of x: 0 starts at x, 0.5 centres on it, 1 ends there.
void text(cairo_t* cr, const Font& f, double size, double x, double y, const std::string& s, double align)
{
    cairo_set_font_face(cr, f.cairo);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.x_advance * align, y);
    cairo_show_text(cr, s.c_str());
}

// The format must hold exactly one conversion for a double; integers passed in are converted,
// hence "%02.0f" for seconds. Results beyond 63 characters are cut.
std::string fmt(const char* f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Must run after draw_spectrogram, whose opaque pixels would cover the grid and markers drawn
// here.
void draw(cairo_t* cr, const Font& font, const Bus& track)
{
    const double length = double(track.size()) / RATE;
    // Loudness: momentary as a thin trace, short-term over it.
    cairo_set_source_rgb(cr, 0.07, 0.07, 0.09);
    cairo_rectangle(cr, LEFT, LOUD_TOP, RIGHT - LEFT, LOUD_BOTTOM - LOUD_TOP);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    for (int v = -40; v <= -5; v += 5) {
        const double y = y_of_lufs(v);
        cairo_set_source_rgb(cr, 0.22, 0.22, 0.25);
        cairo_move_to(cr, LEFT, y);
        cairo_line_to(cr, RIGHT, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        text(cr, font, 15, LEFT - 8, y + 5, fmt("%.0f", v), 1.0);
    }
    text(cr, font, 15, LEFT - 8, LOUD_TOP - 10, "LUFS", 1.0);
    const double dashes[2] = {6, 5};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_source_rgb(cr, 0.4, 0.8, 0.5);
    cairo_move_to(cr, LEFT, y_of_lufs(TARGET_LUFS));
    cairo_line_to(cr, RIGHT, y_of_lufs(TARGET_LUFS));
    cairo_stroke(cr);
    // The dash pattern stays set on the context, so it is cleared before the solid curves are
    // drawn.
    cairo_set_dash(cr, nullptr, 0, 0);
    const struct {
        double window, width, r, g, b;
    } traces[2] = {{0.4, 1.0, 0.45, 0.55, 0.75}, {3.0, 2.5, 1.0, 0.72, 0.25}};
    for (const auto& t : traces) {
        const std::vector<double> curve = synth::loudness_curve(track, t.window);
        cairo_set_source_rgb(cr, t.r, t.g, t.b);
        cairo_set_line_width(cr, t.width);
        bool drawing = false;
        for (std::size_t j = 0; j < curve.size(); ++j) {
            // Curve values are placed 0.1 s apart, the first at 0.1 s and the thirtieth at 3 s,
            // the end of its window rather than the middle.
            const double x = x_of((j + 1) * 0.1, length);
            // Clamping holds quiet passages on the panel's bottom edge: -70 is drawn at -40, y =
            // 336, instead of running down into the spectrogram.
            const double y = y_of_lufs(std::clamp(curve[j], LUFS_LOW, LUFS_HIGH));
            if (drawing) cairo_line_to(cr, x, y);
            else cairo_move_to(cr, x, y);
            drawing = true;
        }
        cairo_stroke(cr);
    }
    // Frequency grid and labels.
    cairo_set_line_width(cr, 1);
    for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        const double y = y_of_hz(hz);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
        cairo_move_to(cr, LEFT, y);
        cairo_line_to(cr, RIGHT, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        text(cr, font, 15, LEFT - 8, y + 5, hz >= 1000 ? fmt("%.0fk", hz / 1000) : fmt("%.0f", hz), 1.0);
    }
    text(cr, font, 15, LEFT - 8, SPEC_TOP - 10, "Hz", 1.0);
    // Segment starts across both panels, numbered between them.
    const int count = sizeof SEGMENTS / sizeof SEGMENTS[0];
    for (int k = 0; k < count; ++k) {
        // The half pixel centres a line of width 1 on one pixel column; on a whole number it would
        // blur over two.
        const double x = std::round(x_of(SEGMENTS[k] / 1000.0, length)) + 0.5;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
        cairo_move_to(cr, x, LOUD_TOP);
        cairo_line_to(cr, x, LOUD_BOTTOM);
        cairo_move_to(cr, x, SPEC_TOP);
        cairo_line_to(cr, x, SPEC_BOTTOM);
        cairo_stroke(cr);
        // Segments of 2 s or less have no room for a number, such as 17, which lasts 1 s. The last
        // start has no successor to measure against and gets none either.
        if (k + 1 < count && SEGMENTS[k + 1] - SEGMENTS[k] > 2000) {
            // Dividing by 2000 averages the two starts and turns milliseconds into seconds at
            // once: 0 and 3429 give 1.7145 s.
            const double mid = x_of((SEGMENTS[k] + SEGMENTS[k + 1]) / 2000.0, length);
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            text(cr, font, 16, mid, LOUD_TOP - 10, std::to_string(k), 0.5);
        }
    }
    const double end_x = std::round(x_of(SHOW_END_MS / 1000.0, length)) + 0.5;
    cairo_set_source_rgb(cr, 0.95, 0.3, 0.3);
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, end_x, LOUD_TOP);
    cairo_line_to(cr, end_x, SPEC_BOTTOM);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // Time axis.
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    for (int t = 0; t <= int(length); t += 10) {
        const double x = std::round(x_of(t, length)) + 0.5;
        cairo_move_to(cr, x, SPEC_BOTTOM);
        // Ticks come every 10 s, with a longer one and a label every 30 s: t = 90 prints 1:30.
        cairo_line_to(cr, x, SPEC_BOTTOM + (t % 30 ? 5 : 10));
        cairo_stroke(cr);
        if (t % 30 == 0) text(cr, font, 15, x, SPEC_BOTTOM + 28, std::to_string(t / 60) + ":" + fmt("%02.0f", t % 60), 0.5);
    }
    // Title and key.
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    text(cr, font, 22, LEFT, 34, "The soundtrack: loudness and spectrum over time, segments numbered", 0.0);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    // A hex escape takes in every hex digit that follows, so the spaces after these must stay:
    // without them the b of "blue" would be read as part of the number.
    const std::string key = "integrated " + fmt("%.1f LUFS", synth::loudness_lufs(track)) +
                            "  \xC2\xB7  orange: short-term (3 s)  \xC2\xB7  blue: momentary (0.4 s)  \xC2\xB7  green: " +
                            fmt("%.0f LUFS", TARGET_LUFS) + "  \xC2\xB7  red: the show ends";
    text(cr, font, 15, RIGHT, 34, key, 1.0);
    text(cr, font, 15, LEFT, SPEC_BOTTOM + 58, "time (m:ss)", 0.0);
}

}  // namespace

// Exits with 2 for wrong usage, 1 when decoding, the font or the output fails, and 0 once the
// picture is in place.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_soundtrack_picture TRACK.mp3 OUT.png\n");
        return 2;
    }
    Bus track;
    std::string error;
    if (!decode(argv[1], track, error)) {
        std::fprintf(stderr, "make_soundtrack_picture: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    Font font;
    const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (FT_Init_FreeType(&font.lib) != 0 || FT_New_Face(font.lib, font_path, 0, &font.face) != 0) {
        std::fprintf(stderr, "make_soundtrack_picture: cannot load font %s\n", font_path);
        return 1;
    }
    font.cairo = cairo_ft_font_face_create_for_ft_face(font.face, FT_LOAD_NO_HINTING);

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
    // The spectrogram goes on after the background and before the lines and text, since each step
    // paints over the last.
    draw_spectrogram(s, track, double(track.size()) / RATE);
    draw(cr, font, track);
    cairo_destroy(cr);
    // Written aside and moved into place, so a failed write leaves no half picture.
    const std::string part = std::string(argv[2]) + ".part";
    cairo_status_t st = cairo_surface_write_to_png(s, part.c_str());
    // The part file sits beside the target, so the rename stays within one directory. A failed
    // rename becomes a cairo status, which lets both kinds of failure share the cleanup and
    // message below.
    if (st == CAIRO_STATUS_SUCCESS && std::rename(part.c_str(), argv[2]) != 0) st = CAIRO_STATUS_WRITE_ERROR;
    if (st != CAIRO_STATUS_SUCCESS) std::remove(part.c_str());
    cairo_surface_destroy(s);
    cairo_font_face_destroy(font.cairo);
    // The face goes before its library, because closing the library also frees any faces still
    // open in it.
    FT_Done_Face(font.face);
    FT_Done_FreeType(font.lib);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_soundtrack_picture: cannot write %s: %s\n", argv[2], cairo_status_to_string(st));
        return 1;
    }
    std::printf("wrote %s\n", argv[2]);
    return 0;
}
