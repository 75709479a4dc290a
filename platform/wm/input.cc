// Input routing: activation, focus, capture, the pointer and the keyboard, double clicks, cursors, the
// caret, dropped files, and the input that a display (or a test) reports.
#include <algorithm>
#include <cstring>

#include "platform/kernel/text.h"
#include "platform/wm/internal.h"

namespace qsm::wm {
// Routes reported pointer and keyboard input to windows and keeps the shared input state: the
// active, focus and capture windows, the key tables, the pointer position, the last press for
// double-click detection, and a single caret. The Input* functions first update State (pointer,
// keys), then find the target through HitWindow or the capture, focus or active window, and hand
// the message to PostInput. Two key tables are kept: keys changes as input is reported and backs
// GetAsyncKeyState and MouseKeyFlags, while msg_keys changes only through TrackKeyState, from the
// messages it is passed, and backs GetKeyState. Window procedures reached through Call or
// SendMessageA can destroy windows, so handles are checked again with W after such calls.
void RaiseTopLevel(Window* w);

namespace {

// Run through CallModalHook; empty until SetModalHook and again after ResetInputState.
ModalHook g_modal_hook;
// The mouse input reported now is made from touch input.
bool g_touch_mouse = false;

// The extra information posted with each mouse message: MI_WP_TOUCH while
// InputMouseFromTouch(true) is in effect, so the message carries the touch signature, else 0.
DWORD MouseExtra() {
    return g_touch_mouse ? static_cast<DWORD>(MI_WP_TOUCH) : 0;
}

// hide_count counts HideCaret calls not yet undone by ShowCaret; it starts at 1, so a new caret
// stays hidden until one ShowCaret, and the caret blinks only at 0. on says whether the caret is
// drawn now.
struct Caret {
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hide_count = 1;
    bool on = false;
} g_caret;

// Id of the system timer on the caret owner that drives the blink; StartBlink sets it, HideCaret
// and DestroyCaret kill it.
constexpr UINT_PTR kCaretTimer = 0xFFFF0001u;

// Builds the MK_* wParam of mouse messages from the reported key table, bit 0x80 of an entry
// meaning pressed.
WPARAM MouseKeyFlags() {
    const auto& k = S().keys;
    WPARAM f = 0;
    if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (k[VK_XBUTTON1] & 0x80) f |= MK_XBUTTON1;
    if (k[VK_XBUTTON2] & 0x80) f |= MK_XBUTTON2;
    if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Packs a point into an lParam as two 16-bit words; a negative coordinate keeps only its low 16
// bits, e.g. x = -1 becomes 0xFFFF.
LPARAM PackPoint(POINT p) {
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Half-open test: with a client origin of (10,20) and a client 100 wide, x = 109 is inside and x =
// 110 is not.
bool InClient(const Window* w, POINT screen) {
    POINT o = ClientOrigin(w);
    return screen.x >= o.x && screen.y >= o.y && screen.x < o.x + (w->client.right - w->client.left) &&
           screen.y < o.y + (w->client.bottom - w->client.top);
}

// Presents the caret rectangle, converted from the owner's client coordinates to its top-level
// window's: client origin (110,220), top level at (100,200), caret at (5,0) sized 2 by 16 gives
// (15,20,17,36). It changes no caret state; callers flip on around it.
void DrawCaretToggle() {
    Window* w = W(g_caret.owner);
    if (w == nullptr) return;
    Window* top = TopLevel(w);
    POINT o = ClientOrigin(w);
    POINT t = ScreenOrigin(top);
    RECT r{o.x - t.x + g_caret.pos.x, o.y - t.y + g_caret.pos.y, o.x - t.x + g_caret.pos.x + g_caret.width,
           o.y - t.y + g_caret.pos.y + g_caret.height};
    CurrentBackend().Present(top->handle, r);
}

// Blink timer callback; does nothing while the caret is hidden.
void CaretBlink(HWND, UINT, UINT_PTR, DWORD) {
    if (g_caret.hide_count > 0) return;
    g_caret.on = !g_caret.on;
    DrawCaretToggle();
}

// Begins the blink in the drawn phase, so a caret just shown or moved appears at once.
void StartBlink() {
    if (g_caret.owner == nullptr) return;
    g_caret.on = true;
    SetSystemTimer(g_caret.owner, kCaretTimer, GetCaretBlinkTime(), CaretBlink);
    DrawCaretToggle();
}

// The record an HDROP points to: the dropped paths and the drop point in the accepting window's
// client coordinates. InputDropFiles allocates it and DragFinish deletes it.
struct Drop {
    std::vector<std::string> files;
    POINT pt;
};

// The character of a key press when the caller gives none: letters follow Shift, Ctrl with a
// letter gives its control code ('C' gives 3), Ctrl with any other key gives 0, Shift with a digit
// takes the symbol at the digit's index (Shift+'2' gives '@'), and keys not listed give 0.
int DeriveChar(int vk) {
    const auto& k = S().keys;
    bool shift = (k[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (k[VK_CONTROL] & 0x80) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return vk - 'A' + 1;
        return shift ? vk : vk - 'A' + 'a';
    }
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    // Numpad digits give their digit whatever Shift says.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        case VK_ESCAPE:
            return 27;
        case VK_OEM_PLUS:
            return shift ? '+' : '=';
        case VK_OEM_MINUS:
            return shift ? '_' : '-';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_MULTIPLY:
            return '*';
        case VK_DIVIDE:
            return '/';
        case VK_DECIMAL:
            return '.';
        default:
            return 0;
    }
}

}  // namespace

namespace {

// The window under a point of w's rectangle: the topmost enabled visible child under it, searched in the
// same way, else w itself. A window that answers WM_NCHITTEST with HTTRANSPARENT (a group box, a plain
// static) lets the search go on to the siblings beneath it and then to its parent.
Window* HitIn(Window* w, POINT screen, LRESULT* hit) {
    if (InClient(w, screen)) {
        // Copied because window procedures reached by the nested WM_NCHITTEST calls can change the
        // list; W(c->handle) != c skips a child no longer registered under its handle.
        std::vector<Window*> children = w->children;
        for (Window* c : children) {
            if (W(c->handle) != c || !c->Visible() || (c->style & WS_DISABLED)) continue;
            RECT r = ScreenRect(c);
            if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom)
                continue;
            // A transparent child with nothing beneath it returns null, and the search goes on
            // with the next sibling.
            if (Window* found = HitIn(c, screen, hit)) return found;
        }
    }
    // Reached when the point is outside the client area or no child took it; the window's own
    // WM_NCHITTEST then gives the hit code.
    LRESULT h = Call(w, WM_NCHITTEST, 0, PackPoint(screen));
    if (h == HTTRANSPARENT) return nullptr;
    *hit = h;
    return w;
}

}  // namespace

// Tries the visible, non-minimized top-level windows in the order of S().toplevels, the first that
// takes the point winning; returns null with hit HTNOWHERE when none does. Disabled top levels are
// still found, and callers check WS_DISABLED themselves.
Window* HitWindow(POINT screen, LRESULT* hit) {
    *hit = HTNOWHERE;
    std::vector<Window*> tops = S().toplevels;
    for (Window* t : tops) {
        if (!t->Visible() || t->minimized) continue;
        RECT r = ScreenRect(t);
        if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom) continue;
        if (Window* w = HitIn(t, screen, hit)) return w;
    }
    return nullptr;
}

// Makes w's top-level window the active one. The old one gets WM_NCACTIVATE, WM_ACTIVATE with
// WA_INACTIVE and, when nothing takes over, WM_ACTIVATEAPP; the new one gets WM_ACTIVATEAPP if
// nothing was active, is raised and recorded as the last active popup of its owner chain's root,
// then gets WM_NCACTIVATE and WM_ACTIVATE with how. A disabled or hidden target changes nothing; a
// null w deactivates and drops focus.
void ActivateWindow(Window* w, int how) {
    State& s = S();
    if (w != nullptr) w = TopLevel(w);
    Window* old = W(s.active);
    if (old == w) {
        if (w != nullptr) RaiseTopLevel(w);
        return;
    }
    if (w != nullptr && ((w->style & WS_DISABLED) || !w->Visible())) return;
    HWND old_handle = old != nullptr ? old->handle : nullptr;
    HWND new_handle = w != nullptr ? w->handle : nullptr;
    // Set before any message goes out, so handlers calling GetActiveWindow already see the new
    // window.
    s.active = new_handle;
    if (old != nullptr) {
        Call(old, WM_NCACTIVATE, FALSE, 0);
        Call(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
             reinterpret_cast<LPARAM>(new_handle));
        if (w == nullptr) Call(old, WM_ACTIVATEAPP, FALSE, 0);
    }
    // A handler of the old window's messages may have destroyed the new one.
    if (w == nullptr || W(new_handle) == nullptr) {
        if (s.focus != nullptr) SetFocus(nullptr);
        return;
    }
    if (old == nullptr) Call(w, WM_ACTIVATEAPP, TRUE, 0);
    RaiseTopLevel(w);
    Window* root = w;
    while (root->owner != nullptr)
        root = root->owner;
    root->last_active_popup = w;
    // A handler of the messages sent above may have activated another window; that activation then
    // stands and w gets no activation messages.
    if (s.active != new_handle) return;
    Call(w, WM_NCACTIVATE, TRUE, 0);
    Call(w, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(how), w->minimized ? 1 : 0),
         reinterpret_cast<LPARAM>(old_handle));
    // Keyboard focus never stays in a window that is no longer active.
    if (s.active == new_handle && s.focus != nullptr && s.focus != new_handle &&
        !IsChild(new_handle, s.focus))
        SetFocus(nullptr);
}

