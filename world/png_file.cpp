/*
 * Writes 8-bit RGB PNG files with libpng, handing any failure back as an errno value instead of
 * letting libpng report it. SavePng turns a surface into packed RGB bytes with ToRgb24, then
 * WritePng opens the file and write_png drives libpng; libpng errors longjmp to write_png's
 * setjmp, and stdio failures record their errno in the PngFailure first. A file that fails
 * anywhere, including at the close, is removed, and SavePng puts the reason into SDL's error
 * string.
 */
#include "png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

// libpng's errors come back here instead of going to standard error: the
// caller says what failed, with the reason the system gave.
struct PngFailure {
    std::jmp_buf jump;
    int error = 0;
};

// Jumps back to the setjmp in write_png, which frees libpng's structures; returning from this
// handler is not allowed.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    auto *failure = static_cast<PngFailure *>(png_get_error_ptr(png));
    std::longjmp(failure->jump, 1);
}

// Warnings are dropped so nothing goes to standard error.
void on_png_warning(png_structp, png_const_charp) {}

// Writes through stdio and keeps the reason of the first failed write.
void write_data(png_structp png, png_bytep data, size_t size) {
    auto *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, file) != size) {
        // A failed write with errno left at 0 still yields a reason, EIO.
        static_cast<PngFailure *>(png_get_error_ptr(png))->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flush_data(png_structp png) {
    if (std::fflush(static_cast<FILE *>(png_get_io_ptr(png))) != 0) {
        static_cast<PngFailure *>(png_get_error_ptr(png))->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

// The picture into an open file: 0, or the reason it failed.
int write_png(FILE *file, int w, int h, const Uint8 *rgb, bool quick) {
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns nonzero after a longjmp; a failure with no recorded reason, such as failed
    // allocation, is reported as ENOMEM.
    if (!png || !info || setjmp(failure.jump)) {
        png_destroy_write_struct(&png, &info);
        return failure.error ? failure.error : ENOMEM;
    }
    png_set_write_fn(png, file, write_data, flush_data);
    // Fastest settings: compression level 1, Huffman coding only and no row filter, for larger
    // files written sooner.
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
    return 0;
}

}  // namespace

bool WritePng(const char *path, int w, int h, const Uint8 *rgb, bool quick, int *error) {
    int ignored;
    // `why` always has a target, so the code below need not check `error`.
    int &why = error ? *error : ignored;
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        why = errno;
        return false;
    }
    int failed = write_png(file, w, h, rgb, quick);
    // What is still buffered is written at the close: a full disk may show only there.
    if (std::fclose(file) != 0 && !failed)
        failed = errno;
    if (failed) {
        // No partial picture is left behind under the name asked for.
        std::remove(path);
        why = failed;
        return false;
    }
    return true;
}

void ToRgb24(SDL_Surface *surface, Uint8 *out) {
    const SDL_PixelFormat *f = surface->format;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++) {
        const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; x++, out += 3) {
            Uint32 pixel = 0;
            // Copies at most 4 bytes; with fewer, the high bytes of `pixel` stay zero.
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
    int error = 0;
    if (!WritePng(path, surface->w, surface->h, rgb.data(), false, &error)) {
        // SDL's error string now holds the system's message for the caller to print.
        SDL_SetError("%s", std::strerror(error));
        return false;
    }
    return true;
}
