// nukechase: how the demo's pictures are drawn, the same on every SDL 1.2
// library: the blits and the fill whose rectangles the demo reads back, and
// the forms the loader gives its pictures.
#include <algorithm>
#include <cstring>

#include "pictures.h"

// A picture with per-pixel alpha: SDL 1.2 skips its pixels of alpha 0 and
// blends every other one into the 32-bit screen, an opaque one too, each
// channel as d + ((s - d) * a + 255) / 256 rounded down, on the 32-bit
// wheel, so that a dark pixel over a light one can come out one step
// lighter. sdl12-compat blends through SDL2's own rule; the demo blends such
// pictures itself, the SDL 1.2 way.
static Uint8 blend_channel(Uint32 s, Uint32 d, Uint32 a) {
    return static_cast<Uint8>((((s - d) * a + 255) >> 8) + d);
}

static void blend_into(SDL_Surface *picture, int sx, int sy, SDL_Surface *target, const SDL_Rect &area) {
    const int bytes = picture->format->BytesPerPixel;
    const bool lock = SDL_MUSTLOCK(target);
    if (lock)
        SDL_LockSurface(target);
    for (int y = 0; y < area.h; y++) {
        const Uint8 *in = static_cast<const Uint8 *>(picture->pixels) + (sy + y) * picture->pitch + sx * bytes;
        Uint32 *out = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(target->pixels) +
                                                 (area.y + y) * target->pitch) + area.x;
        for (int x = 0; x < area.w; x++, in += bytes) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, in, bytes);
            Uint8 r, g, b, a, under_r, under_g, under_b;
            SDL_GetRGBA(pixel, picture->format, &r, &g, &b, &a);
            if (!a)
                continue;
            SDL_GetRGB(out[x], target->format, &under_r, &under_g, &under_b);
            out[x] = SDL_MapRGB(target->format, blend_channel(r, under_r, a), blend_channel(g, under_g, a),
                                blend_channel(b, under_b, a));
        }
    }
    if (lock)
        SDL_UnlockSurface(target);
}

// The demo reads back where its blits drew: the clear strip follows the
// nuke, the impact draws at the nuke's last corner, and the message's second
// blit starts where the first was clipped to. SDL 1.2 writes the destination
// back clipped to the target's clip rectangle: a corner left of or above it
// is raised to its edge, w and h become the size drawn, and 0 x 0 when
// nothing shows, the corner then staying where it was when the picture lies
// wholly right of or below the clip. Not every SDL 1.2 agrees (sdl12-compat
// over SDL2 2.32 keeps a negative x when nothing shows), so the write-back is
// worked out here and the library is left only to draw.
int Blit(SDL_Surface *picture, SDL_Rect *from, SDL_Surface *target, SDL_Rect *at) {
    SDL_Rect drawn = *at;
    int sx = 0, sy = 0, w = picture->w, h = picture->h;
    if (from) {
        // The window is cut to the picture; cutting its left or top edge
        // moves the destination by as much.
        sx = from->x;
        sy = from->y;
        w = from->w;
        h = from->h;
        if (sx < 0) {
            w += sx;
            drawn.x = static_cast<Sint16>(drawn.x - sx);
            sx = 0;
        }
        if (sy < 0) {
            h += sy;
            drawn.y = static_cast<Sint16>(drawn.y - sy);
            sy = 0;
        }
        w = std::min(w, picture->w - sx);
        h = std::min(h, picture->h - sy);
    }
    const SDL_Rect &clip = target->clip_rect;
    if (clip.x > drawn.x) {
        w -= clip.x - drawn.x;
        sx += clip.x - drawn.x;
        drawn.x = clip.x;
    }
    w = std::min(w, clip.x + clip.w - drawn.x);
    if (clip.y > drawn.y) {
        h -= clip.y - drawn.y;
        sy += clip.y - drawn.y;
        drawn.y = clip.y;
    }
    h = std::min(h, clip.y + clip.h - drawn.y);
    const bool shows = w > 0 && h > 0;
    drawn.w = static_cast<Uint16>(shows ? w : 0);
    drawn.h = static_cast<Uint16>(shows ? h : 0);

    int result = 0;
    if (picture->format->Amask && target->format->BytesPerPixel == 4) {
        if (shows)
            blend_into(picture, sx, sy, target, drawn);
    } else {
        SDL_Rect scratch = *at;
        result = SDL_UpperBlit(picture, from, target, &scratch);
    }
    *at = drawn;
    return result;
}

