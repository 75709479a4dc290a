// Window classes, the window tree, styles, geometry, window text, window longs and properties.
#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "platform/base/compiler.h"
#include "platform/wm/internal.h"

namespace qsm::wm {

// Builds the shared state on first use and fills the default system colours before any caller sees
// it; the function-local static makes that setup run once even when several threads get here
// first.
State& S() {
    // Never destroyed: other threads may still post while the process exits.
    static State* state = [] {
        auto* st = new State();
        FillDefaultColors(st->sys_colors);
        return st;
    }();
    return *state;
}

// Looks the handle up in the window map under the state lock and returns a bare pointer. The lock
// is dropped on return, so the pointer stays good only while the map or some other holder still
// owns the window.
Window* W(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : it->second.get();
}

// Same lookup as W, but returns the owning pointer, so the window outlives Release for as long as
// the caller keeps it.
std::shared_ptr<Window> Hold(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : it->second;
}

// Saturates to the 32-bit int range; for example 0x100000000 gives 0x7FFFFFFF. The lower bound is
// written as -0x7FFFFFFF - 1 so that the literal itself stays within int.
int ClampInt(LONG_PTR v) {
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
    return static_cast<int>(v);
}

// A child's rect is relative to its parent's client area, so this climbs through ClientOrigin of
// each parent. Example: a top-level at left 100 with client.left 4 holds a child at left 10, which
// lands at screen x 114.
POINT ScreenOrigin(const Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->IsChild()) {
        POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

// client holds offsets from the window's own top-left corner, not screen coordinates, so they are
// added to the screen origin.
POINT ClientOrigin(const Window* w) {
    POINT p = ScreenOrigin(w);
    p.x += w->client.left;
    p.y += w->client.top;
    return p;
}

// Keeps the window's width and height and only moves the rect to screen coordinates.
RECT ScreenRect(const Window* w) {
    POINT o = ScreenOrigin(w);
    return RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// Climbs the parent chain only; owners are not followed. Null in gives null out.
Window* TopLevel(Window* w) {
    while (w != nullptr && w->IsChild())
        w = w->parent;
    return w;
}

// Every window up the child chain must be visible; owners are not checked. Null counts as visible.
bool ReallyVisible(const Window* w) {
    for (; w != nullptr; w = w->IsChild() ? w->parent : nullptr) {
        if (!w->Visible()) return false;
    }
    return true;
}

// Looks the window up again by its handle, so a window already released gets 0 instead of a call.
// keep holds the window alive while its procedure runs, even if that procedure destroys it.
LRESULT Call(Window* w, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (w == nullptr) return 0;
    std::shared_ptr<Window> keep = Hold(w->handle);
    if (!keep || keep->proc == nullptr) return 0;
    return keep->proc(keep->handle, msg, wparam, lparam);
}

namespace {

// Class names match without regard to letter case.
bool SameName(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// An integer-resource name is matched against the class atom, any other name by its
// case-insensitive text.
std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto& c : s.classes) {
        if (IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<uintptr_t>(name) : SameName(c->name, name))
            return c;
    }
    return nullptr;
}

// Built-in classes are registered lazily, exactly once, by whichever lookup path runs first.
void EnsureBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltinClasses(); });
}

// Removes `w` from whichever Z-order list holds it.
void Unlink(Window* w) {
    // A child sits in its parent's children list and a top-level window in the state's toplevels
    // list. The flag decides which list to search, so it must still be right when this is called.
    std::vector<Window*>& list = w->IsChild() ? w->parent->children : S().toplevels;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// The front of toplevels is the top of the Z-order, and topmost windows are expected to lead the
// list. The window is erased first so it never appears twice. Example with [T1, T2, N1]: a plain
// window raised goes in before N1; a topmost window lowered also goes in before N1, just under T2.
void InsertTopLevel(Window* w, bool at_top) {
    std::vector<Window*>& list = S().toplevels;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    bool topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
    if (at_top) {
        // Above every window of its band (topmost windows form the upper band).
        auto it = list.begin();
        if (!topmost) {
            while (it != list.end() && ((*it)->ex_style & WS_EX_TOPMOST))
                ++it;
        }
        list.insert(it, w);
    } else {
        auto it = list.end();
        if (topmost) {
            it = list.begin();
            while (it != list.end() && ((*it)->ex_style & WS_EX_TOPMOST))
                ++it;
        }
        list.insert(it, w);
    }
}

}  // namespace

