// make_music OUT.mp3: composes, renders and encodes the show's track.
// make_music --stem NAME OUT.wav: writes one part of the mix, before mastering, as it
// sits in the mix (kick, drums, bass, pad, arp, lead, fx, verb, delay or mix); for
// measuring, not for the show.
//
// 140 beats per minute in 4/4: a bar is exactly 75600 samples at 44.1 kHz, and the
// show's timeline moves in steps of two bars. The piece is a list of sections, one per
// segment of the show, each starting on a downbeat where the show's flash fires, with
// a kick, a sub drop and a crash. The home key is A minor; the finale lifts to B minor.
// The last section runs into a triplet fill and one final chord at 221.0 s, when the
// show's last flash fires; it rings out and is silent before the show ends at 222.2 s.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "synth.h"

namespace {

using namespace synth;

constexpr long BAR = 75600;
constexpr long BEAT = BAR / 4;
constexpr long SIXTEENTH = BAR / 16;
constexpr long FINAL_HIT = 128 * BAR + 11 * (BEAT / 3);  // 221000 ms: the last flash
constexpr long SILENT_FROM = long(222.05 * RATE);         // the final chord has faded by here
constexpr long TOTAL = long(223.0 * RATE);

// A chord: four pad notes around middle C, voiced to move little from chord to chord.
struct Chord {
    int pad[4];
    int bass;  // between E1 and D#2
};

constexpr Chord Am{{57, 60, 64, 69}, 33}, F{{57, 60, 65, 69}, 29}, C{{55, 60, 64, 67}, 36},
    G{{55, 59, 62, 67}, 31}, Em{{55, 59, 64, 67}, 28}, Dm{{57, 62, 65, 69}, 38}, Bb{{58, 62, 65, 70}, 34},
    E{{56, 59, 64, 68}, 28}, Fmaj7{{53, 57, 60, 64}, 29}, Fs{{58, 61, 66, 70}, 30};

const Chord MAIN[4] = {Am, F, C, G};
const Chord ALT[4] = {Fmaj7, G, Em, Am};
const Chord DARK[4] = {Dm, Am, Bb, E};
const Chord BREAK[4] = {Dm, Bb, F, E};
// The dark chords turned towards B minor: the last one is its dominant.
const Chord PIVOT[4] = {Dm, Am, Bb, Fs};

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
// The finale's counter-line over the main chords: quarter notes above the tune, moving
// where it holds and holding where it moves.
const int COUNTER[4][16] = {
    {88, HOLD, 84, HOLD, 83, HOLD, 84, HOLD, 81, HOLD, HOLD, HOLD, 76, HOLD, 79, HOLD},
    {84, HOLD, 81, HOLD, 77, HOLD, 81, HOLD, 84, HOLD, HOLD, HOLD, 86, HOLD, 84, HOLD},
    {79, HOLD, 84, HOLD, 88, HOLD, 86, HOLD, 84, HOLD, HOLD, HOLD, 79, HOLD, 84, HOLD},
    {86, HOLD, 83, HOLD, 79, HOLD, 83, HOLD, 86, HOLD, HOLD, HOLD, 83, HOLD, 81, HOLD},
};

enum Kick { NO_KICK, FOUR, HALF, BROKEN };
enum Snare { NO_SNARE, CLAP, SNARE, BOTH, HALF_SNARE };
enum Hats { NO_HATS, OFFBEAT, SIXTEENTHS, OPEN };
enum Bass { NO_BASS, WHOLE, OFFBEAT_BASS, ROLLING, ACID, DRIVE };
enum Arp { NO_ARP, EIGHTHS, PEDAL, UPDOWN, BELLS };
enum Lead { NO_LEAD, TUNE_A, TUNE_B, TUNE_C, LONG };
enum Fill { SNARE_FILL, TOM_FILL, STUTTER_FILL };

// One section per segment of the show, in order; each spans 4 or 8 bars.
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
    int build_bars;  // a snare roll, a riser and a rising high-pass over the last bars
    Fill fill;       // the last bar's fill when there is no build
    double energy;   // the drums' and the bass's level: the opening sections hold back
    double pad_level;
    bool doubled = false;  // the tune an octave up as well, and the counter-line
};

