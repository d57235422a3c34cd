// nukechase_capture end to end: the program run as a user runs it, from the
// folder of fixture data, its output read back with ffmpeg and ffprobe (or
// SDL_image for the PNG frames) and held against the demo rendered here on
// the same steady clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL_image.h>

#include "encoder.h"
#include "fake_ffmpeg.h"
#include "fixture_mixer.h"
#include "frame_rate.h"
#include "png_file.h"
#include "runs.h"
#include "sound.h"
#include "e2e/process.h"
#include "world.h"

namespace {

const int W = 800, H = 600;
const size_t kFrameBytes = size_t(W) * H * 4;

bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs the capture program from the fixture folder, as a user would.
Finished Capture(std::vector<std::string> args, const std::map<std::string, std::string> &env = {}) {
    args.insert(args.begin(), NUKECHASE_CAPTURE);
    return RunToEnd(args, NUKECHASE_FIXTURES, env, 600);
}

std::string Output(const std::string &command) {
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// One ffprobe field of one stream, e.g. Probe(file, "v:0", "codec_name").
// Only nb_read_frames needs the whole stream decoded.
std::string Probe(const std::string &file, const std::string &stream, const std::string &field) {
    const std::string count = field == "nb_read_frames" ? "-count_frames " : "";
    std::string out = Output("ffprobe -v error " + count + "-select_streams " + stream + " -show_entries stream=" +
                             field + " -of default=nokey=1:noprint_wrappers=1 " + file);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The frames of a clip as the demo draws them here, by index in the clip,
// and the time of the first frame that shows the impact.
struct Reference {
    capture::Run run;
    std::map<int, std::vector<Uint8>> frames;  // bgr0
    Uint32 impact_ms = 0;
};

void Render(double from, double to, const std::set<int> &wanted, Reference &ref) {
    capture::Options options;
    options.from_us = std::llround(from * 1e6);
    options.to_us = std::llround(to * 1e6);
    testing::internal::CaptureStdout();  // the demo's frame-rate report
    capture::RunDemo(options, ref.run, [&](int index, Uint32 ms, std::string &) {
        if (!ref.impact_ms && Kommando->phase > 0)
            ref.impact_ms = ms;
        if (wanted.count(index)) {
            std::vector<Uint8> &frame = ref.frames[index];
            frame.resize(kFrameBytes);
            capture::ToBgr0(screen, frame.data());
        }
        return true;
    });
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ref.run.status, 0);
}

// The frames of a video file, decoded by ffmpeg, by index.
std::map<int, std::vector<Uint8>> Decode(const std::string &file, const std::set<int> &wanted) {
    std::map<int, std::vector<Uint8>> frames;
    std::FILE *pipe = popen(("ffmpeg -v error " + (file[0] == '-' ? file : "-i " + file) + " -f rawvideo -pix_fmt bgr0 -").c_str(), "r");
    if (!pipe)
        return frames;
    std::vector<Uint8> frame(kFrameBytes);
    for (int index = 0; std::fread(frame.data(), 1, frame.size(), pipe) == frame.size(); index++)
        if (wanted.count(index))
            frames[index] = frame;
    pclose(pipe);
    return frames;
}

// Frames as they come back from 4:2:0 colour alone, without the encoder:
// saturated colour noise doesn't survive the conversion, whatever the codec.
std::map<int, std::vector<Uint8>> Through420(const TempDir &tmp, const std::map<int, std::vector<Uint8>> &frames) {
    std::string raw = tmp.path + "/frames.bgr0";
    std::FILE *file = std::fopen(raw.c_str(), "wb");
    for (const auto &[index, frame] : frames)
        std::fwrite(frame.data(), 1, frame.size(), file);
    std::fclose(file);
    std::set<int> all;
    for (size_t i = 0; i < frames.size(); i++)
        all.insert(int(i));
    std::map<int, std::vector<Uint8>> converted =
        Decode("-f rawvideo -pix_fmt bgr0 -video_size 800x600 -i " + raw + " -vf format=yuv420p", all);
    std::remove(raw.c_str());
    std::map<int, std::vector<Uint8>> out;
    auto it = converted.begin();
    for (const auto &[index, frame] : frames)
        if (it != converted.end())
            out[index] = (it++)->second;
    return out;
}

// Signed 16-bit stereo samples of a file's sound, decoded by ffmpeg at the
// file's own rate, or at `rate` when one is given.
std::vector<Sint16> DecodeSound(const std::string &file, int rate = 0) {
    const std::string resample = rate ? " -ar " + std::to_string(rate) : "";
    std::string bytes = Output("ffmpeg -v error -i " + file + " -vn -f s16le -ac 2" + resample + " -");
    std::vector<Sint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// How far two frames lie apart once the codec's loss is averaged out: the
// mean difference of the brightness of 8x8 blocks, 0 to 255. The demo's
// background is pixel-fine colour noise, which 4:2:0 colour can't keep pixel
// by pixel.
double BlockDifference(const std::vector<Uint8> &a, const std::vector<Uint8> &b) {
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < H; by += 8)
        for (int bx = 0; bx < W; bx += 8) {
            int sa = 0, sb = 0;
            for (int y = by; y < by + 8; y++)
                for (int x = bx; x < bx + 8; x++) {
                    size_t i = (size_t(y) * W + x) * 4;
                    sa += 29 * a[i] + 150 * a[i + 1] + 77 * a[i + 2];
                    sb += 29 * b[i] + 150 * b[i + 1] + 77 * b[i + 2];
                }
            total += std::abs(sa - sb) / (64.0 * 256);
            blocks++;
        }
    return total / blocks;
}

// Milliseconds into `samples` at which the loudest sound of it sets in: the
// first 5 ms window at half the loudest window's level.
double Onset(const std::vector<Sint16> &samples) {
    const size_t window = 2 * 44100 * 5 / 1000;
    std::vector<double> levels;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        double sum = 0;
        for (size_t j = i; j < i + window; j++)
            sum += double(samples[j]) * samples[j];
        levels.push_back(std::sqrt(sum / window));
    }
    double loudest = *std::max_element(levels.begin(), levels.end());
    size_t first = std::find_if(levels.begin(), levels.end(), [&](double l) { return l >= loudest / 2; }) -
                   levels.begin();
    return first * 5.0;
}

double Rms(const std::vector<Sint16> &samples, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; i++)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

}  // namespace