namespace {

// The window that asked for WM_MOUSELEAVE (TrackMouseEvent), if any.
HWND g_leave_track = nullptr;

// The window whose client area the pointer is over, or null.
HWND ClientUnderPointer() {
    LRESULT hit = HTNOWHERE;
    Window* w = HitWindow(S().cursor, &hit);
    return w != nullptr && hit == HTCLIENT ? w->handle : nullptr;
}

// Posts WM_MOUSELEAVE and ends tracking once the pointer is not over the tracked window's client
// area, so tracking must be asked for again after each leave. Being over a child of the tracked
// window counts as leaving, since ClientUnderPointer returns the deepest window.
void CheckMouseLeave() {
    if (g_leave_track == nullptr || ClientUnderPointer() == g_leave_track) return;
    HWND h = g_leave_track;
    g_leave_track = nullptr;
    PostMessageA(h, WM_MOUSELEAVE, 0, 0);
}

}  // namespace

// Drops the input state's references to w: leave tracking, capture (released with its
// notification), focus and activation (cleared without messages), the double-click record and the
// caret, which is marked hidden.
void ForgetWindow(Window* w) {
    State& s = S();
    HWND h = w->handle;
    if (g_leave_track == h) g_leave_track = nullptr;
    if (s.capture == h) ReleaseCapture();
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.last_click_hwnd == h) s.last_click_hwnd = nullptr;
    if (g_caret.owner == h) {
        g_caret.owner = nullptr;
        g_caret.hide_count = 1;
    }
}

