#pragma once
// The music player: one track, played once. Its clock is what the schedule follows.
#include <string>

// Opens the sound output with a small buffer, so the clock stays close to what is heard.
bool open_audio(std::string& error);

// Loads the track (not started). False with the platform's reason on failure.
bool load_music(const std::string& path, std::string& error);

// Length of the loaded track in milliseconds, or a negative value where unknown.
double music_length_ms();

// Plays the loaded track once, from its beginning or from `from_ms` into it; the music
// clock counts from the track's beginning either way. False with the platform's reason
// when playback cannot start.
bool play_music_from(int from_ms, std::string& error);

// Whole milliseconds of the track heard since it started; negative while none plays.
int music_clock_ms();

// What the sound thread publishes after each buffer it mixes: the track's frames mixed
// before that buffer and the performance counter at that moment. The frame loop reads
// both as one snapshot; a torn pair would put the clock a buffer off for one frame.
struct MixStamp {
    long long frames_before = 0;
    unsigned long long counter = 0;
};

void publish_mix_stamp(const MixStamp& m);
MixStamp read_mix_stamp();

// The music clock in milliseconds from a snapshot, at performance counter `now`: the
// buffer mixed last starts sounding about one buffer after it was mixed, and between
// buffers the clock runs on the counter, so it moves every frame, not every buffer.
double clock_from_stamp(const MixStamp& m, unsigned long long now, unsigned long long counter_hz, int rate,
                        int buffer_frames);
