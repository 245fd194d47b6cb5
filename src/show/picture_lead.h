#pragma once
// How far ahead of the clock read a frame is seen: the frame loop's part in keeping the
// picture with the sound. Plain numbers in and out.

// Milliseconds from reading the clock to the frame being seen: the time frames take
// from their clock read to their present returning, and half the time between presents
// more, so a frame stands for the middle of its time on screen (the flash then comes as
// often a little before its beat as after it, instead of always after; on a machine
// too slow for 60 frames a second, by as much as a frame lasts there).
double picture_lead_ms(double draw_ms, double frame_ms);

// The frame loop's recent frames: how long each took from its clock read to its present
// returning, and the time between presents. Their medians feed picture_lead_ms(), so a
// single slow frame (a stall, a picture prepared) does not move the clock.
constexpr int RECENT_FRAMES = 15;

struct RecentFrames {
    double draw_ms[RECENT_FRAMES] = {};
    double frame_ms[RECENT_FRAMES] = {};
    int count = 0;  // frames noted, all told
};

void note_frame(RecentFrames& r, double draw_ms, double frame_ms);

// picture_lead_ms() of the medians of the frames noted (the last RECENT_FRAMES of
// them); before any, of no draw time and a 60 Hz frame.
double recent_lead_ms(const RecentFrames& r);
