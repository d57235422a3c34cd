#include "quiet_stdout.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// The device that drops what is written to it, opened so that no program
// started meanwhile inherits it.
#ifdef _WIN32
const char *const NOWHERE = "NUL";
const int NOWHERE_FLAGS = O_WRONLY;
#else
const char *const NOWHERE = "/dev/null";
const int NOWHERE_FLAGS = O_WRONLY | O_CLOEXEC;
#endif

QuietStdout::QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open(NOWHERE, NOWHERE_FLAGS);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

QuietStdout::~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, 1);
        close(saved_);
    }
}
