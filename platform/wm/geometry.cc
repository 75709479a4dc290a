// Window geometry: rectangles, coordinate mapping, moving and sizing, showing and hiding, Z-order,
// placement, and the rectangle helpers.
#include <algorithm>

#include "platform/wm/internal.h"

namespace qsm::wm {
// ZOrder hands raising a top-level window to this.
void RaiseTopLevel(Window* w);

namespace {

// The sibling list runs from top (front) to bottom. For a top-level window, TOP, TOPMOST and
// NOTOPMOST adjust WS_EX_TOPMOST and go through RaiseTopLevel; only HWND_BOTTOM or a concrete
// window reach the list edits below.
void ZOrder(Window* w, HWND after) {
    std::vector<Window*>& list = w->IsChild() ? w->parent->children : S().toplevels;
    if (!w->IsChild()) {
        if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
        // Sent to the bottom, a topmost window leaves the topmost band.
        if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) w->ex_style &= ~WS_EX_TOPMOST;
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            RaiseTopLevel(w);
            return;
        }
    }
    // Removing first keeps the window in the list only once.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        list.insert(list.begin(), w);
    } else if (after == HWND_BOTTOM) {
        list.push_back(w);
    } else {
        Window* a = W(after);
        auto it = std::find(list.begin(), list.end(), a);
        // The window goes just after the given one, i.e. beneath it; an unknown handle sends it to
        // the bottom.
        list.insert(it == list.end() ? list.end() : it + 1, w);
    }
}

// Invalidates, in the parent (or on the screen for top-level windows), an area a window no longer covers.
void ExposeInParent(Window* w, const RECT& old_rect_in_parent) {
    if (w->IsChild()) {
        // Nothing needs repainting under a parent that is not really visible.
        if (!ReallyVisible(w->parent)) return;
        // What the window still covers is its own to repaint (or to keep), not the parent's.
        Region exposed;
        exposed.Add(old_rect_in_parent);
        // E.g. old {0,0,100,100}, now {50,0,150,100}: the parent repaints only {0,0,50,100}.
        if (w->Visible()) exposed.Subtract(w->rect);
        for (const RECT& piece : exposed.Rects())
            InvalidateWindow(w->parent, &piece, true, 0);
    } else {
        // Top-level windows beneath get the exposed part of the screen.
        POINT o{old_rect_in_parent.left, old_rect_in_parent.top};
        // Each other visible top-level overlapping the old area gets the overlap in its client
        // coordinates, and its frame is marked because the overlap may cover it.
        for (Window* t : S().toplevels) {
            if (t == w || !t->Visible()) continue;
            RECT tr = ScreenRect(t);
            RECT i = RectIntersect(tr, old_rect_in_parent);
            if (RectEmpty(i)) continue;
            POINT co = ClientOrigin(t);
            RECT local{i.left - co.x, i.top - co.y, i.right - co.x, i.bottom - co.y};
            InvalidateWindow(t, &local, true, 1);
            t->nc_pending = true;
        }
        (void)o;
    }
}

void ActivateAnother(Window* hidden) {
    // The owner first, then the topmost visible enabled top-level window.
    Window* next = nullptr;
    // Tool windows and WS_EX_NOACTIVATE windows are skipped only in the fallback scan, not when
    // the owner is chosen.
    if (hidden->owner != nullptr && hidden->owner->Visible() && IsWindowEnabled(hidden->owner->handle))
        next = hidden->owner;
    if (next == nullptr) {
        for (Window* t : S().toplevels) {
            if (t != hidden && t->Visible() && IsWindowEnabled(t->handle) &&
                !(t->ex_style & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))) {
                next = t;
                break;
            }
        }
    }
    ActivateWindow(next, WA_ACTIVE);
}

}  // namespace
}  // namespace qsm::wm

using namespace qsm::wm;

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = W(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = ScreenRect(w);
    return TRUE;
}

