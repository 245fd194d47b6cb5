// make_music OUT.mp3: composes, renders and encodes the show's track.
// make_music --stem NAME OUT.wav: writes one part of the mix, before mastering, as it
// sits in the mix (kick, drums, bass, pad, arp, lead, fx, verb, delay or mix); for
// measuring, not for the show.
//
// 140 beats per minute in 4/4: a bar is exactly 75600 samples at 44.1 kHz, and the
// show's timeline moves in steps of two bars. The piece is a list of sections, one per
// segment of the show, each starting on a downbeat where the show's flash fires, with
// a kick, a sub drop, a bright snap and a crash. The home key is A minor; the finale
// lifts to B minor. The hook, a two-bar figure full of passing tones, is hinted on
// bells in segments 2 and 4, first comes whole with the drop at 78857 ms, returns at
// 147429 ms and carries the finale. The last section runs into a triplet fill and one
// final chord at 221.0 s, when the show's last flash fires; it rings out and is silent
// before the show ends at 222.2 s.
//
// Every segment's last beat is a held breath: the kit stops but for the kick, builds
// end, and the melodic parts close a filter, so each mark lands on space. Before seven
// of the marks (segments 2, 3, 7, 11, 12, 14 and 16) the whole last bar drops the kick
// and the bass as well, so those marks are drops.
//
// The low end belongs to the kick on the beat: bass notes end before the next kick,
// and the bass and the pads duck about 7 dB under every kick, recovering over 120 ms.
// The bass lines sit in the kick's octave, E1 to F2, with a sine under the saw. The
// kick stays clean; the rest of the kit is glued and clipped at the kick's peak, so the
// claps keep their body without setting the limiter off, and a mark's kick, sub drop and
// crash are rounded off together while the other parts wait a moment under them, so the
// limiter leaves the accents alone. A mastering equaliser follows
// the sections toward one tonal balance, and a look-ahead limiter brings the whole to
// -12 LUFS under a -2.5 dBFS ceiling, which keeps the encoded file's true peak under
// -1 dBTP.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fft.h"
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

// Progressions of four chords take two bars each; of eight, one bar each.
const Chord MAIN[4] = {Am, F, C, G};
const Chord ALT[4] = {Fmaj7, G, Em, Am};
const Chord DARK[4] = {Dm, Am, Bb, E};
const Chord BREAK[4] = {Dm, Bb, F, E};
// The dark chords turned towards B minor: the last one is its dominant.
const Chord PIVOT[4] = {Dm, Am, Bb, Fs};
// The hook's chords: i, VI, iv and a major V that pulls back to the tonic.
const Chord HOOK_CHORDS[4] = {Am, F, Dm, E};
// Segment 13's own turn: round the circle of fifths from D minor home to A minor.
const Chord RAYS[4] = {Dm, G, C, Am};
// Segment 1 waits on the tonic and its fifth; segment 2 opens the main turn, and its
// second half moves twice as fast.
const Chord INTRO[4] = {Am, Am, Em, Em};
const Chord OPENING[8] = {Am, Am, F, F, Am, F, C, G};
// Segment 8 and 14's own progressions, a chord a bar, under the second statements of
// the tunes.
const Chord TUNNEL[8] = {Dm, Bb, C, Am, Em, F, Am, E};
const Chord ZOOM[8] = {Am, Em, F, Dm, C, Am, G, E};
// Segment 10, the breather: the relative major's turn.
const Chord LIGHT[4] = {C, G, Am, F};

// Melodies: sixteen eighth notes per two bars; REST is silence, HOLD extends the note
// before.
constexpr int REST = -1, HOLD = -2;
const int MELODY_A[4][16] = {
    {69, REST, 72, REST, 76, HOLD, HOLD, 74, 72, HOLD, HOLD, 71, HOLD, 69, HOLD, HOLD},
    {69, REST, 72, REST, 77, HOLD, HOLD, 76, 72, HOLD, HOLD, HOLD, 69, HOLD, 72, HOLD},
    {67, REST, 72, REST, 76, HOLD, HOLD, 79, 76, HOLD, 74, HOLD, 72, HOLD, HOLD, HOLD},
    {71, REST, 74, REST, 79, HOLD, 77, 76, 74, HOLD, HOLD, HOLD, 71, HOLD, 74, HOLD},
};
// The first tune's second statement (segment 14): each phrase opens as before and is
// answered anew over the chord of its second bar.
const int MELODY_A2[4][16] = {
    {69, REST, 72, REST, 76, HOLD, HOLD, 74, 79, HOLD, 77, 76, HOLD, HOLD, 71, HOLD},
    {69, REST, 72, REST, 77, HOLD, HOLD, 76, 74, HOLD, 72, 74, HOLD, 77, HOLD, HOLD},
    {67, REST, 72, REST, 76, HOLD, HOLD, 79, 81, HOLD, 79, HOLD, 76, HOLD, 72, HOLD},
    {71, REST, 74, REST, 79, HOLD, 77, 76, 74, HOLD, 71, HOLD, 68, HOLD, HOLD, HOLD},
};
const int MELODY_B[4][16] = {
    {81, HOLD, REST, 79, HOLD, REST, 77, HOLD, 76, HOLD, 77, HOLD, 72, HOLD, HOLD, HOLD},
    {79, HOLD, REST, 77, HOLD, REST, 76, HOLD, 74, HOLD, 76, HOLD, 71, HOLD, HOLD, HOLD},
    {76, HOLD, REST, 79, HOLD, REST, 83, HOLD, 81, HOLD, 79, HOLD, 76, HOLD, 74, HOLD},
    {76, HOLD, HOLD, HOLD, 72, HOLD, HOLD, HOLD, 69, HOLD, HOLD, HOLD, REST, REST, REST, REST},
};
// The answering tune's second statement (segment 8), the same way.
const int MELODY_B2[4][16] = {
    {81, HOLD, REST, 79, HOLD, REST, 77, HOLD, 74, HOLD, 77, HOLD, 74, HOLD, 70, HOLD},
    {79, HOLD, REST, 77, HOLD, REST, 76, HOLD, 72, HOLD, 74, HOLD, 76, HOLD, 69, HOLD},
    {76, HOLD, REST, 79, HOLD, REST, 83, HOLD, 84, HOLD, 81, HOLD, 77, HOLD, 76, HOLD},
    {76, HOLD, HOLD, HOLD, 72, HOLD, HOLD, HOLD, 71, HOLD, 74, HOLD, 68, HOLD, HOLD, HOLD},
};
const int MELODY_C[4][16] = {
    {74, HOLD, HOLD, 77, HOLD, HOLD, 76, 74, 72, HOLD, 69, HOLD, HOLD, HOLD, REST, REST},
    {72, HOLD, HOLD, 76, HOLD, HOLD, 74, 72, 71, HOLD, 69, HOLD, HOLD, HOLD, REST, REST},
    {70, HOLD, HOLD, 74, HOLD, HOLD, 77, HOLD, 79, HOLD, 77, HOLD, 74, HOLD, HOLD, HOLD},
    {80, HOLD, HOLD, HOLD, 76, HOLD, HOLD, HOLD, 71, HOLD, 74, HOLD, 76, HOLD, HOLD, HOLD},
};
// The hook: E-D-C-D held over the beat, back up to E, down to A, then C-B-C-E-D. The
// first bar keeps its shape over every chord; the second turns towards the next one.
// The steps between chord tones (D over A minor, B over A minor, E over F, C over E)
// are the passing tones that make it a tune rather than an arpeggio.
const int HOOK[4][16] = {
    {76, 74, 72, 74, HOLD, 76, HOLD, 69, HOLD, 72, 71, 72, 76, HOLD, 74, HOLD},
    {76, 74, 72, 74, HOLD, 77, HOLD, 72, HOLD, 69, 71, 72, 77, HOLD, 76, 74},
    {77, 76, 74, 76, HOLD, 77, HOLD, 69, HOLD, 74, 72, 74, 77, HOLD, 76, HOLD},
    {76, 74, 72, 71, HOLD, 68, HOLD, 71, HOLD, 74, 72, 71, 69, HOLD, 68, HOLD},
};
// The finale's counter-line over the hook's chords: quarter notes above it, moving
// where it holds.
const int COUNTER[4][16] = {
    {81, HOLD, 84, HOLD, 88, HOLD, 84, HOLD, 81, HOLD, HOLD, HOLD, 84, HOLD, 83, HOLD},
    {81, HOLD, 84, HOLD, 89, HOLD, 84, HOLD, 81, HOLD, HOLD, HOLD, 77, HOLD, 79, HOLD},
    {81, HOLD, 86, HOLD, 89, HOLD, 86, HOLD, 81, HOLD, HOLD, HOLD, 77, HOLD, 76, HOLD},
    {80, HOLD, 83, HOLD, 88, HOLD, 83, HOLD, 80, HOLD, HOLD, HOLD, 83, HOLD, 81, HOLD},
};
// Segment 13: a vowel lead calls in the first bar of each chord; bells answer in the
// second while it rests.
const int CALL_LINE[4][16] = {
    {74, HOLD, 77, 76, REST, 74, 72, HOLD, REST, REST, REST, REST, REST, REST, REST, REST},
    {74, HOLD, 79, 77, REST, 74, 71, HOLD, REST, REST, REST, REST, REST, REST, REST, REST},
    {76, HOLD, 79, 77, REST, 76, 72, HOLD, 74, HOLD, 76, HOLD, 79, HOLD, HOLD, HOLD},
    {76, HOLD, 72, 74, REST, 72, 69, HOLD, 71, HOLD, 72, HOLD, 69, HOLD, HOLD, HOLD},
};

