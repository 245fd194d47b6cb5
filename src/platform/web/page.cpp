// The entry points the page calls. The page passes the show's options as the desktop's
// command line, one argument a line.
#include <emscripten.h>

#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "show/assets.h"
#include "show/options.h"

namespace {

std::vector<std::string> split_lines(const char* text)
{
    std::vector<std::string> out;
    std::string s = text;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t end = s.find('\n', at);
        out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

std::vector<const char*> argv_of(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return argv;
}

std::string last_error;
std::string track_warning;  // what zv_check_track() found to say of a short track

// The options as the page passes them; false with the line naming what is wrong.
bool take_options(const char* args, ShowOptions& options)
{
    const std::vector<std::string> list = split_lines(args);
    const std::vector<const char*> argv = argv_of(list);
    last_error.clear();
    return parse_show_options(int(argv.size()), argv.data(), options, last_error);
}

}  // namespace

extern "C" {

// The checks the page makes before it offers to start, each as soon as what it needs has
// arrived. Each gives "" or one line naming what is wrong.

// The options parse.
EMSCRIPTEN_KEEPALIVE const char* zv_check_options(const char* args)
{
    ShowOptions options;
    take_options(args, options);
    return last_error.c_str();
}

// Every picture is a PNG of the frame's size, by its header, and decodes (at the design
// frame's size).
EMSCRIPTEN_KEEPALIVE const char* zv_check_pictures(const char* args)
{
    ShowOptions options;
    if (!take_options(args, options)) return last_error.c_str();
    if (!check_show_assets(options.assets_dir, false, last_error)) return last_error.c_str();
    Frame frame = make_frame();
    ShowPictures pictures;
    if (load_show_pictures(options.assets_dir, pictures, frame.surface, last_error)) free_show_pictures(pictures);
    return last_error.c_str();
}

// The track (decoded by the page) reaches `from`.
EMSCRIPTEN_KEEPALIVE const char* zv_check_track(const char* args)
{
    ShowOptions options;
    if (!take_options(args, options)) return last_error.c_str();
    load_track(options.assets_dir, options.from_ms, last_error, track_warning);
    return last_error.c_str();
}

// After zv_check_track(): "" or the line that says the track ends before the show does.
EMSCRIPTEN_KEEPALIVE const char* zv_track_notice() { return track_warning.c_str(); }

// The show, as on the desktop; returns when it ends (the page awaits it).
EMSCRIPTEN_KEEPALIVE int zv_run(const char* args)
{
    const std::vector<std::string> list = split_lines(args);
    const std::vector<const char*> argv = argv_of(list);
    return run_show(int(argv.size()), argv.data());
}

}  // extern "C"