// The whole demo, as the capture's first run sees it: every frame 33 ms
// after the one before, the sounds at the frames that show them. (It runs
// here, not with the unit tests: a whole run beside them slows the others.)
TEST(CaptureTimeline, TheDemoPlaysItsSoundsWhereItsFramesShowThem) {
    capture::Options options;
    capture::Run run;
    Uint32 impact_ms = 0;
    std::vector<Uint32> times;
    testing::internal::CaptureStdout();  // the demo's frame-rate report
    capture::RunDemo(options, run, [&](int index, Uint32 ms, std::string &) {
        EXPECT_EQ(index, static_cast<int>(times.size()));
        times.push_back(ms);
        if (!impact_ms && Kommando->phase > 0)
            impact_ms = ms;
        return true;
    });
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(times.size(), 1777u);
    for (size_t i = 0; i < times.size(); i++)
        ASSERT_EQ(times[i], 33 * i);
    EXPECT_EQ(impact_ms, 32505u);

    // The mixer's commands, in order (tests/fixture_mixer.h): each on the
    // channel the sound got, at the sample of its frame's moment.
    const std::vector<MixCommand> &commands = run.mixer.commands();
    ASSERT_EQ(commands.size(), std::size(FIXTURE_MIXER));
    for (size_t i = 0; i < commands.size(); i++) {
        SCOPED_TRACE(i);
        const FixtureMix &want = FIXTURE_MIXER[i];
        EXPECT_EQ(commands[i].kind, want.play ? MixCommand::Play : MixCommand::Volume);
        EXPECT_EQ(commands[i].sample, SampleAt(want.ms));
        EXPECT_EQ(commands[i].channel, want.channel);
        if (!want.play) {
            EXPECT_EQ(commands[i].volume, want.volume);
        }
    }

    // Music from the first 100 ms on; the impact's sound sets in within a
    // frame of the first frame that shows the impact.
    std::vector<Sint16> opening = capture::MixDown(commands, 0, SampleAt(100));
    EXPECT_NE(std::count(opening.begin(), opening.end(), 0), static_cast<long>(opening.size()));
    std::vector<MixCommand> without_impact = commands;
    without_impact.erase(without_impact.begin() + 4);
    std::uint64_t begin = SampleAt(30000), end = SampleAt(35000);
    std::vector<Sint16> with = capture::MixDown(commands, begin, end), without = capture::MixDown(without_impact, begin, end);
    size_t onset = std::mismatch(with.begin(), with.end(), without.begin()).first - with.begin();
    ASSERT_LT(onset, with.size());
    double onset_ms = (begin + onset / 2) * 1000.0 / kSampleRate;
    EXPECT_NEAR(onset_ms, impact_ms, 33.0);
}

