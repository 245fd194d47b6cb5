// zorvane-capture's command: options, the checks before the run, a progress bar on a
// terminal, and the summary at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "capture/capture.h"
#include "random.h"
#include "show/options.h"

namespace {

const char* const PROGRAM = "zorvane-capture";

// A printf format: its two %d take CAPTURE_DEFAULT_CRF and CAPTURE_UPLOAD_CRF, in that order. A
// literal percent sign added to the text has to be doubled.
const char* const USAGE =
    "usage: zorvane-capture [--seed N] [--from MS] [--to MS] [--every K] [--size WxH]\n"
    "                       [--supersample N] [--assets DIR]\n"
    "                       [--png DIR] [--raw] [--video FILE.mp4 [--for-upload] [--crf N]]\n"
    "                       [--sheet FILE.png] [--overwrite]\n"
    "Renders the show headless at 60 frames per second from music clock 0, as fast as\n"
    "the machine allows, and writes the frames whose clock c has FROM <= c < TO and whose\n"
    "index is a multiple of K. With no output option it renders every frame, writes\n"
    "nothing and prints the frame times.\n"
    "  --seed N         seed of the random generator (default: drawn and printed)\n"
    "  --size WxH       frame size, 16x16 to 7680x4320 (default 1920x1080); the show is\n"
    "                   fitted in, centred, with black bars where the shape differs\n"
    "  --supersample N  draw at N times the size (N from 1 to 4) and average N x N\n"
    "                   blocks down: smooth edges at the frame size\n"
    "  --assets DIR     read the pictures and the track from DIR (default: assets/)\n"
    "  --png DIR        DIR/frame_NNNNNN.png for each written frame\n"
    "  --raw            raw bgra frames of the frame size on stdout\n"
    "  --video FILE     H.264 + AAC video through ffmpeg (even sizes only), in the\n"
    "                   container its name ends in: .mp4, .m4v, .mov or .mkv\n"
    "  --for-upload     a smaller video for a video site, encoded more slowly\n"
    "  --crf N          the video's quality, 0 (lossless) to 51 (default %d, %d for\n"
    "                   --for-upload); each 6 less about doubles the file\n"
    "  --sheet FILE     storyboard PNG, one thumbnail per segment (ignores the range)\n"
    "  --overwrite      replace output files that are there already\n"
    "  --version        print the version\n"
    "Warning: the show, and so its video, has bright full-screen flashes.\n";

// The steady clock does not jump when the system time is set, so differences between two calls
// stay valid.
double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A one-line progress bar on a terminal, redrawn a few times a second.
struct Progress {
    // In now_s() seconds: when the run began, which capture_main sets, and when the bar was last
    // drawn.
    double start = 0, last = 0;
};

// Called after each step, but draws at most about five times a second. `done` must lie between 0
// and `total`, as it sets the lengths of the two parts of the bar.
void show_progress(Progress& p, int done, int total)
{
    const double t = now_s();
    // The last step is drawn however soon it comes, so the bar can reach its end.
    if (t - p.last < 0.2 && done < total) return;
    p.last = t;
    // An average since the start, which includes the time spent loading pictures, so the first
    // estimates of the time left run high. The lower bound avoids a division by zero.
    const double fps = done / std::max(t - p.start, 1e-9);
    const double left = fps > 0 ? (total - done) / fps : 0;
    constexpr int BAR = 30;
    // Rounds down: 450 of 1800 frames fill 30 * 450 / 1800 = 7 places. The product is made in long
    // long so it cannot overflow, and a `total` of 0 counts as 1.
    const int filled = static_cast<int>(static_cast<long long>(BAR) * done / std::max(total, 1));
    // Each %.*s prints that many characters of its string, so both strings must be BAR characters
    // long. The carriage return redraws over the old line, and the escape at the end clears what a
    // longer one left.
    std::fprintf(stderr, "\r[%.*s%.*s] %d/%d frames  %.0f fps  %.0f s left \x1b[K", filled,
                 "##############################", BAR - filled, "------------------------------", done, total,
                 fps, left);
    std::fflush(stderr);
}

}  // namespace

// Returns 0 on success, 2 when the options or the checks before the run refuse it, and 1 when the
// run itself fails.
int capture_main(int argc, const char* const* argv)
{
    CaptureOptions o;
    std::string error;
    // Skips the program's name. --help and --version pass over the checks on disk and memory, so
    // they work without ffmpeg or a writable directory.
    if (!parse_capture_options(argc - 1, argv + 1, o, error) ||
        (!o.help && !o.version && !prepare_capture_outputs(o, error))) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 2;
    }
    // Comes first, so --version wins when --help is given too.
    if (o.version) {
        std::puts(version_line().c_str());
        return 0;
    }
    if (o.help) {
        std::printf(USAGE, CAPTURE_DEFAULT_CRF, CAPTURE_UPLOAD_CRF);
        return 0;
    }
    // Printed before the run starts, so that a run which fails can also be repeated with the same
    // seed.
    if (!o.has_seed) {
        o.seed = unpredictable_seed();
        o.has_seed = true;
        std::fprintf(stderr, "%s: seed %llu (repeat with --seed %llu)\n", PROGRAM,
                     static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(o.seed));
    }
    // A reader that goes away (ffmpeg failing, a closed pipe) shows as a write error.
    std::signal(SIGPIPE, SIG_IGN);

    const bool bar = isatty(STDERR_FILENO);
    Progress p;
    p.start = now_s();
    // Left empty when stderr is not a terminal; run_capture tests it before each call, so logs get
    // no bar.
    std::function<void(int, int)> progress;
    // Holds `p` by reference, which is valid because run_capture returns before `p` goes out of
    // scope.
    if (bar) progress = [&p](int done, int total) { show_progress(p, done, total); };

    CaptureStats stats;
    const bool ok = run_capture(o, stats, error, {}, progress);
    // Wipes the bar's line, so that the summary or an error starts on a clean one.
    if (bar) std::fputs("\r\x1b[K", stderr);
    // A run that failed before its first frame has nothing to sum up.
    if (stats.frames_drawn > 0) std::fputs(capture_summary(stats).c_str(), stderr);
    // The reason for a failure comes after the summary, as the last line on the terminal.
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    return 0;
}
