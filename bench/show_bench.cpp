// The whole show against the memory floor, and our circle and line primitives against
// two software rasterisers drawing the same workloads, all in one run so every ratio
// compares figures taken on the same machine at the same time.
//
// BM_ShowWhole needs the show's pictures in assets/ under the working directory (make
// assets); it runs the 13,332 frames once and reports the mean and worst frame, their
// ratios to the bare fill, and a table of every segment on stderr. BM_ShowSizes runs them
// at 1920x1080 and at 3840x2160 and reports the ratio of the two.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "capture/capture.h"
#include "pixels/draw.h"

namespace {

const Rgb GREY{200, 200, 200};

struct Circle {
    double x, y, r;
};

struct Line {
    double x1, y1, x2, y2;
};

// Centres anywhere on the frame or a little off it; radii uniform in [lo, hi].
std::vector<Circle> circles(int n, double lo, double hi)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> x(-20, FRAME_WIDTH + 20), y(-20, FRAME_HEIGHT + 20), r(lo, hi);
    std::vector<Circle> out;
    for (int i = 0; i < n; ++i) out.push_back({std::floor(x(rng)), std::floor(y(rng)), std::floor(r(rng))});
    return out;
}

// Lines through a point of the frame with both ends far from it, as a projection near
// the eye gives them: nearly all of each line lies off the frame.
std::vector<Line> long_lines(int n, double near, double far)
{
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> x(0, FRAME_WIDTH), y(0, FRAME_HEIGHT), angle(0, 6.283185307179586),
        reach(near, far);
    std::vector<Line> out;
    for (int i = 0; i < n; ++i) {
        const double mx = x(rng), my = y(rng), a = angle(rng), r1 = reach(rng), r2 = reach(rng);
        out.push_back({std::floor(mx - r1 * std::cos(a)), std::floor(my - r1 * std::sin(a)),
                       std::floor(mx + r2 * std::cos(a)), std::floor(my + r2 * std::sin(a))});
    }
    return out;
}

const std::vector<Circle>& workload(int which)
{
    static const std::vector<Circle> small = circles(4000, 2, 2);
    static const std::vector<Circle> mixed = circles(4000, 0, 23);
    static const std::vector<Circle> large = circles(500, 0, 108);
    static const std::vector<Circle> r23 = circles(4000, 23, 23);
    const std::vector<Circle>* all[] = {&small, &mixed, &large, &r23};
    return *all[which];
}

const char* const WORKLOAD_NAMES[] = {"4000 r=2", "4000 r=0..23", "500 r=0..108", "4000 r=23"};

void finish(benchmark::State& state, long long items)
{
    state.SetItemsProcessed(state.iterations() * items);
}