// Two seconds from the start and two around the impact at 32.5 s: 61
// frames of 33 ms each, the frames the demo draws, the sound in its place.
TEST(CaptureVideo, Mp4ClipsHoldTheDemosFramesAndSound) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        double from, to;
        Uint32 first_ms;
    } cases[] = {{0, 2, 0}, {31.5, 33.5, 31515}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        TempDir tmp;
        std::string clip = tmp.path + "/clip.mp4";
        Finished result = Capture({"--from", std::to_string(c.from), "--to", std::to_string(c.to), clip});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("100%  frame 61/61"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
        EXPECT_EQ(Entries(tmp.path), std::vector<std::string>{"clip.mp4"});

        EXPECT_EQ(Probe(clip, "v:0", "codec_name"), "h264");
        EXPECT_EQ(Probe(clip, "v:0", "pix_fmt"), "yuv420p");
        EXPECT_EQ(Probe(clip, "v:0", "r_frame_rate"), "1000/33");
        EXPECT_EQ(Probe(clip, "v:0", "nb_read_frames"), "61");
        EXPECT_NEAR(std::stod(Probe(clip, "v:0", "duration")), 2.013, 0.001);
        EXPECT_EQ(Probe(clip, "a:0", "codec_name"), "aac");
        EXPECT_NEAR(std::stod(Probe(clip, "a:0", "duration")), 2.013, 0.025);

        // The frames are the demo's own at their times, within the codec's loss.
        std::set<int> wanted = {0, 30, 60};
        Reference ref;
        Render(c.from, c.to, wanted, ref);
        EXPECT_EQ(ref.run.first_ms, c.first_ms);
        std::map<int, std::vector<Uint8>> decoded = Decode(clip, wanted);
        ref.frames = Through420(tmp, ref.frames);
        for (int index : wanted) {
            SCOPED_TRACE(index);
            ASSERT_EQ(decoded.count(index), 1u);
            EXPECT_LT(BlockDifference(decoded[index], ref.frames[index]), 2.5);
        }

        std::vector<Sint16> sound = DecodeSound(clip, 44100);
        ASSERT_GE(sound.size(), 2u * 44100 * 2);
        if (c.from == 0) {
            // The fixture's music isn't silent at its start: neither is the clip.
            EXPECT_GT(Rms(sound, 0, 2 * 4410), 300.0);
        } else {
            EXPECT_NEAR(Onset(sound), ref.impact_ms - c.first_ms, 33.0);
        }
    }
}

// A second of the demo around the impact at 32.505 s: 30 frames from 32.010 s.
const double kLosslessFrom = 32, kLosslessTo = 33;
const Uint32 kLosslessFirstMs = 32010;
const int kLosslessFrames = 30;

// The demo's frames as the frame renderer (nukechase_sheet) writes them,
// R, G, B, by their moment in ms.
std::map<Uint32, std::vector<Uint8>> RendererFrames(const TempDir &tmp, const std::vector<Uint32> &moments) {
    std::vector<std::string> argv = {NUKECHASE_SHEET, tmp.path + "/sheet"};
    for (Uint32 ms : moments) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%u.%03u", ms / 1000, ms % 1000);
        argv.push_back(seconds);
    }
    std::map<Uint32, std::vector<Uint8>> frames;
    Finished result = RunToEnd(argv, NUKECHASE_FIXTURES, {}, 300);
    EXPECT_EQ(result.status, 0) << result.err;
    for (Uint32 ms : moments) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05ums.png", ms);
        SDL_Surface *picture = IMG_Load((tmp.path + "/sheet" + name).c_str());
        if (!picture || picture->w != W || picture->h != H) {
            ADD_FAILURE() << "no frame " << name << " from the renderer";
            if (picture)
                SDL_FreeSurface(picture);
            continue;
        }
        std::vector<Uint8> &rgb = frames[ms];
        rgb.resize(size_t(W) * H * 3);
        ToRgb24(picture, rgb.data());
        SDL_FreeSurface(picture);
    }
    return frames;
}

// Whether `big` (R, G, B) is `small` (W x H) with every pixel a k x k block.
bool IsBlockUpscale(const std::vector<Uint8> &big, const std::vector<Uint8> &small, int k) {
    if (big.size() != small.size() * k * k)
        return false;
    for (int y = 0; y < H * k; y++)
        for (int x = 0; x < W * k; x++)
            if (std::memcmp(&big[(size_t(y) * W * k + x) * 3], &small[(size_t(y / k) * W + x / k) * 3], 3) != 0)
                return false;
    return true;
}