// clang-format off
const Section SECTIONS[] = {
    // Segment 1: stars and the first logo. Four on the floor, a waking arpeggio.
    {2, 8, 0, MAIN, FOUR, NO_SNARE, OFFBEAT, WHOLE, EIGHTHS, NO_LEAD, false, 0, 0.25, 0, SNARE_FILL, 0.6, 0.8},
    // 2: the second logo. Claps and the offbeat bass come in.
    {10, 8, 0, MAIN, FOUR, CLAP, OFFBEAT, OFFBEAT_BASS, PEDAL, NO_LEAD, false, 0, 0.45, 1, SNARE_FILL, 0.8, 0.9},
    // 3: wire cube. The first tune over a rolling bass.
    {18, 8, 0, MAIN, FOUR, BOTH, SIXTEENTHS, ROLLING, PEDAL, TUNE_A, false, 0, 0.55, 0, TOM_FILL, 0.9, 1.0},
    // 4: line zoom. New chords, the answering tune.
    {26, 8, 0, ALT, FOUR, SNARE, SIXTEENTHS, OFFBEAT_BASS, UPDOWN, TUNE_B, false, 0, 0.5, 0, STUTTER_FILL, 0.9, 1.0},
    // 5: dot cube. Dark chords and an acid line, into the break.
    {34, 8, 0, DARK, FOUR, CLAP, SIXTEENTHS, ACID, NO_ARP, NO_LEAD, false, 0, 0.3, 2, SNARE_FILL, 0.95, 1.0},
    // 6: the face. Four bars of break: bells and long notes, no beat, then one beat of silence.
    {42, 4, 0, BREAK, NO_KICK, NO_SNARE, NO_HATS, WHOLE, BELLS, LONG, false, 0, 0.7, 1, SNARE_FILL, 0.45, 0.45},
    // 7: cube with stars. The drop: the first tune in thirds.
    {46, 8, 0, MAIN, FOUR, BOTH, OPEN, ROLLING, UPDOWN, TUNE_A, true, 0, 0.75, 0, TOM_FILL, 1.0, 1.0},
    // 8: triangle tunnel. Octave bass, answering tune in thirds.
    {54, 8, 0, ALT, FOUR, BOTH, SIXTEENTHS, DRIVE, UPDOWN, TUNE_B, true, 0, 0.6, 0, STUTTER_FILL, 1.0, 1.0},
    // 9: six cubes. Half time, dark tune, toms.
    {62, 8, 0, DARK, HALF, HALF_SNARE, SIXTEENTHS, WHOLE, NO_ARP, TUNE_C, false, 0, 0.5, 0, TOM_FILL, 0.95, 1.0},
    // 10: dot sphere. A breather: bells over pads, no kick.
    {70, 8, 0, MAIN, NO_KICK, NO_SNARE, OFFBEAT, WHOLE, BELLS, NO_LEAD, false, 0, 0.9, 2, SNARE_FILL, 0.45, 0.45},
    // 11: square tunnel. Back in with acid and the pedal arpeggio.
    {78, 8, 0, ALT, FOUR, CLAP, OPEN, ACID, PEDAL, NO_LEAD, false, 0, 0.5, 0, SNARE_FILL, 1.0, 1.0},
    // 12: sphere chain. The first tune an octave up over claps and the offbeat bass.
    {86, 8, 0, MAIN, FOUR, CLAP, OPEN, OFFBEAT_BASS, PEDAL, TUNE_A, false, 12, 0.7, 1, SNARE_FILL, 1.0, 1.0},
    // 13: sphere rays. Broken beat under the tune in thirds.
    {94, 8, 0, MAIN, BROKEN, SNARE, SIXTEENTHS, DRIVE, PEDAL, TUNE_A, true, 0, 0.7, 0, STUTTER_FILL, 1.0, 1.0},
    // 14: balls zoom.
    {102, 8, 0, ALT, FOUR, BOTH, OPEN, ROLLING, UPDOWN, TUNE_B, true, 0, 0.7, 0, TOM_FILL, 1.0, 1.0},
    // 15: linked spheres. Dark and driving, turning to B minor's dominant, into a beat of silence.
    {110, 8, 0, PIVOT, FOUR, BOTH, SIXTEENTHS, ACID, PEDAL, TUNE_C, true, 0, 0.6, 2, SNARE_FILL, 1.0, 1.0},
    // 16: the end picture. The anthem in B minor, doubled an octave up, with the
    // counter-line: the fullest section. Then the way out.
    {118, 8, 2, MAIN, FOUR, BOTH, OPEN, ROLLING, PEDAL, TUNE_A, true, 0, 1.0, 0, SNARE_FILL, 1.05, 1.2, true},
};
// clang-format on
constexpr int FINALE = sizeof SECTIONS / sizeof SECTIONS[0] - 1;

