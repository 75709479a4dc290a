// The desktop of the display tests (x11_desktop.h): openbox, XTest input and the questions to the X server
// and the window manager. Kept apart from the tests because the X headers define names that clash with
// GoogleTest's.
#include "ui/tests/x11_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <cairo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// A safety net against a desktop that never answers, never a way to wait for something.
constexpr int kGiveUpMs = 30000;

Display* g_display = nullptr;

// Windows of the program come and go while a test asks about them: a request about a window that just went
// fails, and the test's answer is then "none" rather than the end of the test program.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

Display* D() {
    if (g_display == nullptr) {
        g_display = XOpenDisplay(nullptr);
        XSetErrorHandler(IgnoreXError);
    }
    return g_display;
}

Atom A(const char* name) {
    return XInternAtom(D(), name, False);
}

// Waits for the next event of the test's connection; false when none came within the safety net.
bool NextEvent(XEvent* e) {
    XFlush(D());
    if (XPending(D()) == 0) {
        pollfd p{ConnectionNumber(D()), POLLIN, 0};
        if (poll(&p, 1, kGiveUpMs) <= 0) return false;
    }
    XNextEvent(D(), e);
    return true;
}

// The 32-bit items of a property (longs, as Xlib hands them), empty when it is missing.
std::vector<unsigned long> Property(Window w, const char* name, Atom type = AnyPropertyType) {
    std::vector<unsigned long> items;
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(D(), w, A(name), 0, 1 << 20, False, type, &got, &format, &count, &after, &data) !=
            Success ||
        data == nullptr) {
        return items;
    }
    if (format == 32) {
        const auto* p = reinterpret_cast<const unsigned long*>(data);
        items.assign(p, p + count);
    }
    XFree(data);
    return items;
}

// Waits until test() holds, re-checking it at every property change of the root window.
template <typename Test>
bool WaitForRoot(Test test) {
    XSelectInput(D(), DefaultRootWindow(D()), PropertyChangeMask);
    XSync(D(), False);
    while (!test()) {
        XEvent e;
        if (!NextEvent(&e)) return false;
    }
    return true;
}