// The lossless video, and the folder of pictures, at the demo's rate and at
// 60 a second made twice and three times as large: each frame, decoded, is
// the renderer's frame of its moment made larger block by block, byte for
// byte; the sound is the mix itself at 44.1 kHz, and resampled to 48 kHz it
// is as long as the clip to the sample, its impact where the mix has it.
TEST(CaptureLossless, EveryFrameIsTheRenderersFrameOfItsMomentEnlarged) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    std::vector<Uint32> moments;
    for (int i = 0; i < kLosslessFrames; i++)
        moments.push_back(kLosslessFirstMs + i * capture::kFrameMs);
    std::map<Uint32, std::vector<Uint8>> rendered = RendererFrames(tmp, moments);
    ASSERT_EQ(rendered.size(), moments.size());
    Reference ref;
    Render(kLosslessFrom, kLosslessTo, {}, ref);
    ASSERT_EQ(ref.run.first_ms, kLosslessFirstMs);
    ASSERT_EQ(ref.run.selected, kLosslessFrames);
    const std::uint64_t begin = SampleAt(kLosslessFirstMs),
                        end = SampleAt(kLosslessFirstMs + kLosslessFrames * capture::kFrameMs);
    const std::vector<Sint16> mix = capture::MixDown(ref.run.mixer.commands(), begin, end);

    struct Case {
        std::string to;
        std::vector<std::string> options;
        std::string out;
        capture::FrameRate fps;
        int scale, rate;
        int demo_frames;  // from the first of the second
    } cases[] = {
        {"33", {}, "clip.mkv", capture::kDemoRate, 1, 44100, kLosslessFrames},
        {"33", {"--fps", "60", "--scale", "2", "--rate", "48000"}, "clip.mkv", {60, 1}, 2, 48000, kLosslessFrames},
        // 32.010 to 32.175 s: 6 frames, 12 at 60 a second.
        {"32.2", {"--fps", "60", "--scale", "3"}, "frames/", {60, 1}, 3, 44100, 6},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--from", "32", "--to", c.to};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string out = tmp.path + "/" + c.out;
        args.push_back(out);
        std::string line;
        for (const std::string &arg : args)
            line += arg + " ";
        SCOPED_TRACE(line);
        Finished result = Capture(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::int64_t frames = capture::VideoFrames(c.demo_frames, c.fps);
        const std::string done = "100%  frame " + std::to_string(frames) + "/" + std::to_string(frames);
        EXPECT_NE(result.err.find(done), std::string::npos) << result.err;

        // Each frame in R, G, B bytes, in order.
        std::vector<std::vector<Uint8>> decoded;
        const size_t bytes = size_t(W) * H * 3 * c.scale * c.scale;
        if (c.out.back() == '/') {
            for (std::int64_t k = 0; k < frames + 1; k++) {
                char name[32];
                std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(k));
                SDL_Surface *picture = IMG_Load((out + name).c_str());
                if (!picture)
                    break;
                decoded.emplace_back(size_t(picture->w) * picture->h * 3);
                ToRgb24(picture, decoded.back().data());
                SDL_FreeSurface(picture);
            }
        } else {
            EXPECT_EQ(Entries(tmp.path), (std::vector<std::string>{"clip.mkv", "sheet"}));
            EXPECT_EQ(Probe(out, "v:0", "codec_name"), "ffv1");
            EXPECT_EQ(Probe(out, "v:0", "width"), std::to_string(W * c.scale));
            EXPECT_EQ(Probe(out, "v:0", "height"), std::to_string(H * c.scale));
            EXPECT_EQ(Probe(out, "v:0", "r_frame_rate"), c.fps.text() + (c.fps.den == 1 ? "/1" : ""));
            EXPECT_EQ(Probe(out, "a:0", "codec_name"), "flac");
            EXPECT_EQ(Probe(out, "a:0", "sample_rate"), std::to_string(c.rate));
            std::FILE *pipe = popen(("ffmpeg -v error -i " + out + " -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            for (std::vector<Uint8> frame(bytes); std::fread(frame.data(), 1, frame.size(), pipe) == frame.size();)
                decoded.push_back(frame);
            pclose(pipe);

            std::vector<Sint16> sound = DecodeSound(out);
            const Uint32 end_ms = kLosslessFirstMs + c.demo_frames * capture::kFrameMs;
            const std::uint64_t samples =
                capture::SampleAtRate(end_ms, c.rate) - capture::SampleAtRate(kLosslessFirstMs, c.rate);
            EXPECT_EQ(sound.size(), 2 * samples);
            if (c.rate == 44100) {
                EXPECT_TRUE(sound == mix);
            } else {
                // Resampled, the sound keeps its level and its impact's moment.
                EXPECT_NEAR(Rms(sound, 0, sound.size()), Rms(mix, 0, mix.size()), Rms(mix, 0, mix.size()) * 0.01);
                EXPECT_NEAR(Onset(sound) * 44100 / c.rate, Onset(mix), 5.0);
            }
        }
        ASSERT_EQ(decoded.size(), size_t(frames));
        for (std::int64_t k = 0; k < frames; k++) {
            const Uint32 moment = kLosslessFirstMs + capture::DemoFrameAt(k, c.fps) * capture::kFrameMs;
            ASSERT_EQ(decoded[k].size(), bytes) << "frame " << k;
            EXPECT_TRUE(IsBlockUpscale(decoded[k], rendered[moment], c.scale))
                << "frame " << k << " is not the renderer's frame at " << moment << " ms made " << c.scale
                << " times as large";
        }
    }
}

// An upload for a video site: H.264 High, 4:2:0, 60 frames a second at
// twice the size, AAC-LC at 48 kHz, and its index at the start, so that the
// site can read it as it comes.
TEST(CaptureVideo, ForVideoSitesIsH264HighAt60WithAacLc) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    std::string clip = tmp.path + "/upload.mp4";
    Finished result = Capture({"--to", "1", "--for-video-site", clip});
    ASSERT_EQ(result.status, 0) << result.err;
    // 31 demo frames, 1.023 s: 62 frames at 60 a second.
    EXPECT_NE(result.err.find("100%  frame 62/62"), std::string::npos) << result.err;
    EXPECT_EQ(Probe(clip, "v:0", "codec_name"), "h264");
    EXPECT_EQ(Probe(clip, "v:0", "profile"), "High");
    EXPECT_EQ(Probe(clip, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(Probe(clip, "v:0", "width"), "1600");
    EXPECT_EQ(Probe(clip, "v:0", "height"), "1200");
    EXPECT_EQ(Probe(clip, "v:0", "r_frame_rate"), "60/1");
    EXPECT_EQ(Probe(clip, "v:0", "nb_read_frames"), "62");
    EXPECT_EQ(Probe(clip, "v:0", "color_space"), "bt709");
    // Frame 30 at 0.5 s shows demo frame 15 (0.495 s): brought back to
    // 800x600, it is the demo's within the codec's loss, its colours too.
    Reference ref;
    Render(0, 1, {15}, ref);
    std::map<int, std::vector<Uint8>> decoded = Decode("-i " + clip + " -vf scale=800:600:flags=area", {30});
    ref.frames = Through420(tmp, ref.frames);
    ASSERT_EQ(decoded.count(30), 1u);
    EXPECT_LT(BlockDifference(decoded[30], ref.frames[15]), 2.5);
    EXPECT_EQ(Probe(clip, "a:0", "codec_name"), "aac");
    EXPECT_EQ(Probe(clip, "a:0", "profile"), "LC");
    EXPECT_EQ(Probe(clip, "a:0", "sample_rate"), "48000");
    EXPECT_NEAR(std::stod(Probe(clip, "a:0", "duration")), 1.023, 0.025);
    const std::string bytes = ReadFile(clip);
    const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index is not at the start";
}

TEST(CaptureVideo, WebmIsVp9WithOpus) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    std::string clip = tmp.path + "/clip.webm";
    Finished result = Capture({"--to", "1", clip});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Probe(clip, "v:0", "codec_name"), "vp9");
    EXPECT_EQ(Probe(clip, "v:0", "nb_read_frames"), "31");
    EXPECT_EQ(Probe(clip, "a:0", "codec_name"), "opus");
    std::set<int> wanted = {15};
    Reference ref;
    Render(0, 1, wanted, ref);
    std::map<int, std::vector<Uint8>> decoded = Decode(clip, wanted);
    ref.frames = Through420(tmp, ref.frames);
    ASSERT_EQ(decoded.count(15), 1u);
    EXPECT_LT(BlockDifference(decoded[15], ref.frames[15]), 2.5);
}

