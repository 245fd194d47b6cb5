#include "show/assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "_ZORVANE.h"
#include "platform/picture_file.h"
#include "platform/platform.h"

Picture& picture_slot(ShowPictures& p, int i)
{
    if (i < 5) return p.kwetlo[i];
    if (i < 10) return p.zorvane[i - 5];
    return i == 10 ? p.face01 : p.end01;
}

const Picture& picture_slot(const ShowPictures& p, int i) { return picture_slot(const_cast<ShowPictures&>(p), i); }

std::string resource_path(const std::string& relative_path)
{
    return (std::filesystem::absolute(std::filesystem::current_path()) / relative_path).string();
}

std::string asset_path(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return resource_path("assets/" + name);
    return (std::filesystem::absolute(dir) / name).string();
}

namespace {

// The picture for the frame's view, made from its decoded file. Its size in the design
// frame is the file's, or half of it for the halved logos; a view at scale 1 copies that
// pixel for pixel. At any other scale the picture is resampled from the file itself: one
// filter from the full-size source keeps what a halving would throw away (at twice the
// size and more, all the logo's detail).
Picture fit_picture(const Picture& file, bool halve, const Surface& frame)
{
    const double s = frame.view_scale;
    if (s == 1) return halve ? halve_picture(file) : resample_picture(file, picture_width(file), picture_height(file));
    const int w = halve ? picture_width(file) / 2 : picture_width(file);
    const int h = halve ? picture_height(file) / 2 : picture_height(file);
    return resample_picture(file, std::max(1, int(std::lround(w * s))), std::max(1, int(std::lround(h * s))));
}

bool load_file(const std::string& dir, const PictureFile& f, Picture& out, std::string& error)
{
    const std::string path = asset_path(dir, f.name);
    if (load_picture(path, f.alpha, out, error)) return true;
    error = "cannot load " + path + ": " + error;
    return false;
}

}  // namespace

bool load_show_pictures(const std::string& dir, ShowPictures& out, const Surface& frame, std::string& error)
{
    // One file at a time: decoded, fitted to the view and let go, since only the fitted
    // copy is ever drawn.
    ShowPictures p;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        Picture file;
        if (!load_file(dir, f, file, error)) {
            free_show_pictures(p);
            return false;
        }
        picture_slot(p, i) = fit_picture(file, f.halve, frame);
        free_picture(file);
    }
    out = std::move(p);
    return true;
}

bool load_show_files(const std::string& dir, ShowPictures& files, std::string& error)
{
    ShowPictures p;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        if (!load_file(dir, PICTURE_FILES[i], picture_slot(p, i), error)) {
            free_show_pictures(p);
            return false;
        }
    }
    files = std::move(p);
    return true;
}

void fit_overlay_pictures(const ShowPictures& files, Overlay overlay, const Surface& frame, ShowPictures& view)
{
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const PictureFile& f = PICTURE_FILES[i];
        Picture& slot = picture_slot(view, i);
        if (f.overlay == overlay && picture_width(slot) == 0) slot = fit_picture(picture_slot(files, i), f.halve, frame);
    }
}

void free_overlay_pictures(ShowPictures& view, Overlay overlay)
{
    for (int i = 0; i < PICTURE_COUNT; ++i)
        if (PICTURE_FILES[i].overlay == overlay) free_picture(picture_slot(view, i));
}

void free_show_pictures(ShowPictures& p)
{
    for (Picture& q : p.kwetlo) free_picture(q);
    for (Picture& q : p.zorvane) free_picture(q);
    free_picture(p.face01);
    free_picture(p.end01);
}

bool load_track(const std::string& dir, int from_ms, std::string& error, std::string& warning)
{
    const std::string path = asset_path(dir, TRACK_FILE);
    warning.clear();
    if (!load_music(path, error)) {
        error = "cannot load " + path + ": " + error;
        return false;
    }
    const double length = music_length_ms();
    if (length >= 0 && length < SHOW_END_MS) {
        char line[512];
        std::snprintf(line, sizeof line, "%s ends at %lld ms, before the show's end at %d ms", path.c_str(),
                      static_cast<long long>(length), SHOW_END_MS);
        warning = line;
    }
    if (length >= 0 && from_ms >= length) {
        error = "cannot start " + path + " at " + std::to_string(from_ms) + " ms: it lasts " +
                std::to_string(static_cast<long long>(length)) + " ms";
        return false;
    }
    return true;
}
