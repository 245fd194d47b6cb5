/*
 * Renders the show without a window and writes chosen frames as PNG files, raw pixels, a video or
 * a storyboard sheet. Options are parsed and the output places tested before any rendering, so a
 * bad path fails at once. The run then seeds the generator, builds the effects and steps the
 * schedule from frame 0, because each step moves the state that later frames draw from; a frame
 * outside the asked range is stepped but not written. Video frames go down a pipe to an ffmpeg
 * child, which must be closed and waited for at the end. Timings gathered on the way become the
 * printed summary.
 */
#include "capture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/draw.h"
#include "random.h"

// Handed to posix_spawnp so that ffmpeg runs with this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const PROGRAM = "zorvane-capture";
const char* const TRACK = "kwetlo_zorvane.mp3";

bool parse_number(const std::string& option, const char* text, unsigned long long lo, unsigned long long hi,
                  unsigned long long& out, std::string& error)
{
    const char* end = text + std::strlen(text);
    unsigned long long v = 0;
    const auto [p, ec] = std::from_chars(text, end, v);
    // The whole text must be digits: from_chars takes no leading space or plus sign, and no minus
    // for an unsigned type, and p != end turns away a tail as in "12x". A number too large for 64
    // bits comes back as an error code, not as a wrapped value. On failure `out` is left as it
    // was.
    if (*text == '\0' || ec != std::errc() || p != end || v < lo || v > hi) {
        error = option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", got '" + text + "'";
        return false;
    }
    out = v;
    return true;
}

}  // namespace

bool parse_capture_options(int argc, const char* const* argv, CaptureOptions& out, std::string& error)
{
    // Options gather in a local copy that reaches `out` after the last check, so a failed parse
    // leaves the caller's options unchanged. --help does not end the loop: a bad argument after it
    // is still an error.
    CaptureOptions o;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--raw") {
            o.raw = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        // Every other option takes a value, as "--opt value" or "--opt=value".
        std::string value;
        // The split is at the first '=', so "--png=a=b" gives the path "a=b". --help and --raw
        // were matched whole above, so "--raw=1" ends up here and is refused as unknown.
        const auto eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const bool known = arg == "--seed" || arg == "--from" || arg == "--to" || arg == "--every" ||
                           arg == "--png" || arg == "--video" || arg == "--sheet";
        if (!known) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (eq == std::string::npos) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, and the index moves
            // past it so that the loop does not read it again as an option.
            value = argv[++i];
        }
        unsigned long long n = 0;
        if (arg == "--seed") {
            if (!parse_number(arg, value.c_str(), 0, UINT64_MAX, n, error)) return false;
            o.has_seed = true;
            o.seed = n;
        } else if (arg == "--from" || arg == "--to") {
            // The upper bound is what lets the value be cast to int below without loss; --every is
            // bounded for the same reason.
            if (!parse_number(arg, value.c_str(), 0, SHOW_END_MS, n, error)) return false;
            (arg == "--from" ? o.from_ms : o.to_ms) = static_cast<int>(n);
        } else if (arg == "--every") {
            if (!parse_number(arg, value.c_str(), 1, CAPTURE_FRAMES, n, error)) return false;
            o.every = static_cast<int>(n);
        } else if (value.empty()) {
            error = arg + " needs a non-empty path";
            return false;
        } else if (arg == "--png") {
            o.png_dir = value;
        } else if (arg == "--video") {
            o.video = value;
        } else {
            o.sheet = value;
        }
    }
    // Equal times pass. They make an empty range, since a written frame's clock must lie at or
    // after --from and before --to.
    if (o.from_ms > o.to_ms) {
        error = "--from " + std::to_string(o.from_ms) + " lies after --to " + std::to_string(o.to_ms);
        return false;
    }
    out = o;
    return true;
}

