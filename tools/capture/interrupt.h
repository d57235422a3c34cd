// Ctrl-C or SIGTERM during a capture: the run stops after the frame it is
// on and the capture leaves no half-written file behind.
#pragma once

#include <csignal>

namespace capture {

// Set by SIGINT or SIGTERM while a CatchInterrupts lives.
extern volatile std::sig_atomic_t interrupted;

// While it lives, SIGINT and SIGTERM set `interrupted` instead of ending the
// program, and SIGPIPE is ignored: a dead ffmpeg shows as a failed write.
// The handlers go back as they were however the capture ends.
class CatchInterrupts {
public:
    CatchInterrupts();
    ~CatchInterrupts();
    CatchInterrupts(const CatchInterrupts &) = delete;
    CatchInterrupts &operator=(const CatchInterrupts &) = delete;

private:
    struct sigaction saved_int_ = {}, saved_term_ = {}, saved_pipe_ = {};
};

}  // namespace capture
