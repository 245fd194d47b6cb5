/*
 * Measures text and blends it onto a Surface with SDL_ttf, starting the library at the first font
 * needed. Measuring, drawing and the availability check all get their font from font_at(), which
 * opens each pixel size once and keeps it in the shared cache. Changing the font file empties that
 * cache, so the next call for a size opens the new file.
 */
#include "platform/sdl/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>

namespace {

// Opened fonts by size; a size that failed to open is kept as null so it is not retried.
// Closed when the program ends, before the library goes.
struct Fonts {
    std::string path = DEFAULT_TEXT_FONT;
    std::map<int, TTF_Font*> open;

    void close()
    {
        for (auto& [size, font] : open)
            if (font) TTF_CloseFont(font);
        open.clear();
    }

    ~Fonts()
    {
        close();
        if (TTF_WasInit()) TTF_Quit();
    }
};

Fonts fonts;

TTF_Font* font_at(int pixel_size)
{
    if (pixel_size < 1) return nullptr;
    const auto found = fonts.open.find(pixel_size);
    if (found != fonts.open.end()) return found->second;
    TTF_Font* font = nullptr;
    // TTF_Init() counts its calls; asking TTF_WasInit() first keeps it to one, which the single
    // TTF_Quit() at the end balances.
    if (TTF_WasInit() || TTF_Init() == 0) font = TTF_OpenFont(fonts.path.c_str(), pixel_size);
    fonts.open[pixel_size] = font;
    return font;
}

}  // namespace

void set_text_font(const std::string& path)
{
    // Drops remembered failures too, so a size the old file could not give is tried again.
    fonts.close();
    fonts.path = path;
}

bool text_available(int pixel_size) { return font_at(pixel_size) != nullptr; }

bool draw_text(Surface& s, int x, int y, const std::string& text, int pixel_size, Rgb colour)
{
    TTF_Font* font = font_at(pixel_size);
    if (!font) return false;
    if (text.empty()) return true;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255});
    if (!rendered) return false;
    // Fixes alpha in the top byte, where the loop below reads it.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return false;

    // The rendered text carries its coverage in alpha; blend it over the surface.
    const int x0 = std::max(x, 0), x1 = std::min(x + argb->w, s.width);
    // With y = -5 the loop starts at surface row 0 and reads text row 5.
    const int y0 = std::max(y, 0), y1 = std::min(y + argb->h, s.height);
    SDL_LockSurface(argb);
    for (int py = y0; py < y1; ++py) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::ptrdiff_t>(py - y) * argb->pitch);
        std::uint32_t* dst = pixel_row(s, py);
        for (int px = x0; px < x1; ++px) {
            const std::uint32_t a = src[px - x] >> 24;
            if (a == 0) continue;
            const Rgb under = unpack_rgb(dst[px]);
            auto mix = [a](std::uint32_t over, std::uint32_t below) {
                // Adding 127 rounds to nearest: 10 over 0 at alpha 200 gives 2127 / 255 = 8, where
                // plain division gives 7.
                return std::uint8_t((over * a + below * (255 - a) + 127) / 255);
            };
            dst[px] = pack_rgb({mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b)});
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

int text_width(const std::string& text, int pixel_size)
{
    TTF_Font* font = font_at(pixel_size);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return -1;
    return w;
}
