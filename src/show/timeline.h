#pragma once
// A show stepped at exactly 60 frames a second, whatever the machine's own pace (the
// offline capture, the Node frame tool, a late start): frame n sees the music clock
// floor(n * 1000 / 60) ms. Also the frame times such a run notes per segment.
#include <functional>
#include <string>

#include "_ZORVANE.h"

constexpr int CAPTURE_RATE = 60;
int frame_clock(long long n);

// The first frame whose clock reaches ms (ms >= 0).
int first_frame_at(int ms);

// Frames of a whole show at that rate: those whose clock lies below its end (13,332).
constexpr int CAPTURE_FRAMES = (SHOW_END_MS * CAPTURE_RATE + 999) / 1000;

// The last frame before the gap at the end, which the gap goes on showing: a run that
// shows a later frame must draw it.
bool held_by_gap(int n);

// Steps frames first to end - 1 of `show`, in order. A frame that `wanted(n)` selects is
// handed to `draw(n, clock)`, which draws it (schedule_step and whatever the run does
// with it) and returns false to stop the run; so is the frame before the gap when a
// later frame follows, since the gap goes on showing it. Every other frame is stepped
// without drawing (skip_step). `stepped(n)`, if set, is called after each frame, drawn
// or not. Returns false when `draw` stopped the run.
bool step_frames(ShowState& show, int first, int end, const std::function<bool(int n)>& wanted,
                 const std::function<bool(int n, int clock)>& draw, const std::function<void(int n)>& stepped = {});

// Frame times of one segment, in seconds; row GAP_ROW holds the gap before the end.
struct SegmentTiming {
    int frames = 0;
    double total_s = 0;
    double worst_s = 0;
};
constexpr int GAP_ROW = SEGMENT_COUNT;
constexpr int TIMING_ROWS = SEGMENT_COUNT + 1;

// Notes a frame drawn for music clock `clock` that took `seconds`.
void note_timing(SegmentTiming (&rows)[TIMING_ROWS], int clock, double seconds);

// The table of the rows that hold frames: a header, then per row its segment (or "gap"),
// its range in ms, frames, mean and worst ms, one line each.
std::string timing_table(const SegmentTiming (&rows)[TIMING_ROWS]);
