/*
 * Turns the output name into a Plan. PlanOutput looks for ffmpeg on PATH and picks a video kind
 * from the extension. It falls back to a folder of pictures when the name is a folder or ffmpeg is
 * missing. Each branch checks the target folder at the start and makes the pictures folder or an
 * empty .part file, so a bad output fails before any frame is drawn. For a video, MakeScratch then
 * makes the temporary WAV and log, and WriteSound writes the mix either there or to sound.wav in
 * the folder.
 */
#include "output_plan.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "sound.h"

namespace capture {

static std::string find_program(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    std::string dirs = path;
    size_t start = 0;
    // The test is start <= size, so an empty last entry is still tried: "/bin:" tries /bin and
    // then "." before start passes the end.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry means the current folder, as the shell treats it.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        // Only a regular file the user may execute counts, so a folder named ffmpeg is passed
        // over.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

static bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static std::string parent_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A name at the root such as /out gets "/" as its parent, not an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder that is to hold `what` must exist and take new files.
static bool check_folder(const std::string &folder, const std::string &what, std::string &error) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        error = "can't write " + what + ": " +
                (errno == ENOENT ? "no folder " + folder : folder + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "can't write " + what + ": " + folder + " is not a folder";
        return false;
    }
    // Creating a file in a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "can't write " + what + ": " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The folder of pictures, `folder` if the output names one: made if it is
// not there yet.
static bool plan_pictures(const std::string &out, const std::string &extension, bool folder, int rate,
                          Plan &plan, std::string &error) {
    plan.kind = Kind::Pictures;
    // When the name is not a folder, its video extension is cut off, so out.mp4 becomes the folder
    // out.
    plan.target = folder ? out : out.substr(0, out.size() - extension.size());
    // Trailing slashes are removed so that names built as target + "/" have exactly one; a lone
    // "/" is kept.
    while (plan.target.size() > 1 && plan.target.back() == '/')
        plan.target.pop_back();
    if (!folder)
        std::fprintf(stderr, "%s: ffmpeg is not on PATH: writing PNG frames and sound.wav into %s/ instead%s\n", kName,
                     plan.target.c_str(),
                     rate == kDemoSampleRate ? "" : " (the sound at 44100 Hz: only ffmpeg resamples it)");
    if (is_directory(plan.target))
        return check_folder(plan.target, plan.target + "/", error);
    if (!check_folder(parent_of(plan.target), plan.target + "/", error))
        return false;
    // The mode 0777 is narrowed by the process umask.
    if (mkdir(plan.target.c_str(), 0777) != 0) {
        error = "can't create the folder " + plan.target + ": " + std::strerror(errno);
        return false;
    }
    // This marks that this run made the folder, as opposed to finding it already there.
    plan.made_folder = true;
    return true;
}

// out must not be empty, because back() reads its last character.
bool NamesFolder(const std::string &out) { return out.back() == '/' || is_directory(out); }

bool PlanOutput(const Options &options, Plan &plan, std::string &error) {
    const std::string &out = options.out;
    plan.ffmpeg = find_program("ffmpeg");
    bool folder = NamesFolder(out);
    std::string extension;
    // The three endings can't match the same name, so at most one extension is kept.
    for (const char *known : {".mp4", ".webm", ".mkv"})
        if (EndsWithNoCase(out, known))
            extension = known;
    if (!folder && extension.empty()) {
        error = "can't tell what to make of " + out + ": name a .mp4, .webm or .mkv file, or a folder ending in /";
        return false;
    }
    // A folder name wins even when ffmpeg is present. Without ffmpeg, a video name falls back to a
    // pictures folder named after it.
    if (folder || plan.ffmpeg.empty())
        return plan_pictures(out, extension, folder, options.rate, plan, error);
    plan.kind = extension == ".mp4" ? Kind::Mp4 : extension == ".webm" ? Kind::Webm : Kind::Mkv;
    plan.target = out;
    // For example, film.mp4 gives film.part.mp4, so the extension stays last.
    plan.part = out.substr(0, out.size() - extension.size()) + ".part" + extension;
    if (!check_folder(parent_of(out), out, error))
        return false;
    // Opening with O_TRUNC proves the .part name can be made and empties any file left there; the
    // empty file stays behind after close.
    int fd = open(plan.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "can't write " + out + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

TempFile::~TempFile() {
    // A cleared path means there is nothing to remove.
    if (!path.empty())
        std::remove(path.c_str());
}

// A new empty file in the temporary folder, its name ending in `suffix`.
static std::string temp_file(const std::string &suffix, std::string &error) {
    const char *dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/nukechase_capture_XXXXXX" + suffix;
    // mkstemps replaces the six X's in front of the suffix, whose length it is given, and creates
    // the file exclusively.
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = "can't make a temporary file in " + parent_of(path) + ": " + std::strerror(errno);
        return {};
    }
    // Only the name is needed, so the descriptor is closed at once.
    close(fd);
    return path;
}

bool MakeScratch(const Plan &plan, TempFile &wav, TempFile &log, std::string &error) {
    if (plan.kind == Kind::Pictures)
        return true;
    wav.path = temp_file(".wav", error);
    // The log is tried only when the WAV was made, so `error` keeps the first failure. Whichever
    // path was set is removed by its TempFile.
    log.path = wav.path.empty() ? "" : temp_file(".log", error);
    return !wav.path.empty() && !log.path.empty();
}

bool WriteSound(const Plan &plan, const std::string &wav, const std::vector<Sint16> &samples,
                std::string &error) {
    int why = 0;
    // For a video the WAV is a temporary file, so it needs no .part step.
    if (plan.kind != Kind::Pictures) {
        if (WriteWav(wav, samples, &why))
            return true;
        error = "can't write the temporary sound file " + wav + ": " + std::strerror(why);
        return false;
    }
    // Under its own name only once it is whole. The reason is taken before
    // the half-written file goes: removing it may fail too, for its own reason.
    std::string path = plan.target + "/sound.wav";
    bool written = WriteWav(path + ".part", samples, &why);
    if (written && std::rename((path + ".part").c_str(), path.c_str()) != 0) {
        why = errno;
        written = false;
    }
    if (!written) {
        std::remove((path + ".part").c_str());
        error = "can't write " + path + ": " + std::strerror(why);
        return false;
    }
    return true;
}

}  // namespace capture
