// make_music OUT.mp3: composes, renders and encodes the show's track.
//
// 140 beats per minute in 4/4: a bar is exactly 75600 samples at 44.1 kHz, and the
// show's timeline moves in steps of two bars. The piece is a list of sections, one per
// segment of the show, each starting on a downbeat with a crash and a kick where the
// show's flash fires. The last section runs into a triplet fill and one final chord
// at 221.0 s, when the show's last flash fires; its tail rings out past the show's end.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "synth.h"

namespace {

using namespace synth;

constexpr long BAR = 75600;
constexpr long BEAT = BAR / 4;
constexpr long SIXTEENTH = BAR / 16;
constexpr long FINAL_HIT = 128 * BAR + 11 * (BEAT / 3);  // 221000 ms: the last flash
constexpr long TOTAL = long(225.0 * RATE);

// A chord: four pad notes around middle C, voiced to move little from chord to chord.
struct Chord {
    int pad[4];
    int bass;  // between E1 and D#2
};

constexpr Chord Am{{57, 60, 64, 69}, 33}, F{{57, 60, 65, 69}, 29}, C{{55, 60, 64, 67}, 36},
    G{{55, 59, 62, 67}, 31}, Em{{55, 59, 64, 67}, 28}, Dm{{57, 62, 65, 69}, 38}, Bb{{58, 62, 65, 70}, 34},
    E{{56, 59, 64, 68}, 28}, Fmaj7{{53, 57, 60, 64}, 29};

const Chord MAIN[4] = {Am, F, C, G};
const Chord ALT[4] = {Fmaj7, G, Em, Am};
const Chord DARK[4] = {Dm, Am, Bb, E};
const Chord BREAK[4] = {Dm, Bb, F, E};

// Melodies: sixteen eighth notes per chord (two bars); REST is silence, HOLD extends
// the note before.
constexpr int REST = -1, HOLD = -2;
const int MELODY_A[4][16] = {
    {69, REST, 72, REST, 76, HOLD, HOLD, 74, 72, HOLD, HOLD, 71, HOLD, 69, HOLD, HOLD},
    {69, REST, 72, REST, 77, HOLD, HOLD, 76, 72, HOLD, HOLD, HOLD, 69, HOLD, 72, HOLD},
    {67, REST, 72, REST, 76, HOLD, HOLD, 79, 76, HOLD, 74, HOLD, 72, HOLD, HOLD, HOLD},
    {71, REST, 74, REST, 79, HOLD, 77, 76, 74, HOLD, HOLD, HOLD, 71, HOLD, 74, HOLD},
};
const int MELODY_B[4][16] = {
    {81, HOLD, REST, 79, HOLD, REST, 77, HOLD, 76, HOLD, 77, HOLD, 72, HOLD, HOLD, HOLD},
    {79, HOLD, REST, 77, HOLD, REST, 76, HOLD, 74, HOLD, 76, HOLD, 71, HOLD, HOLD, HOLD},
    {76, HOLD, REST, 79, HOLD, REST, 83, HOLD, 81, HOLD, 79, HOLD, 76, HOLD, 74, HOLD},
    {76, HOLD, HOLD, HOLD, 72, HOLD, HOLD, HOLD, 69, HOLD, HOLD, HOLD, REST, REST, REST, REST},
};
const int MELODY_C[4][16] = {
    {74, HOLD, HOLD, 77, HOLD, HOLD, 76, 74, 72, HOLD, 69, HOLD, HOLD, HOLD, REST, REST},
    {72, HOLD, HOLD, 76, HOLD, HOLD, 74, 72, 71, HOLD, 69, HOLD, HOLD, HOLD, REST, REST},
    {70, HOLD, HOLD, 74, HOLD, HOLD, 77, HOLD, 79, HOLD, 77, HOLD, 74, HOLD, HOLD, HOLD},
    {80, HOLD, HOLD, HOLD, 76, HOLD, HOLD, HOLD, 71, HOLD, 74, HOLD, 76, HOLD, HOLD, HOLD},
};

enum Kick { NO_KICK, FOUR, HALF, BROKEN };
enum Snare { NO_SNARE, CLAP, SNARE, BOTH, HALF_SNARE };
enum Hats { NO_HATS, OFFBEAT, SIXTEENTHS, OPEN };
enum Bass { NO_BASS, WHOLE, OFFBEAT_BASS, ROLLING, ACID, DRIVE };
enum Arp { NO_ARP, EIGHTHS, PEDAL, UPDOWN, BELLS };
enum Lead { NO_LEAD, TUNE_A, TUNE_B, TUNE_C, LONG };

// One section per segment of the show, in order; each spans 2, 4 or 8 bars.
struct Section {
    int first_bar, bars, transpose;
    const Chord* chords;  // four chords, each a quarter of the section
    Kick kick;
    Snare snare;
    Hats hats;
    Bass bass;
    Arp arp;
    Lead lead;
    bool harmony;
    int lead_octave;
    double pad_bright;
    int build_bars;  // a snare roll (and riser) over the last bars, into the next section
    double energy;   // the drums' and the bass's level: the opening sections hold back
};

// clang-format off
const Section SECTIONS[] = {
    // Segment 1: stars and the first logo. Four on the floor, a waking arpeggio.
    {2, 8, 0, MAIN, FOUR, NO_SNARE, OFFBEAT, WHOLE, EIGHTHS, NO_LEAD, false, 0, 0.25, 0, 0.6},
    // 2: the second logo. Claps and the offbeat bass come in.
    {10, 8, 0, MAIN, FOUR, CLAP, OFFBEAT, OFFBEAT_BASS, PEDAL, NO_LEAD, false, 0, 0.45, 1, 0.8},
    // 3: wire cube. The first tune over a rolling bass.
    {18, 8, 0, MAIN, FOUR, BOTH, SIXTEENTHS, ROLLING, PEDAL, TUNE_A, false, 0, 0.55, 0, 0.9},
    // 4: line zoom. New chords, the answering tune.
    {26, 8, 0, ALT, FOUR, SNARE, SIXTEENTHS, OFFBEAT_BASS, UPDOWN, TUNE_B, false, 0, 0.5, 0, 0.9},
    // 5: dot cube. Dark chords and an acid line, into the break.
    {34, 8, 0, DARK, FOUR, CLAP, SIXTEENTHS, ACID, NO_ARP, NO_LEAD, false, 0, 0.3, 2, 0.95},
    // 6: the face. Four bars of break: bells, long notes, no beat.
    {42, 4, 0, BREAK, NO_KICK, NO_SNARE, NO_HATS, WHOLE, BELLS, LONG, false, 0, 0.7, 1, 1.0},
    // 7: cube with stars. The drop: the first tune in thirds.
    {46, 8, 0, MAIN, FOUR, BOTH, OPEN, ROLLING, UPDOWN, TUNE_A, true, 0, 0.75, 0, 1.0},
    // 8: triangle tunnel. Octave bass, answering tune in thirds.
    {54, 8, 0, ALT, FOUR, BOTH, SIXTEENTHS, DRIVE, UPDOWN, TUNE_B, true, 0, 0.6, 0, 1.0},
    // 9: six cubes. Half time, dark tune, toms.
    {62, 8, 0, DARK, HALF, HALF_SNARE, SIXTEENTHS, WHOLE, NO_ARP, TUNE_C, false, 0, 0.5, 0, 0.95},
    // 10: dot sphere. A breather: bells over pads, no kick.
    {70, 8, 0, MAIN, NO_KICK, NO_SNARE, OFFBEAT, WHOLE, BELLS, NO_LEAD, false, 0, 0.9, 2, 0.8},
    // 11: square tunnel. Back in with acid and the pedal arpeggio.
    {78, 8, 0, ALT, FOUR, CLAP, OPEN, ACID, PEDAL, NO_LEAD, false, 0, 0.5, 0, 1.0},
    // 12: sphere chain. The first tune an octave up over claps and the offbeat bass.
    {86, 8, 0, MAIN, FOUR, CLAP, OPEN, OFFBEAT_BASS, PEDAL, TUNE_A, false, 12, 0.7, 1, 1.0},
    // 13: sphere rays. Up a whole tone, broken beat.
    {94, 8, 2, MAIN, BROKEN, SNARE, SIXTEENTHS, DRIVE, PEDAL, TUNE_A, true, 0, 0.7, 0, 1.0},
    // 14: balls zoom.
    {102, 8, 2, ALT, FOUR, BOTH, OPEN, ROLLING, UPDOWN, TUNE_B, true, 0, 0.7, 0, 1.0},
    // 15: linked spheres. Everything dark and driving, building into the finale.
    {110, 8, 2, DARK, FOUR, BOTH, SIXTEENTHS, ACID, PEDAL, TUNE_C, true, 0, 0.6, 2, 1.0},
    // 16: the end picture. The anthem, then the way out (written out below).
    {118, 8, 2, MAIN, FOUR, BOTH, OPEN, ROLLING, PEDAL, TUNE_A, true, 0, 1.0, 0, 1.0},
};
// clang-format on

struct Buses {
    Bus kick{TOTAL}, drums{TOTAL}, bass{TOTAL}, pad{TOTAL}, arp{TOTAL}, lead{TOTAL}, fx{TOTAL};
    std::vector<long> kicks;  // where kicks land, for the side-chain
};

std::uint32_t seed_for(long at, int salt) { return std::uint32_t(at) * 2654435761u + std::uint32_t(salt) * 97u + 1u; }

void add_kick(Buses& m, long at, double gain)
{
    kick(m.kick, at, gain);
    m.kicks.push_back(at);
}

// The note of the chord nearest below `note`, at least a minor third down.
int harmony_below(const Chord& c, int transpose, int note)
{
    int best = note - 3;
    for (int oct = -24; oct <= 24; oct += 12)
        for (int p : c.pad) {
            const int q = p + transpose + oct;
            if (q <= note - 3 && (best == note - 3 || q > best)) best = q;
        }
    return best;
}

void play_drums(Buses& m, const Section& s, int bar_in, long bar_at)
{
    const bool last_bars = bar_in >= s.bars - s.build_bars;
    for (int st = 0; st < 16; ++st) {
        const long at = bar_at + st * SIXTEENTH;
        const std::uint32_t seed = seed_for(at, st);
        bool k = false;
        switch (s.kick) {
        case FOUR: k = st % 4 == 0; break;
        case HALF: k = st == 0 || st == 10; break;
        case BROKEN: k = st == 0 || st == 6 || st == 10 || (bar_in % 2 == 1 && st == 14); break;
        case NO_KICK: break;
        }
        // The section's first downbeat is the segment's mark: always at full strength.
        if (k) add_kick(m, at, bar_in == 0 && st == 0 ? 0.95 : (st == 0 ? 0.95 : 0.9) * s.energy);
        const bool backbeat = st == 4 || st == 12;
        if (!(last_bars && s.build_bars > 0)) {
            if ((s.snare == CLAP || s.snare == BOTH) && backbeat) clap(m.drums, at, 0.5 * s.energy, seed);
            if ((s.snare == SNARE || s.snare == BOTH) && backbeat) snare(m.drums, at, 0.5 * s.energy, seed + 1);
            if (s.snare == HALF_SNARE && st == 8) {
                snare(m.drums, at, 0.6, seed);
                clap(m.drums, at, 0.35, seed + 2);
            }
        }
        const double hat_pan = st % 2 ? 0.3 : -0.2;
        switch (s.hats) {
        case OFFBEAT:
            if (st % 4 == 2) hat(m.drums, at, 0.35, false, hat_pan, seed);
            break;
        case SIXTEENTHS:
            hat(m.drums, at, st % 4 == 2 ? 0.4 : (st % 2 ? 0.16 : 0.24), false, hat_pan, seed);
            break;
        case OPEN:
            if (st % 4 == 2) hat(m.drums, at, 0.3, true, 0.15, seed);
            else if (st % 2) hat(m.drums, at, 0.15, false, hat_pan, seed);
            break;
        case NO_HATS: break;
        }
        if (s.snare == HALF_SNARE && (st == 14 || st == 15) && bar_in % 2 == 1)
            tom(m.drums, at, 0.5, st == 14 ? 130.0 : 98.0, st == 14 ? 0.4 : -0.4);
    }
    // The build: a roll that tightens from eighths to sixteenths and swells.
    if (last_bars && s.build_bars > 0) {
        const int left = s.bars - bar_in;  // bars to go, 1 in the last
        for (int st = 0; st < 16; ++st) {
            if ((left > 1 && st % 2) || (left == 1 && st == 15)) continue;  // a breath before the downbeat
            const double u = (double(s.build_bars - left) * 16 + st) / (s.build_bars * 16.0);
            const long at = bar_at + st * SIXTEENTH;
            snare(m.drums, at, 0.18 + 0.4 * u, seed_for(at, 7));
        }
        if (bar_in == s.bars - s.build_bars)
            riser(m.fx, bar_at, s.build_bars * BAR, 0.5, seed_for(bar_at, 3));
    }
}

void play_bass(Buses& m, const Section& s, const Chord& c, int bar_in, long bar_at, long chord_len)
{
    const double root = c.bass + s.transpose;
    const double level = s.energy;
    BassTone tone;
    switch (s.bass) {
    case WHOLE:
        if ((bar_in * BAR) % chord_len == 0)
            bass(m.bass, bar_at, std::min(chord_len, 2 * BAR) - SIXTEENTH, root + 12, 0.55 * level, {250, 300, 0.3, 0.2, 1.2});
        break;
    case OFFBEAT_BASS:
        for (int st = 2; st < 16; st += 4) bass(m.bass, bar_at + st * SIXTEENTH, 2 * SIXTEENTH - 400, root + 12, 0.5 * level, tone);
        break;
    case ROLLING:
        for (int st = 0; st < 16; ++st)
            if (st % 4) bass(m.bass, bar_at + st * SIXTEENTH, SIXTEENTH - 300, root + 12, 0.5 * level, tone);
        break;
    case DRIVE:
        for (int st = 0; st < 16; st += 2)
            bass(m.bass, bar_at + st * SIXTEENTH, 2 * SIXTEENTH - 500, root + (st % 4 ? 24 : 12), 0.45 * level, tone);
        break;
    case ACID: {
        // A sixteenth line with octave jumps; the filter opens over the section.
        static const int notes[16] = {0, 0, 12, 0, 0, 12, 0, 7, 0, 0, 12, 0, 7, 12, 0, 19};
        static const bool on[16] = {1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1};
        const double open = double(bar_in) / s.bars;
        for (int st = 0; st < 16; ++st) {
            if (!on[st]) continue;
            const bool accent = st % 4 == 0 || st == 7;
            BassTone acid{180 + 500 * open, accent ? 2600.0 : 1300.0, 0.09, 0.78, 2.2};
            bass(m.bass, bar_at + st * SIXTEENTH, SIXTEENTH - 200, root + 12 + notes[st], (accent ? 0.48 : 0.38) * level, acid);
        }
        break;
    }
    case NO_BASS: break;
    }
}

void play_arp(Buses& m, const Section& s, const Chord& c, int bar_in, long bar_at)
{
    int tones[8];
    for (int i = 0; i < 4; ++i) {
        tones[i] = c.pad[i] + s.transpose + 12;
        tones[i + 4] = tones[i] + 12;
    }
    // The filter opens across the section, so each section breathes on its own.
    const double open = (bar_in + 1.0) / s.bars;
    switch (s.arp) {
    case EIGHTHS:
        for (int st = 0; st < 8; ++st) {
            static const int idx[8] = {0, 1, 2, 3, 4, 3, 2, 1};
            pluck(m.arp, bar_at + st * 2 * SIXTEENTH, 2 * SIXTEENTH, tones[idx[st]] - 12, 0.5, 600 + 2500 * open,
                  st % 2 ? 0.5 : -0.5);
        }
        break;
    case PEDAL:
        for (int st = 0; st < 16; ++st) {
            static const int idx[16] = {0, 4, 2, 4, 1, 4, 2, 4, 0, 4, 2, 4, 3, 4, 2, 4};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[st]], 0.4, 1200 + 2800 * open,
                  st % 2 ? 0.45 : -0.45);
        }
        break;
    case UPDOWN:
        for (int st = 0; st < 16; ++st) {
            static const int idx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[st]] - 12, 0.4, 1500 + 2500 * open,
                  std::sin(st * 0.8) * 0.6);
        }
        break;
    case BELLS:
        for (int st = 0; st < 8; ++st) {
            static const int idx[8] = {4, 2, 5, 3, 6, 2, 7, 1};
            bell(m.arp, bar_at + st * 2 * SIXTEENTH + (st % 2 ? 300 : 0), tones[idx[st]], st % 2 ? 0.22 : 0.3,
                 st % 2 ? 0.6 : -0.6);
        }
        break;
    case NO_ARP: break;
    }
}

