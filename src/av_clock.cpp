#include "av_clock.h"

#include <algorithm>
#include <iterator>

namespace {

// Measured through a PulseAudio 16 null sink with a recording of its monitor matched
// against the track (bench/av_sync.sh), at buffers of 512 to 4096 frames. The delay of
// the speakers or the screen beyond the server is for --av-offset.
constexpr DriverDelay DELAYS[] = {
    {"pulseaudio", 0, 0},
    // SDL's own PipeWire driver and PipeWire's PulseAudio server (which SDL sees as
    // "pulseaudio") keep a buffer much as PulseAudio does: taken as the same.
    {"pipewire", 0, 0},
    // SDL keeps two periods of one buffer each in the ALSA device.
    {"alsa", 0, 1},
    {"", 0, 1},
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
    if (path.target_latency_ms >= 0) return d.fixed_ms + std::max(path.target_latency_ms - buffer_ms, 0.0);
    return d.fixed_ms + d.per_buffer * buffer_ms;
}

double picture_lead_ms(double draw_ms, int frame_rate)
{
    return std::max(draw_ms, 0.0) + (frame_rate > 0 ? 500.0 / frame_rate : 0.0);
}

double filter_clock(ClockFilter& f, double raw_ms, long long now_ns)
{
    if (!f.started) {
        f = {true, raw_ms, now_ns};
        return f.ms;
    }
    if (now_ns <= f.at_ns) {
        // No time gone by: only a jump forward, as below, can move it.
        if (raw_ms - f.ms > SNAP_MS) f.ms = raw_ms;
        return f.ms;
    }
    const double dt = double(now_ns - f.at_ns) / 1e6;
    const double run_on = f.ms + dt;
    const double behind = raw_ms - run_on;
    f.ms = behind > SNAP_MS ? raw_ms : run_on + std::clamp(behind, -dt / 2, dt / 2);
    f.at_ns = now_ns;
    return f.ms;
}
