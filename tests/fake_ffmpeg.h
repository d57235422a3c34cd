// An ffmpeg of the test's own: a shell script named ffmpeg in `folder`
// (made if missing), for a test to put first on PATH. Returns that PATH:
// the folder, then the PATH the test runs with.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string FakeFfmpeg(const std::string &folder, const std::string &script) {
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/ffmpeg";
    if (std::FILE *file = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), file);
        std::fclose(file);
    }
    chmod(path.c_str(), 0755);
    const char *inherited = std::getenv("PATH");
    return folder + ":" + (inherited ? inherited : "");
}
