// The capture's command line, and the checks on disk that run before any frame does.
#include <fcntl.h>
#include <sys/resource.h>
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
    // The first x of either case splits the text, so in "64x64x2" the second one stays in the
    // height's part.
    const auto x = text.find_first_of("xX");
    unsigned long long w = 0, h = 0;
    std::string ignored;
    // parse_number's own messages go into `ignored`, because the one below shows the whole form
    // with both limits. Width and height are assigned after both parts pass, so a bad size leaves
    // them as they were.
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

// The range is half-open: `first` is included, `end` is not. It may be empty, with `first` at or
// past `end`, which callers test for before they write. `every` must be at least 1, as it divides
// here.
WrittenFrames written_frames(const CaptureOptions& o)
{
    const long long every = o.every;
    WrittenFrames w;
    // Rounds up to a multiple of `every` by integer division: if the range starts at frame 7 and
    // `every` is 5, (7 + 4) / 5 * 5 gives 10. A start that is already a multiple stays where it
    // is.
    w.first = static_cast<int>((first_frame_at(o.from_ms) + every - 1) / every * every);
    w.end = std::min(first_frame_at(o.to_ms), CAPTURE_FRAMES);
    return w;
}

// Collects the options in a local copy, then checks how they combine once the whole line is read,
// so their order on the command line does not matter. `out` is assigned at the very end and stays
// untouched on an error.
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
        } else if (name == "--overwrite") {
            o.overwrite = true;
        } else if (name == "--for-upload") {
            o.for_upload = true;
        } else if (name == "--seed") {
            if (!parse_number(name, value, 0, UINT64_MAX, n, error)) return false;
            // Zero is a valid seed, so a flag of its own tells capture_main whether it has to draw
            // one.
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
            // Remembers that the option was there, whatever its value, so that --crf without
            // --video can be refused below.
            o.crf_given = true;
        } else if (name == "--size") {
            if (!parse_size(value, o.width, o.height, error)) return false;
        } else if (value.empty()) {
            // The options that are flags, numbers or a size are handled above, so what arrives
            // here takes a path. A new option of another kind needs its branch before this one.
            error = name + " needs a non-empty path";
            return false;
        } else if (name == "--assets") {
            o.assets_dir = value;
        } else if (name == "--png") {
            o.png_dir = value;
        } else if (name == "--video") {
            o.video = value;
        } else {
            // --sheet is the one name in the table below without a branch of its own. A path
            // option added to the table but not to this chain would end up here.
            o.sheet = value;
        }
        return true;
    };
    // Each entry pairs an option's name with whether a value follows it.
    if (!walk_options(argc, argv,
                      {{"--help", false}, {"-h", false}, {"--version", false}, {"--raw", false}, {"--overwrite", false},
                       {"--for-upload", false}, {"--seed", true}, {"--from", true}, {"--to", true}, {"--every", true},
                       {"--size", true}, {"--supersample", true}, {"--assets", true}, {"--png", true}, {"--video", true},
                       {"--sheet", true}, {"--crf", true}},
                      take, error))
        return false;
    // Equal ends pass here. They select no frame, which is refused further down if frames are to
    // be written, but does not matter to a storyboard.
    if (o.from_ms > o.to_ms) {
        error = "--from " + std::to_string(o.from_ms) + " lies after --to " + std::to_string(o.to_ms);
        return false;
    }
    if ((o.for_upload || o.crf_given) && o.video.empty()) {
        error = std::string(o.for_upload ? "--for-upload" : "--crf") + " is for --video, which is not given";
        return false;
    }
    std::string format;
    // Run for its verdict on the name's ending; the format it fills in is not used here.
    if (!o.video.empty() && !video_container(o.video, format, error)) return false;
    // The encoder's 4:2:0 chroma takes pixels in pairs each way.
    if (!o.video.empty() && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "--video needs an even width and height, got --size " + std::to_string(o.width) + "x" +
                std::to_string(o.height);
        return false;
    }
    // Frame outputs with nothing to write would otherwise run and leave nothing (or, for
    // --video, a file ffmpeg cannot make); the storyboard does not use the range.
    const WrittenFrames w = written_frames(o);
    // Names one frame output for the message, --video before --png before --raw. It is null for a
    // run with a storyboard alone or with no output, and then an empty range is accepted.
    const char* framed = !o.video.empty() ? "--video" : !o.png_dir.empty() ? "--png" : o.raw ? "--raw" : nullptr;
    // A range can be empty though --from lies before --to: with frames 61 to 99 in range and
    // --every 100, `first` rounds up to 100, which is also `end`.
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
    // The process id keeps captures that run at the same time from colliding on the probe's name.
    const fs::path probe = dir / (".zorvane-capture-probe-" + std::to_string(getpid()));
    // O_EXCL refuses a name that is already taken, so the unlink below removes a file this call
    // made itself.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write to directory '" + dir.string() + "': " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

