#include "platform/sdl/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/sound_clock.h"
#include "platform/sdl/stderr_capture.h"
#if ZORVANE_PULSE
#include "platform/sdl/pulse_music.h"
#endif

namespace {

constexpr int SAMPLE_RATE = 44100;
// Chosen by measurement (bench/av_sync.sh --busy, a minute of the show) through
// PulseAudio on a heavily loaded two-core machine: 2048 frames dropped out 162 times,
// 4096 29 times, 8192 4 times. But with PULSE_LATENCY_MSEC=60, 8192 starves by itself
// (the server never asks for half a buffer at once): 38 gaps in 12 s. The clock allows
// for the delay the larger buffer brings. Measured again, ten minutes each on a machine
// shared with two other jobs (load 4 to 7): 4096 left gaps in 4 minutes of 10, 8192 in
// 2 of 3; those gaps follow stalls of the whole machine (frames of 300 to 500 ms), which
// no buffer of a useful size rides out. On an otherwise idle machine with one core kept
// busy, 4096 played ten minutes of ten without a gap, 2048 three of three; beside the
// sanitized unit tests (load 5 to 6), 2048 dropped out in 3 of 5 plays of 20 s, 4096 in
// none of 5.
constexpr int BUFFER_FRAMES = 4096;

Mix_Music* track = nullptr;
int device_rate = SAMPLE_RATE;
int frame_bytes = 4;

std::atomic<bool> started{false};
long long frames_mixed = 0;  // sound thread only
int start_ms = 0;            // where the track was started
ClockFilter filter;          // the frame loop's
MixOrigins origins;          // the frame loop's: the stamps it has seen
unsigned long long origins_last = 0;  // the counter of the last of them
SoundPath path;              // all but the buffer known once the device is open

// The published stamp, guarded by a sequence count that is odd while a write is under
// way: a reader that saw it change, or saw it odd, reads again. Each on a cache line of
// its own, so no read of a neighbour happens to make a torn pair unlikely enough to miss
// in a test.
alignas(64) std::atomic<unsigned> stamp_seq{0};
alignas(64) std::atomic<long long> stamp_frames{0};
alignas(64) std::atomic<unsigned long long> stamp_counter{0};
alignas(64) std::atomic<int> stamp_buffer{0};

void count_mixed(void*, Uint8*, int len)
{
    if (!started.load() || !Mix_PlayingMusic()) return;
    const int frames = len / frame_bytes;
    publish_mix_stamp({frames_mixed, SDL_GetPerformanceCounter(), frames});
    frames_mixed += frames;
}

// A buffer asked for in the environment, or the chosen one.
int wanted_buffer()
{
    const char* v = std::getenv("ZORVANE_AUDIO_BUFFER");
    if (!v) return BUFFER_FRAMES;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    const bool ok = end != v && *end == 0 && n >= 256 && n <= 8192 && (n & (n - 1)) == 0;
    if (!ok) std::fprintf(stderr, "zorvane: ignoring ZORVANE_AUDIO_BUFFER=%s (a power of two from 256 to 8192)\n", v);
    return ok ? int(n) : BUFFER_FRAMES;
}

// The latency the sound server was told to keep: PulseAudio's client library takes it
// from PULSE_LATENCY_MSEC, for SDL's PulseAudio driver and for ALSA through its plugin.
double target_latency_ms()
{
    const char* v = std::getenv("PULSE_LATENCY_MSEC");
    if (!v || !*v) return -1;
    char* end = nullptr;
    const double ms = std::strtod(v, &end);
    return *end == 0 && ms > 0 && ms < 10000 ? ms : -1;
}

// SDL closes a device whose server or card went away, and says so in an event; the
// mixer's music would play on into nothing. Watched as it is posted (from the sound
// thread), whoever reads the queue.
std::atomic<bool> device_removed{false};

int watch_removal(void*, SDL_Event* e)
{
    if (e->type == SDL_AUDIODEVICEREMOVED && !e->adevice.iscapture) device_removed.store(true);
    return 1;
}

#if ZORVANE_PULSE
// Through our own PulseAudio client, whose clock the server gives, unless
// SDL_AUDIODRIVER names a driver for SDL to play through (or there is no server).
bool through_pulse = false;

bool wants_pulse()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver;
}
#endif

// The sound library's first complaint, without ALSA's "ALSA lib file.c:123:(function) ".
std::string chatter_reason(std::string said)
{
    if (said.rfind("ALSA lib ", 0) == 0)
        if (const auto at = said.find(") "); at != std::string::npos) said.erase(0, at + 2);
    return said;
}

}  // namespace