// Raises a top-level window and then its owned windows above it, so that owned popups stay above owners.
void RaiseTopLevel(Window* w) {
    // Owned windows are gathered top to bottom and raised in reverse, so the last one raised, the
    // old top one, ends up first and their relative order is kept. The recursion also lifts
    // windows owned by those owned windows. The backend hears of the raise only after the list is
    // final.
    InsertTopLevel(w, true);
    std::vector<Window*> owned;
    for (Window* o : S().toplevels)
        if (o->owner == w) owned.push_back(o);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        RaiseTopLevel(*it);
    CurrentBackend().TopLevelRaised(w->handle);
}

// The window procedure can reshape rgrc[0] through WM_NCCALCSIZE; wparam is TRUE only once
// WM_CREATE has been reached. An inverted result is collapsed to zero size. Example: rect
// {100,50,400,350} and result {104,80,396,346} give client {4,30,296,296}.
void RecalcClient(Window* w, bool send_calc) {
    RECT r = w->rect;
    if (send_calc) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = r;
        params.rgrc[1] = r;
        params.rgrc[2] = r;
        Call(w, WM_NCCALCSIZE, w->created ? TRUE : FALSE, reinterpret_cast<LPARAM>(&params));
        r = params.rgrc[0];
    } else {
        r = DefaultNcCalc(w, r);
    }
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    w->client =
        RECT{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
}

}  // namespace qsm::wm

using namespace qsm::wm;

// ---- classes ----

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // A class needs a name and a procedure. Atom-style names are refused because a registration
    // must carry text.
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
    if (IS_INTRESOURCE(wc->lpszClassName)) return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    // Negative extra byte counts are treated as zero.
    c->wnd_extra = std::max(0, wc->cbWndExtra);
    c->cls_extra.assign(static_cast<size_t>(std::max(0, wc->cbClsExtra)), 0);
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->icon_small = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // A text menu name is copied into the class and menu_name points at that copy, so the caller's
    // string need not outlive the call. Integer resource IDs are stored as they are.
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menu_name_text = wc->lpszMenuName;
        c->menu_name = c->menu_name_text.c_str();
    } else {
        c->menu_name = wc->lpszMenuName;
    }
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto& have : s.classes) {
        // A program's class of the same name replaces a built-in one only if it was never registered by
        // the program; a second registration of a program class fails.
        if (SameName(have->name, c->name.c_str())) {
            if (!have->system) return 0;
            // The replacement takes the built-in entry's place in the list but gets a fresh atom,
            // so the old atom no longer finds this class.
            have = c;
            c->atom = s.next_atom++;
            return c->atom;
        }
    }
    c->atom = s.next_atom++;
    s.classes.push_back(c);
    return c->atom;
}

// Widens to the extended form with no small icon and reuses its checks.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr) return 0;
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

// The instance is ignored. Built-in classes are never removed, and a class fails to unregister
// while any live window still points at it; both checks run under the state lock.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    if (name == nullptr) return FALSE;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        bool match = IS_INTRESOURCE(name) ? (*it)->atom == reinterpret_cast<uintptr_t>(name)
                                          : SameName((*it)->name, name);
        if (!match || (*it)->system) continue;
        for (auto& [h, w] : s.windows)
            if (w->cls == *it) return FALSE;  // still in use
        s.classes.erase(it);
        return TRUE;
    }
    return FALSE;
}

