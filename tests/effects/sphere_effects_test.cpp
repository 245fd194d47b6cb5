#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "geometry.h"
#include "kula_dot.h"
#include "kula_lines_in.h"
#include "kula_lines_out.h"
#include "kula_x2_lines.h"
#include "pixels/draw.h"
#include "random.h"

namespace {

const Rgb WHITE{255, 255, 255}, LIGHT{200, 200, 200}, GREY{150, 150, 150};

bool is_shade(Rgb c) { return c == WHITE || c == LIGHT || c == GREY; }

double from_centre(const point2d& p) { return std::hypot(p.screen_x - 960.0, p.screen_y - 540.0); }

bool same_pixels(const Frame& a, const Frame& b)
{
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(a.data[0])) == 0;
}

// The three random spheres differ in their pulse, in which turn they shade by, and in
// what they keep and draw; everything else is common.
struct RandomSphere {
    const char* name;
    void (*generuj)();
    void (*przeksztalc)();
    void (*rysuj)(Surface&);
    const std::vector<point3d>& (*state_kula3d)();
    const std::vector<point2d>& (*state_kula2d)();
    const std::vector<point2d>& (*state_kula2d0)();  // null where there is no second projection
    double (*state_scale)();
    double (*state_scale_kat)();
    double (*state_distance)();
    double base, amplitude;
    double second_scale;   // 0: none
    double first_scale;    // scale of the first frame, to 2 decimals
    double dot_reach;      // dots stay within this many pixels of the centre
    int white_radius;      // radius of a white dot
};

const RandomSphere SPHERES[] = {
    {"chain", kula_lines_in::generuj, kula_lines_in::przeksztalc, kula_lines_in::rysuj,
     kula_lines_in::state_kula3d, kula_lines_in::state_kula2d, nullptr, kula_lines_in::state_scale,
     kula_lines_in::state_scale_kat, kula_lines_in::state_distance, 1270, 80, 0, 1279.74, 444.5, 3},
    {"rays", kula_lines_out::generuj, kula_lines_out::przeksztalc, kula_lines_out::rysuj,
     kula_lines_out::state_kula3d, kula_lines_out::state_kula2d, kula_lines_out::state_kula2d0,
     kula_lines_out::state_scale, kula_lines_out::state_scale_kat, kula_lines_out::state_distance, 1000,
     70, 500000, 1008.52, 352.5, 4},
    {"linked", kula_x2_lines::generuj, kula_x2_lines::przeksztalc, kula_x2_lines::rysuj,
     kula_x2_lines::state_kula3d, kula_x2_lines::state_kula2d, kula_x2_lines::state_kula2d0,
     kula_x2_lines::state_scale, kula_x2_lines::state_scale_kat, kula_x2_lines::state_distance, 1300,
     100, 200, 1312.17, 461.5, 4},
};

// The generated sphere drawn again from the same seed: rows katx1 = 10..170, points
// katy1 = 10..350, a drawn before b, angles used unreduced.
std::vector<point3d> expected_random_sphere(std::uint64_t seed)
{
    seed_random(seed);
    std::vector<point3d> pts;
    for (int katx1 = 10; katx1 < 180; katx1 += 10) {
        for (int katy1 = 10; katy1 < 360; katy1 += 10) {
            const int a = random_int(0, 20 * katx1);
            const int b = random_int(0, 20 * katy1);
            EXPECT_LT(a, 20 * katx1);
            EXPECT_LT(b, 20 * katy1);
            pts.push_back(sphere_point(a, b));
        }
    }
    return pts;
}

void expect_same_points(const std::vector<point3d>& got, const std::vector<point3d>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
        EXPECT_EQ(got[i].z, want[i].z) << what << " point " << i;
    }
}

}  // namespace