// Client coordinates always start at 0,0.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = W(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    Window* w = W(hwnd);
    if (w == nullptr || pt == nullptr) return FALSE;
    // ClientOrigin is the client area's top-left in screen coordinates, so the point moves by that
    // offset.
    POINT o = ClientOrigin(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    Window* w = W(hwnd);
    if (w == nullptr || pt == nullptr) return FALSE;
    POINT o = ClientOrigin(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    POINT a{0, 0}, b{0, 0};
    // A null or unknown handle counts as the screen, with origin 0,0.
    if (Window* f = W(from)) a = ClientOrigin(f);
    if (Window* t = W(to)) b = ClientOrigin(t);
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts != nullptr && i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // E.g. from a client at (100,50) to one at (30,20): each point moves by (70,30), packed as dx
    // in the low word and dy in the high word, each cut to 16 bits.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, w, h,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = W(hwnd);
    if (w == nullptr) return FALSE;
    // Keeps the window object alive while handlers run; IsWindow is checked after each call out,
    // since a handler may destroy the window.
    std::shared_ptr<Window> keep = Hold(hwnd);
    // Child windows never take activation here.
    if (w->IsChild()) flags |= SWP_NOACTIVATE;
    if (flags & SWP_NOMOVE) {
        x = w->rect.left;
        y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = w->rect.right - w->rect.left;
        cy = w->rect.bottom - w->rect.top;
    }
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
    if (!(flags & SWP_NOSENDCHANGING)) {
        // A WM_WINDOWPOSCHANGING handler may rewrite pos, including its flags and insert-after
        // window, and the rewritten values are what get applied.
        Call(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!IsWindow(hwnd)) return FALSE;
    }
    flags = pos.flags;
    RECT old = w->rect;
    RECT old_client = w->client;
    RECT now{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    bool moved = now.left != old.left || now.top != old.top;
    bool sized =
        (now.right - now.left) != (old.right - old.left) || (now.bottom - now.top) != (old.bottom - old.top);
    // From here, flags record what really changed, so WM_WINDOWPOSCHANGED carries NOMOVE or NOSIZE
    // when nothing moved or resized.
    if (!moved) flags |= SWP_NOMOVE;
    if (!sized) flags |= SWP_NOSIZE;
    bool was_visible = w->Visible();

    w->rect = now;
    // RecalcClient may call out, hence the IsWindow check after it.
    if (sized || (flags & SWP_FRAMECHANGED)) RecalcClient(w, true);
    if (!IsWindow(hwnd)) return FALSE;
    if (!(flags & SWP_NOZORDER)) ZOrder(w, pos.hwndInsertAfter);
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool visible = w->Visible();
    // Remembers whether a window that just became visible was shown without activation.
    if (visible && !was_visible) w->shown_without_activation = (flags & SWP_NOACTIVATE) != 0;

    // Only top-level windows are reported to the backend.
    if (!w->IsChild()) {
        if (moved || sized) CurrentBackend().TopLevelMoved(hwnd, w->rect);
        if (visible != was_visible) CurrentBackend().TopLevelShown(hwnd, visible);
    }

    // Repainting.
    if (!(flags & SWP_NOREDRAW)) {
        if (visible && !was_visible) {
            w->nc_pending = true;
            InvalidateWindow(w, nullptr, true, 1);
        } else if (!visible && was_visible) {
            // A window being hidden exposes its whole old area.
            ExposeInParent(w, w->IsChild() ? old : old);
        } else if (visible && (sized || moved || (flags & SWP_FRAMECHANGED))) {
            // A full repaint follows a frame change, a move, or CS_HREDRAW/CS_VREDRAW with a
            // change in that dimension; top-level windows are always repainted in full.
            bool all = (flags & SWP_FRAMECHANGED) || moved ||
                       ((w->cls->style & CS_HREDRAW) &&
                        (old_client.right - old_client.left) != (w->client.right - w->client.left)) ||
                       ((w->cls->style & CS_VREDRAW) &&
                        (old_client.bottom - old_client.top) != (w->client.bottom - w->client.top));
            w->nc_pending = true;
            if (all || !w->IsChild()) {
                InvalidateWindow(w, nullptr, true, 1);
            } else {
                // Only the newly uncovered strips of the client area.
                RECT c{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
                // E.g. a client growing from 100x80 to 120x80 invalidates only {100,0,120,80}.
                RECT keep_r{0, 0, old_client.right - old_client.left, old_client.bottom - old_client.top};
                Region r;
                r.Add(c);
                r.Subtract(keep_r);
                for (const RECT& piece : r.Rects())
                    InvalidateWindow(w, &piece, true, 1);
            }
            // A child that moved or resized also uncovers part of its parent.
            if (w->IsChild() && (moved || sized)) ExposeInParent(w, old);
        }
    }

    // Activation.
    if (!w->IsChild()) {
        if (!visible && was_visible && GetActiveWindow() == hwnd) {
            // Hiding the active top-level window passes activation on.
            ActivateAnother(w);
        } else if (visible && !(flags & SWP_NOACTIVATE)) {
            ActivateWindow(w, WA_ACTIVE);
        }
    } else if (!visible && was_visible) {
        // A hidden child gives up the focus.
        HWND f = GetFocus();
        // The focus moves to the parent only if it was in the hidden child or one of its
        // descendants.
        if (f == hwnd || IsChild(hwnd, f)) SetFocus(GetParent(hwnd));
    }
    // If a handler destroyed the window, WM_WINDOWPOSCHANGED is not sent.
    if (!IsWindow(hwnd)) return TRUE;

    // The handler sees the final rectangle and the effective flags.
    pos.flags = flags;
    pos.x = w->rect.left;
    pos.y = w->rect.top;
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
    Call(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = W(hwnd);
    // Returns the previous visibility; windows not found locally are forwarded when remote.
    if (w == nullptr) return IsRemoteWindow(hwnd) ? RemoteShowWindow(hwnd, cmd) : FALSE;
    std::shared_ptr<Window> keep = Hold(hwnd);
    BOOL was_visible = w->Visible() ? TRUE : FALSE;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    bool show = true;
    switch (cmd) {
        case SW_HIDE:
            // Hiding a window that is already hidden sends nothing and returns FALSE.
            if (!was_visible) return FALSE;
            show = false;
            flags |= SWP_HIDEWINDOW;
            // Hiding an inactive window must not change which window is active.
            if (GetActiveWindow() != hwnd) flags |= SWP_NOACTIVATE;
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            if (!w->minimized) {
                // The normal rectangle is saved only from the normal state, so a window minimized
                // from maximized keeps its earlier one.
                if (!w->maximized) w->normal_rect = w->rect;
                w->minimized = true;
                w->style |= WS_MINIMIZE;
                flags |= SWP_FRAMECHANGED;
                if (!w->IsChild()) CurrentBackend().TopLevelState(hwnd, 1);
            }
            flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
            break;
        case SW_SHOWMAXIMIZED: {
            if (!w->maximized) {
                if (!w->minimized) w->normal_rect = w->rect;
                w->maximized = true;
                w->minimized = false;
                w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
                RECT area{0, 0, 0, 0};
                // A child fills its parent's client area and a top-level window fills the work
                // area.
                if (w->IsChild()) {
                    GetClientRect(w->parent->handle, &area);
                } else {
                    // The desktop makes it fill the work area; what it reports comes back through
                    // DesktopPlaced.
                    area = CurrentBackend().WorkArea();
                    CurrentBackend().TopLevelState(hwnd, 2);
                }
                flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
                flags |= SWP_FRAMECHANGED;
                // WM_SHOWWINDOW goes out before the SetWindowPos that sets WS_VISIBLE.
                if (!was_visible) Call(w, WM_SHOWWINDOW, TRUE, 0);
                SetWindowPos(hwnd, nullptr, area.left, area.top, area.right - area.left,
                             area.bottom - area.top,
                             flags | SWP_SHOWWINDOW | (w->IsChild() ? SWP_NOACTIVATE : 0));
                if (IsWindow(hwnd) && !w->IsChild()) SetActiveWindow(hwnd);
                return was_visible;
            }
            flags |= SWP_SHOWWINDOW;
            break;
        }
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            if (cmd == SW_RESTORE && w->minimized && w->maximized) {
                // A window minimized from the maximized state comes back maximized.
                w->minimized = false;
                w->style &= ~WS_MINIMIZE;
                if (!w->IsChild()) CurrentBackend().TopLevelState(hwnd, 2);
                if (!was_visible) Call(w, WM_SHOWWINDOW, TRUE, 0);
                SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
                return was_visible;
            }
            // Leaving either state puts the window back at its saved normal rectangle.
            if (w->minimized || w->maximized) {
                w->minimized = false;
                w->maximized = false;
                w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                RECT r = w->normal_rect;
                if (!w->IsChild()) CurrentBackend().TopLevelState(hwnd, 0);
                if (!was_visible) Call(w, WM_SHOWWINDOW, TRUE, 0);
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
                return was_visible;
            }
            flags |= SWP_SHOWWINDOW;
            break;
        default:  // SW_SHOW and the rest
            flags |= SWP_SHOWWINDOW;
            break;
    }
    // Showing a visible window without activation changes nothing.
    if (show && was_visible && (flags & SWP_NOACTIVATE)) return was_visible;
    // A visible top-level window shown again is only raised and activated.
    if (show == static_cast<bool>(was_visible) && show && !w->IsChild()) {
        // Already shown: only activation may change.
        if (!(flags & SWP_NOACTIVATE)) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return was_visible;
    }
    // Anything else already in the requested state is left alone.
    if (show == static_cast<bool>(was_visible)) return was_visible;
    Call(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!IsWindow(hwnd)) return was_visible;
    // Showing an activating top-level window also raises it.
    if (show && !w->IsChild() && !(flags & SWP_NOACTIVATE)) flags &= ~SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
    return was_visible;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = W(hwnd);
    // Relies on ReallyVisible rather than the window's own WS_VISIBLE flag.
    return w != nullptr && ReallyVisible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    if (IsRemoteWindow(hwnd)) return RemoteIsIconic(hwnd);
    Window* w = W(hwnd);
    return w != nullptr && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = W(hwnd);
    return w != nullptr && w->maximized ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    Window* w = W(hwnd);
    if (w == nullptr || wp == nullptr) return FALSE;
    wp->length = sizeof(WINDOWPLACEMENT);
    // Flags a window that was minimized from maximized, so it restores to maximized.
    wp->flags = w->minimized && w->maximized ? WPF_RESTORETOMAXIMIZED : 0;
    wp->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // A hidden window reports normal or maximized, never minimized.
    if (!w->Visible()) wp->showCmd = w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    // While minimized or maximized, the saved normal rectangle is reported instead of the current
    // one.
    wp->rcNormalPosition = (w->minimized || w->maximized) ? w->normal_rect : w->rect;
    return TRUE;
}

void qsm::wm::DesktopPlaced(HWND hwnd, bool minimized, bool maximized, const RECT& rect, const RECT* frame) {
    Window* w = W(hwnd);
    if (w == nullptr || w->IsChild()) return;
    std::shared_ptr<Window> keep = Hold(hwnd);
    // The desktop's report is applied without changing Z order or activation; a new frame forces a
    // client recalculation.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (frame != nullptr && !EqualRect(frame, &w->desktop_frame)) {
        w->desktop_frame = *frame;
        flags |= SWP_FRAMECHANGED;
    }
    if (minimized != w->minimized || maximized != w->maximized) {
        // The normal rectangle is saved only when the window leaves the normal state.
        if (!w->minimized && !w->maximized) w->normal_rect = w->rect;
        w->minimized = minimized;
        w->maximized = maximized;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        if (minimized)
            w->style |= WS_MINIMIZE;
        else if (maximized)
            w->style |= WS_MAXIMIZE;
        flags |= SWP_FRAMECHANGED;
    }
    // A minimized window keeps its place and size for when it comes back.
    if (minimized) flags |= SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    Window* w = W(hwnd);
    if (w == nullptr || wp == nullptr) return FALSE;
    const RECT& r = wp->rcNormalPosition;
    // The window moves at once only in the normal state; otherwise the rectangle is only stored,
    // for ShowWindow's restore to use.
    if (w->minimized || w->maximized) {
        w->normal_rect = r;
    } else {
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        w->normal_rect = r;
    }
    // The show command then applies the requested state, and may itself restore to normal_rect.
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}

HWND WindowFromPoint(POINT pt) {
    LRESULT hit = HTNOWHERE;
    Window* w = HitWindow(pt, &hit);
    return w != nullptr ? w->handle : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Window* p = W(parent);
    if (p == nullptr) return nullptr;
    // pt is in the parent's client coordinates; a point outside the client area gives null.
    RECT c{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!PtInRect(&c, pt)) return nullptr;
    // The first child in list order whose rectangle holds the point wins, hidden children
    // included; else the parent itself.
    for (Window* k : p->children) {
        if (PtInRect(&k->rect, pt)) return k->handle;
    }
    return parent;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
    if (rect == nullptr) return FALSE;
    Window probe;
    probe.style = style;
    probe.ex_style = ex_style;
    // Any non-null handle marks the probe as having a menu.
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    DecideDesktopFrame(&probe);
    // The frame is measured by running the default non-client calculation on a 1000x1000 probe; c
    // is the client area left inside it.
    RECT big{0, 0, 1000, 1000};
    probe.rect = big;
    RECT c = DefaultNcCalc(&probe, big);
    // Scroll bars are not part of the adjustment.
    if (style & WS_VSCROLL) c.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) c.bottom += GetSystemMetrics(SM_CYHSCROLL);
    rect->left -= c.left;
    rect->top -= c.top;
    // E.g. with c {4,23,996,996}, {0,0,200,100} becomes {-4,-23,204,104}.
    rect->right += 1000 - c.right;
    rect->bottom += 1000 - c.bottom;
    return TRUE;
}

// ---- rectangles ----

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
    // E.g. a {0,0,100,100}, b {50,-10,120,110}: the intersection {50,0,100,100} spans a's full
    // height at its right side, giving {0,0,50,100}. If b covers a fully, the result is empty and
    // FALSE is returned.
    RECT r = *a;
    RECT i = RectIntersect(*a, *b);
    if (!RectEmpty(i)) {
        // Only a full cut across one side shrinks the rectangle.
        if (i.top <= r.top && i.bottom >= r.bottom) {
            if (i.left <= r.left)
                r.left = std::min(r.right, i.right);
            else if (i.right >= r.right)
                r.right = std::max(r.left, i.left);
        } else if (i.left <= r.left && i.right >= r.right) {
            if (i.top <= r.top)
                r.top = std::min(r.bottom, i.bottom);
            else if (i.bottom >= r.bottom)
                r.bottom = std::max(r.top, i.top);
        }
    }
    *dst = r;
    return RectEmpty(r) ? FALSE : TRUE;
}
