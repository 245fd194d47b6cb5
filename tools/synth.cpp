/*
 * Renders drums and pitched notes one sample at a time onto stereo buses, then mixes, filters,
 * measures and limits those buses. A voice takes a start position in samples, keeps its phases,
 * filters and noise in locals, and adds its output to the bus, so voices may overlap and share no
 * state. Oscillator phases count cycles, not radians, and advance by frequency / RATE per sample.
 * The reverb and echo read one bus and add to another, while the equaliser, filters, compressor
 * and limiter rewrite their bus in place, so the order of those calls shapes the result. Both
 * loudness measures build on the same K-weighted power per 100 ms.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace synth {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;

double seconds(long i) { return double(i) / RATE; }

// The polyBLEP residual that rounds off a step at phase 0.
double blep(double t, double dt)
{
    // `dt` is the phase step per sample, so only the samples within one step of the wrap are
    // corrected. Just after it the residual climbs from -1 to 0, just before it from 0 to 1. A saw
    // at phase 0 thus gives -1 - (-1) = 0, the middle of its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Using floor brings negative phases into range as well: -0.25 becomes 0.75.
double wrap(double phase) { return phase - std::floor(phase); }

// A start phase that differs from note to note but not from run to run.
double hashed_phase(long at, double note, int voice)
{
    // The products wrap modulo 2^32 by design. `note` must not be negative, because converting a
    // negative double to an unsigned type is undefined. The fraction of note * 97 is dropped, so
    // notes closer than about 0.01 semitone can share a phase.
    std::uint32_t h = std::uint32_t(at) * 2654435761u ^ std::uint32_t(note * 97.0) * 40503u ^
                      std::uint32_t(voice) * 2246822519u;
    // The shifts carry high bits down into the low 16, the only ones the remainder keeps. The
    // result is a multiple of 1/65536 in [0, 1).
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return double(h % 65536u) / 65536.0;
}

// Dividing by tanh(drive) maps an input of 1 to exactly 1 whatever the drive. Larger inputs level
// off at 1 / tanh(drive), about 1.07 for a drive of 1.7, and quiet ones are raised by up to drive
// / tanh(drive), about 1.8. A drive of 0 would give 0/0.
double soft_clip(double x, double drive) { return std::tanh(x * drive) / std::tanh(drive); }

}  // namespace

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz. Fractions are valid; detune, glide
// and vibrato depend on that.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

void pan_gains(double pan, double& left, double& right)
{
    // Maps -1..1 to a quarter circle, so left² + right² stays 2 at every position. The centre
    // gives 1 on both sides and a hard pan gives sqrt(2) and 0, which means panning a voice can
    // raise its peak in one channel.
    const double a = (pan + 1.0) * PI / 4;
    left = std::cos(a) * std::sqrt(2.0);
    right = std::sin(a) * std::sqrt(2.0);
}

// Solves the filter's feedback loop for the current sample in closed form, then leaves low, band
// and high outputs of that same input for the caller to pick from. The state carries over, so each
// instance serves one signal and must run once per sample, in order.
void Svf::run(double in, double cutoff, double resonance)
{
    // tan() shoots up towards half the sample rate, so the cutoff stops short of it. Callers can
    // therefore pass sums such as base plus envelope without checking them.
    cutoff = std::clamp(cutoff, 10.0, RATE * 0.45);
    const double g = std::tan(PI * cutoff / RATE);
    // The damping runs from 2 at no resonance to 0.04 at the limit of 0.98. It has to stay above
    // zero, or the filter would ring without dying away. The band output peaks at 1/k, so more
    // resonance also means a louder band.
    const double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    // The outputs are the midpoint between old and new state, so the new state is twice the output
    // minus the old one. Both updates need the old values, which is why they come after v1 and v2.
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    low = v2;
    band = v1;
    high = in - k * v1 - v2;
}

double OnePole::low(double in, double cutoff)
{
    // The share of the gap to the input that is closed per sample. The exponential keeps it
    // between 0 and 1 for any positive cutoff, so the state cannot overshoot.
    const double a = 1.0 - std::exp(-TWO_PI * cutoff / RATE);
    z += a * (in - z);
    return z;
}

// The ramp drops from 1 to -1 at the wrap, a falling step, hence the minus sign. `phase` must
// already be wrapped and `dt` must be the step actually used to advance it.
double saw(double phase, double dt) { return 2.0 * phase - 1.0 - blep(phase, dt); }

double square(double phase, double dt, double width)
{
    double v = phase < width ? 1.0 : -1.0;
    v += blep(phase, dt);
    // The falling edge sits at `width`, so the phase is shifted until that edge lands on 0, where
    // blep() expects it. With width 0.3 and phase 0.3 the shifted phase is 0.
    v -= blep(wrap(phase + 1.0 - width), dt);
    return v;
}

double adsr(double t, double held, double attack, double decay, double sustain, double release)
{
    // The attack is a straight line, but `decay` is a time constant, not a duration: after that
    // long, 1/e of the distance to the sustain level is left. With an attack of 0 the first branch
    // is never taken, so nothing divides by zero.
    auto level = [&](double u) {
        if (u < attack) return u / attack;
        return sustain + (1.0 - sustain) * std::exp(-(u - attack) / decay);
    };
    if (t < held) return level(t);
    // The release starts from the level reached at `held`, even in mid-attack, so a very short
    // note does not jump. The fade is squared, so half-way through a quarter of that level is
    // left. It reaches zero at held + release, which is where the callers end their loops.
    const double fade = 1.0 - (t - held) / release;
    return fade <= 0 ? 0.0 : level(held) * fade * fade;
}

void kick(Bus& b, long at, double gain, const KickTone& k)
{
    const long n = long(k.length_s * RATE);
    // The seed is fixed, so two kicks with the same tone differ only by their gain.
    Noise noise(0x4B1C4u);
    Svf click_band;
    double phase = 0, tick = 0;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // The body falls from several hundred hertz to about 240 Hz within a few
        // milliseconds, settles on `base_hz` within about 80 ms and sags a little as it
        // dies, so the tail does not sit on one pitch.
        const double hz = k.base_hz * (1.0 - 0.08 * t / k.length_s) + k.sweep_hz * std::exp(-t / k.sweep_s) +
                          400.0 * std::exp(-t / 0.003);
        // The phase is summed step by step because the pitch moves. sin(TWO_PI * hz * t) would add
        // the slope of `hz` to what is heard.
        phase += hz / RATE;
        // Full level for `hold_s`, then an exponential fall that starts from 1, so the two parts
        // join without a step.
        const double level = t < k.hold_s ? 1.0 : std::exp(-(t - k.hold_s) / k.decay_s);
        const double body = std::sin(TWO_PI * phase) * level * std::min(1.0, t / 0.0006);
        // The click: a few milliseconds of noise around 3.5 kHz and a 4 kHz tick.
        click_band.run(noise.next(), 3500.0, 0.45);
        tick = wrap(tick + 4200.0 / RATE);
        const double click = (click_band.band * 2.2 * std::exp(-t / 0.0022) + std::sin(TWO_PI * tick) * std::exp(-t / 0.0015)) *
                             k.click * std::min(1.0, t / 0.0002);
        // Ramps the last 600 samples down so a long decay is not cut off with a click. It is
        // applied after the clipper, which would otherwise flatten part of the ramp.
        const double tail = i > n - 600 ? double(n - i) / 600.0 : 1.0;
        const double v = soft_clip(body + click, 1.7) * gain * tail;
        b.add(at + i, v, v);
    }
}

void snare(Bus& b, long at, double gain, std::uint32_t seed)
{
    const long n = long(0.4 * RATE);
    // One body for both channels: the drum sits in the centre and the reverb gives it width.
    Noise noise(seed);
    // The two `air` filters run in series for a steeper slope.
    Svf crack, air[2];
    OnePole low;
    double p1 = 0, p2 = 0;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // The shell: two modes that start a little sharp and settle.
        const double bend = 1.0 + 0.45 * std::exp(-t / 0.012);
        p1 = wrap(p1 + 190.0 * bend / RATE);
        p2 = wrap(p2 + 330.0 * bend / RATE);
        const double body = (std::sin(TWO_PI * p1) * std::exp(-t / 0.07) * 0.7 +
                             std::sin(TWO_PI * p2) * std::exp(-t / 0.04) * 0.3) *
                            std::min(1.0, t / 0.001);
        // One noise value per sample feeds both the crack and the wires, so the two layers stay
        // correlated. A second draw would change the sound for a given seed.
        const double a = noise.next();
        // The crack: a short band of noise around 2 kHz.
        crack.run(a, 2200.0, 0.55);
        const double crack_env = std::exp(-t / 0.025) * std::min(1.0, t / 0.0008) * 3.2;
        // The wires: noise between about 1.5 and 9 kHz.
        air[0].run(low.high(a, 1500.0), 8500.0, 0.3);
        air[1].run(air[0].low, 8500.0, 0.3);
        // The exponential alone would still stand at about 0.036 after 0.4 s. The linear factor
        // takes it down to zero, so the noise does not stop abruptly.
        const double env = std::exp(-t / 0.12) * std::min(1.0, t / 0.0015) * (1.0 - double(i) / n) * 0.75;
        // Saturated, so the crack's noise peaks do not stand far above its body.
        const double v = soft_clip((body + crack.band * crack_env + air[1].low * env) * 0.6, 2.2) * gain;
        b.add(at + i, v, v);
    }
}

void clap(Bus& b, long at, double gain, std::uint32_t seed)
{
    const long n = long(0.4 * RATE);
    // One body for both channels, as with the snare.
    Noise noise(seed);
    Svf f[2], h[2];
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // Five hands a few milliseconds apart, then the room.
        double env = 0;
        // The strikes add up: when the second starts at 7 ms, the first has only fallen to
        // exp(-1.4), about 0.25, so the claps run into each other.
        for (double s : {0.0, 0.007, 0.015, 0.023, 0.031})
            if (t >= s) env += std::exp(-(t - s) / 0.005) * std::min(1.0, (t - s) / 0.0004);
        if (t >= 0.031) env += 1.0 * std::exp(-(t - 0.031) / 0.1);
        env *= 1.0 - double(i) / n;
        // Two narrow bands, each filtered twice: the body around 1.6 kHz and the snap
        // around 2.8 kHz, so nearly all of the clap sits between 1 and 4 kHz.
        const double a = noise.next();
        f[0].run(a, 1650.0, 0.5);
        f[1].run(f[0].band, 1650.0, 0.5);
        h[0].run(a, 2750.0, 0.45);
        h[1].run(h[0].band, 2750.0, 0.45);
        // Saturated, so the noise's peaks do not stand far above the clap's body.
        const double v = soft_clip((f[1].band * 2.2 + h[1].band * 1.6) * env * 0.7, 2.5) * gain;
        b.add(at + i, v, v);
    }
}

void hat(Bus& b, long at, double gain, bool open, double pan, std::uint32_t seed)
{
    // An open hat has both the longer decay and the longer render. In each case the length is more
    // than three decay times, and the linear factor in the envelope removes what is left.
    const double decay = open ? 0.2 : 0.032;
    const long n = long((open ? 0.7 : 0.15) * RATE);
    // With the factor 2.1 below, the fundamentals lie between about 431 and 1680 Hz, well under
    // the 7800 Hz high-pass. What is heard is mainly their upper harmonics, which share no common
    // pitch.
    static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Noise noise(seed);
    Svf hp1, hp2, lp1, lp2;
    // All six oscillators start at phase 0 on each hit, so `seed` varies only the noise part.
    double ph[6] = {}, pl, pr;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        double metal = 0;
        for (int k = 0; k < 6; ++k) {
            const double dt = ratios[k] * 2.1 / RATE;
            metal += square(ph[k], dt);
            ph[k] = wrap(ph[k] + dt);
        }
        // Band-limited to about 8-11 kHz: a metallic shimmer rather than hiss.
        hp1.run(metal / 6.0 * 0.8 + noise.next() * 0.5, 7800.0, 0.3);
        hp2.run(hp1.high, 7800.0, 0.3);
        lp1.run(hp2.high, 11500.0, 0.3);
        lp2.run(lp1.low, 11500.0, 0.3);
        const double env = std::exp(-t / decay) * std::min(1.0, t / 0.0005) * (1.0 - double(i) / n);
        const double v = lp2.low * env * gain * 2.2;
        b.add(at + i, v * pl, v * pr);
    }
}

void crash(Bus& b, long at, double gain, std::uint32_t seed)
{
    const long n = long(3.2 * RATE);
    // Each channel has its own noise, which gives the width, while the metallic part is shared.
    // The second seed may wrap around; that is harmless for an unsigned value.
    Noise nl(seed), nr(seed * 31u + 7u);
    Svf fl, fr, tl[2], tr[2];
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        double metal = 0;
        // The frequencies are constant, so the phase can be taken straight from `t`, and wrapping
        // it keeps the sine's argument small. The modulator at 1.41 times the carrier puts the
        // sidebands off the harmonic series.
        for (double hz : {3315.0, 4410.0, 5277.0, 6120.0, 7033.0})
            metal += std::sin(TWO_PI * wrap(hz * t) + 2.0 * std::sin(TWO_PI * wrap(hz * 1.41 * t)));
        // A fast and a slow decay together: the envelope nears 1.4 at the strike, and after a few
        // tenths of a second only the 0.75 s part still counts.
        const double env = (std::exp(-t / 0.75) * 0.8 + std::exp(-t / 0.08) * 0.6) * std::min(1.0, t / 0.001) *
                           (1.0 - double(i) / n);
        fl.run(nl.next() + metal * 0.12, 4200.0, 0.15);
        fr.run(nr.next() + metal * 0.12, 4400.0, 0.15);
        // Rolled off above about 13 kHz, where a real cymbal has little left.
        tl[0].run(fl.high + fl.band * 0.4, 13000.0, 0.3);
        tl[1].run(tl[0].low, 13000.0, 0.3);
        tr[0].run(fr.high + fr.band * 0.4, 13000.0, 0.3);
        tr[1].run(tr[0].low, 13000.0, 0.3);
        b.add(at + i, tl[1].low * env * gain, tr[1].low * env * gain);
    }
}

// Takes the sample where the swell must stop instead of where it starts. It fills `length` samples
// that end just before `end`, so a sound placed at `end` follows directly.
void reverse_cymbal(Bus& b, long end, long length, double gain, std::uint32_t seed)
{
    Noise nl(seed), nr(seed * 31u + 7u);
    Svf fl, fr, tl, tr;
    for (long i = 0; i < length; ++i) {
        // Runs from the full length down to one sample, never to zero. One second before the end
        // the envelope is at about 0.11.
        const double left = seconds(length - i);  // seconds until the end
        const double t = seconds(i);
        double metal = 0;
        for (double hz : {3315.0, 4410.0, 5277.0, 6120.0, 7033.0})
            metal += std::sin(TWO_PI * wrap(hz * t) + 2.0 * std::sin(TWO_PI * wrap(hz * 1.41 * t)));
        // A crash's decay run backwards, cut off over the last 6 ms.
        const double env = std::exp(-left / 0.45) * std::min(1.0, left / 0.006);
        fl.run(nl.next() + metal * 0.12, 4200.0, 0.15);
        fr.run(nr.next() + metal * 0.12, 4400.0, 0.15);
        tl.run(fl.high + fl.band * 0.4, 11000.0, 0.2);
        tr.run(fr.high + fr.band * 0.4, 11000.0, 0.2);
        b.add(end - length + i, tl.low * env * gain, tr.low * env * gain);
    }
}

void ride(Bus& b, long at, double gain, double pan, std::uint32_t seed)
{
    const long n = long(0.6 * RATE);
    Noise noise(seed);
    Svf hp, lp;
    double pl, pr;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        double ping = 0;
        for (double hz : {2637.0, 3951.0, 5274.0})
            ping += std::sin(TWO_PI * wrap(hz * t) + 0.8 * std::sin(TWO_PI * wrap(hz * 2.03 * t)));
        hp.run(noise.next() * 0.7 + ping * 0.1, 5200.0, 0.2);
        lp.run(hp.high, 10500.0, 0.2);
        const double env = (std::exp(-t / 0.18) * 0.6 + std::exp(-t / 0.02) * 0.4) * std::min(1.0, t / 0.0005) *
                           (1.0 - double(i) / n);
        // The ping reaches the output twice: faintly through the filters and directly here. The
        // direct part is scaled by both its own 90 ms decay and `env`, so it fades sooner than the
        // noise.
        const double v = (lp.low + ping * 0.12 * std::exp(-t / 0.09)) * env * gain;
        b.add(at + i, v * pl, v * pr);
    }
}

void rim(Bus& b, long at, double gain, double hz, double pan, std::uint32_t seed)
{
    const long n = long(0.08 * RATE);
    Noise noise(seed);
    Svf f;
    double pl, pr, p = 0;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        p = wrap(p + hz / RATE);
        // The noise band follows the pitch, so a change of `hz` moves the whole sound and not just
        // its tone.
        f.run(noise.next(), hz * 2.7, 0.6);
        const double v = soft_clip((std::sin(TWO_PI * p) * std::exp(-t / 0.012) + f.band * 1.5 * std::exp(-t / 0.005)) *
                                       std::min(1.0, t / 0.0003) * 0.6, 2.0) * (1.0 - double(i) / n) * gain;
        b.add(at + i, v * pl, v * pr);
    }
}

void shaker(Bus& b, long at, double gain, double pan, std::uint32_t seed)
{
    const long n = long(0.09 * RATE);
    Noise noise(seed);
    Svf hp, lp;
    double pl, pr;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        hp.run(noise.next(), 5500.0, 0.2);
        lp.run(hp.high, 10000.0, 0.2);
        // The slow 12 ms attack makes a swish rather than a hit. The level peaks where the attack
        // ends, at about 0.58.
        const double env = std::min(1.0, t / 0.012) * std::exp(-t / 0.03) * (1.0 - double(i) / n);
        const double v = lp.low * env * gain * 1.6;
        b.add(at + i, v * pl, v * pr);
    }
}

void tom(Bus& b, long at, double gain, double hz, double pan, double decay_s)
{
    // Ends after 2.6 decay times plus 10 ms, at most 0.45 s: a decay of 0.1 s gives 0.27 s, while
    // 0.2 s would give 0.53 s and is capped. The linear fade below makes the cap inaudible as a
    // cut.
    const long n = long(std::min(0.45, 2.6 * decay_s + 0.01) * RATE);
    double pl, pr, phase = 0;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // Starts at 1.7 times `hz` and settles with a 40 ms time constant.
        phase += hz * (1.0 + 0.7 * std::exp(-t / 0.04)) / RATE;
        const double v = soft_clip(std::sin(TWO_PI * phase), 1.3) * std::exp(-t / decay_s) *
                         std::min(1.0, t / 0.001) * (1.0 - double(i) / n) * gain;
        b.add(at + i, v * pl, v * pr);
    }
}

void impact(Bus& b, long at, double gain, std::uint32_t seed)
{
    const long n = long(1.4 * RATE);
    Noise nl(seed), nr(seed ^ 0x3C6EF372u);
    Svf fl, fr, sl, sr;
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        const double attack = std::min(1.0, t / 0.002);
        const double fade = 1.0 - double(i) / n;
        // A sub that falls from about 110 Hz to 36 Hz.
        phase = wrap(phase + (36.0 + 74.0 * std::exp(-t / 0.18)) / RATE);
        const double sub = std::sin(TWO_PI * phase) * std::exp(-t / 0.55) * attack;
        // A burst of noise whose colour falls from bright to dark.
        const double cutoff = 400.0 + 6000.0 * std::exp(-t / 0.06);
        // Both the burst and the snap use these same two draws, one per channel. The sub is common
        // to both sides, so the low end stays in the centre.
        const double a = nl.next(), c = nr.next();
        fl.run(a, cutoff, 0.2);
        fr.run(c, cutoff * 1.08, 0.2);
        const double burst = std::exp(-t / 0.09) * attack * 0.8;
        // The snap: bright noise above about 6 kHz for the first tenth of a second.
        sl.run(a, 6500.0, 0.1);
        sr.run(c, 6800.0, 0.1);
        const double snap = std::exp(-t / 0.035) * std::min(1.0, t / 0.0005) * 0.9;
        // The snap joins after the clipper; inside it, the loud sub would squash it.
        const double l = (soft_clip(sub + fl.low * burst, 1.3) + sl.high * snap) * gain * fade;
        const double r = (soft_clip(sub + fr.low * burst, 1.3) + sr.high * snap) * gain * fade;
        b.add(at + i, l, r);
    }
}

void riser(Bus& b, long at, long length, double gain, std::uint32_t seed)
{
    Noise nl(seed), nr(seed + 99u);
    Svf fl, fr;
    for (long i = 0; i < length; ++i) {
        const double u = double(i) / length;
        // Rises by equal ratios, so the sweep sounds even: half-way it is at about 1549 Hz, not
        // 4150. A length of 0 skips the loop, so `u` never divides by zero.
        const double cutoff = 300.0 * std::pow(8000.0 / 300.0, u);
        fl.run(nl.next(), cutoff, 0.6);
        fr.run(nr.next(), cutoff * 1.05, 0.6);
        // Grows with the square of the position, a quarter of the gain at the middle. There is no
        // fade at the end: the level is highest on the last sample.
        const double env = u * u * gain;
        b.add(at + i, fl.band * env, fr.band * env);
    }
}

void bass(Bus& b, long at, long length, double note, double gain, const BassTone& tone)
{
    const double release = tone.release;
    // The note sounds for `length` and then rings on through the release, so it overlaps whatever
    // starts at at + length.
    const long n = length + long(release * RATE);
    const double hz = midi_hz(note), dt = hz / RATE;
    double p1 = 0, p2 = 0;
    Svf f;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // The sub needs its own phase at half the step. Halving p1 instead would make it jump back
        // at each wrap.
        const double osc = saw(p1, dt) * 0.7 + square(p2, dt * 0.5) * tone.sub;
        // The sine joins after the filter, so its weight does not hang on the cutoff.
        const double fundamental = std::sin(TWO_PI * p1) * tone.sine;
        p1 = wrap(p1 + dt);
        p2 = wrap(p2 + dt * 0.5);
        // The cutoff falls from cutoff + env_amount towards `cutoff`. `env_decay` must be above
        // zero: at t = 0 it would otherwise give 0/0, and the NaN would stay in the filter's state
        // for the rest of the note.
        f.run(osc, tone.cutoff + tone.env_amount * std::exp(-t / tone.env_decay), tone.resonance);
        const double env = adsr(t, seconds(length), 0.003, 0.25, 0.75, release);
        // The drive comes before the envelope, so the amount of saturation does not change as the
        // note fades.
        const double v = soft_clip(f.low + fundamental, tone.drive) * env * gain;
        b.add(at + i, v, v);
    }
}

void pad(Bus& b, long at, long length, double note, double gain, double brightness)
{
    const double release = 0.9;
    const long n = length + long(release * RATE);
    const double detune[3] = {-0.12, 0.0, 0.12};
    const double pans[3] = {-0.8, 0.0, 0.8};
    double ph[3], gl[3], gr[3], dts[3];
    for (int v = 0; v < 3; ++v) {
        // Hashed start phases keep the three saws from starting aligned, which would give each
        // note the same hard peak at its onset.
        ph[v] = hashed_phase(at, note, v);
        dts[v] = midi_hz(note + detune[v]) / RATE;
        pan_gains(pans[v], gl[v], gr[v]);
    }
    Svf fl, fr;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        double l = 0, r = 0;
        for (int v = 0; v < 3; ++v) {
            const double s = saw(ph[v], dts[v]);
            ph[v] = wrap(ph[v] + dts[v]);
            l += s * gl[v];
            r += s * gr[v];
        }
        // A slow 0.3 Hz wave moves the brightness part between 0.7 and 1.0 of its size. At a
        // brightness of 1 the cutoff swings between 3850 and 5200 Hz.
        const double cutoff = 700.0 + brightness * 4500.0 * (0.85 + 0.15 * std::sin(TWO_PI * 0.3 * t));
        fl.run(l, cutoff, 0.15);
        fr.run(r, cutoff, 0.15);
        const double env = adsr(t, seconds(length), 0.35, 0.8, 0.8, release) * gain / 3.0;
        b.add(at + i, fl.low * env, fr.low * env);
    }
}

void pluck(Bus& b, long at, long length, double note, double gain, double cutoff, double pan)
{
    const double release = 0.08;
    const long n = length + long(release * RATE);
    const double dt = midi_hz(note) / RATE;
    double p = 0, pl, pr;
    pan_gains(pan, pl, pr);
    Svf f;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        const double osc = square(p, dt, 0.3) * 0.6 + saw(p, dt) * 0.4;
        p = wrap(p + dt);
        // `cutoff` is how far the filter opens above a floor of 250 Hz. A value of 3000 starts at
        // 3250 Hz and is down to about 1354 Hz after 0.1 s.
        f.run(osc, 250.0 + cutoff * std::exp(-t / 0.1), 0.35);
        const double v = f.low * adsr(t, seconds(length), 0.002, 0.15, 0.35, release) * gain;
        b.add(at + i, v * pl, v * pr);
    }
}

void lead(Bus& b, long at, long length, double note, double gain, double glide_from, const LeadTone& tone)
{
    constexpr int VOICES = 7;
    static const double detune[VOICES] = {-0.21, -0.13, -0.06, 0.0, 0.06, 0.13, 0.21};  // semitones
    static const double level[VOICES] = {0.5, 0.6, 0.75, 0.8, 0.75, 0.6, 0.5};
    // The sides alternate, so each one gets both flat and sharp voices. Sorting them by pitch
    // would make one ear sound flat and the other sharp.
    static const double pans[VOICES] = {-0.85, 0.6, -0.3, 0.0, 0.3, -0.6, 0.85};
    const double release = tone.release;
    const long n = length + long(release * RATE);
    double p[VOICES], ratio[VOICES], gl[VOICES], gr[VOICES];
    for (int v = 0; v < VOICES; ++v) {
        p[v] = hashed_phase(at, note, v);
        // Detune is turned into a frequency ratio once per note. Glide and vibrato then change
        // only the shared step `dt`, and the voices keep their distance in semitones.
        ratio[v] = std::pow(2.0, detune[v] * tone.spread / 12.0);
        pan_gains(pans[v], gl[v], gr[v]);
        gl[v] *= level[v] / 2.5;
        gr[v] *= level[v] / 2.5;
    }
    // The 9 lies outside the voice numbers 0 to 6, so this phase is hashed separately from the
    // saws'.
    double sine = 0, sub = 0, high = hashed_phase(at, note, 9);
    Svf fl, fr, f1l, f1r, f2l, f2r;
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        double pitch = note;
        // The glide is linear in semitones over 60 ms. A `glide_from` of 0 or less switches it
        // off.
        if (glide_from > 0 && t < 0.06) pitch = glide_from + (note - glide_from) * (t / 0.06);
        // The vibrato waits 0.25 s and then grows to full depth by 0.55 s. Since it grows from
        // zero, the pitch does not jump when it sets in. Short notes stay straight.
        const double vib = t > 0.25 ? tone.vibrato * std::min(1.0, (t - 0.25) / 0.3) * std::sin(TWO_PI * 5.5 * t) : 0.0;
        const double dt = midi_hz(pitch + vib) / RATE;
        double l = 0, r = 0;
        for (int v = 0; v < VOICES; ++v) {
            const double d = dt * ratio[v];
            const double s = saw(p[v], d);
            p[v] = wrap(p[v] + d);
            l += s * gl[v];
            r += s * gr[v];
        }
        // The centre: a sine on the fundamental and a soft square an octave down, and
        // for bite a narrow pulse an octave up.
        double centre = std::sin(TWO_PI * sine) * 0.45 + square(sub, dt * 0.5) * 0.12;
        if (tone.pulse > 0) centre += square(high, dt * 2.0, 0.2) * tone.pulse;
        sine = wrap(sine + dt);
        sub = wrap(sub + dt * 0.5);
        high = wrap(high + dt * 2.0);
        const double cutoff = tone.cutoff + tone.env * std::exp(-t / tone.env_decay);
        // The centre goes equally into both sides, so it stays in the middle while the saws spread
        // around it.
        fl.run(l + centre, cutoff, 0.15);
        fr.run(r + centre, cutoff, 0.15);
        double ol = fl.low, orr = fr.low;
        // `vowel` is both the switch and the glide time in seconds; once it has passed, the
        // formants stay at their end points.
        if (tone.vowel > 0) {
            // Two formants gliding from "ee" (300, 2300 Hz) towards "ah" (750, 1200 Hz).
            const double u = std::min(1.0, t / tone.vowel);
            const double f1 = 300.0 + 450.0 * u, f2 = 2300.0 - 1100.0 * u;
            f1l.run(ol, f1, 0.8);
            f1r.run(orr, f1, 0.8);
            f2l.run(ol, f2, 0.8);
            f2r.run(orr, f2, 0.8);
            // The formants run side by side on the low-passed signal. At a resonance of 0.8 each
            // band peaks at 2.5 times its input, so the direct part is cut to a quarter to let
            // them stand out.
            ol = ol * 0.25 + f1l.band * 1.2 + f2l.band * 1.4;
            orr = orr * 0.25 + f1r.band * 1.2 + f2r.band * 1.4;
        }
        const double env = adsr(t, seconds(length), tone.attack, tone.decay, tone.sustain, release) * gain;
        b.add(at + i, ol * env, orr * env);
    }
}

void bell(Bus& b, long at, double note, double gain, double pan, double index0)
{
    const long n = long(2.2 * RATE);
    const double hz = midi_hz(note);
    double pl, pr;
    pan_gains(pan, pl, pr);
    for (long i = 0; i < n; ++i) {
        const double t = seconds(i);
        // The modulation dies faster than the loudness, 0.25 s against 0.55 s, so the bell starts
        // bright and ends close to a plain sine. An `index0` of 0 gives the sine alone.
        const double index = index0 * std::exp(-t / 0.25);
        const double v = std::sin(TWO_PI * wrap(hz * t) + index * std::sin(TWO_PI * wrap(hz * 3.5 * t))) *
                         std::exp(-t / 0.55) * std::min(1.0, t / 0.002) * (1.0 - double(i) / n) * gain;
        b.add(at + i, v * pl, v * pr);
    }
}

namespace {

// A delay line that feeds back into itself through a low-pass. `buf` must be given its length
// before the first run(), because the slot is read without a check.
struct Comb {
    std::vector<float> buf;
    long idx = 0;
    double store = 0;
    double run(double in, double feedback, double damp)
    {
        const double out = buf[idx];
        // Smooths what is fed back, so high frequencies lose more on each round than low ones. The
        // smoothing passes a steady level unchanged, so the decay set by `feedback` holds for the
        // lows.
        store = out * (1.0 - damp) + store * damp;
        buf[idx] = float(in + store * feedback);
        if (++idx >= long(buf.size())) idx = 0;
        return out;
    }
};

// Thickens the echoes: the input passes at once with its sign flipped, followed by repeats one
// buffer length apart, each half the one before. It needs a sized `buf` too.
struct Allpass {
    std::vector<float> buf;
    long idx = 0;
    double run(double in)
    {
        const double held = buf[idx];
        buf[idx] = float(in + held * 0.5);
        if (++idx >= long(buf.size())) idx = 0;
        return held - in;
    }
};

}  // namespace

// Sums the input to mono, filters and delays it, then runs eight combs side by side and four
// allpasses in a row for each channel. It stops at the end of `in`, so the bus needs enough
// silence at its end for the tail to ring out.
void reverb(const Bus& in, Bus& out, double tail_s, double predelay_s, double wet)
{
    static const int comb_len[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int ap_len[4] = {556, 441, 341, 225};
    // The right channel's delays are this many samples longer, which makes the two tails differ
    // although both are fed the same mono signal.
    const int spread = 23;
    const double damp = 0.3;
    Comb cl[8], cr[8];
    Allpass al[4], ar[4];
    double fb_l[8], fb_r[8];
    for (int i = 0; i < 8; ++i) {
        cl[i].buf.assign(comb_len[i], 0.0f);
        cr[i].buf.assign(comb_len[i] + spread, 0.0f);
        // Each comb loses 60 dB over the tail time.
        fb_l[i] = std::pow(10.0, -3.0 * comb_len[i] / (tail_s * RATE));
        fb_r[i] = std::pow(10.0, -3.0 * (comb_len[i] + spread) / (tail_s * RATE));
    }
    for (int i = 0; i < 4; ++i) {
        al[i].buf.assign(ap_len[i], 0.0f);
        ar[i].buf.assign(ap_len[i] + spread, 0.0f);
    }
    // At least one slot, because the loop reads delay[d] even when no predelay is asked for.
    const long pre = std::max(1L, long(predelay_s * RATE));
    std::vector<float> delay(pre, 0.0f);
    long d = 0;
    // The send keeps mud and fizz out of the tail.
    Svf hp[2], lp[2];
    for (long i = 0; i < in.size(); ++i) {
        hp[0].run((double(in.l[i]) + in.r[i]) * 0.015, 250.0, 0.3);
        hp[1].run(hp[0].high, 250.0, 0.3);
        lp[0].run(hp[1].high, 7000.0, 0.3);
        lp[1].run(lp[0].low, 7000.0, 0.3);
        // Read before write, so the value is exactly `pre` samples old.
        const double x = delay[d];
        delay[d] = float(lp[1].low);
        if (++d == pre) d = 0;
        double l = 0, r = 0;
        for (int c = 0; c < 8; ++c) {
            l += cl[c].run(x, fb_l[c], damp);
            r += cr[c].run(x, fb_r[c], damp);
        }
        for (int a = 0; a < 4; ++a) {
            l = al[a].run(l);
            r = ar[a].run(r);
        }
        out.add(i, l * wet, r * wet);
    }
}

// The input enters on the left only and each side feeds the other. With a feedback of 0.5, and
// leaving the tone filter aside, a hit returns on the left at 1, on the right at 0.5, then on the
// left at 0.25. `delay` must be at least 1, and `feedback` below 1 for the echoes to die out.
void ping_pong(const Bus& in, Bus& out, long delay, double feedback, double wet)
{
    const long n = in.size();
    std::vector<float> yl(n, 0.0f), yr(n, 0.0f);
    OnePole tone_l, tone_r;
    for (long i = delay; i < n; ++i) {
        const double m = (double(in.l[i - delay]) + in.r[i - delay]) * 0.5;
        // The low-pass sits inside the loop, so each repeat is duller than the last.
        yl[i] = float(tone_l.low(m + feedback * yr[i - delay], 5000.0));
        yr[i] = float(tone_r.low(feedback * yl[i - delay], 5000.0));
    }
    // Added only after all echoes are worked out, so writing to `out` cannot disturb the input
    // still being read.
    for (long i = 0; i < n; ++i) out.add(i, yl[i] * wet, yr[i] * wet);
}

// Stops at the end of the shorter bus; the rest of a longer `dst` is left as it was.
void mix_into(Bus& dst, const Bus& src, double gain)
{
    for (long i = 0; i < std::min(dst.size(), src.size()); ++i) {
        dst.l[i] += float(src.l[i] * gain);
        dst.r[i] += float(src.r[i] * gain);
    }
}

// `curve` holds one gain per sample, the shape limit() writes to its `gains`. It must cover the
// shorter of the two buses, since its length is not checked.
void mix_into(Bus& dst, const Bus& src, const std::vector<float>& curve, double gain)
{
    for (long i = 0; i < std::min(dst.size(), src.size()); ++i) {
        dst.l[i] += float(src.l[i] * curve[i] * gain);
        dst.r[i] += float(src.r[i] * curve[i] * gain);
    }
}

void peak_eq(Bus& b, double hz, double gain_db, double q)
{
    // The gain at the centre is a², hence the 40 instead of 20: +6 dB gives a = 1.413 and a² =
    // 1.995. At 0 dB both halves of the filter are equal and the signal passes unchanged.
    const double a = std::pow(10.0, gain_db / 40.0), w = TWO_PI * hz / RATE, alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w), a0 = 1.0 + alpha / a;
    const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * c / a0, b2 = (1.0 - alpha * a) / a0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha / a) / a0;
    double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
    for (long i = 0; i < b.size(); ++i) {
        const double xl = b.l[i], xr = b.r[i];
        const double yl = b0 * xl + l1, yr = b0 * xr + r1;
        // l1 must be updated before l2, because it needs the previous sample's l2. The right
        // channel follows the same order.
        l1 = b1 * xl - a1 * yl + l2;
        l2 = b2 * xl - a2 * yl;
        r1 = b1 * xr - a1 * yr + r2;
        r2 = b2 * xr - a2 * yr;
        b.l[i] = float(yl);
        b.r[i] = float(yr);
    }
}

void high_pass(Bus& b, double cutoff)
{
    Svf l[2], r[2];
    for (long i = 0; i < b.size(); ++i) {
        l[0].run(b.l[i], cutoff, 0.3);
        l[1].run(l[0].high, cutoff, 0.3);
        r[0].run(b.r[i], cutoff, 0.3);
        r[1].run(r[0].high, cutoff, 0.3);
        b.l[i] = float(l[1].high);
        b.r[i] = float(r[1].high);
    }
}

void sweep(Bus& b, long from, long to, double hz_from, double hz_to, bool high)
{
    // The range is clamped before the curve is worked out, so a sweep that sticks out of the bus
    // still covers the full span of frequencies inside it.
    from = std::max(0L, from);
    to = std::min(b.size(), to);
    Svf l, r;
    // The filters run in at the first cutoff over what comes before, so the sweep starts
    // without a step.
    for (long i = std::max(0L, from - 2048); i < from; ++i) {
        // Only the filter state matters here; the samples before `from` are left untouched.
        l.run(b.l[i], hz_from, 0.35);
        r.run(b.r[i], hz_from, 0.35);
    }
    for (long i = from; i < to; ++i) {
        // Moves by equal ratios: from 200 to 3200 Hz it passes 800 Hz at the middle. Both
        // frequencies must be above zero. An empty range never gets here, so to - from is not
        // zero.
        const double cutoff = hz_from * std::pow(hz_to / hz_from, double(i - from) / double(to - from));
        l.run(b.l[i], cutoff, 0.35);
        r.run(b.r[i], cutoff, 0.35);
        b.l[i] = float(high ? l.high : l.low);
        b.r[i] = float(high ? r.high : r.low);
    }
}

void compress(Bus& b, double threshold_db, double ratio, double attack_s, double release_s, double makeup_db)
{
    // Turns a time into the share of the gap closed per sample; after `attack_s` about 63 % of a
    // jump has been followed.
    const double att = 1.0 - std::exp(-1.0 / (attack_s * RATE));
    const double rel = 1.0 - std::exp(-1.0 / (release_s * RATE));
    const double makeup = std::pow(10.0, makeup_db / 20.0);
    const double threshold = std::pow(10.0, threshold_db / 20.0);
    double env = 0;
    for (long i = 0; i < b.size(); ++i) {
        // Both channels share one level and one gain, so a loud sound on one side does not shift
        // the stereo image.
        const double level = std::max(std::fabs(double(b.l[i])), std::fabs(double(b.r[i])));
        // Follows rises at the attack rate and falls at the release rate. With the level at twice
        // the threshold and a ratio of 4, the gain before makeup is 2^-0.75, about 0.59, which
        // leaves the output at 1.19 times the threshold.
        env += (level > env ? att : rel) * (level - env);
        // Above the threshold the level grows 1/ratio as fast: gain = (env/threshold)^(1/ratio - 1).
        const double gain = env > threshold ? makeup * std::pow(env / threshold, 1.0 / ratio - 1.0) : makeup;
        b.l[i] = float(b.l[i] * gain);
        b.r[i] = float(b.r[i] * gain);
    }
}

namespace {

// The order of the first five members matters, because k_weighting() fills them by position. The
// coefficients are already divided by a0, and the braces also reset z1 and z2 to zero.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting curve at our sample rate: a high shelf for the
// head's effect, then a high-pass.
void k_weighting(Biquad& shelf, Biquad& hp)
{
    double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
    // The tangent makes up for the frequency warping of the bilinear transform, so the corner
    // lands on f0 at any RATE.
    double k = std::tan(PI * f0 / RATE);
    const double vh = std::pow(10.0, g / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(PI * f0 / RATE);
    a0 = 1.0 + k / q + k * k;
    hp = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// K-weighted power summed over both channels, per 100 ms.
std::vector<double> weighted_power(const Bus& b)
{
    // Filters keep state, so each channel has its own pair.
    Biquad sl, hl, sr, hr;
    k_weighting(sl, hl);
    k_weighting(sr, hr);
    const long step = RATE / 10;
    std::vector<double> power;
    double acc = 0;
    for (long i = 0; i < b.size(); ++i) {
        const double l = hl.run(sl.run(b.l[i])), r = hr.run(sr.run(b.r[i]));
        acc += l * l + r * r;
        // A block is stored only once it is full, so up to 100 ms at the end are not counted and a
        // shorter bus gives an empty list. The values are sums; the callers divide by the number
        // of samples.
        if ((i + 1) % step == 0) {
            power.push_back(acc);
            acc = 0;
        }
    }
    return power;
}

}  // namespace

std::vector<double> loudness_curve(const Bus& b, double window_s)
{
    const std::vector<double> power = weighted_power(b);
    // Rounded to whole 100 ms blocks, at least one: 3 s gives 30 blocks.
    const std::size_t blocks = std::max<std::size_t>(1, std::size_t(std::lround(window_s * 10)));
    std::vector<double> out(power.size());
    double sum = 0;
    for (std::size_t j = 0; j < power.size(); ++j) {
        sum += power[j];
        if (j >= blocks) sum -= power[j - blocks];
        // The first entries average over just the blocks seen so far. Adding and subtracting can
        // leave the running sum slightly below zero after loud passages, which would break the
        // logarithm, hence the max.
        const double z = std::max(0.0, sum) / (double(std::min(j + 1, blocks)) * (RATE / 10));
        out[j] = z > 0 ? -0.691 + 10.0 * std::log10(z) : -INFINITY;
    }
    return out;
}

double loudness_lufs(const Bus& b)
{
    const long step = RATE / 10;  // blocks of 400 ms overlapping by 75 %
    const std::vector<double> power = weighted_power(b);
    std::vector<double> blocks;
    // Starts at 3 because each block needs four stored powers. A bus shorter than 400 ms has no
    // blocks and ends up at minus infinity, as does silence.
    for (std::size_t j = 3; j < power.size(); ++j)
        blocks.push_back((power[j] + power[j - 1] + power[j - 2] + power[j - 3]) / (4.0 * step));
    auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(z); };
    // Averages the power of the blocks above the gate, not their LUFS values. It returns 0 when
    // none passes.
    auto gated_mean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (double z : blocks)
            if (z > 0 && lufs(z) > gate) {
                sum += z;
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    // The first pass finds the mean above -70 LUFS, the second repeats it with a gate 10 below
    // that. A first mean of -14 sets the gate at -24, so quiet passages do not pull the result
    // down.
    const double relative_gate = lufs(gated_mean(-70.0)) - 10.0;
    return lufs(gated_mean(relative_gate));
}

double peak_dbfs(const Bus& b)
{
    double peak = 0;
    for (long i = 0; i < b.size(); ++i) peak = std::max({peak, std::fabs(double(b.l[i])), std::fabs(double(b.r[i]))});
    // The floor makes silence read -240 dB instead of minus infinity. Only the stored samples are
    // looked at, not the waveform between them.
    return 20.0 * std::log10(std::max(peak, 1e-12));
}

// Works in three passes: the gain each sample needs, the lowest need just ahead, and a smoothed
// gain applied to both channels. A non-null `gains` receives the gain used for each sample.
void limit(Bus& b, double ceiling, double lookahead_s, double release_s, std::vector<float>* gains)
{
    const long n = b.size(), la = std::max(1L, long(lookahead_s * RATE));
    if (gains) gains->assign(n, 1.0f);
    std::vector<double> need(n);
    for (long i = 0; i < n; ++i) {
        const double peak = std::max(std::fabs(double(b.l[i])), std::fabs(double(b.r[i])));
        need[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    // Forward minimum over [i, i + la]: the gain must already be down when a peak arrives.
    std::vector<double> ahead(n);
    // Holds indices whose needs increase from front to back, so the front is the window's minimum.
    // Each index enters once and leaves at most once, which keeps the pass linear however long the
    // lookahead is.
    std::deque<long> window;
    for (long i = n - 1; i >= 0; --i) {
        while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
        // Pushed before old entries are dropped from the front, so the window is never empty when
        // front() is read.
        window.push_back(i);
        while (window.front() > i + la) window.pop_front();
        ahead[i] = need[window.front()];
    }
    // Averaging the forward minimum over the past la samples keeps every gain at or
    // below what its own sample needs, and turns the steps into ramps.
    const double rel = 1.0 - std::exp(-1.0 / (release_s * RATE));
    double sum = 0, gain = 1.0;
    for (long i = 0; i < n; ++i) {
        sum += ahead[i];
        // Keeps the last `la` values in the sum. With la = 4 and a need of 0.5 at sample 10, the
        // average runs 0.875, 0.75, 0.625, 0.5 over samples 6 to 9 and is still 0.5 at sample 10.
        if (i >= la) sum -= ahead[i - la];
        const double smooth = sum / double(std::min(i + 1, la));
        // Drops follow the ramp at once, while recovery closes only the share `rel` of the gap to
        // 1 per sample. Taking the minimum means a slow release can lower the gain but never lift
        // it above what the peak allows.
        gain = std::min(smooth, gain + (1.0 - gain) * rel);
        if (gains) (*gains)[i] = float(gain);
        b.l[i] = float(b.l[i] * gain);
        b.r[i] = float(b.r[i] * gain);
    }
}

}  // namespace synth
