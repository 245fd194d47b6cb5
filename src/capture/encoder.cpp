#include "capture/encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "capture/output_file.h"
#include "show/assets.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, const void* data, std::size_t size, const char* what, std::string& error)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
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

std::string seconds_text(long long frames, int rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frames) / rate);
    return text;
}

// H.264's levels (Annex A): macroblocks a second and a frame, and the rate and coded
// picture buffer of the Baseline and Main profiles (High allows 5/4 of both).
struct Level {
    const char* name;
    long long mb_per_s, mb_per_frame;
    int rate_kbps, buffer_kbit;
};

constexpr Level LEVELS[] = {
    {"3.1", 108000, 3600, 14000, 14000},     {"3.2", 216000, 5120, 20000, 20000},
    {"4", 245760, 8192, 20000, 25000},       {"4.1", 245760, 8192, 50000, 62500},
    {"4.2", 522240, 8704, 50000, 62500},     {"5", 589824, 22080, 135000, 135000},
    {"5.1", 983040, 36864, 240000, 240000},  {"5.2", 2073600, 36864, 240000, 240000},
    {"6", 4177920, 139264, 240000, 240000},  {"6.1", 8355840, 139264, 480000, 480000},
    {"6.2", 16711680, 139264, 800000, 800000},
};

// The lowest level, from `floor` up, that holds frames of the size at 60 a second and
// allows `rate_kbps` (in the Baseline and Main profiles' terms); the highest level when
// none allows that much.
const Level& level_for(int width, int height, const char* floor, long long rate_kbps)
{
    const long long mbs = static_cast<long long>((width + 15) / 16) * ((height + 15) / 16);
    bool reached = false;
    for (const Level& l : LEVELS) {
        reached = reached || std::strcmp(l.name, floor) == 0;
        if (reached && mbs <= l.mb_per_frame && mbs * CAPTURE_RATE <= l.mb_per_s && l.rate_kbps >= rate_kbps) return l;
    }
    return LEVELS[std::size(LEVELS) - 1];
}

