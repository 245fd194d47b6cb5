// The show's command line, and a later start: the state that --from reaches headless
// must draw what a run from the beginning draws there.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "_ZORVANE.h"
#include "capture_fixture.h"
#include "pixels/draw.h"
#include "random.h"
#include "show/options.h"
#include "show/timeline.h"

namespace {

struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    const char* error_has;  // part of the error, when not ok
};

TEST(ShowOptions, ParsesGoodArgumentsAndNamesWhatIsWrongWithBadOnes)
{
    const ParseCase cases[] = {
        {{}, true, ""},
        {{"--native", "--window", "--stats"}, true, ""},
        {{"--from", "125000", "--seed=7"}, true, ""},
        {{"--from=0"}, true, ""},
        {{"--from", "222199"}, true, ""},
        {{"--from", "222200"}, false, "--from needs a whole number from 0 to 222199"},
        {{"--from", "-5"}, false, "got '-5'"},
        {{"--from", "12ms"}, false, "got '12ms'"},
        {{"--from"}, false, "--from needs a value"},
        {{"--seed", ""}, false, "--seed needs a whole number"},
        {{"--seed", "18446744073709551616"}, false, "--seed needs a whole number"},
        {{"--native=1"}, false, "--native takes no value"},
        {{"--assets", "/no/such/dir"}, false, "--assets /no/such/dir: no such directory"},
        {{"--av-offset", "-1000"}, true, ""},
        {{"--av-offset=1000"}, true, ""},
        {{"--av-offset", "-1001"}, false, "--av-offset needs a whole number from -1000 to 1000, got '-1001'"},
        {{"--av-offset", "+-5"}, false, "got '+-5'"},
        {{"--av-offset", "--5"}, false, "got '--5'"},
        {{"--av-offset", "-"}, false, "got '-'"},
        {{"--av-offset", "5ms"}, false, "got '5ms'"},
        {{"--av-offset"}, false, "--av-offset needs a value"},
        {{"--bogus"}, false, "unknown option '--bogus'"},
        {{"show.mp3"}, false, "unexpected argument 'show.mp3'"},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        for (const char* a : c.args) joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        ShowOptions o;
        std::string error;
        EXPECT_EQ(parse_show_options(static_cast<int>(c.args.size()), c.args.data(), o, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
        }
    }
    ShowOptions o;
    std::string error;
    const char* args[] = {"--from", "125000", "--seed=7", "--native", "--assets", "/tmp"};
    ASSERT_TRUE(parse_show_options(6, args, o, error));
    EXPECT_EQ(o.from_ms, 125000);
    EXPECT_TRUE(o.has_seed);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_TRUE(o.native);
    EXPECT_FALSE(o.window);
    EXPECT_EQ(o.assets_dir, "/tmp");
    EXPECT_EQ(o.av_offset_ms, 0);
}

TEST(ShowOptions, AvOffsetKeepsItsSign)
{
    const struct {
        const char* text;
        int ms;
    } cases[] = {{"-40", -40}, {"+25", 25}, {"25", 25}, {"0", 0}, {"-0", 0}, {"-1000", -1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* args[] = {"--av-offset", c.text};
        ShowOptions o;
        std::string error;
        ASSERT_TRUE(parse_show_options(2, args, o, error)) << error;
        EXPECT_EQ(o.av_offset_ms, c.ms);
    }
}

// Starting points across the show: segment starts (the star zoom's second segment goes
// on from its first), the middle of segments with logos, the face, effects late in the
// show, and the last flash.
const int LATE_STARTS[] = {3429, 10000, 17143, 20000, 44571, 75000, 100000, 125000, 150000, 190000, 210000, 221500};

TEST(LateStart, DrawsWhatARunFromTheBeginningDrawsThere)
{
    using capture_fixture::frame_hash;
    capture_fixture::InSourceDir here;  // the committed pictures: nothing to write first
    constexpr std::uint64_t SEED = 4242;

    // From the beginning: every frame stepped by the schedule, drawn in full only at the
    // frames the late starts begin with (elsewhere clipped to nothing, which costs nothing
    // and changes no state).
    Frame frame = make_frame();
    ShowPictures pictures;
    std::string error;
    ASSERT_TRUE(load_show_pictures("", pictures, frame.surface, error)) << error;
    std::map<int, std::uint64_t> want;
    {
        seed_random(SEED);
        generate_effects();
        ShowState show;
        show.pictures = &pictures;
        std::map<int, int> first_frames;
        for (int ms : LATE_STARTS) first_frames[first_frame_at(ms)] = ms;
        const int last = first_frames.rbegin()->first;
        for (int n = 0; n <= last; ++n) {
            const bool wanted = first_frames.count(n) > 0;
            frame.surface.clip_x1 = wanted ? INT_MAX : 0;
            schedule_step(show, frame.surface, frame_clock(n));
            if (wanted) want[first_frames[n]] = frame_hash(frame.surface);
        }
    }
    frame.surface.clip_x1 = INT_MAX;

    for (int ms : LATE_STARTS) {
        SCOPED_TRACE(testing::Message() << "--from " << ms);
        seed_random(SEED);
        generate_effects();
        fill(frame.surface, {0, 0, 0});
        ShowState show;
        show.pictures = &pictures;
        advance_show_to(show, ms);
        schedule_step(show, frame.surface, frame_clock(first_frame_at(ms)));
        EXPECT_EQ(frame_hash(frame.surface), want[ms]);
    }
    free_show_pictures(pictures);
}

}  // namespace