TEST(SphereDot, GenerateBuildsSeventeenRingsOfEighteen)
{
    kula_dot::generuj_kule_dot();
    const auto& kula3d = kula_dot::state_kula3d();
    const auto& kula2d = kula_dot::state_kula2d();
    ASSERT_EQ(kula3d.size(), 306u);
    ASSERT_EQ(kula2d.size(), 306u);
    EXPECT_EQ(kula_dot::state_distance(), -240);

    struct Case { std::size_t index; point3d want; };
    const Case cases[] = {
        {0, {0, 98.48, -17.36}},      // (10, 0)
        {1, {5.94, 98.48, -16.32}},   // (10, 20)
        {18, {0, 93.97, -34.2}},      // (20, 0): first of the second ring
        {305, {-5.94, -98.48, -16.32}},  // (170, 340)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kula3d[c.index].x, c.want.x) << c.index;
        EXPECT_EQ(kula3d[c.index].y, c.want.y) << c.index;
        EXPECT_EQ(kula3d[c.index].z, c.want.z) << c.index;
    }
    for (int r = 0; r < 17; ++r) {
        for (int c = 0; c < 18; ++c) {
            const point3d want = sphere_point(10 + 10 * r, 20 * c);
            const point3d& got = kula3d[18 * r + c];
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z) << r << "," << c;
        }
    }
    for (const point2d& q : kula2d) {
        EXPECT_EQ(q.screen_x, 0);
        EXPECT_EQ(q.screen_y, 0);
        EXPECT_EQ(q.color_punktu, WHITE);
    }
}

TEST(SphereDot, GenerateStartsOver)
{
    kula_dot::generuj_kule_dot();
    for (int i = 0; i < 52; ++i) kula_dot::przeksztalc_kule_dot();

    // Generating again resets the pulse and the turned model.
    kula_dot::generuj_kule_dot();
    EXPECT_EQ(kula_dot::state_scale_kat(), 0);
    EXPECT_EQ(kula_dot::state_kula3d()[0].z, -17.36);
    EXPECT_EQ(kula_dot::state_kula2d()[0].screen_x, 0);
    kula_dot::przeksztalc_kule_dot();
    EXPECT_EQ(kula_dot::state_kula2d()[0].screen_x, 964.14);
}

// Frames of one run: the first pulses, swings (formed in degrees from the updated pulse
// angle, then converted) and shades; later the turn accumulates in the model points,
// the pulse stays above its base while the sine is negative (frames 26 to 51), and the
// swing about Y follows the signed sine. Values worked out independently of the module.
TEST(SphereDot, LaterFramesAccumulateTheTurnAndPulseAbsolutely)
{
    struct Case {
        int frame;
        double scale, katy_degrees;
        std::size_t index;
        double x, y;
        Rgb colour;
        int white, light, grey;  // dots of each shade in that frame
    };
    const Case cases[] = {
        {1, 858.5187276696627, 360.02169610956656, 0, 964.14, 209.22, GREY, 101, 52, 153},
        {2, 866.9108228635494, 360.14158318376496, 0, 968.3, 203.78, GREY, 101, 52, 153},
        {13, 919.9919303826731, 360.89988471975244, 100, 1235.82, 362.93, WHITE, 111, 42, 153},
        {30, 884.6821067902686, 359.40454133156754, 0, 1101.14, 175.4, LIGHT, 116, 37, 153},
        {100, 875.0857564681705, 359.54163205045467, 0, 1286.1, 575.38, WHITE, 129, 24, 153},
        {100, 875.0857564681705, 359.54163205045467, 100, 900.87, 935.97, WHITE, 129, 24, 153},
        {823, 858.8096880482068, 359.77414731359704, 0, 1244.75, 712.17, WHITE, 129, 24, 153},
    };
    kula_dot::generuj_kule_dot();
    int frame = 0;
    for (const Case& c : cases) {
        while (frame < c.frame) {
            kula_dot::przeksztalc_kule_dot();
            ++frame;
        }
        EXPECT_NEAR(kula_dot::state_scale(), c.scale, 1e-9) << frame;
        EXPECT_NEAR(kula_dot::state_katy() * 180 / 3.14159265358979323846, c.katy_degrees, 1e-9) << frame;
        const point2d& q = kula_dot::state_kula2d()[c.index];
        EXPECT_EQ(q.screen_x, c.x) << frame;
        EXPECT_EQ(q.screen_y, c.y) << frame;
        EXPECT_EQ(q.color_punktu, c.colour) << frame;
        int white = 0, light = 0, grey = 0;
        for (const point2d& p : kula_dot::state_kula2d()) {
            white += p.color_punktu == WHITE;
            light += p.color_punktu == LIGHT;
            grey += p.color_punktu == GREY;
        }
        EXPECT_EQ(white, c.white) << frame;
        EXPECT_EQ(light, c.light) << frame;
        EXPECT_EQ(grey, c.grey) << frame;
    }
}

