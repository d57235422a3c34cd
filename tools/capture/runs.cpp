#include "runs.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "encoder.h"
#include "interrupt.h"
#include "picture_writer.h"
#include "png_file.h"
#include "sound.h"
#include "upscale.h"
#include "world.h"

namespace capture {

// The sound device must have opened in the format the mix is made in.
static std::string check_sound_device() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return std::string("no sound device: ") + Mix_GetError();
    if (rate != kSampleRate || format != AUDIO_S16LSB || channels != 2) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the sound device opened at %d Hz, format 0x%04x, %d channels, "
                      "not 44100 Hz 16-bit stereo",
                      rate, format, channels);
        return text;
    }
    return {};
}

void RunDemo(const Options &options, Run &run,
             const std::function<bool(int index, Uint32 ms, std::string &error)> &frame,
             const std::function<void(Uint32 ms)> &progress) {
    World world;
    world.now = 0;
    world.step = 0;
    // The mixer model answers the demo's play and volume calls; the real
    // mixer, on the dummy device, plays nothing.
    world.forward_mixer = false;

    bool first = true;
    world.on_flip = [&] {
        const Uint32 ms = world.now;
        run.last_flip_ms = ms;
        if (first) {
            first = false;
            run.error = check_sound_device();
        }
        if (interrupted && run.error.empty())
            run.error = "interrupted";
        const std::int64_t us = static_cast<std::int64_t>(ms) * 1000;
        if (!run.error.empty() || us >= options.to_us) {
            running = false;
            return;
        }
        if (us >= options.from_us) {
            if (run.selected == 0)
                run.first_ms = ms;
            if (!frame(run.selected, ms, run.error)) {
                running = false;
                return;
            }
            run.selected++;
        }
        progress(ms);
    };
    run.status = world.run_program();
    run.mixer = world.model;
}

bool FollowTimeline(const Options &options, Run &timeline, Progress &progress, std::string &error) {
    RunDemo(
        options, timeline, [](int, Uint32, std::string &) { return true; },
        [&](Uint32 ms) {
            char text[96];
            std::snprintf(text, sizeof text, "following the timeline, %.1f s of the demo", ms / 1000.0);
            progress.show(text);
        });
    if (timeline.status != 0) {
        error.clear();  // the demo has said why on standard error
        return false;
    }
    if (!timeline.error.empty()) {
        error = timeline.error;
        return false;
    }
    if (timeline.selected == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "no frame to capture: the demo's frames run from 0 to %.3f s",
                      timeline.last_flip_ms / 1000.0);
        error = text;
        return false;
    }
    return true;
}

namespace {

// Where the second run's frames go: numbered PNG files written on worker
// threads, or ffmpeg's standard input. Each demo frame goes there as often
// as the video's frame rate shows it (none, once or more), made larger as
// asked. Either starts with the first frame, when the screen's size is known.
class FrameOutput {
public:
    FrameOutput(const Options &options, const Plan &plan, std::uint64_t sound_frames, const std::string &wav,
                const std::string &log)
        : options_(options), plan_(plan), sound_frames_(sound_frames), wav_(wav), log_(log) {}

    // The demo frame on `frame` as the video's frames [first, end).
    bool take(std::int64_t first, std::int64_t end, SDL_Surface *frame, std::string &why) {
        if (first == end)
            return true;  // passed over at a rate below the demo's
        const int k = options_.scale, w = frame->w * k, h = frame->h * k;
        if (plan_.kind == Kind::Pictures) {
            if (!writer_)
                writer_ = std::make_unique<PictureWriter>(plan_.target, w, h);
            const std::vector<Uint8> &rgb = converted(frame, kRgbBytes, ToRgb24);
            for (std::int64_t index = first; index < end; index++)
                if (!writer_->add(static_cast<int>(index), rgb, why))
                    return false;
            return true;
        }
        if (!encoding_) {
            if (!encoder_.start(FfmpegArgs(plan_, options_, wav_, w, h, sound_frames_), log_, why))
                return false;
            encoding_ = true;
        }
        const std::vector<Uint8> &bgr0 = converted(frame, kBgr0Bytes, ToBgr0);
        for (std::int64_t index = first; index < end; index++)
            if (!encoder_.write_all(bgr0.data(), bgr0.size())) {
                why = interrupted ? "interrupted" : "";  // ffmpeg has stopped: its status tells why
                return false;
            }
        return true;
    }