enum Kick { NO_KICK, FOUR, HALF, BROKEN };
enum Snare { NO_SNARE, CLAP, SNARE, BOTH, HALF_SNARE };
enum Hats { NO_HATS, OFFBEAT, SIXTEENTHS, OPEN, SHUFFLE, RIDE };
enum Perc { NO_PERC, RIMS, SHAKER, CONGAS, TRESILLO };
enum Bass { NO_BASS, WHOLE, OFFBEAT_BASS, ROLLING, ACID, DRIVE, GALLOP };
enum Arp { NO_ARP, EIGHTHS, PEDAL, UPDOWN, BELLS };
enum Lead { NO_LEAD, TUNE_A, TUNE_A2, TUNE_B, TUNE_B2, TUNE_C, LONG, HOOK_LINE, CALL };
enum Fill { SNARE_FILL, TOM_FILL, STUTTER_FILL };
enum Roll { SNARE_ROLL, TOM_ROLL };

// One section per segment of the show, in order; each spans 4 or 8 bars.
struct Section {
    int first_bar, bars, transpose = 0;
    const Chord* chords = MAIN;  // `chord_count` chords, each as long as the others
    int chord_count = 4;
    Kick kick = FOUR;
    Snare snare = NO_SNARE;
    Hats hats = OFFBEAT;
    Perc perc = NO_PERC;
    Bass bass = OFFBEAT_BASS;
    Arp arp = NO_ARP;
    Lead lead = NO_LEAD;
    bool harmony = false;  // the tune in thirds below
    int lead_octave = 0;
    double pad_bright = 0.5;
    int build_bars = 0;  // a roll, a riser and a rising high-pass over the last bars
    Roll roll = SNARE_ROLL;
    bool drop = false;   // the last bar without kick and bass: the next mark is a drop
    Fill fill = SNARE_FILL;  // the last bar's fill when there is no build
    double energy = 1.0;     // the drums' and the bass's level: the opening sections hold back
    double pad_level = 1.0;
    bool backbeat_duck = false;  // the melodic parts give way to the clap on beats 2 and 4
    double hat_level = 1.0;
    double arp_level = 1.0;
    double bass_level = 1.0;
    double lead_level = 1.0;
    bool sub = false;  // a sine on the root, on the offbeats, under a line that leaps up
    bool doubled = false;      // the tune an octave up as well
    bool counter = false;      // the bells' counter-line
    int bass_from = 0;          // the bar the bass comes in
    int arp_from = 0;           // the bar the arpeggio comes in
    int hats_from = 0;          // the bar the hats come in
    double opening_hz = 0;      // above 0: the melodic parts open from this low-pass over the section
    unsigned hint_bars = 0;     // bars (bit n: bar n) where bells hint at the hook's first bar
};

// clang-format off
const Section SECTIONS[] = {
    // Segment 1: stars and the first logo. A soft kick, the pads and a waking arpeggio
    // behind a low-pass that opens over the eight bars; the hats and the bass wait for
    // bar five. The last bar holds its breath for the second segment.
    {.first_bar = 2, .bars = 8, .chords = INTRO, .hats = OFFBEAT, .bass = WHOLE, .arp = EIGHTHS, .pad_bright = 0.3,
     .build_bars = 1, .drop = true, .energy = 0.5, .pad_level = 0.6, .bass_from = 4, .arp_from = 1, .hats_from = 4,
     .opening_hz = 500},
    // 2: the second logo. Everything opens: claps, the offbeat bass, the pedal arpeggio,
    // the chords turning twice as fast in the second half, where bells hint at the hook.
    {.first_bar = 10, .bars = 8, .chords = OPENING, .chord_count = 8, .snare = CLAP, .hats = OFFBEAT,
     .bass = OFFBEAT_BASS, .arp = PEDAL, .pad_bright = 0.5, .build_bars = 1, .drop = true, .energy = 0.8,
     .pad_level = 0.8, .hint_bars = 0x50},
    // 3: wire cube. The first tune over a galloping bass, shuffled hats and rim clicks.
    {.first_bar = 18, .bars = 8, .chords = MAIN, .snare = BOTH, .hats = SHUFFLE, .perc = RIMS, .bass = GALLOP,
     .arp = EIGHTHS, .lead = TUNE_A, .pad_bright = 0.55, .fill = TOM_FILL, .energy = 0.9},
    // 4: line zoom. New chords, the answering tune; the bells hint at the hook again.
    {.first_bar = 26, .bars = 8, .chords = ALT, .snare = SNARE, .hats = SIXTEENTHS, .bass = OFFBEAT_BASS,
     .arp = UPDOWN, .lead = TUNE_B, .pad_bright = 0.5, .fill = STUTTER_FILL, .energy = 0.9, .hint_bars = 0x40},
    // 5: dot cube. Dark chords and an acid line, into the break.
    {.first_bar = 34, .bars = 8, .chords = DARK, .snare = CLAP, .hats = SIXTEENTHS, .bass = ACID, .pad_bright = 0.3,
     .build_bars = 2, .sub = true},
    // 6: the face. Four bars of break: bells and long notes, no beat, then a beat where
    // only the reverb and a reversed cymbal sound.
    {.first_bar = 42, .bars = 4, .chords = BREAK, .kick = NO_KICK, .hats = NO_HATS, .bass = WHOLE, .arp = BELLS,
     .lead = LONG, .pad_bright = 0.6, .build_bars = 1, .drop = true, .energy = 0.2, .pad_level = 0.17},
    // 7: cube with stars. The drop, and the hook's first time, over its own chords.
    {.first_bar = 46, .bars = 8, .chords = HOOK_CHORDS, .snare = BOTH, .hats = OPEN, .bass = ROLLING, .arp = PEDAL,
     .lead = HOOK_LINE, .pad_bright = 0.75, .fill = SNARE_FILL, .energy = 1.05},
    // 8: triangle tunnel. The answering tune's second statement in thirds, a chord a bar,
    // over an octave bass and a ride.
    {.first_bar = 54, .bars = 8, .chords = TUNNEL, .chord_count = 8, .snare = BOTH, .hats = RIDE, .bass = DRIVE,
     .arp = PEDAL, .lead = TUNE_B2, .harmony = true, .lead_octave = 12, .pad_bright = 0.6, .fill = STUTTER_FILL,
     .sub = true},
    // 9: six cubes. Half time, dark tune, toms that have died away before each downbeat.
    {.first_bar = 62, .bars = 8, .chords = DARK, .kick = HALF, .snare = HALF_SNARE, .hats = SIXTEENTHS, .bass = WHOLE,
     .lead = TUNE_C, .pad_bright = 0.5, .fill = TOM_FILL, .energy = 0.95},
    // 10: dot sphere. A breather in the relative major: bells over pads, no kick.
    {.first_bar = 70, .bars = 8, .chords = LIGHT, .kick = NO_KICK, .hats = OFFBEAT, .bass = WHOLE, .arp = BELLS,
     .pad_bright = 0.8, .build_bars = 2, .drop = true, .energy = 0.3, .pad_level = 0.28},
    // 11: square tunnel. Back in with acid, a shaker and the pedal arpeggio, building
    // into the hook's return.
    {.first_bar = 78, .bars = 8, .chords = ALT, .snare = CLAP, .hats = OPEN, .perc = SHAKER, .bass = ACID, .arp = PEDAL,
     .pad_bright = 0.5, .build_bars = 1, .drop = true, .sub = true},
    // 12: sphere chain. The hook is back an octave up, over a forward clap, congas and
    // the offbeat bass.
    {.first_bar = 86, .bars = 8, .chords = HOOK_CHORDS, .snare = CLAP, .hats = SIXTEENTHS, .perc = CONGAS,
     .bass = OFFBEAT_BASS, .arp = UPDOWN, .lead = HOOK_LINE, .lead_octave = 12, .pad_bright = 0.7,
     .fill = STUTTER_FILL, .backbeat_duck = true, .hat_level = 0.7, .arp_level = 0.7, .bass_level = 1.15,
     .lead_level = 0.8},
    // 13: sphere rays. Its own chords, a broken beat with rims and a shaker, and a vowel
    // lead that calls while bells answer; the last bar builds on rising toms into a drop.
    {.first_bar = 94, .bars = 8, .chords = RAYS, .kick = BROKEN, .snare = BOTH, .hats = SIXTEENTHS, .perc = RIMS,
     .bass = DRIVE, .lead = CALL, .pad_bright = 0.7, .build_bars = 1, .roll = TOM_ROLL, .drop = true, .sub = true},
    // 14: balls zoom. The first tune's second statement, a chord a bar, in thirds over
    // the rolling bass, offbeat hats and rims in threes; the arpeggio joins at bar five.
    {.first_bar = 102, .bars = 8, .chords = ZOOM, .chord_count = 8, .snare = BOTH, .hats = OFFBEAT, .perc = TRESILLO,
     .bass = ROLLING, .arp = EIGHTHS, .lead = TUNE_A2, .harmony = true, .pad_bright = 0.7,
     .fill = TOM_FILL, .arp_from = 4},
    // 15: linked spheres. Dark and driving, turning to B minor's dominant, into a beat
    // where only the reverb and a reversed cymbal sound.
    {.first_bar = 110, .bars = 8, .chords = PIVOT, .snare = BOTH, .hats = SIXTEENTHS, .bass = ACID, .arp = PEDAL,
     .lead = TUNE_C, .harmony = true, .pad_bright = 0.6, .build_bars = 2, .drop = true, .sub = true},
    // 16: the end picture. The hook in B minor, doubled an octave up, in thirds, with the
    // bells' counter-line and the clap forward: the fullest section. Then the way out.
    {.first_bar = 118, .bars = 8, .transpose = 2, .chords = HOOK_CHORDS, .snare = BOTH, .hats = OPEN, .bass = ROLLING,
     .arp = PEDAL, .lead = HOOK_LINE, .harmony = true, .pad_bright = 1.0, .energy = 1.05, .pad_level = 0.85,
     .backbeat_duck = true, .hat_level = 0.7, .arp_level = 0.8, .bass_level = 1.15, .doubled = true, .counter = true},
};
// clang-format on
constexpr int SECTION_COUNT = sizeof SECTIONS / sizeof SECTIONS[0];
constexpr int FINALE = SECTION_COUNT - 1;