void SetModalHook(ModalHook hook) {
    g_modal_hook = std::move(hook);
}
// Calls a copy so the hook may replace or clear itself through SetModalHook while it runs.
void CallModalHook(HWND hwnd) {
    if (g_modal_hook) {
        ModalHook copy = g_modal_hook;
        copy(hwnd);
    }
}

// Records the pointer position, posts any due WM_MOUSELEAVE, then targets the capture window or,
// with no capture, the window under the pointer, which first gets WM_SETCURSOR; in a disabled top
// level the hit becomes HTERROR and no move is posted. With capture the hit stays HTCLIENT, so the
// capture window gets WM_MOUSEMOVE in its client coordinates even when the pointer is outside it.
void InputMouseMove(int x, int y) {
    State& s = S();
    s.cursor = POINT{x, y};
    CheckMouseLeave();
    LRESULT hit = HTCLIENT;
    Window* w = W(s.capture);
    if (w == nullptr) w = HitWindow(s.cursor, &hit);
    if (w == nullptr) return;
    if (s.capture == nullptr) {
        Window* top = TopLevel(w);
        if (top->style & WS_DISABLED) hit = HTERROR;
        Call(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->handle),
             MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
        // The WM_SETCURSOR handler may have destroyed w.
        if (hit == HTERROR || W(w->handle) == nullptr) return;
    }
    if (hit == HTCLIENT) {
        POINT p = s.cursor;
        ScreenToClient(w->handle, &p);
        PostInput(w, WM_MOUSEMOVE, MouseKeyFlags(), PackPoint(p), MouseExtra());
    } else {
        // Nonclient moves carry the hit code in wParam and screen, not client, coordinates.
        PostInput(w, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PackPoint(s.cursor), MouseExtra());
    }
}

}  // namespace qsm::wm