struct Buses {
    Bus kick{TOTAL}, drums{TOTAL}, bass{TOTAL}, pad{TOTAL}, arp{TOTAL}, lead{TOTAL}, fx{TOTAL};
    std::vector<long> kicks;  // where kicks land, for the side-chain
    struct Span {
        long from, to;
    };
    std::vector<Span> builds;   // where the high-pass rises on the melodic parts
    std::vector<Span> silences; // where the whole mix stops before a drop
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

// Where a bar sits in its section: the grooves run over two bars, change from bar five,
// and the section's last eighth is left empty before the next segment's mark.
struct Place {
    int bar;
    bool second;  // the second bar of a two-bar groove
    bool lift;    // the second half of the section
    bool last;
    bool building;
    int steps;    // sixteenths the groove plays in this bar
};

Place place(const Section& s, int bar_in)
{
    Place p;
    p.bar = bar_in;
    p.second = bar_in % 2 == 1;
    p.lift = bar_in >= s.bars / 2;
    p.last = bar_in == s.bars - 1;
    p.building = s.build_bars > 0 && bar_in >= s.bars - s.build_bars;
    p.steps = p.last ? 14 : 16;
    return p;
}

void play_fill(Buses& m, const Section& s, long bar_at)
{
    const double e = s.energy;
    auto at = [&](int st) { return bar_at + st * SIXTEENTH; };
    switch (s.fill) {
    case SNARE_FILL:
        for (int st : {8, 10, 11, 12, 13}) snare(m.drums, at(st), (0.3 + 0.04 * st - 0.32) * e + 0.1, seed_for(at(st), 5));
        clap(m.drums, at(12), 0.4 * e, seed_for(at(12), 6));
        break;
    case TOM_FILL:
        for (int st = 8; st < 14; ++st)
            tom(m.drums, at(st), 0.45 * e, 210.0 - 20.0 * (st - 8), 0.5 - 0.2 * (st - 8));
        break;
    case STUTTER_FILL:
        add_kick(m, at(10), 0.8 * e);
        add_kick(m, at(11), 0.7 * e);
        for (int st : {12, 13}) snare(m.drums, at(st), 0.45 * e, seed_for(at(st), 8));
        hat(m.drums, at(13), 0.4, true, 0.3, seed_for(at(13), 9));
        break;
    }
}

void play_drums(Buses& m, const Section& s, const Place& p, long bar_at)
{
    const bool filling = p.last && !p.building;
    for (int st = 0; st < p.steps; ++st) {
        const long at = bar_at + st * SIXTEENTH;
        const std::uint32_t seed = seed_for(at, st);
        const bool in_fill = filling && st >= 8;
        bool k = false;
        double k_gain = st == 0 ? 0.95 : 0.9;
        switch (s.kick) {
        case FOUR:
            k = st % 4 == 0;
            // The second half skips into every other bar.
            if (p.lift && p.second && st == 14) {
                k = true;
                k_gain = 0.55;
            }
            break;
        case HALF: k = st == 0 || st == 10 || (p.second && st == 7); break;
        case BROKEN: k = st == 0 || st == 6 || st == 10 || (p.second && st == 14); break;
        case NO_KICK: break;
        }
        if (in_fill && st != 8) k = false;
        // The section's first downbeat is the segment's mark: always at full strength.
        if (k && !(p.bar == 0 && st == 0)) add_kick(m, at, k_gain * s.energy);
        const bool backbeat = st == 4 || st == 12;
        if (!p.building && !in_fill) {
            if ((s.snare == CLAP || s.snare == BOTH) && backbeat) clap(m.drums, at, 0.5 * s.energy, seed);
            if ((s.snare == SNARE || s.snare == BOTH) && backbeat) snare(m.drums, at, 0.5 * s.energy, seed + 1);
            // Ghost notes that make the groove two bars long.
            if ((s.snare == SNARE || s.snare == BOTH) && p.second && (st == 7 || st == 15))
                snare(m.drums, at, 0.12 * s.energy, seed + 2);
            if (s.snare == CLAP && p.second && st == 15) clap(m.drums, at, 0.2 * s.energy, seed + 2);
            if (s.snare == HALF_SNARE && st == 8) {
                snare(m.drums, at, 0.6, seed);
                clap(m.drums, at, 0.35, seed + 2);
            }
        }
        const double hat_pan = st % 2 ? 0.3 : -0.2;
        const double h = s.energy;
        switch (s.hats) {
        case OFFBEAT:
            if (st % 4 == 2) hat(m.drums, at, h * 0.35, false, hat_pan, seed);
            else if (p.lift && st % 2) hat(m.drums, at, h * 0.12, false, -hat_pan, seed);
            break;
        case SIXTEENTHS:
            if (p.lift && p.second && st == 14) hat(m.drums, at, h * 0.3, true, 0.2, seed);
            else hat(m.drums, at, h * (st % 4 == 2 ? 0.4 : (st % 2 ? 0.16 : 0.24)), false, hat_pan, seed);
            break;
        case OPEN:
            if (st % 4 == 2) hat(m.drums, at, h * 0.3, true, 0.15, seed);
            else if (st % 2) hat(m.drums, at, h * 0.15, false, hat_pan, seed);
            else if (p.lift && st % 4) hat(m.drums, at, h * 0.1, false, -hat_pan, seed);
            break;
        case NO_HATS: break;
        }
        if (s.snare == HALF_SNARE && (st == 14 || st == 15) && p.second && !in_fill)
            tom(m.drums, at, 0.5, st == 14 ? 130.0 : 98.0, st == 14 ? 0.4 : -0.4);
    }
    // Bar five opens with a lighter cymbal.
    if (p.bar == s.bars / 2 && s.bars >= 8 && s.kick != NO_KICK) crash(m.fx, bar_at, 0.2, seed_for(bar_at, 4));
    if (filling) play_fill(m, s, bar_at);
    // The build: a roll that tightens from eighths to sixteenths and swells.
    if (p.building) {
        const int left = s.bars - p.bar;  // bars to go, 1 in the last
        for (int st = 0; st < 16; ++st) {
            if ((left > 1 && st % 2) || (left == 1 && st >= 14)) continue;
            const double u = (double(s.build_bars - left) * 16 + st) / (s.build_bars * 16.0);
            const long at = bar_at + st * SIXTEENTH;
            snare(m.drums, at, (0.12 + 0.4 * u) * std::max(0.6, s.energy), seed_for(at, 7));
        }
        if (p.bar == s.bars - s.build_bars) {
            riser(m.fx, bar_at, s.build_bars * BAR, 0.5, seed_for(bar_at, 3));
            m.builds.push_back({bar_at, bar_at + s.build_bars * BAR});
        }
    }
}

void play_bass(Buses& m, const Section& s, const Chord& c, const Chord& next, const Place& p, long bar_at,
               long chord_len)
{
    const double root = c.bass + s.transpose + 12;
    // In the chord's last bar the line walks into the next chord's root.
    const bool walk = !p.last && ((p.bar + 1) * BAR) % chord_len == 0 && c.bass != next.bass;
    const double to = next.bass + s.transpose + 12;
    const double level = s.energy;
    BassTone tone;
    switch (s.bass) {
    case WHOLE:
        if ((p.bar * BAR) % chord_len == 0)
            bass(m.bass, bar_at, std::min(chord_len, 2 * BAR) - SIXTEENTH, root, 0.55 * level, {250, 300, 0.3, 0.2, 1.2});
        break;
    case OFFBEAT_BASS:
        for (int st = 2; st < p.steps; st += 4) {
            bass(m.bass, bar_at + st * SIXTEENTH, 2 * SIXTEENTH - 400, walk && st == 14 ? to : root, 0.5 * level, tone);
            if (p.lift && (st == 2 || st == 10)) bass(m.bass, bar_at + (st + 1) * SIXTEENTH, SIXTEENTH - 300, root + 12, 0.3 * level, tone);
        }
        break;
    case ROLLING:
        for (int st = 0; st < p.steps; ++st) {
            if (st % 4 == 0) continue;
            double note = walk && st >= 13 ? to : root;
            if (p.lift && st % 4 == 2 && p.second) note += 12;
            bass(m.bass, bar_at + st * SIXTEENTH, SIXTEENTH - 300, note, 0.5 * level, tone);
        }
        break;
    case DRIVE:
        for (int st = 0; st < p.steps; st += 2) {
            double note = root + (st % 4 ? 12 : 0);
            if (p.lift && st == 6) note = root + 7;
            if (walk && st == 14) note = to;
            bass(m.bass, bar_at + st * SIXTEENTH, 2 * SIXTEENTH - 500, note, 0.45 * level, tone);
        }
        break;
    case ACID: {
        // A sixteenth line with octave jumps, its second bar answering the first.
        static const int notes[2][16] = {{0, 0, 12, 0, 0, 12, 0, 7, 0, 0, 12, 0, 7, 12, 0, 19},
                                         {0, 12, 0, 0, 15, 12, 0, 10, 0, 0, 12, 0, 19, 12, 7, 3}};
        static const bool on[2][16] = {{1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1},
                                       {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1}};
        const int v = p.second ? 1 : 0;
        const double open = p.lift ? 0.7 : 0.25;
        for (int st = 0; st < p.steps; ++st) {
            if (!on[v][st]) continue;
            const bool accent = st % 4 == 0 || st == 7;
            BassTone acid{180 + 500 * open, accent ? 2600.0 : 1300.0, 0.09, 0.78, 2.2};
            bass(m.bass, bar_at + st * SIXTEENTH, SIXTEENTH - 200, root + notes[v][st], (accent ? 0.48 : 0.38) * level, acid);
        }
        break;
    }
    case NO_BASS: break;
    }
}

void play_arp(Buses& m, const Section& s, const Chord& c, const Place& p, long bar_at)
{
    int tones[8];
    for (int i = 0; i < 4; ++i) {
        tones[i] = c.pad[i] + s.transpose + 12;
        tones[i + 4] = tones[i] + 12;
    }
    const double open = p.lift ? 1.0 : 0.5;
    switch (s.arp) {
    case EIGHTHS:
        for (int st = 0; st < 8 && 2 * st < p.steps; ++st) {
            static const int idx[2][8] = {{0, 1, 2, 3, 4, 3, 2, 1}, {0, 2, 4, 2, 3, 1, 2, 4}};
            pluck(m.arp, bar_at + st * 2 * SIXTEENTH, 2 * SIXTEENTH, tones[idx[p.second][st]] - 12, 0.5,
                  600 + 2500 * open, st % 2 ? 0.5 : -0.5);
        }
        break;
    case PEDAL:
        for (int st = 0; st < p.steps; ++st) {
            static const int idx[2][16] = {{0, 4, 2, 4, 1, 4, 2, 4, 0, 4, 2, 4, 3, 4, 2, 4},
                                           {0, 4, 2, 4, 1, 4, 2, 4, 3, 5, 2, 6, 1, 7, 2, 5}};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[p.lift && p.second][st]], 0.4,
                  1200 + 2800 * open, st % 2 ? 0.45 : -0.45);
        }
        break;
    case UPDOWN:
        for (int st = 0; st < p.steps; ++st) {
            static const int idx[2][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3},
                                           {7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 5, 4}};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[p.lift && p.second][st]] - 12, 0.4,
                  1500 + 2500 * open, std::sin(st * 0.8) * 0.6);
        }
        break;
    case BELLS:
        for (int st = 0; st < 8; ++st) {
            static const int idx[2][8] = {{4, 2, 5, 3, 6, 2, 7, 1}, {4, 2, 5, 3, 7, 5, 6, 3}};
            bell(m.arp, bar_at + st * 2 * SIXTEENTH + (st % 2 ? 300 : 0), tones[idx[p.lift][st]],
                 st % 2 ? 0.12 : 0.17, st % 2 ? 0.6 : -0.6);
        }
        break;
    case NO_ARP: break;
    }
}

