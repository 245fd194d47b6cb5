#pragma once
// The window the show plays in, the input it reads, and the frame limiter.
#include <string>

#include "platform/surface.h"

// Starts video, events and timing (sound is started by open_audio).
bool init_media(std::string& error);

void hide_cursor();

struct DisplayRequest {
    bool native = false;  // a frame of the window's own size, drawn through its view
    bool window = false;  // a resizable window instead of full screen
};

constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 720;

// Opens a full-screen window (or, asked for, a resizable WINDOW_WIDTH x WINDOW_HEIGHT one)
// with the caption and gives the frame surface: 1920x1080, or the window's size when
// native. The frame is fitted to the window (aspect kept, letterboxed) at every present.
bool open_display(const char* caption, const DisplayRequest& request, Surface& screen, std::string& error);

// Between full screen and the window.
void toggle_fullscreen();

// Shows the frame. The frame may move to other pixels (same size, same view) when the
// window it was drawn straight into goes away; `screen` then says where.
void present(Surface& screen);

// Where a frame_w x frame_h frame lies when fitted into a target_w x target_h one, aspect
// kept, centred.
struct FitRect {
    int x, y, w, h;
};
FitRect fit_frame(int frame_w, int frame_h, int target_w, int target_h);

// Copies the frame onto the target, fitted with fit_frame() and black bars around it.
// Both hold 32-bit pixels laid out as 0x??RRGGBB. A whole-number ratio (1x, 2x, ...)
// repeats pixels into blocks; any other ratio takes the nearest pixel.
void scale_frame(const Surface& frame, Surface& target);

// Input of one frame, oldest event first.
struct Input {
    bool quit = false;     // window close or Escape
    bool restart = false;  // B pressed
    bool toggle_fullscreen = false;  // F11 pressed
};

Input poll_input();
void discard_input();

// The frame limiter: waits so that at most `rate` calls pass in any second and gives the
// whole milliseconds between its last two calls.
//
// Calls are due on a fixed grid of 1/rate s, so the rate holds to within the lateness
// of the wakes themselves (tens of microseconds a second), not a frame's. A call
// that comes late by more than LATE_NS moves the grid to itself: the frames after it
// keep their full period instead of running short to catch up. And no call returns
// sooner than one second after the call `rate` calls before it, so even the jitter of
// waking can never squeeze rate + 1 calls into a second.
constexpr long long LATE_NS = 2000000;
constexpr int MAX_RATE = 240;

struct FrameClock {
    long long created_ns = 0;  // monotonic clock at creation
    long long due_ns = 0;      // the grid: when the next call is due; 0 before the first call
    long long last_ms = 0;     // whole milliseconds at the last call
    long long recent_ns[MAX_RATE] = {};  // when the last calls returned, a ring
    int calls = 0;
};

FrameClock make_frame_clock();
FrameClock make_frame_clock_at(long long now_ns);
int clock_tick(FrameClock& clock, int rate);

// The two halves of a call, apart from the clock, so a test can drive them with its own:
// the earliest moment the next call may return, and the bookkeeping once it returns at
// now_ns (>= that moment), which gives the call's reading in milliseconds.
long long clock_wait_until(const FrameClock& clock, int rate);
int clock_returned(FrameClock& clock, int rate, long long now_ns);
