#include "runs.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "encoder.h"
#include "interrupt.h"
#include "picture_writer.h"
#include "png_file.h"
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
// threads, or ffmpeg's standard input. Either starts with the first frame,
// when the screen's size is known.
class FrameOutput {
public:
    FrameOutput(const Plan &plan, const std::string &wav, const std::string &log)
        : plan_(plan), wav_(wav), log_(log) {}

    bool take(int index, SDL_Surface *frame, std::string &why) {
        if (plan_.kind == Kind::Pictures) {
            if (!writer_)
                writer_ = std::make_unique<PictureWriter>(plan_.target, frame->w, frame->h);
            std::vector<Uint8> rgb(static_cast<size_t>(frame->w) * frame->h * 3);
            ToRgb24(frame, rgb.data());
            return writer_->add(index, std::move(rgb), why);
        }
        if (!encoding_) {
            if (!encoder_.start(FfmpegArgs(plan_, wav_, frame->w, frame->h), log_, why))
                return false;
            encoding_ = true;
        }
        pixels_.resize(static_cast<size_t>(frame->w) * frame->h * 4);
        ToBgr0(frame, pixels_.data());
        if (!encoder_.write_all(pixels_.data(), pixels_.size())) {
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
    const Plan &plan_;
    const std::string &wav_, &log_;
    std::unique_ptr<PictureWriter> writer_;
    Encoder encoder_;
    bool encoding_ = false;
    std::vector<Uint8> pixels_;
};

}  // namespace

bool RecordFrames(const Options &options, const Plan &plan, int frames, const std::string &wav,
                  const std::string &log, Progress &progress, std::string &error) {
    FrameOutput output(plan, wav, log);
    const std::string shown = plan.shown();
    auto show = [&](int done, bool force) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %3d%%  frame %d/%d", shown.c_str(), 100 * done / frames, done, frames);
        progress.show(text, force);
    };
    Run run;
    RunDemo(options, run, [&](int index, Uint32, std::string &why) {
        if (index >= frames) {
            why = "the second run of the demo drew more frames than the first";
            return false;
        }
        if (!output.take(index, screen, why))
            return false;
        show(index + 1, false);
        return true;
    });
    std::string unwritten = output.finish_pictures();
    show(run.selected, true);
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