// What ffmpeg said, in one line: the first of its messages, without the "[mp4 @ 0x...]"
// that names its part.
std::string ffmpeg_said(int log_fd)
{
    if (log_fd < 0) return "";
    char text[4096];
    const ssize_t n = pread(log_fd, text, sizeof text - 1, 0);
    if (n <= 0) return "";
    std::string s(text, std::size_t(n));
    std::size_t at = 0;
    while (at < s.size() && (s[at] == '\n' || s[at] == ' ')) ++at;
    std::string line = s.substr(at, s.find('\n', at) - at);
    const std::size_t part = line.find("] ");
    if (!line.empty() && line[0] == '[' && line.find(" @ 0x") < part && part != std::string::npos)
        line = line.substr(part + 2);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// Waits for ffmpeg to end, killing it if it has not within `grace_ms`; gives its status.
int reap(pid_t pid, int grace_ms)
{
    int status = 0;
    for (int waited = 0;; waited += 10) {
        const pid_t r = waitpid(pid, &status, grace_ms < 0 ? 0 : WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (r == 0 && waited >= grace_ms) {
            kill(pid, SIGKILL);
            grace_ms = -1;  // now it ends
            continue;
        }
        if (r == 0) {
            const timespec ten_ms{0, 10 * 1000 * 1000};
            nanosleep(&ten_ms, nullptr);
        }
    }
}

std::string how_it_ended(int status)
{
    if (status == -1) return "could not be waited for";
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return "was killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    // Status 0 here is an ffmpeg that stopped taking frames before the last.
    return WEXITSTATUS(status) == 0 ? "stopped early with exit status 0"
                                    : "failed with exit status " + std::to_string(WEXITSTATUS(status));
}

// The encoder's end: the partial video removed, and a line that says what happened.
void give_up(Encoder& enc, int status, std::string& error)
{
    const std::string said = ffmpeg_said(enc.log_fd);
    std::string line = "ffmpeg " + how_it_ended(status) + " after " + std::to_string(enc.frames) + " of " +
                       std::to_string(enc.total) + " frames";
    if (!said.empty()) line += " (" + said + ")";
    std::error_code ec;
    if (enc.partial != enc.video && fs::remove(enc.partial, ec))
        line += "; the incomplete video is removed, " + enc.video + " is not made";
    else if (enc.partial == enc.video)
        line += "; " + enc.video + " is incomplete";
    error = line;
}

void close_fd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the working directory, as the shell reads it.
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string file = dir + "/" + name;
        std::error_code ec;
        if (fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return "";
}

// bgra bytes are an ARGB8888 word in little-endian memory.
bool write_raw(int fd, const Surface& s, const char* what, std::string& error)
{
    static_assert(std::endian::native == std::endian::little, "raw frames assume little-endian pixels");
    if (s.pitch == s.width * 4)
        return write_all(fd, s.pixels, static_cast<std::size_t>(s.pitch) * s.height, what, error);
    for (int y = 0; y < s.height; ++y)
        if (!write_all(fd, pixel_row(s, y), static_cast<std::size_t>(s.width) * 4, what, error)) return false;
    return true;
}

bool video_container(const std::string& file, std::string& format, std::string& error)
{
    std::string ext = fs::path(file).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".mp4" || ext == ".m4v") format = "mp4";
    else if (ext == ".mov") format = "mov";
    else if (ext == ".mkv") format = "matroska";
    else {
        error = "--video " + file + ": " +
                (ext.empty() ? "ffmpeg takes the container from the name's ending, and it has none"
                             : "a " + ext + " file cannot hold H.264 and AAC") +
                "; name it .mp4, .m4v, .mov or .mkv";
        return false;
    }
    return true;
}

namespace {

// The upload's quality of each segment against CAPTURE_UPLOAD_CRF, by measurement
// (bench/encode_presets.sh): where the lines are finest and move most (the line zoom,
// segment 4, and the sphere rays, 13) the luma loses first, and a whole show at one
// quality held high enough for those came to 408 MB; elsewhere far less keeps the luma
// SSIM of every segment above 0.98. Half steps where a whole one falls either side of it.
constexpr double UPLOAD_CRF_OFFSET[SEGMENT_COUNT] = {12, 10, 10, 12, 1, 12, 12, 12, 12, 12, 12, 12, 5.5, 0, 3.5, 8, 12, 12};

// x264's zones for a video whose frame 0 is capture frame `first`: each segment's frames
// at the base quality plus its offset.
std::string segment_zones(int base, long long first, long long frames)
{
    std::string zones;
    for (int i = 0; i < SEGMENT_COUNT; ++i) {
        const long long a = std::max(0LL, first_frame_at(segment_from(i)) - first);
        const long long b = std::min(frames, first_frame_at(segment_to(i)) - first) - 1;
        if (a > b) continue;
        const double crf = std::clamp(base + UPLOAD_CRF_OFFSET[i], 0.0, double(CAPTURE_MAX_CRF));
        char quality[16];
        std::snprintf(quality, sizeof quality, "%g", crf);
        if (!zones.empty()) zones += '/';
        zones += std::to_string(a) + "," + std::to_string(b) + ",crf=" + quality;
    }
    return zones;
}

}  // namespace

VideoSettings video_settings(const CaptureOptions& o, long long first, long long frames)
{
    // Chosen by measurement (bench/encode_presets.sh, on two cores). The default keeps
    // up with 60 frames a second at 1080p beside the drawing, which only x264's fastest
    // preset does; its fine lines need a high rate (up to 211 Mbit in a second at 1080p),
    // so the stream is tagged with a level that allows it and kept to that level's
    // buffer: held to 1080p60's own level, 4.2, the sphere rays' luma SSIM fell to 0.79.
    // The lines' pixels grow with the frame's width rather than its area (the sphere
    // rays took 192 Mbit/s at 1080p, 453 at 3840x2160), so the rate allowed does too.
    // The upload takes x264's slowest useful preset, whose 16 reference frames need
    // level 5.1 at 1080p.
    VideoSettings v;
    if (o.for_upload) {
        const Level& l = level_for(o.width, o.height, "5.1", 0);
        v = {"veryslow", o.crf_given ? o.crf : CAPTURE_UPLOAD_CRF, "high", l.name, l.rate_kbps * 5 / 4,
             l.buffer_kbit * 5 / 4, ""};
        v.zones = segment_zones(v.crf, first, frames);
        return v;
    }
    const double width_ratio = std::sqrt(double(o.width) * o.height / (double(FRAME_WIDTH) * FRAME_HEIGHT));
    const Level& l = level_for(o.width, o.height, "3.1", std::llround(240000 * width_ratio));
    return {"ultrafast", o.crf, "baseline", l.name, l.rate_kbps, l.buffer_kbit, ""};
}

std::vector<std::string> x264_arguments(const VideoSettings& v)
{
    std::vector<std::string> args = {"-c:v", "libx264", "-preset", v.preset, "-crf", std::to_string(v.crf),
                                     "-profile:v", v.profile, "-level:v", v.level};
    if (v.maxrate_kbps > 0)
        args.insert(args.end(), {"-maxrate", std::to_string(v.maxrate_kbps) + "k", "-bufsize",
                                 std::to_string(v.buffer_kbit) + "k"});
    if (!v.zones.empty()) args.insert(args.end(), {"-x264-params", "zones=" + v.zones});
    return args;
}

bool start_encoder(const CaptureOptions& o, long long first, long long total, Encoder& enc, std::string& error)
{
    const std::string ffmpeg = find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
        error = "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)";
        return false;
    }
    std::string format;
    if (!video_container(o.video, format, error)) return false;
    // The run has checked the track (check_show_assets).
    const std::string track = asset_path(o.assets_dir, TRACK_FILE);
    enc = Encoder{};
    enc.video = o.video;
    enc.overwrite = o.overwrite;
    enc.total = total;
    enc.partial = partial_name(o.video);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    enc.log_fd = memfd_create("ffmpeg-messages", MFD_CLOEXEC);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string in_rate = std::to_string(CAPTURE_RATE) + "/" + std::to_string(o.every);
    const std::string offset = seconds_text(first, CAPTURE_RATE);
    const std::string out_rate = std::to_string(CAPTURE_RATE);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size, "-framerate", in_rate, "-i", "pipe:0",
        "-ss", offset, "-i", track,
        "-map", "0:v:0", "-map", "1:a:0",
        // BT.709 for HD and above, limited range, and the file says so: players and video
        // sites take untagged HD as BT.709 and would shift colours made by another matrix.
        "-vf", "fps=" + out_rate + ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
    };
    // The video holds the written frames, each held for --every frames.
    const std::vector<std::string> x264 = x264_arguments(video_settings(o, first, total * o.every));
    args.insert(args.end(), x264.begin(), x264.end());
    // For measuring other settings through the very same run (bench/encode_presets.sh):
    // ffmpeg takes the last of an option given twice.
    if (const char* more = std::getenv("ZORVANE_X264")) {
        std::string word;
        for (const char* c = more;; ++c) {
            if (*c && *c != ' ') {
                word += *c;
                continue;
            }
            if (!word.empty()) args.push_back(word);
            word.clear();
            if (!*c) break;
        }
    }
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-shortest"});
    if (format != "matroska") args.insert(args.end(), {"-movflags", "+faststart"});
    args.insert(args.end(), {"-f", format, enc.partial});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    if (enc.log_fd >= 0) posix_spawn_file_actions_adddup2(&actions, enc.log_fd, STDERR_FILENO);
    const int rc = posix_spawn(&enc.pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (rc != 0) {
        close(pipe_fds[1]);
        close_fd(enc.log_fd);
        enc.pid = -1;
        error = "cannot start " + ffmpeg + ": " + std::strerror(rc);
        return false;
    }
    enc.fd = pipe_fds[1];
    return true;
}

