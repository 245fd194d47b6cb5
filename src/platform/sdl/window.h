#pragma once
// The desktop window, shared by the code that opens it and the code that presents to it.
#include <SDL.h>

#include "pixels/surface.h"

struct DesktopWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null without a graphics processor
    SDL_Texture* texture = nullptr;
    Frame frame;  // the frame's pixels, unless drawn straight into the window
    // Drawing straight into the window's own surface: a native frame without a graphics
    // processor, where any copy of a 4K frame would cost what the window system's update does.
    bool direct = false;
};

extern DesktopWindow desktop;
