// Standard output sent nowhere while one of these lives. The hosted demo
// prints its frame-rate report there; a tool that runs it prints only what
// it is for, so it holds one of these around the run.
#pragma once

class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();  // standard output back as it was
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    // The descriptor standard output had; the browser's build sets its
    // stream aside instead and leaves this unused.
    [[maybe_unused]] int saved_ = -1;
};