// An output file: its directory there and writable, and the file itself not there
// unless it may be replaced (a device such as /dev/null is written, not replaced).
bool file_writable(const std::string& option, const std::string& file, bool overwrite, std::string& error)
{
    // With an error code fs::status does not throw. A missing file is neither a directory nor a
    // regular file, so it passes the next two tests.
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (fs::is_directory(st)) {
        error = option + " " + file + ": is a directory, not a file";
        return false;
    }
    if (fs::is_regular_file(st) && !overwrite) {
        error = option + " " + file + ": the file exists; give --overwrite to replace it";
        return false;
    }
    // A bare name such as "out.mp4" has an empty parent path, which stands for the current
    // directory.
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) {
        error = option + " " + file + ": no directory '" + dir.string() + "'";
        return false;
    }
    // An existing device or pipe is written in place, so its directory need not take new files. A
    // regular file needs that even when replaced, as the new one is first made beside it under
    // another name.
    return fs::exists(st) && !fs::is_regular_file(st) ? true : directory_writable(dir, error);
}

// The PNG directory is made with the first frame: here, the directory if it is there,
// or the nearest one above it that is, must take files, and no frame the run writes may
// be there already unless it may be replaced.
bool png_dir_writable(const CaptureOptions& o, std::string& error)
{
    std::error_code ec;
    fs::path dir = o.png_dir;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        error = "--png " + o.png_dir + ": not a directory";
        return false;
    }
    if (fs::is_directory(dir, ec)) {
        if (!o.overwrite) {
            const WrittenFrames w = written_frames(o);
            // Visits the same frame numbers and names that run_capture saves, so the two must
            // change together. Frames in the directory from outside this run's selection do not
            // stop it.
            for (int n = w.first; n < w.end; n += o.every) {
                const fs::path frame = dir / capture_frame_name(n);
                if (fs::exists(frame, ec)) {
                    error = "--png " + o.png_dir + ": " + frame.filename().string() +
                            " is there already; give --overwrite to replace the frames";
                    return false;
                }
            }
        }
        return directory_writable(dir, error);
    }
    // Made absolute first, because a relative name such as "png" has no parent to climb to. The
    // climb ends at the first path that exists, or at the root, whose parent is itself.
    fs::path above = fs::absolute(dir, ec).parent_path();
    while (!above.empty() && !fs::exists(above, ec) && above != above.root_path()) above = above.parent_path();
    // What the climb found may be a file, as for "notes.txt/frames", and no directory can be made
    // under that.
    if (!fs::is_directory(above, ec)) {
        error = "--png " + o.png_dir + ": cannot be made under '" + above.string() + "', which is not a directory";
        return false;
    }
    return directory_writable(above, error);
}

}  // namespace

// Six digits with leading zeros make the names sort in frame order up to 999999: frame 120 becomes
// frame_000120.png. png_dir_writable and run_capture both take the name from here.
std::string capture_frame_name(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", n);
    return name;
}

