#include "_ZORVANE.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "av_clock.h"
#include "balls_random_move.h"
#include "balls_zoom.h"
#include "blink.h"
#include "frame_stats.h"
#include "gwiazdy_zoom.h"
#include "kostka_dot.h"
#include "kostka_linie.h"
#include "kostka_linie_gwiazdy.h"
#include "kostka_linie_x6.h"
#include "kula_dot.h"
#include "kula_lines_in.h"
#include "kula_lines_out.h"
#include "kula_x2_lines.h"
#include "linie_zoom.h"
#include "platform/draw.h"
#include "platform/frame_limiter.h"
#include "platform/platform.h"
#include "random.h"
#include "show_options.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

namespace {

enum class Fill { black, flash, end };
enum class Overlay { none, kwetlo_logo, zorvane_logo, face, end_picture };

struct Segment {
    int from, to;  // music clock in ms: from included, to excluded
    Fill fill;
    void (*transform)();
    void (*draw)(Surface&);
    Overlay overlay;
};

// One row per segment, tested in order; the restart flag of row i is frame_set[i].
// Rows 1 to 17 open with the flash; the last row ends the show.
constexpr Segment SEGMENTS[SEGMENT_COUNT + 1] = {
    {0, 3429, Fill::black, nullptr, nullptr, Overlay::none},
    {3429, 17143, Fill::flash, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in, gwiazdy_zoom::rysuj_gwiazdy_zoom, Overlay::kwetlo_logo},
    {17143, 30857, Fill::flash, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_out, gwiazdy_zoom::rysuj_gwiazdy_zoom, Overlay::zorvane_logo},
    {30857, 44571, Fill::flash, kostka_linie::przeksztalc_kostke, kostka_linie::rysuj_kostke, Overlay::none},
    {44571, 58286, Fill::flash, linie_zoom::przeksztalc, linie_zoom::rysuj, Overlay::none},
    {58286, 72000, Fill::flash, kostka_dot::przeksztalc_kostke_dot, kostka_dot::rysuj_kostke_dot, Overlay::none},
    {72000, 78857, Fill::flash, nullptr, nullptr, Overlay::face},
    {78857, 92571, Fill::flash, kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy, kostka_linie_gwiazdy::rysuj_kostka_gwiazdy, Overlay::none},
    {92571, 106286, Fill::flash, tunel_triangle::przeksztalc_tunel_triangle, tunel_triangle::rysuj_tunel_triangle, Overlay::none},
    {106286, 120000, Fill::flash, kostka_linie_x6::przeksztalc_kostka_x6, kostka_linie_x6::rysuj_kostka_x6, Overlay::none},
    {120000, 133714, Fill::flash, kula_dot::przeksztalc_kule_dot, kula_dot::rysuj_kule_dot, Overlay::none},
    {133714, 147429, Fill::flash, tunel_square::przeksztalc_tunel_square, tunel_square::rysuj_tunel_square, Overlay::none},
    {147429, 161143, Fill::flash, kula_lines_in::przeksztalc, kula_lines_in::rysuj, Overlay::none},
    {161143, 174857, Fill::flash, kula_lines_out::przeksztalc, kula_lines_out::rysuj, Overlay::none},
    {174857, 188571, Fill::flash, balls_zoom::przeksztalc_balls_zoom, balls_zoom::rysuj_balls_zoom, Overlay::none},
    {188571, 202286, Fill::flash, kula_x2_lines::przeksztalc, kula_x2_lines::rysuj, Overlay::none},
    {202286, 221000, Fill::flash, balls_random_move::przeksztalc_balls_random, balls_random_move::rysuj_balls_random, Overlay::end_picture},
    {221000, 222000, Fill::flash, nullptr, nullptr, Overlay::none},
    {SHOW_END_MS, INT_MAX, Fill::end, nullptr, nullptr, Overlay::none},
};

constexpr int LOGO_X = 480, LOGO_Y = 270;

// Advances the shared logo counter and gives the frame it picks: image 0 for anim_pos 1
// to 4, images 1 to 4 for five frames each, -1 (no logo) when it wraps at 25.
int logo_step(ShowState& show)
{
    show.anim_pos += 1;
    if (show.anim_pos >= 25) {
        show.anim_pos = 0;
        return -1;
    }
    return show.anim_pos / 5;
}

void logo_animation(ShowState& show, Surface& screen, const Picture (&images)[5])
{
    const int i = logo_step(show);
    if (i >= 0) blit_picture(screen, images[i], LOGO_X, LOGO_Y);
}

// The flash counter on a frame of flash segment i: it restarts on the segment's first
// frame; gives the counter's value for this frame's colour.
int flash_step(ShowState& show, int i)
{
    if (!show.frame_set[i]) {
        show.frame_set[i] = true;
        show.frame = 1;
    }
    return show.frame++;
}

void overlay(ShowState& show, Surface& screen, Overlay o)
{
    const ShowPictures& p = *show.pictures;
    switch (o) {
    case Overlay::none: break;
    case Overlay::kwetlo_logo: logo_animation(show, screen, p.kwetlo); break;
    case Overlay::zorvane_logo: logo_animation(show, screen, p.zorvane); break;
    case Overlay::face: blit_picture(screen, p.face01, 0, 0); break;
    case Overlay::end_picture: blit_picture(screen, p.end01, 0, 0); break;
    }
}

}  // namespace

