// PNG files through the desktop's image library.
#include "platform/sdl/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pixels/surface.h"
#include "platform/open_flags.h"
#include "platform/platform.h"
#include "platform/sdl/stderr_capture.h"

bool decode_png(const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& pixels, int& width, int& height,
                std::string& error)
{
    StderrCapture quiet = capture_stderr();
    // As a PNG whatever the bytes say: the file was checked to be one.
    SDL_RWops* in = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* decoded = in ? IMG_LoadTyped_RW(in, 1, "PNG") : nullptr;
    const std::string said = release_stderr(quiet);
    if (!decoded) {
        error = IMG_GetError();
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    // Converted straight into the picture's own pixels: no second surface to fill. A
    // palette (greys among them) goes through the blitter first, which knows palettes.
    if (SDL_ISPIXELFORMAT_INDEXED(decoded->format->format)) {
        SDL_Surface* direct = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(decoded);
        if (!direct) {
            error = SDL_GetError();
            return false;
        }
        decoded = direct;
    }
    width = decoded->w;
    height = decoded->h;
    pixels = allocate_pixels(width, height);
    SDL_LockSurface(decoded);
    const int converted = SDL_ConvertPixels(width, height, decoded->format->format, decoded->pixels, decoded->pitch,
                                            SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
    SDL_UnlockSurface(decoded);
    SDL_FreeSurface(decoded);
    if (converted != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

namespace {

// A stream that appends what is written to a byte vector: the encoder writes into
// memory, and the file is written in one go where every error can be seen.
std::vector<std::uint8_t>& bytes_of(SDL_RWops* rw) { return *static_cast<std::vector<std::uint8_t>*>(rw->hidden.unknown.data1); }

Sint64 vector_size(SDL_RWops* rw) { return Sint64(bytes_of(rw).size()); }

Sint64 vector_seek(SDL_RWops* rw, Sint64 offset, int whence)
{
    // Only where it stands is asked: the end, as everything is appended.
    return offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END) ? vector_size(rw) : -1;
}

size_t vector_write(SDL_RWops* rw, const void* data, size_t size, size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_of(rw).insert(bytes_of(rw).end(), p, p + size * count);
    return count;
}

size_t no_read(SDL_RWops*, void*, size_t, size_t) { return 0; }

int free_stream(SDL_RWops* rw)
{
    SDL_FreeRW(rw);
    return 0;
}

bool encode_surface(SDL_Surface* surface, std::vector<std::uint8_t>& png, std::string& error)
{
    png.clear();
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    rw->size = vector_size;
    rw->seek = vector_seek;
    rw->read = no_read;
    rw->write = vector_write;
    rw->close = free_stream;
    rw->hidden.unknown.data1 = &png;
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace

bool encode_png(const Surface& s, std::vector<std::uint8_t>& png, std::string& error)
{
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                                           SDL_PIXELFORMAT_XRGB8888);
    bool ok = rgb && view && SDL_BlitSurface(view, nullptr, rgb, nullptr) == 0;
    if (!ok) error = SDL_GetError();
    if (ok) ok = encode_surface(rgb, png, error);
    SDL_FreeSurface(view);
    SDL_FreeSurface(rgb);
    return ok;
}

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        } else {
            done += std::size_t(n);
        }
    }
    // Some file systems report a full disk or a lost server only when the file closes.
    if (close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    // Half a file would pass for a whole one.
    if (!ok && regular) unlink(path.c_str());
    return ok;
}

bool save_png(const Surface& s, const std::string& path, std::string& error)
{
    std::vector<std::uint8_t> png;
    return encode_png(s, png, error) && write_whole_file(path, png, error);
}

bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error)
{
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    std::vector<std::uint8_t> png;
    bool ok = view != nullptr;
    if (!ok) error = SDL_GetError();
    if (ok) ok = encode_surface(view, png, error) && write_whole_file(path, png, error);
    SDL_FreeSurface(view);
    return ok;
}
