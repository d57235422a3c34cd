// Data folders for tests that change the pictures, and pictures of any
// kind libpng writes: RGB, RGBA, palette, grey.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

// A copy of a data folder (by default the one here) in a folder of its own,
// which the demo runs from while the object lives.
class DataCopy {
public:
    explicit DataCopy(const std::filesystem::path &data = std::filesystem::current_path() / "data") {
        std::random_device random;
        do
            folder = std::filesystem::temp_directory_path() / ("nukechase-data-" + std::to_string(random()));
        while (!std::filesystem::create_directory(folder));
        std::filesystem::copy(data, folder / "data");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    ~DataCopy() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path file(const std::string &name) const { return folder / "data" / name; }

private:
    std::filesystem::path folder, previous;
};

// Writes a w x h PNG of the given libpng colour type, every pixel from `pixel`
// (bytes per pixel as the type needs), and a palette for palette pictures.
inline void WritePng(const std::filesystem::path &path, int w, int h, int color_type, int bytes,
                     const std::function<void(int x, int y, png_byte *out)> &pixel,
                     const std::vector<png_color> &palette = {}) {
    FILE *file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::vector<png_byte> row(w * bytes);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            pixel(x, y, &row[x * bytes]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

