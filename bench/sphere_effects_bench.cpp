// One frame of each sphere effect as the show runs it: fill, transform, draw, 1920x1080.
#include <benchmark/benchmark.h>

#include "kula_dot.h"
#include "kula_lines_in.h"
#include "kula_lines_out.h"
#include "kula_x2_lines.h"
#include "platform/draw.h"
#include "random.h"

namespace {

// Runs one effect through the fill, transform, draw order that schedule_step uses, but with a
// plain black fill and no flash colour or overlay. The effect keeps its state in its own module,
// so successive iterations time successive frames of the movement, not one frame repeated.
template <void (*Generuj)(), void (*Przeksztalc)(), void (*Rysuj)(Surface&)>
void sphere_frame(benchmark::State& state)
{
    // Must come before Generuj, which may draw on the random sequence; setup up to the loop is not
    // timed.
    seed_random(1);
    Generuj();
    Frame f = make_frame();
    for (auto _ : state) {
        // Inside the timed loop on purpose, as the show also pays for a fill on each such frame.
        fill(f.surface, {0, 0, 0});
        Przeksztalc();
        Rysuj(f.surface);
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

// The fill alone, so the effects' own cost can be read off.
void BM_SphereFillOnly(benchmark::State& state)
{
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

void BM_SphereDot(benchmark::State& s)
{
    sphere_frame<kula_dot::generuj_kule_dot, kula_dot::przeksztalc_kule_dot, kula_dot::rysuj_kule_dot>(s);
}
void BM_SphereChain(benchmark::State& s)
{
    sphere_frame<kula_lines_in::generuj, kula_lines_in::przeksztalc, kula_lines_in::rysuj>(s);
}
void BM_SphereRays(benchmark::State& s)
{
    sphere_frame<kula_lines_out::generuj, kula_lines_out::przeksztalc, kula_lines_out::rysuj>(s);
}
void BM_SphereLinked(benchmark::State& s)
{
    sphere_frame<kula_x2_lines::generuj, kula_x2_lines::przeksztalc, kula_x2_lines::rysuj>(s);
}

}  // namespace

// Shares its unit with the effects below, so the figures subtract directly: a 900 us frame over a
// 300 us fill leaves 600 us.
BENCHMARK(BM_SphereFillOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereDot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereRays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereLinked)->Unit(benchmark::kMicrosecond);
