#pragma once
// Text in a real font (DejaVu Sans), drawn onto a Surface: labels of the storyboard.
#include <string>

#include "pixels/surface.h"

// The font file: DejaVu Sans where Debian's fonts-dejavu-core puts it, unless changed.
constexpr const char* DEFAULT_TEXT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Changes the font file (tests); later calls open it afresh.
void set_text_font(const std::string& path);

// Whether the font file opens at this pixel size.
bool text_available(int pixel_size);

// Draws UTF-8 text with the top of its line at pixel (x, y), the font's em pixel_size
// pixels tall, antialiased and blended over what lies there; whatever falls off the
// surface is cut away. View and clip rectangle do not apply: this is pixel placement.
// Returns false, drawing nothing, when the font cannot be opened or the text rendered.
bool draw_text(Surface& s, int x, int y, const std::string& text, int pixel_size, Rgb colour);

// The width in pixels that draw_text() would cover, or -1 without the font.
int text_width(const std::string& text, int pixel_size);