std::string TitleOf(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

std::string TitleOf(Window w) {
    return TitleOf(D(), w);
}

bool FindByName(Window w, const char* name, Window* found) {
    if (TitleOf(w) == name) {
        *found = w;
        return true;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(D(), w, &root, &parent, &children, &n)) return false;
    bool hit = false;
    for (unsigned int i = 0; i < n && !hit; ++i)
        hit = FindByName(children[i], name, found);
    if (children) XFree(children);
    return hit;
}

// The windows the window manager manages (_NET_CLIENT_LIST); each is watched for property changes.
std::vector<Window> Clients() {
    std::vector<Window> list;
    for (unsigned long id : Property(DefaultRootWindow(D()), "_NET_CLIENT_LIST", XA_WINDOW)) {
        list.push_back(id);
        XSelectInput(D(), id, PropertyChangeMask);
    }
    return list;
}

void SendToRoot(Window about, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(D(), DefaultRootWindow(D()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(D(), False);
}

void Key(KeySym sym, bool down) {
    KeyCode code = XKeysymToKeycode(D(), sym);
    if (code != 0) XTestFakeKeyEvent(D(), code, down ? True : False, CurrentTime);
}

}  // namespace

bool ProgramOnPath(const char* name) {
    const char* path = getenv("PATH");
    if (path == nullptr) return false;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string file = all.substr(start, end - start) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int StartWindowManager() {
    if (D() == nullptr) return -1;
    pid_t pid = -1;
    char prog[] = "openbox";
    char* argv[] = {prog, nullptr};
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return -1;
    Window root = DefaultRootWindow(D());
    // Up once it has taken the screen and ended its start: openbox lists the windows it manages (none on a
    // bare screen) as the last step of its start. Until then it may let go unanswered what programs ask of it
    // (a frame request of a window that is not shown).
    bool up = WaitForRoot([&] {
        std::vector<unsigned long> check = Property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool listed = XGetWindowProperty(D(), root, A("_NET_CLIENT_LIST"), 0, 0, False, AnyPropertyType,
                                               &type, &format, &count, &after, &data) == Success &&
                            type != None;
        if (data != nullptr) XFree(data);
        return !check.empty() && check[0] != 0 && listed;
    });
    if (!up) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void StopWindowManager(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Openbox notes a signal in its handler and acts on it when its main loop next wakes: one that comes
    // while it is busy leaves it asleep. A change of the root, which it watches, wakes it; the signal is
    // taken before it reads the change.
    if (D() != nullptr) {
        XChangeProperty(D(), DefaultRootWindow(D()), A("_QSM_WAKE"), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(""), 0);
        XFlush(D());
    }
    waitpid(pid, nullptr, 0);
    // The root keeps the window manager's properties; the next one starts from a bare screen.
    if (D() != nullptr) {
        XDeleteProperty(D(), DefaultRootWindow(D()), A("_QSM_WAKE"));
        XDeleteProperty(D(), DefaultRootWindow(D()), A("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(D(), DefaultRootWindow(D()), A("_NET_CLIENT_LIST"));
        XSync(D(), False);
    }
}

unsigned long XWindowNamed(const char* name) {
    Window found = 0;
    FindByName(DefaultRootWindow(D()), name, &found);
    return found;
}

unsigned long WaitForXWindow(const std::function<bool(const std::string&)>& fits) {
    if (D() == nullptr) return 0;
    XSelectInput(D(), DefaultRootWindow(D()), PropertyChangeMask);
    XSync(D(), False);
    for (;;) {
        for (Window w : Clients())
            if (fits(TitleOf(w))) return w;
        XSync(D(), False);
        XEvent e;
        if (!NextEvent(&e)) return 0;
    }
}

bool WaitForXWindowOnDisplay(const std::string& display,
                             const std::function<bool(const std::string&)>& fits) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    bool found = false;
    while (!found) {
        Window root_of = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d, root, &root_of, &parent, &children, &n);
        for (unsigned int i = 0; i < n && !found; ++i) {
            XSelectInput(d, children[i], PropertyChangeMask);
            XWindowAttributes a{};
            found = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    fits(TitleOf(d, children[i]));
        }
        if (children != nullptr) XFree(children);
        XSync(d, False);
        if (!found && XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (poll(&p, 1, kGiveUpMs) <= 0) break;
        }
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
    XCloseDisplay(d);
    return found;
}

std::string XWindowTitle(unsigned long w) {
    return TitleOf(w);
}

bool WaitForXTitle(unsigned long w, const std::function<bool(const std::string&)>& fits) {
    XSelectInput(D(), w, PropertyChangeMask);
    XSync(D(), False);
    while (!fits(TitleOf(w))) {
        XEvent e;
        if (!NextEvent(&e)) return false;
    }
    return true;
}

unsigned long WaitForMappedXWindow(const char* name) {
    Window root = DefaultRootWindow(D());
    XSelectInput(D(), root, PropertyChangeMask | SubstructureNotifyMask);
    XSync(D(), False);
    for (;;) {
        Window w = 0;
        XWindowAttributes a{};
        if (FindByName(root, name, &w) && XGetWindowAttributes(D(), w, &a) && a.map_state == IsViewable)
            break;
        XEvent e;
        if (!NextEvent(&e)) return 0;
    }
    XSelectInput(D(), root, PropertyChangeMask);
    return XWindowNamed(name);
}

namespace {

std::vector<Window> MappedTopWindows() {
    std::vector<Window> mapped;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(D(), DefaultRootWindow(D()), &root, &parent, &children, &n)) return mapped;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(D(), children[i], &a) && a.map_state == IsViewable)
            mapped.push_back(children[i]);
    }
    if (children) XFree(children);
    return mapped;
}

}  // namespace

unsigned long WaitForOpenedAndDrawn(const std::function<void()>& action) {
    std::vector<Window> before = MappedTopWindows();
    Window root = DefaultRootWindow(D());
    XSelectInput(D(), root, PropertyChangeMask | SubstructureNotifyMask);
    XSync(D(), False);
    action();
    Window opened = 0;
    while (opened == 0) {
        for (Window w : MappedTopWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) opened = w;
        if (opened != 0) break;
        XEvent e;
        if (!NextEvent(&e)) return 0;
    }
    XSelectInput(D(), root, PropertyChangeMask);
    // Drawn into: not all black any more, the background of a window nobody has painted.
    bool drawn = WaitForX(opened, [&] {
        for (uint32_t p : XPixels(XWindowBox(opened)))
            if (p != 0) return true;
        return false;
    });
    return drawn ? opened : 0;
}

unsigned long ActiveXWindow() {
    std::vector<unsigned long> w = Property(DefaultRootWindow(D()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return w.empty() ? 0 : w[0];
}

unsigned long FocusXWindow() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(D(), &w, &revert);
    return w;
}

bool WaitUntilActive(unsigned long w) {
    // The window manager may name a window active a moment before the keyboard reaches it (while the focus
    // of a window that left still reverts to the pointer): keys typed then go astray. The keyboard is waited
    // for too, woken by the window's own focus events.
    if (w == 0) return false;
    XSelectInput(D(), w, FocusChangeMask);
    return WaitForRoot([&] {
        if (ActiveXWindow() != w) return false;
        for (Window f = FocusXWindow(); f > PointerRoot;) {
            if (f == w) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(D(), f, &root, &parent, &children, &count) == 0) return false;
            if (children != nullptr) XFree(children);
            f = parent == root ? 0 : parent;
        }
        return false;
    });
}

bool WindowManagerBarrier() {
    Window root = DefaultRootWindow(D());
    Window probe = XCreateSimpleWindow(D(), root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(D(), probe, PropertyChangeMask);
    SendToRoot(probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
    bool answered = false;
    while (!answered) {
        XEvent e;
        if (!NextEvent(&e)) break;
        answered = e.type == PropertyNotify && e.xproperty.window == probe &&
                   e.xproperty.atom == A("_NET_FRAME_EXTENTS");
    }
    XDestroyWindow(D(), probe);
    XSync(D(), False);
    return answered;
}

XBox XWindowBox(unsigned long w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(D(), w, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(D(), w, DefaultRootWindow(D()), 0, 0, &x, &y, &child);
    return XBox{x, y, a.width, a.height};
}

XBox XFrameExtents(unsigned long w) {
    std::vector<unsigned long> e = Property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() < 4) return {};
    return XBox{static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]),
                static_cast<int>(e[3])};
}

XBox XFrameBox(unsigned long w) {
    XBox b = XWindowBox(w), e = XFrameExtents(w);
    return XBox{b.x - e.x, b.y - e.y, b.w + e.x + e.w, b.h + e.y + e.h};
}

std::vector<std::string> XWindowStates(unsigned long w) {
    std::vector<std::string> names;
    for (unsigned long atom : Property(w, "_NET_WM_STATE", XA_ATOM)) {
        char* name = XGetAtomName(D(), atom);
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

bool XHasState(unsigned long w, const char* state) {
    std::vector<std::string> states = XWindowStates(w);
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool XWindowMaximized(unsigned long w) {
    return XHasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && XHasState(w, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::string XWindowType(unsigned long w) {
    std::vector<unsigned long> types = Property(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (types.empty()) return "";
    char* name = XGetAtomName(D(), types[0]);
    std::string out = name != nullptr ? name : "";
    if (name != nullptr) XFree(name);
    return out;
}

unsigned long XTransientFor(unsigned long w) {
    Window owner = 0;
    return XGetTransientForHint(D(), w, &owner) ? owner : 0;
}

XSizeLimits XWindowSizeLimits(unsigned long w) {
    XSizeHints hints{};
    long supplied = 0;
    XSizeLimits out;
    if (!XGetWMNormalHints(D(), w, &hints, &supplied)) return out;
    if (hints.flags & PMinSize) {
        out.min_w = hints.min_width;
        out.min_h = hints.min_height;
    }
    if (hints.flags & PMaxSize) {
        out.max_w = hints.max_width;
        out.max_h = hints.max_height;
    }
    return out;
}

bool XWindowIcon(unsigned long w, int* width, int* height) {
    std::vector<unsigned long> icon = Property(w, "_NET_WM_ICON", XA_CARDINAL);
    if (icon.size() < 2 || icon.size() < 2 + icon[0] * icon[1]) return false;
    *width = static_cast<int>(icon[0]);
    *height = static_cast<int>(icon[1]);
    return true;
}

std::vector<uint32_t> XPixels(const XBox& box) {
    std::vector<uint32_t> out;
    // Only what is on the screen.
    XBox screen = XScreenBox();
    if (box.w <= 0 || box.h <= 0 || box.x < 0 || box.y < 0 || box.Right() > screen.w ||
        box.Bottom() > screen.h)
        return out;
    XImage* img = XGetImage(D(), DefaultRootWindow(D()), box.x, box.y, static_cast<unsigned>(box.w),
                            static_cast<unsigned>(box.h), AllPlanes, ZPixmap);
    if (img == nullptr) return out;
    out.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x)
            out[static_cast<size_t>(y) * static_cast<size_t>(box.w) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu;
    XDestroyImage(img);
    return out;
}

XBox XScreenBox() {
    Screen* s = DefaultScreenOfDisplay(D());
    return XBox{0, 0, WidthOfScreen(s), HeightOfScreen(s)};
}

bool SaveXScreen(const std::string& path) {
    return SaveXPicture(XPixels(XScreenBox()), XScreenBox(), path);
}

bool SaveXPicture(const std::vector<uint32_t>& pixels, const XBox& box, const std::string& path) {
    if (pixels.size() != static_cast<size_t>(box.w) * static_cast<size_t>(box.h) || pixels.empty())
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.w, box.h);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < box.h; ++y)
        std::memcpy(data + y * stride, &pixels[static_cast<size_t>(y) * static_cast<size_t>(box.w)],
                    static_cast<size_t>(box.w) * 4);
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool WaitForX(unsigned long w, const std::function<bool()>& test) {
    int damage_event = 0, damage_error = 0;
    bool damage = XDamageQueryExtension(D(), &damage_event, &damage_error);
    Damage watch = damage ? XDamageCreate(D(), w, XDamageReportRawRectangles) : 0;
    XSelectInput(D(), w, PropertyChangeMask | StructureNotifyMask);
    XSelectInput(D(), DefaultRootWindow(D()), PropertyChangeMask);
    XSync(D(), False);
    bool ok = true;
    while (!test()) {
        XEvent e;
        if (!NextEvent(&e)) {
            ok = false;
            break;
        }
    }
    if (watch != 0) XDamageDestroy(D(), watch);
    XSync(D(), False);
    // What the wait left unread is of no use to the next one.
    XEvent e;
    while (XPending(D()) > 0)
        XNextEvent(D(), &e);
    return ok;
}

void RequestXState(unsigned long w, bool add, const char* state, const char* state2) {
    SendToRoot(w, "_NET_WM_STATE", add ? 1 : 0, static_cast<long>(A(state)),
               state2 != nullptr ? static_cast<long>(A(state2)) : 0, 2);
}

void RequestMaximize(unsigned long w, bool maximize) {
    RequestXState(w, maximize, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void RequestMinimize(unsigned long w) {
    SendToRoot(w, "WM_CHANGE_STATE", IconicState);
}

void RequestActivate(unsigned long w) {
    SendToRoot(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void SetXResources(const std::string& text) {
    XChangeProperty(D(), DefaultRootWindow(D()), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(D(), False);
}

void CloseXWindow(unsigned long w) {
    SendToRoot(w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

void MovePointer(int x, int y) {
    XTestFakeMotionEvent(D(), -1, x, y, CurrentTime);
    XSync(D(), False);
}

void ClickAt(int x, int y) {
    XTestFakeMotionEvent(D(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(D(), 1, True, CurrentTime);
    XTestFakeButtonEvent(D(), 1, False, CurrentTime);
    XSync(D(), False);
}

void PressAt(int x, int y) {
    XTestFakeMotionEvent(D(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(D(), 1, True, CurrentTime);
    XSync(D(), False);
}

void MoveHeld(int x, int y) {
    Window root = 0, child = 0;
    int x0 = 0, y0 = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(D(), DefaultRootWindow(D()), &root, &child, &x0, &y0, &wx, &wy, &mask);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
        XTestFakeMotionEvent(D(), -1, x0 + (x - x0) * i / kSteps, y0 + (y - y0) * i / kSteps, CurrentTime);
    XSync(D(), False);
}

bool BeginWindowManagerDrag(int x, int y, int dx, int dy, unsigned long w) {
    if (dx != 0 || dy != 0) {
        // The window manager holds the pointer from the press on its frame; it starts its drag at the motion,
        // and follows only the motions after that.
        PressAt(x, y);
        MoveHeld(x + dx, y + dy);
        return WindowManagerBarrier();
    }
    // The window loses the pointer to the window manager's grab.
    XSelectInput(D(), w, LeaveWindowMask);
    PressAt(x, y);
    bool grabbed = false;
    while (!grabbed) {
        XEvent e;
        if (!NextEvent(&e)) break;
        grabbed = e.type == LeaveNotify && e.xcrossing.window == w && e.xcrossing.mode == NotifyGrab;
    }
    XSelectInput(D(), w, NoEventMask);
    return grabbed;
}

void MoveAndRelease(int x, int y) {
    MoveHeld(x, y);
    XTestFakeButtonEvent(D(), 1, False, CurrentTime);
    XSync(D(), False);
}

void PressKey(const char* name, bool control) {
    if (control) Key(XK_Control_L, true);
    KeySym sym = XStringToKeysym(name);
    Key(sym, true);
    Key(sym, false);
    if (control) Key(XK_Control_L, false);
    XSync(D(), False);
}

void PressKeys(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        KeySym sym = XStringToKeysym(name.c_str());
        Key(sym, true);
        Key(sym, false);
    }
    XSync(D(), False);
}

void HoldKey(const char* name, bool down) {
    Key(XStringToKeysym(name), down);
    XSync(D(), False);
}

namespace {

// The code points of UTF-8 text (a byte that starts no character is skipped).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) {
            ++i;
            continue;
        }
        uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The key of a character beyond ASCII: a spare keycode given the character's keysym once.
KeyCode KeyOfCharacter(uint32_t cp) {
    static std::vector<std::pair<uint32_t, KeyCode>> keys;
    for (const auto& [c, code] : keys)
        if (c == cp) return code;
    int first = 0, last = 0, per = 0;
    XDisplayKeycodes(D(), &first, &last);
    KeySym* map = XGetKeyboardMapping(D(), static_cast<KeyCode>(first), last - first + 1, &per);
    KeyCode spare = 0;
    for (int code = last; code >= first && spare == 0; --code) {
        bool empty = true;
        for (int k = 0; k < per; ++k)
            empty = empty && map[(code - first) * per + k] == NoSymbol;
        bool taken = false;
        for (const auto& key : keys)
            taken = taken || key.second == code;
        if (empty && !taken) spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (spare == 0) return 0;
    // The characters of Latin-1 have keysyms of their own value; the others 0x1000000 plus theirs.
    const auto sym = static_cast<KeySym>(cp <= 0xFF ? cp : 0x1000000 | cp);
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(D(), spare, 2, syms, 1);
    XSync(D(), False);
    keys.emplace_back(cp, spare);
    return spare;
}

}  // namespace

void TypeText(const std::string& text) {
    const std::vector<uint32_t> points = CodePoints(text);
    // Every key the text needs is mapped before the first goes.
    for (uint32_t cp : points)
        if (cp >= 0x80) KeyOfCharacter(cp);
    for (uint32_t cp : points) {
        if (cp >= 0x80) {
            KeyCode code = KeyOfCharacter(cp);
            if (code == 0) continue;
            XTestFakeKeyEvent(D(), code, True, CurrentTime);
            XTestFakeKeyEvent(D(), code, False, CurrentTime);
            continue;
        }
        KeySym sym = cp;  // printable ASCII keysyms are the characters' codes
        KeyCode code = XKeysymToKeycode(D(), sym);
        if (code == 0) continue;
        bool shift = XkbKeycodeToKeysym(D(), code, 0, 0) != sym;
        if (shift) Key(XK_Shift_L, true);
        XTestFakeKeyEvent(D(), code, True, CurrentTime);
        XTestFakeKeyEvent(D(), code, False, CurrentTime);
        if (shift) Key(XK_Shift_L, false);
    }
    XSync(D(), False);
}

// ---- the cursor ----

namespace {

XCursorPicture ReadCursor(Display* d) {
    XCursorPicture p;
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (image == nullptr) return p;
    p.read = true;
    p.serial = image->cursor_serial;
    p.width = image->width;
    p.height = image->height;
    p.hot_x = image->xhot;
    p.hot_y = image->yhot;
    p.pixels.resize(static_cast<size_t>(image->width) * image->height);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint32_t>(image->pixels[i]);
    XFree(image);
    return p;
}

// Waits for the next cursor change reported on the connection; the serial of the cursor it showed, or false
// when none came within the safety net.
bool NextCursorNotify(Display* d, int event_base, unsigned long* serial) {
    for (;;) {
        XFlush(d);
        if (XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (poll(&p, 1, kGiveUpMs) <= 0) return false;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == event_base + XFixesCursorNotify) {
            *serial = reinterpret_cast<const XFixesCursorNotifyEvent*>(&e)->cursor_serial;
            return true;
        }
    }
}

}  // namespace

XCursorPicture XFontCursorPicture(unsigned glyph) {
    XCursorWatch watch;
    const unsigned long before = watch.Now().serial;
    Window root = DefaultRootWindow(D()), child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(D(), root, &root, &child, &x, &y, &wx, &wy, &mask);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    Window w = XCreateWindow(D(), root, x - 8, y - 8, 16, 16, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect, &a);
    Cursor c = XCreateFontCursor(D(), glyph);
    XDefineCursor(D(), w, c);
    XMapRaised(D(), w);
    XSync(D(), False);
    // The server shows the window's cursor once the window is mapped under the pointer (a cursor of a theme
    // may show an empty picture for a moment first).
    XCursorPicture shown = watch.Now();
    while (shown.read && (shown.serial == before || shown.serial == 0))
        shown = watch.Next();
    XDestroyWindow(D(), w);
    XFreeCursor(D(), c);
    XSync(D(), False);
    return shown;
}

XCursorWatch::XCursorWatch() : display_(XOpenDisplay(nullptr)) {
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr) return;
    int error_base = 0;
    if (!XFixesQueryExtension(d, &event_base_, &error_base)) return;
    XFixesSelectCursorInput(d, DefaultRootWindow(d), XFixesDisplayCursorNotifyMask);
    XSync(d, False);
}

XCursorWatch::~XCursorWatch() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

XCursorPicture XCursorWatch::Now() {
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr) return {};
    // With the server serving this connection alone, every change made so far has been reported once the
    // round trip is over: those reports are dropped, and the picture read is the one they led to.
    XGrabServer(d);
    XSync(d, False);
    XEvent e;
    while (XCheckTypedEvent(d, event_base_ + XFixesCursorNotify, &e)) {
    }
    XCursorPicture p = ReadCursor(d);
    XUngrabServer(d);
    XFlush(d);
    Remember(p);
    return p;
}

XCursorPicture XCursorWatch::Next() {
    auto* d = static_cast<Display*>(display_);
    unsigned long serial = 0;
    if (d == nullptr || !NextCursorNotify(d, event_base_, &serial)) return {};
    // While the picture is read no other client's request is served: the cursor cannot change meanwhile.
    XGrabServer(d);
    XCursorPicture p = ReadCursor(d);
    XUngrabServer(d);
    XFlush(d);
    Remember(p);
    if (!p.read || p.serial == serial) return p;
    // The cursor changed again before it could be read: its picture if it was read before.
    for (const XCursorPicture& known : known_)
        if (known.serial == serial) return known;
    XCursorPicture gone;
    gone.read = true;
    gone.seen = false;
    gone.serial = serial;
    return gone;
}

void XCursorWatch::Remember(const XCursorPicture& p) {
    // (Serial 0 is every animated cursor's own, not a picture.)
    if (!p.read || p.serial == 0) return;
    for (const XCursorPicture& known : known_)
        if (known.serial == p.serial) return;
    known_.push_back(p);
}