void play_tune(Buses& m, const Section& s, const int (*tune)[16], long first_at, int chord_count, int bars_each)
{
    const long eighth = 2 * SIXTEENTH;
    const int per_chord = 16 * bars_each / 2;  // eighths that one chord spans
    int prev_note = 0;
    long prev_end = -1;
    for (int ci = 0; ci < chord_count; ++ci) {
        for (int e = 0; e < 16 && e < per_chord; ++e) {
            const int n = tune[ci][e];
            if (n < 0) continue;
            int len = 1;
            while (e + len < 16 && tune[ci][e + len] == HOLD) ++len;
            const long at = first_at + (long(ci) * per_chord + e) * eighth;
            const long length = len * eighth - 600;
            const int note = n + s.transpose + s.lead_octave;
            // Slide only into a step from a note just held: leaps and fresh phrases land clean.
            const bool slide = prev_note && at - prev_end < 700 && std::abs(note - prev_note) <= 2;
            const double glide = slide ? prev_note : 0.0;
            lead(m.lead, at, length, note, 0.42, glide);
            if (s.harmony) lead(m.lead, at, length, harmony_below(s.chords[ci], s.transpose, note), 0.26, 0.0);
            prev_note = note;
            prev_end = at + length;
        }
    }
}

void play_section(Buses& m, const Section& s)
{
    const long first = s.first_bar * BAR;
    const long chord_len = s.bars * BAR / 4;
    // The segment's mark: a crash and a kick on its downbeat, whatever the pattern.
    crash(m.fx, first, 0.5, seed_for(first, 1));
    if (s.kick == NO_KICK) add_kick(m, first, 0.95);
    for (int bar = 0; bar < s.bars; ++bar) {
        const long bar_at = first + bar * BAR;
        const Chord& c = s.chords[(bar * BAR) / chord_len];
        play_drums(m, s, bar, bar_at);
        play_bass(m, s, c, bar, bar_at, chord_len);
        play_arp(m, s, c, bar, bar_at);
    }
    for (int ci = 0; ci < 4; ++ci)
        for (int p : s.chords[ci].pad)
            pad(m.pad, first + ci * chord_len, chord_len - 800, p + s.transpose, 0.5, s.pad_bright);
    switch (s.lead) {
    case TUNE_A: play_tune(m, s, MELODY_A, first, 4, s.bars / 4); break;
    case TUNE_B: play_tune(m, s, MELODY_B, first, 4, s.bars / 4); break;
    case TUNE_C: play_tune(m, s, MELODY_C, first, 4, s.bars / 4); break;
    case LONG:
        for (int ci = 0; ci < 4; ++ci)
            lead(m.lead, first + ci * chord_len, chord_len - 2000, s.chords[ci].pad[3] + s.transpose + 12, 0.32, 0.0);
        break;
    case NO_LEAD: break;
    }
}