// The instance is ignored. The returned name points into the class's own string, so it is valid
// only while the class stays registered.
BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* out) {
    EnsureBuiltins();
    auto c = FindClass(name);
    if (!c || out == nullptr) return FALSE;
    *out = WNDCLASSA{c->style,       c->proc,       static_cast<int>(c->cls_extra.size()),
                     c->wnd_extra,   c->instance,   c->icon,
                     c->cursor,      c->background, c->menu_name,
                     c->name.c_str()};
    return TRUE;
}

// Truncates to size - 1 characters, always terminates, and returns the count copied. Example:
// "Button" with size 4 gives "But" and returns 3.
int GetClassNameA(HWND hwnd, LPSTR buf, int size) {
    Window* w = W(hwnd);
    if (w == nullptr || buf == nullptr || size <= 0) return 0;
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
    memcpy(buf, w->cls->name.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

// A non-negative index reads the class's extra bytes, and only when a whole LONG_PTR fits. With an
// 8-byte LONG_PTR and 8 extra bytes, index 0 works and index 4 returns 0.
LONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Window* w = W(hwnd);
    if (w == nullptr) return 0;
    WindowClass& c = *w->cls;
    switch (index) {
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<LONG_PTR>(c.background);
        case GCLP_HCURSOR:
            return reinterpret_cast<LONG_PTR>(c.cursor);
        case GCLP_HICON:
            return reinterpret_cast<LONG_PTR>(c.icon);
        case GCLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(c.proc);
        case GCL_STYLE:
            return c.style;
        default:
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.cls_extra.size()) {
                LONG_PTR v;
                memcpy(&v, c.cls_extra.data() + index, sizeof v);
                return v;
            }
            return 0;
    }
}

// The old value is read first through the getter. Changes land on the shared class and reach every
// window of it. A new GCLP_WNDPROC does not reach existing windows, which copied the procedure
// when they were created.
LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = W(hwnd);
    if (w == nullptr) return 0;
    WindowClass& c = *w->cls;
    LONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
        case GCLP_HBRBACKGROUND:
            c.background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            c.cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCLP_HICON:
            c.icon = reinterpret_cast<HICON>(value);
            break;
        case GCLP_WNDPROC:
            c.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GCL_STYLE:
            c.style = static_cast<UINT>(value);
            break;
        default:
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.cls_extra.size())
                memcpy(c.cls_extra.data() + index, &value, sizeof value);
            break;
    }
    return old;
}

// Truncates the pointer-sized value to 32 bits.
DWORD GetClassLongA(HWND hwnd, int index) {
    return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
}
DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
    return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, value));
}