// Into a folder the frames and the sound come out exact.
TEST(CapturePictures, FramesAndSoundAreExact) {
    TempDir tmp;
    std::string folder = tmp.path + "/frames/";
    Finished result = Capture({"--from", "31.5", "--to", "33.5", folder});
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> expected;
    std::set<int> all;
    for (int i = 0; i < 61; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", i);
        expected.push_back(name);
        all.insert(i);
    }
    expected.push_back("sound.wav");
    ASSERT_EQ(Entries(folder), expected);

    Reference ref;
    Render(31.5, 33.5, all, ref);
    for (int i = 0; i < 61; i++) {
        SCOPED_TRACE(expected[i]);
        SDL_Surface *picture = IMG_Load((folder + expected[i]).c_str());
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->w, W);
        ASSERT_EQ(picture->h, H);
        std::vector<Uint8> rgb(size_t(W) * H * 3), want(size_t(W) * H * 3);
        ToRgb24(picture, rgb.data());
        SDL_FreeSurface(picture);
        const std::vector<Uint8> &bgr0 = ref.frames[i];
        for (size_t p = 0; p < size_t(W) * H; p++) {
            want[3 * p] = bgr0[4 * p + 2];
            want[3 * p + 1] = bgr0[4 * p + 1];
            want[3 * p + 2] = bgr0[4 * p];
        }
        EXPECT_TRUE(rgb == want);
    }

    // The WAV holds the mix of the demo's calls over the clip's 2013 ms.
    const std::uint64_t begin = SampleAt(31515), end = SampleAt(31515 + 2013);
    std::vector<Sint16> mix = capture::MixDown(ref.run.mixer.commands(), begin, end);
    std::FILE *file = std::fopen((folder + "sound.wav").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 44, SEEK_SET);
    std::vector<Sint16> wav(mix.size() + 1);
    size_t read = std::fread(wav.data(), 2, wav.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, mix.size());
    wav.pop_back();
    EXPECT_TRUE(wav == mix);

    // Its impact sets in within a frame of the first frame showing the impact.
    std::vector<MixCommand> quiet;
    for (const MixCommand &command : ref.run.mixer.commands())
        if (command.kind != MixCommand::Play || command.channel != 2)
            quiet.push_back(command);
    std::vector<Sint16> without = capture::MixDown(quiet, begin, end);
    size_t onset = std::mismatch(wav.begin(), wav.end(), without.begin()).first - wav.begin();
    ASSERT_LT(onset, wav.size());
    EXPECT_NEAR(31515 + onset / 2 * 1000.0 / 44100, ref.impact_ms, 33.0);
}

