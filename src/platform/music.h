#pragma once
// The music player: one track, played once. Its clock is what the schedule follows.
#include <string>

// Opens the sound output. Its mixing buffer is the smallest that plays without a gap
// through a sound server on a busy machine; ZORVANE_AUDIO_BUFFER=FRAMES (a power of two
// from 256 to 8192) asks for another, for measuring.
bool open_audio(std::string& error);

// Stops the music and closes the sound output: after it, nothing of the mixer runs.
void close_audio();

// Loads the track (not started). False with the platform's reason on failure.
bool load_music(const std::string& path, std::string& error);

// Length of the loaded track in milliseconds, or a negative value where unknown.
double music_length_ms();

// Plays the loaded track once, from its beginning or from `from_ms` into it; the music
// clock counts from the track's beginning either way. False with the platform's reason
// when playback cannot start.
bool play_music_from(int from_ms, std::string& error);

// The music clock: the whole millisecond of the track that is heard ahead_ms from now,
// measured from the track's beginning, for a frame that will be seen then. Negative
// while none plays (before play_music_from(), after the track has ended). From the
// start until the sound reaches the start position, it reads the start position.
// Read from one thread only: it never steps back, and never stands still while the
// sound plays.
int music_clock_ms(double ahead_ms);

// How the path was measured, for a log: "driver=pulseaudio rate=44100 buffer=2048
// delay_ms=12.3"; empty before the first buffer is mixed.
std::string sound_path_summary();

// What the sound thread publishes after each buffer it mixes: the track's frames mixed
// before that buffer and the performance counter at that moment. The frame loop reads
// both as one snapshot; a torn pair would put the clock a buffer off for one frame.
struct MixStamp {
    long long frames_before = 0;
    unsigned long long counter = 0;
    int buffer_frames = 0;  // the size of that buffer: what the device obtained
};

void publish_mix_stamp(const MixStamp& m);
MixStamp read_mix_stamp();

// The music heard at performance counter `now`, in milliseconds, from a snapshot: the
// buffer mixed last starts to be heard delay_ms after it was mixed, and between buffers
// the clock runs on the counter, so it moves every frame, not every buffer. Two buffers
// on from the stamp with no new one, the sound has stalled: the clock waits there.
double clock_from_stamp(const MixStamp& m, unsigned long long now, unsigned long long counter_hz, int rate,
                        double delay_ms);