// ---- creation and destruction ----

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int w, int h,
                     HWND parent_handle, HMENU menu, HINSTANCE instance, LPVOID param) {
    EnsureBuiltins();
    // A WS_CHILD window needs a live parent. A non-child may name no parent, a live one, or
    // HWND_MESSAGE; any other handle fails.
    if (class_name == nullptr) return nullptr;
    auto cls = FindClass(class_name);
    if (!cls) return nullptr;
    Window* parent = W(parent_handle);
    if ((style & WS_CHILD) && parent == nullptr) return nullptr;
    if (parent_handle != nullptr && parent == nullptr && parent_handle != HWND_MESSAGE) return nullptr;

    State& s = S();
    auto win = std::make_shared<Window>();
    Window* wp = win.get();
    {
        std::lock_guard<std::mutex> lock(s.m);
        // Handles step by 4 from a shared counter. The window goes into the map before any message
        // is sent, so W and IsWindow work from inside its procedure.
        win->handle = reinterpret_cast<HWND>(s.next_handle);
        s.next_handle += 4;
        s.windows[reinterpret_cast<uintptr_t>(win->handle)] = win;
    }
    win->cls = cls;
    win->proc = cls->proc;
    win->queue = CurrentQueueShared();
    win->text = title != nullptr ? title : "";
    // WS_VISIBLE is held back and applied by ShowWindow once creation has succeeded.
    win->style = style & ~WS_VISIBLE;
    win->ex_style = ex_style;
    win->instance = instance;
    win->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
    if (style & WS_CHILD) {
        win->parent = parent;
        // For a child the menu argument carries the control ID.
        win->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
        // Owner: the top-level window of the given parent.
        win->owner = parent != nullptr ? TopLevel(parent) : nullptr;
        win->menu = menu;
        // Plain overlapped top-level windows always get a caption, and every non-popup top-level
        // clips its siblings.
        if ((style & WS_POPUP) == 0) win->style |= WS_CLIPSIBLINGS;
        if ((style & (WS_POPUP | WS_CHILD)) == 0) win->style |= WS_CAPTION;
    }

    SIZE screen = CurrentBackend().ScreenSize();
    if (!(style & WS_CHILD) || true) {
        // y is replaced only when x is CW_USEDEFAULT, and h only when w is. Example: a 1920x1080
        // screen gives a 1440x810 default size at 40,40.
        if (x == CW_USEDEFAULT) {
            x = 40;
            y = 40;
        }
        if (w == CW_USEDEFAULT) {
            w = screen.cx * 3 / 4;
            h = screen.cy * 3 / 4;
        }
    }
    // The create struct records the requested size. Only framed top-level windows get it
    // overwritten below with the limited size.
    CREATESTRUCTA cs{param, instance,   menu,    parent_handle, h, w, y, x, static_cast<LONG>(style),
                     title, class_name, ex_style};

    // Top-level windows with a frame ask for their size limits first.
    if (!(style & WS_CHILD) && (style & (WS_THICKFRAME | WS_CAPTION))) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{screen.cx, screen.cy};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        // The procedure may change any of the limits before they are applied.
        Call(wp, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (style & WS_THICKFRAME) {
            // The upper bound is raised to the minimum when the maximum is smaller, so clamp never
            // gets an inverted range. Example: minimum 100 and maximum 50 force 100.
            w = std::clamp<int>(w, mmi.ptMinTrackSize.x,
                                std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            h = std::clamp<int>(h, mmi.ptMinTrackSize.y,
                                std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        }
        cs.cx = w;
        cs.cy = h;
    }
    // A negative width or height yields an empty rect, not an inverted one.
    win->rect = RECT{x, y, x + std::max(0, w), y + std::max(0, h)};
    win->normal_rect = win->rect;
    if (win->parent == nullptr) DecideDesktopFrame(wp);

    // Into the tree before WM_NCCREATE so that the window can find its parent and siblings.
    if (win->parent != nullptr) {
        win->parent->children.push_back(wp);  // children stack in creation order below earlier ones
    } else {
        // A new top-level window starts above every other window of its band.
        InsertTopLevel(wp, true);
    }
    if (win->parent == nullptr) CurrentBackend().TopLevelCreated(win->handle);

    // Destroys the half-built window if its procedure has not already done so, then reports
    // failure.
    auto fail = [&]() -> HWND {
        if (IsWindow(win->handle)) DestroyWindow(win->handle);
        return nullptr;
    };
    // Returning 0 from WM_NCCREATE aborts creation.
    if (!Call(wp, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
    // The procedure may have destroyed the window during the message; every later check of this
    // kind handles the same case.
    if (!IsWindow(win->handle)) return nullptr;
    // Runs before created is set, so WM_NCCALCSIZE gets wparam FALSE here.
    RecalcClient(wp, true);
    wp->created = true;
    // Only -1 from WM_CREATE fails; any other value lets creation go on.
    if (Call(wp, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
    if (!IsWindow(win->handle)) return nullptr;

    // The creation sizes are reported as if the window had been moved there.
    Call(wp, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(wp->client.right - wp->client.left),
                    static_cast<WORD>(wp->client.bottom - wp->client.top)));
    // The client origin is in the parent's client coordinates for a child. MAKELPARAM keeps the
    // low 16 bits, so negative positions arrive as two's-complement words.
    POINT co{wp->rect.left + wp->client.left, wp->rect.top + wp->client.top};
    Call(wp, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(co.x), static_cast<WORD>(co.y)));
    if (!IsWindow(win->handle)) return nullptr;

    // The parent hears of the new child unless the child opted out with WS_EX_NOPARENTNOTIFY.
    if (wp->IsChild() && !(ex_style & WS_EX_NOPARENTNOTIFY)) {
        Call(wp->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(wp->id)),
             reinterpret_cast<LPARAM>(wp->handle));
        if (!IsWindow(win->handle)) return nullptr;
    }
    // Message-only windows are kept out of the cross-process notice.
    if (win->parent == nullptr && parent_handle != HWND_MESSAGE) IpcTopLevelCreated(wp);
    // WS_MAXIMIZE takes precedence over a plain WS_VISIBLE.
    if (style & WS_MAXIMIZE) {
        ShowWindow(win->handle, SW_SHOWMAXIMIZED);
    } else if (style & WS_VISIBLE) {
        ShowWindow(win->handle, SW_SHOW);
    }
    // ShowWindow runs the procedure again, so the window may be gone by now.
    return IsWindow(win->handle) ? win->handle : nullptr;
}

namespace qsm::wm {
namespace {

// WM_DESTROY goes to the parent before its children. The child list is copied because procedures
// may change it, and a child already released is skipped by comparing the map entry with the
// pointer.
void SendDestroy(Window* w) {
    Call(w, WM_DESTROY, 0, 0);
    std::vector<Window*> kids = w->children;
    for (Window* c : kids) {
        if (W(c->handle) == c) {
            c->destroying = true;
            SendDestroy(c);
        }
    }
}

// Teardown runs bottom-up: children are released before the parent gets WM_NCDESTROY and loses its
// timers, paint state and control data.
void Release(Window* w) {
    std::vector<Window*> kids = w->children;
    for (Window* c : kids)
        if (W(c->handle) == c) Release(c);
    Call(w, WM_NCDESTROY, 0, 0);
    KillWindowTimers(w->handle);
    DropPaintState(w);
    ForgetWindow(w);
    if (w->control_free != nullptr && w->control != nullptr) {
        w->control_free(w->control);
        w->control = nullptr;
    }
    Unlink(w);
    // Clears owner and last-popup links that point at this window, so other top-level windows
    // never keep a dangling pointer.
    for (Window* o : S().toplevels) {
        if (o->owner == w) o->owner = nullptr;
        if (o->last_active_popup == w) o->last_active_popup = nullptr;
    }
    // Only top-level windows have a backend window and a surface to drop.
    if (w->parent == nullptr) {
        IpcTopLevelDestroyed(w);
        CurrentBackend().TopLevelDestroyed(w->handle);
        ForgetSurface(w->handle);
    }
    std::shared_ptr<Window> keep;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.m);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(w->handle));
        if (it != s.windows.end()) {
            keep = it->second;  // freed after the lock is dropped, or later by a caller still holding it
            s.windows.erase(it);
        }
    }
}

}  // namespace

// Destroys from the bottom of the Z-order. A window that survives DestroyWindow is released by
// force, which unlinks it, so the loop always ends.
void DestroyAllWindows() {
    while (!S().toplevels.empty()) {
        Window* w = S().toplevels.back();
        HWND h = w->handle;
        DestroyWindow(h);
        if (IsWindow(h)) {
            // A window that refuses to go (its procedure recreated something odd): drop it by force.
            w->destroying = true;
            Release(w);
        }
    }
}

}  // namespace qsm::wm

