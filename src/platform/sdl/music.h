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
    int buffer_frames = 0;  // the size of that buffer: what the device obtained
};

void publish_mix_stamp(const MixStamp& m);
MixStamp read_mix_stamp();

// The music heard at performance counter `now`, in milliseconds: mixing has run in real
// time from `origin_ms` (in counter milliseconds: earliest_origin_ms() of the stamps
// seen), and what is mixed is heard delay_ms later. So the clock moves every frame, not
// every buffer. It never reads less than the snapshot `m` has mixed, and two buffers on
// from it with no new one the sound has stalled: the clock waits there.
double clock_from_stamp(const MixStamp& m, double origin_ms, unsigned long long now, unsigned long long counter_hz,
                        int rate, double delay_ms);

// A counter reading in milliseconds.
double counter_ms(unsigned long long counter, unsigned long long counter_hz);
