// One frame of every effect as the show runs it on a 1920x1080 frame: fill black,
// transform, draw. Compare with BM_BareFill, the fill alone. Then the same frame at
// 1920x1080 and at 3840x2160, each size in a run of its own, set against the bare fill
// of its own size.
#include <benchmark/benchmark.h>
#include <time.h>

#include "balls_random_move.h"
#include "balls_zoom.h"
#include "gwiazdy_zoom.h"
#include "kostka_dot.h"
#include "kostka_linie.h"
#include "kostka_linie_gwiazdy.h"
#include "kostka_linie_x6.h"
#include "kula_dot.h"
#include "kula_lines_in.h"
#include "kula_lines_out.h"
#include "kula_x2_lines.h"
#include "linie_zoom.h"
#include "pixels/draw.h"
#include "random.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

namespace {

// The effect is generated once, from a fixed seed, before the timing starts.
void effect_frame(benchmark::State& state, void (*generate)(), void (*transform)(), void (*draw)(Surface&))
{
    seed_random(1234);
    generate();
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        transform();
        draw(f.surface);
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

double thread_s()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The frame at one size (state.range: width, height), in a run of its own: frames of
// two sizes drawn in turn pushed each other out of the cache, and the 1080p frame, which
// fits it, came out up to twice as dear. Reported against the bare fill of a frame of
// the same size, timed first by this thread's processor time, so that the figure holds
// on a machine busy with other work.
void effect_at_size(benchmark::State& state, void (*generate)(), void (*transform)(), void (*draw)(Surface&))
{
    seed_random(1234);
    generate();
    Frame f = make_show_frame(int(state.range(0)), int(state.range(1)));
    constexpr int FILLS = 50;
    fill(f.surface, {0, 0, 0});
    const double t0 = thread_s();
    for (int i = 0; i < FILLS; ++i) {
        fill(f.surface, {0, 0, 0});
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
    const double fill_s = (thread_s() - t0) / FILLS;
    double frames_s = 0;
    for (auto _ : state) {
        const double t = thread_s();
        fill(f.surface, {0, 0, 0});
        transform();
        draw(f.surface);
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
        frames_s += thread_s() - t;
    }
    const double frame_s = frames_s / static_cast<double>(state.iterations());
    state.counters["fill_ms"] = fill_s * 1e3;
    state.counters["frame_ms"] = frame_s * 1e3;
    state.counters["fills"] = fill_s > 0 ? frame_s / fill_s : 0;
}

}  // namespace

#define EFFECT(name, module, generate, transform, draw) \
    BENCHMARK_CAPTURE(effect_frame, name, module::generate, module::transform, module::draw) \
        ->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(effect_at_size, name, module::generate, module::transform, module::draw) \
        ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond)

EFFECT(star_zoom_in, gwiazdy_zoom, generuj_gwiazdy_zoom, przeksztalc_gwiazdy_zoom_in, rysuj_gwiazdy_zoom);
EFFECT(star_zoom_out, gwiazdy_zoom, generuj_gwiazdy_zoom, przeksztalc_gwiazdy_zoom_out, rysuj_gwiazdy_zoom);
EFFECT(ball_zoom, balls_zoom, generuj_balls_zoom, przeksztalc_balls_zoom, rysuj_balls_zoom);
EFFECT(line_zoom, linie_zoom, generuj, przeksztalc, rysuj);
EFFECT(square_tunnel, tunel_square, generuj_tunel_square, przeksztalc_tunel_square, rysuj_tunel_square);
EFFECT(triangle_tunnel, tunel_triangle, generuj_tunel_triangle, przeksztalc_tunel_triangle, rysuj_tunel_triangle);
EFFECT(bouncing_balls, balls_random_move, generuj_balls_random, przeksztalc_balls_random, rysuj_balls_random);
EFFECT(wire_cube, kostka_linie, generuj_kostke, przeksztalc_kostke, rysuj_kostke);
EFFECT(dot_cube, kostka_dot, generuj_kostke_dot, przeksztalc_kostke_dot, rysuj_kostke_dot);
EFFECT(wire_cube_stars, kostka_linie_gwiazdy, generuj_kostka_gwiazdy, przeksztalc_kostka_gwiazdy, rysuj_kostka_gwiazdy);
EFFECT(six_cubes, kostka_linie_x6, generuj_kostka_x6, przeksztalc_kostka_x6, rysuj_kostka_x6);
EFFECT(dot_sphere, kula_dot, generuj_kule_dot, przeksztalc_kule_dot, rysuj_kule_dot);
EFFECT(sphere_chain, kula_lines_in, generuj, przeksztalc, rysuj);
EFFECT(sphere_rays, kula_lines_out, generuj, przeksztalc, rysuj);
EFFECT(linked_spheres, kula_x2_lines, generuj, przeksztalc, rysuj);
