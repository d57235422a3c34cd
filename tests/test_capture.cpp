// The capture program's parts that need neither an encoder nor a whole run
// of the demo: its mixer, its frame conversion, rate and enlargement, its
// files, its output plan and its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL_image.h>

#include "capture.h"
#include "command_line.h"
#include "encoder.h"
#include "fake_ffmpeg.h"
#include "frame_rate.h"
#include "output_plan.h"
#include "png_file.h"
#include "sound.h"
#include "upscale.h"
#include "world.h"

using capture::MixDown;

namespace {

// A chunk of `frames` sample frames, both sides holding `value`.
struct TestChunk {
    std::vector<Sint16> samples;
    Mix_Chunk chunk = {};
    TestChunk(int frames, Sint16 value, int volume = MIX_MAX_VOLUME) : samples(2 * frames, value) {
        chunk.allocated = 0;
        chunk.abuf = reinterpret_cast<Uint8 *>(samples.data());
        chunk.alen = static_cast<Uint32>(samples.size() * 2);
        chunk.volume = static_cast<Uint8>(volume);
    }
};

// The left side of each frame of a mix.
std::vector<int> Left(const std::vector<Sint16> &mix) {
    std::vector<int> left;
    for (size_t i = 0; i < mix.size(); i += 2) {
        EXPECT_EQ(mix[i], mix[i + 1]) << "frame " << i / 2;
        left.push_back(mix[i]);
    }
    return left;
}

}  // namespace

TEST(CaptureMixer, APlayStartsAtTheSampleOfItsCallAndEndsWithItsChunk) {
    TestChunk sound(4, 1000);
    MixerModel mixer;
    ASSERT_EQ(mixer.play(3, -1, &sound.chunk, 0, -1), 0);
    EXPECT_EQ(Left(MixDown(mixer.commands(), 0, 9)), (std::vector<int>{0, 0, 0, 1000, 1000, 1000, 1000, 0, 0}));
    // A stretch that starts later holds the same samples from there on.
    EXPECT_EQ(Left(MixDown(mixer.commands(), 5, 8)), (std::vector<int>{1000, 1000, 0}));
    EXPECT_TRUE(MixDown(mixer.commands(), 4, 4).empty());
}

TEST(CaptureMixer, VolumesScaleEachChannel) {
    struct Case {
        int channel_volume, chunk_volume, expected;
    } cases[] = {
        {128, 128, 1000}, {64, 128, 500}, {25, 128, 195},  // 1000 * 25 / 128, truncated
        {0, 128, 0},      {64, 64, 250},  {300, 128, 1000}, // above the maximum counts as 128
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.channel_volume << ", chunk " << c.chunk_volume);
        TestChunk sound(2, 1000, c.chunk_volume);
        MixerModel mixer;
        int channel = mixer.play(0, -1, &sound.chunk, 0, -1);
        mixer.volume(0, channel, c.channel_volume);
        EXPECT_EQ(Left(MixDown(mixer.commands(), 0, 2)), (std::vector<int>{c.expected, c.expected}));
    }
}