// destroying makes a nested call return TRUE at once and keeps messages sent during teardown from
// starting a second one. keep holds the window until the end even if it is released along the way.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return FALSE;
    if (w->destroying) return TRUE;
    w->destroying = true;
    std::shared_ptr<Window> keep = Hold(hwnd);
    // Owned windows go first.
    if (!w->IsChild()) {
        // Owned windows are destroyed by handle collected beforehand, so the recursive destroys
        // can change toplevels safely.
        std::vector<HWND> owned;
        for (Window* o : S().toplevels)
            if (o->owner == w) owned.push_back(o->handle);
        for (HWND o : owned)
            DestroyWindow(o);
    }
    if (w->IsChild() && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
        Call(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
             reinterpret_cast<LPARAM>(hwnd));
    }
    // A visible window is hidden first; activation moves only if this is the active window.
    if (w->Visible()) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         (GetActiveWindow() == hwnd ? 0 : SWP_NOACTIVATE));
    }
    // Hiding runs procedures that may already have destroyed the window.
    if (!IsWindow(hwnd)) return TRUE;
    SendDestroy(w);
    Release(w);
    return TRUE;
}

// Handles not in the local map may belong to a window of another process.
BOOL IsWindow(HWND hwnd) {
    if (W(hwnd) != nullptr) return TRUE;
    return IsRemoteWindow(hwnd) ? RemoteIsWindow(hwnd) : FALSE;
}