// Calls `note(at, length, pitch, chord)` for every note of an eight-bar line.
template <typename F>
void each_note(const int (*tune)[16], long first_at, F note)
{
    const long eighth = 2 * SIXTEENTH;
    for (int ci = 0; ci < 4; ++ci)
        for (int e = 0; e < 16; ++e) {
            const int n = tune[ci][e];
            if (n < 0) continue;
            int len = 1;
            while (e + len < 16 && tune[ci][e + len] == HOLD) ++len;
            note(first_at + (long(ci) * 16 + e) * eighth, len * eighth - 600, n, ci);
        }
}

void play_tune(Buses& m, const Section& s, const int (*tune)[16], long first_at)
{
    int prev_note = 0;
    long prev_end = -1;
    each_note(tune, first_at, [&](long at, long length, int n, int ci) {
        const int note = n + s.transpose + s.lead_octave;
        // Slide only into a step from a note just held: leaps and fresh phrases land clean.
        const bool slide = prev_note && at - prev_end < 700 && std::abs(note - prev_note) <= 2;
        lead(m.lead, at, length, note, 0.42, slide ? prev_note : 0.0);
        if (s.doubled) lead(m.lead, at, length, note + 12, 0.16, slide ? prev_note + 12 : 0.0);
        if (s.harmony) lead(m.lead, at, length, harmony_below(s.chords[ci], s.transpose, note), 0.26, 0.0);
        prev_note = note;
        prev_end = at + length;
    });
}

