// nukechase: drawing the demo's pictures the same way on every SDL 1.2
// library (pictures.cpp).
#pragma once

#include "host.h"

// Every blit and rectangle fill of the demo: SDL's own, with the
// rectangle written back the way SDL 1.2 always has, whichever SDL 1.2
// library draws. Blit leaves in `at` the corner and size it drew, clipped to
// the target (0 x 0 when nothing shows); Fill leaves in `area` the part of it
// inside the target.
int Blit(SDL_Surface *picture, SDL_Rect *from, SDL_Surface *target, SDL_Rect *at);
int Fill(SDL_Surface *target, SDL_Rect *area, Uint32 colour);

// A picture's see-through colour.
struct ColourKey {
    Uint8 r, g, b;
};

// The monster as 32-bit XRGB words with the top byte 0, copied colour by
// colour from whatever form it loaded in (alpha dropped); the picture itself
// when it is that already. Null without memory, the picture left as it was.
SDL_Surface *as_monster_format(SDL_Surface *picture);

// The picture in `display`'s format, keyed with `key` and run-length
// accelerated, where that is exactly the same picture (8-bit channels and no
// alpha on both sides); otherwise, or without memory, the picture as it is.
SDL_Surface *ready_to_blit(SDL_Surface *picture, const SDL_Surface *display, const ColourKey &key);
