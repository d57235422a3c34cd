// The capture program: the command line, the output, and the two runs of the
// demo on the steady clock (the first learns the sound, the second hands the
// frames to ffmpeg or to PNG files).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture.h"
#include "world.h"

extern char **environ;

namespace capture {

const char kUsage[] =
    "Usage: nukechase_capture [--from S] [--to S] OUT\n"
    "Records the nukechase demo, frame by frame at 1000/33 frames a second, with\n"
    "its sound. Run it from the folder that holds data/.\n"
    "\n"
    "  OUT.mp4     H.264 video with AAC sound (ffmpeg)\n"
    "  OUT.webm    VP9 video with Opus sound (ffmpeg)\n"
    "  OUT/        a folder (one that exists, or a name ending in /): numbered\n"
    "              PNG frames frame_00000.png ... and sound.wav. Without ffmpeg\n"
    "              on PATH, OUT.mp4 and OUT.webm become the folder OUT/.\n"
    "  --from S    start with the first frame at or after S seconds (default 0)\n"
    "  --to S      stop before S seconds (default: the end of the demo)\n"
    "  --help      show this text\n";

static const char kName[] = "nukechase_capture";

// ------------------------------------------------------------ command line

static bool parse_seconds(const char *option, const char *text, std::int64_t &us, std::string &error) {
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (!*text || *end || errno || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        error = std::string(option) + " wants a number of seconds, not '" + text + "'";
        return false;
    }
    us = std::llround(seconds * 1e6);
    return true;
}

bool ParseArgs(int argc, char **argv, Options &options, std::string &error) {
    options = Options{};
    bool only_names = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (!only_names && (arg == "--help" || arg == "-h")) {
            options.help = true;
            return true;
        }
        if (!only_names && arg == "--") {
            only_names = true;
            continue;
        }
        if (!only_names && arg.size() > 1 && arg[0] == '-') {
            std::string name = arg.substr(0, arg.find('='));
            if (name != "--from" && name != "--to") {
                error = "unknown option '" + arg + "' (try --help)";
                return false;
            }
            const char *value;
            if (name.size() < arg.size()) {
                value = argv[i] + name.size() + 1;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = name + " wants a number of seconds";
                return false;
            }
            if (!parse_seconds(name.c_str(), value, name == "--from" ? options.from_us : options.to_us, error))
                return false;
            continue;
        }
        if (!options.out.empty()) {
            error = "one output only, not both '" + options.out + "' and '" + arg + "'";
            return false;
        }
        if (arg.empty()) {
            error = "the output name is empty";
            return false;
        }
        options.out = arg;
    }
    if (options.out.empty()) {
        error = "no output named (try --help)";
        return false;
    }
    if (options.from_us >= options.to_us) {
        error = "--from must come before --to";
        return false;
    }
    return true;
}

// ------------------------------------------------------------ frames

void ToBgr0(SDL_Surface *surface, Uint8 *out) {
    const SDL_PixelFormat *f = surface->format;
    const bool xrgb = f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 &&
                      f->Bmask == 0x000000FF && SDL_BYTEORDER == SDL_LIL_ENDIAN;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const int row_bytes = surface->w * 4;
    for (int y = 0; y < surface->h; y++) {
        const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        Uint8 *dst = out + y * row_bytes;
        if (xrgb) {
            // Already B, G, R and a spare byte in memory; only the spare byte is cleared.
            std::memcpy(dst, row, row_bytes);
            for (int x = 3; x < row_bytes; x += 4)
                dst[x] = 0;
            continue;
        }
        for (int x = 0; x < surface->w; x++) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, row + x * f->BytesPerPixel, std::min<int>(f->BytesPerPixel, 4));
            Uint8 r, g, b;
            SDL_GetRGB(pixel, surface->format, &r, &g, &b);
            dst[4 * x] = b;
            dst[4 * x + 1] = g;
            dst[4 * x + 2] = r;
            dst[4 * x + 3] = 0;
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}


// ------------------------------------------------------------ helpers

static volatile std::sig_atomic_t interrupted = 0;

static void on_interrupt(int) { interrupted = 1; }

static bool ends_with(const std::string &s, const std::string &tail) {
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); i++)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

