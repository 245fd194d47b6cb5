// The run loop: every frame from 0 stepped in order, at the output size or a multiple of
// it, and handed to whatever writes it.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "capture/capture.h"
#include "capture/encoder.h"
#include "capture/storyboard.h"
#include "pixels/draw.h"
#include "pixels/resample.h"
#include "platform/sdl/png.h"
#include "random.h"
#include "show/timeline.h"

namespace fs = std::filesystem;

void average_down(const Surface& big, int n, Surface& out)
{
    // The n x n blocks only, as the frame was drawn n times the output's size.
    Surface blocks = big;
    blocks.width = out.width * n;
    blocks.height = out.height * n;
    area_average(blocks, out, 0, 0, out.width, out.height);
}

namespace {

// The frames a run draws, first included, end excluded.
struct DrawnFrames {
    int first = 0;
    int end = 0;
};

// With nothing but frames to write, the run starts at the first of them and stops after
// the last, and draws only those (the frames between are stepped without drawing); the
// storyboard and a capture that writes nothing draw the whole show.
DrawnFrames frames_to_draw(const CaptureOptions& o, bool writes)
{
    if (!writes || !o.sheet.empty()) return {0, CAPTURE_FRAMES};
    const WrittenFrames w = written_frames(o);
    // Every frame of a segment covers the view, but the gap before the end draws nothing
    // and shows the frame before it: begin with that one.
    int first = w.first;
    while (first > 0 && segment_at(frame_clock(first)) < 0) --first;
    return {first, w.end};
}

// Frames are timed by the thread's processor time, so other work on the machine does
// not show up as a slow frame.
double cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool run_capture(const CaptureOptions& o, CaptureStats& stats, std::string& error, const FrameSink& sink,
                 const std::function<void(int, int)>& progress)
{
    const double start = now_s();
    stats = CaptureStats{};
    stats.seed = o.seed;
    stats.width = o.width;
    stats.height = o.height;
    stats.supersample = o.supersample;

    // Start-up as the show does it: the effects are built from the seeded generator
    // before anything is loaded. Every picture is decoded now, so a bad file stops the
    // run before its first frame; each is fitted to the frame only while its segment
    // draws, since at the largest sizes one fitted picture is as big as the frame.
    if (!check_show_assets(o.assets_dir, !o.video.empty(), error)) return false;
    seed_random(o.seed);
    generate_effects();
    ShowPictures files;
    if (!load_show_files(o.assets_dir, files, error)) return false;

    const WrittenFrames w = written_frames(o);
    const bool writes = !o.png_dir.empty() || o.raw || !o.video.empty() || sink;
    const DrawnFrames d = frames_to_draw(o, writes);
    stats.frame_s.reserve(static_cast<std::size_t>(d.end - d.first));

    Encoder encoder;
    const long long total = w.first < w.end ? (w.end - 1 - w.first) / o.every + 1 : 0;
    if (!o.video.empty() && w.first < w.end && !start_encoder(o, w.first, total, encoder, error)) {
        free_show_pictures(files);
        return false;
    }
    // Effects draw into `drawn`; a supersampled run averages it down into `output`.
    const int ss = o.supersample;
    Frame drawn = make_show_frame(o.width * ss, o.height * ss);
    Frame averaged;
    if (ss > 1) averaged = make_show_frame(o.width, o.height);
    const Surface& output = ss > 1 ? averaged.surface : drawn.surface;
    Storyboard board;
    if (!o.sheet.empty()) board = make_storyboard();

    ShowPictures pictures;  // those of the segment being drawn, fitted to the frame
    ShowState show;
    show.pictures = &pictures;
    // To the first frame drawn as the show's --from gets there: transforms, no drawing.
    if (d.first > 0) advance_show_to(show, frame_clock(d.first));
    int fitted = -1;  // the segment whose pictures `pictures` holds
    const auto written = [&](int n) { return n >= w.first && n < w.end && n % o.every == 0; };
    // The storyboard and a run that writes nothing draw every frame.
    const bool only_written = writes && o.sheet.empty();
    const auto draw = [&](int n, int clock) {
        const int seg = segment_at(clock);
        if (seg != fitted) {
            free_segment_pictures(pictures, fitted);
            fit_segment_pictures(files, seg, drawn.surface, pictures);
            fitted = seg;
        }
        const double t0 = cpu_s();
        schedule_step(show, drawn.surface, clock);
        if (ss > 1) average_down(drawn.surface, ss, averaged.surface);
        const double dt = cpu_s() - t0;
        ++stats.frames_drawn;
        stats.frame_s.push_back(dt);
        note_timing(stats.segments, clock, dt);

        if (!board.thumbs.empty() && seg >= 0 && seg < SEGMENT_COUNT && n == storyboard_frame(seg))
            storyboard_take(board, seg, output);
        if (!written(n)) return true;
        bool ok = true;
        if (!o.png_dir.empty()) {
            // Made with the first frame, so a run that fails before it leaves nothing.
            std::error_code ec;
            const bool made = stats.frames_written > 0 || fs::is_directory(o.png_dir, ec);
            if (!made && !fs::create_directories(o.png_dir, ec) && ec) {
                error = "cannot make directory '" + o.png_dir + "': " + ec.message();
                return false;
            }
            const std::string png_path = (fs::path(o.png_dir) / capture_frame_name(n)).string();
            ok = save_png(output, png_path, error);
            if (!ok)
                error = "cannot write " + png_path + ": " + error + " (" + std::to_string(stats.frames_written) +
                        " frames written before it)";
        }
        if (ok && o.raw) ok = write_raw(STDOUT_FILENO, output, "stdout", error);
        if (ok && encoder.fd >= 0) ok = encode_frame(encoder, output, error);
        if (ok && sink) ok = sink(n, output, error);
        if (ok && writes) ++stats.frames_written;
        return ok;
    };
    const auto stepped = [&](int n) {
        if (progress) progress(n + 1 - d.first, d.end - d.first);
    };
    bool ok = step_frames(show, d.first, d.end, [&](int n) { return !only_written || written(n); }, draw, stepped);
    free_segment_pictures(pictures, fitted);
    free_show_pictures(files);
    ok = finish_encoder(encoder, ok, error);
    if (ok && !o.sheet.empty()) ok = write_storyboard(board, o, o.sheet, error);
    stats.seconds = now_s() - start;
    return ok;
}
