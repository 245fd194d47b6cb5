// The copy of the 1920x1080 frame into a window's surface of each screen size, off
// screen: what presenting costs the processor before the window system's own update.
// Process time, not wall time, as the budget is a share of a core.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "pixels/draw.h"
#include "platform/sdl/present.h"

namespace {

void present_copy(benchmark::State& state)
{
    Frame frame = make_frame();
    std::uint32_t v = 12345;
    for (std::uint32_t& p : frame.data) p = 0xFF000000u | ((v = v * 1103515245u + 12345u) >> 8);
    Frame window = make_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        scale_frame(frame.surface, window.surface);
        benchmark::DoNotOptimize(window.data.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(present_copy)
    ->Args({1920, 1080})
    ->Args({2560, 1440})
    ->Args({3840, 2160})
    ->Args({1280, 1024})
    ->Args({1366, 768})
    ->ArgNames({"w", "h"})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