// The lead's colours: warm for the tunes, bright and biting for the hook, darker for
// the dark tune, a vowel for segment 13's call.
const LeadTone WARM{.cutoff = 5500, .env = 3500};
const LeadTone BRIGHT{.cutoff = 5200, .env = 5500, .env_decay = 0.12, .spread = 1.25, .pulse = 0.16, .attack = 0.004,
                      .decay = 0.25, .sustain = 0.65, .release = 0.12};
const LeadTone DUSK{.cutoff = 2600, .env = 2200, .env_decay = 0.25};
const LeadTone VOWEL{.cutoff = 6500, .env = 1500, .spread = 0.6, .vowel = 0.22, .sustain = 0.8, .vibrato = 0.2};

// The low lines: a saw with a sine on its fundamental, driven hard enough that the sum
// rounds towards a square: more weight for the same peak.
const BassTone LOW{.cutoff = 380, .env_amount = 900, .env_decay = 0.1, .resonance = 0.25, .drive = 2.2, .sub = 0,
                   .release = 0.02, .sine = 1.0};
// Under the lines that leap an octave up, a sine on the root holds the low end.
const BassTone SUB{.cutoff = 60, .env_amount = 0, .resonance = 0, .drive = 1.0, .sub = 0, .release = 0.03, .sine = 1.0};

struct Buses {
    Bus kick{TOTAL}, drums{TOTAL}, bass{TOTAL}, pad{TOTAL}, arp{TOTAL}, lead{TOTAL}, fx{TOTAL};
    Bus swell{TOTAL};          // the reversed cymbals, heard through the silences
    std::vector<long> kicks;  // where kicks land, for the side-chain and the bass
    std::vector<long> backbeats;  // claps the melodic parts give way to
    struct Span {
        long from, to;
        double hz = 0;
    };
    std::vector<Span> builds;    // where the high-pass rises on the melodic parts
    std::vector<Span> openings;  // where a low-pass opens on them
    std::vector<Span> silences;  // where the dry mix stops before a drop
};

std::uint32_t seed_for(long at, int salt) { return std::uint32_t(at) * 2654435761u + std::uint32_t(salt) * 97u + 1u; }

void add_kick(Buses& m, long at, double gain, const KickTone& tone = {})
{
    kick(m.kick, at, gain, tone);
    m.kicks.push_back(at);
}

// The next kick strictly after `at`, or -1.
long next_kick(const Buses& m, long at)
{
    const auto it = std::upper_bound(m.kicks.begin(), m.kicks.end(), at);
    return it == m.kicks.end() ? -1 : *it;
}

// A bass note that ends, release and all, 55 ms before the next kick, so the kick has
// the low end to itself when it lands, and by `until` when that is given. Needs the
// kicks sorted.
void bass_note(Buses& m, long at, long length, double note, double gain, const BassTone& tone, long until = -1)
{
    long k = next_kick(m, at);
    if (until >= 0 && (k < 0 || until < k)) k = until;
    if (k >= 0 && k < at + length + long((tone.release + 0.055) * RATE))
        length = k - at - long((tone.release + 0.055) * RATE);
    if (length < 800) return;
    bass(m.bass, at, length, note, gain, tone);
}

// The chord under bar `bar` of the section.
const Chord& chord_at(const Section& s, int bar) { return s.chords[bar * s.chord_count / s.bars]; }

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

// Where a bar sits in its section: the grooves run over two bars and change from bar
// five; the section's last beat is a held breath before the next segment's mark.
struct Place {
    int bar;
    bool second;  // the second bar of a two-bar groove
    bool lift;    // the second half of the section
    bool last;
    bool building;
    bool cut;     // the last bar of a section before a drop: no kick, no bass
    int steps;    // sixteenths the kit plays in this bar
};

Place place(const Section& s, int bar_in)
{
    Place p;
    p.bar = bar_in;
    p.second = bar_in % 2 == 1;
    p.lift = bar_in >= s.bars / 2;
    p.last = bar_in == s.bars - 1;
    p.building = s.build_bars > 0 && bar_in >= s.bars - s.build_bars;
    p.cut = s.drop && p.last;
    p.steps = p.last ? 12 : 16;
    return p;
}

// The last bar's fill, over by the last beat.
void play_fill(Buses& m, const Section& s, long bar_at)
{
    const double e = s.energy;
    auto at = [&](int st) { return bar_at + st * SIXTEENTH; };
    switch (s.fill) {
    case SNARE_FILL:
        for (int st : {5, 7, 8, 9, 10}) snare(m.drums, at(st), (0.04 * st + 0.1) * e + 0.1, seed_for(at(st), 5));
        clap(m.drums, at(11), 0.35 * e, seed_for(at(11), 6));
        break;
    case TOM_FILL:
        for (int st = 5; st < 11; ++st)
            tom(m.drums, at(st), 0.45 * e, 210.0 - 20.0 * (st - 5), 0.5 - 0.2 * (st - 5), 0.12);
        break;
    case STUTTER_FILL:
        add_kick(m, at(9), 0.8 * e);
        add_kick(m, at(10), 0.7 * e);
        for (int st : {10, 11}) snare(m.drums, at(st), 0.4 * e, seed_for(at(st), 8));
        break;
    }
}