bool open_audio(std::string& error)
{
    std::string server_error;
#if ZORVANE_PULSE
    if (wants_pulse()) {
        if (pulse_open(wanted_buffer(), server_error)) {
            through_pulse = true;
            return true;
        }
        server_error = "no sound server (" + server_error + "); ";
    }
#endif
    // ALSA's library prints its search for a device on stderr: the reason goes into our
    // one line instead.
    const int buffer = wanted_buffer();
    StderrCapture quiet = capture_stderr();
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::string reason = opened ? "" : SDL_GetError();
    if (opened) {
        Mix_Init(MIX_INIT_MP3);
        opened = Mix_OpenAudio(SAMPLE_RATE, AUDIO_S16SYS, 2, buffer) == 0;
        if (!opened) reason = Mix_GetError();
    }
    const std::string said = chatter_reason(release_stderr(quiet));
    if (!opened) {
        error = server_error + reason;
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    Uint16 format = 0;
    int channels = 2;
    Mix_QuerySpec(&device_rate, &format, &channels);
    frame_bytes = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    path.driver = driver ? driver : "";
    path.rate = device_rate;
    path.target_latency_ms = target_latency_ms();
    Mix_SetPostMix(count_mixed, nullptr);
    device_removed.store(false);
    SDL_AddEventWatch(watch_removal, nullptr);
    return true;
}

void close_audio()
{
#if ZORVANE_PULSE
    if (through_pulse) {
        pulse_close();
        through_pulse = false;
        return;
    }
#endif
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    SDL_DelEventWatch(watch_removal, nullptr);
    Mix_HaltMusic();
    Mix_SetPostMix(nullptr, nullptr);
    if (track) Mix_FreeMusic(track);
    track = nullptr;
    started.store(false);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool load_music(const std::string& path, std::string& error)
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_load(path, error);
#endif
    // A track loaded before is let go, not lost: the loaders' tests load one after another.
    if (track) Mix_FreeMusic(track);
    track = nullptr;
    StderrCapture quiet = capture_stderr();
    track = Mix_LoadMUS(path.c_str());
    const std::string said = release_stderr(quiet);
    if (!track) {
        error = Mix_GetError();
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    return true;
}

bool music_kind_by_name() { return true; }

double music_length_ms()
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_length_ms();
#endif
    if (!track) return -1;
    const double seconds = Mix_MusicDuration(track);
    return seconds < 0 ? -1 : seconds * 1000.0;
}

bool play_music_from(int from_ms, std::string& error)
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_play_from(from_ms, error);
#endif
    frames_mixed = static_cast<long long>(from_ms) * device_rate / 1000;
    start_ms = from_ms;
    filter = {};
    origins = {};
    origins_last = 0;
    publish_mix_stamp({});  // none mixed yet: the sound thread publishes only once started
    started.store(true);
    // Started at its position in one step, so no buffer from the beginning slips out.
    const int failed = from_ms > 0 ? Mix_FadeInMusicPos(track, 0, 0, from_ms / 1000.0) : Mix_PlayMusic(track, 0);
    if (failed != 0) {
        started.store(false);
        error = Mix_GetError();
        return false;
    }
    return true;
}

void publish_mix_stamp(const MixStamp& m)
{
    const unsigned seq = stamp_seq.load(std::memory_order_relaxed);
    stamp_seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    stamp_frames.store(m.frames_before, std::memory_order_relaxed);
    stamp_counter.store(m.counter, std::memory_order_relaxed);
    stamp_buffer.store(m.buffer_frames, std::memory_order_relaxed);
    stamp_seq.store(seq + 2, std::memory_order_release);
}

MixStamp read_mix_stamp()
{
    for (;;) {
        const unsigned before = stamp_seq.load(std::memory_order_acquire);
        MixStamp m{stamp_frames.load(std::memory_order_relaxed), stamp_counter.load(std::memory_order_relaxed),
                   stamp_buffer.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1) && stamp_seq.load(std::memory_order_relaxed) == before) return m;
    }
}

double counter_ms(unsigned long long counter, unsigned long long counter_hz)
{
    // Whole seconds apart from the rest, so a counter of many days keeps its microseconds.
    return double(counter / counter_hz) * 1000.0 + double(counter % counter_hz) * 1000.0 / double(counter_hz);
}

double clock_from_stamp(const MixStamp& m, double origin_ms, unsigned long long now, unsigned long long counter_hz,
                        int rate, double delay_ms)
{
    const double mixed_ms = double(m.frames_before) * 1000.0 / rate;
    const double running_ms = counter_ms(now, counter_hz) - origin_ms;
    const double mixing_ms = std::clamp(running_ms, mixed_ms, mixed_ms + 2000.0 * m.buffer_frames / rate);
    return mixing_ms - delay_ms;
}

namespace {

SoundPath path_of(const MixStamp& m)
{
    SoundPath p = path;
    p.buffer_frames = m.buffer_frames;
    return p;
}

}  // namespace

int music_clock_ms(double ahead_ms)
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_clock_ms(ahead_ms);
#endif
    if (!started.load() || !Mix_PlayingMusic()) return -1;
    const MixStamp m = read_mix_stamp();
    if (m.counter == 0) return start_ms;  // nothing mixed yet: the sound is still to reach the start
    const Uint64 now = SDL_GetPerformanceCounter(), hz = SDL_GetPerformanceFrequency();
    const double delay = sound_delay_ms(path_of(m));
    if (m.counter != origins_last) {
        note_mix(origins, counter_ms(m.counter, hz), double(m.frames_before) * 1000.0 / device_rate);
        origins_last = m.counter;
    }
    const double origin = earliest_origin_ms(origins, counter_ms(now, hz));
    const double raw = clock_from_stamp(m, origin, now, hz, device_rate, delay);
    const double ms = filter_clock(filter, raw + ahead_ms, static_cast<long long>(double(now) / double(hz) * 1e9));
    return std::max(start_ms, static_cast<int>(std::floor(ms)));
}

std::string sound_path_summary()
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_summary();
#endif
    const MixStamp m = read_mix_stamp();
    if (m.counter == 0) return "";
    const SoundPath p = path_of(m);
    char line[160];
    std::snprintf(line, sizeof line, "driver=%s rate=%d buffer=%d delay_ms=%.1f gaps=%d stamp_excess_ms=%.1f",
                  p.driver.c_str(), p.rate, p.buffer_frames, sound_delay_ms(p), origins.gaps, origins.excess_ms);
    return line;
}

bool sound_lost(std::string& reason)
{
#if ZORVANE_PULSE
    if (through_pulse) return pulse_lost(reason);
#endif
    if (!started.load() || !device_removed.load()) return false;
    reason = "the sound device was removed";
    return true;
}
