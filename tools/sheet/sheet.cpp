// nukechase_sheet OUTDIR [seconds...]: runs the whole demo in this process
// on a steady 33 ms frame clock and keeps the frames shown at the chosen
// times, as OUTDIR/frame-SSSSSms.png, plus OUTDIR/sheet.png with all of them
// at half size, three to a row. Run it from a folder that holds data/.
//
// nukechase_sheet --sums [seconds...] writes no pictures: it prints one line
// per chosen time, the time and a checksum of that frame's pixels, for
// comparing whole runs (scripts/tools/frames-by-kind).
//
// nukechase_sheet --sums-all does the same for every frame of the whole run,
// one line each: the frame's number, its time and its checksum. Two builds
// that print the same lines drew the same demo (other CPUs, the browser).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    unsigned long long checksum;
};

// FNV-1a over the frame's pixels, a 32-bit word at a time with the unused
// byte masked off: quick enough for every frame of a run under an emulator.
unsigned long long frame_checksum(SDL_Surface *frame) {
    const SDL_PixelFormat *f = frame->format;
    const Uint32 colour_bits = f->Rmask | f->Gmask | f->Bmask;
    unsigned long long hash = 0xcbf29ce484222325ull;
    if (SDL_MUSTLOCK(frame))
        SDL_LockSurface(frame);
    for (int y = 0; y < frame->h; y++) {
        const Uint8 *row = static_cast<const Uint8 *>(frame->pixels) + y * frame->pitch;
        for (int x = 0; x < frame->w; x++) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, row + x * f->BytesPerPixel, f->BytesPerPixel < 4 ? f->BytesPerPixel : 4);
            hash = (hash ^ (pixel & colour_bits)) * 0x100000001b3ull;
        }
    }
    if (SDL_MUSTLOCK(frame))
        SDL_UnlockSurface(frame);
    return hash;
}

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
// thumbnail of each in `shots`; with no `out`, only each frame's checksum.
// False when the demo or a file failed.
bool take_shots(const std::filesystem::path &out, const std::vector<Uint32> &times, std::vector<Shot> &shots,
                Uint32 &ended_ms) {
    World world;
    bool failed = false;
    world.on_flip = [&] {
        while (!failed && shots.size() < times.size() && world.now >= times[shots.size()]) {
            Uint32 at = times[shots.size()];
            if (out.empty()) {
                shots.push_back({at, nullptr, frame_checksum(screen)});
                continue;
            }
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05ums.png", static_cast<unsigned>(at));
            std::string path = (out / name).string();
            SDL_Surface *thumbnail = half_size(screen);
            if (!thumbnail) {
                std::fprintf(stderr, "nukechase_sheet: no memory for the sheet's picture of %s: %s\n",
                             path.c_str(), SDL_GetError());
                failed = true;
            } else if (!SavePng(screen, path.c_str())) {
                std::fprintf(stderr, "nukechase_sheet: couldn't write %s: %s\n", path.c_str(), SDL_GetError());
                failed = true;
            }
            shots.push_back({at, thumbnail, 0});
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

// Runs the whole demo and prints every frame's number, time and checksum.
bool print_all_sums() {
    World world;
    std::vector<Shot> frames;
    world.on_flip = [&] { frames.push_back({world.now, nullptr, frame_checksum(screen)}); };
    int status;
    {
        QuietStdout quiet;
        status = world.run_program();
    }
    if (status != 0) {
        std::fprintf(stderr, "nukechase_sheet: the demo stopped with status %d\n", status);
        return false;
    }
    for (size_t i = 0; i < frames.size(); i++)
        std::printf("%05zu %05ums %016llx\n", i, static_cast<unsigned>(frames[i].at_ms), frames[i].checksum);
    return true;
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
        std::fprintf(stderr, "nukechase_sheet: couldn't write %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(sheet);
    return ok;
}


const char USAGE[] =
    "usage: nukechase_sheet OUTDIR [seconds...]   frames at those times and sheet.png, in OUTDIR\n"
    "       nukechase_sheet --sums [seconds...]   a checksum of the frame at each time\n"
    "       nukechase_sheet --sums-all            every frame's number, time and checksum\n"
    "Run it from the folder that holds data/. A folder whose name begins with '-' is given as ./NAME.\n";

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // An option it does not know is not taken for the name of a folder.
    if (first.size() > 1 && first[0] == '-' && first != "--sums" && first != "--sums-all") {
        std::fprintf(stderr, "nukechase_sheet: unknown option '%s' (see --help)\n", argv[1]);
        return 2;
    }
    const bool all_sums = std::strcmp(argv[1], "--sums-all") == 0;
    if (all_sums && argc > 2) {
        std::fprintf(stderr, "nukechase_sheet: --sums-all takes no times\n");
        return 2;
    }
    std::vector<Uint32> times;
    if (!parse_times(argc, argv, times))
        return 2;

    const bool sums = all_sums || std::strcmp(argv[1], "--sums") == 0;
    std::filesystem::path out = sums ? "" : argv[1];
    std::error_code error;
    if (!std::filesystem::is_directory("data", error)) {
        std::fprintf(stderr, "nukechase_sheet: no data/ folder here; run it from the folder that holds data/\n");
        return 1;
    }
    if (!sums) {
        std::filesystem::create_directories(out, error);
        std::error_code ignored;
        if (!error && !std::filesystem::is_directory(out, ignored))
            error = std::make_error_code(std::errc::not_a_directory);
        if (error) {
            std::fprintf(stderr, "nukechase_sheet: couldn't make the folder %s: %s\n", out.string().c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    // Headless unless told otherwise (SDL_putenv: Windows has no setenv).
    static char dummy_video[] = "SDL_VIDEODRIVER=dummy", dummy_audio[] = "SDL_AUDIODRIVER=dummy";
    if (!SDL_getenv("SDL_VIDEODRIVER"))
        SDL_putenv(dummy_video);
    if (!SDL_getenv("SDL_AUDIODRIVER"))
        SDL_putenv(dummy_audio);

    if (all_sums)
        return print_all_sums() ? 0 : 1;

    std::vector<Shot> shots;
    Uint32 ended_ms = 0;
    if (!take_shots(out, times, shots, ended_ms))
        return 1;
    bool ok = shots.size() == times.size();
    if (!ok)
        std::fprintf(stderr, "nukechase_sheet: the demo ended at %.3f s, before %.3f s\n", ended_ms / 1000.0,
                     times[shots.size()] / 1000.0);
    if (sums)
        for (const Shot &shot : shots)
            std::printf("%05ums %016llx\n", static_cast<unsigned>(shot.at_ms), shot.checksum);
    else if (!shots.empty() && !write_sheet(out, shots))
        ok = false;
    return ok ? 0 : 1;
}
