/*
 * Parses the show's command line into a ShowOptions and builds its help text. One loop splits each
 * argument into a name and an optional value, sets plain flags through a pointer, and checks the
 * other options one by one. The first bad argument ends the parse with a message in error.
 */
#include "show_options.h"

#include <charconv>
#include <filesystem>

#include "_ZORVANE.h"
#include "frame_stats.h"

const char* const SHOW_USAGE =
    "usage: zorvane [--native] [--window] [--from MS] [--av-offset MS] [--seed N] [--stats] [--assets DIR] [--help]";

namespace {

// One entry per printed line, so a description that wraps takes a second, indented entry.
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
};

}  // namespace

// Accepts decimal digits only, with lo and hi included, and writes out only on success. For an
// unsigned type from_chars() takes no sign, nor does it skip blanks, so "-5", "+5" and " 5" all
// fail.
bool parse_number(const std::string& option, const std::string& text, unsigned long long lo, unsigned long long hi,
                  unsigned long long& out, std::string& error)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    unsigned long long v = 0;
    const auto [p, ec] = std::from_chars(begin, end, v);
    // Comparing p with end refuses trailing text: "12ms" reads as 12 but stops at the m. A number
    // too large for the type is reported in ec.
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        error = option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", got '" + text + "'";
        return false;
    }
    out = v;
    return true;
}

std::string show_help()
{
    std::string s = std::string(SHOW_USAGE) + "\n";
    for (const char* line : HELP_TEXT) s += std::string(line) + "\n";
    return s;
}

bool parse_show_options(int argc, const char* const* argv, ShowOptions& out, std::string& error)
{
    ShowOptions o;
    o.stats = frame_stats_wanted();
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const auto eq = arg.find('=');
        // Only arguments with two dashes are split, at the first '=': "--from=1500" becomes
        // "--from" and "1500", while "-h=1" stays whole and is refused as unknown.
        const bool has_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (has_value) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        bool* flag = arg == "--native" ? &o.native
                     : arg == "--window" ? &o.window
                     : arg == "--stats"  ? &o.stats
                     : arg == "--help" || arg == "-h" ? &o.help
                                                      : nullptr;
        if (flag) {
            if (has_value) {
                error = arg + " takes no value";
                return false;
            }
            *flag = true;
            continue;
        }
        // Checked before a value is fetched, so an unknown last argument is not reported as
        // lacking one. It also leaves --assets as the only name for the final else below.
        if (arg != "--from" && arg != "--av-offset" && arg != "--seed" && arg != "--assets") {
            error = arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Taken as it stands even when it starts with a dash, which lets "--av-offset -200"
            // work; "--from --window" then fails as a number.
            value = argv[++i];
        }
        unsigned long long n = 0;
        if (arg == "--from") {
            if (!parse_number(arg, value, 0, SHOW_END_MS - 1, n, error)) return false;
            o.from_ms = static_cast<int>(n);
        } else if (arg == "--av-offset") {
            // A sign, then the whole number: the magnitude goes through the shared parser.
            const bool negative = !value.empty() && value[0] == '-';
            // "-200" gives 200, negated again below. In "--5" the second dash stays in the
            // magnitude and is refused.
            const std::string magnitude = negative || (!value.empty() && value[0] == '+') ? value.substr(1) : value;
            if (!parse_number(arg, magnitude, 0, AV_OFFSET_LIMIT, n, error)) {
                // Replaces parse_number()'s message, which would give the range from 0 and the
                // text without its sign.
                error = arg + " needs a whole number from -" + std::to_string(AV_OFFSET_LIMIT) + " to " +
                        std::to_string(AV_OFFSET_LIMIT) + ", got '" + value + "'";
                return false;
            }
            o.av_offset_ms = negative ? -static_cast<int>(n) : static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!parse_number(arg, value, 0, UINT64_MAX, n, error)) return false;
            o.has_seed = true;
            o.seed = n;
        } else {
            std::error_code ec;
            // An empty value is refused because an empty assets_dir stands for the default. With
            // ec, a failed lookup returns false instead of throwing.
            if (value.empty() || !std::filesystem::is_directory(value, ec)) {
                error = "--assets: '" + value + "' is not a directory";
                return false;
            }
            o.assets_dir = value;
        }
    }
    // Copied only after the whole line has passed, so an error leaves out unchanged.
    out = o;
    return true;
}