namespace {

// Creating a file is the one test of writability that also holds for root.
bool directory_writable(const fs::path& dir, std::string& error)
{
    // The process id keeps two runs from using the same probe name, and O_EXCL makes open() fail
    // instead of touching a file that is already there.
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
    fs::path dir = fs::path(file).parent_path();
    // A bare name such as "out.mp4" has an empty parent path, which stands for the current
    // directory. Only the directory is tested; the output file itself is not opened or changed
    // here.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = option + " " + file + ": no directory '" + dir.string() + "'";
        return false;
    }
    return directory_writable(dir, error);
}

}  // namespace

bool prepare_capture_outputs(const CaptureOptions& o, std::string& error)
{
    // The PNG directory is made when it is missing, along with its parents. The directories for
    // --video and --sheet must exist already.
    if (!o.png_dir.empty()) {
        std::error_code ec;
        fs::create_directories(o.png_dir, ec);
        if (ec || !fs::is_directory(o.png_dir, ec)) {
            error = "cannot make directory '" + o.png_dir + "': " + (ec ? ec.message() : "not a directory");
            return false;
        }
        if (!directory_writable(o.png_dir, error)) return false;
    }
    if (!o.video.empty() && !file_writable("--video", o.video, error)) return false;
    if (!o.sheet.empty() && !file_writable("--sheet", o.sheet, error)) return false;
    if (o.raw && isatty(STDOUT_FILENO)) {
        error = "--raw writes binary frames: send stdout to a file or a pipe";
        return false;
    }
    return true;
}

namespace {

bool write_all(int fd, const void* data, std::size_t size, const char* what, std::string& error)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // write() may take just part of the data, as on a pipe that is nearly full, so the loop
        // goes on from where it stopped. A call broken off by a signal before it wrote anything is
        // tried again.
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot write to ") + what + ": " + std::strerror(errno);
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Raw frames leave as ffmpeg's bgra: B, G, R, A bytes, which is an ARGB8888 word in
// little-endian memory. The rows of a make_frame() surface are contiguous.
bool write_raw(int fd, const Surface& s, const char* what, std::string& error)
{
    static_assert(std::endian::native == std::endian::little, "raw frames assume little-endian pixels");
    if (s.pitch == s.width * 4)
        return write_all(fd, s.pixels, static_cast<std::size_t>(s.pitch) * s.height, what, error);
    // With padding at the row ends the pixels go out row by row, leaving the padding behind; the
    // reader expects width * 4 bytes per row.
    for (int y = 0; y < s.height; ++y)
        if (!write_all(fd, pixel_row(s, y), static_cast<std::size_t>(s.width) * 4, what, error)) return false;
    return true;
}

// A running ffmpeg and the write end of its input pipe. A pid of -1 means that there is no child,
// which finish_encoder() takes as nothing to do, and fd is -1 once the pipe is closed.
struct Encoder {
    pid_t pid = -1;
    int fd = -1;
};

// Time of a frame count as ffmpeg reads it: 90 frames at a rate of 60 give "1.500000".
std::string seconds_text(long long frames, int rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frames) / rate);
    return text;
}