TEST(SphereDot, DrawsDotsInListOrderSizedByShade)
{
    kula_dot::generuj_kule_dot();
    for (int i = 0; i < 40; ++i) kula_dot::przeksztalc_kule_dot();
    Frame got = make_frame();
    kula_dot::rysuj_kule_dot(got.surface);

    Frame want = make_frame();
    for (const point2d& q : kula_dot::state_kula2d())
        fill_circle(want.surface, q.screen_x, q.screen_y, q.color_punktu == WHITE ? 3 : 2, q.color_punktu);
    EXPECT_TRUE(same_pixels(got, want));

    // The last dot is on top of everything; a white one reaches 3 pixels out, others 2.
    const point2d& last = kula_dot::state_kula2d().back();
    const int x = static_cast<int>(last.screen_x), y = static_cast<int>(last.screen_y);
    const int r = last.color_punktu == WHITE ? 3 : 2;
    EXPECT_EQ(unpack_rgb(pixel_at(got.surface, x, y)), last.color_punktu);
    EXPECT_EQ(unpack_rgb(pixel_at(got.surface, x + r, y)), last.color_punktu);
    EXPECT_EQ(unpack_rgb(pixel_at(got.surface, x, y - r)), last.color_punktu);
}

TEST(SphereRandom, GenerateDraws1190IntegersAFirstAndResetsState)
{
    for (const RandomSphere& m : SPHERES) {
        for (std::uint64_t seed : {1u, 77u, 20240601u}) {
            SCOPED_TRACE(m.name);
            const std::vector<point3d> want = expected_random_sphere(seed);

            // Turn the sphere first so that the second generate has state to clear.
            seed_random(seed + 1);
            m.generuj();
            for (int i = 0; i < 5; ++i) m.przeksztalc();

            seed_random(seed);
            m.generuj();
            EXPECT_EQ(random_draws(), 1190u);
            expect_same_points(m.state_kula3d(), want, m.name);
            EXPECT_EQ(m.state_scale_kat(), 0);
            EXPECT_EQ(m.state_distance(), -320);
            std::vector<const std::vector<point2d>*> lists{&m.state_kula2d()};
            if (m.state_kula2d0) lists.push_back(&m.state_kula2d0());
            for (const auto* list : lists) {
                ASSERT_EQ(list->size(), 595u);
                for (const point2d& q : *list) {
                    EXPECT_EQ(q.screen_x, 0);
                    EXPECT_EQ(q.screen_y, 0);
                    EXPECT_EQ(q.color_punktu, WHITE);
                }
            }
        }
    }
}

