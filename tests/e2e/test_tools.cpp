// The tools that run the demo inside them print only their own output: the
// demo's frame-rate report, which it prints once a second of its clock, has
// no place on a tool's standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

// The sheet's command line: help is asked for, not a folder named "--help";
// an option it does not know is refused before anything is made.
TEST(ToolOutput, SheetCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_begins, err_begins;
    } cases[] = {
        {{"--help"}, 0, "usage: nukechase_sheet OUTDIR", ""},
        {{"-h"}, 0, "usage: nukechase_sheet OUTDIR", ""},
        {{}, 2, "", "usage: nukechase_sheet OUTDIR"},
        {{"--sheet", "5"}, 2, "", "nukechase_sheet: unknown option '--sheet' (see --help)\n"},
        {{"-"}, 1, "", "nukechase_sheet: no data/ folder here"},
        {{"--sums", "soon"}, 2, "", "nukechase_sheet: 'soon' is not a time in seconds (0 to 3600)\n"},
        {{"--sums-all", "5"}, 2, "", "nukechase_sheet: --sums-all takes no times\n"},
    };
    for (const Case &c : cases) {
        TempDir here;  // no data/: nothing may get as far as running the demo
        std::vector<std::string> argv = {NUKECHASE_SHEET};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args[0]);
        Finished f = RunToEnd(argv, here.path, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, 60);
        ASSERT_TRUE(f.exited);
        EXPECT_EQ(f.status, c.status) << f.err;
        EXPECT_EQ(f.out.rfind(c.out_begins, 0), 0u) << f.out;
        EXPECT_EQ(f.err.rfind(c.err_begins, 0), 0u) << f.err;
        if (c.out_begins.empty()) {
            EXPECT_EQ(f.out, "");
        }
        if (c.err_begins.empty()) {
            EXPECT_EQ(f.err, "");
        }
        EXPECT_TRUE(std::filesystem::is_empty(here.path)) << "it made something in its folder";
    }
}
