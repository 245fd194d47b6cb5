// One frame of each depth-scroll effect and of the bouncing balls: fill the frame,
// transform, draw, on a 1920x1080 frame. BM_FillFrame is the floor to compare with.
#include <benchmark/benchmark.h>

#include "balls_random_move.h"
#include "balls_zoom.h"
#include "gwiazdy_zoom.h"
#include "linie_zoom.h"
#include "platform/draw.h"
#include "random.h"
#include "tunel_square.h"
#include "tunel_triangle.h"

namespace {

// Fixed so that repeated runs feed the generators the same random sequence and their timings stay
// comparable.
constexpr std::uint64_t SEED = 1234;

// The caller must have generated the effect already, since this only advances and draws it. The
// frame is made before the loop, so its allocation is not timed, while the black fill is part of
// every figure.
template <typename Transform, typename Draw>
void run_frames(benchmark::State& state, Transform transform, Draw draw)
{
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        transform();
        draw(f.surface);
        // The pointer and the memory barrier together make the pixel writes count as observed, so
        // none can be optimised away.
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

// The same loop as run_frames without transform and draw, so subtracting its time from an effect's
// leaves roughly what the effect itself costs.
void BM_FillFrame(benchmark::State& state)
{
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

void BM_StarZoomIn(benchmark::State& state)
{
    seed_random(SEED);
    gwiazdy_zoom::generuj_gwiazdy_zoom();
    run_frames(state, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_in, gwiazdy_zoom::rysuj_gwiazdy_zoom);
}

void BM_StarZoomOut(benchmark::State& state)
{
    // Generates afresh instead of going on from the zoom-in's stars, as the show's second segment
    // does, so this figure does not depend on which benchmarks ran before.
    seed_random(SEED);
    gwiazdy_zoom::generuj_gwiazdy_zoom();
    run_frames(state, gwiazdy_zoom::przeksztalc_gwiazdy_zoom_out, gwiazdy_zoom::rysuj_gwiazdy_zoom);
}

void BM_BallZoom(benchmark::State& state)
{
    seed_random(SEED);
    balls_zoom::generuj_balls_zoom();
    run_frames(state, balls_zoom::przeksztalc_balls_zoom, balls_zoom::rysuj_balls_zoom);
}

void BM_LineZoom(benchmark::State& state)
{
    seed_random(SEED);
    linie_zoom::generuj();
    run_frames(state, linie_zoom::przeksztalc, linie_zoom::rysuj);
}

void BM_SquareTunnel(benchmark::State& state)
{
    tunel_square::generuj_tunel_square();
    run_frames(state, tunel_square::przeksztalc_tunel_square, tunel_square::rysuj_tunel_square);
}

void BM_TriangleTunnel(benchmark::State& state)
{
    tunel_triangle::generuj_tunel_triangle();
    run_frames(state, tunel_triangle::przeksztalc_tunel_triangle, tunel_triangle::rysuj_tunel_triangle);
}

void BM_BouncingBalls(benchmark::State& state)
{
    seed_random(SEED);
    balls_random_move::generuj_balls_random();
    run_frames(state, balls_random_move::przeksztalc_balls_random, balls_random_move::rysuj_balls_random);
}

}  // namespace

// With no Unit set, these report in nanoseconds: a 1.5 ms frame reads 1500000 here, but 1500 in
// the benchmarks registered with kMicrosecond.
BENCHMARK(BM_FillFrame);
BENCHMARK(BM_StarZoomIn);
BENCHMARK(BM_StarZoomOut);
BENCHMARK(BM_BallZoom);
BENCHMARK(BM_LineZoom);
BENCHMARK(BM_SquareTunnel);
BENCHMARK(BM_TriangleTunnel);
BENCHMARK(BM_BouncingBalls);
