// What a capture costs, apart from the encoder: the demo run with every frame
// converted for ffmpeg, one frame's conversion and PNG file, and the mix of
// the whole demo's sound. Runs from the repository's data/ when it is there,
// else from the test fixtures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "encoder.h"
#include "png_file.h"
#include "quiet_stdout.h"
#include "runs.h"
#include "sound.h"
#include "world.h"

namespace {

// Runs the demo with its frame-rate report sent nowhere: standard output
// belongs to the benchmark's table.
void RunQuietly(const capture::Options &options, capture::Run &run,
                const std::function<bool(int, Uint32, std::string &)> &frame) {
    QuietStdout quiet;
    capture::RunDemo(options, run, frame);
}

// One whole run of the demo on the steady clock, its frames converted to
// bgr0 as the capture's second run does (the pipe to ffmpeg excluded).
void BM_CaptureFrameLoop(benchmark::State &state) {
    std::vector<Uint8> pixels;
    int frames = 0;
    for (auto _ : state) {
        capture::Options options;
        capture::Run run;
        RunQuietly(options, run, [&](int, Uint32, std::string &) {
            pixels.resize(static_cast<size_t>(screen->w) * screen->h * 4);
            capture::ToBgr0(screen, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
            return true;
        });
        if (run.status != 0)
            state.SkipWithError("the demo didn't run");
        frames = run.selected;
    }
    state.counters["frames"] = frames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CaptureFrameLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The mix of the whole demo's sound from its recorded calls.
void BM_CaptureSoundMix(benchmark::State &state) {
    capture::Options options;
    capture::Run run;
    RunQuietly(options, run, [](int, Uint32, std::string &) { return true; });
    const std::uint64_t end = SampleAt(run.selected * capture::kFrameMs);
    for (auto _ : state) {
        std::vector<Sint16> mix = capture::MixDown(run.mixer.commands(), 0, end);
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["seconds"] = end / double(kSampleRate);
}
BENCHMARK(BM_CaptureSoundMix)->Unit(benchmark::kMillisecond);

// One 800x600 frame of the chase: converted for ffmpeg, and as a PNG file.
struct ChaseFrame {
    SDL_Surface *surface = nullptr;
    ChaseFrame() {
        capture::Options options;
        options.from_us = 9'990'000;  // the frame at 9.999 s
        options.to_us = 10'000'000;
        capture::Run run;
        RunQuietly(options, run, [&](int, Uint32, std::string &) {
            surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
            SDL_BlitSurface(screen, nullptr, surface, nullptr);
            return true;
        });
    }
};

void BM_CaptureToBgr0(benchmark::State &state) {
    ChaseFrame frame;
    if (!frame.surface)
        return state.SkipWithError("no frame");
    std::vector<Uint8> pixels(800 * 600 * 4);
    for (auto _ : state) {
        capture::ToBgr0(frame.surface, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    SDL_FreeSurface(frame.surface);
}
BENCHMARK(BM_CaptureToBgr0)->Unit(benchmark::kMicrosecond);

void BM_CapturePngFrame(benchmark::State &state) {
    ChaseFrame frame;
    if (!frame.surface)
        return state.SkipWithError("no frame");
    std::vector<Uint8> rgb(800 * 600 * 3);
    char path[] = "/tmp/nukechase_bench_XXXXXX.png";
    int fd = mkstemps(path, 4);
    if (fd >= 0)
        close(fd);
    for (auto _ : state) {
        ToRgb24(frame.surface, rgb.data());
        if (!WritePng(path, 800, 600, rgb.data(), true))
            state.SkipWithError("can't write the PNG file");
    }
    std::remove(path);
    SDL_FreeSurface(frame.surface);
}
BENCHMARK(BM_CapturePngFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct stat st;
    const char *folder = stat(NUKECHASE_ROOT "/data", &st) == 0 ? NUKECHASE_ROOT : NUKECHASE_FIXTURES;
    if (chdir(folder) != 0)
        return 2;
    std::fprintf(stderr, "data from %s/data\n", folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
