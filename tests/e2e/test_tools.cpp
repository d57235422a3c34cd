// The tools that run the demo inside them print only their own output: the
// demo's frame-rate report, which it prints once a second of its clock, has
// no place on a tool's standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "process.h"

TEST(ToolOutput, NothingButTheToolsOwnFilesAndMessages) {
    TempDir out;
    struct Case {
        std::vector<std::string> argv;
        std::string file;  // what the tool writes
    } cases[] = {
        // 1.5 s of the demo: past its first report.
        {{NUKECHASE_SHEET, out.path + "/sheet", "1.5"}, out.path + "/sheet/frame-01500ms.png"},
        {{NUKECHASE_CAPTURE, "--to", "1.5", out.path + "/frames/"}, out.path + "/frames/frame_00044.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv[0]);
        Finished f = RunToEnd(c.argv, NUKECHASE_FIXTURES, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                              120);
        ASSERT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, "");
        struct stat st;
        EXPECT_EQ(stat(c.file.c_str(), &st), 0) << c.file;
    }
}
