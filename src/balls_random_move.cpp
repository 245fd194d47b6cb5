/*
 * Keeps a set of balls in module state and bounces them about the frame in whole-pixel steps.
 * Generation refills the vector; after that a frame is one move pass, which may reverse a ball's
 * speeds before adding them, and one draw pass, where size and grey both follow from the ball's
 * height on the frame.
 */
#include "balls_random_move.h"

#include "pixels/draw.h"
#include "random.h"

namespace balls_random_move {

namespace {
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LOW_EDGE = 4;  // a position at or below this turns the ball back
constexpr int MIN_START = 3;
constexpr int MIN_SPEED = -3;
constexpr int SPEED_END = 3;  // excluded: +3 only ever arises from a bounce

std::vector<ball> gwiazdy0;
int ilosc_gwiazd = 0;

// One of -3, -2, -1, 1, 2: draws again while the draw is 0.
int random_speed()
{
    int v = random_int(MIN_SPEED, SPEED_END);
    while (v == 0) v = random_int(MIN_SPEED, SPEED_END);
    return v;
}
}  // namespace

void generuj_balls_random()
{
    ilosc_gwiazd = 500;
    gwiazdy0.clear();
    gwiazdy0.reserve(ilosc_gwiazd);
    for (int i = 0; i < ilosc_gwiazd; ++i) {
        ball b{};
        b.pos_x = random_int(MIN_START, WIDTH);
        b.pos_y = random_int(MIN_START, HEIGHT);
        b.speed_x = random_speed();
        b.speed_y = random_speed();
        gwiazdy0.push_back(b);
    }
}

void move_ball(ball& b)
{
    int sx = b.speed_x;
    int sy = b.speed_y;
    // A ball at x = 1918 with speed 3 goes to 1921 and then back to 1918. One that starts at x = 3
    // with speed 2 is turned to 1, then back to 3, and repeats that.
    if (b.pos_x >= WIDTH) sx = -sx;
    if (b.pos_x <= LOW_EDGE) sx = -sx;
    if (b.pos_y >= HEIGHT) sy = -sy;
    if (b.pos_y <= LOW_EDGE) sy = -sy;
    b.speed_x = sx;
    b.speed_y = sy;
    b.pos_x += sx;
    b.pos_y += sy;
}

void przeksztalc_balls_random()
{
    for (ball& b : gwiazdy0) move_ball(b);
}

void draw_ball(Surface& screen, const ball& b)
{
    // At y = 500 the radius is 50 and the grey 78.
    const double r = b.pos_y / 10.0;
    const double g = 128 - r;
    fill_circle(screen, b.pos_x, b.pos_y, r, rgb_trunc(g, g, g));
}

void rysuj_balls_random(Surface& screen)
{
    for (const ball& b : gwiazdy0) draw_ball(screen, b);
}

const std::vector<ball>& state_gwiazdy0() { return gwiazdy0; }

}  // namespace balls_random_move
