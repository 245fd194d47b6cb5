#include "_ZORVANE.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "balls_random_move.h"
#include "balls_zoom.h"
#include "blink.h"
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
#include "pixels/draw.h"
#include "platform/frame_limiter.h"
#include "platform/platform.h"
#include "random.h"
#include "show/frame_stats.h"
#include "show/options.h"
#include "show/picture_lead.h"
#include "show/timeline.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

namespace {

// What a row of the table does: fill black and nothing more (segment 0), open with the
// flash and run its effect and overlay (segments 1 to 17), or end the show (the last row).
enum class Row { black, flash, show_end };

struct Segment {
    int from, to;  // music clock in ms: from included, to excluded
    Row row;
    void (*transform)();
    void (*draw)(Surface&);
    Overlay overlay;
};

// One row per segment, tested in order; the restart flag of row i is frame_set[i].
// Rows 1 to 17 open with the flash; the last row ends the show.
constexpr Segment SEGMENTS[SEGMENT_COUNT + 1] = {
    {0, 3429, Row::black, nullptr, nullptr, Overlay::none},
    {3429, 17143, Row::flash, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in, gwiazdy_zoom::rysuj_gwiazdy_zoom, Overlay::kwetlo_logo},
    {17143, 30857, Row::flash, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_out, gwiazdy_zoom::rysuj_gwiazdy_zoom, Overlay::zorvane_logo},
    {30857, 44571, Row::flash, kostka_linie::przeksztalc_kostke, kostka_linie::rysuj_kostke, Overlay::none},
    {44571, 58286, Row::flash, linie_zoom::przeksztalc, linie_zoom::rysuj, Overlay::none},
    {58286, 72000, Row::flash, kostka_dot::przeksztalc_kostke_dot, kostka_dot::rysuj_kostke_dot, Overlay::none},
    {72000, 78857, Row::flash, nullptr, nullptr, Overlay::face},
    {78857, 92571, Row::flash, kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy, kostka_linie_gwiazdy::rysuj_kostka_gwiazdy, Overlay::none},
    {92571, 106286, Row::flash, tunel_triangle::przeksztalc_tunel_triangle, tunel_triangle::rysuj_tunel_triangle, Overlay::none},
    {106286, 120000, Row::flash, kostka_linie_x6::przeksztalc_kostka_x6, kostka_linie_x6::rysuj_kostka_x6, Overlay::none},
    {120000, 133714, Row::flash, kula_dot::przeksztalc_kule_dot, kula_dot::rysuj_kule_dot, Overlay::none},
    {133714, 147429, Row::flash, tunel_square::przeksztalc_tunel_square, tunel_square::rysuj_tunel_square, Overlay::none},
    {147429, 161143, Row::flash, kula_lines_in::przeksztalc, kula_lines_in::rysuj, Overlay::none},
    {161143, 174857, Row::flash, kula_lines_out::przeksztalc, kula_lines_out::rysuj, Overlay::none},
    {174857, 188571, Row::flash, balls_zoom::przeksztalc_balls_zoom, balls_zoom::rysuj_balls_zoom, Overlay::none},
    {188571, 202286, Row::flash, kula_x2_lines::przeksztalc, kula_x2_lines::rysuj, Overlay::none},
    {202286, 221000, Row::flash, balls_random_move::przeksztalc_balls_random, balls_random_move::rysuj_balls_random, Overlay::end_picture},
    {221000, 222000, Row::flash, nullptr, nullptr, Overlay::none},
    {SHOW_END_MS, INT_MAX, Row::show_end, nullptr, nullptr, Overlay::none},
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

void fit_segment_pictures(const ShowPictures& files, int segment, const Surface& frame, ShowPictures& view)
{
    if (segment < 0 || segment >= SEGMENT_COUNT) return;
    fit_overlay_pictures(files, SEGMENTS[segment].overlay, frame, view);
}

void free_segment_pictures(ShowPictures& view, int segment)
{
    if (segment < 0 || segment >= SEGMENT_COUNT) return;
    free_overlay_pictures(view, SEGMENTS[segment].overlay);
}

void schedule_step(ShowState& show, Surface& screen, int music_pos)
{
    const int i = segment_at(music_pos);
    if (i < 0) return;
    const Segment& seg = SEGMENTS[i];
    switch (seg.row) {
    case Row::show_end: show.running = false; return;
    case Row::black: fill(screen, {0, 0, 0}); return;
    case Row::flash: break;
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

void skip_step(ShowState& show, int music_pos)
{
    const int i = segment_at(music_pos);
    if (i < 0) return;
    if (SEGMENTS[i].row == Row::show_end) show.running = false;
    if (SEGMENTS[i].row == Row::flash) step_state(show, i, true);
}

void advance_show_to(ShowState& show, int ms)
{
    const int target = segment_at(ms);
    // The star zoom's second segment goes on from where its first left the stars.
    const int from = target == 2 ? 1 : target;
    const int end = first_frame_at(ms);
    for (int n = 0; n < end; ++n) {
        const int i = segment_at(frame_clock(n));
        if (i >= 0 && SEGMENTS[i].row == Row::flash) step_state(show, i, i >= from && i <= target);
    }
}

namespace {

constexpr const char* CAPTION = "kwETLO - Zorvane is the key to happiness.";
constexpr int FRAME_RATE = 60;
constexpr int WAIT_TIME = 3000;  // ms of black before the music starts

int fail(const std::string& what)
{
    std::fprintf(stderr, "zorvane: %s\n", what.c_str());
    show_failure(what);
    return 1;
}

// What the frame loop works with, once start-up has made it.
struct Live {
    ShowOptions options;
    Surface screen;
    ShowPictures pictures;
    ShowState show;
    std::FILE* present_log = nullptr;
    bool sound_open = false;
};

// Start-up, from the command line to the end of the pre-roll with the music started:
// -1 when the frame loop may run, otherwise the exit status.
int start_show(int argc, const char* const* argv, Live& live)
{
    ShowOptions& options = live.options;
    std::string error;
    if (!parse_show_options(argc, argv, options, error)) {
        std::fprintf(stderr, "zorvane: %s; %s\n", error.c_str(), SHOW_USAGE);
        return 2;
    }
    if (options.version) {
        std::puts(version_line().c_str());
        return 0;
    }
    if (options.help) {
        std::fputs(show_help().c_str(), stdout);
        return 0;
    }
    // A wrong or unreadable file is refused before any window opens or sound starts.
    if (!check_show_assets(options.assets_dir, true, error)) return fail(error);
    seed_random(options.has_seed ? options.seed : unpredictable_seed());
    generate_effects();  // before the media layer: building needs neither display nor sound

    if (!init_media(error)) return fail("cannot start the media layer: " + error);
    if (!open_audio(error)) return fail("cannot open the sound output: " + error);
    live.sound_open = true;
    hide_cursor();
    if (!open_display(CAPTION, {options.native, options.window}, live.screen, error))
        return fail("cannot open the display: " + error);
    hide_cursor();

    live.show.pictures = &live.pictures;
    if (!load_show_pictures(options.assets_dir, live.pictures, live.screen, error)) return fail(error);
    std::string warning;
    const bool track = load_track(options.assets_dir, options.from_ms, error, warning);
    if (!warning.empty()) std::fprintf(stderr, "zorvane: warning: %s\n", warning.c_str());
    if (!track) return fail(error);

    error.clear();
    live.present_log = open_present_log(error);
    if (!live.present_log && !error.empty()) return fail(error);

    fill(live.screen, {0, 0, 0});
    present(live.screen);
    // A later start: the show as a run from the beginning would have left it there.
    if (options.from_ms > 0) advance_show_to(live.show, options.from_ms);
    return -1;
}

// The pre-roll and the frame loop, to the end of the show or the viewer's quitting.
int play_show(Live& live)
{
    // The pre-roll: black, and deaf to every input, Escape and window close included.
    FrameClock clock = make_frame_clock();
    int elapsed = 0;
    while (elapsed < WAIT_TIME) {
        discard_input();
        elapsed += clock_tick(clock, FRAME_RATE);
    }

    const ShowOptions& options = live.options;
    ShowState& show = live.show;
    std::string error;
    if (!play_music_from(options.from_ms, error))
        return fail("cannot play " + asset_path(options.assets_dir, TRACK_FILE) + ": " + error);
    FrameStats stats = start_frame_stats(steady_now_ns());
    // The clock is read for the moment the frame will be seen, from how long recent frames
    // took from the clock read to the present returning and from present to present.
    RecentFrames recent;
    long long last_present = 0;
    // The last music clock read while the track played; the clock reads negative once it
    // has ended (it reads the start position until the sound reaches it).
    int last_heard = options.from_ms;
    bool track_ended = false;
    while (show.running) {
        const Input in = poll_input();
        if (in.quit) show.running = false;
        if (in.restart) show.frame = 0;
        if (in.toggle_fullscreen && options.window) toggle_fullscreen();
        if (sound_lost(error)) {
            if (live.present_log) std::fclose(live.present_log);
            live.present_log = nullptr;
            return fail("the sound output went away mid-show (" + error + "); the show follows the music, so it stops");
        }
        // A page whose size changed has a new frame: the pictures are fitted to it anew.
        if (display_resized(live.screen)) {
            free_show_pictures(live.pictures);
            if (!load_show_pictures(options.assets_dir, live.pictures, live.screen, error)) return fail(error);
        }
        const long long read_at = steady_now_ns();
        const int music_pos = music_clock_ms(recent_lead_ms(recent) - options.av_offset_ms);
        // A track that ends before the show ends it, after this frame. Where the viewer
        // quits in this frame, the page may have stopped the sound already.
        if (music_pos >= 0) {
            last_heard = music_pos;
        } else if (!in.quit) {
            track_ended = true;
            show.running = false;
        }
        schedule_step(show, live.screen, music_pos);
        present(live.screen);
        const long long presented = steady_now_ns();
        if (last_present)
            note_frame(recent, double(presented - read_at) / 1e6, double(presented - last_present) / 1e6);
        last_present = presented;
        note_present(stats, presented, music_pos);
        log_present(live.present_log, presented, music_pos, read_at);
        clock_tick(clock, FRAME_RATE);
    }
    if (live.present_log) {
        std::fprintf(live.present_log, "# %s av_offset_ms=%d lead_ms=%.1f\n", sound_path_summary().c_str(),
                     options.av_offset_ms, recent_lead_ms(recent));
        std::fclose(live.present_log);
    }
    if (options.stats) std::fprintf(stderr, "zorvane: stats: %s\n", frame_stats_line(stats, steady_now_ns()).c_str());
    if (track_ended)
        return fail(asset_path(options.assets_dir, TRACK_FILE) + " ended at " + std::to_string(last_heard) +
                    " ms, before the show's end at " + std::to_string(SHOW_END_MS) + " ms");
    return 0;
}

}  // namespace

int run_show(int argc, const char* const* argv)
{
    static Live live;  // the pictures and the frame live as long as the program
    // However the run ends, once the sound is open the mixer stops before anything of the
    // program is torn down.
    struct AudioCloser {
        const bool& open;
        ~AudioCloser()
        {
            if (open) close_audio();
        }
    } audio_closer{live.sound_open};
    const int status = start_show(argc, argv, live);
    if (status >= 0) return status;
    return play_show(live);
}
