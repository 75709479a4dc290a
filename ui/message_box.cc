// Message boxes and window helpers.
#include "ui/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/wm/controls.h"

namespace {

bool HasFrame(HWND hwnd) {
    // WS_CAPTION is the border and dialog-frame bits together; either one alone is enough.
    return (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_CAPTION) != 0;
}

}  // namespace

HWND FindMessageBoxOwner(HWND window) {
    for (HWND w = window; w; w = GetParent(w))
        if (HasFrame(w)) return w;
    // Returns the starting window when no ancestor has a frame, and null for null.
    return window;
}

TWindow* FindMessageBoxOwner(TWindow* window) {
    for (TWindow* w = window; w; w = w->GetParentO()) {
        // Reads the live style from a created window, and the style it will be created with
        // otherwise.
        DWORD style =
            w->GetHandle() ? static_cast<DWORD>(GetWindowLongA(w->GetHandle(), GWL_STYLE)) : w->Attr.Style;
        if (style & WS_CAPTION) return w;
    }
    return window;
}

int MessageBoxPrintf(TWindow* owner, UINT flags, const char* caption, const char* format, va_list args) {
    // The whole text, however long: a path of a message may be as long as Linux allows.
    std::string text;
    if (format) {
        // The first vsnprintf uses up `args`, so the copy is what feeds the second pass.
        va_list again;
        va_copy(again, args);
        // A negative result (a format error) or zero leaves the text empty.
        const int length = std::vsnprintf(nullptr, 0, format, args);
        if (length > 0) {
            text.resize(static_cast<size_t>(length));
            // The size passed includes the terminator, which vsnprintf writes into the slot
            // std::string reserves after its last character.
            std::vsnprintf(text.data(), text.size() + 1, format, again);
        }
        va_end(again);
    }
    if (!owner) return MessageBoxExA(nullptr, text.c_str(), caption, flags | MB_TASKMODAL, 0);
    return FindMessageBoxOwner(owner)->MessageBox(text.c_str(), caption, flags);
}

int FormatMessageBox(TWindow* owner, UINT flags, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = MessageBoxPrintf(owner, flags, caption, format, args);
    va_end(args);
    return result;
}

int InfoBox(TWindow* owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = MessageBoxPrintf(owner, MB_OK | MB_ICONINFORMATION, "Information", format, args);
    va_end(args);
    return result;
}

int AppInfoBox(const char* format, ...) {
    TApplication* app = TApplication::Get();
    TWindow* main = app ? app->GetMainWindow() : nullptr;
    va_list args;
    va_start(args, format);
    int result = MessageBoxPrintf(main, MB_OK | MB_ICONINFORMATION, "Information", format, args);
    va_end(args);
    return result;
}

void CenterWindowOver(HWND window, HWND other, bool repaint) {
    RECT r, o;
    if (!GetWindowRect(window, &r) || !GetWindowRect(other, &o)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    // Only the left and top edges are clamped at 0; the right and bottom may go past the screen.
    int x = (o.left + o.right) / 2 - w / 2;
    int y = (o.top + o.bottom) / 2 - h / 2;
    MoveWindow(window, x < 0 ? 0 : x, y < 0 ? 0 : y, w, h, repaint);
}

void CenterWindowOnScreen(HWND window, bool repaint) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h,
               repaint);
}

void CenterWindow(TWindow& window, bool repaint) {
    CenterWindowOnScreen(window.GetHandle(), repaint);
}

void CenterOnScreenNoSize(TWindow& window) {
    RECT r;
    if (!GetWindowRect(window.GetHandle(), &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window.GetHandle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

namespace {

LRESULT HitAtCursor(HWND window) {
    POINT p;
    if (!window || !GetCursorPos(&p)) return HTNOWHERE;
    // The screen position is cut to 16-bit words, as WM_NCHITTEST expects. The function returns
    // HTNOWHERE without a window or when the cursor position cannot be read.
    return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

BOOL SetFontOf(HWND child, LPARAM font) {
    // An lParam of 0 sets the font without a redraw; returning TRUE keeps the enumeration going.
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), 0);
    return TRUE;
}

}  // namespace

bool IsCursorInClient(HWND window) {
    return HitAtCursor(window) == HTCLIENT;
}

bool IsCursorOnHScrollBar(HWND window) {
    return HitAtCursor(window) == HTHSCROLL;
}

void SetClassBackground(HWND window, HBRUSH brush) {
    // The background belongs to the class, so it changes for every window of that class.
    if (reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)) != brush)
        SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
}

void SetChildrenFont(HWND window) {
    // EnumChildWindows reaches the children of the children too.
    EnumChildWindows(window, SetFontOf, reinterpret_cast<LPARAM>(GetStockObject(ANSI_VAR_FONT)));
}
