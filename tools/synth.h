#pragma once
// A small offline synthesiser: notes are rendered one at a time, each into a stereo
// bus at a sample position, then buses are mixed. Everything is deterministic: the
// noise comes from fixed seeds and nothing depends on the clock.
#include <cstdint>
#include <vector>

namespace synth {

constexpr int RATE = 44100;

struct Bus {
    std::vector<float> l, r;
    explicit Bus(long frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
    long size() const { return long(l.size()); }
    // Adds a stereo sample; positions outside the bus are dropped.
    void add(long i, double left, double right)
    {
        if (i < 0 || i >= size()) return;
        l[i] += float(left);
        r[i] += float(right);
    }
};

double midi_hz(double note);

// Equal-power pan: -1 left, 0 centre, +1 right.
void pan_gains(double pan, double& left, double& right);

// White noise in [-1, 1) from a 32-bit xorshift; same seed, same sequence.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// Topology-preserving state-variable filter: stable under fast cutoff changes.
struct Svf {
    double ic1 = 0, ic2 = 0;
    double low = 0, band = 0, high = 0;
    // cutoff in Hz, resonance 0 (none) to just below 1 (near self-oscillation).
    void run(double in, double cutoff, double resonance);
};

// One-pole low-pass and high-pass, for tone shaping and DC removal.
struct OnePole {
    double z = 0;
    double low(double in, double cutoff);
    double high(double in, double cutoff) { return in - low(in, cutoff); }
};

// Band-limited oscillators (polyBLEP). phase in [0, 1), dt = frequency / RATE.
double saw(double phase, double dt);
double square(double phase, double dt, double width = 0.5);

// Attack-decay-sustain-release level at time t seconds into a note held for `held` seconds.
double adsr(double t, double held, double attack, double decay, double sustain, double release);

// Drum voices. `at` is the start sample, `gain` the peak level.
struct KickTone {
    double base_hz = 53;     // where the body settles; it sags about 8 % over the tail
    double sweep_hz = 190;   // added at the start, falling away over `sweep_s`
    double sweep_s = 0.026;
    double hold_s = 0.03;    // full level before the body decays
    double decay_s = 0.12;   // the body's decay time constant
    double click = 0.4;      // the 2-5 kHz click, against the body
    double length_s = 0.4;
};
void kick(Bus& b, long at, double gain, const KickTone& tone = {});
void snare(Bus& b, long at, double gain, std::uint32_t seed);
void clap(Bus& b, long at, double gain, std::uint32_t seed);
void hat(Bus& b, long at, double gain, bool open, double pan, std::uint32_t seed);
// A ride: a bell ping over a washy band around 5-10 kHz.
void ride(Bus& b, long at, double gain, double pan, std::uint32_t seed);
// Short percussion: a rim click tuned to `hz`, and a shaker.
void rim(Bus& b, long at, double gain, double hz, double pan, std::uint32_t seed);
void shaker(Bus& b, long at, double gain, double pan, std::uint32_t seed);
void crash(Bus& b, long at, double gain, std::uint32_t seed);
// A crash played backwards: it swells over `length` samples and stops at `end`.
void reverse_cymbal(Bus& b, long end, long length, double gain, std::uint32_t seed);
// `decay_s` is the body's decay time constant; the note lasts about 2.6 of them.
void tom(Bus& b, long at, double gain, double hz, double pan, double decay_s = 0.17);
// A hit felt across the spectrum: a sub drop under a falling burst of noise and a
// bright snap on top.
void impact(Bus& b, long at, double gain, std::uint32_t seed);
// A noise sweep rising over `length` samples into the sample at `at + length`.
void riser(Bus& b, long at, long length, double gain, std::uint32_t seed);

// Pitched voices. `length` is how long the note is held, in samples.
struct BassTone {
    double cutoff = 400;    // base cutoff, Hz
    double env_amount = 1200;  // cutoff added at the note's start, decaying
    double env_decay = 0.12;   // seconds
    double resonance = 0.3;
    double drive = 1.5;
    double sub = 0.45;         // the square an octave down
    double release = 0.03;     // seconds
    double sine = 0.0;         // a sine on the fundamental, unfiltered: the weight of a low line
};
void bass(Bus& b, long at, long length, double note, double gain, const BassTone& tone);
void pad(Bus& b, long at, long length, double note, double gain, double brightness);
void pluck(Bus& b, long at, long length, double note, double gain, double cutoff, double pan);
// Seven detuned saws spread across the field over a centred sine, so the fundamental
// survives a mono fold-down. The tone sets the filter, the envelope and the colour.
struct LeadTone {
    double cutoff = 3000, env = 2500, env_decay = 0.18;  // low-pass, Hz and seconds
    double spread = 1.0;     // scales the detune of the stack
    double pulse = 0.0;      // a narrow pulse an octave up, for bite
    double vowel = 0.0;      // above 0: the stack goes through two formants moving from "ee" to "ah"
    double attack = 0.008, decay = 0.35, sustain = 0.7, release = 0.18;
    double vibrato = 0.14;   // semitones, after a quarter of a second
};
void lead(Bus& b, long at, long length, double note, double gain, double glide_from, const LeadTone& tone = {});
// `index` sets how bright the bell is (its FM index at the strike).
void bell(Bus& b, long at, double note, double gain, double pan, double index = 2.2);

// Effects and mixing.
// The send is band-limited to 250 Hz - 7 kHz and delayed by `predelay_s`; `tail_s` is
// the time the combs take to fall by 60 dB, and their damping makes the tail heard about
// an eighth shorter.
void reverb(const Bus& in, Bus& out, double tail_s, double predelay_s, double wet);
void ping_pong(const Bus& in, Bus& out, long delay, double feedback, double wet);
void mix_into(Bus& dst, const Bus& src, double gain);
void mix_into(Bus& dst, const Bus& src, const std::vector<float>& gain_curve, double gain);

// Peaking equaliser (RBJ) over a whole bus: `gain_db` at `hz`, width `q`.
void peak_eq(Bus& b, double hz, double gain_db, double q);
// Two-pole filters over a whole bus, and a sweep over [from, to) whose cutoff moves
// exponentially from `hz_from` to `hz_to`.
void high_pass(Bus& b, double cutoff);
void sweep(Bus& b, long from, long to, double hz_from, double hz_to, bool high);
// Feed-forward compressor on the louder channel, both channels given the same gain.
void compress(Bus& b, double threshold_db, double ratio, double attack_s, double release_s, double makeup_db);

// Integrated loudness of a stereo programme in LUFS (K-weighted, gated blocks).
double loudness_lufs(const Bus& b);
// Loudness every 100 ms over the `window_s` seconds ending there (0.4 s momentary,
// 3 s short-term); -inf while the window is silent.
std::vector<double> loudness_curve(const Bus& b, double window_s);
double peak_dbfs(const Bus& b);
// Look-ahead peak limiter: no sample ends above `ceiling` (linear). `gains`, when given,
// receives the gain it applied to every sample.
void limit(Bus& b, double ceiling, double lookahead_s, double release_s, std::vector<float>* gains = nullptr);

}  // namespace synth