std::string resource_path(const std::string& relative_path)
{
    return (std::filesystem::absolute(std::filesystem::current_path()) / relative_path).string();
}

namespace {

std::string assets_dir;  // "" for assets/ under the working directory

}  // namespace

void set_assets_dir(const std::string& dir) { assets_dir = dir; }

std::string asset_path(const std::string& name)
{
    if (assets_dir.empty()) return resource_path("assets/" + name);
    return (std::filesystem::absolute(assets_dir) / name).string();
}

namespace {

// The picture for the frame's view, made from its decoded file. Its size in the design
// frame is the file's, or half of it for the halved logos; a view at scale 1 copies that
// pixel for pixel. At any other scale the picture is resampled from the file itself: one
// filter from the full-size source keeps what a halving would throw away (at twice the
// size and more, all the logo's detail).
Picture fit_picture(const Picture& file, bool halve, const Surface& frame)
{
    const double s = frame.view_scale;
    if (s == 1) return halve ? halve_picture(file) : resample_picture(file, picture_width(file), picture_height(file));
    const int w = halve ? picture_width(file) / 2 : picture_width(file);
    const int h = halve ? picture_height(file) / 2 : picture_height(file);
    return resample_picture(file, std::max(1, int(std::lround(w * s))), std::max(1, int(std::lround(h * s))));
}

bool load_file(const char* name, bool alpha, Picture& out, std::string& error)
{
    const std::string path = asset_path(name);
    if (load_picture(path, alpha, out, error)) return true;
    error = "cannot load " + path + ": " + error;
    return false;
}

// The twelve pictures in the order they are loaded, and the overlay that lays each one.
struct PictureFile {
    const char* name;
    bool alpha, halve;
    Overlay overlay;
};

constexpr PictureFile PICTURE_FILES[] = {
    {"kwetlo01.png", true, true, Overlay::kwetlo_logo},   {"kwetlo02.png", true, true, Overlay::kwetlo_logo},
    {"kwetlo03.png", true, true, Overlay::kwetlo_logo},   {"kwetlo04.png", true, true, Overlay::kwetlo_logo},
    {"kwetlo05.png", true, true, Overlay::kwetlo_logo},   {"zorvane01.png", true, true, Overlay::zorvane_logo},
    {"zorvane02.png", true, true, Overlay::zorvane_logo}, {"zorvane03.png", true, true, Overlay::zorvane_logo},
    {"zorvane04.png", true, true, Overlay::zorvane_logo}, {"zorvane05.png", true, true, Overlay::zorvane_logo},
    {"face01.png", false, false, Overlay::face},          {"end01.png", true, false, Overlay::end_picture},
};
constexpr int PICTURE_COUNT = sizeof PICTURE_FILES / sizeof PICTURE_FILES[0];

// Where PICTURE_FILES[i] is kept in a ShowPictures.
template <class Pictures>
auto& picture_slot(Pictures& p, int i)
{
    if (i < 5) return p.kwetlo[i];
    if (i < 10) return p.zorvane[i - 5];
    return i == 10 ? p.face01 : p.end01;
}

}  // namespace

bool load_show_pictures(ShowPictures& out, const Surface& frame, std::string& error)
{
    // One file at a time: decoded, fitted to the view and let go, since only the fitted
    // copy is ever drawn.
    ShowPictures p;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        Picture file;
        if (!load_file(f.name, f.alpha, file, error)) {
            free_show_pictures(p);
            return false;
        }
        picture_slot(p, i) = fit_picture(file, f.halve, frame);
        free_picture(file);
    }
    out = std::move(p);
    return true;
}

bool load_show_files(ShowPictures& files, std::string& error)
{
    ShowPictures p;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        if (!load_file(f.name, f.alpha, picture_slot(p, i), error)) {
            free_show_pictures(p);
            return false;
        }
    }
    files = std::move(p);
    return true;
}

void fit_segment_pictures(const ShowPictures& files, int segment, const Surface& frame, ShowPictures& view)
{
    if (segment < 0 || segment >= SEGMENT_COUNT) return;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        Picture& slot = picture_slot(view, i);
        if (f.overlay == SEGMENTS[segment].overlay && picture_width(slot) == 0)
            slot = fit_picture(picture_slot(files, i), f.halve, frame);
    }
}