// Ancestors only: a window is not its own child, and owners do not count.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = W(parent);
    Window* w = W(hwnd);
    if (p == nullptr || w == nullptr) return FALSE;
    for (w = w->IsChild() ? w->parent : nullptr; w != nullptr; w = w->IsChild() ? w->parent : nullptr)
        if (w == p) return TRUE;
    return FALSE;
}

// A top-level window reports its owner only when it has WS_POPUP.
HWND GetParent(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    if (w->IsChild()) return w->parent->handle;
    if ((w->style & WS_POPUP) && w->owner != nullptr) return w->owner->handle;
    return nullptr;
}

// GA_ROOTOWNER first climbs to the top-level window, then follows owners to the last one.
HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    switch (flags) {
        case GA_PARENT:
            return w->IsChild() ? w->parent->handle : GetDesktopWindow();
        case GA_ROOT:
            return TopLevel(w)->handle;
        case GA_ROOTOWNER: {
            Window* t = TopLevel(w);
            while (t->owner != nullptr)
                t = t->owner;
            return t->handle;
        }
        default:
            return nullptr;
    }
}

HWND GetDesktopWindow() {
    // The desktop is not a window of ours; a fixed handle stands for it.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));
}

// The loop starts at the new parent itself, so making a window its own parent also fails. The
// return value is the old parent, or the desktop handle when the window was top-level.
HWND SetParent(HWND child, HWND new_parent) {
    Window* w = W(child);
    Window* p = W(new_parent);
    if (w == nullptr || (new_parent != nullptr && p == nullptr)) return nullptr;
    for (Window* a = p; a != nullptr; a = a->IsChild() ? a->parent : nullptr)
        if (a == w) return nullptr;  // would make a loop
    HWND old = w->IsChild() ? w->parent->handle : GetDesktopWindow();
    bool visible = w->Visible();
    if (visible) ShowWindow(child, SW_HIDE);
    Unlink(w);
    if (p != nullptr) {
        // The backend drops its window only when a top-level window becomes a child.
        if (w->parent == nullptr) CurrentBackend().TopLevelDestroyed(child);
        w->parent = p;
        w->owner = nullptr;
        // The front of a children list is its top, so the moved child lands above its new
        // siblings.
        p->children.insert(p->children.begin(), w);
    } else {
        w->parent = nullptr;
        w->style &= ~WS_CHILD;
        InsertTopLevel(w, true);
        CurrentBackend().TopLevelCreated(child);
    }
    // SW_SHOWNA restores visibility without activating.
    if (visible) ShowWindow(child, SW_SHOWNA);
    return old;
}

