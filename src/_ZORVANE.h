#pragma once
// The show: its driver (start-up, pre-roll, frame loop) and the segment schedule that
// turns the music clock into a frame.
#include <string>

#include "platform/picture.h"
#include "platform/surface.h"

constexpr int SEGMENT_COUNT = 18;  // segment 0 (black opening) and flash segments 1 to 17
constexpr int SHOW_END_MS = 222200;

struct ShowPictures {
    Picture kwetlo[5];   // logo frames at half size, segment 1
    Picture zorvane[5];  // logo frames at half size, segment 2
    Picture face01;      // opaque, segment 6
    Picture end01;       // alpha, segment 16
};

struct ShowState {
    bool running = true;
    int frame = 0;                          // flash counter
    bool frame_set[SEGMENT_COUNT] = {};     // restart flags; [0] unused
    int anim_pos = 1;                       // logo cadence counter
    const ShowPictures* pictures = nullptr;
};

// The absolute path of an asset: the working directory joined with a relative path.
std::string resource_path(const std::string& relative_path);

// Where the thirteen asset files are read from: a directory, or "" (the default) for
// assets/ under the working directory.
void set_assets_dir(const std::string& dir);

// The absolute path of the asset file `name` ("face01.png", "kwetlo_zorvane.mp3").
std::string asset_path(const std::string& name);

// Loads the twelve pictures for the frame `frame` (its size and view): logos converted
// with alpha, at half their file's size in the design frame, the face opaque, the end
// picture with alpha; each resampled to the view's scale unless that is 1. On failure
// returns false with `error` naming the file and the reason; nothing is kept.
bool load_show_pictures(ShowPictures& out, const Surface& frame, std::string& error);
void free_show_pictures(ShowPictures& p);

// The same twelve pictures decoded at their files' size and nothing more, so that a bad
// file stops a run before its first frame; failure as for load_show_pictures().
bool load_show_files(ShowPictures& files, std::string& error);

// Makes, from the decoded files, the pictures that segment `segment` lays over the frame,
// fitted to the frame's view as load_show_pictures() fits them, where `view` lacks them.
// free_segment_pictures() lets them go again: a run that keeps only the pictures of the
// segment it draws holds at most one full-frame picture at a time.
void fit_segment_pictures(const ShowPictures& files, int segment, const Surface& frame, ShowPictures& view);
void free_segment_pictures(ShowPictures& view, int segment);

// Builds every effect's point lists, in the fixed start-up order.
void generate_effects();

// The segment whose range holds music_pos: 0 to 17, SEGMENT_COUNT for the end of the
// show, or -1 where none holds (a negative clock, or the gap before the end).
int segment_at(int music_pos);

// First and last-plus-one millisecond of segment i (0 to 17).
int segment_from(int i);
int segment_to(int i);

// One frame of the schedule: draws into screen, draws nothing, or ends the show.
void schedule_step(ShowState& show, Surface& screen, int music_pos);

// One frame of the schedule with nothing drawn: the flash counter, the effect and the
// logo counter move exactly as schedule_step moves them. Every frame of a segment covers
// the whole view, so a run that shows only some frames steps the others this way.
void skip_step(ShowState& show, int music_pos);

// The last frame before the gap at the end, which the gap goes on showing: a run that
// shows a later frame must draw it.
bool held_by_gap(int n);

// A show stepped at exactly 60 frames a second (the offline capture, a late start):
// frame n sees the music clock floor(n * 1000 / 60) ms.
constexpr int CAPTURE_RATE = 60;
int frame_clock(long long n);

// The first frame whose clock reaches ms (ms >= 0).
int first_frame_at(int ms);

// Frames of a whole show at that rate: those whose clock lies below its end (13,332).
constexpr int CAPTURE_FRAMES = (SHOW_END_MS * CAPTURE_RATE + 999) / 1000;

// Brings a freshly set-up show (effects generated, state as at start-up) to where such a
// run stands just before its first frame at or after ms: the flash counter, restart
// flags and logo counter as the frames before would have left them, and the effect of
// the segment that holds ms advanced frame by frame from its segment's start (for the
// star zoom's second segment, from the first's). Nothing is drawn.
void advance_show_to(ShowState& show, int ms);

// The live show with its command line (the arguments after the program name); returns
// the process exit status: 0, 1 when it cannot start, 2 on a bad argument.
int run_show(int argc, const char* const* argv);
