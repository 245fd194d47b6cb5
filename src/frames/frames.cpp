// The web build's frames without a browser: run under Node, it steps the show as the
// offline capture does (seeded generator, effects, pictures decoded in the program,
// exactly 60 frames a second) and writes, compares or times the frames it is asked to.
// It also decodes pictures, so they can be set against the desktop's decoder.
//
//   node zorvane-frames.js [--seed N] [--every K] [--to MS] [--assets DIR]
//                          [--out FILE | --compare FILE [--limit PERCENT]]
//   node zorvane-frames.js --decode PNG [--alpha] --out FILE [--decode PNG ...]
//
// Frames are written and read in the capture's raw layout (its --raw): rows of B, G, R,
// A bytes, whatever order this build packs its pixels in. The assets are read through
// Node's file system (NODERAWFS); frames go through Node's plain reads and writes, which
// also serve pipes such as /dev/stdin and /dev/stdout.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "_ZORVANE.h"
#include "pixels/picture.h"
#include "platform/picture_file.h"
#include "random.h"
#include "show/args.h"
#include "show/timeline.h"

namespace {

// Processor time of the whole Node process in ms, as the capture times frames by its own.
EM_JS(double, js_cpu_ms, (), {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1000;
});

// Node's reads and writes on descriptors of its own. The C library's file streams would
// read at positions, which a pipe refuses.
EM_JS(int, js_open, (const char* path, int write), {
    try {
        return require('fs').openSync(UTF8ToString(path), write ? 'w' : 'r');
    } catch (e) {
        return -1;
    }
});
// Reads until `length` bytes have come or the stream ends; gives the count, -1 on error.
EM_JS(int, js_read, (int fd, void* data, int length), {
    const fs = require('fs');
    let done = 0;
    try {
        while (done < length) {
            const n = fs.readSync(fd, HEAPU8, data + done, length - done, null);
            if (n === 0) break;
            done += n;
        }
    } catch (e) {
        return -1;
    }
    return done;
});
EM_JS(int, js_write, (int fd, const void* data, int length), {
    const fs = require('fs');
    let done = 0;
    try {
        while (done < length) done += fs.writeSync(fd, HEAPU8, data + done, length - done, null);
    } catch (e) {
        return -1;
    }
    return done;
});
EM_JS(int, js_close, (int fd), {
    try {
        require('fs').closeSync(fd);
        return 0;
    } catch (e) {
        return -1;
    }
});

struct Options {
    unsigned long long seed = 0;
    int every = 1;
    int to_ms = SHOW_END_MS;
    std::string assets_dir;
    std::string out;      // frames (or the decoded picture) written here
    std::string compare;  // the desktop's frames read from here
    double limit_percent = 0.01;
    struct Decode {
        std::string png;
        bool alpha = false;
        std::string out;
    };
    std::vector<Decode> decodes;  // one start of Node for many pictures
};

const char* const USAGE =
    "usage: zorvane-frames.js [--seed N] [--every K] [--to MS] [--assets DIR] "
    "[--out FILE | --compare FILE [--limit PERCENT]] | (--decode PNG [--alpha] --out FILE)...";

bool parse(int argc, char** argv, Options& o, std::string& error)
{
    const auto take = [&o](const std::string& name, const std::string& value, std::string& error) {
        unsigned long long n = 0;
        if (name == "--alpha") {
            if (o.decodes.empty()) {
                error = "--alpha goes after --decode";
                return false;
            }
            o.decodes.back().alpha = true;
        } else if (name == "--seed") {
            if (!parse_number(name, value, 0, UINT64_MAX, o.seed, error)) return false;
        } else if (name == "--every") {
            if (!parse_number(name, value, 1, CAPTURE_FRAMES, n, error)) return false;
            o.every = static_cast<int>(n);
        } else if (name == "--to") {
            if (!parse_number(name, value, 1, SHOW_END_MS, n, error)) return false;
            o.to_ms = static_cast<int>(n);
        } else if (name == "--limit") {
            char* end = nullptr;
            o.limit_percent = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(o.limit_percent >= 0 && o.limit_percent <= 100)) {
                error = "--limit needs a percentage from 0 to 100, got '" + value + "'";
                return false;
            }
        } else if (name == "--assets") {
            o.assets_dir = value;
        } else if (name == "--out") {
            (o.decodes.empty() ? o.out : o.decodes.back().out) = value;
        } else if (name == "--compare") {
            o.compare = value;
        } else {
            o.decodes.emplace_back();
            o.decodes.back().png = value;
        }
        return true;
    };
    if (!walk_options(argc - 1, argv + 1,
                      {{"--alpha", false}, {"--seed", true}, {"--every", true}, {"--to", true}, {"--limit", true},
                       {"--assets", true}, {"--out", true}, {"--compare", true}, {"--decode", true}},
                      take, error))
        return false;
    if (!o.out.empty() && !o.compare.empty()) {
        error = "--out and --compare exclude each other";
        return false;
    }
    for (const Options::Decode& d : o.decodes)
        if (d.out.empty()) {
            error = "--decode " + d.png + " needs --out";
            return false;
        }
    return true;
}

// One row of the frame as the capture writes it: B, G, R, A bytes a pixel.
void capture_row(const Surface& s, int y, std::vector<unsigned char>& row)
{
    const std::uint32_t* p = pixel_row(s, y);
    for (int x = 0; x < s.width; ++x) {
        const Rgb c = unpack_rgb(p[x]);
        unsigned char* q = &row[static_cast<std::size_t>(x) * 4];
        q[0] = c.b;
        q[1] = c.g;
        q[2] = c.r;
        q[3] = static_cast<unsigned char>(p[x] >> 24);
    }
}

