#pragma once
// The desktop's music player (one track, played once; see platform.h): how its clock
// is worked out from what the sound thread mixes.
#include "platform/platform.h"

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
