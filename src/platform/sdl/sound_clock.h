#pragma once
// The desktop's music clock, in plain numbers: how long each sound driver holds a mixed
// buffer before it is heard, where the mixing stands by the sound thread's stamps, and
// the filter that makes the frame loop's reading smooth.
#include <string>

// What the sound path says about itself once it plays.
struct SoundPath {
    std::string driver;          // the platform's name of its sound driver: "pulseaudio", "alsa", ...
    int rate = 44100;            // frames per second obtained
    int buffer_frames = 0;       // the mixing buffer obtained, in frames
    double target_latency_ms = -1;  // the latency the sound server was told to keep, or -1
};

// The measured delay, per driver, from a buffer being mixed to its first frame leaving
// the sound server, in mixing buffers.
struct DriverDelay {
    const char* driver;
    double per_buffer;
    // The driver goes through PulseAudio's client library, which keeps the latency a
    // PULSE_LATENCY_MSEC target asks for.
    bool follows_target;
};

// Where a target latency is set, the server holds the target less this share of a
// buffer (measured with 4096-frame buffers and targets from 60 to 250 ms, within 8 ms)...
constexpr double TARGET_SHORTFALL = 0.17;
// ...and at least this share of a buffer, however low the target.
constexpr double TARGET_FLOOR = 0.45;

// The delay for a driver: its row of the table, or the last row (any other driver) when
// it has none.
DriverDelay driver_delay(const std::string& driver);

// Milliseconds from the moment a buffer is mixed to the moment its first frame leaves
// the sound server. Where the server was told a target latency and the driver follows
// it, the target less TARGET_SHORTFALL of a buffer (at least TARGET_FLOOR of a buffer).
double sound_delay_ms(const SoundPath& path);

// PipeWire's PulseAudio server reports what it has taken from a stream as being heard
// (no sink latency), and takes a quantum at a time: the sound leaves later than the
// middle of its reports say, by an amount that grows with the quantum. This is how much
// later, in ms, for a graph at graph_rate running quantum frames a cycle, measured
// through a null sink (bench/av_sync.sh --server pipewire --quantum N) and interpolated
// between the quanta measured; 0 where the rate was not measured.
double pipewire_unreported_ms(int graph_rate, int quantum);

// The graph's quantum, as a PulseAudio client can see it: the server takes a stream's
// sound a quantum at a time, so between its timing reports the read index moves by
// whole quanta: by one or none where reports come faster than quanta, by a few where
// slower, and two moves a quantum apart tell it then.
constexpr int QUANTUM_REPORTS = 50;

struct QuantumGuess {
    long long last_index = -1;              // the read index last reported, in stream frames
    long long moves[QUANTUM_REPORTS] = {};  // the moves of the last reports, 0 for none
    int count = 0;
};

// Notes a report of the read index; gives the quantum in graph frames, the power of two
// nearest to what the window's moves show, 0 before any move.
int note_read_index(QuantumGuess& q, long long index_frames, int stream_rate, int graph_rate);

// Where the mixing stands. The sound thread stamps each buffer as it mixes it, but late
// by however long it waited to run, and even on an idle machine the server asks for
// buffers in an uneven rhythm (through a PulseAudio null sink, one long wait and three
// short ones, up to 20 ms from even). Each stamp gives an origin: the moment the track's
// start would have been mixed, had mixing run in real time up to that stamp. The earliest
// origin of the last ORIGIN_WINDOW_MS is the least delayed stamp, and the clock counts
// from it. A gap in the sound (the server ran dry) makes every later origin later by the
// gap. So a stamp later than the earliest by more than the stamps of the window spread,
// plus GAP_MARGIN_MS, shows a gap: the stamps before it no longer count. (Bounded by the
// whole delay instead, a gap under about 50 ms went unseen and left the picture early by
// its length for a second.)
constexpr double ORIGIN_WINDOW_MS = 1000;
constexpr int ORIGIN_STAMPS = 64;
// Above the spread, the lateness a stamp shows without a gap: one core kept busy beside
// the show, and a machine shared with other builds (load 15), gave up to 13.4 ms over
// two plays of 20 s (bench/av_sync.sh --path sdl --busy --play 20 --runs 2), none a gap.
constexpr double GAP_MARGIN_MS = 20;

struct MixOrigins {
    double at_ms[ORIGIN_STAMPS] = {};      // when each stamp was made
    double origin_ms[ORIGIN_STAMPS] = {};  // and its origin
    int count = 0;                         // stamps noted since the last gap
    int gaps = 0;                          // gaps seen, all told
    double excess_ms = 0;  // the most a stamp not taken for a gap lay beyond the spread (for measuring)
};

// Notes a stamp made at at_ms, after mixed_ms of the track had been mixed.
void note_mix(MixOrigins& o, double at_ms, double mixed_ms);

// The earliest origin among the stamps made in the ORIGIN_WINDOW_MS up to now_ms (of the
// last ORIGIN_STAMPS); the last stamp's when none lies in it; 0 before any.
double earliest_origin_ms(const MixOrigins& o, double now_ms);

// The mean of those origins, for stamps late by no waiting but by a rhythm of their own:
// a server that takes sound a quantum at a time reports a read position that stands
// still through each quantum and jumps at the next, so its origins saw between a
// quantum early and on time, and their middle is where the sound is.
double mean_origin_ms(const MixOrigins& o, double now_ms);

// The frame loop's view of the clock. Between buffers the sound thread's clock runs on
// the system counter and jumps a little at each new buffer; read through this, the
// clock never steps back and never stands still while it is fed, and follows the sound
// by running at most half as fast again (or half as slow) as real time. Far behind the
// sound (more than SNAP_MS, as at the first reading after the start) it jumps forward.
//
// A frame gap over STALL_MS is a stall, and the sound may have stopped with the program:
// its reading then runs ahead of what will be heard until the sound path has caught up
// (the sound thread's next stamp, the server's next timing report). So after a stall
// the clock goes on by a frame and half a frame at most, never past the reading, and
// catches up from there at half a frame per frame, without jumping, until it has met
// the sound. (Going on by the whole gap, it jumped 174 ms in one frame after a 307 ms
// stall and stood 107 ms ahead of the sound.)
constexpr double SNAP_MS = 100;
constexpr double STALL_MS = 50;
constexpr double FRAME_MS = 1000.0 / 60;

struct ClockFilter {
    bool started = false;
    double ms = 0;            // the value given last
    long long at_ns = 0;      // when
    bool recovering = false;  // after a stall, until it has met the sound
};

// The filtered clock at now_ns, for the sound thread's clock reading raw_ms then.
double filter_clock(ClockFilter& f, double raw_ms, long long now_ns);
