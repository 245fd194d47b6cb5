// The capture's command line, and the checks on disk that run before any frame does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/capture.h"
#include "capture/encoder.h"
#include "show/args.h"

namespace fs = std::filesystem;

namespace {

// WIDTHxHEIGHT, both plain decimal numbers within the limits.
bool parse_size(const std::string& text, int& width, int& height, std::string& error)
{
    const auto x = text.find_first_of("xX");
    unsigned long long w = 0, h = 0;
    std::string ignored;
    if (x == std::string::npos ||
        !parse_number("", text.substr(0, x), CAPTURE_MIN_SIZE, CAPTURE_MAX_WIDTH, w, ignored) ||
        !parse_number("", text.substr(x + 1), CAPTURE_MIN_SIZE, CAPTURE_MAX_HEIGHT, h, ignored)) {
        error = "--size needs WIDTHxHEIGHT, from " + std::to_string(CAPTURE_MIN_SIZE) + "x" +
                std::to_string(CAPTURE_MIN_SIZE) + " to " + std::to_string(CAPTURE_MAX_WIDTH) + "x" +
                std::to_string(CAPTURE_MAX_HEIGHT) + " (e.g. 3840x2160), got '" + text + "'";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

WrittenFrames written_frames(const CaptureOptions& o)
{
    const long long every = o.every;
    WrittenFrames w;
    w.first = static_cast<int>((first_frame_at(o.from_ms) + every - 1) / every * every);
    w.end = std::min(first_frame_at(o.to_ms), CAPTURE_FRAMES);
    return w;
}

bool parse_capture_options(int argc, const char* const* argv, CaptureOptions& out, std::string& error)
{
    CaptureOptions o;
    const auto take = [&o](const std::string& name, const std::string& value, std::string& error) {
        unsigned long long n = 0;
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--raw") {
            o.raw = true;
        } else if (name == "--seed") {
            if (!parse_number(name, value, 0, UINT64_MAX, n, error)) return false;
            o.has_seed = true;
            o.seed = n;
        } else if (name == "--from" || name == "--to") {
            if (!parse_number(name, value, 0, SHOW_END_MS, n, error)) return false;
            (name == "--from" ? o.from_ms : o.to_ms) = static_cast<int>(n);
        } else if (name == "--every") {
            if (!parse_number(name, value, 1, CAPTURE_FRAMES, n, error)) return false;
            o.every = static_cast<int>(n);
        } else if (name == "--supersample") {
            if (!parse_number(name, value, 1, CAPTURE_MAX_SUPERSAMPLE, n, error)) return false;
            o.supersample = static_cast<int>(n);
        } else if (name == "--crf") {
            if (!parse_number(name, value, 0, CAPTURE_MAX_CRF, n, error)) return false;
            o.crf = static_cast<int>(n);
        } else if (name == "--size") {
            if (!parse_size(value, o.width, o.height, error)) return false;
        } else if (value.empty()) {
            error = name + " needs a non-empty path";
            return false;
        } else if (name == "--assets") {
            o.assets_dir = value;
        } else if (name == "--png") {
            o.png_dir = value;
        } else if (name == "--video") {
            o.video = value;
        } else {
            o.sheet = value;
        }
        return true;
    };
    if (!walk_options(argc, argv,
                      {{"--help", false}, {"-h", false}, {"--version", false}, {"--raw", false}, {"--seed", true},
                       {"--from", true}, {"--to", true}, {"--every", true}, {"--size", true}, {"--supersample", true},
                       {"--assets", true}, {"--png", true}, {"--video", true}, {"--sheet", true}, {"--crf", true}},
                      take, error))
        return false;
    if (o.from_ms > o.to_ms) {
        error = "--from " + std::to_string(o.from_ms) + " lies after --to " + std::to_string(o.to_ms);
        return false;
    }
    // The encoder's 4:2:0 chroma takes pixels in pairs each way.
    if (!o.video.empty() && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "--video needs an even width and height, got --size " + std::to_string(o.width) + "x" +
                std::to_string(o.height);
        return false;
    }
    // Frame outputs with nothing to write would otherwise run and leave nothing (or, for
    // --video, a file ffmpeg cannot make); the storyboard does not use the range.
    const WrittenFrames w = written_frames(o);
    const char* framed = !o.video.empty() ? "--video" : !o.png_dir.empty() ? "--png" : o.raw ? "--raw" : nullptr;
    if (framed && w.first >= w.end) {
        error = "no frame to write for " + std::string(framed) + ": --from " + std::to_string(o.from_ms) +
                " --to " + std::to_string(o.to_ms) + " --every " + std::to_string(o.every) + " selects none";
        return false;
    }
    out = o;
    return true;
}

namespace {

// Creating a file is the one test of writability that also holds for root.
bool directory_writable(const fs::path& dir, std::string& error)
{
    const fs::path probe = dir / (".zorvane-capture-probe-" + std::to_string(getpid()));
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write to directory '" + dir.string() + "': " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool file_writable(const std::string& option, const std::string& file, std::string& error)
{
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        error = option + " " + file + ": is a directory, not a file";
        return false;
    }
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) {
        error = option + " " + file + ": no directory '" + dir.string() + "'";
        return false;
    }
    return directory_writable(dir, error);
}

}  // namespace

bool prepare_capture_outputs(const CaptureOptions& o, std::string& error)
{
    std::error_code ec;
    if (!o.assets_dir.empty() && !check_directory("--assets", o.assets_dir, error)) return false;
    if (!o.video.empty() && !file_writable("--video", o.video, error)) return false;
    if (!o.video.empty() && find_on_path("ffmpeg").empty()) {
        error = "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)";
        return false;
    }
    if (!o.sheet.empty() && !file_writable("--sheet", o.sheet, error)) return false;
    if (o.raw && isatty(STDOUT_FILENO)) {
        error = "--raw writes binary frames: send stdout to a file or a pipe";
        return false;
    }
    if (!frame_fits_memory(o, available_memory(), error)) return false;
    if (!o.png_dir.empty()) {
        fs::create_directories(o.png_dir, ec);
        if (ec || !fs::is_directory(o.png_dir, ec)) {
            error = "cannot make directory '" + o.png_dir + "': " + (ec ? ec.message() : "not a directory");
            return false;
        }
        if (!directory_writable(o.png_dir, error)) return false;
    }
    return true;
}

unsigned long long capture_frame_bytes(const CaptureOptions& o)
{
    const unsigned long long w = static_cast<unsigned>(o.width), h = static_cast<unsigned>(o.height);
    const unsigned long long ss = static_cast<unsigned>(o.supersample);
    return w * ss * h * ss * 4 + (ss > 1 ? w * h * 4 : 0);
}

namespace {

std::string megabytes(unsigned long long bytes)
{
    char text[32];
    if (bytes < 1000000000ull) std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    else std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

}  // namespace

bool frame_fits_memory(const CaptureOptions& o, unsigned long long available, std::string& error)
{
    const unsigned long long need = capture_frame_bytes(o);
    if (available == 0 || need <= available) return true;  // unknown: let the run find out
    error = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
    if (o.supersample > 1) error += " --supersample " + std::to_string(o.supersample);
    error += " needs " + megabytes(need) + " for its frames, more than the " + megabytes(available) +
             " of memory available";
    return false;
}

unsigned long long available_memory()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (f) {
        char line[128];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (found) return kb * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page) : 0;
}