static std::string find_program(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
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
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder that is to hold `what` must exist and take new files.
static bool check_folder(const std::string &folder, const std::string &what, std::string &error) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        error = "can't write " + what + ": no folder " + folder;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "can't write " + what + ": " + folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "can't write " + what + ": " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line on standard error, rewritten in place.
class Progress {
public:
    explicit Progress(std::chrono::steady_clock::time_point start) : start_(start) {}

    void show(const std::string &text, bool force = false) {
        auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "  %.1f s", seconds_since(start_));
        std::string line = std::string(kName) + ": " + text + elapsed;
        size_t width = line.size();
        line.resize(std::max(width, shown_), ' ');
        shown_ = width;
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        open_ = true;
    }

    void end() {
        if (open_)
            std::fputc('\n', stderr);
        open_ = false;
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    size_t shown_ = 0;
    bool open_ = false;
};

// ------------------------------------------------------------ the demo runs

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
            int rate = 0, channels = 0;
            Uint16 format = 0;
            if (!Mix_QuerySpec(&rate, &format, &channels)) {
                run.error = std::string("no sound device: ") + Mix_GetError();
            } else if (rate != kSampleRate || format != AUDIO_S16LSB || channels != 2) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "the sound device opened at %d Hz, format 0x%04x, %d channels, "
                              "not 44100 Hz 16-bit stereo",
                              rate, format, channels);
                run.error = text;
            }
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

namespace {

// Where the frames go: ffmpeg's standard input.
class Encoder {
public:
    ~Encoder() {
        if (pipe_ >= 0)
            close(pipe_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

    bool start(const std::vector<std::string> &args, const std::string &log, std::string &error) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = std::string("can't start ffmpeg: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (failed) {
            close(fds[1]);
            pid_ = -1;
            error = "can't start " + args[0] + ": " + std::strerror(failed);
            return false;
        }
        pipe_ = fds[1];
        return true;
    }

    bool write_all(const Uint8 *data, size_t size) {
        while (size > 0) {
            ssize_t n = ::write(pipe_, data, size);
            if (n < 0 && errno == EINTR && !interrupted)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Ends the input and waits: ffmpeg's exit status, -1 if it didn't exit.
    int finish() {
        close(pipe_);
        pipe_ = -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// The last line ffmpeg wrote to its log, which names what went wrong.
std::string last_line(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return {};
    std::string line, last;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n' || c == '\r') {
            if (!line.empty())
                last = line;
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    std::fclose(file);
    return line.empty() ? last : line;
}

// Standard output and the signal handlers as they were, whatever way Main leaves.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_stdout_ = dup(1);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 1);  // the demo's frame-rate report has no place in a capture
            close(null);
        }
        struct sigaction action = {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &saved_int_);
        sigaction(SIGTERM, &action, &saved_term_);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved_pipe_);  // a dead ffmpeg shows as a failed write
        interrupted = 0;
    }
    ~Quiet() {
        std::fflush(stdout);
        if (saved_stdout_ >= 0) {
            dup2(saved_stdout_, 1);
            close(saved_stdout_);
        }
        sigaction(SIGINT, &saved_int_, nullptr);
        sigaction(SIGTERM, &saved_term_, nullptr);
        sigaction(SIGPIPE, &saved_pipe_, nullptr);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int saved_stdout_ = -1;
    struct sigaction saved_int_ = {}, saved_term_ = {}, saved_pipe_ = {};
};

// Removes a file when it goes out of scope, unless kept.
struct TempFile {
    std::string path;
    ~TempFile() {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// Writes the PNG frames on worker threads while the demo draws the next
// ones: compressing a frame takes far longer than drawing it.
class PictureWriter {
public:
    PictureWriter(std::string folder, int w, int h) : folder_(std::move(folder)), w_(w), h_(h) {
        unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < threads; i++)
            workers_.emplace_back([this] { work(); });
    }
    ~PictureWriter() { finish(); }
    PictureWriter(const PictureWriter &) = delete;
    PictureWriter &operator=(const PictureWriter &) = delete;

    // Queues frame `index`, waiting while the queue is full. False once a
    // write has failed, with the reason in `error`.
    bool add(int index, std::vector<Uint8> rgb, std::string &error) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < 2 * workers_.size() || !error_.empty(); });
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        queue_.push_back({index, std::move(rgb)});
        work_.notify_one();
        return true;
    }

    // Waits for every queued frame: the first failure, or "".
    std::string finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread &worker : workers_)
            worker.join();
        workers_.clear();
        return error_;
    }

