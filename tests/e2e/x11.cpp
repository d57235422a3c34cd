#include "x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A window can go between two requests (its program ended, or this is not
// the window it was): the request then fails. Xlib's own handler would end
// the whole test program there, so the error is only noted and the call
// that made it reports failure.
bool request_failed = false;
int NoteError(Display *, XErrorEvent *) {
    request_failed = true;
    return 0;
}

// One connection for one request.
struct Connection {
    Display *d;
    explicit Connection(const std::string &name) : d(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(NoteError);
        request_failed = false;
    }
    ~Connection() {
        if (d)
            XCloseDisplay(d);
    }
};

}  // namespace

unsigned long FindWindow(const std::string &display, int w, int h, bool at_least) {
    Connection c(display);
    if (!c.d)
        return 0;
    Window root = DefaultRootWindow(c.d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(c.d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(c.d, children[i], &a) && a.map_state == IsViewable &&
                (at_least ? a.width >= w && a.height >= h : a.width == w && a.height == h))
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

bool CloseWindow(const std::string &display, unsigned long window) {
    Connection c(display);
    if (!c.d)
        return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(c.d, window, False, NoEventMask, &e) != 0;
    XSync(c.d, False);
    return sent && !request_failed;
}

bool GrabWindow(const std::string &display, unsigned long window, Shot &shot) {
    Connection c(display);
    if (!c.d)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(c.d, window, &a))
        return false;
    Window root = DefaultRootWindow(c.d), child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(c.d, window, root, 0, 0, &x, &y, &child))
        return false;
    XImage *image = XGetImage(c.d, root, x, y, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    shot.w = a.width;
    shot.h = a.height;
    shot.rgb.resize(static_cast<size_t>(shot.w) * shot.h * 3);
    for (int j = 0; j < shot.h; j++)
        for (int i = 0; i < shot.w; i++) {
            unsigned long p = XGetPixel(image, i, j);
            unsigned char *out = &shot.rgb[(static_cast<size_t>(j) * shot.w + i) * 3];
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

// Xvfb picks the number itself (-displayfd): it takes the first one whose
// every socket it can bind, and only then writes the number. A number picked
// here from the lock files in /tmp could be held by a server that /tmp does
// not show (one in another mount namespace still owns the abstract socket,
// so ":N" would reach that server and not ours), or be skipped for good by
// a stale lock.
XServer::XServer() {
    const std::string number_file = dir_.path + "/display";
    server_ = new Process({"sh", "-c",
                           "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>\"$0\"",
                           number_file},
                          "/", {});
    // Slow only on a very busy machine; the number is written when the
    // server takes clients.
    for (int i = 0; i < 600 && server_->Running(); i++) {
        const std::string written = ReadFile(number_file);
        if (!written.empty() && written.back() == '\n') {
            const std::string name = ":" + written.substr(0, written.size() - 1);
            if (Connection(name).d)
                display = name;
            return;
        }
        usleep(50000);
    }
}

XServer::~XServer() {
    if (server_) {
        // Time to end by itself and take its lock file along.
        server_->Signal(SIGTERM);
        server_->WaitAtMost(10);
        delete server_;
    }
}