void play_drums(Buses& m, const Section& s, const Place& p, long bar_at)
{
    const bool filling = p.last && !p.building;
    const bool hook = s.lead == HOOK_LINE;
    for (int st = 0; st < 16; ++st) {
        const long at = bar_at + st * SIXTEENTH;
        const std::uint32_t seed = seed_for(at, st);
        // The held breath: on the section's last beat only the kick plays, and not before
        // a drop.
        const bool breath = st >= p.steps;
        const bool in_fill = filling && st >= 5 && !breath;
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
        if (breath && st != 12) k = false;
        if (p.cut) k = false;
        // The section's first downbeat is the segment's mark: always at full strength.
        if (k && !(p.bar == 0 && st == 0)) add_kick(m, at, k_gain * s.energy);
        if (breath) continue;
        const bool backbeat = st == 4 || st == 12;
        if (!p.building && !in_fill) {
            if ((s.snare == CLAP || s.snare == BOTH) && backbeat) {
                clap(m.drums, at, 1.6 * s.energy, seed);
                if (s.backbeat_duck) m.backbeats.push_back(at);
            }
            // Under the hook the snare steps back and leaves its wires' octaves to the lead.
            if ((s.snare == SNARE || s.snare == BOTH) && backbeat)
                snare(m.drums, at, (s.snare == BOTH ? (hook ? 0.35 : 0.6) : 1.0) * s.energy, seed + 1);
            // Ghost notes that make the groove two bars long.
            if ((s.snare == SNARE || s.snare == BOTH) && p.second && (st == 7 || st == 15))
                snare(m.drums, at, 0.1 * s.energy, seed + 2);
            if (s.snare == CLAP && p.second && st == 15) clap(m.drums, at, 0.15 * s.energy, seed + 2);
            if (s.snare == HALF_SNARE && st == 8) {
                snare(m.drums, at, 0.6, seed);
                clap(m.drums, at, 0.45, seed + 2);
            }
        }
        const double hat_pan = st % 2 ? 0.3 : -0.2;
        const double h = s.energy * s.hat_level;
        if (p.bar >= s.hats_from) switch (s.hats) {
        case OFFBEAT:
            if (st % 4 == 2) hat(m.drums, at, h * 0.35, false, hat_pan, seed);
            else if (p.lift && st % 2) hat(m.drums, at, h * 0.12, false, -hat_pan, seed);
            break;
        case SIXTEENTHS:
            if (p.lift && p.second && st == 14) hat(m.drums, at, h * 0.3, true, 0.2, seed);
            else if (st != 0) hat(m.drums, at, h * (st % 4 == 2 ? 0.4 : (st % 2 ? 0.16 : 0.22)), false, hat_pan, seed);
            break;
        case OPEN:
            if (st % 4 == 2) hat(m.drums, at, h * 0.3, true, 0.15, seed);
            else if (st % 2) hat(m.drums, at, h * 0.15, false, hat_pan, seed);
            else if (p.lift && st % 4) hat(m.drums, at, h * 0.1, false, -hat_pan, seed);
            break;
        case SHUFFLE:
            // Sixteenths with the off ones pushed a third late: a shuffle.
            if (st % 2) hat(m.drums, at + SIXTEENTH / 3, h * 0.15, false, -hat_pan, seed);
            else if (st != 0) hat(m.drums, at, h * (st % 4 == 2 ? 0.38 : 0.2), false, hat_pan, seed);
            break;
        case RIDE:
            if (st % 4 == 2) ride(m.drums, at, h * 0.4, 0.35, seed);
            else if (st % 2) hat(m.drums, at, h * 0.12, false, -0.4, seed + 3);
            break;
        case NO_HATS: break;
        }
        switch (s.perc) {
        case RIMS:
            if (!in_fill && (st == 3 || st == 6 || st == 11 || (p.second && st == 13)))
                rim(m.drums, at, 0.3 * h, st == 6 ? 1180.0 : 820.0, st == 6 ? 0.5 : -0.45, seed + 4);
            break;
        case SHAKER:
            if (!in_fill) shaker(m.drums, at, h * (st % 4 == 2 ? 0.3 : 0.14), 0.45, seed + 5);
            break;
        case CONGAS: {
            // Two high drums talking across the bar line, answering differently in the
            // second bar.
            static const int hits[2][16] = {{0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0, 1, 0},
                                            {0, 0, 1, 2, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 2}};
            const int hit = hits[p.second][st];
            if (!in_fill && hit) tom(m.drums, at, 0.32 * s.energy, hit == 1 ? 330.0 : 247.0, hit == 1 ? 0.55 : -0.55, 0.05);
            break;
        }
        case TRESILLO: {
            // Rims in threes against the four, 3 + 3 + 2 sixteenths twice a bar, starting
            // on the offbeat so they fall between the kicks.
            const int u = (st + 6) % 8;
            if (!in_fill && (u == 0 || u == 3 || u == 6))
                rim(m.drums, at, (u ? 0.34 : 0.26) * s.energy, u == 3 ? 1180.0 : 900.0, u == 6 ? 0.5 : -0.4, seed + 6);
            break;
        }
        case NO_PERC: break;
        }
        // The half-time toms fall before the third beat's snare is over and are gone by
        // the next downbeat, which the kick has to itself.
        if (s.snare == HALF_SNARE && (st == 12 || st == 13) && p.second && !in_fill)
            tom(m.drums, at, 0.45, st == 12 ? 196.0 : 147.0, st == 12 ? 0.4 : -0.4, 0.07);
    }
    // Bar five opens with a lighter cymbal.
    if (p.bar == s.bars / 2 && s.bars >= 8 && s.kick != NO_KICK) crash(m.fx, bar_at, 0.15, seed_for(bar_at, 4));
    if (filling) play_fill(m, s, bar_at);
    // The build: a roll that tightens from eighths to sixteenths and swells, and stops a
    // beat before the mark.
    if (p.building) {
        const int left = s.bars - p.bar;  // bars to go, 1 in the last
        for (int st = 0; st < 16; ++st) {
            if ((left > 1 && st % 2) || (left == 1 && st >= 12)) continue;
            const double u = (double(s.build_bars - left) * 16 + st) / (s.build_bars * 16.0 - 4.0);
            const long at = bar_at + st * SIXTEENTH;
            const double g = (0.1 + 0.32 * u) * std::max(0.6, s.energy);
            if (s.roll == TOM_ROLL) tom(m.drums, at, g * 0.8, 110.0 * std::pow(2.0, 1.5 * u), st % 4 < 2 ? -0.4 : 0.4, 0.08);
            else snare(m.drums, at, g, seed_for(at, 7));
        }
        if (p.bar == s.bars - s.build_bars) {
            riser(m.fx, bar_at, s.build_bars * BAR - BEAT, 0.5, seed_for(bar_at, 3));
            m.builds.push_back({bar_at, bar_at + s.build_bars * BAR});
        }
    }
}