// Frames 1, 2 and 60 of each random sphere under seed 5, to the last bit: the pulse, and
// three points of each projection with their shades. Each frame turns every point twice;
// the chain shades by the first turn, the other two shade their far ends by the second.
// Values printed once from a run whose first frames the tests above pin.
TEST(SphereRandom, FramesTurnTwiceAndProjectToTheLastBit)
{
    struct Dot { double x, y; int grey; };
    struct Row {
        int sphere, frame;
        double scale;
        std::size_t index;
        Dot near, far;  // far: the second projection, where there is one
    };
    const Row rows[] = {
        {0, 1, 1279.7356887653286, 0, {932.12, 767.66, 150}, {0, 0, 0}},
        {0, 1, 1279.7356887653286, 297, {959.3, 140.3, 150}, {0, 0, 0}},
        {0, 1, 1279.7356887653286, 594, {926.55, 926.99, 150}, {0, 0, 0}},
        // Shaded by the first of the frame's two turns: the second would make it grey.
        {0, 1, 1279.7356887653286, 1, {1242.29, 256.73, 200}, {0, 0, 0}},
        {0, 2, 1289.3266547011992, 0, {933.52, 770.41, 150}, {0, 0, 0}},
        {0, 2, 1289.3266547011992, 297, {957.9, 137.76, 150}, {0, 0, 0}},
        {0, 2, 1289.3266547011992, 594, {927.74, 930.49, 150}, {0, 0, 0}},
        {0, 60, 1338.8593621603156, 0, {1032.51, 831.31, 150}, {0, 0, 0}},
        {0, 60, 1338.8593621603156, 297, {888.95, 165.68, 150}, {0, 0, 0}},
        {0, 60, 1338.8593621603156, 594, {1010.28, 969.09, 200}, {0, 0, 0}},
        {1, 1, 1008.5187276696627, 0, {938.03, 719.41, 255}, {-9620.81, 89689.65, 150}},
        {1, 1, 1008.5187276696627, 297, {959.45, 225.01, 255}, {416.61, -155537.7, 150}},
        {1, 1, 1008.5187276696627, 594, {933.64, 844.97, 255}, {-11830.82, 151854.63, 150}},
        {1, 2, 1016.9108228635494, 0, {939.11, 721.72, 255}, {-8997.36, 90091.69, 150}},
        {1, 2, 1016.9108228635494, 297, {958.34, 222.74, 255}, {-123.67, -155361.39, 150}},
        {1, 2, 1016.9108228635494, 594, {934.55, 847.98, 255}, {-11272.23, 152087.48, 150}},
        {1, 60, 1060.2519418902762, 0, {1017.42, 770.69, 255}, {28368.06, 109461.75, 150}},
        {1, 60, 1060.2519418902762, 297, {903.73, 243.57, 255}, {-25745.46, -139065.92, 150}},
        {1, 60, 1060.2519418902762, 594, {999.81, 879.8, 255}, {19990.92, 160816.16, 200}},
        {2, 1, 1312.169610956661, 0, {931.42, 773.43, 255}, {955.77, 575.66, 150}},
        {2, 1, 1312.169610956661, 297, {959.29, 130.17, 255}, {959.78, 477.57, 150}},
        {2, 1, 1312.169610956661, 594, {925.7, 936.79, 255}, {954.88, 600.53, 150}},
        {2, 2, 1324.158318376499, 0, {932.8, 776.63, 255}, {956.02, 575.82, 150}},
        {2, 2, 1324.158318376499, 297, {957.84, 126.89, 255}, {959.57, 477.64, 150}},
        {2, 2, 1324.158318376499, 594, {926.87, 941.04, 255}, {955.11, 600.62, 150}},
        {2, 60, 1386.0742027003946, 0, {1035.07, 841.59, 255}, {970.96, 583.57, 150}},
        {2, 60, 1386.0742027003946, 297, {886.44, 152.48, 255}, {949.32, 484.16, 150}},
        {2, 60, 1386.0742027003946, 594, {1012.05, 984.22, 255}, {967.61, 604.11, 200}},
    };
    int sphere = -1, frame = 0;
    for (const Row& r : rows) {
        const RandomSphere& m = SPHERES[r.sphere];
        SCOPED_TRACE(std::string(m.name) + " frame " + std::to_string(r.frame) + " point " + std::to_string(r.index));
        if (r.sphere != sphere) {
            seed_random(5);
            m.generuj();
            sphere = r.sphere;
            frame = 0;
        }
        for (; frame < r.frame; ++frame) m.przeksztalc();
        EXPECT_EQ(m.state_scale(), r.scale);
        const point2d& q = m.state_kula2d()[r.index];
        EXPECT_EQ(q.screen_x, r.near.x);
        EXPECT_EQ(q.screen_y, r.near.y);
        EXPECT_EQ(q.color_punktu, (Rgb{std::uint8_t(r.near.grey), std::uint8_t(r.near.grey), std::uint8_t(r.near.grey)}));
        if (m.state_kula2d0) {
            const point2d& q0 = m.state_kula2d0()[r.index];
            EXPECT_EQ(q0.screen_x, r.far.x);
            EXPECT_EQ(q0.screen_y, r.far.y);
            EXPECT_EQ(q0.color_punktu, (Rgb{std::uint8_t(r.far.grey), std::uint8_t(r.far.grey), std::uint8_t(r.far.grey)}));
        }
    }
}

