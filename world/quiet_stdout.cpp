#include "quiet_stdout.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Under emscripten (the tools run under node) closing a duplicated
// descriptor closes the file under every duplicate, standard output among
// them: the stream behind descriptor 1 is set aside and put back instead.
EM_JS(void, set_stdout_aside, (), {
    Module.keptStdout = FS.getStream(1);
    var nowhere = FS.open('/dev/null', 'w');
    FS.streams[nowhere.fd] = null;
    nowhere.fd = 1;
    FS.streams[1] = nowhere;
});
EM_JS(void, put_stdout_back, (), {
    FS.close(FS.streams[1]);
    FS.streams[1] = Module.keptStdout;
});

QuietStdout::QuietStdout() {
    std::fflush(stdout);
    set_stdout_aside();
}

QuietStdout::~QuietStdout() {
    std::fflush(stdout);
    put_stdout_back();
}
#else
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
#endif