void play_bass(Buses& m, const Section& s, const Chord& c, const Chord& next, const Place& p, long bar_at,
               long chord_len)
{
    if (p.bar < s.bass_from || p.cut) return;
    // The low lines in the kick's octave; the acid line an octave higher, where its
    // filter speaks.
    const double root = c.bass + s.transpose + (s.bass == ACID ? 12 : 0);
    // In the chord's last bar the line walks into the next chord's root.
    const bool walk = !p.last && ((p.bar + 1) * BAR) % chord_len == 0 && c.bass != next.bass;
    const double to = next.bass + s.transpose;
    const double level = s.energy * s.bass_level;
    const int steps = p.last ? 12 : 16;
    if (s.sub)
        for (int st = 2; st < steps; st += 4)
            bass_note(m, bar_at + st * SIXTEENTH, BEAT, c.bass + s.transpose, 0.3 * level, SUB);
    // Before a drop the line is gone by the last bar.
    const long until = s.drop ? (s.first_bar + s.bars - 1) * BAR : -1;
    switch (s.bass) {
    case WHOLE:
        if (s.kick == NO_KICK) {
            if ((p.bar * BAR) % chord_len == 0)
                bass_note(m, bar_at, std::min(chord_len, 2 * BAR) - SIXTEENTH, root, 0.55 * level,
                          {250, 300, 0.3, 0.2, 1.2, 0, 0.03, 0.5}, until);
        } else {
            // Under a beat, the long notes breathe: each starts a sixteenth after a kick
            // and stops short of the next.
            for (int st = 1; st < steps; st += 4)
                bass_note(m, bar_at + st * SIXTEENTH, BEAT, root, 0.5 * level, {260, 350, 0.3, 0.2, 1.2, 0, 0.03, 0.5});
        }
        break;
    case OFFBEAT_BASS:
        for (int st = 2; st < steps; st += 4) {
            bass_note(m, bar_at + st * SIXTEENTH, 2 * SIXTEENTH, walk && st == 14 ? to : root, 0.45 * level, LOW);
            if (p.lift && (st == 2 || st == 10))
                bass_note(m, bar_at + (st + 1) * SIXTEENTH, SIXTEENTH, root + 12, 0.3 * level, LOW);
        }
        break;
    case ROLLING:
        for (int st = 0; st < steps; ++st) {
            if (st % 4 == 0) continue;
            double note = walk && st >= 13 ? to : root;
            if (p.lift && st % 4 == 2 && p.second) note += 12;
            bass_note(m, bar_at + st * SIXTEENTH, SIXTEENTH - 300, note, 0.45 * level, LOW);
        }
        break;
    case GALLOP:
        // An eighth off the beat and a sixteenth after it: da-dum, da-dum.
        for (int st = 2; st < steps; st += 4) {
            double note = walk && st == 14 ? to : root;
            bass_note(m, bar_at + st * SIXTEENTH, SIXTEENTH - 500, note, 0.5 * level, LOW);
            bass_note(m, bar_at + (st + 1) * SIXTEENTH, SIXTEENTH, note + (p.second && st == 6 ? 7 : 12), 0.4 * level, LOW);
        }
        break;
    case DRIVE:
        for (int st = 0; st < steps; st += 2) {
            double note = root + (st % 4 ? 12 : 0);
            if (p.lift && st == 6) note = root + 7;
            if (walk && st == 14) note = to;
            bass_note(m, bar_at + st * SIXTEENTH, 2 * SIXTEENTH - 500, note, 0.45 * level, LOW);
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
        for (int st = 0; st < steps; ++st) {
            if (!on[v][st]) continue;
            const bool accent = st % 4 == 0 || st == 7;
            BassTone acid{180 + 450 * open, accent ? 1700.0 : 850.0, 0.09, 0.72, 1.8, 0.3, 0.02, 0.25};
            bass_note(m, bar_at + st * SIXTEENTH, SIXTEENTH - 200, root + notes[v][st], (accent ? 0.48 : 0.38) * level, acid);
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
    const double open = p.lift ? 1.0 : 0.5, g = s.arp_level;
    switch (s.arp) {
    case EIGHTHS:
        for (int st = 0; st < 8; ++st) {
            static const int idx[2][8] = {{0, 1, 2, 3, 4, 3, 2, 1}, {0, 2, 4, 2, 3, 1, 2, 4}};
            pluck(m.arp, bar_at + st * 2 * SIXTEENTH, 2 * SIXTEENTH, tones[idx[p.second][st]], 0.45 * g,
                  1500 + 3500 * open, st % 2 ? 0.5 : -0.5);
        }
        break;
    case PEDAL:
        for (int st = 0; st < 16; ++st) {
            static const int idx[2][16] = {{0, 4, 2, 4, 1, 4, 2, 4, 0, 4, 2, 4, 3, 4, 2, 4},
                                           {0, 4, 2, 4, 1, 4, 2, 4, 3, 5, 2, 6, 1, 7, 2, 5}};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[p.lift && p.second][st]], 0.4 * g,
                  2000 + 4000 * open, st % 2 ? 0.45 : -0.45);
        }
        break;
    case UPDOWN:
        for (int st = 0; st < 16; ++st) {
            static const int idx[2][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3},
                                           {7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 5, 4}};
            pluck(m.arp, bar_at + st * SIXTEENTH, SIXTEENTH, tones[idx[p.lift && p.second][st]] - 12, 0.4 * g,
                  2200 + 3800 * open, std::sin(st * 0.8) * 0.6);
        }
        break;
    case BELLS:
        for (int st = 0; st < 8; ++st) {
            static const int idx[2][8] = {{4, 2, 5, 3, 6, 2, 7, 1}, {4, 2, 5, 3, 7, 5, 6, 3}};
            bell(m.arp, bar_at + st * 2 * SIXTEENTH + (st % 2 ? 300 : 0), tones[idx[p.lift][st]],
                 (st % 2 ? 0.12 : 0.17) * (0.5 + s.energy) * g, st % 2 ? 0.6 : -0.6, 1.5);
        }
        break;
    case NO_ARP: break;
    }
}

// Calls `note(at, length, pitch, bar)` for every note of an eight-bar line.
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
            note(first_at + (long(ci) * 16 + e) * eighth, len * eighth - 600, n, ci * 2 + e / 8);
        }
}

void play_tune(Buses& m, const Section& s, const int (*tune)[16], long first_at, const LeadTone& tone, double level)
{
    const double gain = level * s.lead_level;
    int prev_note = 0;
    long prev_end = -1;
    each_note(tune, first_at, [&](long at, long length, int n, int bar) {
        const int note = n + s.transpose + s.lead_octave;
        // Slide only into a step from a note just held: leaps and fresh phrases land clean.
        const bool slide = prev_note && at - prev_end < 700 && std::abs(note - prev_note) <= 2;
        lead(m.lead, at, length, note, gain, slide ? prev_note : 0.0, tone);
        if (s.doubled) lead(m.lead, at, length, note + 12, gain * 0.4, slide ? prev_note + 12 : 0.0, tone);
        if (s.harmony) lead(m.lead, at, length, harmony_below(chord_at(s, bar), s.transpose, note), gain * 0.45, 0.0, tone);
        prev_note = note;
        prev_end = at + length;
    });
}

// The hook's first bar on bells, an octave up: over F its second phrase, which leans
// on F, otherwise its first.
void play_hint(Buses& m, const Section& s, int bar)
{
    const int* line = HOOK[chord_at(s, bar).bass == F.bass ? 1 : 0];
    const long bar_at = (s.first_bar + bar) * BAR;
    for (int e = 0; e < 8; ++e)
        if (line[e] >= 0)
            bell(m.arp, bar_at + e * 2 * SIXTEENTH, line[e] + 12 + s.transpose, 0.25, e % 2 ? 0.35 : -0.35, 1.8);
}

// The segment's mark: a kick, a sub drop under a burst of noise with a bright snap,
// and a crash. The kick's body is short here: the sub drop is its tail. Kept to where
// the drum bus's clipper rounds off about a decibel of it; the held breath before it
// does the rest.
void mark(Buses& m, long at, double gain)
{
    add_kick(m, at, 1.0, {.decay_s = 0.08});
    impact(m.fx, at, 0.55 * gain, seed_for(at, 2));
    crash(m.fx, at, 0.8, seed_for(at, 1));
}

void play_section_drums(Buses& m, const Section& s)
{
    const long first = s.first_bar * BAR;
    mark(m, first, std::max(1.0, s.energy));
    for (int bar = 0; bar < s.bars; ++bar) play_drums(m, s, place(s, bar), first + bar * BAR);
}

void play_section_music(Buses& m, const Section& s, const Section* next)
{
    const long first = s.first_bar * BAR;
    const long chord_len = s.bars * BAR / s.chord_count;
    for (int bar = 0; bar < s.bars; ++bar) {
        const long bar_at = first + bar * BAR;
        const int ci = bar * s.chord_count / s.bars;
        const Chord& c = s.chords[ci];
        const Chord& following = ci + 1 < s.chord_count ? s.chords[ci + 1] : next ? next->chords[0] : c;
        const Place p = place(s, bar);
        play_bass(m, s, c, following, p, bar_at, chord_len);
        if (bar >= s.arp_from) play_arp(m, s, c, p, bar_at);
        if (s.hint_bars & (1u << bar)) play_hint(m, s, bar);
    }
    for (int ci = 0; ci < s.chord_count; ++ci)
        for (int p : s.chords[ci].pad)
            pad(m.pad, first + ci * chord_len, chord_len - 800, p + s.transpose, 0.5 * s.pad_level, s.pad_bright);
    switch (s.lead) {
    case TUNE_A: play_tune(m, s, MELODY_A, first, WARM, 0.42); break;
    case TUNE_A2: play_tune(m, s, MELODY_A2, first, WARM, 0.42); break;
    case TUNE_B: play_tune(m, s, MELODY_B, first, WARM, 0.42); break;
    case TUNE_B2: play_tune(m, s, MELODY_B2, first, WARM, 0.42); break;
    case TUNE_C: play_tune(m, s, MELODY_C, first, DUSK, 0.45); break;
    case HOOK_LINE: play_tune(m, s, HOOK, first, BRIGHT, 0.56); break;
    case CALL:
        play_tune(m, s, CALL_LINE, first, VOWEL, 0.22);
        // The bells answer the call an octave up, in the bar where it rests.
        for (int ci = 0; ci < 2; ++ci)
            for (int e = 0; e < 8; ++e) {
                const int n = CALL_LINE[ci][e];
                if (n < 0) continue;
                const long at = first + (long(ci) * 16 + 8 + e) * 2 * SIXTEENTH;
                bell(m.arp, at, n + 12 + s.transpose, 0.18, e % 2 ? 0.5 : -0.5);
            }
        break;
    case LONG:
        for (int ci = 0; ci < s.chord_count; ++ci)
            lead(m.lead, first + ci * chord_len, chord_len - 2000, s.chords[ci].pad[3] + s.transpose + 12, 0.12, 0.0, WARM);
        break;
    case NO_LEAD: break;
    }
    // The counter-line rings an eighth behind the beat, between the tune's notes.
    if (s.counter)
        each_note(COUNTER, first + 2 * SIXTEENTH, [&](long at, long, int n, int) {
            bell(m.arp, at, n + s.transpose, 0.22, (at / BEAT) % 2 ? 0.55 : -0.55, 1.1);
        });
    if (s.opening_hz > 0) m.openings.push_back({first, first + s.bars * BAR, s.opening_hz});
}

