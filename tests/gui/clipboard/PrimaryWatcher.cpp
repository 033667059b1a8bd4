// A program that reads the X PRIMARY selection the moment it gets a new
// owner, as clipboard managers do: told of each new owner by XFixes, it asks
// that owner for UTF8_STRING at once.
//
// Usage: primary-watcher SECONDS
// Prints "ready" once it watches, then one line per answer: "text:" and the
// text (line breaks as spaces), or "refused"; stops after SECONDS.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ReadProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &items, &left, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), items * static_cast<unsigned>(format / 8));
        XFree(data);
    }
    for (char& c : text) {
        c = c == '\n' || c == '\r' ? ' ' : c;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: primary-watcher SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "primary-watcher: no display\n");
        return 1;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "primary-watcher: the display has no XFixes\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "QUORELL_WATCHED", False);
    XFixesSelectSelectionInput(display, window, XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[1]));
    while (std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == eventBase + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.owner != None) {
                XConvertSelection(display, XA_PRIMARY, utf8, property, window,
                                  notify.selection_timestamp);
                XFlush(display);
            }
        } else if (event.type == SelectionNotify) {
            if (event.xselection.property == None) {
                std::printf("refused\n");
            } else {
                std::printf("text:%s\n", ReadProperty(display, window, property).c_str());
            }
            std::fflush(stdout);
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