private:
    struct Job {
        int index;
        std::vector<Uint8> rgb;
    };

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05d.png", job.index);
            std::string path = folder_ + name;
            // Some 1800 frames: speed matters more than size here.
            if (!WritePng((path + ".part").c_str(), w_, h_, job.rgb.data(), true) ||
                std::rename((path + ".part").c_str(), path.c_str()) != 0) {
                std::string why = "can't write " + path + ": " + std::strerror(errno);
                std::remove((path + ".part").c_str());
                std::lock_guard<std::mutex> lock(mutex_);
                if (error_.empty())
                    error_ = why;
                room_.notify_all();
            }
        }
    }

    const std::string folder_;
    const int w_, h_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Job> queue_;
    bool closing_ = false;
    std::string error_;
    std::vector<std::thread> workers_;
};

enum class Kind { Mp4, Webm, Pictures };

struct Plan {
    Kind kind;
    std::string target;  // the video file, or the folder of pictures
    std::string part;    // the video's name while it is written
    std::string ffmpeg;
    bool made_folder = false;
};

bool plan_output(const Options &options, Plan &plan, std::string &error) {
    const std::string &out = options.out;
    plan.ffmpeg = find_program("ffmpeg");
    bool folder = out.back() == '/' || is_directory(out);
    std::string extension = ends_with(out, ".mp4") ? ".mp4" : ends_with(out, ".webm") ? ".webm" : "";
    if (!folder && extension.empty()) {
        error = "can't tell what to make of " + out + ": name a .mp4 or .webm file, or a folder ending in /";
        return false;
    }
    if (folder || plan.ffmpeg.empty()) {
        plan.kind = Kind::Pictures;
        plan.target = folder ? out : out.substr(0, out.size() - extension.size());
        while (plan.target.size() > 1 && plan.target.back() == '/')
            plan.target.pop_back();
        if (!folder)
            std::fprintf(stderr, "%s: ffmpeg is not on PATH: writing PNG frames and sound.wav into %s/ instead\n",
                         kName, plan.target.c_str());
        if (!is_directory(plan.target)) {
            if (!check_folder(parent_of(plan.target), plan.target + "/", error))
                return false;
            if (mkdir(plan.target.c_str(), 0777) != 0) {
                error = "can't create the folder " + plan.target + ": " + std::strerror(errno);
                return false;
            }
            plan.made_folder = true;
        } else if (!check_folder(plan.target, plan.target + "/", error)) {
            return false;
        }
        return true;
    }
    plan.kind = extension == ".mp4" ? Kind::Mp4 : Kind::Webm;
    plan.target = out;
    plan.part = out.substr(0, out.size() - extension.size()) + ".part" + extension;
    if (!check_folder(parent_of(out), out, error))
        return false;
    int fd = open(plan.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "can't write " + out + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

std::vector<std::string> ffmpeg_args(const Plan &plan, const std::string &wav, int w, int h) {
    std::vector<std::string> args = {
        plan.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", std::to_string(w) + "x" + std::to_string(h),
        "-framerate", "1000/33", "-i", "pipe:0",
        "-i", wav,
        "-map", "0:v", "-map", "1:a",
    };
    std::vector<std::string> codecs;
    if (plan.kind == Kind::Mp4)
        codecs = {"-c:v", "libx264", "-preset", "superfast", "-crf", "26", "-pix_fmt", "yuv420p",
                  "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    else
        codecs = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                  "-threads", "2", "-tile-columns", "1", "-crf", "40", "-b:v", "0", "-pix_fmt", "yuv420p",
                  "-c:a", "libopus", "-b:a", "128k", "-f", "webm"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(plan.part);
    return args;
}

// A new empty file in the temporary folder, its name ending in `suffix`.
std::string temp_file(const std::string &suffix, std::string &error) {
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/nukechase_capture_XXXXXX" + suffix;
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = "can't make a temporary file in " + parent_of(path) + ": " + std::strerror(errno);
        return {};
    }
    close(fd);
    return path;
}

}  // namespace

// ------------------------------------------------------------ main

int Main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ParseArgs(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Plan plan;
    if (!plan_output(options, plan, error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    TempFile part{plan.part};
    auto fail = [&](const std::string &why) {
        if (!why.empty())
            std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
        if (plan.made_folder)
            rmdir(plan.target.c_str());  // only if nothing went in
        return why == "interrupted" ? 130 : 1;
    };

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Quiet quiet;
    const auto started = std::chrono::steady_clock::now();
    Progress progress(started);

    // First run: the mixer calls, and which frames there are.
    Run timeline;
    RunDemo(
        options, timeline, [](int, Uint32, std::string &) { return true; },
        [&](Uint32 ms) {
            char text[96];
            std::snprintf(text, sizeof text, "following the timeline, %.1f s of the demo", ms / 1000.0);
            progress.show(text);
        });
    if (timeline.status != 0) {
        progress.end();
        return fail("");  // the demo has said why on standard error
    }
    if (!timeline.error.empty()) {
        progress.end();
        return fail(timeline.error);
    }
    if (timeline.selected == 0) {
        progress.end();
        char text[128];
        std::snprintf(text, sizeof text, "no frame to capture: the demo's frames run from 0 to %.3f s",
                      timeline.last_flip_ms / 1000.0);
        return fail(text);
    }
    const int frames = timeline.selected;
    const Uint32 first_ms = timeline.first_ms;
    const Uint32 end_ms = first_ms + frames * kFrameMs;
    std::vector<Sint16> sound = MixDown(timeline.mixer.commands(), SampleAt(first_ms), SampleAt(end_ms));

    // Second run: the same frames again, handed over one by one.
    TempFile wav;
    TempFile log;
    Encoder encoder;
    bool encoding = false;
    std::unique_ptr<PictureWriter> writer;
    std::vector<Uint8> pixels;
    const std::string shown = plan.kind == Kind::Pictures ? plan.target + "/" : plan.target;
    auto show = [&](int done, bool force) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %3d%%  frame %d/%d", shown.c_str(), 100 * done / frames, done, frames);
        progress.show(text, force);
    };
    if (plan.kind == Kind::Pictures) {
        std::string path = plan.target + "/sound.wav";
        if (!WriteWav(path + ".part", sound) || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
            std::remove((path + ".part").c_str());
            progress.end();
            return fail("can't write " + path + ": " + std::strerror(errno));
        }
    } else {
        wav.path = temp_file(".wav", error);
        log.path = wav.path.empty() ? "" : temp_file(".log", error);
        if (wav.path.empty() || log.path.empty() || !WriteWav(wav.path, sound)) {
            progress.end();
            return fail(error.empty() ? "can't write the temporary sound file " + wav.path : error);
        }
    }
    sound = {};

    Run pictures;
    RunDemo(
        options, pictures,
        [&](int index, Uint32, std::string &why) {
            if (index >= frames) {
                why = "the second run of the demo drew more frames than the first";
                return false;
            }
            if (plan.kind == Kind::Pictures) {
                if (!writer)
                    writer = std::make_unique<PictureWriter>(plan.target, screen->w, screen->h);
                std::vector<Uint8> rgb(static_cast<size_t>(screen->w) * screen->h * 3);
                ToRgb24(screen, rgb.data());
                if (!writer->add(index, std::move(rgb), why))
                    return false;
            } else {
                if (!encoding) {
                    if (!encoder.start(ffmpeg_args(plan, wav.path, screen->w, screen->h), log.path, why))
                        return false;
                    encoding = true;
                }
                pixels.resize(static_cast<size_t>(screen->w) * screen->h * 4);
                ToBgr0(screen, pixels.data());
                if (!encoder.write_all(pixels.data(), pixels.size())) {
                    why = interrupted ? "interrupted" : "";  // ffmpeg has stopped: its status tells why
                    return false;
                }
            }
            show(index + 1, false);
            return true;
        },
        [](Uint32) {});
    std::string unwritten = writer ? writer->finish() : "";
    show(pictures.selected, true);
    progress.end();

    int ffmpeg_status = encoding ? encoder.finish() : 0;
    if (pictures.status != 0)
        return fail("");
    if (interrupted)
        return fail("interrupted");
    if (encoding && ffmpeg_status != 0) {
        std::string said = last_line(log.path);
        return fail("ffmpeg failed" + (ffmpeg_status > 0 ? " (exit status " + std::to_string(ffmpeg_status) + ")"
                                                         : std::string(" (killed)")) +
                    (said.empty() ? "" : ": " + said));
    }
    if (!pictures.error.empty())
        return fail(pictures.error);
    if (!unwritten.empty())
        return fail(unwritten);
    if (pictures.selected != frames)
        return fail("the second run of the demo drew " + std::to_string(pictures.selected) + " frames, the first " +
                    std::to_string(frames));
    if (plan.kind != Kind::Pictures) {
        if (std::rename(plan.part.c_str(), plan.target.c_str()) != 0)
            return fail("can't rename " + plan.part + " to " + plan.target + ": " + std::strerror(errno));
        part.path.clear();
    }
    std::fprintf(stderr, "%s: wrote %s: %d frames, %.3f s from %.3f s, in %.1f s\n", kName, shown.c_str(), frames,
                 frames * kFrameMs / 1000.0, first_ms / 1000.0, seconds_since(started));
    return 0;
}

}  // namespace capture
