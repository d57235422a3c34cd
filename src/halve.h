// The chase background's middle band is drawn at half brightness: each
// colour channel of a pixel value halved through the screen's format.
#pragma once

#include <SDL.h>

// Halving each colour channel of a pixel through a surface's format, the way
// SDL_GetRGB, a shift and SDL_MapRGB would, from the format's masks, shifts
// and losses, so every pixel comes out as those two calls would give it.
struct ChannelHalver {
    const SDL_PixelFormat *f;
    Uint32 keep;   // with 8-bit channels: the bits that survive (v >> 1) per channel
    Uint32 alpha;  // SDL_MapRGB sets every alpha bit
    bool fast;     // 8-bit channels: one shift and mask does it

    explicit ChannelHalver(const SDL_PixelFormat *format) : f(format) {
        fast = f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
        alpha = f->Amask;
        keep = (f->Rmask & (f->Rmask >> 1)) | (f->Gmask & (f->Gmask >> 1)) |
               (f->Bmask & (f->Bmask >> 1));
    }

    static Uint32 half(Uint32 v, Uint32 mask, Uint8 shift, Uint8 loss) {
        unsigned field = (v & mask) >> shift;
        Uint8 c = static_cast<Uint8>((field << loss) + (field >> (8 - (loss << 1))));
        return static_cast<Uint32>((c >> 1) >> loss) << shift;
    }

    Uint32 operator()(Uint32 v) const {
        if (fast)
            return ((v >> 1) & keep) | alpha;
        return half(v, f->Rmask, f->Rshift, f->Rloss) | half(v, f->Gmask, f->Gshift, f->Gloss) |
               half(v, f->Bmask, f->Bshift, f->Bloss) | alpha;
    }
};

