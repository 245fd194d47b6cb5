#pragma once
// What every platform provides, and all that the show asks of one: the window and
// presenting, input, the clock and wait of the frame limiter, sound and the music clock,
// and PNG decoding. The desktop's is in sdl/, the browser's in web/; the build takes one.
// Each function says what a platform that lacks the capability does: a new platform
// starts from these, and a missing feature says so rather than failing quietly.
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/surface.h"

// --- Window and presenting

// Shows a failure at start-up to a viewer who has no console to read it on (a program
// started from a menu; any on Windows): on the desktop a message box over the window,
// if one is open, which waits for the viewer. Not where ZORVANE_NO_MESSAGE_BOX=1 (for
// tests), and not in the browser, whose page tells failures itself.
void show_failure(const std::string& message);

// Starts video, events and timing (sound is started by open_audio). Nothing to start:
// true.
bool init_media(std::string& error);

// Hides the mouse cursor over the show. No cursor: does nothing.
void hide_cursor();

struct DisplayRequest {
    bool native = false;  // a frame of the window's own size, drawn through its view
    bool window = false;  // a resizable window instead of full screen
};

constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 720;

// Opens a full-screen window (or, asked for, a resizable WINDOW_WIDTH x WINDOW_HEIGHT one)
// with the caption and gives the frame surface: 1920x1080, or the window's size when
// native. The frame is fitted to the window (aspect kept, letterboxed) at every present.
// A platform that cannot show a frame fails with its reason: the show needs one.
bool open_display(const char* caption, const DisplayRequest& request, Surface& screen, std::string& error);

// Switches between full screen and the window. Where the platform decides that itself
// (the browser): does nothing.
void toggle_fullscreen();

// Where the window can change size under a frame drawn at its own size (the browser's
// page): true once the frame has been made anew, at the window's new size and with its
// view, in `screen`; the show then fits its pictures to it again. Where the frame keeps
// its size (the desktop scales it): false.
bool display_resized(Surface& screen);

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

// Reads every event pending since the last call. No input: an Input with nothing set.
Input poll_input();

// Drops every event pending (the pre-roll is deaf to input).
void discard_input();

// --- The frame limiter's clock

// A monotonic clock in nanoseconds.
long long monotonic_ns();

// Returns at monotonic_ns() >= until_ns, or as close after it as the platform wakes;
// where waits end only at a display's frames, at the first frame in time for until_ns
// (frame_in_time() in frame_limiter.h), which may be a little before it.
void wait_until_ns(long long until_ns);

// Whether wait_until_ns() ends only at a display's frames (the browser's animation
// frames): up to a display frame late as a matter of course. False where it wakes when
// asked.
bool waits_on_display_frames();

// --- Sound

// Opens the sound output. The desktop's mixing buffer is the one measured to drop out
// least through a sound server on a busy machine; ZORVANE_AUDIO_BUFFER=FRAMES (a power of
// two from 256 to 8192) asks for another, for measuring. Where something else owns the
// output (the page's Web Audio): true. No output at all: false with the reason, since
// the show is locked to the music.
bool open_audio(std::string& error);

// Stops the music and closes the sound output: after it, nothing of the mixer runs.
void close_audio();

// Loads the track (not started). False with the platform's reason on failure.
bool load_music(const std::string& path, std::string& error);

// Whether the music code takes a track's kind from its file name, so that the track
// must be checked to be an MP3 before it is loaded: the desktop's decodes any file named
// .mp3 as MP3 (a WAV plays as silence and noise). The browser decodes the track by its
// bytes, before the show starts: false.
bool music_kind_by_name();

// Length of the loaded track in milliseconds, or a negative value where unknown.
double music_length_ms();

// Plays the loaded track once, from its beginning or from `from_ms` into it; the music
// clock counts from the track's beginning either way. False with the platform's reason
// when playback cannot start.
bool play_music_from(int from_ms, std::string& error);

// The music clock: the whole millisecond of the track that is heard ahead_ms from now,
// measured from the track's beginning, for a frame that will be seen then. Negative
// while none plays (before play_music_from(), after the track has ended). From the
// start until the sound reaches the start position, it reads the start position.
// Read from one thread only: it never steps back, and never stands still while the
// sound plays.
int music_clock_ms(double ahead_ms);

// Whether the sound output went away while the music played (the sound server died, the
// device was unplugged): true with the reason. The show is locked to music it can no
// longer play, so it ends. A platform that cannot tell: false.
bool sound_lost(std::string& reason);

// How the path was measured, for a log: "driver=pulseaudio rate=44100 buffer=2048
// delay_ms=12.3"; empty before the first buffer is mixed. A platform that measures
// nothing gives its driver's name alone.
std::string sound_path_summary();

// --- Pictures

// Decodes the bytes of a whole PNG file (read and checked by platform/picture_file)
// into pixels in the frame's order (pack_rgb: 0xAARRGGBB on the desktop, 0xAABBGGRR in
// the browser), row after row, width apart. False with the decoder's reason when they
// cannot be decoded; every platform has a decoder, since the show cannot start without
// its pictures.
bool decode_png(const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& pixels, int& width, int& height,
                std::string& error);
