#include "platform/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>

#include "platform/stderr_capture.h"

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int BUFFER_FRAMES = 1024;  // about 23 ms of sound between the mixer and the ear

Mix_Music* track = nullptr;
int device_rate = SAMPLE_RATE;
int frame_bytes = 4;

// Written by the audio thread once per buffer it mixes, read by the frame loop.
std::atomic<long long> frames_before_buffer{0};  // music frames mixed before the last buffer
std::atomic<long long> frames_mixed{0};
std::atomic<Uint64> buffer_stamp{0};               // performance counter at the last buffer
std::atomic<bool> started{false};

void count_mixed(void*, Uint8*, int len)
{
    if (!started.load() || !Mix_PlayingMusic()) return;
    const long long before = frames_mixed.load();
    frames_before_buffer.store(before);
    frames_mixed.store(before + len / frame_bytes);
    buffer_stamp.store(SDL_GetPerformanceCounter());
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

void play_music_once()
{
    started.store(true);
    Mix_PlayMusic(track, 0);
}

int music_clock_ms()
{
    if (!started.load() || !Mix_PlayingMusic()) return -1;
    const long long before = frames_before_buffer.load();
    const Uint64 stamp = buffer_stamp.load();
    if (stamp == 0) return 0;
    // The buffer mixed last starts sounding about one buffer after it was mixed; between
    // buffers the clock runs on the wall clock, so it moves every frame, not every 23 ms.
    const double buffer_ms = 1000.0 * BUFFER_FRAMES / device_rate;
    const double since = 1000.0 * double(SDL_GetPerformanceCounter() - stamp) / double(SDL_GetPerformanceFrequency());
    const double ms = 1000.0 * double(before) / device_rate + std::min(since, buffer_ms) - buffer_ms;
    return ms < 0 ? 0 : static_cast<int>(ms);
}
