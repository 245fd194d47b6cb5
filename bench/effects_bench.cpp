// One frame of every effect as the show runs it on a 1920x1080 frame: fill black,
// transform, draw. Compare with BM_BareFill, the fill alone. Then the same frame drawn
// at 3840x2160 against 1920x1080, as a ratio of processor times from one run.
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

// Frames at 1920x1080 and 3840x2160 drawn in turn, each timed by this thread's processor
// time, so that the ratio holds on a machine busy with other work. The animation moves
// on with every frame, so both sizes see the same spread of its phases.
void effect_4k_ratio(benchmark::State& state, void (*generate)(), void (*transform)(), void (*draw)(Surface&))
{
    seed_random(1234);
    generate();
    Frame hd = make_show_frame(1920, 1080), uhd = make_show_frame(3840, 2160);
    double hd_s = 0, uhd_s = 0;
    for (auto _ : state) {
        for (Frame* f : {&hd, &uhd}) {
            const double t0 = thread_s();
            fill(f->surface, {0, 0, 0});
            transform();
            draw(f->surface);
            benchmark::DoNotOptimize(f->data.data());
            benchmark::ClobberMemory();
            (f == &hd ? hd_s : uhd_s) += thread_s() - t0;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_1080p"] = hd_s / n * 1e3;
    state.counters["ms_2160p"] = uhd_s / n * 1e3;
    state.counters["ratio"] = hd_s > 0 ? uhd_s / hd_s : 0;
}

}  // namespace

#define EFFECT(name, module, generate, transform, draw) \
    BENCHMARK_CAPTURE(effect_frame, name, module::generate, module::transform, module::draw) \
        ->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(effect_4k_ratio, name, module::generate, module::transform, module::draw) \
        ->Unit(benchmark::kMicrosecond)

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