// Siblings come from the list that holds the window, front first. So GW_HWNDNEXT is the window
// below it and GW_HWNDPREV the one above.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    if (cmd == GW_OWNER) return w->owner != nullptr ? w->owner->handle : nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    const std::vector<Window*>& list = w->IsChild() ? w->parent->children : S().toplevels;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end() || list.empty()) return nullptr;
    switch (cmd) {
        case GW_HWNDFIRST:
            return list.front()->handle;
        case GW_HWNDLAST:
            return list.back()->handle;
        case GW_HWNDNEXT:
            return (it + 1) == list.end() ? nullptr : (*(it + 1))->handle;
        case GW_HWNDPREV:
            return it == list.begin() ? nullptr : (*(it - 1))->handle;
        default:
            return nullptr;
    }
}

// A null handle asks for the topmost top-level window.
HWND GetTopWindow(HWND hwnd) {
    if (hwnd == nullptr) return S().toplevels.empty() ? nullptr : S().toplevels.front()->handle;
    return GetWindow(hwnd, GW_CHILD);
}

// The popup pointer may be stale, so it is used only if the map still maps its handle to it and it
// is visible and enabled; otherwise the top-level window itself is returned.
HWND GetLastActivePopup(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return IsRemoteWindow(hwnd) ? RemoteLastActivePopup(hwnd) : nullptr;
    Window* t = TopLevel(w);
    Window* p = t->last_active_popup;
    if (p != nullptr && W(p->handle) == p && p->Visible() && IsWindowEnabled(p->handle)) return p->handle;
    return t->handle;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    Window* p = W(parent);
    if (p == nullptr || proc == nullptr) return FALSE;
    std::vector<HWND> all;
    // Depth-first in preorder, each level in Z-order. Handles are collected before any callback
    // runs, so callbacks may destroy windows; destroyed ones are skipped.
    std::vector<Window*> stack(p->children.rbegin(), p->children.rend());
    while (!stack.empty()) {
        Window* c = stack.back();
        stack.pop_back();
        all.push_back(c->handle);
        stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
    }
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

// Top-level windows, top to bottom, collected before the callbacks run.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (proc == nullptr) return FALSE;
    std::vector<HWND> all;
    for (Window* w : S().toplevels)
        all.push_back(w->handle);
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

// Child windows are not enumerated, only top-level ones created on that thread's queue.
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
    if (proc == nullptr) return FALSE;
    std::vector<HWND> all;
    for (Window* w : S().toplevels)
        if (w->queue->thread_id == thread_id) all.push_back(w->handle);
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
    Window* w = W(hwnd);
    if (w == nullptr) return 0;
    // All windows here belong to this process, so the process ID is always getpid().
    if (process_id != nullptr) *process_id = static_cast<DWORD>(getpid());
    return w->queue->thread_id;
}

// ---- window longs ----

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = W(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT: {
            Window* p = w->IsChild() ? w->parent : w->owner;
            return p != nullptr ? reinterpret_cast<LONG_PTR>(p->handle) : 0;
        }
        case GWLP_ID:
            return w->IsChild() ? static_cast<LONG_PTR>(w->id) : reinterpret_cast<LONG_PTR>(w->menu);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        default:
            // When a full LONG_PTR does not fit, a trailing 4-byte LONG is read and sign-extended.
            // Example: with an 8-byte LONG_PTR and 12 extra bytes, index 8 reads a LONG.
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                LONG_PTR v;
                memcpy(&v, w->extra.data() + index, sizeof v);
                return v;
            }
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
                LONG v;
                memcpy(&v, w->extra.data() + index, sizeof v);
                return v;
            }
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = W(hwnd);
    if (w == nullptr) return 0;
    // The old value is read through the getter, so the return matches what GetWindowLongPtrA gave
    // before the change.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE:
            w->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            // Child windows ignore GWLP_HWNDPARENT. For a top-level window the owner becomes the
            // top-level ancestor of the given window, or none if the handle is unknown.
            if (!w->IsChild()) {
                Window* o = W(reinterpret_cast<HWND>(value));
                w->owner = o != nullptr ? TopLevel(o) : nullptr;
            }
            break;
        case GWLP_ID:
            if (w->IsChild())
                w->id = static_cast<UINT_PTR>(value);
            else
                w->menu = reinterpret_cast<HMENU>(value);
            break;
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            struct {
                DWORD old_style, new_style;
            } ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
            if (index == GWL_STYLE) {
                // The child bit cannot change here, and visibility changes do not show or hide.
                DWORD keep = WS_CHILD;
                // ss.new_style carries the requested value as passed, and the stored style keeps
                // its old WS_CHILD bit.
                w->style = (static_cast<DWORD>(value) & ~keep) | (w->style & keep);
            } else {
                w->ex_style = static_cast<DWORD>(value);
            }
            Call(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            break;
        }
        case GWLP_USERDATA:
            w->user_data = value;
            break;
        default:
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                memcpy(w->extra.data() + index, &value, sizeof value);
            } else if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
                LONG v = static_cast<LONG>(value);
                memcpy(w->extra.data() + index, &v, sizeof v);
            }
            break;
    }
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = W(hwnd);
    // Top-level windows report 0, since their ID slot holds a menu.
    return w != nullptr && w->IsChild() ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* d = W(dialog);
    if (d == nullptr) return nullptr;
    // Only direct children are searched, top first, and the first matching ID wins.
    for (Window* c : d->children)
        if (static_cast<int>(c->id) == id) return c->handle;
    return nullptr;
}