// Starts ffmpeg reading raw frames from a pipe. `first` is the first frame that will be
// written: the track is cut to start at that frame's time so picture and sound begin together.
bool start_encoder(const CaptureOptions& o, long long first, Encoder& enc, std::string& error)
{
    const std::string track = asset_path(TRACK);
    std::error_code ec;
    if (!fs::is_regular_file(track, ec)) {
        error = "--video needs the track " + track + ", which is missing";
        return false;
    }
    int pipe_fds[2];
    // Close-on-exec keeps the child from inheriting the write end. If ffmpeg held its own copy, it
    // would never see the end of its input and would not finish. The copy that dup2 puts on
    // standard input does not carry the flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const std::string size = std::to_string(FRAME_WIDTH) + "x" + std::to_string(FRAME_HEIGHT);
    // Skipping frames must not speed the picture up. At a capture rate of 60 and every = 4 the
    // input rate is "60/4", 15 frames a second, and the output rate of 60 has ffmpeg repeat frames
    // to fill the time.
    const std::string in_rate = std::to_string(CAPTURE_RATE) + "/" + std::to_string(o.every);
    const std::string offset = seconds_text(first, CAPTURE_RATE);
    const std::string out_rate = std::to_string(CAPTURE_RATE);
    // The order matters to ffmpeg: options apply to the next file named. The first group describes
    // the piped pictures, -ss stands before the track so that it cuts the track and not the
    // pictures, and what follows the track belongs to the output. -shortest ends the file with the
    // shorter of the two streams.
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size, "-framerate", in_rate, "-i", "pipe:0",
        "-ss", offset, "-i", track,
        "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-r", out_rate,
        "-c:a", "aac", "-b:a", "192k", "-shortest", "-movflags", "+faststart", o.video,
    };
    // These pointers lead into the strings of `args`, so `args` must not change or go away before
    // the spawn call. The list ends with a null pointer, as exec needs.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    const int rc = posix_spawnp(&enc.pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its read end. While it stayed open, writing after ffmpeg had died would
    // fill the pipe and block instead of failing.
    close(pipe_fds[0]);
    // posix_spawnp returns the error number itself, so rc is tested and printed here, not errno.
    if (rc != 0) {
        close(pipe_fds[1]);
        enc.pid = -1;
        error = rc == ENOENT ? "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)"
                             : std::string("cannot start ffmpeg: ") + std::strerror(rc);
        return false;
    }
    enc.fd = pipe_fds[1];
    return true;
}

