/*
 * Builds the version, usage and help texts and turns the command line into a ShowOptions.
 * parse_show_options() hands walk_options() a table of the known names and a callback that stores
 * each one in a local copy. The number and directory checks come from the shared argument helpers,
 * and the limits from the show's own constants.
 */
#include "show/options.h"

#include "_ZORVANE.h"
#include "show/args.h"
#include "show/frame_stats.h"

const char* const SHOW_USAGE =
    "usage: zorvane [--native] [--window] [--from MS] [--av-offset MS] [--seed N] [--stats] [--assets DIR] [--help]"
    " [--version]";

namespace {

// The limits are written out here as plain text, while the parser takes them from SHOW_END_MS and
// AV_OFFSET_LIMIT, so a change to either has to be repeated here.
const char* const HELP_TEXT[] = {
    "  --native        draw every frame at the screen's own resolution instead of scaling 1920x1080",
    "  --window        play in a resizable 1280x720 window; F11 toggles full screen",
    "  --from MS       start the music MS milliseconds in (0 to 222199), the show as it would be there",
    "  --av-offset MS  show the picture MS milliseconds later than the sound, earlier when negative",
    "                  (-1000 to 1000), for speakers or a screen with a delay of their own",
    "  --seed N        seed the random generator with N, so a run can be repeated",
    "  --stats         print one line of frame figures at exit (also ZORVANE_STATS=1)",
    "  --assets DIR    read the thirteen asset files from DIR instead of ./assets",
    "  --help          show this help",
    "  --version       print the version",
};

}  // namespace

std::string version_line() { return std::string("zorvane ") + ZORVANE_VERSION; }

std::string show_help()
{
    std::string s = std::string(SHOW_USAGE) + "\n";
    for (const char* line : HELP_TEXT) s += std::string(line) + "\n";
    s += "Warning: the show has bright full-screen flashes, one at the start of every segment.\n";
    return s;
}

bool parse_show_options(int argc, const char* const* argv, ShowOptions& out, std::string& error)
{
    ShowOptions o;
    // The environment sets the starting value; no option switches it off again.
    o.stats = frame_stats_wanted();
    const auto take = [&o](const std::string& name, const std::string& value, std::string& error) {
        unsigned long long n = 0;
        if (name == "--native") o.native = true;
        else if (name == "--window") o.window = true;
        else if (name == "--stats") o.stats = true;
        else if (name == "--help" || name == "-h") o.help = true;
        else if (name == "--version") o.version = true;
        else if (name == "--from") {
            // The upper bound is the last millisecond before the end, so the value fits the int
            // below.
            if (!parse_number(name, value, 0, SHOW_END_MS - 1, n, error)) return false;
            o.from_ms = static_cast<int>(n);
        } else if (name == "--av-offset") {
            if (!parse_signed(name, value, AV_OFFSET_LIMIT, o.av_offset_ms, error)) return false;
        } else if (name == "--seed") {
            if (!parse_number(name, value, 0, UINT64_MAX, n, error)) return false;
            o.has_seed = true;
            o.seed = n;
        } else {
            // This branch takes every name not tested above, which in the table below is only
            // --assets. A new option needs its own branch, or its value would be checked as a
            // directory.
            if (!check_directory(name, value, error)) return false;
            o.assets_dir = value;
        }
        return true;
    };
    if (!walk_options(argc, argv,
                      {{"--native", false}, {"--window", false}, {"--stats", false}, {"--help", false}, {"-h", false},
                       {"--version", false}, {"--from", true}, {"--av-offset", true}, {"--seed", true}, {"--assets", true}},
                      take, error))
        return false;
    // Reached only when everything parsed, so a failed call leaves the caller's options untouched.
    out = o;
    return true;
}