// Every sphere steps its pulse angle by 6.99 degrees a frame from its own base, and the
// angle wraps once, on the 52nd frame.
TEST(SpherePulse, EachSphereStepsItsAngleAndWrapsOnThe52ndFrame)
{
    struct Pulse {
        const char* name;
        void (*generuj)();
        void (*przeksztalc)();
        double (*scale)();
        double (*scale_kat)();
        double first_scale;  // to 2 decimals
    };
    std::vector<Pulse> pulses{{"dots", kula_dot::generuj_kule_dot, kula_dot::przeksztalc_kule_dot,
                               kula_dot::state_scale, kula_dot::state_scale_kat, 858.52}};
    for (const RandomSphere& m : SPHERES)
        pulses.push_back({m.name, m.generuj, m.przeksztalc, m.state_scale, m.state_scale_kat, m.first_scale});
    for (const Pulse& m : pulses) {
        SCOPED_TRACE(m.name);
        seed_random(9);
        m.generuj();
        m.przeksztalc();
        EXPECT_EQ(m.scale_kat(), 6.99);
        EXPECT_NEAR(m.scale(), m.first_scale, 0.005);
        for (int i = 1; i < 51; ++i) m.przeksztalc();
        EXPECT_NEAR(m.scale_kat(), 356.49, 1e-9);
        m.przeksztalc();
        EXPECT_NEAR(m.scale_kat(), 3.48, 1e-9);
    }
}

// A whole segment (about 823 frames): dots stay in the frame, the colours stay the three
// greys, the inner sphere stays small and the rays' far ends go far out, unclamped.
TEST(SphereAll, ReachAndShadesOverASegment)
{
    double reach = 0;
    kula_dot::generuj_kule_dot();
    for (int f = 0; f < 823; ++f) {
        kula_dot::przeksztalc_kule_dot();
        for (const point2d& q : kula_dot::state_kula2d()) {
            reach = std::max(reach, from_centre(q));
            ASSERT_TRUE(is_shade(q.color_punktu));
        }
    }
    EXPECT_LT(reach, 422.5);
    EXPECT_GT(reach, 400);

    for (const RandomSphere& m : SPHERES) {
        SCOPED_TRACE(m.name);
        seed_random(31);
        m.generuj();
        double dot_reach = 0, second_min = 1e300, second_max = 0;
        for (int f = 0; f < 823; ++f) {
            m.przeksztalc();
            for (std::size_t i = 0; i < 595; ++i) {
                const point2d& q = m.state_kula2d()[i];
                dot_reach = std::max(dot_reach, from_centre(q));
                ASSERT_TRUE(q.screen_x >= 0 && q.screen_x < 1920 && q.screen_y >= 0 && q.screen_y < 1080);
                if (!m.state_kula2d0) {
                    ASSERT_TRUE(is_shade(q.color_punktu));
                    continue;
                }
                const point2d& q0 = m.state_kula2d0()[i];
                ASSERT_TRUE(is_shade(q0.color_punktu));
                second_min = std::min(second_min, from_centre(q0));
                second_max = std::max(second_max, from_centre(q0));
            }
        }
        EXPECT_LT(dot_reach, m.dot_reach);
        EXPECT_GT(dot_reach, m.dot_reach - 30);
        if (m.second_scale == 200) {
            EXPECT_LT(second_max, 66.5);
        } else if (m.second_scale == 500000) {
            EXPECT_GT(second_max, 100000);
            EXPECT_LT(second_max, 166000);
        }
    }
}