TEST(CaptureMixer, SumsClipAtSixteenBitsAfterEachChannelInChannelOrder) {
    TestChunk loud(1, 30000), quiet(1, -30000);
    struct Case {
        std::vector<const Mix_Chunk *> channels;  // in channel order
        int expected;
    } cases[] = {
        {{&loud.chunk, &loud.chunk}, 32767},
        {{&quiet.chunk, &quiet.chunk}, -32768},
        // The first two clip before the third comes in: 32767 - 30000, not 30000.
        {{&loud.chunk, &loud.chunk, &quiet.chunk}, 2767},
        {{&loud.chunk, &quiet.chunk, &loud.chunk}, 30000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        MixerModel mixer;
        for (const Mix_Chunk *chunk : c.channels)
            mixer.play(0, -1, chunk, 0, -1);
        EXPECT_EQ(Left(MixDown(mixer.commands(), 0, 1)), (std::vector<int>{c.expected}));
    }
}

TEST(CaptureMixer, AVolumeChangeCountsFromItsSampleOnForEveryChannelItNames) {
    TestChunk sound(6, 1000);
    MixerModel mixer;
    mixer.play(0, 0, &sound.chunk, 0, -1);
    mixer.play(0, 1, &sound.chunk, 0, -1);
    mixer.volume(2, 1, 0);     // channel 1 falls silent at frame 2
    mixer.volume(4, -1, 64);   // both at half from frame 4
    EXPECT_EQ(Left(MixDown(mixer.commands(), 0, 7)), (std::vector<int>{2000, 2000, 1000, 1000, 1000, 1000, 0}));
}

TEST(CaptureMixer, APlayOnABusyChannelCutsTheOldOneShort) {
    TestChunk first(6, 1000), second(2, 7);
    MixerModel mixer;
    EXPECT_EQ(mixer.play(0, 2, &first.chunk, 0, -1), 2);
    EXPECT_EQ(mixer.play(2, 2, &second.chunk, 0, -1), 2);
    EXPECT_EQ(Left(MixDown(mixer.commands(), 0, 6)), (std::vector<int>{1000, 1000, 7, 7, 0, 0}));
}

TEST(CaptureMixer, LoopsAndTimeLimitsSetALength) {
    TestChunk sound(100, 10);
    MixerModel mixer;
    mixer.play(0, 0, &sound.chunk, 2, -1);               // three times over
    mixer.play(0, 1, &sound.chunk, -1, 1);               // for ever, cut after 1 ms (44 frames)
    std::vector<int> left = Left(MixDown(mixer.commands(), 0, 301));
    EXPECT_EQ(left[0], 20);
    EXPECT_EQ(left[43], 20);
    EXPECT_EQ(left[44], 10);
    EXPECT_EQ(left[299], 10);
    EXPECT_EQ(left[300], 0);
}

TEST(CaptureMixer, ChannelsAreChosenAsTheMixerChoosesThem) {
    TestChunk sound(100, 1);
    MixerModel mixer(3);
    EXPECT_EQ(mixer.play(0, -1, &sound.chunk, 0, -1), 0);
    EXPECT_EQ(mixer.play(0, -1, &sound.chunk, 0, -1), 1);
    EXPECT_EQ(mixer.play(50, 2, &sound.chunk, 0, -1), 2);
    EXPECT_EQ(mixer.play(99, -1, &sound.chunk, 0, -1), -1);  // all three busy
    EXPECT_EQ(mixer.play(100, -1, &sound.chunk, 0, -1), 0);  // the first has ended
    EXPECT_EQ(mixer.play(100, -1, &sound.chunk, 0, -1), 1);
    EXPECT_EQ(mixer.play(150, -1, &sound.chunk, 0, -1), 2);
    // What the mixer refuses, or plays nowhere, leaves no trace.
    size_t commands = mixer.commands().size();
    EXPECT_EQ(mixer.play(150, -1, nullptr, 0, -1), -1);
    EXPECT_EQ(mixer.play(150, 7, &sound.chunk, 0, -1), 7);
    Mix_Chunk ragged = sound.chunk;
    ragged.alen = 6;  // ends inside a sample frame
    EXPECT_EQ(mixer.play(150, 0, &ragged, 0, -1), -1);
    EXPECT_EQ(mixer.commands().size(), commands);

    EXPECT_EQ(mixer.volume(0, 1, 25), 128);
    EXPECT_EQ(mixer.volume(0, 1, -1), 25);   // a query
    EXPECT_EQ(mixer.volume(0, -1, 64), (128 + 25 + 128) / 3);
    EXPECT_EQ(mixer.volume(0, 2, -1), 64);
}

TEST(CaptureFrames, ConvertsTheScreenToBgr0AndRgb) {
    struct Case {
        int bits;
        Uint32 r, g, b;
    } cases[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF},  // the display's own layout
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000},
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {16, 0xF800, 0x07E0, 0x001F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, c.bits, c.r, c.g, c.b, 0);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        // Red and then green at the end of the second row: full intensities
        // come back exact from every layout.
        SDL_Rect red = {1, 1, 1, 1}, green = {2, 1, 1, 1};
        SDL_FillRect(surface, &red, SDL_MapRGB(surface->format, 255, 0, 0));
        SDL_FillRect(surface, &green, SDL_MapRGB(surface->format, 0, 255, 0));
        if (c.bits == 32)  // the spare byte may hold anything
            static_cast<Uint32 *>(surface->pixels)[0] |= 0xFF000000;
        std::vector<Uint8> bgr0(3 * 2 * 4, 0xAA), rgb(3 * 2 * 3, 0xAA);
        capture::ToBgr0(surface, bgr0.data());
        ToRgb24(surface, rgb.data());
        EXPECT_EQ(bgr0, (std::vector<Uint8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}));
        EXPECT_EQ(rgb, (std::vector<Uint8>{0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 0, 255, 0, 0, 0, 255, 0}));
        SDL_FreeSurface(surface);
    }
}

