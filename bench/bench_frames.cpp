// The cost of one frame of each part of the demo, against a plain copy of
// one full 800x600x4 frame, and of loading the pictures and sounds with and
// without readying the pictures for fast blits. Prints each frame's median
// CPU time as a multiple of the copy's, and the loads' medians, at the end.
//
//   build/bench/nukechase_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>

#include "world.h"

namespace {

const size_t FRAME_BYTES = 800 * 600 * 4;

void FullFrameCopy(benchmark::State &state) {
    std::vector<Uint8> from(FRAME_BYTES, 0x5A), to(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The demo brought up on the dummy display with the clock under control;
// each iteration is one frame of the director in the given phase, at a
// timeline time that moves on 33 ms a frame within [from, to).
void DemoFrames(benchmark::State &state, int phase, Sint32 from, Sint32 to) {
    World world;
    world.forward_mixer = false;
    DemoFixture fixture;
    kommando &demo = *fixture.demo;
    demo.start_ticks = 1000;
    Sint32 t = from;
    for (auto _ : state) {
        demo.phase = phase;
        world.now = demo.start_ticks + static_cast<Uint32>(t);
        demo.run();
        benchmark::DoNotOptimize(screen->pixels);
        t += 33;
        if (t >= to)
            t = from;
    }
}

// The chase: clear strip, background, the monster's pattern and both blits.
void ChaseFrame(benchmark::State &state) { DemoFrames(state, 0, 20000, 32400); }
// Stage 1 of the explosion, from a sliver to nearly the whole screen.
void ExplosionFrame(benchmark::State &state) { DemoFrames(state, 1, 32500, 33690); }
// The finale: black fill, six pictures, the title and the message.
void FinaleFrame(benchmark::State &state) { DemoFrames(state, 6, 5000, 19000); }

// Start-up's share: constructing the demo object (the 11 pictures and 3
// sounds loaded, keys set), with the pictures readied for fast blits or as
// loaded; and the same followed by one blit of each picture, where SDL
// run-length encodes a readied picture (in the demo: in the first frame
// that draws it).
void Load(benchmark::State &state) {
    World world;
    world.forward_mixer = false;
    DemoFixture fixture;
    alignas(kommando) unsigned char storage[sizeof(kommando)];
    for (auto _ : state) {
        prepare_pictures = state.range(0) != 0;
        kommando *demo = new (storage) kommando;
        prepare_pictures = true;
        if (state.range(1))
            for (SDL_Surface *image : demo->images) {
                SDL_Rect at = {0, 0, 0, 0};
                Blit(image, nullptr, screen, &at);
            }
        for (SDL_Surface *image : demo->images)
            SDL_FreeSurface(image);
        for (Mix_Chunk *chunk : demo->chunks)
            Mix_FreeChunk(chunk);
        demo->~kommando();
    }
}
BENCHMARK(Load)->ArgNames({"readied", "blit"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK(FullFrameCopy);
BENCHMARK(ChaseFrame);
BENCHMARK(ExplosionFrame);
BENCHMARK(FinaleFrame);

// Keeps the median CPU time of every benchmark (or its only run) for the
// ratios: on a shared machine the wall clock also counts the neighbours.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            std::string name = run.benchmark_name();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median)
                name = name.substr(0, name.rfind('_'));
            if (median || (run.run_type == Run::RT_Iteration && !ns.count(name)))
                ns[name] = run.GetAdjustedCPUTime();
        }
    }
};

}  // namespace

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The demo's own pictures when they are there, the test fixtures otherwise.
    if (chdir(NUKECHASE_SOURCE_DIR) != 0 || access("data/monsteri.png", R_OK) != 0)
        if (chdir(NUKECHASE_FIXTURES) != 0)
            return 2;

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double copy = reporter.ns["FullFrameCopy"];
    if (copy > 0)
        for (const char *frame : {"ChaseFrame", "ExplosionFrame", "FinaleFrame"})
            if (reporter.ns.count(frame))
                std::printf("%-15s %.2fx a full-frame copy\n", frame, reporter.ns[frame] / copy);
    for (const char *load : {"Load/readied:0/blit:0", "Load/readied:1/blit:0", "Load/readied:0/blit:1",
                             "Load/readied:1/blit:1"})
        if (reporter.ns.count(load))
            std::printf("%-22s %.1f ms\n", load, reporter.ns[load]);  // timed in ms
    return 0;
}
