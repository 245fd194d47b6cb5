#pragma once
// The show: its driver (start-up, pre-roll, frame loop) and the segment schedule that
// turns the music clock into a frame.
#include "pixels/surface.h"
#include "show/assets.h"

constexpr int SEGMENT_COUNT = 18;  // segment 0 (black opening) and flash segments 1 to 17
constexpr int SHOW_END_MS = 222200;

// What segment_at() gives once the music clock has reached the end of the show.
constexpr int SHOW_ENDED = SEGMENT_COUNT;

struct ShowState {
    bool running = true;
    int frame = 0;                          // flash counter
    bool frame_set[SEGMENT_COUNT] = {};     // restart flags; [0] unused
    int anim_pos = 1;                       // logo cadence counter
    const ShowPictures* pictures = nullptr;
};

// Builds every effect's point lists, in the fixed start-up order.
void generate_effects();

// The segment whose range holds music_pos: 0 to 17, SHOW_ENDED for the end of the
// show, or -1 where none holds (a negative clock, or the gap before the end).
int segment_at(int music_pos);

// First and last-plus-one millisecond of segment i (0 to 17).
int segment_from(int i);
int segment_to(int i);

// Makes, from the decoded files, the pictures that segment `segment` lays over the frame,
// fitted to the frame's view as load_show_pictures() fits them, where `view` lacks them.
// free_segment_pictures() lets them go again: a run that keeps only the pictures of the
// segment it draws holds at most one full-frame picture at a time.
void fit_segment_pictures(const ShowPictures& files, int segment, const Surface& frame, ShowPictures& view);
void free_segment_pictures(ShowPictures& view, int segment);

// One frame of the schedule: draws into screen, draws nothing, or ends the show.
void schedule_step(ShowState& show, Surface& screen, int music_pos);

// One frame of the schedule with nothing drawn: the flash counter, the effect and the
// logo counter move exactly as schedule_step moves them. Every frame of a segment covers
// the whole view, so a run that shows only some frames steps the others this way.
void skip_step(ShowState& show, int music_pos);

// Brings a freshly set-up show (effects generated, state as at start-up) to where a run
// stepped at exactly 60 frames a second (show/timeline.h) stands just before its first
// frame at or after ms: the flash counter, restart flags and logo counter as the frames
// before would have left them, and the effect of the segment that holds ms advanced
// frame by frame from its segment's start (for the star zoom's second segment, from the
// first's). Nothing is drawn.
void advance_show_to(ShowState& show, int ms);

// The live show with its command line (the arguments after the program name); returns
// the process exit status: 0, 1 when it cannot start, 2 on a bad argument.
int run_show(int argc, const char* const* argv);