// The segment's mark: a kick, a sub drop under a burst of noise, and a crash.
void mark(Buses& m, long at, double gain)
{
    add_kick(m, at, 1.0);
    impact(m.fx, at, 0.75 * gain, seed_for(at, 2));
    crash(m.fx, at, 0.5, seed_for(at, 1));
}

void play_section(Buses& m, const Section& s, const Section* next)
{
    const long first = s.first_bar * BAR;
    const long chord_len = s.bars * BAR / 4;
    mark(m, first, s.energy);
    for (int bar = 0; bar < s.bars; ++bar) {
        const long bar_at = first + bar * BAR;
        const int ci = int((bar * BAR) / chord_len);
        const Chord& c = s.chords[ci];
        const Chord& following = ci < 3 ? s.chords[ci + 1] : next ? next->chords[0] : c;
        const Place p = place(s, bar);
        play_drums(m, s, p, bar_at);
        play_bass(m, s, c, following, p, bar_at, chord_len);
        play_arp(m, s, c, p, bar_at);
    }
    for (int ci = 0; ci < 4; ++ci)
        for (int p : s.chords[ci].pad)
            pad(m.pad, first + ci * chord_len, chord_len - 800, p + s.transpose, 0.5 * s.pad_level, s.pad_bright);
    switch (s.lead) {
    case TUNE_A: play_tune(m, s, MELODY_A, first); break;
    case TUNE_B: play_tune(m, s, MELODY_B, first); break;
    case TUNE_C: play_tune(m, s, MELODY_C, first); break;
    case LONG:
        for (int ci = 0; ci < 4; ++ci)
            lead(m.lead, first + ci * chord_len, chord_len - 2000, s.chords[ci].pad[3] + s.transpose + 12, 0.18, 0.0);
        break;
    case NO_LEAD: break;
    }
    if (s.doubled)
        each_note(COUNTER, first, [&](long at, long, int n, int) {
            bell(m.arp, at, n + s.transpose, 0.3, (at / BEAT) % 2 ? 0.55 : -0.55);
        });
}

