#pragma once
// The storyboard: one labelled thumbnail per segment on one PNG.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture.h"

struct Storyboard {
    // SEGMENT_COUNT thumbnails of THUMB_W x THUMB_H ARGB pixels, one after another.
    std::vector<std::uint32_t> thumbs;
};

// A storyboard whose thumbnails are all black.
Storyboard make_storyboard();

// Shrinks the part of `frame` that shows the design frame (its view, bars left out) into
// the segment's thumbnail: each thumbnail pixel the rounded mean of its block.
void storyboard_take(Storyboard& board, int segment, const Surface& frame);

// Lays out the thumbnails with their labels and writes the PNG. The labels are in the
// platform's font, or in plain block letters where that font is missing.
bool write_storyboard(const Storyboard& board, const CaptureOptions& o, const std::string& path,
                      std::string& error);
