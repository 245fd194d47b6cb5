#pragma once
// The frame limiter: waits so that at most `rate` calls pass in any second and gives the
// whole milliseconds between its last two calls.
//
// Calls are due on a fixed grid of 1/rate s, so the rate holds to within the lateness
// of the wakes themselves (tens of microseconds a second), not a frame's. A call
// that comes late by more than REGRID_AFTER_NS moves the grid to itself: the frames
// after it keep their full period instead of running short to catch up. And no call
// returns sooner than one second after the call `rate` calls before it, so even the
// jitter of waking can never squeeze rate + 1 calls into a second.
//
// Where a wait can end only at a display's frame (the browser's animation frames), the
// frame that comes up to FRAME_EARLY_NS before the moment asked for is the one that
// draws: browsers stamp their frames rounded (Chromium to 0.1 ms, Firefox to 1 ms) and a
// little unevenly, and a display at 60 Hz would otherwise lose a frame whenever a stamp
// fell short of the grid or of the one-second floor. That is well under a frame of any
// display up to 240 Hz, so it lets no extra frame into a second; a call that returns
// early so moves the grid back to itself, and a display a little faster than the grid
// never drifts off it. There a call late by less than a period is only the display's
// frame falling between two of the grid's, and the grid holds: a 144 Hz display draws
// every second or third of its frames, 60 a second, not every third.

constexpr long long REGRID_AFTER_NS = 2000000;
constexpr long long FRAME_EARLY_NS = 2000000;
constexpr int MAX_RATE = 240;

struct FrameClock {
    long long created_ns = 0;  // monotonic clock at creation
    long long due_ns = 0;      // the grid: when the next call is due; 0 before the first call
    long long last_ms = 0;     // whole milliseconds at the last call
    long long recent_ns[MAX_RATE] = {};  // when the last calls returned, a ring
    int calls = 0;
    bool display_frames = false;  // the platform's waits_on_display_frames()
};

FrameClock make_frame_clock();
FrameClock make_frame_clock_at(long long now_ns);

// Waits on the platform's clock (see platform.h) until the next call is due.
int clock_tick(FrameClock& clock, int rate);

// The two halves of a call, apart from the clock, so a test can drive them with its own:
// the earliest moment the next call may return, and the bookkeeping once it returns at
// now_ns (>= that moment), which gives the call's reading in milliseconds.
long long clock_wait_until(const FrameClock& clock, int rate);
int clock_returned(FrameClock& clock, int rate, long long now_ns);

// Whether a display frame at frame_ns may end a wait until until_ns (see FRAME_EARLY_NS).
inline bool frame_in_time(long long frame_ns, long long until_ns) { return frame_ns >= until_ns - FRAME_EARLY_NS; }