// Which demo frame each frame of the video shows, for the whole demo's 1777
// frames: the video's frame k at k/N s shows the last demo frame at or
// before it. The sample frames are worked out by hand, among them frames
// that fall exactly on a demo frame's moment, where rounding would tip the
// other way.
TEST(CaptureFrameRate, EachVideoFrameShowsTheDemoFrameOfItsMoment) {
    const std::int64_t demo_frames = 1777;  // 58.641 s
    struct Case {
        capture::FrameRate rate;
        std::int64_t video_frames;   // ceil(58.641 * N)
        std::int64_t passed_over;    // demo frames that no video frame shows
        std::vector<std::pair<std::int64_t, std::int64_t>> shows;  // {video frame, demo frame}
    } cases[] = {
        {capture::kDemoRate, 1777, 0, {{0, 0}, {1, 1}, {1000, 1000}, {1776, 1776}}},
        // 30 a second: frame 99 at 3.3 s is exactly demo frame 100's moment.
        {{30, 1}, 1760, 17, {{0, 0}, {1, 1}, {98, 98}, {99, 100}, {100, 101}, {1759, 1776}}},
        // 50: frame 33 at 0.66 s is exactly demo frame 20's; 32 at 0.64 s shows 19 (0.627 s).
        {{50, 1}, 2933, 0, {{0, 0}, {1, 0}, {2, 1}, {32, 19}, {33, 20}, {34, 20}, {2932, 1776}}},
        // 60: frame 99 at 1.65 s is exactly demo frame 50's; 98 shows 49.
        {{60, 1}, 3519, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {98, 49}, {99, 50}, {3517, 1776}, {3518, 1776}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate.text());
        const std::int64_t video_frames = capture::VideoFrames(demo_frames, c.rate);
        EXPECT_EQ(video_frames, c.video_frames);
        for (auto [k, i] : c.shows)
            EXPECT_EQ(capture::DemoFrameAt(k, c.rate), i) << "video frame " << k;
        // The recording writes demo frame i into [FirstShowing(i), FirstShowing(i + 1)):
        // the same frames, in order, the last one the demo's last.
        std::int64_t shown = 0, previous = -1;
        for (std::int64_t k = 0; k < video_frames; k++) {
            const std::int64_t i = capture::DemoFrameAt(k, c.rate);
            ASSERT_LT(i, demo_frames) << "video frame " << k;
            ASSERT_TRUE(capture::FirstShowing(i, c.rate) <= k && k < capture::FirstShowing(i + 1, c.rate))
                << "video frame " << k;
            shown += i != previous;
            previous = i;
        }
        EXPECT_EQ(previous, demo_frames - 1);
        EXPECT_EQ(demo_frames - shown, c.passed_over);
    }
}

TEST(CaptureFrameRate, RatesAreReadExactly) {
    struct Case {
        std::string text;
        bool ok;
        capture::FrameRate rate = {};
    } cases[] = {
        {"60", true, {60, 1}},           {"1000/33", true, capture::kDemoRate},
        {"30000/1001", true, {30000, 1001}}, {"120/2", true, {60, 1}},
        {"1", true, {1, 1}},             {"240", true, {240, 1}},
        {"241", false},  {"0", false},  {"1/2", false},  {"29.97", false}, {"60/0", false},
        {"-60", false},  {"+60", false}, {" 60", false}, {"60/", false},    {"/60", false},
        {"", false},     {"99999999999999999999", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        capture::FrameRate rate;
        EXPECT_EQ(capture::ParseFrameRate(c.text, rate), c.ok);
        if (c.ok) {
            EXPECT_EQ(rate, c.rate);
        }
    }
}

// Every pixel becomes a k x k block of itself, for the 4-byte frames to
// ffmpeg and the 3-byte ones to PNG files alike.
TEST(CaptureFrames, UpscalingMakesEachPixelABlock) {
    const int w = 3, h = 2;
    for (int bytes : {3, 4})
        for (int k = capture::kMinScale; k <= capture::kMaxScale; k++) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, x" << k);
            std::vector<Uint8> in(static_cast<size_t>(w) * h * bytes);
            for (size_t i = 0; i < in.size(); i++)
                in[i] = static_cast<Uint8>(i * 37 + 1);
            std::vector<Uint8> out(in.size() * k * k, 0xEE);
            capture::Upscale(in.data(), w, h, bytes, k, out.data());
            for (int y = 0; y < h * k; y++)
                for (int x = 0; x < w * k; x++)
                    for (int b = 0; b < bytes; b++)
                        ASSERT_EQ(out[(static_cast<size_t>(y) * w * k + x) * bytes + b],
                                  in[(static_cast<size_t>(y / k) * w + x / k) * bytes + b])
                            << "pixel " << x << "," << y;
        }
}

