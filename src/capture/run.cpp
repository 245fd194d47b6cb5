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
#include "platform/draw.h"
#include "platform/sdl/png.h"
#include "random.h"

namespace fs = std::filesystem;

void average_down(const Surface& big, int n, Surface& out)
{
    const unsigned count = static_cast<unsigned>(n * n);
    for (int oy = 0; oy < out.height; ++oy) {
        std::uint32_t* dst = pixel_row(out, oy);
        for (int ox = 0; ox < out.width; ++ox) {
            unsigned r = 0, g = 0, b = 0;
            for (int dy = 0; dy < n; ++dy) {
                const std::uint32_t* row = pixel_row(big, oy * n + dy) + ox * n;
                for (int dx = 0; dx < n; ++dx) {
                    r += (row[dx] >> 16) & 0xFF;
                    g += (row[dx] >> 8) & 0xFF;
                    b += row[dx] & 0xFF;
                }
            }
            dst[ox] = 0xFF000000u | ((r + count / 2) / count) << 16 | ((g + count / 2) / count) << 8 |
                      (b + count / 2) / count;
        }
    }
}

namespace {

// With nothing but frames to write, stepping stops after the last of them; the
// storyboard and a capture that writes nothing go through the whole show.
int frames_to_step(const CaptureOptions& o, bool writes)
{
    return writes && o.sheet.empty() ? written_frames(o).end : CAPTURE_FRAMES;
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
    // before anything is loaded.
    seed_random(o.seed);
    generate_effects();
    set_assets_dir(o.assets_dir);
    // Effects draw into `drawn`; a supersampled run averages it down into `output`.
    const int ss = o.supersample;
    Frame drawn = make_show_frame(o.width * ss, o.height * ss);
    Frame averaged;
    if (ss > 1) averaged = make_show_frame(o.width, o.height);
    const Surface& output = ss > 1 ? averaged.surface : drawn.surface;
    ShowPictures pictures;
    if (!load_show_pictures(pictures, drawn.surface, error)) return false;

    const WrittenFrames w = written_frames(o);
    const bool writes = !o.png_dir.empty() || o.raw || !o.video.empty() || sink;
    const int end = frames_to_step(o, writes);
    stats.frame_s.reserve(static_cast<std::size_t>(end));

    Encoder encoder;
    if (!o.video.empty() && w.first < w.end && !start_encoder(o, w.first, encoder, error)) {
        free_show_pictures(pictures);
        return false;
    }
    Storyboard board;
    if (!o.sheet.empty()) board = make_storyboard();

    ShowState show;
    show.pictures = &pictures;
    std::string png_path;
    bool ok = true;
    for (int n = 0; ok && n < end; ++n) {
        const int clock = frame_clock(n);
        const double t0 = cpu_s();
        schedule_step(show, drawn.surface, clock);
        if (ss > 1) average_down(drawn.surface, ss, averaged.surface);
        const double dt = cpu_s() - t0;
        ++stats.frames_stepped;
        stats.frame_s.push_back(dt);

        const int seg = segment_at(clock);
        SegmentTiming& timing = stats.segments[seg < 0 ? SEGMENT_COUNT : seg];
        timing.frames += 1;
        timing.total_s += dt;
        timing.worst_s = std::max(timing.worst_s, dt);

        if (!board.thumbs.empty() && seg >= 0 && seg < SEGMENT_COUNT && n == storyboard_frame(seg))
            storyboard_take(board, seg, output);

        if (n >= w.first && n < w.end && n % o.every == 0) {
            if (!o.png_dir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame_%06d.png", n);
                png_path = (fs::path(o.png_dir) / name).string();
                ok = save_png(output, png_path, error);
                if (!ok) error = "cannot write " + png_path + ": " + error;
            }
            if (ok && o.raw) ok = write_raw(STDOUT_FILENO, output, "stdout", error);
            if (ok && encoder.fd >= 0) ok = write_raw(encoder.fd, output, "ffmpeg", error);
            if (ok && sink) ok = sink(n, output, error);
            if (ok && writes) ++stats.frames_written;
        }
        if (progress) progress(stats.frames_stepped, end);
    }
    free_show_pictures(pictures);
    if (!finish_encoder(encoder, error)) ok = false;
    if (ok && !o.sheet.empty()) ok = write_storyboard(board, o, o.sheet, error);
    stats.seconds = now_s() - start;
    return ok;
}
