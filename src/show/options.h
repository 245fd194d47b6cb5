#pragma once
// The show's command line. Without options it plays full screen from the start, with the
// frame drawn at 1920x1080 and scaled to the screen, reading assets/ under the working
// directory.
#include <cstdint>
#include <string>

struct ShowOptions {
    bool native = false;  // draw at the screen's own resolution
    bool window = false;  // a resizable window instead of full screen
    bool stats = false;   // a line of frame figures at exit
    bool help = false;
    bool version = false;
    bool has_seed = false;
    std::uint64_t seed = 0;
    int from_ms = 0;         // where the music starts
    int av_offset_ms = 0;    // the picture this much later than the sound (earlier when negative)
    std::string assets_dir;  // "" for assets/ under the working directory
};

extern const char* const SHOW_USAGE;

// "zorvane 1.0.0": what --version prints, in the show and the capture alike.
std::string version_line();

// The usage line and a line for each option.
std::string show_help();

// How far --av-offset reaches either way, in milliseconds.
constexpr int AV_OFFSET_LIMIT = 1000;

// Parses the arguments after the program name. On a bad one returns false with a one-line
// `error`. ZORVANE_STATS=1 in the environment also asks for the frame figures.
bool parse_show_options(int argc, const char* const* argv, ShowOptions& out, std::string& error);