    // Waits for the PNG files: the first failure, or "".
    std::string finish_pictures() { return writer_ ? writer_->finish() : ""; }
    // A failed capture leaves none of its frames.
    void discard_pictures() {
        if (writer_)
            writer_->remove_written();
    }
    // Waits for ffmpeg: how it ended, as waitpid says (0 when it never started).
    int finish_video() { return encoding_ ? encoder_.finish() : 0; }

private:
    static constexpr int kRgbBytes = 3, kBgr0Bytes = 4;

    // The frame in `bytes` bytes a pixel by `convert`, made larger as asked.
    const std::vector<Uint8> &converted(SDL_Surface *frame, int bytes, void (*convert)(SDL_Surface *, Uint8 *)) {
        const int k = options_.scale;
        pixels_.resize(static_cast<size_t>(frame->w) * frame->h * bytes);
        convert(frame, pixels_.data());
        if (k == 1)
            return pixels_;
        scaled_.resize(pixels_.size() * k * k);
        Upscale(pixels_.data(), frame->w, frame->h, bytes, k, scaled_.data());
        return scaled_;
    }

    const Options &options_;
    const Plan &plan_;
    const std::uint64_t sound_frames_;
    const std::string &wav_, &log_;
    std::unique_ptr<PictureWriter> writer_;
    Encoder encoder_;
    bool encoding_ = false;
    std::vector<Uint8> pixels_, scaled_;
};

}  // namespace

bool RecordFrames(const Options &options, const Plan &plan, int frames, Uint32 first_ms, const std::string &wav,
                  const std::string &log, Progress &progress, std::string &error) {
    const Uint32 end_ms = first_ms + frames * kFrameMs;
    FrameOutput output(options, plan, SampleAtRate(end_ms, options.rate) - SampleAtRate(first_ms, options.rate), wav,
                       log);
    const std::string shown = plan.shown();
    const std::int64_t total = VideoFrames(frames, options.fps);
    // The progress counts the video's frames, which may be more or fewer than the demo's.
    auto show = [&](std::int64_t done, bool force) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %3d%%  frame %lld/%lld", shown.c_str(),
                      static_cast<int>(100 * done / total), static_cast<long long>(done),
                      static_cast<long long>(total));
        progress.show(text, force);
    };
    Run run;
    RunDemo(options, run, [&](int index, Uint32, std::string &why) {
        if (index >= frames) {
            why = "the second run of the demo drew more frames than the first";
            return false;
        }
        const std::int64_t end = FirstShowing(index + 1, options.fps);
        if (!output.take(FirstShowing(index, options.fps), end, screen, why))
            return false;
        show(end, false);
        return true;
    });
    std::string unwritten = output.finish_pictures();
    show(FirstShowing(run.selected, options.fps), true);
    progress.end();
    int ffmpeg_status = output.finish_video();

    if (run.status != 0)
        error.clear();  // the demo has said why on standard error
    else if (interrupted)
        error = "interrupted";
    else if (ffmpeg_status != 0)
        error = FfmpegFailure(ffmpeg_status, log);
    else if (!run.error.empty())
        error = run.error;
    else if (!unwritten.empty())
        error = unwritten;
    else if (run.selected != frames)
        error = "the second run of the demo drew " + std::to_string(run.selected) + " frames, the first " +
                std::to_string(frames);
    else
        return true;
    output.discard_pictures();
    return false;
}

}  // namespace capture
