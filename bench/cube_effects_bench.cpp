// One frame of each cube effect as the show runs it: fill black, transform, draw, 1920x1080.
#include <benchmark/benchmark.h>

#include "kostka_dot.h"
#include "kostka_linie.h"
#include "kostka_linie_gwiazdy.h"
#include "kostka_linie_x6.h"
#include "platform/draw.h"
#include "random.h"

namespace {

// The three effect functions are template arguments, so each benchmark gets its own loop with the
// calls fixed at compile time. Przeksztalc and Rysuj share no argument: what one computes reaches
// the other through the effect module's own state, so each timed frame goes on from the one
// before.
template <void (*Generuj)(), void (*Przeksztalc)(), void (*Rysuj)(Surface&)>
void cube_frame(benchmark::State& state)
{
    // Google Benchmark may call this function several times while settling the iteration count, so
    // each call seeds again, before Generuj, to give it the same random sequence.
    seed_random(1);
    Generuj();
    Frame f = make_frame();
    for (auto _ : state) {
        fill(f.surface, {0, 0, 0});
        Przeksztalc();
        Rysuj(f.surface);
        // Marks the pixels as used, so the compiler cannot drop writes that nothing here reads.
        benchmark::DoNotOptimize(f.data.data());
        benchmark::ClobberMemory();
    }
}

void BM_CubeWire(benchmark::State& s)
{
    cube_frame<kostka_linie::generuj_kostke, kostka_linie::przeksztalc_kostke, kostka_linie::rysuj_kostke>(s);
}

void BM_CubeDots(benchmark::State& s)
{
    cube_frame<kostka_dot::generuj_kostke_dot, kostka_dot::przeksztalc_kostke_dot, kostka_dot::rysuj_kostke_dot>(s);
}

void BM_CubeWireStars(benchmark::State& s)
{
    cube_frame<kostka_linie_gwiazdy::generuj_kostka_gwiazdy, kostka_linie_gwiazdy::przeksztalc_kostka_gwiazdy,
               kostka_linie_gwiazdy::rysuj_kostka_gwiazdy>(s);
}

void BM_CubeNested6(benchmark::State& s)
{
    cube_frame<kostka_linie_x6::generuj_kostka_x6, kostka_linie_x6::przeksztalc_kostka_x6,
               kostka_linie_x6::rysuj_kostka_x6>(s);
}

}  // namespace

BENCHMARK(BM_CubeWire)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CubeDots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CubeWireStars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CubeNested6)->Unit(benchmark::kMicrosecond);