void free_segment_pictures(ShowPictures& view, int segment)
{
    if (segment < 0 || segment >= SEGMENT_COUNT) return;
    for (int i = 0; i < PICTURE_COUNT; ++i)
        if (PICTURE_FILES[i].overlay == SEGMENTS[segment].overlay) free_picture(picture_slot(view, i));
}

void free_show_pictures(ShowPictures& p)
{
    for (Picture& q : p.kwetlo) free_picture(q);
    for (Picture& q : p.zorvane) free_picture(q);
    free_picture(p.face01);
    free_picture(p.end01);
}

void generate_effects()
{
    kostka_linie::generuj_kostke();
    kula_dot::generuj_kule_dot();
    kostka_dot::generuj_kostke_dot();
    tunel_triangle::generuj_tunel_triangle();
    tunel_square::generuj_tunel_square();
    kostka_linie_gwiazdy::generuj_kostka_gwiazdy();
    kostka_linie_x6::generuj_kostka_x6();
    balls_zoom::generuj_balls_zoom();
    balls_random_move::generuj_balls_random();
    gwiazdy_zoom::generuj_gwiazdy_zoom();
    kula_lines_in::generuj();
    kula_lines_out::generuj();
    kula_x2_lines::generuj();
    linie_zoom::generuj();
}

int segment_at(int music_pos)
{
    for (int i = 0; i <= SEGMENT_COUNT; ++i)
        if (SEGMENTS[i].from <= music_pos && music_pos < SEGMENTS[i].to) return i;
    return -1;
}

int segment_from(int i) { return SEGMENTS[i].from; }
int segment_to(int i) { return SEGMENTS[i].to; }

void schedule_step(ShowState& show, Surface& screen, int music_pos)
{
    const int i = segment_at(music_pos);
    if (i < 0) return;
    const Segment& seg = SEGMENTS[i];
    switch (seg.fill) {
    case Fill::end: show.running = false; return;
    case Fill::black: fill(screen, {0, 0, 0}); return;
    case Fill::flash: break;
    }
    const Rgb blysk = blink(flash_step(show, i));
    // Under a picture that covers the frame, what its opaque pixels will hide need not
    // be drawn: the fill and the effect are clipped to the part it lets show through.
    // The picture goes where overlay() puts it, at design point (0, 0); the clip is in
    // pixels.
    const Surface whole = screen;
    const Picture* cover = seg.overlay == Overlay::face ? &show.pictures->face01
                           : seg.overlay == Overlay::end_picture ? &show.pictures->end01
                                                                 : nullptr;
    if (cover) {
        const PixelRect v = view_rect(screen);
        const int x = view_pixel_x(screen, 0), y = view_pixel_y(screen, 0);
        if (x <= v.x0 && y <= v.y0 && x + picture_width(*cover) >= v.x1 && y + picture_height(*cover) >= v.y1) {
            screen.clip_x0 = std::max(screen.clip_x0, x + cover->open_x0);
            screen.clip_y0 = std::max(screen.clip_y0, y + cover->open_y0);
            screen.clip_x1 = std::min(screen.clip_x1, x + cover->open_x1);
            screen.clip_y1 = std::min(screen.clip_y1, y + cover->open_y1);
        }
    }
    fill(screen, blysk);
    if (seg.transform) seg.transform();
    if (seg.draw) seg.draw(screen);
    screen = whole;
    overlay(show, screen, seg.overlay);
}

int frame_clock(long long n) { return static_cast<int>(n * 1000 / CAPTURE_RATE); }

// floor(n * 1000 / 60) >= ms holds exactly when n >= ms * 60 / 1000.
int first_frame_at(int ms) { return static_cast<int>((static_cast<long long>(ms) * CAPTURE_RATE + 999) / 1000); }

namespace {

// What a frame of flash segment i changes besides the frame: the flash counter, the
// effect (when `transform`) and the logo counter.
void step_state(ShowState& show, int i, bool transform)
{
    flash_step(show, i);
    if (transform && SEGMENTS[i].transform) SEGMENTS[i].transform();
    if (SEGMENTS[i].overlay == Overlay::kwetlo_logo || SEGMENTS[i].overlay == Overlay::zorvane_logo)
        logo_step(show);
}

}  // namespace

void skip_step(ShowState& show, int music_pos)
{
    const int i = segment_at(music_pos);
    if (i < 0) return;
    if (SEGMENTS[i].fill == Fill::end) show.running = false;
    if (SEGMENTS[i].fill == Fill::flash) step_state(show, i, true);
}

bool held_by_gap(int n) { return segment_at(frame_clock(n)) >= 0 && segment_at(frame_clock(n + 1)) < 0; }

