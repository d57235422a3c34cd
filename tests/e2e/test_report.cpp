// The frame-rate report as a log window or `nukechase | tee run.log` sees
// it: standard output is a pipe, and each report must come through it while
// the demo still plays, not in one lump when it ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "process.h"

namespace {

// The first report is due a second into the demo; the rest is room for a
// slow start on a busy machine. The demo plays 58.6 s, so a report held
// back until the end never arrives within it.
const double FIRST_REPORT_LIMIT_S = 30;
const int REPORT_LINES = 2;  // frames since the last report, then seconds

TEST(ReportOutput, ReachesAPipeWhileItPlays) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent || chdir(NUKECHASE_FIXTURES) != 0)
            _exit(126);
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(NUKECHASE_WINDOWED, NUKECHASE_WINDOWED, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);

    // Read until the first report is whole, the pipe closes or time runs out.
    std::string got;
    const double start = Now();
    bool closed = false;
    while (std::count(got.begin(), got.end(), '\n') < REPORT_LINES && !closed) {
        const double left = FIRST_REPORT_LIMIT_S - (Now() - start);
        if (left <= 0)
            break;
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<size_t>(n));
        else
            closed = true;
    }
    int status = 0;
    const bool still_playing = waitpid(pid, &status, WNOHANG) == 0;
    if (still_playing) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    close(pipe_fds[0]);

    EXPECT_GE(std::count(got.begin(), got.end(), '\n'), REPORT_LINES)
        << "no whole report within " << FIRST_REPORT_LIMIT_S << " s, got '" << got << "'";
    EXPECT_TRUE(still_playing) << "the demo had ended before its first report came through: '" << got << "'";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