// Runs after parsing and before run_capture, and stops at the first check that fails, with `error`
// set by it. The outputs themselves are not created here; the probe files are removed again.
bool prepare_capture_outputs(const CaptureOptions& o, std::string& error)
{
    if (!o.assets_dir.empty() && !check_directory("--assets", o.assets_dir, error)) return false;
    if (!o.video.empty() && !file_writable("--video", o.video, o.overwrite, error)) return false;
    // Looked up now, so that a missing ffmpeg is reported before pictures are loaded and effects
    // built.
    if (!o.video.empty() && find_on_path("ffmpeg").empty()) {
        error = "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)";
        return false;
    }
    if (!o.sheet.empty() && !file_writable("--sheet", o.sheet, o.overwrite, error)) return false;
    if (o.raw && isatty(STDOUT_FILENO)) {
        error = "--raw writes binary frames: send stdout to a file or a pipe";
        return false;
    }
    if (!o.png_dir.empty() && !png_dir_writable(o, error)) return false;
    return capture_fits_memory(o, available_memory(), error);
}

// Estimates the bytes for the frame buffers and pictures that run_capture holds, without
// allocating them. It must follow any change in what run_capture keeps at one time.
CaptureMemory capture_memory(const CaptureOptions& o)
{
    // Widened before multiplying: 7680x4320 at 4 times the size takes 2,123,366,400 bytes plus
    // 132,710,400 for the averaged frame, more than a 32-bit int holds.
    const unsigned long long w = static_cast<unsigned>(o.width), h = static_cast<unsigned>(o.height);
    const unsigned long long ss = static_cast<unsigned>(o.supersample);
    CaptureMemory m;
    // Four bytes per pixel, and a second buffer at the output size when supersampling. At
    // 1920x1080 with 2 that is 33,177,600 + 8,294,400 = 41,472,000 bytes.
    m.frames = w * ss * h * ss * 4 + (ss > 1 ? w * h * 4 : 0);
    // The pictures are fitted to the frame that is drawn, at its view.
    Surface drawn;
    drawn.width = o.width * o.supersample;
    drawn.height = o.height * o.supersample;
    set_view(drawn);
    // The largest overlay is taken, not the sum, because run_capture frees one segment's fitted
    // pictures before it fits the next.
    unsigned long long overlay = 0;
    for (Overlay v : {Overlay::kwetlo_logo, Overlay::zorvane_logo, Overlay::face, Overlay::end_picture})
        overlay = std::max(overlay, overlay_fit_bytes(v, drawn));
    // The decoded files stay loaded through all the drawing, so they count in full beside the
    // fitted picture.
    m.pictures = PICTURE_FILES_BYTES + overlay;
    return m;
}

namespace {

// Decimal units, for messages: 41,472,000 bytes read as "41 MB" and 1,500,000,000 as "1.5 GB".
std::string megabytes(unsigned long long bytes)
{
    char text[32];
    if (bytes < 1000000000ull) std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    else std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

}  // namespace

// Refuses a run whose estimate exceeds `available`; an exact fit passes. The message splits the
// need into frames and pictures, to show what a smaller size or supersample would save.
bool capture_fits_memory(const CaptureOptions& o, unsigned long long available, std::string& error)
{
    const CaptureMemory m = capture_memory(o);
    const unsigned long long need = m.frames + m.pictures;
    if (available == 0 || need <= available) return true;  // unknown: let the run find out
    error = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
    if (o.supersample > 1) error += " --supersample " + std::to_string(o.supersample);
    error += " needs " + megabytes(need) + " (" + megabytes(m.frames) + " for its frames, " + megabytes(m.pictures) +
             " for its pictures), more than the " + megabytes(available) + " of memory available";
    return false;
}

namespace {

// A number from the first line of a file under /sys or /proc; `none` when it cannot be
// read or says "max".
unsigned long long number_in(const char* path, unsigned long long none)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f) return none;
    unsigned long long n = none;
    if (std::fscanf(f, "%llu", &n) != 1) n = none;
    std::fclose(f);
    return n;
}

