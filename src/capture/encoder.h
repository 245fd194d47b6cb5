#pragma once
// Frames leaving the capture as raw pixels: on stdout, or into ffmpeg's pipe, which makes
// the video. The video is made under a name of its own beside the one asked for and
// takes that name only once ffmpeg has finished it without fault; a run that fails
// leaves no video behind, and says why.
#include <sys/types.h>

#include <string>
#include <vector>

#include "capture/capture.h"

// Writes the frame as ffmpeg's bgra: B, G, R, A bytes per pixel, row after row.
bool write_raw(int fd, const Surface& s, const char* what, std::string& error);

// The first executable file called `name` in the directories of $PATH, as the shell
// would run it; "" when there is none.
std::string find_on_path(const std::string& name);

// The containers ffmpeg makes from H.264 and AAC, by the video name's ending; false for
// any other name (.webm takes neither), with `error` naming those that work.
bool video_container(const std::string& file, std::string& format, std::string& error);

// How x264 encodes: its preset and quality, the level the stream is tagged with and kept
// to (its rate and buffer, in kbit/s and kbit), and for --for-upload each segment's
// quality against the rest (zones of frames, "" for none).
struct VideoSettings {
    std::string preset;
    int crf = 0;
    std::string profile, level;
    int maxrate_kbps = 0, buffer_kbit = 0;
    std::string zones;
};

// The settings of --video, and of --video with --for-upload, at the options' size, for a
// video that begins at capture frame `first` and lasts `frames` frames.
VideoSettings video_settings(const CaptureOptions& o, long long first, long long frames);

// The arguments ffmpeg gets for the settings (after the inputs, before the output).
std::vector<std::string> x264_arguments(const VideoSettings& v);

struct Encoder {
    pid_t pid = -1;
    int fd = -1;          // ffmpeg's standard input
    int log_fd = -1;      // what ffmpeg says, kept for the message if it fails
    std::string video;    // the file asked for
    std::string partial;  // the file ffmpeg writes until it is whole; video itself for a device
    bool overwrite = false;
    long long frames = 0;  // frames handed to ffmpeg so far
    long long total = 0;   // frames the run will hand it
};

// Starts ffmpeg reading o.width x o.height raw frames from a pipe into o.video. `first` is
// the first frame that will be written, `total` how many: the track is cut to start at
// that frame's time so picture and sound begin together.
bool start_encoder(const CaptureOptions& o, long long first, long long total, Encoder& enc, std::string& error);

// Hands ffmpeg one frame. When ffmpeg has stopped, false with `error` saying so: with its
// exit status or signal, after how many frames, and that the incomplete video is gone.
bool encode_frame(Encoder& enc, const Surface& frame, std::string& error);

// Closes ffmpeg's input and waits for it; a failed encode is an error, and its partial
// video is removed. With `run_ok` false (the run failed elsewhere) ffmpeg is stopped and
// its partial video removed, and `error` says so after the run's own reason. Does
// nothing for an encoder that was never started.
bool finish_encoder(Encoder& enc, bool run_ok, std::string& error);
