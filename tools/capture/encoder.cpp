#include "encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "interrupt.h"

extern char **environ;

namespace capture {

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

// The plain MP4: quick to make, small enough to share.
const char kMp4Crf[] = "26";
// For an upload, which the site encodes again: little lost on the way there.
const char kVideoSiteCrf[] = "17";
const char kVideoSiteAudioBitrate[] = "384k";
const char kVideoSitePreset[] = "medium";
// FFV1 version 3: slices, coded side by side, each with a checksum.
const char kFfv1Level[] = "3", kFfv1Slices[] = "4", kFfv1Threads[] = "2";
// The resampler's precision in bits: soxr's "very high quality".
const int kResamplerBits = 28;

std::vector<std::string> FfmpegArgs(const Plan &plan, const Options &options, const std::string &wav, int w, int h,
                                    std::uint64_t sound_frames) {
    std::vector<std::string> args = {
        plan.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", std::to_string(w) + "x" + std::to_string(h),
        "-framerate", options.fps.text(), "-i", "pipe:0",
        "-i", wav,
        "-map", "0:v", "-map", "1:a",
    };
    if (options.rate != kDemoSampleRate) {
        // soxr, then cut or padded with silence to the very sample: the
        // resampler's own ending may be a few samples either way.
        const std::string frames = std::to_string(sound_frames);
        args.insert(args.end(), {"-af", "aresample=" + std::to_string(options.rate) + ":resampler=soxr:precision=" +
                                            std::to_string(kResamplerBits) + ",apad=whole_len=" + frames +
                                            ",atrim=end_sample=" + frames});
    }
    std::vector<std::string> codecs;
    if (plan.kind == Kind::Mp4 && options.video_site)
        // Sites and players take a video this size without colour tags for
        // BT.709: converted and tagged so, its reds and greens stay the demo's.
        codecs = {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                  "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                  "-c:v", "libx264", "-preset", kVideoSitePreset, "-profile:v", "high", "-crf", kVideoSiteCrf,
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-profile:a", "aac_low", "-b:a", kVideoSiteAudioBitrate,
                  "-movflags", "+faststart", "-f", "mp4"};
    else if (plan.kind == Kind::Mp4)
        codecs = {"-c:v", "libx264", "-preset", "superfast", "-crf", kMp4Crf, "-pix_fmt", "yuv420p",
                  "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    else if (plan.kind == Kind::Mkv)
        // Every pixel as it was, in its own B, G, R planes; slices for the two cores.
        codecs = {"-c:v", "ffv1", "-level", kFfv1Level, "-slices", kFfv1Slices, "-threads", kFfv1Threads,
                  "-pix_fmt", "bgr0",
                  "-c:a", "flac", "-f", "matroska"};
    else
        codecs = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                  "-threads", "2", "-tile-columns", "1", "-crf", "40", "-b:v", "0", "-pix_fmt", "yuv420p",
                  "-c:a", "libopus", "-b:a", "128k", "-f", "webm"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(plan.part);
    return args;
}

Encoder::~Encoder() {
    if (pipe_ >= 0)
        close(pipe_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

bool Encoder::start(const std::vector<std::string> &args, const std::string &log, std::string &error) {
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

bool Encoder::write_all(const Uint8 *data, size_t size) {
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

int Encoder::finish() {
    close(pipe_);
    pipe_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

// The last line ffmpeg wrote to its log, which names what went wrong.
static std::string last_line(const std::string &path) {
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

std::string FfmpegFailure(int status, const std::string &log) {
    std::string said = last_line(log);
    std::string how = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                      : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "stopped";
    return "ffmpeg failed (" + how + ")" + (said.empty() ? "" : ": " + said);
}

}  // namespace capture
