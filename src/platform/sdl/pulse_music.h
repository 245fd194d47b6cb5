#pragma once
// The music played through PulseAudio's client library, where a PulseAudio server answers
// (PipeWire's too): the server says which frame is being heard, its sink's and device's
// latency included, so the music clock is the server's own answer and needs no table
// of delays. The track is decoded as it plays, with the decoder SDL_mixer uses here.
// Built where the build has libpulse (ZORVANE_PULSE); the rest of the platform plays
// through SDL_mixer. The same contracts as the music functions of platform.h.
#include <string>

// Connects to the sound server. False with the reason when none answers. The stream will
// ask the server to keep buffer_frames, as SDL's PulseAudio driver asks for its mixing
// buffer: the buffer measured to drop out least on a busy machine keeps its robustness,
// and the sink the same latency.
bool pulse_open(int buffer_frames, std::string& error);
void pulse_close();
bool pulse_load(const std::string& path, std::string& error);
double pulse_length_ms();
// Loading starts the stream, silent until the music plays.
bool pulse_play_from(int from_ms, std::string& error);
int pulse_clock_ms(double ahead_ms);
std::string pulse_summary();

// True, with the server's reason, once the connection or the stream has failed while
// the music played (the server died or was restarted).
bool pulse_lost(std::string& reason);
