// nukechase_assets DIR [pictures|sounds|icons]: writes the demo's pictures
// and sounds (both when no kind is named: the demo's data/), or the icon in
// its sizes, into DIR, the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets.h"

int main(int argc, char **argv) {
    const char *kind = argc == 3 ? argv[2] : "";
    if (argc < 2 || argc > 3 ||
        (argc == 3 && std::strcmp(kind, "pictures") != 0 && std::strcmp(kind, "sounds") != 0 &&
         std::strcmp(kind, "icons") != 0)) {
        std::fprintf(stderr, "usage: nukechase_assets DIR [pictures|sounds|icons]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        std::fprintf(stderr, "nukechase_assets: %s is not a folder\n", dir.c_str());
        return 1;
    }
    bool pictures = argc == 2 || std::strcmp(kind, "pictures") == 0;
    bool sounds = argc == 2 || std::strcmp(kind, "sounds") == 0;
    bool icons = std::strcmp(kind, "icons") == 0;
    if (pictures && !make_pictures(dir))
        return 1;
    if (sounds && !make_sounds(dir))
        return 1;
    if (icons && !make_icons(dir))
        return 1;
    return 0;
}
