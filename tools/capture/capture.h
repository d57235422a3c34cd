// nukechase_capture: records the demo, frame by frame on a steady 33 ms
// clock, to a video file with its sound, or to numbered PNG pictures and a
// WAV file.
//
// The demo runs in this process on the controlled clock of World, once to
// learn its mixer calls and once more to hand its frames over. Its sound is
// mixed here, sample-exact, the way SDL_mixer mixes its channels; the real
// mixer makes no sound.
//
// Main (capture.cpp) is the steps of a capture; each step has a file of its
// own: command_line, output_plan, runs (the two runs of the demo),
// frame_rate (which demo frame each frame of the video shows), upscale,
// sound (the mix and the WAV file), encoder (the pipe to ffmpeg), picture_writer
// (the PNG frames), progress and interrupt.
#pragma once

namespace capture {

inline constexpr char kName[] = "nukechase_capture";

// The whole program: its exit status.
int Main(int argc, char **argv);

}  // namespace capture
