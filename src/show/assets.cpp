#include "show/assets.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "_ZORVANE.h"
#include "platform/asset_file.h"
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

// Where the assets were looked for, and how to look elsewhere: for a file that is not
// there, the reason alone would leave a newcomer guessing.
std::string missing_hint(const std::string& dir)
{
    const std::string where = std::filesystem::path(asset_path(dir, TRACK_FILE)).parent_path().string();
    std::error_code ec;
    if (!std::filesystem::is_directory(where, ec))
        return "; there is no directory " + where + (dir.empty() ? " under the working directory" : "") +
               " (run from the directory that holds assets/, or give --assets DIR)";
    return "; the assets are read from " + where +
           (dir.empty() ? " (--assets DIR reads them from another directory)" : ", given with --assets");
}

// A file that cannot be read, named with the system's reason.
std::string unreadable(const std::string& dir, const std::string& path, const std::string& reason)
{
    return "cannot load " + path + ": " + reason + (reason == std::strerror(ENOENT) ? missing_hint(dir) : "");
}

// The picture's file read, or just its header, and checked to be a PNG of the show's
// size; false with one line naming the file.
bool read_show_png(const std::string& dir, const PictureFile& f, bool whole, std::vector<std::uint8_t>& bytes,
                   std::string& error)
{
    const std::string path = asset_path(dir, f.name);
    int width = 0, height = 0;
    std::string reason;
    switch (read_png(path, whole, bytes, width, height, reason)) {
    case PngRead::unreadable:
        error = unreadable(dir, path, reason);
        return false;
    case PngRead::not_png:
        error = path + " is " + (reason.empty() ? "not a PNG picture" : reason + ", not a PNG");
        return false;
    case PngRead::too_large:
        error = path + " is " + reason + ", not a picture the show can use";
        return false;
    case PngRead::ok:
        break;
    }
    // The placements assume pictures of the frame's size; a larger one would also be
    // decoded whole before anything could refuse it.
    if (width != FRAME_WIDTH || height != FRAME_HEIGHT) {
        error = path + " is " + std::to_string(width) + "x" + std::to_string(height) + "; the show's pictures are " +
                std::to_string(FRAME_WIDTH) + "x" + std::to_string(FRAME_HEIGHT);
        return false;
    }
    return true;
}

bool load_file(const std::string& dir, const PictureFile& f, Picture& out, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!read_show_png(dir, f, true, bytes, error)) return false;
    if (decode_picture(bytes, f.alpha, out, error)) return true;
    error = "cannot load " + asset_path(dir, f.name) + ": " + error;
    return false;
}

// The track must be an MP3: another kind of file passes the music code's loader and
// then plays as silence, or as noise.
bool check_track(const std::string& dir, std::string& error)
{
    const std::string path = asset_path(dir, TRACK_FILE);
    std::vector<std::uint8_t> bytes;
    std::string reason;
    // The tag at the start, then two frames: an ID3v2 tag can hold pictures of its own,
    // and some writers pad it beyond its size.
    if (!read_file_start(path, 10, bytes, reason) ||
        !read_file_start(path, id3_tag_bytes(bytes) + 4096 + 2 * MP3_FRAME_LIMIT, bytes, reason)) {
        error = unreadable(dir, path, reason);
        return false;
    }
    const std::size_t tag = id3_tag_bytes(bytes);
    std::size_t at = tag;
    while (at < bytes.size() && bytes[at] == 0) ++at;  // a tag's padding may run on
    if (mp3_frames_at(bytes, at)) return true;
    const std::string kind = file_kind(bytes);
    const bool unknown = kind.empty() || kind == "an MP3 file";
    error = path + " is " + (unknown ? "not an MP3 (no MPEG audio at its start)" : kind + ", not an MP3");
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

unsigned long long overlay_fit_bytes(Overlay overlay, const Surface& frame)
{
    // As fit_picture() makes them: the halving and the copy at scale 1 need nothing
    // beside the picture; a resample holds rows of four floats per pixel, the file's
    // height of them at the new width.
    const double s = frame.view_scale;
    unsigned long long held = 0, scratch = 0;
    for (const PictureFile& f : PICTURE_FILES) {
        if (f.overlay != overlay) continue;
        unsigned long long w = f.halve ? FRAME_WIDTH / 2 : FRAME_WIDTH, h = f.halve ? FRAME_HEIGHT / 2 : FRAME_HEIGHT;
        if (s != 1) {
            w = std::max(1LL, std::llround(double(w) * s));
            h = std::max(1LL, std::llround(double(h) * s));
            scratch = std::max(scratch, w * FRAME_HEIGHT * 4 * sizeof(float));
        }
        held += w * h * 4;
    }
    return held + scratch;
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

bool check_show_assets(const std::string& dir, bool track, std::string& error)
{
    std::vector<std::uint8_t> header;
    for (const PictureFile& f : PICTURE_FILES)
        if (!read_show_png(dir, f, false, header, error)) return false;
    return !track || !music_kind_by_name() || check_track(dir, error);
}

bool load_track(const std::string& dir, int from_ms, std::string& error, std::string& warning)
{
    const std::string path = asset_path(dir, TRACK_FILE);
    warning.clear();
    if (music_kind_by_name() && !check_track(dir, error)) return false;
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
