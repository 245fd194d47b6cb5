// Keys and window events on the desktop.
#include <SDL.h>

#include "platform/platform.h"

Input poll_input()
{
    Input in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A held key repeats its key-down; only the press itself counts, so holding B
        // runs the flash once instead of restarting it over and over.
        const bool pressed = e.type == SDL_KEYDOWN && !e.key.repeat;
        if (e.type == SDL_QUIT) in.quit = true;
        else if (pressed && e.key.keysym.sym == SDLK_ESCAPE) in.quit = true;
        else if (pressed && e.key.keysym.sym == SDLK_b) in.restart = true;
        else if (pressed && e.key.keysym.sym == SDLK_F11) in.toggle_fullscreen = true;
    }
    return in;
}

void discard_input()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}
