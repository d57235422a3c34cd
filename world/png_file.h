// Pictures out of the controlled world: a surface's pixels as R, G, B
// bytes, and those bytes as a PNG file. The tests, the frame renderer and
// the capture all write their frames through these.
#pragma once

#include <SDL.h>

// Writes w x h R, G, B bytes as a PNG file; `quick` trades size for speed.
// False when the file cannot be written, with the reason (an errno value)
// in `error` if given, and no file left. Safe on any thread: it leaves
// SDL's error alone and writes nothing to standard error.
bool WritePng(const char *path, int w, int h, const Uint8 *rgb, bool quick, int *error = nullptr);

// A surface's pixels as R, G, B bytes, row after row.
void ToRgb24(SDL_Surface *surface, Uint8 *out);

// Writes a 32-bit surface to an RGB PNG file. False, with SDL's error set
// to the reason, when the file cannot be written.
bool SavePng(SDL_Surface *surface, const char *path);
