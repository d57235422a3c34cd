// Running the real programs as a user would: a child process with its own
// working directory and environment, its output caught in files, and a
// private X server to show its window on.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Finished {
    bool exited = false;  // ended by itself (else by a signal, or still running at the deadline)
    int status = -1;      // exit status, when it exited
    int signal = 0;       // the signal that ended it, if one did
    bool timed_out = false;
    double seconds = 0;   // wall time from start to end
    std::string out, err;
};

class Process {
public:
    // Starts `argv` in `cwd` with the current environment plus `env` (an
    // empty value removes the variable).
    Process(const std::vector<std::string> &argv, const std::string &cwd,
            const std::map<std::string, std::string> &env);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    double Seconds() const;     // since the start
    bool Running();
    void Signal(int sig);
    // Waits until it ends, or kills it at `timeout_s` seconds after its
    // start and says so.
    Finished Wait(double timeout_s);
    // The same, the time counted from now.
    Finished WaitAtMost(double seconds) { return Wait(Seconds() + seconds); }
    // What it has written so far to standard output and standard error.
    std::string OutSoFar() const;
    std::string ErrSoFar() const;

    pid_t pid = -1;

private:
    std::string out_path_, err_path_;
    double started_;
    bool reaped_ = false;
    int wait_status_ = 0;
};

// Runs to the end (or the deadline) and returns what happened.
Finished RunToEnd(const std::vector<std::string> &argv, const std::string &cwd,
             const std::map<std::string, std::string> &env, double timeout_s);

// Waits while `p` runs, for at most `seconds`, until `seen` says yes: what
// it last said (asked once more after the process ended or the time ran out,
// so a sign left just before the end still counts).
bool AwaitWhileRunning(Process &p, const std::function<bool()> &seen, double seconds);

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path;
};

void CopyTree(const std::string &from, const std::string &to);
void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);

// A 24-bit picture read from a binary PPM.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    unsigned Pixel(int x, int y) const {
        const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
    }
};
bool ReadPpm(const std::string &path, Shot &shot);

double Now();