// Only TME_LEAVE is handled: one window is tracked at a time, a new request replaces the old, and
// TME_CANCEL ends tracking only for the window it names. The check after arming posts
// WM_MOUSELEAVE at once if the pointer is already outside the window's client area.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    using namespace qsm::wm;
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        if (g_leave_track == track->hwndTrack) g_leave_track = nullptr;
        return TRUE;
    }
    if (W(track->hwndTrack) == nullptr) return FALSE;
    g_leave_track = track->hwndTrack;
    CheckMouseLeave();
    return TRUE;
}

namespace qsm::wm {

// Reports a button change; button 0 to 4 is left, right, middle, X1, X2, and other values are
// clamped into that range. The key table changes first; a press with no capture may then bring a
// modal window forward instead, activate through WM_MOUSEACTIVATE and send WM_SETCURSOR, and
// becomes a double click when it repeats the last press closely enough.
void InputMouseButton(int button, bool down) {
    State& s = S();
    static const int kVk[5] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    static const UINT kDown[5] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN,
                                  WM_XBUTTONDOWN};
    button = std::clamp(button, 0, 4);
    if (down) {
        s.keys[kVk[button]] |= 0x80;
        s.lone_alt = false;
    } else {
        s.keys[kVk[button]] &= static_cast<BYTE>(~0x80);
    }
    // Each up message follows its down message, e.g. WM_LBUTTONDOWN + 1 is WM_LBUTTONUP; X1 and X2
    // share WM_XBUTTONDOWN and WM_XBUTTONUP.
    UINT msg = kDown[button] + (down ? 0 : 1);
    LRESULT hit = HTCLIENT;
    Window* w = W(s.capture);
    if (w == nullptr) w = HitWindow(s.cursor, &hit);
    if (w == nullptr) return;
    HWND h = w->handle;
    if (down && s.capture == nullptr) {
        Window* top = TopLevel(w);
        if (top->style & WS_DISABLED) {
            // A window under a modal one: the modal window comes forward instead.
            MessageBeep(0);
            Window* root = top;
            while (root->owner != nullptr)
                root = root->owner;
            HWND popup = GetLastActivePopup(root->handle);
            if (popup != nullptr && popup != top->handle) SetActiveWindow(popup);
            return;
        }
        // MA_ACTIVATE, MA_ACTIVATEANDEAT and a 0 answer activate the top level with
        // WA_CLICKACTIVE; both EAT answers drop the click. WS_EX_NOACTIVATE windows skip the
        // question.
        if (s.active != top->handle && !(top->ex_style & WS_EX_NOACTIVATE)) {
            LRESULT r = SendMessageA(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                                     MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(msg)));
            if (W(h) == nullptr) return;
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0) ActivateWindow(top, WA_CLICKACTIVE);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
            if (W(h) == nullptr) return;
        }
        Call(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
             MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(msg)));
        if (W(h) == nullptr) return;
    }
    if (down) {
        DWORD now = Now();
        // Needs the same window and button message as the last recorded press, within
        // GetDoubleClickTime of it by Now(), and within half the SM_CXDOUBLECLK by SM_CYDOUBLECLK
        // box: with a box 4 wide, 2 pixels off counts and 3 does not.
        bool dbl = s.last_click_hwnd == h && s.last_click_msg == msg &&
                   now - s.last_click_time <= GetDoubleClickTime() &&
                   std::abs(s.cursor.x - s.last_click_pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(s.cursor.y - s.last_click_pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // Client-area double clicks need CS_DBLCLKS on the class; nonclient ones need nothing.
        bool allow = hit != HTCLIENT || (w->cls->style & CS_DBLCLKS);
        if (dbl && allow) {
            msg += 2;  // the double-click message of the same button
            // Clearing the record makes a third quick press a single click that starts a new pair.
            s.last_click_hwnd = nullptr;
        } else {
            s.last_click_hwnd = h;
            s.last_click_msg = msg;
            s.last_click_time = now;
            s.last_click_pt = s.cursor;
        }
    }
    if (hit == HTCLIENT) {
        POINT p = s.cursor;
        ScreenToClient(h, &p);
        WPARAM wp = MouseKeyFlags();
        // X buttons name themselves in the high word of wParam.
        if (button >= 3) wp |= static_cast<WPARAM>(button == 3 ? XBUTTON1 : XBUTTON2) << 16;
        PostInput(w, msg, wp, PackPoint(p), MouseExtra());
    } else if (button < 3) {
        PostInput(w, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PackPoint(s.cursor),
                  MouseExtra());
    }
}

void InputMouseFromTouch(bool touch) {
    g_touch_mouse = touch;
}

// Goes to the focus window, else the active window, not the one under the pointer; the delta sits
// in the high word of wParam as 16 bits, e.g. -120 becomes 0xFF88, and the point stays in screen
// coordinates.
void InputMouseWheel(int delta) {
    State& s = S();
    Window* w = W(s.focus);
    if (w == nullptr) w = W(s.active);
    if (w == nullptr) return;
    PostInput(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(delta)),
              PackPoint(s.cursor));
}

