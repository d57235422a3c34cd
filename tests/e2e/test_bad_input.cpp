// Bad input against the real program: every data file missing, empty or
// garbage; pictures of other kinds; no data folder; no display; no sound.
// A failure is one line on standard error naming the cause and a non-zero
// status; a picture of another kind, or a missing sound device, still plays.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <random>

#include "process.h"
#include "viewer.h"

namespace {

const char *const FILES[] = {
    "monsteri.png", "nuklear.png",   "rajahdys1.png", "rajahdys2.png", "rajahdys3.png",
    "rajahdys4.png", "nukklear1.png", "nukklear2.png", "nukklear3.png", "teksti1.png",
    "teksti2.png",  "DEMOBIISI.ogg", "explosion.ogg", "rokket.ogg",
};
const int PICTURES = 11;

std::map<std::string, std::string> Headless() {
    return {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
}

// A copy of the test data to spoil.
struct Folder {
    TempDir dir;
    Folder() { CopyTree(std::string(NUKECHASE_FIXTURES) + "/data", dir.path + "/data"); }
    std::string File(const std::string &name) const { return dir.path + "/data/" + name; }
};

void ExpectOneLineNaming(const Finished &f, const std::string &what) {
    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_NE(f.status, 0);
    EXPECT_EQ(f.out, "");
    ASSERT_FALSE(f.err.empty());
    EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << f.err;
    EXPECT_NE(f.err.find(what), std::string::npos) << f.err;
}

// Runs until its first frame-rate report (its data loaded, a second of
// frames drawn), then asks it to stop as a desktop would (SDL turns SIGTERM
// into a quit event): it must still be playing, and end cleanly.
Finished PlayBriefly(const std::string &cwd, const std::map<std::string, std::string> &env) {
    Process demo({NUKECHASE_WINDOWED}, cwd, env);
    const bool reported = AwaitFirstFrame(demo, [&] { return demo.OutSoFar(); }, 30) >= 0;
    const bool playing = demo.Running();
    demo.Signal(SIGTERM);
    Finished f = demo.WaitAtMost(20);
    EXPECT_TRUE(reported) << "no frame-rate report: " << f.err;
    EXPECT_TRUE(playing) << "stopped by itself: " << f.err;
    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    return f;
}

enum class Spoil { Missing, Empty, Garbage };

std::string SpoiltName(const testing::TestParamInfo<std::tuple<int, Spoil>> &info) {
    const char *const how[] = {"Missing", "Empty", "Garbage"};
    return std::string(how[int(std::get<1>(info.param))]) + "_" + std::to_string(std::get<0>(info.param));
}

class SpoiltFile : public testing::TestWithParam<std::tuple<int, Spoil>> {};

TEST_P(SpoiltFile, StopsWithOneLineNamingIt) {
    const auto [index, spoil] = GetParam();
    Folder folder;
    const std::string path = folder.File(FILES[index]);
    if (spoil == Spoil::Missing) {
        ASSERT_EQ(unlink(path.c_str()), 0);
    } else if (spoil == Spoil::Empty) {
        WriteFile(path, "");
    } else {
        std::mt19937 random(1000 + index);
        std::string bytes(4096, '\0');
        for (char &c : bytes)
            c = static_cast<char>(random());
        WriteFile(path, bytes);
    }
    Finished f = RunToEnd({NUKECHASE_WINDOWED}, folder.dir.path, Headless(), 30);
    ExpectOneLineNaming(f, std::string("data/") + FILES[index]);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, SpoiltFile,
                         testing::Combine(testing::Range(0, 14),
                                          testing::Values(Spoil::Missing, Spoil::Empty, Spoil::Garbage)),
                         SpoiltName);

// Pictures saved another way by some editor: they must still play.
enum class Kind { Palette, Grey, Alpha };
const char *const KIND_NAMES[] = {"palette", "grey", "alpha"};

class OtherKindOfPicture : public testing::TestWithParam<std::tuple<int, Kind>> {};

TEST_P(OtherKindOfPicture, StillPlays) {
    const auto [index, kind] = GetParam();
    Folder folder;
    const std::string path = folder.File(FILES[index]);
    const std::string converted = folder.dir.path + "/converted.png";
    // ImageMagick itself, not whatever else is first on the PATH.
    std::vector<std::string> convert = {"/usr/bin/convert", path};
    if (kind == Kind::Palette)
        convert.insert(convert.end(), {"-type", "Palette", "PNG8:" + converted});
    else if (kind == Kind::Grey)
        convert.insert(convert.end(), {"-colorspace", "Gray", "-type", "Grayscale", "PNG8:" + converted});
    else
        convert.insert(convert.end(), {"-alpha", "on", "PNG32:" + converted});
    Finished made = RunToEnd(convert, folder.dir.path, {}, 60);
    ASSERT_EQ(made.status, 0) << "ImageMagick: " << made.err;
    ASSERT_EQ(rename(converted.c_str(), path.c_str()), 0);

    Finished f = PlayBriefly(folder.dir.path, Headless());
    EXPECT_EQ(f.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, OtherKindOfPicture,
                         testing::Combine(testing::Range(0, PICTURES),
                                          testing::Values(Kind::Palette, Kind::Grey, Kind::Alpha)),
                         [](const auto &info) {
                             return std::string(KIND_NAMES[int(std::get<1>(info.param))]) + "_" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(BadSetting, StartedFromAFolderWithoutData) {
    TempDir empty;
    Finished f = RunToEnd({NUKECHASE_WINDOWED}, empty.path, Headless(), 30);
    ExpectOneLineNaming(f, "data/monsteri.png");
}

TEST(BadSetting, NoDisplay) {
    for (auto env : {std::map<std::string, std::string>{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}},
                     std::map<std::string, std::string>{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":999"}},
                     std::map<std::string, std::string>{{"SDL_VIDEODRIVER", "nonesuch"}}}) {
        env["SDL_AUDIODRIVER"] = "dummy";
        for (const char *program : {NUKECHASE_WINDOWED, NUKECHASE_FULLSCREEN}) {
            SCOPED_TRACE(program);
            Finished f = RunToEnd({program}, NUKECHASE_FIXTURES, env, 30);
            ExpectOneLineNaming(f, "display");
        }
    }
}

TEST(BadSetting, NoSoundDevicePlaysSilently) {
    auto env = Headless();
    env["SDL_AUDIODRIVER"] = "nonesuch";
    Finished f = PlayBriefly(NUKECHASE_FIXTURES, env);
    EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << f.err;
    EXPECT_NE(f.err.find("without sound"), std::string::npos) << f.err;
}

}  // namespace
