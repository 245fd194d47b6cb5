// PNG files through the desktop's image library.
#include "platform/sdl/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pixels/surface.h"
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

bool save_png(const Surface& s, const std::string& path, std::string& error)
{
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels, s.width, s.height, 32, s.pitch,
                                                           SDL_PIXELFORMAT_XRGB8888);
    bool ok = rgb && view && SDL_BlitSurface(view, nullptr, rgb, nullptr) == 0 && IMG_SavePNG(rgb, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    SDL_FreeSurface(rgb);
    return ok;
}

bool save_png_argb(const std::uint32_t* argb, int width, int height, const std::string& path, std::string& error)
{
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    const bool ok = view && IMG_SavePNG(view, path.c_str()) == 0;
    if (!ok) error = SDL_GetError();
    SDL_FreeSurface(view);
    return ok;
}