// ---- window text ----

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) return FALSE;
    // Goes through WM_SETTEXT so the window procedure decides how the text is stored.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    // The buffer is emptied first, so an unknown handle leaves an empty string.
    buf[0] = 0;
    if (!IsWindow(hwnd)) return 0;
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthA(HWND hwnd) {
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- properties and atoms ----

namespace {
// Property names are atoms: a name and its atom name one property, in any letter case.
std::string PropKey(LPCSTR name) {
    // An atom created from a name maps back to that lowercase name, so it and the name reach the
    // same property. An unknown atom gets a key of "#" followed by its number.
    if (IS_INTRESOURCE(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        State& s = S();
        std::lock_guard<std::mutex> lock(s.m);
        for (const auto& [key, entry] : s.atoms)
            if (entry.first == atom) return key;
        // gcc 12 reports the inlined string copy as overlapping; it is not (a known false report).
        QSM_GCC_FALSE_REPORT_BEGIN("-Wrestrict")
        return "#" + std::to_string(atom);
        QSM_GCC_FALSE_REPORT_END
    }
    // For example "MyProp" and "MYPROP" both give the key "myprop".
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}
}  // namespace

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    Window* w = W(hwnd);
    if (w == nullptr || name == nullptr) return FALSE;
    // Setting an existing name overwrites its value.
    w->props[PropKey(name)] = data;
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
    Window* w = W(hwnd);
    if (w == nullptr || name == nullptr) return nullptr;
    auto it = w->props.find(PropKey(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    Window* w = W(hwnd);
    if (w == nullptr || name == nullptr) return nullptr;
    auto it = w->props.find(PropKey(name));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// A repeated name only raises the count and returns the same atom. New atoms draw numbers from the
// same counter as class registration.
ATOM GlobalAddAtomA(LPCSTR name) {
    if (name == nullptr) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    auto it = s.atoms.find(key);
    if (it != s.atoms.end()) {
        it->second.second++;
        return it->second.first;
    }
    ATOM a = s.next_atom++;
    s.atoms[key] = {a, 1};
    return a;
}

// Unlike GlobalAddAtomA, this leaves the count unchanged, and an unknown name gives 0.
ATOM GlobalFindAtomA(LPCSTR name) {
    if (name == nullptr) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    auto it = s.atoms.find(key);
    return it == s.atoms.end() ? 0 : it->second.first;
}

// Returns 0 when the atom was found and the atom itself when not. The name is forgotten only when
// its count drops to zero.
ATOM GlobalDeleteAtom(ATOM atom) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto it = s.atoms.begin(); it != s.atoms.end(); ++it) {
        if (it->second.first == atom) {
            if (--it->second.second <= 0) s.atoms.erase(it);
            return 0;
        }
    }
    return atom;
}
