#pragma once
// Frames leaving the capture as raw pixels: on stdout, or into ffmpeg's pipe.
#include <sys/types.h>

#include <string>

#include "capture/capture.h"

// Writes the frame as ffmpeg's bgra: B, G, R, A bytes per pixel, row after row.
bool write_raw(int fd, const Surface& s, const char* what, std::string& error);

// The first executable file called `name` in the directories of $PATH, as the shell
// would run it; "" when there is none.
std::string find_on_path(const std::string& name);

struct Encoder {
    pid_t pid = -1;
    int fd = -1;  // ffmpeg's standard input
};

// Starts ffmpeg reading o.width x o.height raw frames from a pipe into o.video. `first` is
// the first frame that will be written: the track is cut to start at that frame's time so
// picture and sound begin together.
bool start_encoder(const CaptureOptions& o, long long first, Encoder& enc, std::string& error);

// Closes ffmpeg's input and waits for it; a failed encode is an error. Does nothing for
// an encoder that was never started.
bool finish_encoder(Encoder& enc, std::string& error);
