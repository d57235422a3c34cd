// Where a capture goes: a video file (written under a .part name and renamed
// when complete) or a folder of PNG frames and sound.wav, and the scratch
// files a video needs while ffmpeg encodes it.
#pragma once

#include <string>
#include <vector>

#include <SDL.h>

#include "command_line.h"

namespace capture {

enum class Kind { Mp4, Webm, Mkv, Pictures };

struct Plan {
    Kind kind;
    std::string target;  // the video file, or the folder of pictures
    std::string part;    // the video's name while it is written
    std::string ffmpeg;  // the encoder's path, "" when it is not on PATH
    bool made_folder = false;

    // The target as the capture names it to the user.
    std::string shown() const { return kind == Kind::Pictures ? target + "/" : target; }
};

// Whether the output is a folder of pictures: a name ending in '/', or a
// folder that is there.
bool NamesFolder(const std::string &out);

// Decides from the output's name and PATH what to make, checks that it can
// be written, and makes the folder of pictures or an empty .part file. False
// with a one-line reason in `error` when it can't.
bool PlanOutput(const Options &options, Plan &plan, std::string &error);

// Removes a file when it goes out of scope, unless its path is cleared.
struct TempFile {
    std::string path;
    ~TempFile();
};

// For a video: the sound ffmpeg reads and the log it writes, new empty files
// in the temporary folder. A folder of pictures needs neither.
bool MakeScratch(const Plan &plan, TempFile &wav, TempFile &log, std::string &error);

// Writes the mixed sound: sound.wav in the folder of pictures, or `wav` for
// ffmpeg to read.
bool WriteSound(const Plan &plan, const std::string &wav, const std::vector<Sint16> &samples,
                std::string &error);

}  // namespace capture
