// The capture's two runs of the demo, each a whole run in this process on
// the controlled clock with steady 33 ms frames and the sound device open
// but silent: the first follows the timeline to learn the demo's sound and
// which frames there are; the second hands those frames over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <SDL.h>

#include "command_line.h"
#include "frame_rate.h"
#include "mixer_model.h"
#include "output_plan.h"
#include "progress.h"

namespace capture {

// Every frame of the steady clock lasts 33 ms: 1000/33 frames a second.
const Uint32 kFrameMs = kDemoFrameMs;

// What a run of the demo on the steady clock gives.
struct Run {
    MixerModel mixer;
    int status = 0;            // the program's exit status
    int selected = 0;          // frames inside [from, to)
    Uint32 first_ms = 0;       // time of the first of them
    Uint32 last_flip_ms = 0;   // time of the last frame the demo drew
    std::string error;         // why the capture stopped the run, if it did
};

// Runs the whole program in this process from the working directory, on
// the controlled clock from 0 with steady 33 ms frames and the sound device
// open but silent. `frame` sees every frame whose time lies in [from, to),
// numbered from 0, while `screen` holds it; it may stop the run by
// returning false, with a reason in `error`. `progress` sees every frame.
void RunDemo(const Options &options, Run &run,
             const std::function<bool(int index, Uint32 ms, std::string &error)> &frame,
             const std::function<void(Uint32 ms)> &progress = [](Uint32) {});

// The first run: the demo's mixer calls and the frames in [from, to). False
// when there is nothing to capture, with the reason in `error`, or "" when
// the demo has said why on standard error.
bool FollowTimeline(const Options &options, Run &timeline, Progress &progress, std::string &error);

// The second run: the same `frames` frames from first_ms on, to ffmpeg (its
// sound in `wav`, its messages to `log`) or to PNG files, as the plan says,
// at the options' frames a second and scale. False, with the reason as for
// FollowTimeline ("interrupted" after a signal), when the capture is not
// complete; the PNG files it wrote are removed then.
bool RecordFrames(const Options &options, const Plan &plan, int frames, Uint32 first_ms, const std::string &wav,
                  const std::string &log, Progress &progress, std::string &error);

}  // namespace capture