TEST(CapturePictures, WithoutFfmpegAVideoNameBecomesAFolder) {
    TempDir tmp;
    Finished result = Capture({"--to", "0.1", tmp.path + "/clip.mp4"}, {{"PATH", "/nonexistent"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("ffmpeg is not on PATH: writing PNG frames and sound.wav into " + tmp.path + "/clip/"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Entries(tmp.path), std::vector<std::string>{"clip"});
    EXPECT_EQ(Entries(tmp.path + "/clip"), (std::vector<std::string>{"frame_00000.png", "frame_00001.png",
                                                                     "frame_00002.png", "frame_00003.png",
                                                                     "sound.wav"}));
}

// Failures say why in one line, exit non-zero and leave no file behind.
TEST(CaptureFailures, OneLineAndNothingLeftBehind) {
    TempDir tmp;
    const std::string path = FakeFfmpeg(tmp.path + "/bin", "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n");
    std::string out = tmp.path + "/out";
    mkdir(out.c_str(), 0777);

    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string message;
    } cases[] = {
        {{"--to", "1", out + "/clip.mp4"}, {{"PATH", path}},
         "nukechase_capture: ffmpeg failed (exit status 1): Unknown encoder 'libx264'\n"},
        {{"--from", "100", out + "/frames/"}, {},
         "nukechase_capture: no frame to capture: the demo's frames run from 0 to 58.608 s\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        Finished result = Capture(c.args, c.env);
        EXPECT_EQ(result.status, 1);
        // The progress line may come first; the reason is the last line.
        size_t last = result.err.rfind('\n', result.err.size() - 2);
        EXPECT_EQ(result.err.substr(last == std::string::npos ? 0 : last + 1), c.message) << result.err;
        EXPECT_EQ(Entries(out), std::vector<std::string>{});
    }
}

// Interrupted, it stops soon and leaves no half-written video.
TEST(CaptureFailures, InterruptedLeavesNothing) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    Process capture({NUKECHASE_CAPTURE, tmp.path + "/clip.mp4"}, NUKECHASE_FIXTURES, {});
    // Until ffmpeg has written part of the video: there is half a video to
    // leave behind.
    const std::string part = tmp.path + "/clip.part.mp4";
    const bool writing = AwaitWhileRunning(capture, [&] {
        std::error_code error;
        return std::filesystem::file_size(part, error) > 0 && !error;
    }, 120);
    ASSERT_TRUE(writing) << "no part of the video written: " << capture.ErrSoFar();
    capture.Signal(SIGINT);
    Finished f = capture.WaitAtMost(60);
    ASSERT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 130);
    EXPECT_EQ(Entries(tmp.path), std::vector<std::string>{});
}

// Faults of the machine, made on purpose: each failure of the capture and
// of the sheet is one line on standard error that names the file and the
// reason the system gave, a non-zero status, and no file left behind.
namespace {

// Everything under `root`, folders marked with a trailing '/'.
std::vector<std::string> Tree(const std::string &root) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string path = it->path().string().substr(root.size());
        found.push_back(it->is_directory(error) && !it->is_symlink(error) ? path + "/" : path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A small file system of its own at `at` (a tmpfs with `options`), read-only
// if asked, with `folders` made in it first. Only root may mount.
struct SmallDisk {
    std::string at;
    bool mounted = false;
    SmallDisk(const std::string &path, const std::string &options, bool read_only = false,
              const std::vector<std::string> &folders = {})
        : at(path) {
        mkdir(at.c_str(), 0755);
        if (geteuid() != 0 || mount("nukechase-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return;
        mounted = true;
        for (const std::string &folder : folders)
            mkdir((at + "/" + folder).c_str(), 0755);
        if (read_only && mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options.c_str()) != 0) {
            umount2(at.c_str(), MNT_DETACH);
            mounted = false;
        }
    }
    ~SmallDisk() {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
};

// A fault made on purpose: what is run, and the line on standard error.
struct Fault {
    std::string name = {};
    std::vector<std::string> argv = {};  // paths in the scene's folder S
    std::map<std::string, std::string> env = {};
    std::string begins = {}, ends = {};  // the line on standard error
    int status = 1;
    bool needs_mount = false;            // a file system the test mounts
    bool needs_ffmpeg = false;           // the real one
    std::string interrupt_when = {};     // SIGINT once this file is there
};

// The faults, in the scene's folder S (a fresh folder with a regular file
// in it); the fake ffmpegs some of them put on PATH are written there too.
std::vector<Fault> Faults(const std::string &S) {
    const std::string capture = NUKECHASE_CAPTURE, sheet = NUKECHASE_SHEET;
    const std::string C = "nukechase_capture: ", H = "nukechase_sheet: ";
    const std::string full = ": No space left on device";
    const std::string dying = "#!/bin/sh\nfor a; do last=$a; done\nhead -c 3000000 >/dev/null\n"
                              "printf 'half a video' >\"$last\"\nkill -KILL $$\n";
    return {
        {"no such folder", {capture, S + "/none/clip.mp4"}, {{"PATH", FakeFfmpeg(S + "/quiet", "#!/bin/sh\nexit 0\n")}},
         C + "can't write " + S + "/none/clip.mp4: no folder " + S + "/none"},
        {"a folder under a regular file", {capture, S + "/file/frames/"}, {},
         C + "can't write " + S + "/file/frames/: " + S + "/file is not a folder"},
        {"a path through a regular file", {capture, S + "/file/a/clip.mp4"},
         {{"PATH", FakeFfmpeg(S + "/quiet", "#!/bin/sh\nexit 0\n")}},
         C + "can't write " + S + "/file/a/clip.mp4: " + S + "/file/a: Not a directory"},
        {"no permission", {capture, S + "/locked/frames/"}, {},
         C + "can't write " + S + "/locked/frames/: " + S + "/locked: Permission denied"},
        {"a read-only file system", {capture, S + "/ro/clip.mp4"},
         {{"PATH", FakeFfmpeg(S + "/quiet", "#!/bin/sh\nexit 0\n")}},
         C + "can't write " + S + "/ro/clip.mp4: " + S + "/ro: Read-only file system", "", 1, true},
        // Room for the folder of frames, not for one more file in it.
        {"a full disk: no room for sound.wav", {capture, "--to", "0.2", S + "/full/frames/"}, {},
         C + "can't write " + S + "/full/frames/sound.wav" + full, "", 1, true},
        {"a full disk: no room for a frame", {capture, "--to", "0.5", S + "/small/frames/"}, {},
         C + "can't write " + S + "/small/frames/frame_000", full, 1, true},
        {"a full disk: no room for the temporary sound", {capture, "--to", "0.5", S + "/clip.mp4"},
         {{"PATH", FakeFfmpeg(S + "/quiet", "#!/bin/sh\nexit 0\n")}, {"TMPDIR", S + "/tiny"}},
         C + "can't write the temporary sound file " + S + "/tiny/nukechase_capture_", full, 1, true},
        {"a full disk under ffmpeg", {capture, "--to", "1", S + "/small/clip.mp4"}, {},
         C + "ffmpeg failed (exit status ", "No space left on device", 1, true, true},
        {"ffmpeg that can't start", {capture, "--to", "0.5", S + "/clip.mp4"},
         {{"PATH", FakeFfmpeg(S + "/broken", "#!/nonexistent/sh\n")}},
         C + "can't start " + S + "/broken/ffmpeg: No such file or directory"},
        {"ffmpeg dying midway", {capture, "--to", "2", S + "/clip.mp4"},
         {{"PATH", FakeFfmpeg(S + "/dying", dying)}}, C + "ffmpeg failed (killed by signal 9)"},
        {"an interrupt", {capture, S + "/frames/"}, {}, C + "interrupted", "", 130, false, false,
         S + "/frames/frame_00010.png"},
        {"the sheet: a folder under a regular file", {sheet, S + "/file/sheet", "1"}, {},
         H + "couldn't make the folder " + S + "/file/sheet: Not a directory"},
        {"the sheet: no permission", {sheet, S + "/locked/sheet", "1"}, {},
         H + "couldn't make the folder " + S + "/locked/sheet: Permission denied"},
        {"the sheet: a read-only file system", {sheet, S + "/ro/there", "1"}, {},
         H + "couldn't write " + S + "/ro/there/frame-01000ms.png: Read-only file system", "", 1, true},
        {"the sheet: a full disk", {sheet, S + "/small", "1"}, {},
         H + "couldn't write " + S + "/small/frame-01000ms.png" + full, "", 1, true},
    };
}

std::string FaultName(const testing::TestParamInfo<size_t> &info) {
    TempDir scene;
    std::string name = Faults(scene.path)[info.param].name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

size_t FaultCount() { return Faults(TempDir().path).size(); }

}  // namespace

class ToolFault : public testing::TestWithParam<size_t> {};

TEST_P(ToolFault, IsOneLineWithItsTrueReasonAndLeavesNothing) {
    const bool root = geteuid() == 0;
    // Each fault gets a new scene: a folder with a regular file in it.
    TempDir scene;
    const std::string S = scene.path;
    chmod(S.c_str(), 0755);  // the one run as nobody must get as far as its own folder
    WriteFile(S + "/file", "a regular file\n");
    std::vector<std::unique_ptr<SmallDisk>> disks;
    auto disk = [&](const std::string &name, const std::string &options, bool read_only = false,
                    const std::vector<std::string> &folders = {}) {
        disks.push_back(std::make_unique<SmallDisk>(S + "/" + name, options, read_only, folders));
        return disks.back()->mounted;
    };
    const Fault f = Faults(S)[GetParam()];
    SCOPED_TRACE(f.name);
    if (f.needs_ffmpeg && !HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // The scene's file systems: all are made for every fault, but only
    // the fault's own path leads into them.
    bool mounted = disk("ro", "size=64k", true, {"there"}) && disk("full", "size=1m,nr_inodes=2") &&
                   disk("small", "size=192k") && disk("tiny", "size=4k");
    if (f.needs_mount && !mounted)
        GTEST_SKIP() << "only root can mount the small file systems it needs";
    // No permission: root passes any mode, so the tool runs as nobody.
    mkdir((S + "/locked").c_str(), 0555);
    chmod((S + "/locked").c_str(), 0555);
    std::vector<std::string> argv = f.argv;
    if (root && f.name.find("no permission") != std::string::npos)
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});

    const std::vector<std::string> before = Tree(S);
    Finished result;
    if (f.interrupt_when.empty()) {
        result = RunToEnd(argv, NUKECHASE_FIXTURES, f.env, 300);
    } else {
        Process running(argv, NUKECHASE_FIXTURES, f.env);
        AwaitWhileRunning(running, [&] { return Exists(f.interrupt_when); }, 120);
        running.Signal(SIGINT);
        result = running.WaitAtMost(120);
    }
    ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timed_out ? ", timed out" : "");
    EXPECT_EQ(result.status, f.status) << result.err;
    // The progress line comes back to its start with '\r' and ends with
    // '\n'; after it, one line, the reason.
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < result.err.size(); start = end + 1) {
        end = result.err.find('\n', start);
        if (end == std::string::npos)
            end = result.err.size();
        lines.push_back(result.err.substr(start, end - start));
    }
    ASSERT_FALSE(lines.empty());
    const std::string &line = lines.back();
    EXPECT_EQ(line.rfind(f.begins, 0), 0u) << result.err;
    EXPECT_TRUE(line.size() >= f.ends.size() && line.compare(line.size() - f.ends.size(), f.ends.size(), f.ends) == 0)
        << result.err;
    for (size_t l = 0; l + 1 < lines.size(); l++)
        EXPECT_EQ(lines[l].rfind('\r', 0), 0u) << "more than one line: " << result.err;
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Tree(S), before) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(ToolFailures, ToolFault, testing::Range<size_t>(0, FaultCount()), FaultName);