int decode(const Options::Decode& d)
{
    Picture p;
    std::string error;
    if (!load_picture(d.png, d.alpha, p, error)) {
        std::fprintf(stderr, "zorvane-frames: cannot load %s: %s\n", d.png.c_str(), error.c_str());
        return 1;
    }
    const int w = picture_width(p), h = picture_height(p);
    const std::vector<std::uint32_t> pixels = picture_pixels(p);
    // A plain canvas of the picture's own size reads the pixels back as colours.
    Surface s;
    s.pixels = const_cast<std::uint32_t*>(pixels.data());
    s.width = w;
    s.height = h;
    s.pitch = w * 4;
    const int fd = js_open(d.out.c_str(), 1);
    const std::string header = std::to_string(w) + " " + std::to_string(h) + "\n";
    bool ok = fd >= 0 && js_write(fd, header.data(), int(header.size())) == int(header.size());
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; ok && y < h; ++y) {
        capture_row(s, y, row);
        ok = js_write(fd, row.data(), int(row.size())) == int(row.size());
    }
    if (fd >= 0 && js_close(fd) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "zorvane-frames: cannot write %s\n", d.out.c_str());
    free_picture(p);
    return ok ? 0 : 1;
}

struct Difference {
    long long pixels = 0;
    int most = 0;  // largest difference of one colour channel
};

// Reads the desktop's frame and counts the pixels whose colour differs from ours.
bool compare_frame(int fd, const Surface& s, Difference& d)
{
    std::vector<unsigned char> ours(static_cast<std::size_t>(s.width) * 4), theirs(ours.size());
    for (int y = 0; y < s.height; ++y) {
        if (js_read(fd, theirs.data(), int(theirs.size())) != int(theirs.size())) return false;
        capture_row(s, y, ours);
        for (std::size_t i = 0; i < ours.size(); i += 4) {
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(ours[i + c]) - int(theirs[i + c])));
            if (most > 0) {
                ++d.pixels;
                d.most = std::max(d.most, most);
            }
        }
    }
    return true;
}

int run(const Options& o)
{
    seed_random(o.seed);
    generate_effects();
    Frame frame = make_frame();
    ShowPictures pictures;
    std::string error;
    if (!load_show_pictures(o.assets_dir, pictures, frame.surface, error)) {
        std::fprintf(stderr, "zorvane-frames: %s\n", error.c_str());
        return 1;
    }
    const int out = o.out.empty() ? -1 : js_open(o.out.c_str(), 1);
    const int in = o.compare.empty() ? -1 : js_open(o.compare.c_str(), 0);
    if ((!o.out.empty() && out < 0) || (!o.compare.empty() && in < 0)) {
        std::fprintf(stderr, "zorvane-frames: cannot open %s\n", (o.out.empty() ? o.compare : o.out).c_str());
        return 1;
    }
    ShowState show;
    show.pictures = &pictures;
    SegmentTiming times[TIMING_ROWS];
    const int end = std::min(first_frame_at(o.to_ms), CAPTURE_FRAMES);
    const long long frame_pixels = static_cast<long long>(frame.surface.width) * frame.surface.height;
    std::vector<unsigned char> row(static_cast<std::size_t>(frame.surface.width) * 4);
    int compared = 0, over = 0;
    if (in >= 0) std::printf("%7s %8s %8s %9s %9s %9s\n", "frame", "ms", "segment", "differ", "share %", "most");
    // Only the frames compared or written are drawn; the others are stepped.
    const auto wanted = [&o](int n) { return n % o.every == 0; };
    const auto draw = [&](int n, int clock) {
        const double t0 = js_cpu_ms();
        schedule_step(show, frame.surface, clock);
        note_timing(times, clock, (js_cpu_ms() - t0) / 1000);
        if (!wanted(n)) return true;
        if (out >= 0) {
            bool ok = true;
            for (int y = 0; ok && y < frame.surface.height; ++y) {
                capture_row(frame.surface, y, row);
                ok = js_write(out, row.data(), int(row.size())) == int(row.size());
            }
            if (!ok) {
                std::fprintf(stderr, "zorvane-frames: cannot write %s\n", o.out.c_str());
                return false;
            }
        }
        if (in >= 0) {
            Difference d;
            if (!compare_frame(in, frame.surface, d)) {
                std::fprintf(stderr, "zorvane-frames: %s ends before frame %d\n", o.compare.c_str(), n);
                return false;
            }
            const double share = 100.0 * d.pixels / frame_pixels;
            const bool bad = share > o.limit_percent;
            std::printf("%7d %8d %8d %9lld %9.4f %9d%s\n", n, clock, segment_at(clock), d.pixels, share, d.most,
                        bad ? "  over" : "");
            ++compared;
            over += bad;
        }
        return true;
    };
    bool ok = step_frames(show, 0, end, wanted, draw);
    if (out >= 0 && js_close(out) != 0) ok = false;
    if (in >= 0) {
        js_close(in);
        std::printf("%d frames compared, %d with more than %g%% of their pixels different\n", compared, over,
                    o.limit_percent);
        if (over > 0) ok = false;
    }
    std::fputs(timing_table(times).c_str(), stderr);
    free_show_pictures(pictures);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        std::fprintf(stderr, "zorvane-frames: %s; %s\n", error.c_str(), USAGE);
        return 2;
    }
    if (o.decodes.empty()) return run(o);
    int status = 0;
    for (const Options::Decode& d : o.decodes) status = std::max(status, decode(d));
    return status;
}
