#include "capture/encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {


// x264's speed preset, chosen by measurement (bench/encode_presets.sh): on two cores the
// one that keeps up with 60 frames a second at 1080p with the drawing beside it. At the
// default quality its SSIM against the frames it is given stays above 0.98 where the
// fine lines and single-pixel dots are; the price is a larger file.
const char* const VIDEO_PRESET = "ultrafast";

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

bool start_encoder(const CaptureOptions& o, long long first, Encoder& enc, std::string& error)
{
    const std::string ffmpeg = find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
        error = "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)";
        return false;
    }
    const std::string track = asset_path(o.assets_dir, TRACK_FILE);
    std::error_code ec;
    if (!fs::is_regular_file(track, ec)) {
        error = "--video needs the track " + track + ", which is missing";
        return false;
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string in_rate = std::to_string(CAPTURE_RATE) + "/" + std::to_string(o.every);
    const std::string offset = seconds_text(first, CAPTURE_RATE);
    const std::string out_rate = std::to_string(CAPTURE_RATE);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size, "-framerate", in_rate, "-i", "pipe:0",
        "-ss", offset, "-i", track,
        "-map", "0:v:0", "-map", "1:a:0",
        // BT.709 for HD and above, limited range, and the file says so: players and video
        // sites take untagged HD as BT.709 and would shift colours made by another matrix.
        "-vf", "fps=" + out_rate + ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-c:v", "libx264", "-preset", VIDEO_PRESET, "-crf", std::to_string(o.crf),
        "-c:a", "aac", "-b:a", "192k", "-shortest", "-movflags", "+faststart", o.video,
    };
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    const int rc = posix_spawn(&enc.pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (rc != 0) {
        close(pipe_fds[1]);
        enc.pid = -1;
        error = "cannot start " + ffmpeg + ": " + std::strerror(rc);
        return false;
    }
    enc.fd = pipe_fds[1];
    return true;
}

bool finish_encoder(Encoder& enc, std::string& error)
{
    if (enc.pid < 0) return true;
    if (enc.fd >= 0) close(enc.fd);
    enc.fd = -1;
    int status = 0;
    while (waitpid(enc.pid, &status, 0) < 0 && errno == EINTR) {}
    enc.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (error.empty())
        error = WIFEXITED(status) ? "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status))
                                  : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}
