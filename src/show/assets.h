#pragma once
// The show's asset files, named once: the twelve pictures, how each is prepared and
// which overlay lays it, the track, and where they are read from.
#include <string>

#include "pixels/picture.h"
#include "pixels/surface.h"

// What a segment lays over its frame after the effect.
enum class Overlay { none, kwetlo_logo, zorvane_logo, face, end_picture };

struct ShowPictures {
    Picture kwetlo[5];   // logo frames at half size, segment 1
    Picture zorvane[5];  // logo frames at half size, segment 2
    Picture face01;      // opaque, segment 6
    Picture end01;       // alpha, segment 16
};

// The pictures in the order they are loaded: with their alpha or opaque, halved or at
// full size, and the overlay that lays each one.
struct PictureFile {
    const char* name;
    bool alpha, halve;
    Overlay overlay;
};

constexpr PictureFile PICTURE_FILES[] = {
    {"kwetlo01.png", true, true, Overlay::kwetlo_logo},   {"kwetlo02.png", true, true, Overlay::kwetlo_logo},
    {"kwetlo03.png", true, true, Overlay::kwetlo_logo},   {"kwetlo04.png", true, true, Overlay::kwetlo_logo},
    {"kwetlo05.png", true, true, Overlay::kwetlo_logo},   {"zorvane01.png", true, true, Overlay::zorvane_logo},
    {"zorvane02.png", true, true, Overlay::zorvane_logo}, {"zorvane03.png", true, true, Overlay::zorvane_logo},
    {"zorvane04.png", true, true, Overlay::zorvane_logo}, {"zorvane05.png", true, true, Overlay::zorvane_logo},
    {"face01.png", false, false, Overlay::face},          {"end01.png", true, false, Overlay::end_picture},
};
constexpr int PICTURE_COUNT = sizeof PICTURE_FILES / sizeof PICTURE_FILES[0];

constexpr const char* TRACK_FILE = "kwetlo_zorvane.mp3";

// Where PICTURE_FILES[i] is kept in a ShowPictures.
Picture& picture_slot(ShowPictures& p, int i);
const Picture& picture_slot(const ShowPictures& p, int i);

// The absolute path of an asset: the working directory joined with a relative path.
std::string resource_path(const std::string& relative_path);

// The absolute path of the asset file `name` in `dir`, or in assets/ under the working
// directory when `dir` is "" (the default of every program's --assets).
std::string asset_path(const std::string& dir, const std::string& name);

// Loads the twelve pictures from `dir` for the frame `frame` (its size and view): logos
// converted with alpha, at half their file's size in the design frame, the face opaque,
// the end picture with alpha; each resampled to the view's scale unless that is 1. On
// failure returns false with `error` naming the file and the reason; nothing is kept.
bool load_show_pictures(const std::string& dir, ShowPictures& out, const Surface& frame, std::string& error);
void free_show_pictures(ShowPictures& p);

// The same twelve pictures decoded at their files' size and nothing more, so that a bad
// file stops a run before its first frame; failure as for load_show_pictures().
bool load_show_files(const std::string& dir, ShowPictures& files, std::string& error);

// Makes, from the decoded files, the pictures that `overlay` lays, fitted to the frame's
// view as load_show_pictures() fits them, where `view` lacks them; free_overlay_pictures()
// lets them go again.
void fit_overlay_pictures(const ShowPictures& files, Overlay overlay, const Surface& frame, ShowPictures& view);
void free_overlay_pictures(ShowPictures& view, Overlay overlay);

// The most memory fit_overlay_pictures() holds for `overlay` on `frame`: its pictures
// once fitted, and the scratch that fitting the last of them takes beside them.
unsigned long long overlay_fit_bytes(Overlay overlay, const Surface& frame);

// The memory the twelve pictures hold once decoded at the show's size.
constexpr unsigned long long PICTURE_FILES_BYTES = 1ull * PICTURE_COUNT * FRAME_WIDTH * FRAME_HEIGHT * 4;

// The twelve pictures in `dir`, and with `track` the track, as far as their first bytes
// go, before anything is decoded or any window opens: each picture a PNG of the frame's
// size, the track an MP3 where the platform's music code needs one (music_kind_by_name,
// platform/platform.h). False with one line naming the first that is not ("... is
// 960x540; the show's pictures are 1920x1080", "... is a WAV file, not an MP3"), or that
// cannot be read, with the system's reason and, for a missing file, where the assets
// were looked for.
bool check_show_assets(const std::string& dir, bool track, std::string& error);

// Checks that the track in `dir` is an MP3 where it must be, loads it into the player
// (not started) and checks that it reaches `from_ms`; false with one line naming the
// file otherwise. A track shorter than the show sets `warning` (also when it then fails
// to reach from_ms).
bool load_track(const std::string& dir, int from_ms, std::string& error, std::string& warning);
