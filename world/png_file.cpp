#include "png_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

bool WritePng(const char *path, int w, int h, const Uint8 *rgb, bool quick) {
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    if (quick) {
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++)
        png_write_row(png, rgb + static_cast<size_t>(y) * w * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void ToRgb24(SDL_Surface *surface, Uint8 *out) {
    const SDL_PixelFormat *f = surface->format;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++) {
        const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; x++, out += 3) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, row + x * f->BytesPerPixel, f->BytesPerPixel < 4 ? f->BytesPerPixel : 4);
            SDL_GetRGB(pixel, surface->format, &out[0], &out[1], &out[2]);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

bool SavePng(SDL_Surface *surface, const char *path) {
    std::vector<Uint8> rgb(static_cast<size_t>(surface->w) * surface->h * 3);
    ToRgb24(surface, rgb.data());
    if (!WritePng(path, surface->w, surface->h, rgb.data(), false)) {
        SDL_SetError("couldn't write %s", path);
        return false;
    }
    return true;
}
