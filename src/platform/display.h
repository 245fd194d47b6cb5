#pragma once
// The window the show plays in, the input it reads, and the frame limiter.
#include <string>

#include "platform/surface.h"

// Starts video, events and timing (sound is started by open_audio).
bool init_media(std::string& error);

void hide_cursor();

// Opens a full-screen window with the caption and gives the 1920x1080 frame surface,
// which is scaled to the monitor (aspect kept, letterboxed) at every present.
bool open_display(const char* caption, Surface& screen, std::string& error);

void present(const Surface& screen);

// Input of one frame, oldest event first.
struct Input {
    bool quit = false;     // window close or Escape
    bool restart = false;  // B pressed
};

Input poll_input();
void discard_input();

// The frame limiter: waits so that at most `rate` calls pass per second and gives the
// whole milliseconds between its last two calls.
struct FrameClock {
    long long created_ns = 0;  // monotonic clock at creation
    long long due_ns = 0;      // when the next call may return; 0 before the first call
    long long last_ms = 0;     // whole milliseconds at the last call
};

FrameClock make_frame_clock();
int clock_tick(FrameClock& clock, int rate);