// A "Name:  N kB" line of a /proc file, in bytes; 0 when missing.
unsigned long long proc_kb(const char* path, const char* name)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    unsigned long long kb = 0;
    // Callers pass the name with its colon, so a longer name that begins the same way does not
    // match.
    const std::size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, n) == 0 && std::sscanf(line + n, " %llu kB", &kb) == 1) break;
    std::fclose(f);
    // The kernel's "kB" in these files means 1024 bytes.
    return kb * 1024;
}

}  // namespace

// Returns the smallest of three bounds: what the system has free, what the address space limit
// leaves and what the control group leaves. A source that cannot be read sets no bound; with no
// bound at all the result is 0, which capture_fits_memory takes as unknown.
unsigned long long available_memory()
{
    // "No bound" is the largest value, so that std::min drops it as soon as a real one turns up.
    constexpr unsigned long long NONE = ~0ull;
    unsigned long long left = proc_kb("/proc/meminfo", "MemAvailable:");
    if (left == 0) {
        // The fallback when MemAvailable is missing. sysconf gives -1 for what it does not know,
        // hence the tests before the conversion to unsigned.
        const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        left = pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page)
                                     : NONE;
    }
    // ulimit -v counts every mapping of the process, the ones it has already included.
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const unsigned long long used = proc_kb("/proc/self/status", "VmSize:");
        // Tested before subtracting, as an unsigned difference below zero would wrap to a huge
        // number. With a limit of 2048 MiB and 300 MiB mapped, 1748 MiB are left.
        left = std::min(left, as.rlim_cur > used ? as.rlim_cur - used : 0);
    }
    // The control group's limit (a container's, a service's), which MemAvailable does
    // not show, less what the group's processes hold themselves (its page cache gives
    // way): cgroup v2 ("0::/path" in /proc/self/cgroup) or v1 ("N:memory:/path").
    if (std::FILE* f = std::fopen("/proc/self/cgroup", "r")) {
        char line[512];
        std::string base, limit_file, stat_key;
        while (std::fgets(line, sizeof line, f)) {
            const std::string l(line, std::strcspn(line, "\n"));
            // The v2 line is taken if no base is set yet, while a v1 memory line below replaces
            // it, so v1 wins in either order where both appear.
            if (l.rfind("0::", 0) == 0 && base.empty()) {
                // "0::/a/b" gives /sys/fs/cgroup/a/b. The root group's "0::/" is four characters
                // long and adds nothing, which avoids a trailing slash.
                base = "/sys/fs/cgroup" + (l.size() > 4 ? l.substr(3) : "");
                limit_file = "memory.max";
                stat_key = "anon";
            } else if (l.find(":memory:") != std::string::npos) {
                // 8 is the length of ":memory:", so "4:memory:/a" gives /sys/fs/cgroup/memory/a.
                base = "/sys/fs/cgroup/memory" + l.substr(l.find(":memory:") + 8);
                limit_file = "memory.limit_in_bytes";
                stat_key = "total_rss";
            }
        }
        std::fclose(f);
        // Stays NONE when no group was found, the file cannot be read or v2 says "max"; the test
        // below then skips the group.
        const unsigned long long limit = base.empty() ? NONE : number_in((base + "/" + limit_file).c_str(), NONE);
        // v1 says "no limit" with a number near 2^63.
        if (limit < (1ull << 60)) {
            unsigned long long used = 0;
            if (std::FILE* st = std::fopen((base + "/memory.stat").c_str(), "r")) {
                char key[64];
                unsigned long long v = 0;
                // Reads the file as pairs of a key and a number. Whole keys are compared, so
                // "anon" does not pick up "anon_thp".
                while (std::fscanf(st, "%63s %llu", key, &v) == 2)
                    if (stat_key == key) used = v;
                std::fclose(st);
            }
            // If memory.stat could not be read, `used` is 0 and the whole limit counts as free.
            left = std::min(left, limit > used ? limit - used : 0);
        }
    }
    // Turns "no bound" into the 0 that callers know as unknown.
    return left == NONE ? 0 : left;
}