// Two bars of opening: a pad swelling under a riser, bells counting in.
void play_opening(Buses& m)
{
    for (int p : Am.pad) pad(m.pad, 0, 2 * BAR - 800, p, 0.45, 0.2);
    bass(m.bass, 0, 2 * BAR - BEAT, Am.bass, 0.4, {200, 150, 0.3, 0.1, 1.1, 0, 0.03, 0.5});
    riser(m.fx, 0, 2 * BAR - BEAT, 0.55, 11);
    for (int q = 0; q < 7; ++q) bell(m.arp, q * BEAT, Am.pad[q % 4] + 12, 0.1 + 0.02 * q, q % 2 ? 0.5 : -0.5);
}

// After the anthem's eight bars: two bars lifting through the sixth and seventh chords,
// then a triplet fill into the tonic chord on the final flash, which rings out.
void play_ending_drums(Buses& m, const Section& s)
{
    for (int b = 0; b < 2; ++b) {
        Section lift = s;
        lift.build_bars = b == 1 ? 1 : 0;
        lift.bars = 2;
        Place p = place(lift, b);
        p.last = false;
        p.cut = false;
        p.steps = 16;
        play_drums(m, lift, p, (126 + b) * BAR);
    }
    const long bar_at = 128 * BAR, triplet = BEAT / 3;
    add_kick(m, bar_at, 0.95);
    crash(m.fx, bar_at, 0.3, 77);
    for (int i = 0; i < 8; ++i) {
        const long at = bar_at + i * triplet;
        tom(m.drums, at, 0.3 + 0.025 * i, 190.0 - 9.0 * i, std::sin(i * 1.3) * 0.5);
        if (i >= 6) snare(m.drums, at, 0.15 + 0.04 * i, seed_for(at, 9));
    }
    // The last mark lands on the final chord, which fills what a snare would.
    mark(m, FINAL_HIT, 0.85);
}

void play_ending_music(Buses& m, const Section& s)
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
        p.cut = false;
        p.steps = 16;
        play_bass(m, lift, turn[b], turn[b], p, bar_at, BAR);
        play_arp(m, lift, turn[b], p, bar_at);
        for (int q : turn[b].pad) pad(m.pad, bar_at, BAR - 800, q + t, 0.5, 1.0);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[3] + t + 12, 0.4, 0.0, BRIGHT);
        lead(m.lead, bar_at, BAR - 1500, turn[b].pad[1] + t + 12, 0.25, 0.0, BRIGHT);
        bell(m.arp, bar_at, turn[b].pad[3] + t + 24, 0.3, b ? 0.5 : -0.5);
    }
    // Bar 128: the seventh chord held, toms falling in triplet eighths; it stops an
    // eighth short of the final chord.
    const long bar_at = 128 * BAR, hold = FINAL_HIT - bar_at - 2 * SIXTEENTH;
    for (int q : G.pad) pad(m.pad, bar_at, hold, q + t, 0.45, 1.0);
    bass(m.bass, bar_at, hold, G.bass + t, 0.45, {300, 600, 0.2, 0.3, 1.5, 0, 0.03, 0.5});
    lead(m.lead, bar_at, hold, G.pad[2] + t + 12, 0.34, 0.0, BRIGHT);
    // The final chord: the finale's tonic, root, fifth and octaves with the third once.
    const long hit = FINAL_HIT;
    for (int q : {45, 52, 57, 60, 64, 69}) pad(m.pad, hit, long(0.3 * RATE), q + t, 0.5, 0.8);
    // Under the last mark's hit, which owns the first moments of it.
    bass(m.bass, hit, long(0.45 * RATE), Am.bass + t, 0.35, {160, 500, 0.25, 0.2, 1.3, 0, 0.03, 0.5});
    lead(m.lead, hit, long(0.45 * RATE), 76 + t, 0.3, 0.0, BRIGHT);
    lead(m.lead, hit, long(0.45 * RATE), 72 + t, 0.22, 0.0, BRIGHT);
    const long triplet = BEAT / 3;
    for (int i = 0; i < 4; ++i)
        bell(m.arp, hit + i * triplet, 93 - (i == 1 ? 5 : i == 2 ? 9 : i == 3 ? 12 : 0) + t, i ? 0.25 : 0.15, i % 2 ? 0.6 : -0.6);
}


// How far a bus ducks under the kick: 1 is no ducking. Each kick pulls the gain down
// by `depth` within 3 ms and lets it back up along a half cosine over `recover_s`.
std::vector<float> side_chain(const std::vector<long>& kicks, double depth, double recover_s)
{
    std::vector<float> curve(TOTAL, 1.0f);
    const long attack = long(0.003 * RATE), span = long(recover_s * RATE);
    for (long k : kicks)
        for (long i = std::max(0L, k - attack); i < std::min(TOTAL, k + span); ++i) {
            double g;
            if (i < k) g = 1.0 - depth * double(i - (k - attack)) / double(attack);
            else g = 1.0 - depth * 0.5 * (1.0 + std::cos(3.14159265358979 * double(i - k) / double(span)));
            curve[i] = std::min(curve[i], float(g));
        }
    return curve;
}

// A gain over a bus: `from` to `to` is silent, with short ramps either side.
void silence(Bus& bus, long from, long to)
{
    const long ramp = long(0.004 * RATE);
    for (long i = std::max(0L, from - ramp); i < std::min(bus.size(), to); ++i) {
        double g = 0;
        if (i < from) g = double(from - i) / ramp;
        else if (i >= to - ramp && to < bus.size()) g = double(i - (to - ramp)) / ramp;
        bus.l[i] = float(bus.l[i] * g);
        bus.r[i] = float(bus.r[i] * g);
    }
}

// A mastering equaliser that follows the sections. Each section with a beat has its
// 4 kHz octave brought to 7 dB under its 1 kHz octave (by at most 9 dB), its 250 Hz
// octave to no more than 2 dB over it (by at most 6) and its 63 Hz octave into 7 to
// 9.5 dB over it (by at most 3), by peaking filters that glide to their new settings
// over 50 ms from each mark.
struct Octaves {
    double sub, low, mid, high;  // 44-88 Hz, 177-354 Hz, 707-1414 Hz and 2828-5657 Hz
};

// Octave energies of [from, to) of the mix, both channels' power as a listener hears
// them, from Hann-windowed 8192-point spectra overlapping by half.
Octaves octaves(const Bus& b, long from, long to)
{
    constexpr int N = 8192;
    std::vector<double> power(N / 2 + 1, 0.0);
    std::vector<std::complex<double>> a(N);
    for (long at = from; at + N <= to; at += N / 2) {
        // Left as the real part and right as the imaginary: one transform gives both,
        // and |L|^2 + |R|^2 at bin i is (|X_i|^2 + |X_(N-i)|^2) / 2.
        for (int i = 0; i < N; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / N);
            a[i] = {double(b.l[at + i]) * w, double(b.r[at + i]) * w};
        }
        fft(a);
        for (int i = 0; i <= N / 2; ++i) power[i] += 0.5 * (std::norm(a[i]) + std::norm(a[(N - i) % N]));
    }
    auto band = [&](double lo, double hi) {
        double sum = 1e-30;
        for (int i = 0; i <= N / 2; ++i) {
            const double hz = double(i) * RATE / N;
            if (hz >= lo && hz < hi) sum += power[i];
        }
        return sum;
    };
    return {band(44, 88), band(177, 354), band(707, 1414), band(2828, 5657)};
}

