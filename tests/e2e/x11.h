// Looking at and closing the demo's window on an X server, as a window
// manager or a screenshot tool would.
#pragma once

#include <string>

#include "process.h"

// An Xvfb server on a display number of its own, 1024x768 at 24 bits,
// stopped with the object. `display` is ":N"; empty when Xvfb cannot start.
class XServer {
public:
    XServer();
    ~XServer();
    std::string display;

private:
    TempDir dir_;  // where the server writes its number
    Process *server_ = nullptr;
};

// The first viewable top-level window of w x h on `display` (with
// `at_least`, of w x h or larger); 0 if none.
unsigned long FindWindow(const std::string &display, int w, int h, bool at_least = false);

// Asks the window to close, the way a window manager's close button does.
bool CloseWindow(const std::string &display, unsigned long window);

// What the screen shows inside the window.
bool GrabWindow(const std::string &display, unsigned long window, Shot &shot);
