#pragma once
// The music player: one track, played once. Its clock is what the schedule follows.
#include <string>

// Opens the sound output with a small buffer, so the clock stays close to what is heard.
bool open_audio(std::string& error);

// Loads the track (not started). False with the platform's reason on failure.
bool load_music(const std::string& path, std::string& error);

// Length of the loaded track in milliseconds, or a negative value where unknown.
double music_length_ms();

// Plays the loaded track once from its beginning.
void play_music_once();

// Whole milliseconds of the track heard since it started; negative while none plays.
int music_clock_ms();