// Closes ffmpeg's input and waits for it; a failed encode is an error.
bool finish_encoder(Encoder& enc, std::string& error)
{
    if (enc.pid < 0) return true;
    // Closing comes before waiting: the end of input is what tells ffmpeg to complete the file.
    // The other way round, each process would wait for the other.
    if (enc.fd >= 0) close(enc.fd);
    enc.fd = -1;
    int status = 0;
    while (waitpid(enc.pid, &status, 0) < 0 && errno == EINTR) {}
    enc.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // An earlier error, such as a failed frame write, is kept and not replaced by ffmpeg's exit
    // status. The result is false in both cases.
    if (error.empty())
        error = WIFEXITED(status) ? "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status))
                                  : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

// The storyboard: one thumbnail per segment, a sixth of the frame each way, in a grid,
// each labelled with its segment and its range of the music clock.
constexpr int SHEET_COLUMNS = 6;
// Rounds up so that a part-filled last row still gets its space: 18 segments in 6 columns give 23
// / 6 = 3 rows, and 19 would give 4.
constexpr int SHEET_ROWS = (SEGMENT_COUNT + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
constexpr int FONT_SCALE = 2;
constexpr int GLYPH_W = 5, GLYPH_H = 7;
constexpr int LABEL_H = GLYPH_H * FONT_SCALE;
constexpr int PAD = 12;
constexpr int CELL_W = THUMB_W + PAD, CELL_H = THUMB_H + 6 + LABEL_H + PAD;
constexpr int TITLE_H = LABEL_H + PAD;
constexpr int SHEET_W = PAD + SHEET_COLUMNS * CELL_W;
constexpr int SHEET_H = PAD + TITLE_H + SHEET_ROWS * CELL_H;


// One character as rows from top to bottom, each a string of GLYPH_W digits from left to right,
// where '1' is a lit dot.
struct Glyph {
    char c;
    const char* rows[GLYPH_H];
};

// A 5x7 font of just the characters the labels use.
constexpr Glyph FONT[] = {
    {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
    {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
    {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
    {'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
    {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
    {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
    {'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
    {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
    {'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
    {'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
    {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
    {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
    {'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
    {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
    {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
    {'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
    {'-', {"00000", "00000", "00000", "11111", "00000", "00000", "00000"}},
    {'.', {"00000", "00000", "00000", "00000", "00000", "01100", "01100"}},
};

// Fills the part of a rectangle that lies on the surface.
void fill_rect(Surface& s, int x, int y, int w, int h, std::uint32_t p)
{
    // x1 and y1 are one past the last pixel. A rectangle wholly above or below the surface leaves
    // the row loop empty, but one off to the side leaves x0 >= x1, and the test in the loop keeps
    // std::fill from getting a reversed range.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, s.width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, s.height);
    for (int row = y0; row < y1; ++row)
        if (x0 < x1) std::fill(pixel_row(s, row) + x0, pixel_row(s, row) + x1, p);
}

void draw_text(Surface& s, int x, int y, const std::string& text, Rgb colour)
{
    const std::uint32_t p = pack_rgb(colour);
    for (char c : text) {
        for (const Glyph& g : FONT) {
            if (g.c != c) continue;
            for (int gy = 0; gy < GLYPH_H; ++gy)
                for (int gx = 0; gx < GLYPH_W; ++gx)
                    if (g.rows[gy][gx] == '1')
                        fill_rect(s, x + gx * FONT_SCALE, y + gy * FONT_SCALE, FONT_SCALE, FONT_SCALE, p);
        }
        // The pen moves on by one glyph and a blank column, (5 + 1) * 2 = 12 pixels, for a
        // character that is not in FONT too. That is how a space is drawn; a new label with other
        // letters needs them added to FONT, or it shows gaps.
        x += (GLYPH_W + 1) * FONT_SCALE;
    }
}

// Each thumbnail pixel is the mean of its THUMB_SHRINK x THUMB_SHRINK block.
void shrink_into(const Surface& frame, std::uint32_t* thumb)
{
    constexpr int N = THUMB_SHRINK * THUMB_SHRINK;
    for (int ty = 0; ty < THUMB_H; ++ty) {
        for (int tx = 0; tx < THUMB_W; ++tx) {
            unsigned r = 0, g = 0, b = 0;
            for (int dy = 0; dy < THUMB_SHRINK; ++dy) {
                const std::uint32_t* row = pixel_row(frame, ty * THUMB_SHRINK + dy) + tx * THUMB_SHRINK;
                for (int dx = 0; dx < THUMB_SHRINK; ++dx) {
                    r += (row[dx] >> 16) & 0xFF;
                    g += (row[dx] >> 8) & 0xFF;
                    b += row[dx] & 0xFF;
                }
            }
            // Adding N / 2 before dividing rounds to the nearest value. For a block of 6 x 6
            // pixels a channel sum of 54, a mean of 1.5, gives (54 + 18) / 36 = 2.
            thumb[ty * THUMB_W + tx] = pack_rgb({std::uint8_t((r + N / 2) / N), std::uint8_t((g + N / 2) / N),
                                                 std::uint8_t((b + N / 2) / N)});
        }
    }
}

bool write_sheet(const std::string& path, const std::vector<std::uint32_t>& thumbs, std::uint64_t seed,
                 std::string& error)
{
    Frame sheet = make_frame(SHEET_W, SHEET_H);
    Surface& s = sheet.surface;
    fill(s, {20, 20, 24});
    draw_text(s, PAD, PAD, "ZORVANE  SEED " + std::to_string(seed), {230, 230, 230});
    for (int i = 0; i < SEGMENT_COUNT; ++i) {
        int x = 0, y = 0;
        storyboard_cell(i, x, y);
        // A one-pixel frame keeps the black thumbnails visible against the background.
        fill_rect(s, x - 1, y - 1, THUMB_W + 2, THUMB_H + 2, pack_rgb({90, 90, 96}));
        // The thumbnails lie back to back in one array, THUMB_W * THUMB_H pixels per segment in
        // segment order, as run_capture() stores them.
        const std::uint32_t* thumb = thumbs.data() + static_cast<std::size_t>(i) * THUMB_W * THUMB_H;
        for (int ty = 0; ty < THUMB_H; ++ty)
            std::copy(thumb + ty * THUMB_W, thumb + (ty + 1) * THUMB_W, pixel_row(s, y + ty) + x);
        const std::string label = "SEG " + std::to_string(i) + "  " + std::to_string(segment_from(i)) + "-" +
                                  std::to_string(segment_to(i)) + " MS";
        draw_text(s, x, y + THUMB_H + 6, label, {210, 210, 210});
    }
    if (!save_png(s, path, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return true;
}

// With nothing but frames to write, stepping stops after the last of them; the
// storyboard and a capture that writes nothing go through the whole show.
int frames_to_step(const CaptureOptions& o, bool writes)
{
    return writes && o.sheet.empty() ? std::min(first_frame_at(o.to_ms), CAPTURE_FRAMES) : CAPTURE_FRAMES;
}

// Frames are timed by the thread's processor time, so other work on the machine does
// not show up as a slow frame.
double cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int storyboard_frame(int segment)
{
    // The picture is taken one second into a segment, or at the middle of one that lasts a second
    // or less: a segment from 5000 to 5400 ms is shown as it stands at 5200 ms.
    const int from = segment_from(segment), length = segment_to(segment) - from;
    return first_frame_at(length > 1000 ? from + 1000 : from + length / 2);
}

void storyboard_cell(int segment, int& x, int& y)
{
    // Gives the top left corner of the thumbnail, below the title line. Segment 7 lands in the
    // second column of the second row. The sheet's size is built from the same constants, so a
    // change to the layout must keep both in step.
    x = PAD + (segment % SHEET_COLUMNS) * CELL_W;
    y = PAD + TITLE_H + (segment / SHEET_COLUMNS) * CELL_H;
}

bool run_capture(const CaptureOptions& o, CaptureStats& stats, std::string& error, const FrameSink& sink,
                 const std::function<void(int)>& progress)
{
    const double start = now_s();
    stats = CaptureStats{};
    stats.seed = o.seed;

    // Start-up as the show does it: the effects are built from the seeded generator
    // before anything is loaded.
    seed_random(o.seed);
    generate_effects();
    Frame frame = make_frame();
    ShowPictures pictures;
    if (!load_show_pictures(pictures, frame.surface, error)) return false;

    // Frames a written frame can have: from the first frame at from_ms, on multiples of
    // every, below to_ms and below the end of the show.
    const long long every = o.every;
    // Rounds up to a multiple of `every`: if the range starts at frame 601 and every is 10, the
    // first written frame is (601 + 9) / 10 * 10 = 610. The video's sound offset is taken from
    // this frame, not from --from.
    const int first_written = static_cast<int>((first_frame_at(o.from_ms) + every - 1) / every * every);
    const int end_written = std::min(first_frame_at(o.to_ms), CAPTURE_FRAMES);
    // The sheet is left out on purpose of this test: it is written after the loop and needs every
    // segment, so it must not shorten the run or count as written frames.
    const bool writes = !o.png_dir.empty() || o.raw || !o.video.empty() || sink;
    const int end = frames_to_step(o, writes);
    stats.frame_s.reserve(static_cast<std::size_t>(end));

    Encoder encoder;
    // When no frame falls in the range, ffmpeg is not started and no video file is made.
    if (!o.video.empty() && first_written < end_written && !start_encoder(o, first_written, encoder, error)) {
        free_show_pictures(pictures);
        return false;
    }
    std::vector<std::uint32_t> thumbs;
    // Thumbnails start as opaque black and are filled in when the loop reaches each segment's
    // storyboard frame.
    if (!o.sheet.empty()) thumbs.assign(static_cast<std::size_t>(SEGMENT_COUNT) * THUMB_W * THUMB_H, 0xFF000000u);

    prepare_show_pictures(pictures, frame.surface);  // segment 0 fills frame 0 black over it
    ShowState show;
    show.pictures = &pictures;
    std::string png_path;
    bool ok = true;
    for (int n = 0; ok && n < end; ++n) {
        const int clock = frame_clock(n);
        const double t0 = cpu_s();
        // Every frame is stepped, written or not, since the step also advances the effects and
        // counters. The clock readings enclose this call alone, so shrinking and writing do not
        // count towards a frame's time.
        schedule_step(show, frame.surface, clock);
        const double dt = cpu_s() - t0;
        ++stats.frames_stepped;
        stats.frame_s.push_back(dt);

        const int seg = segment_at(clock);
        // The slot after the last segment collects frames that belong to none, such as those in
        // the gap before the end of the show; capture_summary() prints it as "gap".
        SegmentTiming& timing = stats.segments[seg < 0 ? SEGMENT_COUNT : seg];
        timing.frames += 1;
        timing.total_s += dt;
        timing.worst_s = std::max(timing.worst_s, dt);

        if (!thumbs.empty() && seg >= 0 && seg < SEGMENT_COUNT && n == storyboard_frame(seg))
            shrink_into(frame.surface, thumbs.data() + static_cast<std::size_t>(seg) * THUMB_W * THUMB_H);

        // The outputs run in a fixed order, and the first failure skips the rest of them and ends
        // the loop. A frame counts once however many outputs took it, and not at all if one
        // failed.
        if (n >= first_written && n < end_written && n % o.every == 0) {
            if (!o.png_dir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame_%06d.png", n);
                png_path = (fs::path(o.png_dir) / name).string();
                ok = save_png(frame.surface, png_path, error);
                if (!ok) error = "cannot write " + png_path + ": " + error;
            }
            if (ok && o.raw) ok = write_raw(STDOUT_FILENO, frame.surface, "stdout", error);
            if (ok && encoder.fd >= 0) ok = write_raw(encoder.fd, frame.surface, "ffmpeg", error);
            if (ok && sink) ok = sink(n, frame.surface, error);
            if (ok && writes) ++stats.frames_written;
        }
        if (progress) progress(stats.frames_stepped);
    }
    free_show_pictures(pictures);
    // Runs after a failed loop as well, so that the pipe is closed and the child waited for. A
    // failed encode fails the whole run, and the sheet is then not written.
    if (!finish_encoder(encoder, error)) ok = false;
    if (ok && !o.sheet.empty()) ok = write_sheet(o.sheet, thumbs, o.seed, error);
    stats.seconds = now_s() - start;
    return ok;
}

std::string capture_summary(const CaptureStats& st)
{
    std::string out;
    char line[160];
    const double fps = st.seconds > 0 ? st.frames_stepped / st.seconds : 0;
    std::snprintf(line, sizeof line, "%s: seed %llu, %d frames stepped, %d written, %.2f s, %.1f frames/s\n",
                  PROGRAM, static_cast<unsigned long long>(st.seed), st.frames_stepped, st.frames_written,
                  st.seconds, fps);
    out += line;
    std::snprintf(line, sizeof line, "%8s %8s %8s %7s %10s %10s\n", "segment", "from ms", "to ms", "frames",
                  "mean ms", "worst ms");
    out += line;
    // Runs one past the last segment to take in the gap row, whose range is from the end of the
    // last segment to the end of the show.
    for (int i = 0; i <= SEGMENT_COUNT; ++i) {
        const SegmentTiming& t = st.segments[i];
        // Leaves out segments the run did not reach, and keeps the mean below from dividing by
        // zero.
        if (t.frames == 0) continue;
        const bool gap = i == SEGMENT_COUNT;
        const std::string name = gap ? "gap" : std::to_string(i);
        const int from = gap ? segment_to(SEGMENT_COUNT - 1) : segment_from(i);
        const int to = gap ? SHOW_END_MS : segment_to(i);
        std::snprintf(line, sizeof line, "%8s %8d %8d %7d %10.3f %10.3f\n", name.c_str(), from, to, t.frames,
                      1000 * t.total_s / t.frames, 1000 * t.worst_s);
        out += line;
    }
    return out;
}

namespace {

const char* const USAGE =
    "usage: zorvane-capture [--seed N] [--from MS] [--to MS] [--every K]\n"
    "                       [--png DIR] [--raw] [--video FILE.mp4] [--sheet FILE.png]\n"
    "Renders the show headless at 60 frames per second from music clock 0, as fast as\n"
    "the machine allows, and writes the frames whose clock c has FROM <= c < TO and whose\n"
    "index is a multiple of K. With no output option it renders every frame and writes\n"
    "nothing. Run it where assets/ lies.\n"
    "  --seed N        seed of the random generator (default: drawn and printed)\n"
    "  --png DIR       DIR/frame_NNNNNN.png for each written frame\n"
    "  --raw           raw 1920x1080 bgra frames on stdout\n"
    "  --video FILE    H.264 + AAC MP4 through ffmpeg\n"
    "  --sheet FILE    storyboard PNG, one thumbnail per segment\n";

// A one-line progress bar on a terminal, redrawn a few times a second.
struct Progress {
    // total is the number of frames the run will step; start and last are steady-clock seconds,
    // last being the time of the latest redraw.
    int total = 0;
    double start = 0, last = 0;
};

void show_progress(Progress& p, int done)
{
    const double t = now_s();
    // At most about five redraws a second, but the final frame gets through so that the bar ends
    // full.
    if (t - p.last < 0.2 && done < p.total) return;
    p.last = t;
    const double fps = done / std::max(t - p.start, 1e-9);
    const double left = fps > 0 ? (p.total - done) / fps : 0;
    constexpr int BAR = 30;
    // The product is taken in long long so that a large frame count cannot overflow it. Halfway
    // through, 15 of the 30 places are filled. Both strings below hold 30 characters, and the
    // precision cuts them to length, so a larger BAR needs longer strings.
    const int filled = static_cast<int>(static_cast<long long>(BAR) * done / std::max(p.total, 1));
    std::fprintf(stderr, "\r[%.*s%.*s] %d/%d frames  %.0f fps  %.0f s left \x1b[K", filled,
                 "##############################", BAR - filled, "------------------------------", done,
                 p.total, fps, left);
    std::fflush(stderr);
}

}  // namespace

int capture_main(int argc, const char* const* argv)
{
    CaptureOptions o;
    std::string error;
    // The program name is skipped. Outputs are prepared after a good parse and not for --help, so
    // asking for help makes no directory. Both kinds of failure exit with 2, and a failed run with
    // 1.
    if (!parse_capture_options(argc - 1, argv + 1, o, error) || (!o.help && !prepare_capture_outputs(o, error))) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (!o.has_seed) {
        o.seed = unpredictable_seed();
        o.has_seed = true;
        std::fprintf(stderr, "%s: seed %llu (repeat with --seed %llu)\n", PROGRAM,
                     static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(o.seed));
    }
    // A reader that goes away (ffmpeg failing, a closed pipe) shows as a write error.
    std::signal(SIGPIPE, SIG_IGN);

    const bool bar = isatty(STDERR_FILENO);
    Progress p;
    // Must agree with what run_capture() works out as `writes`, or the bar would end early or
    // late. The sink is missing from this test because the call below passes none.
    p.total = frames_to_step(o, !o.png_dir.empty() || o.raw || !o.video.empty());
    p.start = now_s();
    std::function<void(int)> progress;
    if (bar) progress = [&p](int done) { show_progress(p, done); };

    CaptureStats stats;
    const bool ok = run_capture(o, stats, error, {}, progress);
    // Wipes the bar so that the summary starts on a clean line.
    if (bar) std::fputs("\r\x1b[K", stderr);
    // The summary goes to stderr because stdout may be carrying raw frames. It is printed after a
    // failed run too, with the figures gathered up to that point.
    std::fputs(capture_summary(stats).c_str(), stderr);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    return 0;
}