TEST(CaptureFiles, WavAndPngFilesHoldWhatWasGiven) {
    char folder[] = "/tmp/nukechase_capture_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string wav = std::string(folder) + "/s.wav", png = std::string(folder) + "/f.png";

    std::vector<Sint16> samples = {1, -1, 32767, -32768};
    ASSERT_TRUE(capture::WriteWav(wav, samples));
    std::FILE *file = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char bytes[64];
    size_t n = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    ASSERT_EQ(n, 44u + 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 4), "RIFF");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes) + 8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 44100);
    EXPECT_EQ(bytes[22], 2);   // stereo
    EXPECT_EQ(bytes[34], 16);  // bits
    EXPECT_EQ(bytes[40], 8);   // data bytes
    EXPECT_EQ(std::vector<unsigned char>(bytes + 44, bytes + 52),
              (std::vector<unsigned char>{1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));

    std::vector<Uint8> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    ASSERT_TRUE(WritePng(png.c_str(), 2, 2, rgb.data(), true));
    SDL_Surface *picture = IMG_Load(png.c_str());
    ASSERT_NE(picture, nullptr);
    std::vector<Uint8> back(12);
    ToRgb24(picture, back.data());
    EXPECT_EQ(back, rgb);
    SDL_FreeSurface(picture);

    // A failure says why, as the system said it.
    int why = 0;
    EXPECT_FALSE(capture::WriteWav(std::string(folder) + "/none/s.wav", samples, &why));
    EXPECT_EQ(why, ENOENT);
    why = 0;
    EXPECT_FALSE(WritePng((std::string(folder) + "/none/f.png").c_str(), 2, 2, rgb.data(), true, &why));
    EXPECT_EQ(why, ENOENT);
    why = 0;
    EXPECT_FALSE(capture::WriteWav("/dev/full", samples, &why));
    EXPECT_EQ(why, ENOSPC);
    std::remove(wav.c_str());
    std::remove(png.c_str());
    rmdir(folder);
}