// Each draw rebuilt from the primitives in the order the effect draws, compared pixel
// for pixel, plus what the picture must show.
TEST(SphereRandom, DrawOrderColoursAndSizes)
{
    const Rgb CHAIN{100, 100, 100}, RAY{50, 50, 50}, LINK{100, 100, 100};
    for (const RandomSphere& m : SPHERES) {
        SCOPED_TRACE(m.name);
        seed_random(2024);
        m.generuj();
        for (int f = 0; f < 30; ++f) m.przeksztalc();
        Frame got = make_frame();
        m.rysuj(got.surface);

        Frame want = make_frame();
        const auto& kula2d = m.state_kula2d();
        const std::size_t n = kula2d.size();
        std::set<std::uint32_t> expected_colours{pack_rgb({0, 0, 0})};
        if (!m.state_kula2d0) {
            // Closed chain first, segment i joining point i to point i - 1 (0 to 594 first).
            for (std::size_t i = 0; i < n; ++i) {
                const point2d& a = kula2d[i];
                const point2d& b = kula2d[(i + n - 1) % n];
                draw_line(want.surface, a.screen_x, a.screen_y, b.screen_x, b.screen_y, 1, CHAIN);
            }
            for (const point2d& q : kula2d) {
                fill_circle(want.surface, q.screen_x, q.screen_y, q.color_punktu == WHITE ? 3 : 2, q.color_punktu);
                expected_colours.insert(pack_rgb(q.color_punktu));
            }
            expected_colours.insert(pack_rgb(CHAIN));
        } else {
            // Point by point: line, then the dot(s) in the second turn's shade and size.
            const auto& kula2d0 = m.state_kula2d0();
            const bool rays = m.second_scale == 500000;
            for (std::size_t i = 0; i < n; ++i) {
                const point2d& q = kula2d[i];
                const point2d& q0 = kula2d0[i];
                const double r = q0.color_punktu == WHITE ? 4 : 2;
                draw_line(want.surface, q.screen_x, q.screen_y, q0.screen_x, q0.screen_y, 1, rays ? RAY : LINK);
                if (!rays) fill_circle(want.surface, q0.screen_x, q0.screen_y, r, q0.color_punktu);
                fill_circle(want.surface, q.screen_x, q.screen_y, r, q0.color_punktu);
                expected_colours.insert(pack_rgb(q0.color_punktu));
            }
            expected_colours.insert(pack_rgb(rays ? RAY : LINK));
        }
        EXPECT_TRUE(same_pixels(got, want));

        const std::set<std::uint32_t> colours(got.data.begin(), got.data.end());
        EXPECT_EQ(colours, expected_colours);

        // The rays run out past the frame: the border carries many of them.
        int border_rays = 0;
        for (int x = 0; x < 1920; ++x) {
            border_rays += unpack_rgb(pixel_at(got.surface, x, 0)) == RAY;
            border_rays += unpack_rgb(pixel_at(got.surface, x, 1079)) == RAY;
        }
        if (m.second_scale == 500000) EXPECT_GT(border_rays, 100);
        else EXPECT_EQ(border_rays, 0);
    }
}

// Two neighbours of the chain (or a dot and its twin) can truncate to one pixel: such a
// segment lights that pixel and nothing else, on the frame's edges too.
TEST(SphereSegments, BothEndsOnOnePixel)
{
    struct Case { double x1, y1, x2, y2; int px, py; };
    const Case cases[] = {
        {10.2, 20.7, 10.9, 20.1, 10, 20},
        {0.5, 0.5, 0.1, 0.9, 0, 0},
        {1919.99, 1079.2, 1919.01, 1079.8, 1919, 1079},
    };
    for (const Case& c : cases) {
        Frame f = make_frame();
        draw_line(f.surface, c.x1, c.y1, c.x2, c.y2, 1, {100, 100, 100});
        std::size_t lit = 0;
        for (std::uint32_t p : f.data) lit += p != pack_rgb({0, 0, 0});
        EXPECT_EQ(lit, 1u) << c.px << "," << c.py;
        EXPECT_EQ(unpack_rgb(pixel_at(f.surface, c.px, c.py)), (Rgb{100, 100, 100}));
    }
    Frame f = make_frame();
    draw_line(f.surface, -3.5, 7.0, -3.2, 7.9, 1, {100, 100, 100});  // off the frame
    for (std::uint32_t p : f.data) ASSERT_EQ(p, pack_rgb({0, 0, 0}));
}
