// Default window behaviour: DefWindowProcA, the non-client area (frames, caption, scroll bars, hit codes),
// moving and sizing by the frame, system metrics and system colours.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/gdi_surface.h"
#include "platform/wm/internal.h"

namespace qsm::wm {

namespace {

// Initial system colours, one per colour index from 0 to 30. FillDefaultColors copies them into
// the state's table. GetSysColor and SetSysColors bound every index by the same count of 31.
constexpr COLORREF kDefaultColors[31] = {
    RGB(0xC0, 0xC0, 0xC0), RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0x80), RGB(0x80, 0x80, 0x80),
    RGB(0xC0, 0xC0, 0xC0), RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x00),
    RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0xC0, 0xC0, 0xC0), RGB(0xC0, 0xC0, 0xC0),
    RGB(0x80, 0x80, 0x80), RGB(0x00, 0x00, 0x80), RGB(0xFF, 0xFF, 0xFF), RGB(0xC0, 0xC0, 0xC0),
    RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80), RGB(0x00, 0x00, 0x00), RGB(0xC0, 0xC0, 0xC0),
    RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0x00), RGB(0xDF, 0xDF, 0xDF), RGB(0x00, 0x00, 0x00),
    RGB(0xFF, 0xFF, 0xE1), RGB(0xB5, 0xB5, 0xB5), RGB(0x00, 0x00, 0xFF), RGB(0x10, 0x84, 0xD0),
    RGB(0xB5, 0xB5, 0xB5), RGB(0x00, 0x00, 0x80), RGB(0xC0, 0xC0, 0xC0)};

// WS_CAPTION is two style bits, and both must be set. A window with only one of them has no
// caption.
bool HasCaption(const Window* w) {
    return (w->style & WS_CAPTION) == WS_CAPTION;
}
bool HasMenuBar(const Window* w) {
    return !(w->style & WS_CHILD) && w->menu != nullptr;
}