// Reports a key press or release; vk is cut to its low byte, and left or right Shift and Control
// also drive VK_SHIFT and VK_CONTROL. A ch below 0 asks DeriveChar on presses; the character
// travels as the message's extra information.
void InputKey(int vk, bool down, int ch) {
    State& s = S();
    vk &= 0xFF;
    bool was_down = (s.keys[vk] & 0x80) != 0;
    auto set = [&](int k, bool d) {
        if (d) {
            // The toggle bit flips only on the change to pressed, so repeated presses leave it.
            if (!(s.keys[k] & 0x80)) s.keys[k] ^= 0x01;
            s.keys[k] |= 0x80;
        } else {
            s.keys[k] &= static_cast<BYTE>(~0x80);
        }
    };
    set(vk, down);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
    Window* w = W(s.focus);
    bool alt = (s.keys[VK_MENU] & 0x80) != 0;
    // With Alt held, or for F10 or Alt itself, the key is a system key.
    bool sys = alt || vk == VK_F10 || vk == VK_MENU;
    if (w == nullptr) {
        w = W(s.active);
        sys = true;  // keys with no focus window go to the active window as system keys
    }
    if (w == nullptr) return;
    if (ch < 0) ch = down ? DeriveChar(vk) : 0;
    // Repeat count 1, the virtual key in bits 16 to 23, bit 29 for Alt held, bit 30 when already
    // down, bit 31 on release.
    LPARAM lp = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
    if (alt) lp |= 1 << 29;
    // Alt pressed and released with no other key nor a mouse button between: its release says so.
    if (vk == VK_MENU && down && !was_down) {
        s.lone_alt = true;
    } else if (vk == VK_MENU && !down) {
        if (s.lone_alt) lp |= kLoneAltRelease;
        s.lone_alt = false;
    } else if (down) {
        s.lone_alt = false;
    }
    if (was_down) lp |= 1 << 30;
    if (!down) lp |= static_cast<LPARAM>(1u << 31);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Only the low byte of ch travels with the message.
    PostInput(w, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<DWORD>(lp)),
              down ? static_cast<DWORD>(ch & 0xFF) : 0);
}

// Cancels a pending lone Alt, so its release no longer carries kLoneAltRelease.
void InputPointerTaken() {
    S().lone_alt = false;
}

void InputText(const char* text) {
    State& s = S();
    // Without a focus the active window takes the text, as it takes the keys.
    Window* w = W(s.focus) != nullptr ? W(s.focus) : W(s.active);
    if (w == nullptr || text == nullptr) return;
    // One WM_CHAR per character, carrying its code point.
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        size_t length = 1;
        // length starts at 1, so the loop still advances if DecodeUtf8 leaves it unset.
        const uint32_t cp = qsm::DecodeUtf8(text + i, n - i, &length);
        // Unlike InputKey, the whole code point goes in wParam; lParam is a repeat count of 1.
        PostInput(w, WM_CHAR, cp, 1);
        i += length;
    }
}

