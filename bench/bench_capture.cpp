// What a capture costs: the demo run with every frame converted for ffmpeg
// and sent down a pipe, plain and at 60 frames a second twice as large; a
// stretch of the demo made into an MP4 by ffmpeg, plain and for a video
// site; one frame's conversion and PNG file, and the mix of the whole demo's
// sound. Runs from the repository's data/ when it is there, else from the
// test fixtures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "encoder.h"
#include "frame_rate.h"
#include "png_file.h"
#include "quiet_stdout.h"
#include "runs.h"
#include "sound.h"
#include "upscale.h"
#include "world.h"

namespace {

// Runs the demo with its frame-rate report sent nowhere: standard output
// belongs to the benchmark's table.
void RunQuietly(const capture::Options &options, capture::Run &run,
                const std::function<bool(int, Uint32, std::string &)> &frame) {
    QuietStdout quiet;
    capture::RunDemo(options, run, frame);
}

// A pipe whose far end a thread reads and throws away, as ffmpeg reads the
// frames: what the capture pays to hand them over is counted, the encoder not.
class Drain {
public:
    Drain() {
        if (pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
        reader_ = std::thread([this] {
            std::vector<char> buffer(1 << 20);
            while (read(fds_[0], buffer.data(), buffer.size()) > 0) {
            }
        });
    }
    ~Drain() {
        close(fds_[1]);
        reader_.join();
        close(fds_[0]);
    }
    bool write_all(const Uint8 *data, size_t size) {
        while (size > 0) {
            ssize_t n = write(fds_[1], data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fds_[2];
    std::thread reader_;
};

// One whole run of the demo on the steady clock, its frames converted to
// bgr0, made larger and sent down a pipe as often as the frame rate shows
// them, as the capture's second run does: args are the frames a second (0
// for the demo's own) and the scale.
void BM_CaptureFrameLoop(benchmark::State &state) {
    const capture::FrameRate fps = state.range(0) ? capture::FrameRate{state.range(0), 1} : capture::kDemoRate;
    const int k = static_cast<int>(state.range(1));
    std::vector<Uint8> pixels, scaled;
    std::int64_t frames = 0;
    for (auto _ : state) {
        Drain drain;
        capture::Options options;
        capture::Run run;
        RunQuietly(options, run, [&](int index, Uint32, std::string &) {
            const std::int64_t first = capture::FirstShowing(index, fps), end = capture::FirstShowing(index + 1, fps);
            if (first == end)
                return true;
            pixels.resize(static_cast<size_t>(screen->w) * screen->h * 4);
            capture::ToBgr0(screen, pixels.data());
            const std::vector<Uint8> *out = &pixels;
            if (k > 1) {
                scaled.resize(pixels.size() * k * k);
                capture::Upscale(pixels.data(), screen->w, screen->h, 4, k, scaled.data());
                out = &scaled;
            }
            for (std::int64_t i = first; i < end; i++)
                drain.write_all(out->data(), out->size());
            return true;
        });
        if (run.status != 0)
            state.SkipWithError("the demo didn't run");
        frames = capture::VideoFrames(run.selected, fps);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
// The plain capture's frames, and an upload's: 60 a second, twice as large.
BENCHMARK(BM_CaptureFrameLoop)
    ->ArgNames({"fps", "scale"})
    ->Args({0, 1})
    ->Args({60, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The seconds of the demo that BM_CaptureMp4 makes into a video: the
// impact and the explosion, the frames that cost the encoder most.
const char kStretchFrom[] = "30", kStretchTo[] = "35";

// The whole capture program, ffmpeg included, on a stretch of the demo: a
// plain MP4 (arg 0) or one for a video site (arg 1). Wall time: ffmpeg's
// CPU is not this process's.
void BM_CaptureMp4(benchmark::State &state) {
    const bool video_site = state.range(0) != 0;
    char folder[] = "/tmp/nukechase_bench_XXXXXX";
    if (!mkdtemp(folder))
        return state.SkipWithError("no temporary folder");
    const std::string out = std::string(folder) + "/clip.mp4";
    std::vector<std::string> args = {capture::kName, "--from", kStretchFrom, "--to", kStretchTo};
    if (video_site)
        args.push_back("--for-video-site");
    args.push_back(out);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    struct stat st = {};
    for (auto _ : state) {
        if (capture::Main(static_cast<int>(args.size()), argv.data()) != 0)
            state.SkipWithError("the capture failed");
        stat(out.c_str(), &st);
        std::remove(out.c_str());
    }
    rmdir(folder);
    state.counters["MB"] = static_cast<double>(st.st_size) / 1e6;
}
BENCHMARK(BM_CaptureMp4)
    ->ArgName("video_site")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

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