struct Peaking {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
    void set(double hz, double gain_db, double q)
    {
        const double a = std::pow(10.0, gain_db / 40.0), w = 2.0 * 3.14159265358979323846 * hz / RATE;
        const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha / a;
        b0 = (1.0 + alpha * a) / a0;
        b1 = -2.0 * c / a0;
        b2 = (1.0 - alpha * a) / a0;
        a1 = b1;
        a2 = (1.0 - alpha / a) / a0;
    }
    void run(float& l, float& r)
    {
        const double xl = l, xr = r, yl = b0 * xl + l1, yr = b0 * xr + r1;
        l1 = b1 * xl - a1 * yl + l2;
        l2 = b2 * xl - a2 * yl;
        r1 = b1 * xr - a1 * yr + r2;
        r2 = b2 * xr - a2 * yr;
        l = float(yl);
        r = float(yr);
    }
};

struct ToneSpan {
    long from, to;
    double presence_db = 0, box_db = 0, weight_db = 0;  // the 4 kHz, 250 Hz and 63 Hz settings
};

void apply_tone(Bus& b, const std::vector<ToneSpan>& spans)
{
    const long glide = long(0.05 * RATE), block = 32;
    Peaking presence, box, weight;
    double p = 0, x = 0, w = 0, p_from = 0, x_from = 0, w_from = 0, p_to = 0, x_to = 0, w_to = 0;
    long changed = -glide, next = 0;
    std::size_t k = 0;
    presence.set(4000.0, 0.0, 0.9);
    box.set(250.0, 0.0, 1.0);
    weight.set(63.0, 0.0, 0.9);
    for (long i = 0; i < b.size(); ++i) {
        // The setting wanted here: the span's, or flat outside every span.
        while (k < spans.size() && i >= spans[k].to) ++k;
        const bool inside = k < spans.size() && i >= spans[k].from;
        const double pw = inside ? spans[k].presence_db : 0.0, xw = inside ? spans[k].box_db : 0.0;
        const double ww = inside ? spans[k].weight_db : 0.0;
        if (pw != p_to || xw != x_to || ww != w_to) {
            p_from = p;
            x_from = x;
            w_from = w;
            p_to = pw;
            x_to = xw;
            w_to = ww;
            changed = i;
            next = i;
        }
        if (i >= next && i - changed <= glide + block) {
            const double u = std::min(1.0, double(i - changed) / glide);
            p = p_from + (p_to - p_from) * u;
            x = x_from + (x_to - x_from) * u;
            w = w_from + (w_to - w_from) * u;
            presence.set(4000.0, p, 0.9);
            box.set(250.0, x, 1.0);
            weight.set(63.0, w, 0.9);
            next = i + block;
        }
        presence.run(b.l[i], b.r[i]);
        box.run(b.l[i], b.r[i]);
        weight.run(b.l[i], b.r[i]);
    }
}

// The equaliser's settings for each section of the mix.
std::vector<ToneSpan> section_tone(const Bus& mix)
{
    std::vector<ToneSpan> spans;
    for (const Section& s : SECTIONS)
        if (s.kick != NO_KICK) spans.push_back({s.first_bar * BAR, (s.first_bar + s.bars) * BAR});
    // Rounds of setting, listening again and correcting what the filters' width and
    // their overlap left over.
    for (int round = 0; round < 3; ++round) {
        Bus trial = mix;
        apply_tone(trial, spans);
        for (ToneSpan& t : spans) {
            const Octaves o = octaves(trial, t.from, t.to);
            const double tilt = 10.0 * std::log10(o.high / o.mid), boxy = 10.0 * std::log10(o.low / o.mid);
            const double weight = 10.0 * std::log10(o.sub / o.mid);
            t.presence_db = std::clamp(t.presence_db + (-7.0 - tilt) / 0.8, -9.0, 6.0);
            if (boxy > 2.0 || t.box_db < 0) t.box_db = std::clamp(t.box_db + (2.0 - boxy) / 0.8, -6.0, 0.0);
            // The low end is left as the section plays it between 7 and 9.5 dB.
            const double want = weight < 7.0 ? 7.8 : weight > 9.5 ? 9.0 : weight;
            t.weight_db = std::clamp(t.weight_db + (want - weight) / 0.8, -3.0, 3.0);
        }
    }
    for (const ToneSpan& t : spans)
        std::printf("tone %6.1f s: 4 kHz %+.1f dB, 250 Hz %+.1f dB, 63 Hz %+.1f dB\n", double(t.from) / RATE,
                    t.presence_db, t.box_db, t.weight_db);
    return spans;
}

