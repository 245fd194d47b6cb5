#include "platform/sdl/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>

#include "platform/sdl/stderr_capture.h"

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int BUFFER_FRAMES = 1024;  // about 23 ms of sound between the mixer and the ear

Mix_Music* track = nullptr;
int device_rate = SAMPLE_RATE;
int frame_bytes = 4;

std::atomic<bool> started{false};
long long frames_mixed = 0;  // sound thread only

// The published stamp, guarded by a sequence count that is odd while a write is under
// way: a reader that saw it change, or saw it odd, reads again. Each on a cache line of
// its own, so no read of a neighbour happens to make a torn pair unlikely enough to miss
// in a test.
alignas(64) std::atomic<unsigned> stamp_seq{0};
alignas(64) std::atomic<long long> stamp_frames{0};
alignas(64) std::atomic<unsigned long long> stamp_counter{0};

void count_mixed(void*, Uint8*, int len)
{
    if (!started.load() || !Mix_PlayingMusic()) return;
    publish_mix_stamp({frames_mixed, SDL_GetPerformanceCounter()});
    frames_mixed += len / frame_bytes;
}

}  // namespace

bool open_audio(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(SAMPLE_RATE, AUDIO_S16SYS, 2, BUFFER_FRAMES) != 0) {
        error = Mix_GetError();
        return false;
    }
    Uint16 format = 0;
    int channels = 2;
    Mix_QuerySpec(&device_rate, &format, &channels);
    frame_bytes = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
    Mix_SetPostMix(count_mixed, nullptr);
    return true;
}

bool load_music(const std::string& path, std::string& error)
{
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

double music_length_ms()
{
    if (!track) return -1;
    const double seconds = Mix_MusicDuration(track);
    return seconds < 0 ? -1 : seconds * 1000.0;
}

bool play_music_from(int from_ms, std::string& error)
{
    frames_mixed = static_cast<long long>(from_ms) * device_rate / 1000;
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
    stamp_seq.store(seq + 2, std::memory_order_release);
}

MixStamp read_mix_stamp()
{
    for (;;) {
        const unsigned before = stamp_seq.load(std::memory_order_acquire);
        MixStamp m{stamp_frames.load(std::memory_order_relaxed), stamp_counter.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1) && stamp_seq.load(std::memory_order_relaxed) == before) return m;
    }
}

double clock_from_stamp(const MixStamp& m, unsigned long long now, unsigned long long counter_hz, int rate,
                        int buffer_frames)
{
    // Counted in sound frames, whole numbers where it matters: at a new stamp the clock
    // lands exactly where the last one stopped, never a rounding below it.
    const double since = now > m.counter ? double(now - m.counter) * rate / double(counter_hz) : 0.0;
    const double heard = double(m.frames_before) + std::min(since, double(buffer_frames)) - buffer_frames;
    return heard * 1000.0 / rate;
}

int music_clock_ms()
{
    if (!started.load() || !Mix_PlayingMusic()) return -1;
    const MixStamp m = read_mix_stamp();
    if (m.counter == 0) return 0;
    const double ms = clock_from_stamp(m, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency(), device_rate,
                                       BUFFER_FRAMES);
    return ms < 0 ? 0 : static_cast<int>(ms);
}
