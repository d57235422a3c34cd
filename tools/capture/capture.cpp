// The steps of a capture: what to record, where it goes, the first run of
// the demo for its sound, the sound file, the second run for its frames,
// and the finished file under its own name.
#include "capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "command_line.h"
#include "interrupt.h"
#include "output_plan.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "runs.h"
#include "sound.h"

namespace capture {

// One line on standard error; `status` is the exit status.
static int complain(const std::string &why, int status) {
    std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
    return status;
}

int Main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ParseArgs(argc, argv, options, error))
        return complain(error, 2);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A folder's sound.wav is the mix itself: only ffmpeg resamples, for a video.
    if (options.rate != kDemoSampleRate && NamesFolder(options.out))
        return complain("--rate is for videos: a folder of pictures gets the sound as the demo mixes it, at 44100 Hz",
                        2);
    Plan plan;
    if (!PlanOutput(options, plan, error))
        return complain(error, 1);
    TempFile part{plan.part};  // the video, until it is complete
    TempFile wav, log;         // the video's sound and ffmpeg's messages

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QuietStdout quiet;  // the demo's frame-rate report has no place in a capture
    CatchInterrupts signals;
    Progress progress;
    std::string sound;  // sound.wav in the folder of pictures, once written
    auto fail = [&](const std::string &why) {
        progress.end();
        if (!why.empty())
            complain(why, 1);
        if (!sound.empty())
            std::remove(sound.c_str());
        if (plan.made_folder)
            rmdir(plan.target.c_str());  // only if nothing else went in
        return why == "interrupted" ? 130 : 1;
    };

    // The first run: the demo's sound, and which frames there are.
    Run timeline;
    if (!FollowTimeline(options, timeline, progress, error))
        return fail(error);
    const int frames = timeline.selected;
    const Uint32 first_ms = timeline.first_ms, end_ms = first_ms + frames * kFrameMs;
    // Their sound, mixed sample-exact into a WAV file.
    if (!MakeScratch(plan, wav, log, error) ||
        !WriteSound(plan, wav.path, MixDown(timeline.mixer.commands(), SampleAt(first_ms), SampleAt(end_ms)), error))
        return fail(error);
    if (plan.kind == Kind::Pictures)
        sound = plan.target + "/sound.wav";
    // The second run: the same frames, to ffmpeg or to PNG files.
    if (!RecordFrames(options, plan, frames, first_ms, wav.path, log.path, progress, error))
        return fail(error);
    // The video takes its own name only once it is whole.
    if (plan.kind != Kind::Pictures) {
        if (std::rename(plan.part.c_str(), plan.target.c_str()) != 0)
            return fail("can't rename " + plan.part + " to " + plan.target + ": " + std::strerror(errno));
        part.path.clear();
    }
    std::fprintf(stderr, "%s: wrote %s: %lld frames (%s a second, x%d), %.3f s from %.3f s, in %.1f s\n", kName,
                 plan.shown().c_str(), static_cast<long long>(VideoFrames(frames, options.fps)),
                 options.fps.text().c_str(), options.scale, frames * kFrameMs / 1000.0, first_ms / 1000.0,
                 progress.elapsed());
    return 0;
}

}  // namespace capture
