// nukechase_sheet OUTDIR [seconds...]: runs the whole demo in this process
// on a steady 33 ms frame clock and keeps the frames shown at the chosen
// times, as OUTDIR/frame-SSSSSms.png, plus OUTDIR/sheet.png with all of them
// at half size, three to a row. Run it from a folder that holds data/.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "png_file.h"
#include "quiet_stdout.h"
#include "world.h"

namespace {

const double DEFAULT_TIMES[] = {5, 20, 31, 32.6, 34, 36.5, 40, 50, 57};
const int COLUMNS = 3;
const int GAP = 4;
const Uint32 SHEET_BACKGROUND = 0x404040;

struct Shot {
    Uint32 at_ms;
    SDL_Surface *thumbnail;
};

bool parse_seconds(const char *text, Uint32 &ms) {
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0 || seconds > 3600)
        return false;
    ms = static_cast<Uint32>(std::lround(seconds * 1000));
    return true;
}

// The times asked for, in ms, sorted and each once; the default ones if none.
bool parse_times(int argc, char **argv, std::vector<Uint32> &times) {
    for (int i = 2; i < argc; i++) {
        Uint32 ms;
        if (!parse_seconds(argv[i], ms)) {
            std::fprintf(stderr, "nukechase_sheet: '%s' is not a time in seconds (0 to 3600)\n", argv[i]);
            return false;
        }
        times.push_back(ms);
    }
    if (times.empty())
        for (double seconds : DEFAULT_TIMES)
            times.push_back(static_cast<Uint32>(std::lround(seconds * 1000)));
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return true;
}

SDL_Surface *half_size(SDL_Surface *frame) {
    SDL_Surface *small = SolidPicture(frame->w / 2, frame->h / 2, 0);
    if (!small)
        return nullptr;
    for (int y = 0; y < small->h; y++)
        for (int x = 0; x < small->w; x++) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    Uint8 pr, pg, pb;
                    SDL_GetRGB(PixelAt(frame, 2 * x + dx, 2 * y + dy), frame->format, &pr, &pg, &pb);
                    r += pr;
                    g += pg;
                    b += pb;
                }
            Uint8 *row = static_cast<Uint8 *>(small->pixels) + y * small->pitch;
            reinterpret_cast<Uint32 *>(row)[x] = SDL_MapRGB(small->format, static_cast<Uint8>((r + 2) / 4),
                                                            static_cast<Uint8>((g + 2) / 4),
                                                            static_cast<Uint8>((b + 2) / 4));
        }
    return small;
}

// Runs the demo and writes the frame shown at each of `times`, keeping a
// thumbnail of each in `shots`. False when the demo or a file failed.
bool take_shots(const std::filesystem::path &out, const std::vector<Uint32> &times, std::vector<Shot> &shots,
                Uint32 &ended_ms) {
    World world;
    bool failed = false;
    world.on_flip = [&] {
        while (!failed && shots.size() < times.size() && world.now >= times[shots.size()]) {
            Uint32 at = times[shots.size()];
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05ums.png", static_cast<unsigned>(at));
            std::string path = (out / name).string();
            SDL_Surface *thumbnail = half_size(screen);
            if (!SavePng(screen, path.c_str()) || !thumbnail) {
                std::fprintf(stderr, "nukechase_sheet: couldn't write %s: %s\n", path.c_str(), SDL_GetError());
                failed = true;
            }
            shots.push_back({at, thumbnail});
        }
        if (failed || shots.size() == times.size())
            running = false;
    };
    int status;
    {
        QuietStdout quiet;  // the demo's frame-rate report is not this tool's output
        status = world.run_program();
    }
    ended_ms = world.now;
    if (status != 0)
        std::fprintf(stderr, "nukechase_sheet: the demo stopped with status %d\n", status);
    return status == 0 && !failed;
}

// All the thumbnails on one page, COLUMNS to a row: OUTDIR/sheet.png.
bool write_sheet(const std::filesystem::path &out, const std::vector<Shot> &shots) {
    int tw = shots[0].thumbnail ? shots[0].thumbnail->w : 400, th = shots[0].thumbnail ? shots[0].thumbnail->h : 300;
    int columns = std::min<int>(COLUMNS, static_cast<int>(shots.size()));
    int rows = static_cast<int>((shots.size() + columns - 1) / columns);
    SDL_Surface *sheet =
        SolidPicture(columns * tw + (columns + 1) * GAP, rows * th + (rows + 1) * GAP, SHEET_BACKGROUND);
    for (size_t i = 0; i < shots.size(); i++) {
        if (!shots[i].thumbnail)
            continue;
        SDL_Rect at = {static_cast<Sint16>(GAP + (i % columns) * (tw + GAP)),
                       static_cast<Sint16>(GAP + (i / columns) * (th + GAP)), 0, 0};
        SDL_BlitSurface(shots[i].thumbnail, nullptr, sheet, &at);
        SDL_FreeSurface(shots[i].thumbnail);
    }
    std::string path = (out / "sheet.png").string();
    bool ok = sheet && SavePng(sheet, path.c_str());
    if (!ok)
        std::fprintf(stderr, "nukechase_sheet: couldn't write %s\n", path.c_str());
    SDL_FreeSurface(sheet);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: nukechase_sheet OUTDIR [seconds...]\n");
        return 2;
    }
    std::vector<Uint32> times;
    if (!parse_times(argc, argv, times))
        return 2;

    std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (!std::filesystem::is_directory(out, error)) {
        std::fprintf(stderr, "nukechase_sheet: couldn't make the folder %s\n", out.c_str());
        return 1;
    }
    if (!std::filesystem::is_directory("data", error)) {
        std::fprintf(stderr, "nukechase_sheet: no data/ folder here; run it from the folder that holds data/\n");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    std::vector<Shot> shots;
    Uint32 ended_ms = 0;
    if (!take_shots(out, times, shots, ended_ms))
        return 1;
    bool ok = shots.size() == times.size();
    if (!ok)
        std::fprintf(stderr, "nukechase_sheet: the demo ended at %.3f s, before %.3f s\n", ended_ms / 1000.0,
                     times[shots.size()] / 1000.0);
    if (!shots.empty() && !write_sheet(out, shots))
        ok = false;
    return ok ? 0 : 1;
}