void advance_show_to(ShowState& show, int ms)
{
    const int target = segment_at(ms);
    // The star zoom's second segment goes on from where its first left the stars.
    const int from = target == 2 ? 1 : target;
    const int end = first_frame_at(ms);
    for (int n = 0; n < end; ++n) {
        const int i = segment_at(frame_clock(n));
        if (i >= 0 && SEGMENTS[i].fill == Fill::flash) step_state(show, i, i >= from && i <= target);
    }
}

namespace {

constexpr const char* CAPTION = "kwETLO - Zorvane is the key to happiness.";
constexpr int FRAME_RATE = 60;
constexpr int WAIT_TIME = 3000;  // ms of black before the music starts

int fail(const std::string& what)
{
    std::fprintf(stderr, "zorvane: %s\n", what.c_str());
    return 1;
}

}  // namespace

int run_show(int argc, const char* const* argv)
{
    ShowOptions options;
    std::string error;
    if (!parse_show_options(argc, argv, options, error)) {
        std::fprintf(stderr, "zorvane: %s; %s\n", error.c_str(), SHOW_USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(show_help().c_str(), stdout);
        return 0;
    }
    set_assets_dir(options.assets_dir);
    seed_random(options.has_seed ? options.seed : unpredictable_seed());
    generate_effects();  // before the media layer: building needs neither display nor sound

    if (!init_media(error)) return fail("cannot start the media layer: " + error);
    if (!open_audio(error)) return fail("cannot open the sound output: " + error);
    // However the run ends, the mixer stops before anything of the program is torn down.
    struct AudioCloser {
        ~AudioCloser() { close_audio(); }
    } audio_closer;
    hide_cursor();
    Surface screen;
    if (!open_display(CAPTION, {options.native, options.window}, screen, error))
        return fail("cannot open the display: " + error);
    hide_cursor();

    static ShowPictures pictures;
    ShowState show;
    show.pictures = &pictures;
    if (!load_show_pictures(pictures, screen, error)) return fail(error);
    const std::string music_file = asset_path("kwetlo_zorvane.mp3");
    if (!load_music(music_file, error)) return fail("cannot load " + music_file + ": " + error);
    const double length = music_length_ms();
    if (length >= 0 && length < SHOW_END_MS)
        std::fprintf(stderr, "zorvane: warning: %s lasts %.0f ms, less than the show's %d ms; "
                     "the show will not end by itself\n", music_file.c_str(), length, SHOW_END_MS);
    if (length >= 0 && options.from_ms >= length)
        return fail("cannot start " + music_file + " at " + std::to_string(options.from_ms) + " ms: it lasts " +
                    std::to_string(static_cast<long long>(length)) + " ms");

    error.clear();
    std::FILE* present_log = open_present_log(error);
    if (!present_log && !error.empty()) return fail(error);

    fill(screen, {0, 0, 0});
    present(screen);
    // A later start: the show as a run from the beginning would have left it there.
    if (options.from_ms > 0) advance_show_to(show, options.from_ms);

    // The pre-roll: black, and deaf to every input, Escape and window close included.
    FrameClock clock = make_frame_clock();
    int elapsed = 0;
    while (elapsed < WAIT_TIME) {
        discard_input();
        elapsed += clock_tick(clock, FRAME_RATE);
    }

    if (!play_music_from(options.from_ms, error)) return fail("cannot play " + music_file + ": " + error);
    FrameStats stats = start_frame_stats(steady_now_ns());
    // The clock is read for the moment the frame will be seen, from how long recent frames
    // took from the clock read to the present returning and from present to present.
    RecentFrames recent;
    long long last_present = 0;
    while (show.running) {
        const Input in = poll_input();
        if (in.quit) show.running = false;
        if (in.restart) show.frame = 0;
        if (in.toggle_fullscreen && options.window) toggle_fullscreen();
        const long long read_at = steady_now_ns();
        const int music_pos = music_clock_ms(recent_lead_ms(recent) - options.av_offset_ms);
        schedule_step(show, screen, music_pos);
        present(screen);
        const long long presented = steady_now_ns();
        if (last_present)
            note_frame(recent, double(presented - read_at) / 1e6, double(presented - last_present) / 1e6);
        last_present = presented;
        note_present(stats, presented, music_pos);
        log_present(present_log, presented, music_pos, read_at);
        clock_tick(clock, FRAME_RATE);
    }
    if (present_log) {
        std::fprintf(present_log, "# %s av_offset_ms=%d lead_ms=%.1f\n", sound_path_summary().c_str(),
                     options.av_offset_ms, recent_lead_ms(recent));
        std::fclose(present_log);
    }
    if (options.stats) std::fprintf(stderr, "zorvane: stats: %s\n", frame_stats_line(stats, steady_now_ns()).c_str());
    return 0;
}
