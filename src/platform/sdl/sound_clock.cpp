#include "platform/sdl/sound_clock.h"

#include <algorithm>
#include <iterator>

namespace {

// Measured through a PulseAudio 16 null sink with a recording of its monitor matched
// against the track (bench/av_sync.sh), with the 4096-frame buffer the show asks for,
// the clock counting from the least delayed buffer; medians over segment starts and over
// every frame. The delay of a sound card, speakers or a screen beyond the server is what
// --av-offset is for.
constexpr DriverDelay DELAYS[] = {
    {"pulseaudio", 0.725, true},  // 67 ms at 4096 frames
    // SDL's own PipeWire driver, not measured: taken to keep what PulseAudio keeps, as
    // PipeWire's PulseAudio server (which SDL drives as "pulseaudio") does.
    {"pipewire", 0.725, false},
    // Two periods in the ALSA device and the plugin's own stream behind them: 283 ms at
    // 4096 frames, varying by tens of milliseconds from run to run.
    {"alsa", 3.05, true},
    // SDL's Windows drivers, measured only under Wine 8 (its PulseAudio driver into the
    // same null sink, bench/av_sync.sh --wine), not on Windows itself, with the 4096-frame
    // buffer SDL grants there too: WASAPI 85 ms (the median of 21 segment starts, within
    // -16 and +27 ms of it), DirectSound 318 ms.
    {"wasapi", 0.91, false},
    {"directsound", 3.43, false},
    {"", 1, false},  // any other: the one buffer being played
};

}  // namespace

DriverDelay driver_delay(const std::string& driver)
{
    for (const DriverDelay& d : DELAYS)
        if (driver == d.driver) return d;
    return *std::prev(std::end(DELAYS));
}

double sound_delay_ms(const SoundPath& path)
{
    const DriverDelay d = driver_delay(path.driver);
    const double buffer_ms = path.rate > 0 ? path.buffer_frames * 1000.0 / path.rate : 0.0;
    if (d.follows_target && path.target_latency_ms >= 0)
        return std::max(path.target_latency_ms - TARGET_SHORTFALL * buffer_ms, TARGET_FLOOR * buffer_ms);
    return d.per_buffer * buffer_ms;
}

double earliest_origin_ms(const MixOrigins& o, double now_ms)
{
    if (o.count == 0) return 0;
    const int last = (o.count - 1) % ORIGIN_STAMPS;
    double earliest = o.origin_ms[last];
    for (int i = 0; i < std::min(o.count, ORIGIN_STAMPS); ++i)
        if (now_ms - o.at_ms[i] <= ORIGIN_WINDOW_MS) earliest = std::min(earliest, o.origin_ms[i]);
    return earliest;
}

void note_mix(MixOrigins& o, double at_ms, double mixed_ms)
{
    const double origin = at_ms - mixed_ms;
    double earliest = origin, latest = origin;
    bool any = false;
    for (int i = 0; i < std::min(o.count, ORIGIN_STAMPS); ++i) {
        if (at_ms - o.at_ms[i] > ORIGIN_WINDOW_MS) continue;
        earliest = any ? std::min(earliest, o.origin_ms[i]) : o.origin_ms[i];
        latest = any ? std::max(latest, o.origin_ms[i]) : o.origin_ms[i];
        any = true;
    }
    // This late, the server ran out before the buffer came: the sound now plays that
    // much later, and the earlier stamps would put the clock ahead of it.
    if (any && origin - earliest > latest - earliest + GAP_MARGIN_MS) {
        o.count = 0;
        ++o.gaps;
    } else if (any) {
        o.excess_ms = std::max(o.excess_ms, origin - latest);
    }
    const int i = o.count % ORIGIN_STAMPS;
    o.at_ms[i] = at_ms;
    o.origin_ms[i] = origin;
    ++o.count;
}

double filter_clock(ClockFilter& f, double raw_ms, long long now_ns)
{
    if (!f.started) {
        f = {true, raw_ms, now_ns, false};
        return f.ms;
    }
    if (now_ns <= f.at_ns) {
        // No time gone by: only a jump forward, as below, can move it.
        if (raw_ms - f.ms > SNAP_MS && !f.recovering) f.ms = raw_ms;
        return f.ms;
    }
    const double dt = double(now_ns - f.at_ns) / 1e6;
    f.at_ns = now_ns;
    if (dt > STALL_MS) {
        // Real time is no guide across a stall: see the header.
        f.ms = std::max(f.ms + FRAME_MS / 2, std::min(raw_ms, f.ms + FRAME_MS * 1.5));
        f.recovering = true;
        return f.ms;
    }
    const double run_on = f.ms + dt;
    const double behind = raw_ms - run_on;
    if (behind <= dt / 2) f.recovering = false;  // met the sound
    f.ms = behind > SNAP_MS && !f.recovering ? raw_ms : run_on + std::clamp(behind, -dt / 2, dt / 2);
    return f.ms;
}
