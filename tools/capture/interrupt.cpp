/*
 * The constructor swaps in handlers for SIGINT, SIGTERM and SIGPIPE and keeps the old ones, and
 * the destructor puts all three back.
 */
#include "interrupt.h"

namespace capture {

volatile std::sig_atomic_t interrupted = 0;

static void on_interrupt(int) { interrupted = 1; }

CatchInterrupts::CatchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_int_);
    sigaction(SIGTERM, &action, &saved_term_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_pipe_);
    // The flag is cleared so that a flag set during an earlier CatchInterrupts does not stop this
    // capture.
    interrupted = 0;
}

CatchInterrupts::~CatchInterrupts() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGTERM, &saved_term_, nullptr);
    sigaction(SIGPIPE, &saved_pipe_, nullptr);
}

}  // namespace capture