// Two bars of opening: a pad swelling under a riser, bells counting in.
void play_opening(Buses& m)
{
    for (int p : Am.pad) pad(m.pad, 0, 2 * BAR - 800, p, 0.45, 0.2);
    bass(m.bass, 0, 2 * BAR - SIXTEENTH, Am.bass + 12, 0.4, {200, 150, 0.3, 0.1, 1.1});
    riser(m.fx, 0, 2 * BAR, 0.55, 11);
    for (int q = 0; q < 8; ++q) bell(m.arp, q * BEAT, Am.pad[q % 4] + 12, 0.1 + 0.02 * q, q % 2 ? 0.5 : -0.5);
}

// After the anthem's eight bars: two bars lifting through the fourth and fifth chords,
// then a triplet fill into one last chord on the final flash.
void play_ending(Buses& m, const Section& s)
{
    const int t = s.transpose;
    const Chord turn[2] = {F, G};
    for (int b = 0; b < 2; ++b) {
        const long bar_at = (126 + b) * BAR;
        Section lift = s;
        lift.build_bars = b == 1 ? 1 : 0;
        lift.bars = 2;
        play_drums(m, lift, b, bar_at);
        play_bass(m, lift, turn[b], b, bar_at, BAR);
        play_arp(m, lift, turn[b], b, bar_at);
        for (int p : turn[b].pad) pad(m.pad, bar_at, BAR - 800, p + t, 0.5, 1.0);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[3] + t + 12, 0.4, 0.0);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[1] + t + 12, 0.25, 0.0);
    }
    // Bar 128: the fifth chord held, toms falling in triplet eighths.
    const long bar_at = 128 * BAR, triplet = BEAT / 3;
    for (int p : G.pad) pad(m.pad, bar_at, FINAL_HIT - bar_at - 400, p + t, 0.5, 1.0);
    bass(m.bass, bar_at, FINAL_HIT - bar_at - 400, G.bass + t + 12, 0.5, {300, 600, 0.2, 0.3, 1.5});
    lead(m.lead, bar_at, FINAL_HIT - bar_at - 800, G.pad[2] + t + 12, 0.38, 0.0);
    add_kick(m, bar_at, 0.95);
    crash(m.fx, bar_at, 0.3, 77);
    for (int i = 0; i < 11; ++i) {
        const long at = bar_at + i * triplet;
        tom(m.drums, at, 0.35 + 0.03 * i, 190.0 - 9.0 * i, std::sin(i * 1.3) * 0.5);
        if (i >= 6) snare(m.drums, at, 0.2 + 0.05 * i, seed_for(at, 9));
    }
    // The final chord: C major in the home key's terms, lifted with the rest.
    const long hit = FINAL_HIT, ring = long(1.5 * RATE);
    add_kick(m, hit, 1.0);
    crash(m.fx, hit, 0.65, 1234);
    crash(m.fx, hit, 0.35, 4321);
    snare(m.drums, hit, 0.6, 99);
    for (int p : {48, 55, 60, 64, 67, 72}) pad(m.pad, hit, ring, p + t, 0.5, 0.8);
    bass(m.bass, hit, ring, 24 + t + 12, 0.6, {160, 500, 0.25, 0.2, 1.3});
    lead(m.lead, hit, long(1.2 * RATE), 76 + t, 0.4, 0.0);
    lead(m.lead, hit, long(1.2 * RATE), 72 + t, 0.3, 0.0);
    for (int i = 0; i < 4; ++i) bell(m.arp, hit + i * triplet, 84 + t - 5 * i + (i == 3 ? 1 : 0), 0.25, i % 2 ? 0.6 : -0.6);
}

