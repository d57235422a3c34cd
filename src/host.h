// The few calls through which the demo reaches time, input, the display flip
// and the mixer's play and volume controls.
//
// The two demo programs compile these straight into the SDL calls and pay
// nothing for them. The hosted build of the same sources (the tests, the
// frame renderer and the capture program link it) sends them through the
// table `host`, which starts out pointing at SDL and which a host may point
// at a controlled clock, scripted input or a recorder.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#ifdef NUKECHASE_HOSTED

struct Host {
    Uint32 (*ticks)();
    void (*delay)(Uint32 ms);
    int (*poll_event)(SDL_Event *event);
    Uint8 *(*key_state)(int *numkeys);
    int (*flip)(SDL_Surface *surface);
    int (*play_channel)(int channel, Mix_Chunk *chunk, int loops, int ticks);
    int (*volume)(int channel, int volume);
};

extern Host host;

// Points every entry of `host` back at SDL and SDL_mixer.
void ResetHost();

// The demo programs' entry function, under a name a host can call.
int nukechase_main(int argc, char *argv[]);

inline Uint32 Ticks() { return host.ticks(); }
inline void Delay(Uint32 ms) { host.delay(ms); }
inline int PollEvent(SDL_Event *event) { return host.poll_event(event); }
inline Uint8 *KeyState(int *numkeys) { return host.key_state(numkeys); }
inline int Flip(SDL_Surface *surface) { return host.flip(surface); }
inline int PlayChannel(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    return host.play_channel(channel, chunk, loops, ticks);
}
inline int Volume(int channel, int volume) { return host.volume(channel, volume); }

#else

inline Uint32 Ticks() { return SDL_GetTicks(); }
inline void Delay(Uint32 ms) { SDL_Delay(ms); }
inline int PollEvent(SDL_Event *event) { return SDL_PollEvent(event); }
inline Uint8 *KeyState(int *numkeys) { return SDL_GetKeyState(numkeys); }
inline int Flip(SDL_Surface *surface) { return SDL_Flip(surface); }
inline int PlayChannel(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    return Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}
inline int Volume(int channel, int volume) { return Mix_Volume(channel, volume); }

#endif
