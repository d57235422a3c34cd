// The hosted build's table of time, input, flip and mixer calls.
#include "host.h"

static const Host sdl_host = {
    SDL_GetTicks, SDL_Delay, SDL_PollEvent, SDL_GetKeyState, SDL_Flip, Mix_PlayChannelTimed, Mix_Volume,
};

Host host = sdl_host;

void ResetHost() { host = sdl_host; }
