#pragma once
// What every platform provides, and all that the show asks of one: the window and
// presenting, input, the clock and wait of the frame limiter, sound and the music clock,
// and PNG decoding. The desktop's is in sdl/, the browser's in web/; the build takes one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

// --- Window and presenting

// Starts video, events and timing (sound is started by open_audio).
bool init_media(std::string& error);

// Hides the mouse cursor over the show.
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

// Switches between full screen and the window.
void toggle_fullscreen();

// Shows the frame. The frame may move to other pixels (same size, same view) when the
// window it was drawn straight into goes away; `screen` then says where.
void present(Surface& screen);

// --- Input

// Input of one frame, oldest event first.
struct Input {
    bool quit = false;               // window close or Escape
    bool restart = false;            // B pressed
    bool toggle_fullscreen = false;  // F11 pressed
};

// Reads every event pending since the last call.
Input poll_input();

// Drops every event pending (the pre-roll is deaf to input).
void discard_input();

// --- The frame limiter's clock

// A monotonic clock in nanoseconds.
long long monotonic_ns();

// Returns at monotonic_ns() >= until_ns, or as close after it as the platform wakes.
void wait_until_ns(long long until_ns);

// --- Sound

// Opens the sound output with a small buffer, so the clock stays close to what is heard.
bool open_audio(std::string& error);

// Loads the track (not started). False with the platform's reason on failure.
bool load_music(const std::string& path, std::string& error);

// Length of the loaded track in milliseconds, or a negative value where unknown.
double music_length_ms();

// Plays the loaded track once, from its beginning or from `from_ms` into it; the music
// clock counts from the track's beginning either way. False with the platform's reason
// when playback cannot start.
bool play_music_from(int from_ms, std::string& error);

// Whole milliseconds of the track heard since it started: 0 from the start until the
// first sound is on its way, never below 0 while the track plays, and -1 before
// play_music_from() and once the track has ended.
int music_clock_ms();

// --- Pictures

// Decodes a PNG file into pixels in the frame's order (pack_rgb; ARGB8888 on the
// desktop), with their alpha on top, row after row, width apart. False with the
// decoder's reason when the file is missing or cannot be decoded.
bool decode_png(const std::string& path, std::vector<std::uint32_t>& argb, int& width, int& height,
                std::string& error);