// How far each bus ducks under the kick: 1 is no ducking.
std::vector<float> side_chain(const std::vector<long>& kicks, double depth, double recover_s)
{
    std::vector<float> curve(TOTAL, 1.0f);
    std::vector<long> sorted = kicks;
    std::sort(sorted.begin(), sorted.end());
    const long span = long(recover_s * 5 * RATE);
    for (long k : sorted)
        for (long i = k; i < std::min(TOTAL, k + span); ++i) {
            const double t = double(i - k) / RATE;
            const double attack = std::min(1.0, t / 0.004);
            const double duck = 1.0 - depth * attack * std::exp(-t / recover_s);
            curve[i] = std::min(curve[i], float(duck));
        }
    return curve;
}

Bus render()
{
    Buses m;
    play_opening(m);
    for (const Section& s : SECTIONS) play_section(m, s);
    play_ending(m, SECTIONS[sizeof SECTIONS / sizeof SECTIONS[0] - 1]);

    const std::vector<float> duck_deep = side_chain(m.kicks, 0.75, 0.11);
    const std::vector<float> duck_soft = side_chain(m.kicks, 0.45, 0.09);

    Bus mix(TOTAL), verb_send(TOTAL), delay_send(TOTAL);
    mix_into(mix, m.kick, 0.75);
    mix_into(mix, m.drums, 1.1);
    mix_into(mix, m.bass, duck_deep, 0.7);
    mix_into(mix, m.pad, duck_deep, 0.6);
    mix_into(mix, m.arp, duck_soft, 0.75);
    mix_into(mix, m.lead, duck_soft, 0.6);
    mix_into(mix, m.fx, 0.6);
    mix_into(verb_send, m.pad, duck_soft, 0.35);
    mix_into(verb_send, m.lead, 0.35);
    mix_into(verb_send, m.arp, 0.45);
    mix_into(verb_send, m.drums, 0.18);
    mix_into(verb_send, m.fx, 0.2);
    mix_into(delay_send, m.lead, 0.3);
    mix_into(delay_send, m.arp, 0.2);
    reverb(verb_send, mix, 0.8, 0.35, 0.9);
    ping_pong(delay_send, mix, 3 * SIXTEENTH, 0.4, 0.6);

    // Remove DC and rumble, then fade the very end of the tail to silence.
    OnePole dc_l, dc_r;
    for (long i = 0; i < TOTAL; ++i) {
        mix.l[i] = float(dc_l.high(mix.l[i], 22.0));
        mix.r[i] = float(dc_r.high(mix.r[i], 22.0));
    }
    const long fade = long(0.8 * RATE);
    for (long i = TOTAL - fade; i < TOTAL; ++i) {
        const double g = double(TOTAL - i) / fade;
        mix.l[i] = float(mix.l[i] * g * g);
        mix.r[i] = float(mix.r[i] * g * g);
    }
    return mix;
}

