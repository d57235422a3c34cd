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

unsigned long FindWindow(const std::string &display, int w, int h) {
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
                a.width == w && a.height == h)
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

XServer::XServer() {
    for (int n = 90; n < 190; n++) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0)
            continue;
        const std::string name = ":" + std::to_string(n);
        server_ = new Process({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, "/", {});
        for (int i = 0; i < 100 && server_->Running(); i++) {
            // The socket comes before the server takes clients.
            if (access(socket.c_str(), F_OK) == 0 && Connection(name).d) {
                display = name;
                return;
            }
            usleep(50000);
        }
        delete server_;  // lost a race for this number, or no Xvfb: try the next
        server_ = nullptr;
    }
}

XServer::~XServer() {
    if (server_) {
        server_->Signal(SIGTERM);
        server_->Wait(10);
        delete server_;
    }
}
