#include "platform/sdl/sound_clock.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The delays of the SDL_mixer path, for where the show's own PulseAudio client does not
// play (another driver asked for, no server, a build without it). Measured through a
// PulseAudio 16 null sink with a recording of its monitor matched against the track
// (bench/av_sync.sh), with the 4096-frame buffer the show asks for, the clock counting
// from the least delayed buffer; medians over segment starts and over every frame. The
// delay of a sound card, speakers or a screen beyond the server is what --av-offset is for.
constexpr DriverDelay DELAYS[] = {
    // 81 ms at 4096 frames: the flash came 13.2 ms before the sound with 0.725 (idle,
    // 14.0 with a core busy), 21 ms at 8192 (0.84 there). 0.725 had been fitted with a
    // recorder whose 5 ms fragments pulled the sink's latency down from 20 ms to 2 ms.
    {"pulseaudio", 0.87, true},
    // SDL's own PipeWire driver: its delay follows PipeWire's quantum, not SDL's buffer
    // (with 0.725: the sound 21 ms early on a 44.1 kHz graph at the 2048 frames it asks
    // for, 62 ms early at a forced 256, 34 ms late on a 48 kHz graph); no one figure fits,
    // and SDL takes it only when asked to (SDL_AUDIODRIVER=pipewire).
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

// PipeWire 0.3.65 through its PulseAudio server, a stream asking for SDL's 4096-frame
// buffer, its clock from the middle of the reports' origins (mean_origin_ms()): how much
// later than that the sound left the null sink, per forced quantum (the centre of every
// frame's flash against its sound, median of three segment starts; runs spread by about
// 5 ms). About half a quantum at 44.1 kHz; through the resampler to a 48 kHz graph, less
// at short quanta and more at long ones.
struct UnreportedDelay {
    int quantum;
    double ms;
};
constexpr UnreportedDelay PIPEWIRE_44100[] = {{256, 2.6}, {512, 5.5}, {1024, 11.0}, {2048, 22.2}};
constexpr UnreportedDelay PIPEWIRE_48000[] = {{256, -1.2}, {512, 1.1}, {1024, 16.6}, {2048, 39.4}};

template <int N>
double interpolate(const UnreportedDelay (&rows)[N], int quantum)
{
    if (quantum <= rows[0].quantum) return rows[0].ms;
    for (int i = 1; i < N; ++i)
        if (quantum <= rows[i].quantum)
            return rows[i - 1].ms + (rows[i].ms - rows[i - 1].ms) * (quantum - rows[i - 1].quantum) /
                                        double(rows[i].quantum - rows[i - 1].quantum);
    return rows[N - 1].ms;  // beyond what was measured: no guess past it
}

}  // namespace

double pipewire_unreported_ms(int graph_rate, int quantum)
{
    if (quantum <= 0) return 0;  // none seen yet
    if (graph_rate == 44100) return interpolate(PIPEWIRE_44100, quantum);
    if (graph_rate == 48000) return interpolate(PIPEWIRE_48000, quantum);
    return 0;
}

int note_read_index(QuantumGuess& q, long long index_frames, int stream_rate, int graph_rate)
{
    if (q.last_index >= 0 && index_frames >= q.last_index) {
        q.moves[q.count % QUANTUM_REPORTS] = index_frames - q.last_index;
        ++q.count;
    }
    q.last_index = index_frames;
    // The least move, and the least difference between two moves: reports further apart
    // than a quantum move by one or more, closer ones by several, and two that differ by
    // one quantum tell it. Differences of a rounding (a frame of a resampled stream) are
    // no quantum.
    const int n = std::min(q.count, QUANTUM_REPORTS);
    long long least = 0;
    for (int i = 0; i < n; ++i)
        if (q.moves[i] > 0 && (least == 0 || q.moves[i] < least)) least = q.moves[i];
    if (least == 0 || stream_rate <= 0) return 0;
    long long quantum = least;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            const long long d = q.moves[i] - q.moves[k];
            if (q.moves[k] > 0 && d * 32 > least && d < quantum) quantum = d;
        }
    // Graphs run power-of-two quanta.
    const double frames = double(quantum) * graph_rate / stream_rate;
    return 1 << std::max(0, static_cast<int>(std::lround(std::log2(frames))));
}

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

double mean_origin_ms(const MixOrigins& o, double now_ms)
{
    if (o.count == 0) return 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < std::min(o.count, ORIGIN_STAMPS); ++i)
        if (now_ms - o.at_ms[i] <= ORIGIN_WINDOW_MS) {
            sum += o.origin_ms[i];
            ++n;
        }
    return n ? sum / n : o.origin_ms[(o.count - 1) % ORIGIN_STAMPS];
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