// The first matching style decides the width. A sizing border wins over a dialog frame, which wins
// over a plain border. No frame style gives 0, and the one value is used for all four sides.
int FrameWidth(const Window* w) {
    if (w->style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((w->style & WS_DLGFRAME) || (w->ex_style & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (w->style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// Tool windows get the small caption height. A window without both caption bits gets 0.
int CaptionHeight(const Window* w) {
    if (!HasCaption(w)) return 0;
    return (w->ex_style & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                            : GetSystemMetrics(SM_CYCAPTION);
}

// A client edge and a static edge add up when both are set. DefaultNcCalc applies the sum on all
// four sides.
int EdgeWidth(const Window* w) {
    int e = 0;
    if (w->ex_style & WS_EX_CLIENTEDGE) e += GetSystemMetrics(SM_CXEDGE);
    if (w->ex_style & WS_EX_STATICEDGE) e += GetSystemMetrics(SM_CXBORDER);
    return e;
}

// The application command a media or browser key gives; 0 for other keys.
int AppCommandOfKey(WPARAM vk) {
    switch (vk) {
        case VK_BROWSER_BACK:
            return APPCOMMAND_BROWSER_BACKWARD;
        case VK_BROWSER_FORWARD:
            return APPCOMMAND_BROWSER_FORWARD;
        case VK_BROWSER_HOME:
            return APPCOMMAND_BROWSER_HOME;
        case VK_MEDIA_NEXT_TRACK:
            return APPCOMMAND_MEDIA_NEXTTRACK;
        case VK_MEDIA_PREV_TRACK:
            return APPCOMMAND_MEDIA_PREVIOUSTRACK;
        case VK_MEDIA_STOP:
            return APPCOMMAND_MEDIA_STOP;
        case VK_MEDIA_PLAY_PAUSE:
            return APPCOMMAND_MEDIA_PLAY_PAUSE;
        default:
            return 0;
    }
}

}  // namespace

// desktop_frame is cleared first, so a refusal from the backend leaves zero insets. A child is
// never desktop-framed, and the backend is not asked about it.
void DecideDesktopFrame(Window* w) {
    w->desktop_frame = RECT{};
    w->desktop_framed =
        !(w->style & WS_CHILD) && CurrentBackend().DesktopFrame(w->style, w->ex_style, &w->desktop_frame);
}

// For a desktop-framed window these are the insets the backend gave. Otherwise they are the frame
// width on every side plus the caption on top. At 96 dpi, a window with a caption and a sizing
// border gets {4, 23, 4, 4}.
RECT FrameInsets(const Window* w) {
    if (w->desktop_framed) return w->desktop_frame;
    int f = FrameWidth(w);
    return RECT{f, f + CaptionHeight(w), f, f};
}

// Turns a window rectangle into its client rectangle by removing, in order, the frame insets, the
// menu bar, the edges and the scroll bars. Example at 96 dpi with a caption, sizing border, menu
// and vertical scroll bar: window 0,0,300,200 first becomes 4,23,296,196. The menu then moves the
// top to 42, and the scroll bar moves the right edge to 280.
RECT DefaultNcCalc(const Window* w, RECT r) {
    RECT in = FrameInsets(w);
    r.left += in.left;
    r.top += in.top;
    r.right -= in.right;
    r.bottom -= in.bottom;
    if (HasMenuBar(w)) r.top += GetSystemMetrics(SM_CYMENU);
    int e = EdgeWidth(w);
    InflateRect(&r, -e, -e);
    if (w->style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window too small for its frame gets an empty client rectangle rather than a negative width
    // or height.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// Rectangles of the non-client parts, in window coordinates.
struct NcLayout {
    // A part the window does not have stays an empty rectangle, which PtInRect never matches.
    RECT caption{}, close{}, sysmenu{}, menubar{}, vscroll{}, hscroll{}, grip{};
};

// Builds each part's rectangle in window coordinates from the style, the frame insets and
// w->client. The client rectangle must therefore be current before this is called.
static NcLayout Layout(const Window* w) {
    NcLayout l;
    int width = w->rect.right - w->rect.left;
    RECT in = FrameInsets(w);
    int f = in.left;
    int top = in.top;
    // The desktop draws the caption of a window it frames.
    if (int ch = w->desktop_framed ? 0 : CaptionHeight(w)) {
        // Example at 96 dpi with f = 4, ch = 19 and width 300: the caption is 4,4,296,22 and the
        // button side bs is 15. The close box is then 279,6,294,21, and the system menu box is
        // 4,4,22,22.
        l.caption = RECT{f, f, width - f, f + ch - 1};
        if (w->style & WS_SYSMENU) {
            int bs = ch - 4;
            l.close = RECT{l.caption.right - bs - 2, l.caption.top + 2, l.caption.right - 2,
                           l.caption.top + 2 + bs};
            if (!(w->ex_style & WS_EX_TOOLWINDOW)) l.sysmenu = RECT{f, f, f + ch - 1, f + ch - 1};
        }
    }
    if (HasMenuBar(w)) {
        // The menu bar starts at the top inset, right below the caption, and spans between the
        // left and right insets.
        l.menubar = RECT{f, top, width - in.right, top + GetSystemMetrics(SM_CYMENU)};
    }
    // Scroll bars sit just outside the client rectangle, which DefaultNcCalc already shrank by
    // their size. The grip fills the corner where both bars meet.
    const RECT& c = w->client;
    if (w->style & WS_VSCROLL)
        l.vscroll = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (w->style & WS_HSCROLL)
        l.hscroll = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL))
        l.grip = RECT{l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom};
    return l;
}

// Gives one scroll bar's whole rectangle in window coordinates. Any bar other than SB_VERT gives
// the horizontal one, and a bar the window lacks gives an empty rectangle.
void ScrollBarRects(const Window* w, int bar, RECT* whole) {
    NcLayout l = Layout(w);
    *whole = bar == SB_VERT ? l.vscroll : l.hscroll;
}

// Codes are tested from the inside out: client area, scroll bars and grip, menu bar, then the
// close box before the caption that contains it. The system menu, the caption and finally the
// frame follow. A point outside the window is HTNOWHERE.
LRESULT DefaultNcHitTest(Window* w, POINT screen) {
    RECT wr = ScreenRect(w);
    if (!PtInRect(&wr, screen)) return HTNOWHERE;
    // p is in window coordinates, the same space as w->client and the layout rectangles.
    POINT p{screen.x - wr.left, screen.y - wr.top};
    if (PtInRect(&w->client, p)) return HTCLIENT;
    NcLayout l = Layout(w);
    if (PtInRect(&l.vscroll, p)) return HTVSCROLL;
    if (PtInRect(&l.hscroll, p)) return HTHSCROLL;
    // The grip sizes from the bottom-right corner only when the window has a sizing border.
    if (PtInRect(&l.grip, p)) return (w->style & WS_THICKFRAME) ? HTBOTTOMRIGHT : HTSIZE;
    if (PtInRect(&l.menubar, p)) return HTMENU;
    if (PtInRect(&l.close, p)) return HTCLOSE;
    if (PtInRect(&l.sysmenu, p)) return HTSYSMENU;
    if (PtInRect(&l.caption, p)) return HTCAPTION;
    // What the desktop's frame covers: its caption and its edges.
    if (w->desktop_framed) return p.y < w->desktop_frame.top ? HTCAPTION : HTBORDER;
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    // Each sizing side is SM_CXFRAME thick, and a corner reaches SM_CYCAPTION along both adjoining
    // sides. Example at 96 dpi with width 300: point 2,10 is on the left side within 19 of the top
    // and gives HTTOPLEFT. Point 2,50 gives HTLEFT, and 150,1 gives HTTOP.
    if (w->style & WS_THICKFRAME) {
        int f = GetSystemMetrics(SM_CXFRAME);
        int corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = p.x < f, right = p.x >= width - f, top = p.y < f, bottom = p.y >= height - f;
        bool near_left = p.x < corner, near_right = p.x >= width - corner;
        bool near_top = p.y < corner, near_bottom = p.y >= height - corner;
        if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
        if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
        if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
        if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // Any other non-client point, such as a thin border or an edge, is HTBORDER.
    return HTBORDER;
}

// Moves or sizes a top-level window with the pointer until the button is released. The loop reads the
// pointer messages of this thread itself, as the system's own move and size loop does, and follows the
// pointer as each message saw it (from `start`, where the press was): pointer messages queued before the
// capture was taken, client or non-client ones, count as well.

static void TrackMoveSize(Window* w, LRESULT hit, POINT start) {
    HWND hwnd = w->handle;
    // A child or a maximized window is neither moved nor sized.
    if (w->IsChild() || w->maximized) return;
    // Each step rebuilds the rectangle from r0 and the total offset from start. Clamping therefore
    // never accumulates, and Escape can put r0 back.
    RECT r0 = w->rect;
    MINMAXINFO mmi{};
    SIZE screen = CurrentBackend().ScreenSize();
    // These are the limits before the window may change them: at least the system minimum tracking
    // size, at most twice the screen in each direction.
    mmi.ptMaxTrackSize = POINT{screen.cx * 2, screen.cy * 2};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    Call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    SetCapture(hwnd);
    MSG m;
    while (IsWindow(hwnd) && GetCapture() == hwnd) {
        // GetMessageA returns 0 for WM_QUIT. The quit is posted again so the caller's message loop
        // still sees it, and tracking stops where it stands.
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, r0.left, r0.top, r0.right - r0.left, r0.bottom - r0.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        // Keys other than Escape, timers, paints and other messages are dispatched, so other
        // windows keep working during the drag.
        if (!IsPointerMove(m.message) && !IsLeftRelease(m.message)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            continue;
        }
        POINT p = m.pt;
        int dx = p.x - start.x, dy = p.y - start.y;
        RECT r = r0;
        if (hit == HTCAPTION) {
            OffsetRect(&r, dx, dy);
        } else {
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
            // Example for HTLEFT: r0 runs from x 100 to 300 with minimum width 112. dx = 150 gives
            // left 250 and width 50, which is clamped to 112. Because the left edge moved, left
            // becomes 300 - 112 = 188 and the right edge stays put.
            int wdt = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
            int hgt = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
            // The clamped size is applied to the edge that moved, keeping the opposite edge fixed.
            // When the left or top edge did not move, the right or bottom edge takes the clamped
            // size.
            if (r.left != r0.left)
                r.left = r.right - wdt;
            else
                r.right = r.left + wdt;
            if (r.top != r0.top)
                r.top = r.bottom - hgt;
            else
                r.bottom = r.top + hgt;
        }
        // The release message also places the window at its final position before the loop ends.
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (IsLeftRelease(m.message)) break;
    }
    // Capture is released only if still held, since WM_CANCELMODE or a dispatched handler may
    // already have released it.
    if (GetCapture() == hwnd) ReleaseCapture();
}

// Waits for the release of a press on a non-client button; true when released over the same part.
static bool TrackNcButton(Window* w, LRESULT part) {
    HWND hwnd = w->handle;
    SetCapture(hwnd);
    bool inside = true;
    MSG m;
    while (IsWindow(hwnd) && GetCapture() == hwnd) {
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (IsPointerMove(m.message) || IsLeftRelease(m.message)) {
            // Every move and the release recompute, from the screen point stored in the message,
            // whether the pointer is over the pressed part. Only the last recomputation counts.
            inside = DefaultNcHitTest(w, m.pt) == part;
            if (IsLeftRelease(m.message)) break;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    // If the window was destroyed during the loop, the result is false.
    return inside && IsWindow(hwnd);
}

// Maps side and corner hit codes to the double-arrow cursor of their direction. Opposite corners
// share a cursor, and any other code gives null.
static HCURSOR SizeCursor(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return LoadCursorA(nullptr, IDC_SIZEWE);
        case HTTOP:
        case HTBOTTOM:
            return LoadCursorA(nullptr, IDC_SIZENS);
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return LoadCursorA(nullptr, IDC_SIZENWSE);
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            return LoadCursorA(nullptr, IDC_SIZENESW);
        default:
            return nullptr;
    }
}

void PaintNonClient(Window* w);              // paint.cc
void MenuBarClick(Window* w, POINT screen);  // menu.cc
bool MenuBarKey(Window* w, char c);          // menu.cc
void MenuBarSelect(Window* w);               // menu.cc

}  // namespace qsm::wm

using namespace qsm::wm;

// The default handler for messages a window procedure passes on. Each case returns what its
// message expects, and anything not handled gets 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Window* w = W(hwnd);
    // A handle that names no window gets 0 for every message, with no default action.
    if (w == nullptr) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
            // IS_INTRESOURCE is true for a name that is a small integer in pointer form, which is
            // not read as text. In that case, or for a null name, w->text is left as it is.
            if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
                w->text = cs->lpszName;
            return TRUE;
        }
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(lparam);
            if (r != nullptr) {
                // A null rectangle is ignored. Otherwise the proposed window rectangle is replaced
                // in place by the client rectangle derived from it.
                RECT out = DefaultNcCalc(w, *r);
                *r = out;
            }
            return 0;
        }
        case WM_NCHITTEST:
            return DefaultNcHitTest(w, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        case WM_NCPAINT:
            PaintNonClient(w);
            return 0;
        case WM_NCACTIVATE:
            // The caption and the sizing border show whether the window is active; they are drawn anew
            // when that changes.
            if (!w->IsChild() && w->nc_active != (wparam != 0)) {
                w->nc_active = wparam != 0;
                // Only a frame that has a caption or a sizing border to show the change is marked
                // for repainting. nc_active is updated in either case.
                if (HasCaption(w) || (w->style & WS_THICKFRAME)) {
                    w->nc_pending = true;
                    UpdatePaintFlag(w);
                }
            }
            return TRUE;
        case WM_ACTIVATE:
            // Focus goes to the window when it is activated and not minimized. The high word of
            // wparam is nonzero for a minimized window.
            if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) SetFocus(hwnd);
            return 0;
        case WM_MOUSEACTIVATE:
            if (w->IsChild()) {
                // A child asks its parent first. A nonzero answer is returned unchanged, and only
                // 0 falls back to MA_ACTIVATE.
                LRESULT r = SendMessageA(w->parent->handle, WM_MOUSEACTIVATE, wparam, lparam);
                if (r != 0) return r;
            }
            return MA_ACTIVATE;
        case WM_SETCURSOR: {
            if (w->IsChild() && SendMessageA(w->parent->handle, WM_SETCURSOR, wparam, lparam)) return TRUE;
            // The hit code is the low word taken as signed, since HTERROR is negative. The high
            // word is the mouse message that caused the query.
            LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lparam)));
            if (hit == HTERROR) {
                WORD m = HIWORD(static_cast<DWORD_PTR>(lparam));
                // A button press over an HTERROR area beeps, while a plain move does not.
                if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) MessageBeep(0);
                return FALSE;
            }
            if (hit == HTCLIENT) {
                // Asked on behalf of a child, a window leaves the child's client area to the child's cursor.
                if (reinterpret_cast<HWND>(wparam) != hwnd) return FALSE;
                if (w->cls->cursor != nullptr) {
                    SetCursor(w->cls->cursor);
                    return TRUE;
                }
                return FALSE;
            }
            // Sizing cursors appear only for windows with a sizing border. SizeCursor gives null
            // for captions, menus and buttons, which then fall through to the arrow.
            if (HCURSOR c = (w->style & WS_THICKFRAME) ? SizeCursor(hit) : nullptr) {
                SetCursor(c);
                return TRUE;
            }
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        case WM_CLOSE:
            // Closing by default destroys the window. A window procedure that wants to ask first
            // handles WM_CLOSE itself.
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off before matching. SC_SIZE reads
            // them itself to know which edge to drag.
            switch (wparam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageA(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    break;
                case SC_MOVE:
                    TrackMoveSize(w, HTCAPTION, S().cursor);
                    break;
                case SC_SIZE:
                    // The low bits pick the edge in the order of the hit codes: 1 gives HTLEFT, 3
                    // gives HTTOP, and 8 gives HTLEFT + 7, which is HTBOTTOMRIGHT. Both move and
                    // size start from the cursor position kept in the state.
                    TrackMoveSize(w, static_cast<LRESULT>(wparam & 0x000F) + HTLEFT - 1, S().cursor);
                    break;
                case SC_KEYMENU:
                    // The menu bar from the keyboard: selected (F10, a lone Alt), or opened at the item of a
                    // mnemonic.
                    if (lparam == 0)
                        MenuBarSelect(w);
                    else if (!MenuBarKey(w, static_cast<char>(lparam)))
                        MessageBeep(0);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_NCLBUTTONDOWN: {
            LRESULT hit = static_cast<LRESULT>(wparam);
            POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            Window* top = TopLevel(w);
            // Only a top-level window is dragged by its caption. A child reporting HTCAPTION is
            // ignored here.
            if (hit == HTCAPTION && !w->IsChild()) {
                TrackMoveSize(w, HTCAPTION, pt);
            } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
                // A child answering a sizing code (a size grip) sizes its top-level window.
                Window* target = (top->style & WS_THICKFRAME) ? top : nullptr;
                // Nothing happens when the top-level window has no sizing border or is maximized.
                if (target != nullptr && !target->maximized) TrackMoveSize(target, hit, pt);
            } else if (hit == HTCLOSE) {
                // SC_CLOSE is posted only when the button is released over the close box. Letting
                // go anywhere else cancels the close.
                if (TrackNcButton(w, HTCLOSE)) PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, PackLParam(pt));
            } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
                // The point is passed on in screen coordinates, as it came in lparam.
                NcScrollClick(w, hit == HTVSCROLL ? SB_VERT : SB_HORZ, pt);
            } else if (hit == HTMENU) {
                MenuBarClick(w, pt);
            }
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            // A caption double-click toggles between maximized and restored only for a top-level
            // window with both a maximize box and a sizing border. A double-click on a scroll bar
            // acts as one more click.
            if (wparam == HTCAPTION && !w->IsChild() && (w->style & WS_MAXIMIZEBOX) &&
                (w->style & WS_THICKFRAME))
                ShowWindow(hwnd, w->maximized ? SW_RESTORE : SW_MAXIMIZE);
            else if (wparam == HTVSCROLL || wparam == HTHSCROLL)
                NcScrollClick(w, wparam == HTVSCROLL ? SB_VERT : SB_HORZ,
                              POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        // The lone-Alt release is acted on once. std::exchange clears swallow_alt_release while
        // testing it, so a release marked to be swallowed is dropped and the flag is reset for the
        // next one.
        case WM_SYSKEYUP:
        case WM_KEYUP:
            // Alt pressed and released with no other key between selects the menu bar.
            if (wparam == VK_MENU && (lparam & kLoneAltRelease) &&
                !std::exchange(S().swallow_alt_release, false))
                SendMessageA(TopLevel(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 posts a close to the top-level window. Bit 30 of lparam is the previous key
            // state, which is set on autorepeat. Holding F10 therefore selects the menu bar only
            // on the first press, and only with no Shift, Ctrl or Alt held.
            if (wparam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000))
                PostMessageA(TopLevel(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            // F10 alone selects the menu bar.
            if (wparam == VK_F10 && !(lparam & (1 << 30)) && !(GetKeyState(VK_SHIFT) & 0x8000) &&
                !(GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000))
                SendMessageA(TopLevel(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
            // System key presses continue into the WM_KEYDOWN case, so the media and browser keys
            // also work while Alt is held.
            [[fallthrough]];
        case WM_KEYDOWN:
            // The media and browser keys are application commands of the window that has them.
            if (int command = AppCommandOfKey(wparam))
                SendMessageA(hwnd, WM_APPCOMMAND, reinterpret_cast<WPARAM>(hwnd),
                             MAKELPARAM(0, static_cast<WORD>(command | FAPPCOMMAND_KEY)));
            return 0;
        case WM_XBUTTONUP: {
            // The mouse's side buttons go back and forward.
            int command = GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? APPCOMMAND_BROWSER_BACKWARD
                                                                 : APPCOMMAND_BROWSER_FORWARD;
            // The high word of lparam holds the command together with the device flag, and wparam
            // names the window itself. Every XBUTTON other than XBUTTON1 counts as forward.
            SendMessageA(hwnd, WM_APPCOMMAND, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(0, static_cast<WORD>(command | FAPPCOMMAND_MOUSE)));
            return TRUE;
        }
        // wparam goes through unsigned char, so a character above 127 arrives as a positive lparam
        // and is never taken for the zero that means "select".
        case WM_SYSCHAR:
            // Alt and a letter open the top-level window's menu bar at the item with that mnemonic.
            if (GetKeyState(VK_MENU) & 0x8000)
                SendMessageA(TopLevel(w)->handle, WM_SYSCOMMAND, SC_KEYMENU,
                             static_cast<LPARAM>(static_cast<unsigned char>(wparam)));
            return 0;
        case WM_SETTEXT: {
            auto* text = reinterpret_cast<LPCSTR>(lparam);
            // A null text clears the text. Only a top-level window passes its title to the
            // backend, and only one with a caption marks its frame for repainting.
            w->text = text != nullptr ? text : "";
            if (!w->IsChild()) {
                CurrentBackend().TopLevelTitle(hwnd, w->text.c_str());
                if (HasCaption(w)) {
                    w->nc_pending = true;
                    UpdatePaintFlag(w);
                }
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buf = reinterpret_cast<LPSTR>(lparam);
            if (buf == nullptr || wparam == 0) return 0;
            // wparam is the buffer size including the terminator, so at most wparam - 1 characters
            // are copied. For text "Hello" and wparam 4, buf becomes "Hel" and 3 is returned.
            size_t n = std::min(w->text.size(), static_cast<size_t>(wparam) - 1);
            memcpy(buf, w->text.data(), n);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            // The length excludes the terminator, matching the count WM_GETTEXT returns for a
            // large enough buffer.
            return static_cast<LRESULT>(w->text.size());
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The pair is still called with nothing drawn in between, so whatever BeginPaint and
            // EndPaint do with the pending paint still happens.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Returns 1 when EraseBackground reports it erased, otherwise 0.
            return EraseBackground(w, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
            if (pos == nullptr) return 0;
            if (!(pos->flags & SWP_NOMOVE) || (pos->flags & SWP_FRAMECHANGED)) {
                // The client origin is w->rect's corner plus the client offset, and each
                // coordinate is cut to 16 bits. SWP_FRAMECHANGED sends both messages even when
                // position and size are unchanged, since the client area may have shifted inside
                // the frame.
                POINT co{w->rect.left + w->client.left, w->rect.top + w->client.top};
                Call(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(co.x), static_cast<WORD>(co.y)));
            }
            if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
                WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
                // W(hwnd) is checked again because the WM_MOVE handler may have destroyed the
                // window. Minimized is tested before maximized.
                if (W(hwnd) != nullptr)
                    Call(w, WM_SIZE, kind,
                         MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                                    static_cast<WORD>(w->client.bottom - w->client.top)));
            }
            return 0;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            // DefaultControlColor chooses by message kind and receives the control's DC. Its
            // result is returned cast to LRESULT.
            return reinterpret_cast<LRESULT>(DefaultControlColor(reinterpret_cast<HDC>(wparam), msg));
        case WM_MOUSEWHEEL:
        case WM_APPCOMMAND:
        case WM_GESTURE:
            // A gesture the window leaves goes up to its parent.
            if (w->IsChild()) return SendMessageA(w->parent->handle, msg, wparam, lparam);
            return 0;
        case WM_CONTEXTMENU:
            // A child passes the context menu up to its parent. The parent's answer is ignored and
            // 0 is returned.
            if (w->IsChild()) SendMessageA(w->parent->handle, msg, wparam, lparam);
            return 0;
        case WM_RBUTTONUP: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // WM_CONTEXTMENU carries screen coordinates, so the client point of the release is
            // converted first. The message goes to this window, which passes it up if it is a
            // child.
            ClientToScreen(hwnd, &p);
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PackLParam(p));
            return 0;
        }
        case WM_DROPFILES:
            // The drop handle is finished here, so files dropped on a window that ignores them are
            // let go.
            DragFinish(reinterpret_cast<HDROP>(wparam));
            return 0;
        case WM_SETREDRAW:
            // WM_SETREDRAW only sets or clears the window's WS_VISIBLE style bit.
            if (wparam) {
                w->style |= WS_VISIBLE;
            } else {
                w->style &= ~WS_VISIBLE;
            }
            return 0;
        case WM_CANCELMODE:
            // Releasing capture also ends TrackMoveSize and TrackNcButton, whose loops run only
            // while this window holds the capture.
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_SHOWWINDOW:
        case WM_GETDLGCODE:
        default:
            return 0;
    }
}

// ---- system metrics and colours ----

namespace {

// The metrics at 96 dpi, and the screen's.
int MetricAt96(int index) {
    // Fixed sizes at 96 dpi. The screen metrics are read from the backend at each call and are
    // never scaled. Any index not listed gives 0.
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXMAXIMIZED:
            return CurrentBackend().ScreenSize().cx;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
        case SM_CYMAXIMIZED:
            return CurrentBackend().ScreenSize().cy;
        case SM_CYFULLSCREEN:
            return CurrentBackend().ScreenSize().cy - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 16;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CYMENU:
            return 19;
        case SM_CXMIN:
            return 112;
        case SM_CYMIN:
            return 27;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMINTRACK:
            return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYSMCAPTION:
            return 16;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 12;
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_MOUSEWHEELPRESENT:
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

int GetSystemMetrics(int index) {
    switch (index) {
        // The sizes of the system's parts grow with the screen's resolution, as text does; the screen's size,
        // lines, edges and frames, and the distances of a click or drag do not.
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
        case SM_CYCAPTION:
        case SM_CXICON:
        case SM_CYICON:
        case SM_CYMENU:
        case SM_CXMIN:
        case SM_CYMIN:
        case SM_CXSIZE:
        case SM_CYSIZE:
        case SM_CXMINTRACK:
        case SM_CYMINTRACK:
        case SM_CXSMICON:
        case SM_CYSMICON:
        case SM_CYSMCAPTION:
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            // Example at 144 dpi: SM_CYCAPTION 19 becomes MulDiv(19, 144, 96) = 28.5, rounded to
            // 29. SM_CXVSCROLL 16 becomes 24, while SM_CXFRAME stays 4.
            return MulDiv(MetricAt96(index), qsm::gdi::ScreenDpi(), 96);
        default:
            return MetricAt96(index);
    }
}

DWORD GetSysColor(int index) {
    // Indexes outside 0 to 30 give 0 instead of reading outside the table.
    if (index < 0 || index >= 31) return 0;
    State& s = S();
    return s.sys_colors[static_cast<size_t>(index)];
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours) {
    // Out-of-range indexes are skipped one by one while the rest still apply. Once both arrays are
    // given, every top-level window is notified and invalidated, even when count is 0.
    if (indexes == nullptr || colours == nullptr) return FALSE;
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < 31) S().sys_colors[static_cast<size_t>(indexes[i])] = colours[i];
    SysColorsChanged();
    // The handles are copied first because a WM_SYSCOLORCHANGE handler may create or destroy
    // top-level windows, changing S().toplevels during the loop.
    std::vector<HWND> tops;
    for (Window* t : S().toplevels)
        tops.push_back(t->handle);
    // Every window gets WM_SYSCOLORCHANGE before any is invalidated. TRUE asks for the background
    // to be erased as well.
    for (HWND h : tops)
        SendMessageA(h, WM_SYSCOLORCHANGE, 0, 0);
    for (HWND h : tops)
        InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

namespace qsm::wm {
// Copies the 31 built-in colours into the given table.
void FillDefaultColors(std::array<COLORREF, 31>& colors) {
    for (size_t i = 0; i < 31; ++i)
        colors[i] = kDefaultColors[i];
}
// Restores the built-in colours in the state and calls SysColorsChanged. Unlike SetSysColors, it
// sends no WM_SYSCOLORCHANGE and invalidates no window.
void ResetSysColors() {
    FillDefaultColors(S().sys_colors);
    SysColorsChanged();
}
}  // namespace qsm::wm