// The memory floor: the one fill every frame of the show begins with.
void BM_BareFill(benchmark::State& state)
{
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

double cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The fill in processor time, as the capture times its frames.
double mean_fill_seconds()
{
    Frame f = make_frame();
    constexpr int N = 500;
    const double t0 = cpu_s();
    for (int i = 0; i < N; ++i) {
        fill(f.surface, {std::uint8_t(i), 0, 0});
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
    return (cpu_s() - t0) / N;
}

// Each frame's time is its least over a few runs: the frames do the same work in every
// run, and the least is the one that other work on the machine did not disturb.
void BM_ShowWhole(benchmark::State& state)
{
    if (!std::filesystem::exists("assets/end01.png")) {
        state.SkipWithError("no assets/ in the working directory (make assets)");
        return;
    }
    constexpr int RUNS = 3;
    CaptureStats st;
    std::vector<double> least;
    for (auto _ : state) {
        for (int run = 0; run < RUNS; ++run) {
            CaptureOptions o;
            o.seed = 1;
            std::string error;
            if (!run_capture(o, st, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            if (least.empty()) least = st.frame_s;
            for (std::size_t n = 0; n < least.size(); ++n) least[n] = std::min(least[n], st.frame_s[n]);
        }
    }
    // The table of segments from the least times.
    for (SegmentTiming& t : st.segments) t = SegmentTiming{};
    double total = 0, worst = 0;
    for (std::size_t n = 0; n < least.size(); ++n) {
        note_timing(st.segments, frame_clock(static_cast<long long>(n)), least[n]);
        total += least[n];
        worst = std::max(worst, least[n]);
    }
    const double fill_s = mean_fill_seconds();
    const double mean = total / static_cast<double>(least.size());
    state.counters["fill_us"] = fill_s * 1e6;
    state.counters["mean_us"] = mean * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["mean_x_fill"] = mean / fill_s;
    state.counters["worst_x_fill"] = worst / fill_s;
    std::fprintf(stderr,
                 "bare fill %.1f us; whole show mean %.1f us (%.2fx the fill), worst %.1f us (%.2fx)\n"
                 "least of %d runs per frame, processor time:\n%s",
                 fill_s * 1e6, mean * 1e6, mean / fill_s, worst * 1e6, worst / fill_s, RUNS,
                 capture_summary(st).c_str());
}

// The whole show captured without writing, at 1920x1080 and then at 3840x2160 in the same
// run: the processor time of every frame added up, and the ratio of the two. The larger
// frame has four times the pixels. The same figure by hand:
// zorvane-capture --seed 1 --size 3840x2160 prints its total time and frames per second.
void BM_ShowSizes(benchmark::State& state)
{
    if (!std::filesystem::exists("assets/end01.png")) {
        state.SkipWithError("no assets/ in the working directory (make assets)");
        return;
    }
    struct Size { int width, height; };
    const Size sizes[] = {{1920, 1080}, {3840, 2160}};
    double seconds[2] = {};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            CaptureOptions o;
            o.seed = 1;
            o.width = sizes[i].width;
            o.height = sizes[i].height;
            CaptureStats st;
            std::string error;
            if (!run_capture(o, st, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            seconds[i] = 0;
            for (double s : st.frame_s) seconds[i] += s;
        }
    }
    state.counters["s_1080p"] = seconds[0];
    state.counters["s_2160p"] = seconds[1];
    state.counters["x_2160p_over_1080p"] = seconds[1] / seconds[0];
    std::fprintf(stderr, "whole show, processor time: 1920x1080 %.2f s, 3840x2160 %.2f s, %.2fx\n", seconds[0],
                 seconds[1], seconds[1] / seconds[0]);
}

void BM_CirclesOurs(benchmark::State& state)
{
    const auto& cs = workload(static_cast<int>(state.range(0)));
    Frame f = make_frame();
    for (auto _ : state) {
        for (const Circle& c : cs) fill_circle(f.surface, c.x, c.y, c.r, GREY);
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(WORKLOAD_NAMES[state.range(0)]);
    finish(state, static_cast<long long>(cs.size()));
}

struct SdlTarget {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, FRAME_WIDTH, FRAME_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~SdlTarget()
    {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
};

void BM_CirclesSdlGfx(benchmark::State& state)
{
    const auto& cs = workload(static_cast<int>(state.range(0)));
    SdlTarget t;
    for (auto _ : state) {
        for (const Circle& c : cs)
            filledCircleRGBA(t.renderer, Sint16(c.x), Sint16(c.y), Sint16(c.r), GREY.r, GREY.g, GREY.b, 255);
        SDL_RenderFlush(t.renderer);
        benchmark::DoNotOptimize(t.surface->pixels);
        benchmark::ClobberMemory();
    }
    state.SetLabel(WORKLOAD_NAMES[state.range(0)]);
    finish(state, static_cast<long long>(cs.size()));
}

struct CairoTarget {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FRAME_WIDTH, FRAME_HEIGHT);
    cairo_t* cr = cairo_create(surface);
    CairoTarget()
    {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgb(cr, GREY.r / 255.0, GREY.g / 255.0, GREY.b / 255.0);
    }
    ~CairoTarget()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_CirclesCairo(benchmark::State& state)
{
    const auto& cs = workload(static_cast<int>(state.range(0)));
    CairoTarget t;
    for (auto _ : state) {
        for (const Circle& c : cs) {
            if (c.r < 1) continue;  // a zero radius would fill nothing anyway
            cairo_arc(t.cr, c.x, c.y, c.r, 0, 6.283185307179586);
            cairo_fill(t.cr);
        }
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
        benchmark::ClobberMemory();
    }
    state.SetLabel(WORKLOAD_NAMES[state.range(0)]);
    finish(state, static_cast<long long>(cs.size()));
}

// Set 0: ends 5,000 to 30,000 pixels away, within 16 bits, so every rasteriser draws
// the same lines. Set 1: ends 20,000 to 300,000 pixels away, where SDL2_gfx's 16-bit
// coordinates wrap and its lines land elsewhere (its figure there is speed only).
const std::vector<Line>& lines(int set)
{
    static const std::vector<Line> near = long_lines(1000, 5000, 30000);
    static const std::vector<Line> far = long_lines(1000, 20000, 300000);
    return set == 0 ? near : far;
}

const char* const LINE_SET_NAMES[] = {"1000 lines, ends 5k-30k px off", "1000 lines, ends 20k-300k px off"};

void BM_LongLinesOurs(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const std::vector<Line>& ls = lines(static_cast<int>(state.range(1)));
    state.SetLabel(LINE_SET_NAMES[state.range(1)]);
    Frame f = make_frame();
    for (auto _ : state) {
        for (const Line& l : ls) draw_line(f.surface, l.x1, l.y1, l.x2, l.y2, width, GREY);
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<long long>(ls.size()));
}

void BM_LongLinesSdlGfx(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const std::vector<Line>& ls = lines(static_cast<int>(state.range(1)));
    state.SetLabel(LINE_SET_NAMES[state.range(1)]);
    SdlTarget t;
    for (auto _ : state) {
        for (const Line& l : ls) {
            if (width == 1)
                lineRGBA(t.renderer, Sint16(l.x1), Sint16(l.y1), Sint16(l.x2), Sint16(l.y2), GREY.r, GREY.g, GREY.b,
                         255);
            else
                thickLineRGBA(t.renderer, Sint16(l.x1), Sint16(l.y1), Sint16(l.x2), Sint16(l.y2), 2, GREY.r, GREY.g,
                              GREY.b, 255);
        }
        SDL_RenderFlush(t.renderer);
        benchmark::DoNotOptimize(t.surface->pixels);
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<long long>(ls.size()));
}

void BM_LongLinesCairo(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const std::vector<Line>& ls = lines(static_cast<int>(state.range(1)));
    state.SetLabel(LINE_SET_NAMES[state.range(1)]);
    CairoTarget t;
    cairo_set_line_width(t.cr, width);
    for (auto _ : state) {
        for (const Line& l : ls) {
            cairo_move_to(t.cr, l.x1 + 0.5, l.y1 + 0.5);
            cairo_line_to(t.cr, l.x2 + 0.5, l.y2 + 0.5);
            cairo_stroke(t.cr);
        }
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<long long>(ls.size()));
}

}  // namespace

BENCHMARK(BM_BareFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowWhole)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowSizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesOurs)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CirclesSdlGfx)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CirclesCairo)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLinesOurs)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLinesSdlGfx)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLinesCairo)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