Bus render(const std::string& stem)
{
    Buses m;
    play_opening(m);
    // The drums first: the bass needs to know where every kick lands.
    for (int i = 0; i < SECTION_COUNT; ++i) play_section_drums(m, SECTIONS[i]);
    play_ending_drums(m, SECTIONS[FINALE]);
    std::sort(m.kicks.begin(), m.kicks.end());
    for (int i = 0; i < SECTION_COUNT; ++i) play_section_music(m, SECTIONS[i], i < FINALE ? &SECTIONS[i + 1] : nullptr);
    play_ending_music(m, SECTIONS[FINALE]);
    // One beat before the two big drops the dry mix stops; the reverb rings on through
    // it and a reversed cymbal swells into the mark.
    for (int s : {6, FINALE}) {
        const long drop = SECTIONS[s].first_bar * BAR;
        m.silences.push_back({drop - BEAT, drop});
        reverse_cymbal(m.swell, drop, BEAT + 2 * SIXTEENTH, 0.14, seed_for(drop, 12));
    }
    std::vector<long> marks;
    for (const Section& s : SECTIONS) marks.push_back(s.first_bar * BAR);
    marks.push_back(FINAL_HIT);

    // The intro's low-pass opens over its section; builds thin the melodic parts from
    // below until the next mark brings them back; and over every mark's last beat they
    // close from above, a breath the mark then fills.
    for (const auto& o : m.openings)
        for (Bus* bus : {&m.bass, &m.pad, &m.arp, &m.lead}) sweep(*bus, o.from, o.to, o.hz, 14000.0, false);
    for (const auto& b : m.builds)
        for (Bus* bus : {&m.bass, &m.pad, &m.arp, &m.lead}) sweep(*bus, b.from, b.to, 30.0, 900.0, true);
    for (long at : marks)
        for (Bus* bus : {&m.pad, &m.arp, &m.lead}) sweep(*bus, at - BEAT, at, 16000.0, 1000.0, false);
    high_pass(m.pad, 220.0);
    // Under the hook the kit steps out of the lead's octaves: 2-8 kHz dip 6 dB, faded in
    // and out over 10 ms at the marks.
    {
        Bus dipped = m.drums;
        peak_eq(dipped, 4000.0, -6.0, 0.7);
        const long ramp = long(0.01 * RATE);
        for (const Section& s : SECTIONS) {
            if (s.lead != HOOK_LINE) continue;
            const long from = s.first_bar * BAR, to = std::min(TOTAL, (s.first_bar + s.bars) * BAR);
            for (long i = from; i < to; ++i) {
                const double u = std::min({1.0, double(i - from) / ramp, double(to - i) / ramp});
                m.drums.l[i] = float(m.drums.l[i] + (dipped.l[i] - m.drums.l[i]) * u);
                m.drums.r[i] = float(m.drums.r[i] + (dipped.r[i] - m.drums.r[i]) * u);
            }
        }
    }
    // The pad and the lead leave 500 Hz to each other less.
    peak_eq(m.pad, 500.0, -3.0, 1.0);
    peak_eq(m.lead, 500.0, -2.0, 1.0);

    std::vector<float> duck_deep = side_chain(m.kicks, 0.55, 0.12);  // -7 dB
    std::vector<float> duck_soft = side_chain(m.kicks, 0.45, 0.12);  // -5 dB
    // A mark's kick and sub drop own the low end for most of a beat: the bass and the
    // pads come up under them more slowly.
    // The tunes let the hit through first, too.
    const std::vector<float> mark_duck = side_chain(marks, 0.7, 0.3);  // -10 dB
    const std::vector<float> mark_duck_soft = side_chain(marks, 0.5, 0.25);  // -6 dB
    // Where the clap is brought forward, the tunes and pads dip 6 dB under it.
    const std::vector<float> clap_duck = side_chain(m.backbeats, 0.5, 0.1);
    for (long i = 0; i < TOTAL; ++i) {
        duck_deep[i] = std::min({duck_deep[i], mark_duck[i], clap_duck[i]});
        duck_soft[i] = std::min({duck_soft[i], mark_duck_soft[i], clap_duck[i]});
    }
    // The melodic parts drop 10 dB for the last sixteenth too, so each segment lands on
    // a moment of space.
    for (long at : marks)
        for (long i = at - SIXTEENTH - 800; i < at; ++i) {
            const double g = 1.0 - 0.68 * std::min(1.0, double(i - (at - SIXTEENTH - 800)) / 800.0);
            duck_deep[i] = float(duck_deep[i] * g);
            duck_soft[i] = float(duck_soft[i] * g);
        }
    // Through the silences before the drops the reverb still rings, but lower.
    std::vector<float> verb_gain = duck_soft;
    for (const auto& s : m.silences)
        for (long i = s.from - 800; i < s.to; ++i) verb_gain[i] = float(verb_gain[i] * (1.0 - 0.65 * std::min(1.0, double(i - (s.from - 800)) / 800.0)));

    // The mix of one part, or of all of them, before the section equaliser.
    auto mix_of = [&](const std::string& part) {
        auto want = [&](const char* name) { return part == "mix" || part == name; };
        // The kick stays clean; the rest of the kit gets a gentle glue that lets the
        // claps' attack through.
        Bus drums(TOTAL);
        if (want("drums")) mix_into(drums, m.drums, 1.1);
        compress(drums, -9.0, 2.0, 0.005, 0.08, 1.0);
        // A soft clipper at the kick's peak: the claps and snares keep their body but lose
        // the first millisecond's spikes, which would otherwise set the master limiter off
        // on every backbeat.
        for (long i = 0; i < TOTAL; ++i) {
            drums.l[i] = float(0.6 * std::tanh(drums.l[i] / 0.6));
            drums.r[i] = float(0.6 * std::tanh(drums.r[i] / 0.6));
        }
        if (want("kick")) mix_into(drums, m.kick, 0.62);
        // The marks' impacts and crashes join the kit here.
        if (want("fx")) mix_into(drums, m.fx, 0.6);
        // Where a clap lands on a kick, or a mark's crash and burst of noise on its kick,
        // their sum is rounded off above 0.6 by a clipper that leaves everything below
        // untouched: the peak goes, sample by sample, instead of the limiter pulling the
        // whole beat down.
        auto knee = [](float x) {
            const double k = 0.6, top = 0.85, a = std::fabs(double(x));
            if (a <= k) return x;
            return float(std::copysign(k + (top - k) * std::tanh((a - k) / (top - k)), double(x)));
        };
        for (long i = 0; i < TOTAL; ++i) {
            drums.l[i] = knee(drums.l[i]);
            drums.r[i] = knee(drums.r[i]);
        }

        Bus dry(TOTAL), verb_send(TOTAL), verb(TOTAL), delay_send(TOTAL), delay(TOTAL);
        mix_into(dry, drums, 1.0);
        if (want("bass")) mix_into(dry, m.bass, duck_deep, 1.0);
        if (want("pad")) mix_into(dry, m.pad, duck_deep, 0.54);
        if (want("arp")) mix_into(dry, m.arp, duck_soft, 0.55);
        if (want("lead")) mix_into(dry, m.lead, duck_soft, 0.5);
        if (want("verb")) {
            mix_into(verb_send, m.pad, duck_soft, 0.3);
            mix_into(verb_send, m.lead, 0.3);
            mix_into(verb_send, m.arp, 0.4);
            mix_into(verb_send, m.drums, 0.15);
            mix_into(verb_send, m.fx, 0.15);
            reverb(verb_send, verb, 1.6, 0.025, 0.75);  // a tail of about 1.4 s
            peak_eq(verb, 500.0, -3.0, 0.9);
        }
        if (want("delay")) {
            mix_into(delay_send, m.lead, 0.3);
            mix_into(delay_send, m.arp, 0.2);
            ping_pong(delay_send, delay, 3 * SIXTEENTH, 0.4, 0.6);
        }
        for (const auto& s : m.silences) {
            silence(dry, s.from, s.to);
            silence(delay, s.from, s.to);
        }
        Bus mix(TOTAL);
        mix_into(mix, dry, 1.0);
        mix_into(mix, verb, verb_gain, 1.0);
        mix_into(mix, delay, 1.0);
        if (want("fx")) mix_into(mix, m.swell, 0.6);

        // Less box around 250 Hz.
        peak_eq(mix, 250.0, -2.0, 1.0);
        return mix;
    };
    // Each section's balance, set on the whole mix; a part alone gets the same filters,
    // so it sits as it does in the mix.
    const std::string part = stem.empty() ? "mix" : stem;
    Bus mix = mix_of(part);
    apply_tone(mix, section_tone(part == "mix" ? mix : mix_of("mix")));
    // Remove DC and rumble.
    OnePole dc_l, dc_r;
    for (long i = 0; i < TOTAL; ++i) {
        mix.l[i] = float(dc_l.high(mix.l[i], 22.0));
        mix.r[i] = float(dc_r.high(mix.r[i], 22.0));
    }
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
// the loudness a little, so the gain is corrected and the limiter run again.
void master(Bus& mix, double target_lufs, double ceiling_db, const std::vector<long>& marks)
{
    const double ceiling = std::pow(10.0, ceiling_db / 20.0);
    const Bus dry = mix;
    double gain_db = target_lufs - loudness_lufs(mix);
    for (int pass = 0; pass < 4; ++pass) {
        mix = dry;
        const double g = std::pow(10.0, gain_db / 20.0);
        for (long i = 0; i < mix.size(); ++i) {
            mix.l[i] = float(mix.l[i] * g);
            mix.r[i] = float(mix.r[i] * g);
        }
        const double before = peak_dbfs(mix);
        const Bus unlimited = mix;
        std::vector<float> gains;
        limit(mix, ceiling, 0.004, 0.06, &gains);
        const double got = loudness_lufs(mix);
        // How hard the limiter works: its gain reduction over 10 ms blocks.
        long blocks = 0, over1 = 0, over3 = 0;
        double worst = 0;
        for (long i = 0; i + 441 <= mix.size(); i += 441) {
            double e0 = 0, e1 = 0;
            for (long j = i; j < i + 441; ++j) {
                e0 += double(unlimited.l[j]) * unlimited.l[j] + double(unlimited.r[j]) * unlimited.r[j];
                e1 += double(mix.l[j]) * mix.l[j] + double(mix.r[j]) * mix.r[j];
            }
            if (e0 < 1e-8) continue;
            const double gr = -10.0 * std::log10(std::max(e1, 1e-30) / e0);
            ++blocks;
            over1 += gr > 1.0;
            over3 += gr > 3.0;
            worst = std::max(worst, gr);
        }
        std::printf("master pass %d: gain %+.2f dB, peaks %.2f dBFS limited to %.2f, %.2f LUFS; limiter >1 dB in %.1f%% "
                    "of 10 ms blocks, >3 dB in %.1f%%, at most %.1f dB\n",
                    pass + 1, gain_db, before, peak_dbfs(mix), got, 100.0 * over1 / blocks, 100.0 * over3 / blocks, worst);
        // What the limiter takes off the accents: its deepest cut from just before each
        // mark to 150 ms after it, and how often it works in each section.
        auto deepest = [&](long from, long to) {
            float g = 1.0f;
            for (long i = std::max(0L, from); i < std::min(to, mix.size()); ++i) g = std::min(g, gains[i]);
            return std::max(0.0, -20.0 * std::log10(double(g)));
        };
        std::printf("  at the marks (dB):");
        for (long at : marks) std::printf(" %.1f", deepest(at - long(0.005 * RATE), at + long(0.15 * RATE)));
        std::printf("\n  10 ms blocks limited by 0.5 dB or more, per section (%%):");
        for (std::size_t k = 0; k + 1 < marks.size(); ++k) {
            long n = 0, worked = 0;
            for (long i = marks[k]; i + 441 <= marks[k + 1]; i += 441, ++n) worked += deepest(i, i + 441) >= 0.5;
            std::printf(" %.0f", 100.0 * worked / std::max(1L, n));
        }
        std::printf("\n");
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
    std::vector<long> marks;
    for (const Section& s : SECTIONS) marks.push_back(s.first_bar * BAR);
    marks.push_back(FINAL_HIT);
    master(mix, -12.0, -2.5, marks);
    if (!encode(mix, argv[1])) return 1;
    std::printf("wrote %s (%.1f s)\n", argv[1], double(TOTAL) / RATE);
    return 0;
}