// SDL_FillRect, leaving in `area` its overlap with the target's clip
// rectangle, each axis on its own as SDL 1.2 does: an axis on which they
// do not meet gets the later start and size 0.
int Fill(SDL_Surface *target, SDL_Rect *area, Uint32 colour) {
    if (!area)
        return SDL_FillRect(target, nullptr, colour);
    const SDL_Rect &clip = target->clip_rect;
    const int left = std::max<int>(area->x, clip.x);
    const int top = std::max<int>(area->y, clip.y);
    const int right = std::min(area->x + area->w, clip.x + clip.w);
    const int bottom = std::min(area->y + area->h, clip.y + clip.h);
    SDL_Rect scratch = *area;
    const int result = SDL_FillRect(target, &scratch, colour);
    *area = {static_cast<Sint16>(left), static_cast<Sint16>(top), static_cast<Uint16>(std::max(right - left, 0)),
             static_cast<Uint16>(std::max(bottom - top, 0))};
    return result;
}

// ---------------------------------------------------------------- loading

// The monster's pixels are rewritten as 32-bit words with the colour bytes
// low and the top byte free, and its blit must honour the white key. A
// picture that loads any other way (24-bit RGB, 8-bit palette, or 32-bit
// with per-pixel alpha, whose blit would ignore the key and whose rewritten
// pixels would turn fully transparent) is copied once, here, colour by
// colour: the top byte is then 0 whichever library loaded it, and alpha is
// dropped, not blended (SDL_ConvertSurface under sdl12-compat does both
// differently).
SDL_Surface *as_monster_format(SDL_Surface *picture) {
    if (picture->format->BitsPerPixel == 32 && picture->format->Amask == 0)
        return picture;
    SDL_Surface *xrgb = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, 0x00FF0000, 0x0000FF00,
                                             0x000000FF, 0);
    if (!xrgb)
        return nullptr;
    const SDL_PixelFormat *from = picture->format;
    if (SDL_MUSTLOCK(picture))
        SDL_LockSurface(picture);
    for (int y = 0; y < picture->h; y++) {
        const Uint8 *in = static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch;
        Uint32 *out = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(xrgb->pixels) + y * xrgb->pitch);
        for (int x = 0; x < picture->w; x++, in += from->BytesPerPixel) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, in, from->BytesPerPixel);  // little-endian, as SDL packs them here
            Uint8 r, g, b;
            SDL_GetRGB(pixel, picture->format, &r, &g, &b);
            out[x] = SDL_MapRGB(xrgb->format, r, g, b);
        }
    }
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);
    SDL_FreeSurface(picture);
    return xrgb;
}

// The picture in the display's format, keyed and run-length accelerated,
// when that is the same picture: 8-bit channels without alpha on both sides.
// Otherwise, or when there is no memory for the copy, the picture as it is.
SDL_Surface *ready_to_blit(SDL_Surface *picture, const SDL_Surface *display, const ColourKey &key) {
    const SDL_PixelFormat *from = picture->format;
    const SDL_PixelFormat *to = display->format;
    const bool eight_bit_channels = from->BytesPerPixel >= 3 && !from->Amask && !from->Rloss && !from->Gloss &&
                                    !from->Bloss && to->BytesPerPixel == 4 && !to->Amask && !to->Rloss &&
                                    !to->Gloss && !to->Bloss;
    if (!eight_bit_channels)
        return picture;
    SDL_Surface *converted = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, to->Rmask, to->Gmask,
                                                  to->Bmask, 0);
    if (!converted)
        return picture;
    // Channel by channel, with shifts alone: both sides hold whole bytes.
    for (int y = 0; y < picture->h; y++) {
        const Uint8 *in = static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch;
        Uint32 *out = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(converted->pixels) + y * converted->pitch);
        for (int x = 0; x < picture->w; x++, in += from->BytesPerPixel) {
            Uint32 pixel = in[0] | in[1] << 8 | in[2] << 16;  // little-endian, as SDL packs them here
            if (from->BytesPerPixel == 4)
                pixel |= static_cast<Uint32>(in[3]) << 24;
            out[x] = ((pixel & from->Rmask) >> from->Rshift) << to->Rshift |
                     ((pixel & from->Gmask) >> from->Gshift) << to->Gshift |
                     ((pixel & from->Bmask) >> from->Bshift) << to->Bshift;
        }
    }
    if (SDL_SetColorKey(converted, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                        SDL_MapRGB(converted->format, key.r, key.g, key.b)) != 0) {
        SDL_FreeSurface(converted);
        return picture;
    }
    SDL_FreeSurface(picture);
    return converted;
}
