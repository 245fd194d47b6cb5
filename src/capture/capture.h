#pragma once
// The offline capture: runs the show's frame step headless at exactly 60 frames per
// second, as fast as the machine allows, and writes what it is asked to (PNG frames,
// raw pixels, a video through ffmpeg, a storyboard). No window, no sound device.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "pixels/surface.h"
#include "show/timeline.h"

// Output frames from MIN_SIZE to MAX_WIDTH x MAX_HEIGHT pixels each way; drawn at up to
// MAX_SUPERSAMPLE times that and averaged down.
constexpr int CAPTURE_MIN_SIZE = 16;
constexpr int CAPTURE_MAX_WIDTH = 7680, CAPTURE_MAX_HEIGHT = 4320;
constexpr int CAPTURE_MAX_SUPERSAMPLE = 4;

// The video's x264 quality (constant rate factor), 0 (lossless) to 51: the default's,
// and that of --for-upload, each chosen by measurement (bench/encode_presets.sh).
constexpr int CAPTURE_DEFAULT_CRF = 16;
constexpr int CAPTURE_UPLOAD_CRF = 20;
constexpr int CAPTURE_MAX_CRF = 51;

struct CaptureOptions {
    bool has_seed = false;
    std::uint64_t seed = 0;
    int from_ms = 0;            // write frames whose clock c has from_ms <= c < to_ms
    int to_ms = SHOW_END_MS;
    int every = 1;              // and whose index is a multiple of every
    int width = FRAME_WIDTH;    // size of the written frames
    int height = FRAME_HEIGHT;
    int supersample = 1;        // frames are drawn at supersample times the size
    std::string assets_dir;     // "" for assets/ under the working directory
    std::string png_dir;        // DIR/frame_NNNNNN.png per written frame
    bool raw = false;           // raw bgra frames on stdout
    std::string video;          // MP4 through ffmpeg
    std::string sheet;          // storyboard PNG
    int crf = CAPTURE_DEFAULT_CRF;  // x264 quality of the video: lower is better and larger
    bool crf_given = false;
    bool for_upload = false;    // a smaller video, encoded more slowly, for a video site
    bool overwrite = false;     // replace output files that exist
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. On a bad argument, or a range that holds
// no frame for an output that writes frames, returns false with a one-line `error`.
// Checks nothing on disk; see prepare_capture_outputs().
bool parse_capture_options(int argc, const char* const* argv, CaptureOptions& out, std::string& error);

// Checks the assets directory, every output location (an existing file is refused unless
// --overwrite is given), that ffmpeg is on the PATH for --video and that the run fits in
// the memory available. Creates nothing: the PNG directory is made with the first frame.
bool prepare_capture_outputs(const CaptureOptions& o, std::string& error);

// The frames the options write: indexes n with first <= n < end and n % every == 0.
// Empty when first >= end.
struct WrittenFrames {
    int first = 0;
    int end = 0;
};
WrittenFrames written_frames(const CaptureOptions& o);

// The name of frame n's file under --png: frame_NNNNNN.png.
std::string capture_frame_name(int n);

// Each pixel of `out` becomes the rounded mean, channel by channel, of the n x n block of
// `big` at n times its position. `big` is at least n times out's size each way; the
// result is opaque.
void average_down(const Surface& big, int n, Surface& out);

struct CaptureStats {
    std::uint64_t seed = 0;
    int width = FRAME_WIDTH, height = FRAME_HEIGHT, supersample = 1;
    int frames_drawn = 0;
    int frames_written = 0;
    double seconds = 0;  // wall time of the whole run, loading and writing included
    SegmentTiming segments[TIMING_ROWS];  // processor seconds of the schedule step (and of the
                                          // averaging when supersampling)
    std::vector<double> frame_s;  // each drawn frame's time, in frame order
};

// Called with each written frame, in order; returning false stops the run with `error`.
using FrameSink = std::function<bool(int n, const Surface& frame, std::string& error)>;

// Seeds with o.seed, builds the effects, loads the pictures from o.assets_dir (assets/
// under the working directory when empty), brings the show to the first frame it writes
// as the show's --from does (advance_show_to: transforms only) and draws frames from
// there in order, writing those that the options select to the outputs of `o` and to
// `sink`. Stops after the last frame that anything needs. The storyboard, and a run that
// writes nothing, draw every frame from 0. `progress`, if set, is called after each frame
// with the frames drawn so far and the number the run will draw.
bool run_capture(const CaptureOptions& o, CaptureStats& stats, std::string& error,
                 const FrameSink& sink = {}, const std::function<void(int done, int total)>& progress = {});

// The storyboard: a thumbnail of THUMB_W x THUMB_H per segment, made from the segment's
// frame one second in (its middle if it is no longer). At 1920x1080 each thumbnail pixel
// is the mean of a 6 x 6 block; at other sizes, of its share of the frame's view.
constexpr int THUMB_SHRINK = 6;
constexpr int THUMB_W = FRAME_WIDTH / THUMB_SHRINK, THUMB_H = FRAME_HEIGHT / THUMB_SHRINK;
int storyboard_frame(int segment);
// Top-left corner of a segment's thumbnail on the storyboard.
void storyboard_cell(int segment, int& x, int& y);

// The summary printed at the end: totals, then mean and worst frame time per segment.
// Its frames per second are the frames written per second of the whole run (drawn, for
// a run that writes none).
std::string capture_summary(const CaptureStats& stats);

// Bytes a run holds at its peak: its frames (the one drawn at the supersampled size, and
// the one it is averaged into), and its pictures (the twelve decoded files, and beside
// them the overlay that holds most once fitted to the frame, with what fitting it takes).
struct CaptureMemory {
    unsigned long long frames = 0, pictures = 0;
};
CaptureMemory capture_memory(const CaptureOptions& o);

// Whether the run fits in `available` bytes of memory; if not, false with a one-line
// `error` that gives the figures.
bool capture_fits_memory(const CaptureOptions& o, unsigned long long available, std::string& error);

// The memory the process can still be given, in bytes, 0 if unknown: the least of what
// the system has without swapping (MemAvailable), what the address space limit (ulimit
// -v) leaves, and what the control group's limit leaves.
unsigned long long available_memory();

// The whole program; returns its exit status (0, 1 on a failed run, 2 on bad arguments).
int capture_main(int argc, const char* const* argv);