// Two bars of opening: a pad swelling under a riser, bells counting in.
void play_opening(Buses& m)
{
    for (int p : Am.pad) pad(m.pad, 0, 2 * BAR - 800, p, 0.45, 0.2);
    bass(m.bass, 0, 2 * BAR - SIXTEENTH, Am.bass + 12, 0.4, {200, 150, 0.3, 0.1, 1.1});
    riser(m.fx, 0, 2 * BAR, 0.55, 11);
    for (int q = 0; q < 8; ++q) bell(m.arp, q * BEAT, Am.pad[q % 4] + 12, 0.1 + 0.02 * q, q % 2 ? 0.5 : -0.5);
}

// After the anthem's eight bars: two bars lifting through the sixth and seventh chords,
// then a triplet fill into the tonic chord on the final flash, which rings out.
void play_ending(Buses& m, const Section& s)
{
    const int t = s.transpose;
    const Chord turn[2] = {F, G};
    for (int b = 0; b < 2; ++b) {
        const long bar_at = (126 + b) * BAR;
        Section lift = s;
        lift.build_bars = b == 1 ? 1 : 0;
        lift.bars = 2;
        Place p = place(lift, b);
        p.last = false;
        p.steps = 16;
        play_drums(m, lift, p, bar_at);
        play_bass(m, lift, turn[b], turn[b], p, bar_at, BAR);
        play_arp(m, lift, turn[b], p, bar_at);
        for (int q : turn[b].pad) pad(m.pad, bar_at, BAR - 800, q + t, 0.5, 1.0);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[3] + t + 12, 0.4, 0.0);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[1] + t + 12, 0.25, 0.0);
        bell(m.arp, bar_at, turn[b].pad[3] + t + 24, 0.3, b ? 0.5 : -0.5);
    }
    // Bar 128: the seventh chord held, toms falling in triplet eighths.
    const long bar_at = 128 * BAR, triplet = BEAT / 3;
    for (int q : G.pad) pad(m.pad, bar_at, FINAL_HIT - bar_at - 400, q + t, 0.5, 1.0);
    bass(m.bass, bar_at, FINAL_HIT - bar_at - 400, G.bass + t + 12, 0.5, {300, 600, 0.2, 0.3, 1.5});
    lead(m.lead, bar_at, FINAL_HIT - bar_at - 800, G.pad[2] + t + 12, 0.38, 0.0);
    add_kick(m, bar_at, 0.95);
    crash(m.fx, bar_at, 0.3, 77);
    for (int i = 0; i < 11; ++i) {
        const long at = bar_at + i * triplet;
        tom(m.drums, at, 0.35 + 0.03 * i, 190.0 - 9.0 * i, std::sin(i * 1.3) * 0.5);
        if (i >= 6) snare(m.drums, at, 0.2 + 0.05 * i, seed_for(at, 9));
    }
    // The final chord: the finale's tonic, root, fifth and octaves with the third once.
    const long hit = FINAL_HIT;
    mark(m, hit, 1.0);
    snare(m.drums, hit, 0.6, 99);
    for (int q : {45, 52, 57, 60, 64, 69}) pad(m.pad, hit, long(0.3 * RATE), q + t, 0.5, 0.8);
    bass(m.bass, hit, long(0.45 * RATE), Am.bass + t + 12, 0.6, {160, 500, 0.25, 0.2, 1.3});
    lead(m.lead, hit, long(0.45 * RATE), 76 + t, 0.4, 0.0);
    lead(m.lead, hit, long(0.45 * RATE), 72 + t, 0.3, 0.0);
    for (int i = 0; i < 4; ++i) bell(m.arp, hit + i * triplet, 93 - (i == 1 ? 5 : i == 2 ? 9 : i == 3 ? 12 : 0) + t, 0.25, i % 2 ? 0.6 : -0.6);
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

