/*
 * Starts a program as a forked child whose standard output and error go to two temporary files,
 * then follows it to its end and gathers its status and output into a Finished. Process's methods
 * share reaped_ and wait_status_: Running polls without blocking and records the status once the
 * child is reaped, Wait polls until a deadline and then kills, and the destructor kills and reaps
 * any child still unreaped before deleting both files. All times come from the monotonic clock, so
 * setting the wall clock moves no deadline.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Unique within this process by the counter and across processes by the pid: with TMPDIR unset or
// empty, the second name made in process 4321 with stem "err" is /tmp/nukechase-err-4321-2.
static std::string temp_name(const char *stem) {
    static int counter = 0;
    const char *base = getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/nukechase-" + stem + "-" +
           std::to_string(getpid()) + "-" + std::to_string(++counter);
}

Process::Process(const std::vector<std::string> &argv, const std::string &cwd,
                 const std::map<std::string, std::string> &env) {
    out_path_ = temp_name("out");
    err_path_ = temp_name("err");
    started_ = Now();
    // Flushing first keeps stdio buffers from being written twice, once by each process after the
    // fork.
    std::fflush(nullptr);
    // Taken before the fork so the child can tell whether the parent had already died before the
    // death signal was armed.
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // A test program that dies (a crash, a timeout's kill) takes what it
        // started along: no X server or demo is left running on its own.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(125);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Only the child's environment changes; the test's own stays as it was.
        for (const auto &[name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // 125, 126 and 127 tell apart in Finished.status which step failed: arming the death
        // signal, opening the files or entering the directory, or exec itself.
        _exit(127);
    }
}

Process::~Process() {
    if (pid > 0 && !reaped_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

double Process::Seconds() const { return Now() - started_; }

bool Process::Running() {
    if (reaped_)
        return false;
    // WNOHANG returns 0 while the child runs; only a return equal to pid stores the status that
    // Wait decodes.
    if (waitpid(pid, &wait_status_, WNOHANG) == pid)
        reaped_ = true;
    return !reaped_;
}

void Process::Signal(int sig) {
    if (!reaped_)
        kill(pid, sig);
}

Finished Process::Wait(double timeout_s) {
    Finished f;
    // The deadline counts from the start: started two seconds ago, WaitAtMost(10) passes 12, so
    // the wait ends 10 seconds from now.
    const double deadline = started_ + timeout_s;
    while (Running() && Now() < deadline)
        usleep(20000);
    if (!reaped_) {
        f.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wait_status_, 0);
        reaped_ = true;
    }
    f.seconds = Seconds();
    if (WIFEXITED(wait_status_)) {
        // A child that exited between the last poll and the kill keeps its status but still counts
        // as timed out, not as exited.
        f.exited = !f.timed_out;
        f.status = WEXITSTATUS(wait_status_);
    } else if (WIFSIGNALED(wait_status_)) {
        f.signal = WTERMSIG(wait_status_);
    }
    // Read only after reaping, so everything the child wrote is in the files.
    f.out = ReadFile(out_path_);
    f.err = ReadFile(err_path_);
    return f;
}

std::string Process::OutSoFar() const { return ReadFile(out_path_); }
std::string Process::ErrSoFar() const { return ReadFile(err_path_); }

bool AwaitWhileRunning(Process &p, const std::function<bool()> &seen, double seconds) {
    const double until = p.Seconds() + seconds;
    while (p.Running() && p.Seconds() < until) {
        if (seen())
            return true;
        usleep(10000);
    }
    return seen();
}

Finished RunToEnd(const std::vector<std::string> &argv, const std::string &cwd,
             const std::map<std::string, std::string> &env, double timeout_s) {
    Process p(argv, cwd, env);
    return p.Wait(timeout_s);
}

TempDir::TempDir() {
    path = temp_name("dir");
    fs::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ignored);
}

void CopyTree(const std::string &from, const std::string &to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool ReadPpm(const std::string &path, Shot &shot) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> shot.w >> shot.h >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || shot.w <= 0 || shot.h <= 0)
        return false;
    shot.rgb.resize(static_cast<size_t>(shot.w) * shot.h * 3);
    in.read(reinterpret_cast<char *>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    // False unless every pixel byte was read.
    return static_cast<bool>(in);
}