// Brings the programme to the target loudness under a peak ceiling. Limiting lowers
// the loudness a little, so the gain is corrected and the limiter run again once.
void master(Bus& mix, double target_lufs, double ceiling_db)
{
    const double ceiling = std::pow(10.0, ceiling_db / 20.0);
    const Bus dry = mix;
    double gain_db = target_lufs - loudness_lufs(mix);
    for (int pass = 0; pass < 3; ++pass) {
        mix = dry;
        const double g = std::pow(10.0, gain_db / 20.0);
        for (long i = 0; i < mix.size(); ++i) {
            mix.l[i] = float(mix.l[i] * g);
            mix.r[i] = float(mix.r[i] * g);
        }
        const double before = peak_dbfs(mix);
        limit(mix, ceiling, 0.004, 0.12);
        const double got = loudness_lufs(mix);
        std::printf("master pass %d: gain %+.2f dB, peaks %.2f dBFS limited to %.2f, %.2f LUFS\n", pass + 1,
                    gain_db, before, peak_dbfs(mix), got);
        if (std::fabs(got - target_lufs) < 0.1) break;
        gain_db += target_lufs - got;
    }
}

bool encode(const Bus& mix, const char* path)
{
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, RATE);
    lame_set_out_samplerate(gf, RATE);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 256);
    lame_set_quality(gf, 2);
    // The info frame tells decoders the encoder delay and padding, so they trim both and
    // the first decoded sample is the first rendered one: the beats stay on the timeline.
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        std::fprintf(stderr, "make_music: the encoder refused its settings\n");
        lame_close(gf);
        return false;
    }
    std::vector<unsigned char> out;
    const int chunk = 8192;
    std::vector<unsigned char> buf(std::size_t(1.25 * chunk + 7200));
    for (long i = 0; i < mix.size(); i += chunk) {
        const int n = int(std::min<long>(chunk, mix.size() - i));
        const int got = lame_encode_buffer_ieee_float(gf, &mix.l[i], &mix.r[i], n, buf.data(), int(buf.size()));
        if (got < 0) {
            std::fprintf(stderr, "make_music: encoding failed (%d)\n", got);
            lame_close(gf);
            return false;
        }
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    const int tail = lame_encode_flush(gf, buf.data(), int(buf.size()));
    if (tail > 0) out.insert(out.end(), buf.begin(), buf.begin() + tail);
    // The encoder left room for the info frame at the start; fill it in now.
    unsigned char tag[4096];
    const std::size_t tag_size = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (tag_size > 0 && tag_size <= out.size()) std::copy(tag, tag + tag_size, out.begin());
    lame_close(gf);

    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "make_music: cannot write %s\n", path);
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUT.mp3\n");
        return 2;
    }
    Bus mix = render();
    // The ceiling leaves room for the overshoot that encoding adds to the peaks.
    master(mix, -14.0, -2.3);
    if (!encode(mix, argv[1])) return 1;
    std::printf("wrote %s (%.1f s)\n", argv[1], double(TOTAL) / RATE);
    return 0;
}