// Walks up from hwnd through child windows to the first that accepts files, stopping at a top
// level, and maps the point into its client coordinates. The window gets a heap Drop as the HDROP
// in wParam, to be freed with DragFinish; if posting fails it is deleted here. An empty path list
// posts nothing.
void InputDropFiles(HWND hwnd, POINT client_pt, const std::vector<std::string>& paths) {
    Window* w = W(hwnd);
    while (w != nullptr && !(w->ex_style & WS_EX_ACCEPTFILES))
        w = w->IsChild() ? w->parent : nullptr;
    if (w == nullptr || paths.empty()) return;
    POINT p = client_pt;
    MapWindowPoints(hwnd, w->handle, &p, 1);
    auto* drop = new Drop{paths, p};
    if (!PostMessageA(w->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) delete drop;
}

void InputClose(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return;
    if (w->style & WS_DISABLED) {
        // A window a modal one disabled takes no input, a close request neither: the modal window comes
        // forward instead, as for a click.
        MessageBeep(0);
        Window* root = w;
        while (root->owner != nullptr)
            root = root->owner;
        HWND popup = GetLastActivePopup(root->handle);
        if (popup != nullptr && popup != hwnd) SetActiveWindow(popup);
        return;
    }
    // An enabled window gets the close as a posted SC_CLOSE system command.
    PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Two calls within the double-click time and box give a double click on the second press.
void Click(int x, int y, int button) {
    InputMouseMove(x, y);
    InputMouseButton(button, true);
    InputMouseButton(button, false);
}

// ch applies to the press only; the release carries no character.
void PressKey(int vk, int ch) {
    InputKey(vk, true, ch);
    InputKey(vk, false, 0);
}

// False with no caret; otherwise fills each non-null out pointer with the owner, the rectangle in
// the owner's client coordinates, and whether the caret is drawn now, which needs both a shown
// caret and the on phase.
bool GetCaretState(HWND* owner, RECT* client_rect, bool* on) {
    if (g_caret.owner == nullptr) return false;
    if (owner != nullptr) *owner = g_caret.owner;
    if (client_rect != nullptr)
        *client_rect =
            RECT{g_caret.pos.x, g_caret.pos.y, g_caret.pos.x + g_caret.width, g_caret.pos.y + g_caret.height};
    if (on != nullptr) *on = g_caret.hide_count <= 0 && g_caret.on;
    return true;
}

// Updates msg_keys from one message: key messages as InputKey updates keys, toggle bit included,
// and the button down, double-click and up messages in the cases below.
void TrackKeyState(const MSG& m) {
    auto& keys = S().msg_keys;
    auto set = [&](size_t k, bool down) {
        if (down) {
            if (!(keys[k] & 0x80)) keys[k] ^= 0x01;
            keys[k] |= 0x80;
        } else {
            keys[k] &= static_cast<BYTE>(~0x80);
        }
    };
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
            size_t vk = m.wParam & 0xFF;
            // The first press of Alt (not a repeat) ends the swallowing of an Alt release.
            if (down && vk == VK_MENU && !(m.lParam & (1 << 30))) S().swallow_alt_release = false;
            set(vk, down);
            if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
            if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            set(VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            set(VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
            set(VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            set(VK_RBUTTON, false);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            set(VK_MBUTTON, true);
            break;
        case WM_MBUTTONUP:
            set(VK_MBUTTON, false);
            break;
        default:
            break;
    }
}

// Puts back a fresh, owner-less Caret and clears the modal hook; no timer is killed and nothing is
// redrawn.
void ResetInputState() {
    g_caret = Caret{};
    g_modal_hook = nullptr;
}

}  // namespace qsm::wm

using namespace qsm::wm;

// Null clears focus and sends WM_KILLFOCUS to the old window. Otherwise an inactive target's top
// level is activated first, which may move focus, so old is read again; WM_SETFOCUS is skipped if
// a WM_KILLFOCUS handler moved focus or destroyed the target. Returns the previous focus, or null
// on failure.
HWND SetFocus(HWND hwnd) {
    State& s = S();
    HWND old = s.focus;
    if (hwnd == nullptr) {
        s.focus = nullptr;
        if (Window* o = W(old)) Call(o, WM_KILLFOCUS, 0, 0);
        return old;
    }
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    Window* top = TopLevel(w);
    if (s.active != top->handle) {
        ActivateWindow(top, WA_ACTIVE);
        if (s.active != top->handle || W(hwnd) == nullptr) return nullptr;
        old = s.focus;
    }
    if (old == hwnd) return old;
    s.focus = hwnd;
    if (Window* o = W(old)) Call(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (s.focus == hwnd && W(hwnd) != nullptr) Call(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

// Hides a stored handle whose window is gone; GetActiveWindow and GetCapture do the same.
HWND GetFocus() {
    return W(S().focus) != nullptr ? S().focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = S().active;
    Window* w = W(hwnd);
    if (hwnd != nullptr && w == nullptr) return nullptr;
    ActivateWindow(w, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return W(S().active) != nullptr ? S().active : nullptr;
}
// Windows for which IsRemoteWindow holds go through RemoteSetForeground; otherwise succeeds if
// some window was active before or the target is active now.
BOOL SetForegroundWindow(HWND hwnd) {
    if (IsRemoteWindow(hwnd)) return RemoteSetForeground(hwnd);
    return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
}
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

// Returns whether the window was disabled before. Disabling sends WM_CANCELMODE first, then takes
// focus and capture from the window and its children and sends WM_ENABLE FALSE; enabling clears
// the style and sends WM_ENABLE TRUE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = W(hwnd);
    if (w == nullptr) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        Call(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        Call(w, WM_CANCELMODE, 0, 0);
        w->style |= WS_DISABLED;
        HWND f = GetFocus();
        if (f == hwnd || IsChild(hwnd, f)) SetFocus(nullptr);
        if (S().capture == hwnd || IsChild(hwnd, S().capture)) ReleaseCapture();
        Call(w, WM_ENABLE, FALSE, 0);
    }
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = W(hwnd);
    return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// An unknown handle leaves capture as it is and returns it. A change notifies the previous window
// with WM_CAPTURECHANGED and tells the backend; setting the same window again does neither.
HWND SetCapture(HWND hwnd) {
    State& s = S();
    HWND old = s.capture;
    Window* w = W(hwnd);
    if (w == nullptr) return old;
    s.capture = hwnd;
    if (old != hwnd) {
        if (Window* o = W(old)) Call(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
        CurrentBackend().CaptureChanged(true);
    }
    return old;
}

// The backend hears before the window, the reverse of SetCapture's order.
BOOL ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (old != nullptr) {
        CurrentBackend().CaptureChanged(false);
        if (Window* o = W(old)) Call(o, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    return W(S().capture) != nullptr ? S().capture : nullptr;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (pt == nullptr) return FALSE;
    *pt = S().cursor;
    return TRUE;
}

// Only moves the recorded position: no mouse message and no leave check, which InputMouseMove
// does.
BOOL SetCursorPos(int x, int y) {
    S().cursor = POINT{x, y};
    return TRUE;
}

// 0x8000 when pressed plus 1 when toggled, e.g. an entry of 0x81 gives 0x8001, negative as a
// SHORT.
SHORT GetKeyState(int vk) {
    BYTE k = S().msg_keys[static_cast<size_t>(vk & 0xFF)];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// Reads keys, which changes as input is reported; the toggle bit is not reported.
SHORT GetAsyncKeyState(int vk) {
    return static_cast<SHORT>((S().keys[static_cast<size_t>(vk & 0xFF)] & 0x80) ? 0x8000 : 0);
}

BOOL MessageBeep(UINT) {
    CurrentBackend().Beep();
    return TRUE;
}

// Makes handles without loading anything: an integer id becomes 0x20000 | id, plus 0x40000 when a
// module is given, e.g. id 100 gives 0x20064, or 0x60064 with a module. A string name needs a
// module and gets 0x80000 plus the count of names seen before; the map is keyed by name alone, so
// the same name returns the same handle.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) return nullptr;
    if (instance == nullptr && !IS_INTRESOURCE(name)) return nullptr;
    // System cursors are fixed handles made from their ids; a module's cursors get handles from their names.
    if (IS_INTRESOURCE(name)) {
        auto h =
            reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x20000u | reinterpret_cast<uintptr_t>(name)) |
                                      (instance != nullptr ? 0x40000u : 0u));
        if (instance != nullptr) RememberCursorImage(h, instance, name);
        return h;
    }
    static std::map<std::string, HCURSOR>* named = new std::map<std::string, HCURSOR>();
    auto it = named->find(name);
    if (it != named->end()) return it->second;
    HCURSOR h = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x80000u + named->size()));
    (*named)[name] = h;
    RememberCursorImage(h, instance, name);
    return h;
}

// Icons share LoadCursorA's handles, so an icon and a cursor of the same id and module get the
// same handle; the image is also recorded as an icon.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    auto icon = reinterpret_cast<HICON>(LoadCursorA(instance == nullptr ? nullptr : instance, name));
    if (icon != nullptr && instance != nullptr) RememberIconImage(icon, instance, name);
    return icon;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = S().current_cursor;
    S().current_cursor = cursor;
    if (old != cursor) CurrentBackend().CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    return S().current_cursor;
}

// A counter that ResetForTests sets to 0; returns its value after the change.
int ShowCursor(BOOL show) {
    S().cursor_shown += show ? 1 : -1;
    return S().cursor_shown;
}

BOOL DestroyCursor(HCURSOR) {
    return TRUE;
}
BOOL DestroyIcon(HICON) {
    return TRUE;
}

// Replaces any existing caret, even another window's; a width or height of 0 or less takes the
// border metric. The new caret starts hidden at (0,0).
BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (W(hwnd) == nullptr) return FALSE;
    DestroyCaret();
    g_caret.owner = hwnd;
    g_caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    g_caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    g_caret.hide_count = 1;
    g_caret.pos = POINT{0, 0};
    return TRUE;
}

// A drawn caret is erased by one more toggle before its owner is forgotten, since DrawCaretToggle
// needs the owner.
BOOL DestroyCaret() {
    if (g_caret.owner == nullptr) return FALSE;
    HWND owner = g_caret.owner;
    bool was_on = g_caret.hide_count <= 0 && g_caret.on;
    KillSystemTimer(owner, kCaretTimer);
    g_caret.hide_count = 1;
    if (was_on) DrawCaretToggle();
    g_caret.owner = nullptr;
    return TRUE;
}

// Undoes one HideCaret; the call that brings the count to 0 starts the blink, and calls at 0 do
// nothing. A null hwnd means the current owner.
BOOL ShowCaret(HWND hwnd) {
    if (g_caret.owner == nullptr || (hwnd != nullptr && hwnd != g_caret.owner)) return FALSE;
    if (g_caret.hide_count > 0 && --g_caret.hide_count == 0) StartBlink();
    return TRUE;
}

// Calls nest: only the first stops the blink and erases a drawn caret, and each needs its own
// ShowCaret.
BOOL HideCaret(HWND hwnd) {
    if (g_caret.owner == nullptr || (hwnd != nullptr && hwnd != g_caret.owner)) return FALSE;
    if (g_caret.hide_count++ == 0) {
        KillSystemTimer(g_caret.owner, kCaretTimer);
        if (g_caret.on) DrawCaretToggle();
        g_caret.on = false;
    }
    return TRUE;
}

// Erases the caret at its old place, then, if shown, draws it at the new one and restarts the
// blink.
BOOL SetCaretPos(int x, int y) {
    if (g_caret.owner == nullptr) return FALSE;
    if (g_caret.on) DrawCaretToggle();
    g_caret.pos = POINT{x, y};
    if (g_caret.hide_count <= 0) StartBlink();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
    if (pt == nullptr || g_caret.owner == nullptr) return FALSE;
    *pt = g_caret.pos;
    return TRUE;
}

// A fixed interval in milliseconds for each phase of the blink.
UINT GetCaretBlinkTime() {
    return 530;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    Window* w = W(hwnd);
    if (w == nullptr) return;
    if (accept)
        w->ex_style |= WS_EX_ACCEPTFILES;
    else
        w->ex_style &= ~WS_EX_ACCEPTFILES;
}

// Index 0xFFFFFFFF returns the file count and a null buf a path's length without terminator;
// otherwise copies at most size - 1 bytes plus a terminator and returns the bytes copied, e.g. a
// 10-byte path into size 8 gives 7. An out-of-range index or size 0 returns 0.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size) {
    auto* d = reinterpret_cast<Drop*>(drop);
    if (d == nullptr) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->files.size());
    if (index >= d->files.size()) return 0;
    const std::string& f = d->files[index];
    if (buf == nullptr) return static_cast<UINT>(f.size());
    if (size == 0) return 0;
    size_t n = std::min<size_t>(f.size(), size - 1);
    memcpy(buf, f.data(), n);
    buf[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
    auto* d = reinterpret_cast<Drop*>(drop);
    if (d == nullptr || pt == nullptr) return FALSE;
    *pt = d->pt;
    return TRUE;
}

// Frees the record from InputDropFiles; the HDROP must not be used afterwards.
void DragFinish(HDROP drop) {
    delete reinterpret_cast<Drop*>(drop);
}