// What the program answers to a command line it can't follow, and to --help.
TEST(CaptureCommandLine, HelpAndMistakes) {
    char empty[] = "/tmp/nukechase_capture_empty_XXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    const std::string nodata = empty;
    // An ffmpeg on PATH, so that a .mp4 stays a video file; none of these
    // cases gets as far as running it.
    char tools[] = "/tmp/nukechase_capture_path_XXXXXX";
    ASSERT_NE(mkdtemp(tools), nullptr);
    const std::string ffmpeg = std::string(tools) + "/ffmpeg";
    FakeFfmpeg(tools, "#!/bin/sh\nexit 1\n");
    const char *path = std::getenv("PATH");
    const std::string saved_path = path ? path : "";
    setenv("PATH", tools, 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;   // what standard output and error contain
        std::string folder = {};  // run from here, not the fixtures
    } cases[] = {
        {{"--help"}, 0, "Usage: nukechase_capture [--from S] [--to S] [--fps N] [--scale K] [--rate R]", ""},
        {{"x.mp4", "-h"}, 0, "Usage:", ""},
        {{}, 2, "", "nukechase_capture: no output named (try --help)\n"},
        {{"--bogus", "x.mp4"}, 2, "", "nukechase_capture: unknown option '--bogus' (try --help)\n"},
        {{"x.mp4", "--from"}, 2, "", "nukechase_capture: --from wants a number of seconds\n"},
        {{"--from", "soon", "x.mp4"}, 2, "", "nukechase_capture: --from wants a number of seconds, not 'soon'\n"},
        {{"--to=-1", "x.mp4"}, 2, "", "nukechase_capture: --to wants a number of seconds, not '-1'\n"},
        {{"--from", "3", "--to", "2.5", "x.mp4"}, 2, "", "nukechase_capture: --from must come before --to\n"},
        {{"a.mp4", "b.webm"}, 2, "", "nukechase_capture: one output only, not both 'a.mp4' and 'b.webm'\n"},
        {{"--fps", "0", "x.mp4"}, 2, "",
         "nukechase_capture: --fps wants frames a second from 1 to 240, a whole number or a fraction such as "
         "30000/1001, not '0'\n"},
        {{"--fps=29.97", "x.mp4"}, 2, "", "nukechase_capture: --fps wants frames a second from 1 to 240, "},
        {{"--fps", "241", "x.mp4"}, 2, "", "nukechase_capture: --fps wants frames a second from 1 to 240, "},
        {{"x.mp4", "--fps"}, 2, "", "nukechase_capture: --fps wants frames a second\n"},
        {{"--scale", "5", "x.mp4"}, 2, "", "nukechase_capture: --scale wants 1, 2, 3 or 4, not '5'\n"},
        {{"--scale=2x", "x.mp4"}, 2, "", "nukechase_capture: --scale wants 1, 2, 3 or 4, not '2x'\n"},
        {{"x.mp4", "--scale"}, 2, "", "nukechase_capture: --scale wants a factor\n"},
        {{"--rate", "44000", "x.mp4"}, 2, "",
         "nukechase_capture: --rate wants 32000, 44100, 48000, 88200 or 96000 samples a second, not '44000'\n"},
        {{"--rate=-48000", "x.mp4"}, 2, "",
         "nukechase_capture: --rate wants 32000, 44100, 48000, 88200 or 96000 samples a second, not '-48000'\n"},
        {{"--for-video-site", "x.webm"}, 2, "",
         "nukechase_capture: --for-video-site makes an MP4 file: name one ending in .mp4, not 'x.webm'\n"},
        {{"--for-video-site=yes", "x.mp4"}, 2, "", "nukechase_capture: --for-video-site takes no value, not 'yes'\n"},
        {{"--rate", "48000", "frames/"}, 2, "",
         "nukechase_capture: --rate is for videos: a folder of pictures gets the sound as the demo mixes it, at "
         "44100 Hz\n"},
        {{"clip.avi"}, 1, "",
         "nukechase_capture: can't tell what to make of clip.avi: name a .mp4, .webm or .mkv file, or a folder "
         "ending in /\n"},
        {{"/no/such/folder/x.mp4"}, 1, "", "nukechase_capture: can't write /no/such/folder/x.mp4: no folder /no/such/folder\n"},
        {{"/no/such/folder/"}, 1, "", "nukechase_capture: can't write /no/such/folder/: no folder /no/such\n"},
        {{"/etc/passwd/x.webm"}, 1, "", "nukechase_capture: can't write /etc/passwd/x.webm: /etc/passwd is not a folder\n"},
        {{"/proc/x.mp4"}, 1, "", "nukechase_capture: can't write /proc/x.mp4: "},
        // Without data/ the demo's own loader says what is missing.
        {{"frames/"}, 1, "", "nukechase: couldn't load data/monsteri.png", nodata},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> args = {"nukechase_capture"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        if (!c.folder.empty()) {
            ASSERT_EQ(chdir(c.folder.c_str()), 0);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = capture::Main(static_cast<int>(args.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(chdir(here), 0);
        EXPECT_EQ(status, c.status);
        if (c.out.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.out), std::string::npos) << out;
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
    setenv("PATH", saved_path.c_str(), 1);
    std::remove(ffmpeg.c_str());
    rmdir(tools);
    // Nothing was left behind where the demo couldn't run.
    EXPECT_NE(rmdir(empty), -1) << "the folder was not left empty";
}

// What the options come to: --for-video-site's parts unless said otherwise,
// in whichever order they come.
TEST(CaptureCommandLine, OptionsAndThePresetForVideoSites) {
    struct Case {
        std::vector<std::string> args;
        capture::FrameRate fps;
        int scale, rate;
        bool video_site;
    } cases[] = {
        {{"x.mp4"}, capture::kDemoRate, 1, 44100, false},
        {{"--fps", "60", "--scale=3", "--rate", "48000", "x.webm"}, {60, 1}, 3, 48000, false},
        {{"--fps=30000/1001", "x.mkv"}, {30000, 1001}, 1, 44100, false},
        {{"--for-video-site", "x.mp4"}, {60, 1}, 2, 48000, true},
        {{"--for-video-site", "--scale", "4", "X.MP4"}, {60, 1}, 4, 48000, true},
        {{"--scale", "1", "--rate", "96000", "--for-video-site", "x.mp4"}, {60, 1}, 1, 96000, true},
        {{"--fps", "1000/33", "--for-video-site", "x.mp4"}, capture::kDemoRate, 2, 48000, true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"nukechase_capture"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        std::vector<char *> argv;
        for (std::string &arg : args) {
            line += arg + " ";
            argv.push_back(arg.data());
        }
        SCOPED_TRACE(line);
        capture::Options options;
        std::string error;
        ASSERT_TRUE(capture::ParseArgs(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
        EXPECT_EQ(options.fps, c.fps);
        EXPECT_EQ(options.scale, c.scale);
        EXPECT_EQ(options.rate, c.rate);
        EXPECT_EQ(options.video_site, c.video_site);
    }
}

// Where a capture goes, from the output's name and whether ffmpeg is on PATH.
TEST(CaptureOutputPlan, TheNameAndPathDecideWhatIsMade) {
    char scratch[] = "/tmp/nukechase_capture_plan_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string dir = scratch, tools = dir + "/bin", ffmpeg = tools + "/ffmpeg";
    FakeFfmpeg(tools, "#!/bin/sh\nexit 1\n");
    ASSERT_EQ(mkdir((dir + "/there").c_str(), 0777), 0);
    const char *path = std::getenv("PATH");
    const std::string saved_path = path ? path : "";

    struct Case {
        std::string out;
        bool ffmpeg;
        capture::Kind kind;
        std::string target, part;  // "" for no part file
        bool made_folder;
        std::string note;          // the start of what goes to standard error
    } cases[] = {
        {"/clip.mp4", true, capture::Kind::Mp4, "/clip.mp4", "/clip.part.mp4", false, ""},
        {"/Clip.WebM", true, capture::Kind::Webm, "/Clip.WebM", "/Clip.part.webm", false, ""},
        {"/clip.mkv", true, capture::Kind::Mkv, "/clip.mkv", "/clip.part.mkv", false, ""},
        {"/clip.mp4", false, capture::Kind::Pictures, "/clip", "", true,
         "nukechase_capture: ffmpeg is not on PATH: writing PNG frames and sound.wav into "},
        {"/frames//", true, capture::Kind::Pictures, "/frames", "", true, ""},
        {"/there", true, capture::Kind::Pictures, "/there", "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out + (c.ffmpeg ? " with ffmpeg" : " without ffmpeg"));
        setenv("PATH", c.ffmpeg ? tools.c_str() : "/nowhere", 1);
        capture::Options options;
        options.out = dir + c.out;
        capture::Plan plan;
        std::string error;
        testing::internal::CaptureStderr();
        bool planned = capture::PlanOutput(options, plan, error);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(planned) << error;
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.target, dir + c.target);
        EXPECT_EQ(plan.part, c.part.empty() ? "" : dir + c.part);
        EXPECT_EQ(plan.made_folder, c.made_folder);
        EXPECT_EQ(plan.ffmpeg, c.ffmpeg ? ffmpeg : "");
        EXPECT_EQ(err.rfind(c.note, 0), 0u) << err;
        struct stat st;
        if (c.kind == capture::Kind::Pictures)
            EXPECT_TRUE(stat(plan.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        else  // an empty file holds the video's place
            EXPECT_TRUE(stat(plan.part.c_str(), &st) == 0 && st.st_size == 0);
        if (c.made_folder)
            rmdir(plan.target.c_str());
        if (!plan.part.empty())
            std::remove(plan.part.c_str());
    }
    setenv("PATH", saved_path.c_str(), 1);
    std::remove(ffmpeg.c_str());
    rmdir(tools.c_str());
    rmdir((dir + "/there").c_str());
    EXPECT_EQ(rmdir(scratch), 0) << "something was left behind";
}