bool encode_frame(Encoder& enc, const Surface& frame, std::string& error)
{
    std::string why;
    if (write_raw(enc.fd, frame, "ffmpeg", why)) {
        ++enc.frames;
        return true;
    }
    // Its input closed under us: ffmpeg has ended, or is ending.
    close_fd(enc.fd);
    const int status = reap(enc.pid, 5000);
    enc.pid = -1;
    give_up(enc, status, error);
    close_fd(enc.log_fd);
    return false;
}

bool finish_encoder(Encoder& enc, bool run_ok, std::string& error)
{
    if (enc.pid < 0) return run_ok;
    if (!run_ok) kill(enc.pid, SIGKILL);
    close_fd(enc.fd);
    const int status = reap(enc.pid, -1);
    enc.pid = -1;
    std::error_code ec;
    if (!run_ok) {
        if (enc.partial != enc.video) fs::remove(enc.partial, ec);
        error += enc.partial != enc.video ? "; the video is not made" : "; " + enc.video + " is incomplete";
        close_fd(enc.log_fd);
        return false;
    }
    if (status != 0) {
        give_up(enc, status, error);
        close_fd(enc.log_fd);
        return false;
    }
    close_fd(enc.log_fd);
    return place_output(enc.partial, enc.video, enc.overwrite, error);
}
