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

}  // namespace

extern "C" {

// Before the page offers to start: the options parse, the track (decoded by the page)
// reaches `from`, and every picture decodes (at the design frame's size). Gives "" or
// one line naming what is wrong.
EMSCRIPTEN_KEEPALIVE const char* zv_check(const char* args)
{
    const std::vector<std::string> list = split_lines(args);
    const std::vector<const char*> argv = argv_of(list);
    ShowOptions options;
    last_error.clear();
    if (!parse_show_options(int(argv.size()), argv.data(), options, last_error)) return last_error.c_str();
    std::string warning;  // a short track: the page says nothing of it before the start
    if (!load_track(options.assets_dir, options.from_ms, last_error, warning)) return last_error.c_str();
    Frame frame = make_frame();
    ShowPictures pictures;
    if (load_show_pictures(options.assets_dir, pictures, frame.surface, last_error)) free_show_pictures(pictures);
    return last_error.c_str();
}

// The show, as on the desktop; returns when it ends (the page awaits it).
EMSCRIPTEN_KEEPALIVE int zv_run(const char* args)
{
    const std::vector<std::string> list = split_lines(args);
    const std::vector<const char*> argv = argv_of(list);
    return run_show(int(argv.size()), argv.data());
}

}  // extern "C"