// A gain over the whole mix: `from` to `to` is silent, with short ramps either side.
void silence(Bus& mix, long from, long to)
{
    const long ramp = long(0.004 * RATE);
    for (long i = std::max(0L, from - ramp); i < std::min(mix.size(), to); ++i) {
        double g = 0;
        if (i < from) g = double(from - i) / ramp;
        else if (i >= to - ramp && to < mix.size()) g = double(i - (to - ramp)) / ramp;
        mix.l[i] = float(mix.l[i] * g);
        mix.r[i] = float(mix.r[i] * g);
    }
}

Bus render(const std::string& stem)
{
    Buses m;
    play_opening(m);
    for (int i = 0; i <= FINALE; ++i) play_section(m, SECTIONS[i], i < FINALE ? &SECTIONS[i + 1] : nullptr);
    play_ending(m, SECTIONS[FINALE]);
    // One beat of silence before the two big drops.
    m.silences.push_back({SECTIONS[6].first_bar * BAR - BEAT, SECTIONS[6].first_bar * BAR});
    m.silences.push_back({SECTIONS[FINALE].first_bar * BAR - BEAT, SECTIONS[FINALE].first_bar * BAR});

    // Builds thin the melodic parts from below until the next mark brings them back.
    for (const auto& b : m.builds)
        for (Bus* bus : {&m.bass, &m.pad, &m.arp, &m.lead}) sweep(*bus, b.from, b.to, 30.0, 900.0, true);
    high_pass(m.pad, 150.0);

    const std::vector<float> duck_deep = side_chain(m.kicks, 0.75, 0.11);
    const std::vector<float> duck_soft = side_chain(m.kicks, 0.45, 0.09);

    auto want = [&](const char* name) { return stem.empty() || stem == "mix" || stem == name; };
    Bus drums(TOTAL);
    if (want("kick")) mix_into(drums, m.kick, 0.75);
    if (want("drums")) mix_into(drums, m.drums, 1.1);
    compress(drums, -18.0, 3.0, 0.004, 0.12, 2.5);

    Bus mix(TOTAL), verb_send(TOTAL), verb(TOTAL), delay_send(TOTAL), delay(TOTAL);
    mix_into(mix, drums, 1.0);
    if (want("bass")) mix_into(mix, m.bass, duck_deep, 0.7);
    if (want("pad")) mix_into(mix, m.pad, duck_deep, 0.6);
    if (want("arp")) mix_into(mix, m.arp, duck_soft, 0.75);
    if (want("lead")) mix_into(mix, m.lead, duck_soft, 0.54);
    if (want("fx")) mix_into(mix, m.fx, 0.6);
    if (want("verb")) {
        mix_into(verb_send, m.pad, duck_soft, 0.3);
        mix_into(verb_send, m.lead, 0.3);
        mix_into(verb_send, m.arp, 0.4);
        mix_into(verb_send, m.drums, 0.15);
        mix_into(verb_send, m.fx, 0.15);
        reverb(verb_send, verb, 1.6, 0.025, 0.9);  // a tail of about 1.4 s
        mix_into(mix, verb, duck_soft, 1.0);
    }
    if (want("delay")) {
        mix_into(delay_send, m.lead, 0.3);
        mix_into(delay_send, m.arp, 0.2);
        ping_pong(delay_send, delay, 3 * SIXTEENTH, 0.4, 0.6);
        mix_into(mix, delay, 1.0);
    }

    // Remove DC and rumble.
    OnePole dc_l, dc_r;
    for (long i = 0; i < TOTAL; ++i) {
        mix.l[i] = float(dc_l.high(mix.l[i], 22.0));
        mix.r[i] = float(dc_r.high(mix.r[i], 22.0));
    }
    for (const auto& s : m.silences) silence(mix, s.from, s.to);
    // The final chord rings for half a second, then fades to silence before the show ends.
    const long fade_from = FINAL_HIT + long(0.45 * RATE);
    for (long i = fade_from; i < TOTAL; ++i) {
        const double u = std::min(1.0, double(i - fade_from) / double(SILENT_FROM - fade_from));
        const double g = std::cos(u * 1.5707963267948966);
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


bool write_wav(const Bus& b, const char* path)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "make_music: cannot write %s\n", path);
        return false;
    }
    const std::uint32_t data = std::uint32_t(b.size() * 8);
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(RATE);
    u32(RATE * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(data);
    for (long i = 0; i < b.size(); ++i) {
        std::fwrite(&b.l[i], 4, 1, f);
        std::fwrite(&b.r[i], 4, 1, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    static const char* stems[] = {"kick", "drums", "bass", "pad", "arp", "lead", "fx", "verb", "delay", "mix"};
    if (argc == 4 && std::strcmp(argv[1], "--stem") == 0) {
        if (std::find_if(std::begin(stems), std::end(stems), [&](const char* s) { return std::strcmp(s, argv[2]) == 0; }) ==
            std::end(stems)) {
            std::fprintf(stderr, "make_music: no stem named %s\n", argv[2]);
            return 2;
        }
        return write_wav(render(argv[2]), argv[3]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUT.mp3 | make_music --stem NAME OUT.wav\n");
        return 2;
    }
    Bus mix = render("");
    // The ceiling leaves room for the overshoot that encoding adds to the peaks.
    master(mix, -14.0, -2.3);
    if (!encode(mix, argv[1])) return 1;
    std::printf("wrote %s (%.1f s)\n", argv[1], double(TOTAL) / RATE);
    return 0;
}
