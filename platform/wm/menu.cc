// Menus: menu objects, the menu bar of a top-level window, popup menus with their tracking loop, menus and
// accelerator tables from resources (in our own text form), and accelerator translation.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/wm/control_util.h"
#include "platform/wm/menu_resource.h"

namespace qsm::wm {
namespace {

// One entry of a menu. `flags` keeps the MF_* bits that describe the item but never the operation
// bits. `id` is the command sent when the item is chosen. `sub` is set only for MF_POPUP items,
// whose `id` stays 0. `text` may hold '&' before a mnemonic letter and a '\t' before right-aligned
// shortcut text.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
    HMENU sub = nullptr;
};

// The items of one menu in display order. `popup` is set by CreatePopupMenu, and also by MakeItem
// when the menu is attached to another one as a submenu.
struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

// Registry of every live menu, keyed by the handle's numeric value. The map is allocated once and
// never deleted, so lookups still work while static objects are being destroyed.
std::map<uintptr_t, std::unique_ptr<Menu>>& Menus() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<Menu>>();
    return *m;
}
// Menu handles are plain numbers taken from this counter, which steps by 4 and only grows. A
// destroyed menu's handle is therefore never given to a new menu.
uintptr_t g_next_menu = 0x30000;

// Null for a handle that was never made or has been destroyed, so every caller checks the result
// before using it.
Menu* M(HMENU h) {
    auto it = Menus().find(reinterpret_cast<uintptr_t>(h));
    return it == Menus().end() ? nullptr : it->second.get();
}

// Registers an empty menu under the next counter value and returns that value as the handle, for
// example 0x30000, then 0x30004.
HMENU NewMenu(bool popup) {
    uintptr_t v = g_next_menu;
    g_next_menu += 4;
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    Menus()[v] = std::move(m);
    return reinterpret_cast<HMENU>(v);
}

// The item a command or position names; searches submenus for commands.
MenuItem* Find(HMENU h, UINT what, UINT flags, HMENU* holder = nullptr, int* index = nullptr) {
    // Unknown handles fail before any search.
    Menu* m = M(h);
    if (m == nullptr) return nullptr;
    // A position addresses only this menu's own items and never looks inside submenus.
    if (flags & MF_BYPOSITION) {
        if (what >= m->items.size()) return nullptr;
        if (holder != nullptr) *holder = h;
        if (index != nullptr) *index = static_cast<int>(what);
        return &m->items[what];
    }
    // A command is searched depth first: a submenu's items are checked before this menu's later
    // items. Popup items never match by id, and separators are skipped. `holder` and `index` name
    // the menu that directly contains the match, so callers can insert or erase there.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (it.sub != nullptr) {
            if (MenuItem* f = Find(it.sub, what, flags, holder, index)) return f;
        } else if (it.id == what && !(it.flags & MF_SEPARATOR)) {
            if (holder != nullptr) *holder = h;
            if (index != nullptr) *index = static_cast<int>(i);
            return &it;
        }
    }
    return nullptr;
}

// Turns the arguments of AppendMenu, InsertMenu or ModifyMenu into a stored item. The operation
// bits are dropped so that `flags` only describes the item.
MenuItem MakeItem(UINT flags, UINT_PTR id, LPCSTR text) {
    MenuItem it;
    it.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_INSERT | MF_CHANGE | MF_DELETE | MF_REMOVE);
    // With MF_POPUP the id argument carries a menu handle, and that menu is marked as a popup.
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(id);
        if (Menu* s = M(it.sub)) s->popup = true;
    } else {
        it.id = id;
    }
    // Text is kept only for plain string items; bitmap and owner-drawn items keep empty text.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text != nullptr) it.text = text;
    if (flags & MF_SEPARATOR) it.text.clear();
    return it;
}

// Marks for a non-client repaint each top-level window whose bar menu is exactly `changed`. The
// bar is redrawn later, when the paint flag is served.
void RedrawBars(HMENU changed) {
    for (Window* t : S().toplevels)
        if (t->menu == changed) {
            t->nc_pending = true;
            UpdatePaintFlag(t);
        }
}

// ---- layout and drawing of popup menus ----

struct ItemBox {
    RECT r;
};

// Pixel sizes of popup rows: an item row is 18 high and a separator 9. A check column 18 wide sits
// before the text and a submenu arrow column 16 wide after it.
struct Metrics {
    int item_h = 18;
    int sep_h = 9;
    int check_w = 18;
    int arrow_w = 16;
};

HFONT MenuFont() {
    return DefaultGuiFont();
}

// Width of the text as drawn, with the '&' before a mnemonic letter left out. "&File" is measured
// as "File", and "a&&b" as "a&b".
int Measure(HDC dc, const std::string& s) {
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        t += s[i];
    }
    SIZE sz{0, 0};
    if (!t.empty()) GetTextExtentPoint32A(dc, t.data(), static_cast<int>(t.size()), &sz);
    return sz.cx;
}

// Computes item rectangles relative to the popup's top-left, with a 3-pixel margin all round.
// Items stack in columns that start at MF_MENUBREAK or MF_MENUBARBREAK, and every item in a column
// is widened to that column's widest item. `size` gets the whole window size. Example: one column
// with items 80 and 100 wide gives both items right = left + 100, cx = 3+100+3 = 106 and cy =
// 3+18+18+3 = 42. An unknown menu gives no rects and a 6 by 6 size.
std::vector<RECT> LayoutPopup(HMENU h, SIZE* size) {
    Menu* m = M(h);
    std::vector<RECT> rects;
    Metrics mt;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = 3, y = 3, col_w = 0, max_y = 3;
    size_t col_start = 0;
    // Sets the right edge of items col_start..end-1 to the column's final width, once that column
    // is complete.
    auto close_column = [&](size_t end) {
        for (size_t k = col_start; k < end; ++k)
            rects[k].right = rects[k].left + col_w;
    };
    for (size_t i = 0; m != nullptr && i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        // A break flag on the first item is ignored, since there is no earlier column to close.
        if ((it.flags & (MF_MENUBARBREAK | MF_MENUBREAK)) && i > 0) {
            close_column(i);
            // A bar break leaves a 4-pixel gap, where PaintPopup draws the etched dividing line.
            x += col_w + ((it.flags & MF_MENUBARBREAK) ? 4 : 0);
            y = 3;
            col_w = 0;
            col_start = i;
        }
        int h2 = (it.flags & MF_SEPARATOR) ? mt.sep_h : mt.item_h;
        size_t tab = it.text.find('\t');
        // Row width is the check column, the label, the arrow column and 8 spare pixels. Text
        // after a tab adds a 16-pixel gap and its own width.
        int w = mt.check_w + Measure(dc, it.text.substr(0, tab)) + mt.arrow_w + 8;
        if (tab != std::string::npos) w += 16 + Measure(dc, it.text.substr(tab + 1));
        col_w = std::max(col_w, w);
        rects.push_back(RECT{x, y, x + w, y + h2});
        y += h2;
        max_y = std::max(max_y, y);
    }
    close_column(rects.size());
    SelectObject(dc, old);
    DeleteDC(dc);
    size->cx = x + col_w + 3;
    size->cy = max_y + 3;
    return rects;
}

// Draws the label left-aligned and any text after '\t' right-aligned, 16 pixels in from the right
// edge. The grey colour of a disabled item takes precedence over the highlight colour.
void DrawItemText(HDC dc, const MenuItem& it, RECT r, bool hot) {
    bool gray = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(gray ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    size_t tab = it.text.find('\t');
    std::string left = it.text.substr(0, tab);
    DrawTextA(dc, left.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (tab != std::string::npos) {
        std::string right = it.text.substr(tab + 1);
        RECT rr = r;
        rr.right -= 16;
        DrawTextA(dc, right.c_str(), -1, &rr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
}

// Paints a popup with item `hot` highlighted, where -1 means none. The layout is recomputed on
// every paint with the same function OpenLevel used to size the window, so the rectangles match
// what the tracking code hit-tests.
void PaintPopup(HWND wnd, HMENU h, int hot, HDC dc) {
    Menu* m = M(h);
    RECT c = ClientRectOf(wnd);
    FillRect(dc, &c, GetSysColorBrush(COLOR_MENU));
    RECT e = c;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    if (m == nullptr) return;
    SIZE size;
    std::vector<RECT> rects = LayoutPopup(h, &size);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    Metrics mt;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        RECT r = rects[i];
        if (it.flags & MF_MENUBARBREAK && i > 0) {
            // The divider sits in the 4-pixel gap that LayoutPopup left before a bar-break column,
            // and runs the full client height.
            RECT bar{r.left - 3, 2, r.left - 1, c.bottom - 2};
            DrawEdge(dc, &bar, EDGE_ETCHED, BF_LEFT);
        }
        if (it.flags & MF_SEPARATOR) {
            RECT s{r.left + 1, r.top + 4, r.right - 1, r.top + 6};
            DrawEdge(dc, &s, EDGE_ETCHED, BF_TOP);
            continue;
        }
        // Disabled items can be lit, since Selectable passes them; only separators were skipped
        // above.
        bool is_hot = static_cast<int>(i) == hot;
        if (is_hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (it.flags & MF_CHECKED) {
            RECT ck{r.left, r.top, r.left + mt.check_w, r.bottom};
            DrawFrameControl(dc, &ck, DFC_MENU, DFCS_MENUCHECK);
        }
        RECT t{r.left + mt.check_w, r.top, r.right - mt.arrow_w, r.bottom};
        DrawItemText(dc, it, t, is_hot);
        if (it.sub != nullptr) {
            RECT ar{r.right - mt.arrow_w, r.top, r.right, r.bottom};
            DrawFrameControl(dc, &ar, DFC_MENU, DFCS_MENUARROW);
        }
    }
    SelectObject(dc, old);
}

// Items of a menu bar laid out from the left.
std::vector<RECT> LayoutBar(HMENU h, const RECT& bar) {
    // Bar items have no columns or breaks. Each item is its label width plus 16, and DrawMenuBar
    // draws the text 8 pixels in. The rectangles are in the same window-relative coordinates as
    // `bar`.
    std::vector<RECT> out;
    Menu* m = M(h);
    if (m == nullptr) return out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = bar.left;
    for (const MenuItem& it : m->items) {
        int w = Measure(dc, it.text) + 16;
        out.push_back(RECT{x, bar.top, x + w, bar.bottom});
        x += w;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// ---- tracking ----

struct Level {
    // One open popup: its menu, its window, and the lit item index (-1 for none). `rects` holds
    // the layout taken when the level opened, relative to the window's top-left.
    HMENU menu = nullptr;
    HWND wnd = nullptr;
    int hot = -1;
    std::vector<RECT> rects;
};

// State of one tracking loop. levels[0] is the root popup and deeper entries are open submenus.
// `chosen` is the command id returned, where 0 means nothing was chosen. `bar_window` and
// `bar_index` are set only when the menu hangs from a menu bar item.
struct Track {
    HWND owner = nullptr;
    UINT flags = 0;
    std::vector<Level> levels;
    bool done = false;
    UINT_PTR chosen = 0;
    int bar_switch = 0;  // -1 / +1: the user moved to a neighbour of the menu bar
    HWND bar_window = nullptr;
    int bar_index = -1;
    // `pressed_inside` and `moved` decide whether a button release may choose an item; see Mouse.
    bool pressed_inside = false;
    bool moved = false;
    bool light_first = false;  // opened from the keyboard: the first item is lit
    bool escaped = false;      // Esc closed the menu itself (no sub-menu of it)
};

// The loop now running, or null. RunTrack saves and restores the previous value, TrackPopupMenu
// and MenuBarSelect refuse to start while it is set, and EndMenu ends the loop it points to.
Track* g_track = nullptr;

void Select(Track& t, size_t level, int hot);

// Opens `menu` as the next level. WM_INITMENUPOPUP is sent before the layout is computed, so the
// owner can still change the items; its LPARAM low word is the new level's index. A popup that
// would run off the screen's right edge is moved. A menu under a bar item is moved flush with the
// screen's right edge. Any other popup is moved to end at `avoid.left`. Example: screen 800 wide,
// submenu 200 wide, parent item at left 500 and right 710 gives x = 500 - 200 = 300.
void OpenLevel(Track& t, HMENU menu, POINT at, bool below_rect, const RECT& avoid) {
    if (!(t.flags & TPM_NONOTIFY) && t.owner != nullptr)
        SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(static_cast<WORD>(t.levels.size()), FALSE));
    SIZE size;
    Level lv;
    lv.menu = menu;
    lv.rects = LayoutPopup(menu, &size);
    SIZE screen = CurrentBackend().ScreenSize();
    int x = at.x, y = at.y;
    // TPM_* alignment applies only to the root of a popup menu, never to submenus or to menus
    // under a bar.
    if (t.levels.empty() && !below_rect) {
        if (t.flags & TPM_RIGHTALIGN)
            x -= size.cx;
        else if (t.flags & TPM_CENTERALIGN)
            x -= size.cx / 2;
        if (t.flags & TPM_BOTTOMALIGN)
            y -= size.cy;
        else if (t.flags & TPM_VCENTERALIGN)
            y -= size.cy / 2;
    }
    if (x + size.cx > screen.cx)
        x = below_rect ? screen.cx - size.cx
                       : std::max(0, static_cast<int>(avoid.left) - static_cast<int>(size.cx));
    if (y + size.cy > screen.cy) y = std::max(0, static_cast<int>(screen.cy - size.cy));
    x = std::max(0, x);
    y = std::max(0, y);
    lv.wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "#32768", "", WS_POPUP, x,
                             y, size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    // MenuWindowProc reads the menu to paint back from this property.
    SetPropA(lv.wnd, "qsm.menu", reinterpret_cast<HANDLE>(menu));
    t.levels.push_back(lv);
    // SW_SHOWNA shows the popup without taking activation from the owner window.
    ShowWindow(lv.wnd, SW_SHOWNA);
}

// Destroys every level from index `level` down, deepest first. CloseFrom(t, 0) closes the whole
// menu.
void CloseFrom(Track& t, size_t level) {
    while (t.levels.size() > level) {
        DestroyWindow(t.levels.back().wnd);
        t.levels.pop_back();
    }
}

// Lights item `hot` at `level`. Returns early when nothing changes, so there is no repaint and no
// repeated WM_MENUSELECT.
void Select(Track& t, size_t level, int hot) {
    Level& lv = t.levels[level];
    if (lv.hot == hot) return;
    lv.hot = hot;
    // Stored as hot+1 so that a missing property (0) reads back as -1 (none) in MenuWindowProc.
    SetPropA(lv.wnd, "qsm.hot", reinterpret_cast<HANDLE>(static_cast<intptr_t>(hot + 1)));
    InvalidateRect(lv.wnd, nullptr, TRUE);
    if (!(t.flags & TPM_NONOTIFY) && t.owner != nullptr) {
        Menu* m = M(lv.menu);
        if (hot >= 0 && m != nullptr && static_cast<size_t>(hot) < m->items.size()) {
            const MenuItem& it = m->items[static_cast<size_t>(hot)];
            // As WM_MENUSELECT expects, a popup item is reported by its position and a command by
            // its id. MF_POPUP and MF_HILITE are added to the item's flags.
            WORD id = it.sub != nullptr ? static_cast<WORD>(hot) : static_cast<WORD>(it.id);
            SendMessageA(t.owner, WM_MENUSELECT,
                         MAKEWPARAM(id, static_cast<WORD>(it.flags | (it.sub ? MF_POPUP : 0) | MF_HILITE)),
                         reinterpret_cast<LPARAM>(lv.menu));
        }
    }
}

// Only separators can never be lit; disabled items can be highlighted but not chosen.
bool Selectable(const MenuItem& it) {
    return !(it.flags & MF_SEPARATOR);
}
bool Enabled(const MenuItem& it) {
    return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// Closes all levels below `level` before looking at the lit item, so moving onto a plain item also
// closes a sibling's open submenu. The submenu's top-left lands 2 pixels inside the item's right
// edge and 3 pixels above its top, which lines its first row up with the item. The item's screen
// rectangle is what the submenu avoids if it must flip left.
void OpenSub(Track& t, size_t level) {
    Level& lv = t.levels[level];
    Menu* m = M(lv.menu);
    if (m == nullptr || lv.hot < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(lv.hot)];
    CloseFrom(t, level + 1);
    if (it.sub == nullptr || !Enabled(it)) return;
    RECT r = lv.rects[static_cast<size_t>(lv.hot)];
    POINT o{0, 0};
    ClientToScreen(lv.wnd, &o);
    OffsetRect(&r, o.x, o.y);
    OpenLevel(t, it.sub, POINT{r.right - 2, r.top - 3}, false, r);
}

// Acts on the lit item at `level`. Disabled items do nothing. A popup item opens its submenu with
// the first selectable entry lit. A command item ends tracking with its id, so a command id of 0
// reads the same as no choice.
void Choose(Track& t, size_t level) {
    Level& lv = t.levels[level];
    Menu* m = M(lv.menu);
    if (m == nullptr || lv.hot < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(lv.hot)];
    if (!Enabled(it)) return;
    if (it.sub != nullptr) {
        OpenSub(t, level);
        if (t.levels.size() > level + 1) {
            Level& sub = t.levels[level + 1];
            Menu* sm = M(sub.menu);
            for (size_t k = 0; sm != nullptr && k < sm->items.size(); ++k)
                if (Selectable(sm->items[k])) {
                    Select(t, level + 1, static_cast<int>(k));
                    break;
                }
        }
        return;
    }
    t.chosen = it.id;
    t.done = true;
}

// The level and item under a screen point; false when over no menu.
bool HitItem(Track& t, POINT s, size_t* level, int* item) {
    // Searched from the deepest level up, because a submenu may overlap its parent and the one on
    // top must win.
    for (size_t l = t.levels.size(); l-- > 0;) {
        RECT wr;
        GetWindowRect(t.levels[l].wnd, &wr);
        if (!PtInRect(&wr, s)) continue;
        *level = l;
        *item = -1;
        // `item` stays -1 over a margin, a column gap or a separator, while the function still
        // reports the point as over that level.
        POINT c{s.x - wr.left, s.y - wr.top};
        for (size_t k = 0; k < t.levels[l].rects.size(); ++k)
            if (PtInRect(&t.levels[l].rects[k], c) && Selectable(M(t.levels[l].menu)->items[k]))
                *item = static_cast<int>(k);
        return true;
    }
    return false;
}

int BarItemAt(HWND bar_window, POINT s);

// `s`: the pointer as the message saw it.
void Mouse(Track& t, UINT msg, POINT s) {
    // Handles a mouse message that already arrived at the captured popup, working only in screen
    // coordinates.
    size_t level = 0;
    int item = -1;
    bool over = HitItem(t, s, &level, &item);
    if (msg == WM_MOUSEMOVE) {
        t.moved = true;
        if (!over) {
            // Outside every popup of a bar menu, hovering another bar item ends this loop and
            // records the step to it. Example: bar_index 1 with the pointer over item 3 gives
            // bar_switch +2, and MenuBarTrack opens item 3 next.
            if (t.bar_window != nullptr) {
                int b = BarItemAt(t.bar_window, s);
                if (b >= 0 && b != t.bar_index) {
                    t.bar_switch = b - t.bar_index;
                    t.done = true;
                }
            }
            return;
        }
        // Hovering an item lights it and opens its submenu at once, with no delay. Hovering a
        // margin keeps the current state.
        if (item >= 0) {
            CloseFrom(t, level + 1);
            Select(t, level, item);
            OpenSub(t, level);
        }
        return;
    }
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
    if (down) {
        if (!over) {
            t.done = true;  // a press outside every menu dismisses it
            return;
        }
        t.pressed_inside = true;
        return;
    }
    // A right button release counts only when TPM_RIGHTBUTTON was given.
    bool up = msg == WM_LBUTTONUP || (msg == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
    // A release chooses only after a press inside the menu or after some pointer movement. The
    // release that ends the click which opened a context menu, with the pointer unmoved, is
    // therefore no choice.
    if (up && over && item >= 0 && (t.pressed_inside || t.moved)) {
        Select(t, level, item);
        Choose(t, level);
    }
}

// Keyboard navigation always acts on the deepest open level.
void Key(Track& t, WPARAM vk) {
    size_t level = t.levels.size() - 1;
    Level& lv = t.levels[level];
    Menu* m = M(lv.menu);
    int n = m != nullptr ? static_cast<int>(m->items.size()) : 0;
    // Moves the light by `dir`, wrapping around and skipping separators. It gives up after n tries
    // when only separators remain. With nothing lit, Down goes to item 0.
    auto step = [&](int dir) {
        if (n == 0) return;
        int i = lv.hot;
        for (int k = 0; k < n; ++k) {
            i = (i + dir + n) % n;
            if (i < 0) i = n - 1;
            if (Selectable(m->items[static_cast<size_t>(i)])) {
                Select(t, level, i);
                return;
            }
        }
    };
    switch (vk) {
        case VK_DOWN:
            step(1);
            break;
        case VK_UP:
            step(-1);
            break;
        case VK_RIGHT:
            // Right opens the lit item's submenu. Otherwise, in a menu under a bar, it ends this
            // loop so that MenuBarTrack opens the next bar item. This happens at any depth.
            if (lv.hot >= 0 && m->items[static_cast<size_t>(lv.hot)].sub != nullptr)
                Choose(t, level);
            else if (t.bar_window != nullptr) {
                t.bar_switch = 1;
                t.done = true;
            }
            break;
        case VK_LEFT:
            // Left closes the deepest submenu. At the root of a bar menu it moves to the previous
            // bar item instead.
            if (level > 0)
                CloseFrom(t, level);
            else if (t.bar_window != nullptr) {
                t.bar_switch = -1;
                t.done = true;
            }
            break;
        case VK_RETURN:
            Choose(t, level);
            break;
        case VK_ESCAPE:
            // Esc closes one submenu level. At the root it ends the loop and sets `escaped`, which
            // MenuBarTrack turns into a return to keyboard bar selection.
            if (level > 0) {
                CloseFrom(t, level);
            } else {
                t.done = true;
                t.escaped = true;
            }
            break;
        default:
            break;
    }
}

// The first item of the menu whose text has c, in either case, after its first '&'; -1 when none has.
// Disabled items and separators are not passed over: the caller decides what choosing them does.
int MnemonicItem(const Menu* m, char c) {
    // Only the letter after the first '&' counts. For example "Mi&nimize" matches 'n' and 'N'.
    const int lower = tolower(static_cast<unsigned char>(c));
    for (size_t i = 0; i < m->items.size(); ++i) {
        const std::string& s = m->items[i].text;
        const size_t amp = s.find('&');
        if (amp != std::string::npos && amp + 1 < s.size() &&
            tolower(static_cast<unsigned char>(s[amp + 1])) == lower)
            return static_cast<int>(i);
    }
    return -1;
}

// A mnemonic typed in the deepest level lights its item and chooses it at once. A popup item opens
// with its first entry lit, and a disabled item is only lit.
void Char(Track& t, char c) {
    size_t level = t.levels.size() - 1;
    Menu* m = M(t.levels[level].menu);
    if (m == nullptr) return;
    const int i = MnemonicItem(m, c);
    if (i < 0) return;
    Select(t, level, i);
    Choose(t, level);
}

// Handles the waiting messages but the keyboard's: the menu is painted before a test's hook looks at it,
// while keys that came meanwhile (Alt+F, V typed quickly) stay for the menu. The mouse's go where they were
// meant to go, as before: the release of the click that opened a context menu is no choice in it.
void PumpAllButKeys() {
    // Two message ranges that together cover every message number except WM_KEYFIRST..WM_KEYLAST.
    const UINT ranges[][2] = {{0, WM_KEYFIRST - 1}, {WM_KEYLAST + 1, 0xFFFFFFFFu}};
    for (const auto& r : ranges) {
        MSG m;
        while (PeekMessageA(&m, nullptr, r[0], r[1], PM_REMOVE)) {
            // WM_QUIT is posted again so the application's own loop still sees it, and pumping
            // stops there.
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

// Runs a popup menu until a choice or dismissal; the chosen command, 0 for none.
UINT_PTR RunTrack(Track& t, HMENU menu, POINT at, bool below, const RECT& avoid) {
    // Saved so that a loop started from a message handled inside this one restores the outer loop
    // on exit.
    Track* outer = g_track;
    g_track = &t;
    // WM_ENTERMENULOOP and WM_EXITMENULOOP carry TRUE here, while the bar selection loop sends
    // FALSE.
    if (!(t.flags & TPM_NONOTIFY) && t.owner != nullptr) SendMessageA(t.owner, WM_ENTERMENULOOP, TRUE, 0);
    OpenLevel(t, menu, at, below, avoid);
    if (t.light_first) {
        Menu* m = M(menu);
        for (size_t k = 0; m != nullptr && k < m->items.size(); ++k)
            if (Selectable(m->items[k])) {
                Select(t, 0, static_cast<int>(k));
                break;
            }
    }
    // Capture on the root popup routes all mouse input to this thread's queue, so Mouse can
    // hit-test any level by the message's screen point.
    HWND capture_wnd = t.levels[0].wnd;
    SetCapture(capture_wnd);
    bool hooked = false;
    // The loop ends on a choice or dismissal, when no level is left, or when the root window is
    // gone.
    while (!t.done && !t.levels.empty() && IsWindow(capture_wnd)) {
        // On the first pass, after the menu has been shown, the queue is drained except for keys
        // and the modal hook runs once.
        if (!hooked) {
            hooked = true;
            PumpAllButKeys();
            CallModalHook(capture_wnd);
            continue;
        }
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // The owner gets WM_ENTERIDLE each time the queue is empty. It may call EndMenu then,
            // so `done` is checked again before waiting.
            if (t.owner != nullptr)
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(capture_wnd));
            if (t.done) break;
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Mouse messages are consumed by the menu and never dispatched to the windows they were
        // addressed to.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            Mouse(t, m.message, m.pt);
        } else if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONDBLCLK) {
            // The non-client mouse messages run in the same order as the client ones, so an offset
            // maps, for example, WM_NCLBUTTONUP to WM_LBUTTONUP.
            Mouse(t, m.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE, m.pt);
        } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            Key(t, m.wParam);
            // The character of the key comes next and picks an item by its mnemonic.
            if (!t.done) TranslateMessage(&m);
        } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            Char(t, static_cast<char>(m.wParam));
        } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
        } else {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Losing capture, for example to another window's SetCapture, dismisses the menu.
        if (GetCapture() != capture_wnd && !t.done) break;  // something else took the pointer
    }
    if (GetCapture() == capture_wnd) ReleaseCapture();
    // Every level is closed before the owner is told, so the WM_COMMAND a caller posts afterwards
    // runs with no menu on screen.
    CloseFrom(t, 0);
    if (!(t.flags & TPM_NONOTIFY) && t.owner != nullptr) {
        // Flags 0xFFFF with a null menu is the WM_MENUSELECT form that reports the menu as closed.
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(t.owner, WM_EXITMENULOOP, TRUE, 0);
    }
    g_track = outer;
    return t.chosen;
}

// Index of the bar item under a screen point, or -1 when the window has no menu or the point is on
// no item. The point is made relative to the window's origin, the coordinate space LayoutBar and
// MenuBarRect use.
int BarItemAt(HWND bar_window, POINT s) {
    Window* w = W(bar_window);
    if (w == nullptr || w->menu == nullptr) return -1;
    RECT bar = MenuBarRect(w);
    POINT o = ScreenOrigin(w);
    POINT p{s.x - o.x, s.y - o.y};
    std::vector<RECT> items = LayoutBar(w->menu, bar);
    for (size_t i = 0; i < items.size(); ++i)
        if (PtInRect(&items[i], p)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The bar is one SM_CYMENU row just inside the frame insets, relative to the window's top-left.
// Child windows and windows without a menu get an empty rect.
RECT MenuBarRect(const Window* w) {
    RECT r{0, 0, 0, 0};
    if (w->menu == nullptr || (w->style & WS_CHILD)) return r;
    RECT in = FrameInsets(w);
    return RECT{in.left, in.top, w->rect.right - w->rect.left - in.right,
                in.top + GetSystemMetrics(SM_CYMENU)};
}

// Fills the bar and draws each item's label. The item named by "qsm.barhot" (stored as index+1, 0
// meaning none) gets an edge drawn around it. Labels are never drawn in the highlight colour, only
// greyed when disabled.
void DrawMenuBar(Window* w, HDC dc, const RECT& bar) {
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
    Menu* m = M(w->menu);
    if (m == nullptr) return;
    std::vector<RECT> items = LayoutBar(w->menu, bar);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int hot = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(w->handle, "qsm.barhot"))) - 1;
    // The item lit from the keyboard stands out raised, the one whose menu is open sunken.
    const bool selected = GetPropA(w->handle, "qsm.barselected") != nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        RECT r = items[i];
        if (static_cast<int>(i) == hot) {
            RECT e = r;
            DrawEdge(dc, &e, selected ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        DrawItemText(dc, m->items[i], RECT{r.left + 8, r.top, r.right, r.bottom}, false);
    }
    SelectObject(dc, old);
}

// Runs the menu bar from item `index` on, moving along the bar as the user asks. The item whose menu Esc
// closed, or -1 when the menu bar was left otherwise.
int MenuBarTrack(Window* w, int index, bool keyboard) {
    HWND hwnd = w->handle;
    // A click beside every bar item arrives as -1 and opens nothing.
    if (index < 0) return -1;
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
    // Each pass opens one bar item. Moving along the bar repeats the loop, at most 64 times per
    // call.
    for (int guard = 0; guard < 64 && IsWindow(hwnd); ++guard) {
        // The menu is looked up again on every pass, since WM_INITMENU or the owner's handlers may
        // have replaced or changed it.
        Menu* m = M(W(hwnd)->menu);
        if (m == nullptr || m->items.empty()) return -1;
        // Wraps the index both ways. With 3 items, -1 becomes 2 and 3 becomes 0.
        index = (index % static_cast<int>(m->items.size()) + static_cast<int>(m->items.size())) %
                static_cast<int>(m->items.size());
        MenuItem& it = m->items[static_cast<size_t>(index)];
        RECT bar = MenuBarRect(W(hwnd));
        std::vector<RECT> items = LayoutBar(W(hwnd)->menu, bar);
        RECT r = items[static_cast<size_t>(index)];
        POINT o = ScreenOrigin(W(hwnd));
        OffsetRect(&r, o.x, o.y);
        // Setting only "qsm.barhot", without "qsm.barselected", makes DrawMenuBar draw the item
        // sunken while its menu is open.
        SetPropA(hwnd, "qsm.barhot", reinterpret_cast<HANDLE>(static_cast<intptr_t>(index + 1)));
        W(hwnd)->nc_pending = true;
        UpdatePaintFlag(W(hwnd));
        // An item with no submenu is itself a command: it is posted when enabled, and the bar is
        // left.
        if (it.sub == nullptr) {
            // A command on the bar itself.
            RemovePropA(hwnd, "qsm.barhot");
            if (Enabled(it)) PostMessageA(hwnd, WM_COMMAND, it.id, 0);
            return -1;
        }
        Track t;
        t.owner = hwnd;
        t.bar_window = hwnd;
        t.bar_index = index;
        // A bar click counts as a press inside, so dragging from the bar into the menu and
        // releasing on an item chooses it.
        t.pressed_inside = true;
        // The first entry is lit when opened from the keyboard or after moving along the bar, and
        // not on a plain click.
        t.light_first = keyboard || guard > 0;
        // Opens under the item's screen rectangle, left-aligned with it.
        UINT_PTR chosen = RunTrack(t, it.sub, POINT{r.left, r.bottom}, true, r);
        if (!IsWindow(hwnd)) return -1;
        RemovePropA(hwnd, "qsm.barhot");
        W(hwnd)->nc_pending = true;
        UpdatePaintFlag(W(hwnd));
        // Another bar item was asked for, by arrow key or by hovering, so the loop opens that one
        // next.
        if (t.bar_switch != 0) {
            index += t.bar_switch;
            continue;
        }
        // The command is posted, not sent, so it is handled after this call has returned and the
        // bar highlight is gone.
        if (chosen != 0) PostMessageA(hwnd, WM_COMMAND, chosen, 0);
        // Returns the item only when Esc closed its root menu, so MenuBarSelect can go on with
        // that item lit. Any other ending returns -1.
        return t.escaped ? index : -1;
    }
    return -1;
}

// Opens the bar item under a screen point in mouse mode; a point on no item does nothing.
void MenuBarClick(Window* w, POINT screen) {
    MenuBarTrack(w, BarItemAt(w->handle, screen), false);
}

namespace {

// Button presses, client or non-client, that end keyboard bar selection. MenuBarSelect passes them
// on after leaving.
bool ButtonDown(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

// Lights item `index` of the window's menu bar as selected from the keyboard (-1: none).
void LightBarItem(HWND hwnd, int index) {
    // Setting both properties makes DrawMenuBar draw the item raised, the keyboard-selection look.
    if (index >= 0) {
        SetPropA(hwnd, "qsm.barhot", reinterpret_cast<HANDLE>(static_cast<intptr_t>(index + 1)));
        SetPropA(hwnd, "qsm.barselected", reinterpret_cast<HANDLE>(1));
    } else {
        RemovePropA(hwnd, "qsm.barhot");
        RemovePropA(hwnd, "qsm.barselected");
    }
    if (Window* w = W(hwnd)) {
        w->nc_pending = true;
        UpdatePaintFlag(w);
    }
}

}  // namespace

// F10 or a lone Alt: the menu bar is selected with its first item lit. Left and Right move along it; Return,
// Down or Up open the lit item's menu, a mnemonic that of its item (Esc there comes back to the bar); Esc,
// Alt, F10, a click, or the window losing the activation leave it.
void MenuBarSelect(Window* w) {
    HWND hwnd = w->handle;
    Menu* m = M(w->menu);
    // Refuses child windows, windows without bar items, inactive or disabled windows, and calls
    // made while a popup menu is tracking.
    if (m == nullptr || m->items.empty() || (w->style & WS_CHILD) || GetActiveWindow() != hwnd ||
        !IsWindowEnabled(hwnd) || g_track != nullptr)
        return;
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
    int index = 0;
    LightBarItem(hwnd, index);
    bool hooked = false;
    // Keeps the press that ended the loop, so it can be dispatched once the bar is no longer lit.
    MSG after{};  // a click that leaves the bar, handled once it is left
    bool pass_on = false, left_by_alt = false;
    // Deactivating the window ends selection.
    while (IsWindow(hwnd) && GetActiveWindow() == hwnd) {
        if (!hooked) {
            hooked = true;
            PumpAllButKeys();
            CallModalHook(hwnd);
            continue;
        }
        // The menu is read again for every message, since handlers dispatched below may change it.
        m = M(W(hwnd)->menu);
        if (m == nullptr || m->items.empty()) break;
        const int n = static_cast<int>(m->items.size());
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        int open = -1;
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            const WPARAM vk = msg.wParam;
            if (vk == VK_ESCAPE || vk == VK_MENU || vk == VK_F10) {
                left_by_alt = vk == VK_MENU;
                break;
            }
            if (vk == VK_LEFT || vk == VK_RIGHT) {
                // Left adds n-1 modulo n. With 4 items, Left from item 0 lights item 3.
                index = (index + (vk == VK_LEFT ? n - 1 : 1)) % n;
                LightBarItem(hwnd, index);
            } else if (vk == VK_RETURN || vk == VK_DOWN || vk == VK_UP) {
                open = index;
            } else {
                // Any other key is translated, so a WM_CHAR follows and is matched as a mnemonic
                // on the next pass.
                TranslateMessage(&msg);  // a mnemonic's character follows
            }
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            open = MnemonicItem(m, static_cast<char>(msg.wParam));
            if (open < 0) MessageBeep(0);
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
        } else if (ButtonDown(msg.message)) {
            // The press is held back and dispatched after the bar is unlit, so the click still
            // reaches its target.
            after = msg;
            pass_on = true;
            break;
        } else {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (open >= 0) {
            LightBarItem(hwnd, -1);
            // MenuBarTrack returns an item only when Esc closed its menu. The bar then stays
            // selected with that item lit; otherwise selection ends.
            index = MenuBarTrack(W(hwnd), open, true);
            if (index < 0 || !IsWindow(hwnd)) break;
            LightBarItem(hwnd, index);
        }
    }
    if (IsWindow(hwnd)) {
        LightBarItem(hwnd, -1);
        SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
    }
    // Alt that left the bar leaves it with its release too.
    S().swallow_alt_release = left_by_alt;
    if (pass_on) {
        TranslateMessage(&after);
        DispatchMessageA(&after);
    }
}

// Alt and a letter: the bar item with that mnemonic opens with its first item lit. False when no item of
// the window's bar has it.
bool MenuBarKey(Window* w, char c) {
    // Returns true whenever an item's mnemonic matches, even when opening that item does nothing.
    Menu* m = M(w->menu);
    if (m == nullptr || (w->style & WS_CHILD)) return false;
    const int i = MnemonicItem(m, c);
    if (i < 0) return false;
    MenuBarTrack(w, i, true);
    return true;
}

// Window procedure of the popup windows OpenLevel creates. Painting reads the menu and lit item
// from the window's properties.
LRESULT MenuWindowProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_PAINT:
        case WM_ERASEBKGND:
            return PaintWhole(h, msg, [&](HDC dc) {
                auto menu = reinterpret_cast<HMENU>(GetPropA(h, "qsm.menu"));
                int hot = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(h, "qsm.hot"))) - 1;
                PaintPopup(h, menu, hot, dc);
            });
        case WM_MOUSEACTIVATE:
            // Clicks must not activate the popup, so the owner window stays active while the menu
            // is open.
            return MA_NOACTIVATE;
        default:
            return DefWindowProcA(h, msg, wparam, lparam);
    }
}

}  // namespace qsm::wm

using namespace qsm::wm;

// Both constructors differ only in the popup flag, which affects nothing in this code except
// MakeItem's marking of submenus.
HMENU CreateMenu() {
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

// Destroys the menu and every submenu, recursively. The handles of the submenus are collected
// before the erase, because erasing frees the item list. An unknown handle returns FALSE.
BOOL DestroyMenu(HMENU menu) {
    auto it = Menus().find(reinterpret_cast<uintptr_t>(menu));
    if (it == Menus().end()) return FALSE;
    std::vector<HMENU> subs;
    for (const MenuItem& i : it->second->items)
        if (i.sub != nullptr) subs.push_back(i.sub);
    Menus().erase(it);
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return M(menu) != nullptr;
}

// Adds the item at the end and repaints any bar showing this exact menu.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = M(menu);
    if (m == nullptr) return FALSE;
    m->items.push_back(MakeItem(flags, id, text));
    RedrawBars(menu);
    return TRUE;
}

// By position, 0xFFFFFFFF or any position past the end appends. With 3 items, position 10 inserts
// at 3. By command, the item goes before the found item, in whichever submenu holds it. An unknown
// command fails.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = M(menu);
    if (m == nullptr) return FALSE;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        if (position != 0xFFFFFFFFu) at = std::min<size_t>(position, m->items.size());
    } else {
        HMENU holder = nullptr;
        int index = 0;
        if (Find(menu, position, 0, &holder, &index) == nullptr) return FALSE;
        // The insertion goes into the submenu that holds the found item, not necessarily into
        // `menu`.
        m = M(holder);
        at = static_cast<size_t>(index);
    }
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), MakeItem(flags, id, text));
    RedrawBars(menu);
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    // Replaces the whole item, flags, id and text, with one built from the new arguments.
    MenuItem* it = Find(menu, position, flags);
    if (it == nullptr) return FALSE;
    *it = MakeItem(flags, id, text);
    RedrawBars(menu);
    return TRUE;
}

// Erases an item from the menu that directly holds it. The submenu handle is read before the
// erase, because erasing invalidates `it`.
static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    HMENU holder = nullptr;
    int index = 0;
    MenuItem* it = Find(menu, position, flags, &holder, &index);
    if (it == nullptr) return FALSE;
    HMENU sub = it->sub;
    Menu* m = M(holder);
    m->items.erase(m->items.begin() + index);
    if (destroy && sub != nullptr) DestroyMenu(sub);
    RedrawBars(menu);
    return TRUE;
}

// DeleteMenu also destroys the item's submenu; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return RemoveItem(menu, position, flags, true);
}
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return RemoveItem(menu, position, flags, false);
}

// Only the MF_BYPOSITION bit of `enable` chooses the lookup. Returns the item's previous
// MF_GRAYED/MF_DISABLED bits, or 0xFFFFFFFF when no item matches. Example: on a greyed item,
// MF_ENABLED (0) clears the bits and returns MF_GRAYED.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    MenuItem* it = Find(menu, id, enable & MF_BYPOSITION);
    if (it == nullptr) return 0xFFFFFFFFu;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    RedrawBars(menu);
    return old;
}

// Same pattern for MF_CHECKED. No bar repaint, since DrawMenuBar never shows checks.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    MenuItem* it = Find(menu, id, check & MF_BYPOSITION);
    if (it == nullptr) return 0xFFFFFFFFu;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

// Every item from `first` to `last` is visited. Only `check` gets MF_CHECKED and the others lose
// it. Returns TRUE when at least one item existed.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    bool found = false;
    for (UINT i = first; i <= last; ++i) {
        MenuItem* it = Find(menu, i, flags);
        if (it == nullptr) continue;
        found = true;
        it->flags = (it->flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
    }
    return found ? TRUE : FALSE;
}

// -1 for an unknown menu.
int GetMenuItemCount(HMENU menu) {
    Menu* m = M(menu);
    return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

// 0xFFFFFFFF for an unknown menu, an out-of-range position, or a popup item.
UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = M(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    return it.sub != nullptr ? 0xFFFFFFFFu : static_cast<UINT>(it.id);
}

// For a popup item, returns its submenu's item count shifted left 8, the low byte of its flags,
// and MF_POPUP. With 5 items that is 0x500 plus the flags and MF_POPUP. Otherwise it returns the
// stored flags, or 0xFFFFFFFF when no item matches.
UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuItem* it = Find(menu, id, flags);
    if (it == nullptr) return 0xFFFFFFFFu;
    if (it->sub != nullptr)
        return (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8) | (it->flags & 0xFF) | MF_POPUP;
    return it->flags;
}

int GetMenuStringA(HMENU menu, UINT id, LPSTR buf, int size, UINT flags) {
    MenuItem* it = Find(menu, id, flags);
    if (it == nullptr) return 0;
    // A null buffer or a non-positive size asks for the full text length.
    if (buf == nullptr || size <= 0) return static_cast<int>(it->text.size());
    // Copies at most size-1 characters and always terminates. "Open" into 4 bytes gives "Ope" and
    // returns 3.
    size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
    memcpy(buf, it->text.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

// Positions only. Returns null for command items and out-of-range positions.
HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = M(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

// Child windows never report a menu, matching MenuBarRect.
HMENU GetMenu(HWND hwnd) {
    Window* w = W(hwnd);
    return w != nullptr && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

// SWP_FRAMECHANGED makes the non-client area be computed again, so the window gains, loses or
// resizes its bar. Passing null removes the bar.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = W(hwnd);
    if (w == nullptr || (w->style & WS_CHILD)) return FALSE;
    w->menu = menu;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

// Only marks the non-client area for repaint. The bar is drawn later by the window's painting.
BOOL DrawMenuBar(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return FALSE;
    w->nc_pending = true;
    UpdatePaintFlag(w);
    return TRUE;
}

// Each window's system menu is built on first request and stored in a window property. It is built
// again if that menu was destroyed elsewhere. `revert` destroys it and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    auto h = reinterpret_cast<HMENU>(GetPropA(hwnd, "qsm.sysmenu"));
    if (revert) {
        if (h != nullptr) DestroyMenu(h);
        RemovePropA(hwnd, "qsm.sysmenu");
        return nullptr;
    }
    if (h == nullptr || M(h) == nullptr) {
        h = CreatePopupMenu();
        AppendMenuA(h, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenuA(h, MF_STRING, SC_MOVE, "&Move");
        AppendMenuA(h, MF_STRING, SC_SIZE, "&Size");
        AppendMenuA(h, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        AppendMenuA(h, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(h, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        SetPropA(hwnd, "qsm.sysmenu", reinterpret_cast<HANDLE>(h));
    }
    return h;
}

// The reserved argument and the rectangle are ignored. Only one popup menu can track at a time,
// and a menu opened from the bar counts too. With TPM_RETURNCMD the command id is returned;
// otherwise it is posted to the owner.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (M(menu) == nullptr) return FALSE;
    if (g_track != nullptr) return FALSE;  // one popup menu at a time
    Track t;
    t.owner = owner;
    t.flags = flags;
    // A zero-size avoid rectangle at the point places a root popup that would overflow the right
    // edge just to the left of the point. Example: x = 700, menu 200 wide, screen 800 gives x =
    // 500.
    UINT_PTR chosen = RunTrack(t, menu, POINT{x, y}, false, RECT{x, y, x, y});
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen != 0 && owner != nullptr) PostMessageA(owner, WM_COMMAND, chosen, 0);
    return TRUE;
}

// Sets `done` and wakes the queue, so a RunTrack blocked in WaitMessage returns and sees it.
BOOL EndMenu() {
    if (g_track == nullptr) return FALSE;
    g_track->done = true;
    WakeQueue(CurrentQueue());
    return TRUE;
}

// ---- resources ----

namespace qsm::wm {
namespace {

// Builds the template depth first. Each submenu exists before AppendMenuA attaches it with
// MF_POPUP, whose id argument carries the submenu's handle.
HMENU Build(const MenuTemplate& t, bool popup) {
    HMENU h = NewMenu(popup);
    for (const MenuTemplateItem& it : t.items) {
        if (it.popup) {
            HMENU sub = Build(*it.popup, true);
            AppendMenuA(h, MF_POPUP | it.flags, reinterpret_cast<UINT_PTR>(sub), it.text.c_str());
        } else {
            AppendMenuA(h, it.flags, it.id, it.text.c_str());
        }
    }
    return h;
}

// A copy of the entries the table was created from, in their original order.
struct AccelTable {
    std::vector<ACCEL> entries;
};
// Registry of accelerator tables, kept like the menu registry.
std::map<uintptr_t, std::unique_ptr<AccelTable>>& Accels() {
    static auto* a = new std::map<uintptr_t, std::unique_ptr<AccelTable>>();
    return *a;
}
// Accelerator handles come from their own counter, stepping by 4 from 0x50000.
uintptr_t g_next_accel = 0x50000;

// Returns the resource's bytes and sets `size`, or null with `size` untouched when the resource is
// missing.
const char* Resource(HINSTANCE instance, LPCSTR name, LPCSTR type, size_t* size) {
    HRSRC res = FindResourceA(instance, name, type);
    if (res == nullptr) return nullptr;
    *size = SizeofResource(instance, res);
    return static_cast<const char*>(LockResource(LoadResource(instance, res)));
}

}  // namespace

// The root of a template is built as a bar menu, and every nested menu as a popup.
HMENU MenuFromTemplate(const MenuTemplate& t) {
    return Build(t, false);
}

}  // namespace qsm::wm

// Null when the resource is missing or its text does not parse.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    size_t size = 0;
    const char* data = Resource(instance, name, RT_MENU, &size);
    if (data == nullptr) return nullptr;
    MenuTemplate t;
    if (!ParseMenuTemplate(data, size, &t, nullptr)) return nullptr;
    return MenuFromTemplate(t);
}

// Copies the caller's entries. A null array or a count of zero or less gives a null handle.
HACCEL CreateAcceleratorTableA(LPACCEL accels, int count) {
    if (accels == nullptr || count <= 0) return nullptr;
    auto t = std::make_unique<AccelTable>();
    t->entries.assign(accels, accels + count);
    uintptr_t v = g_next_accel;
    g_next_accel += 4;
    Accels()[v] = std::move(t);
    return reinterpret_cast<HACCEL>(v);
}

// A table that parses to no entries gives a null handle, as CreateAcceleratorTableA would.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    size_t size = 0;
    const char* data = Resource(instance, name, RT_ACCELERATOR, &size);
    if (data == nullptr) return nullptr;
    std::vector<ACCEL> entries;
    if (!ParseAcceleratorTable(data, size, &entries, nullptr) || entries.empty()) return nullptr;
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

// TRUE only when the handle was registered.
BOOL DestroyAcceleratorTable(HACCEL table) {
    return Accels().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

// With a null `out` the entry count is returned. Otherwise up to `count` entries are copied and
// their number returned.
int CopyAcceleratorTableA(HACCEL table, LPACCEL out, int count) {
    auto it = Accels().find(reinterpret_cast<uintptr_t>(table));
    if (it == Accels().end()) return 0;
    int n = static_cast<int>(it->second->entries.size());
    if (out == nullptr) return n;
    n = std::min(n, count);
    for (int i = 0; i < n; ++i)
        out[i] = it->second->entries[static_cast<size_t>(i)];
    return n;
}

// Matches WM_KEYDOWN and WM_SYSKEYDOWN against FVIRTKEY entries, and WM_CHAR and WM_SYSCHAR
// against character entries. The first matching entry wins. Returns 1 when the message was used,
// and then the caller should not dispatch it.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
    if (msg == nullptr || W(hwnd) == nullptr) return 0;
    auto it = Accels().find(reinterpret_cast<uintptr_t>(table));
    if (it == Accels().end()) return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    // Modifiers are read from the key state at translation time, not from the message.
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const ACCEL& a : it->second->entries) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        if (virt != key) continue;
        if (virt) {
            if (msg->wParam != a.key) continue;
            // A virtual-key entry needs exactly its Shift, Ctrl and Alt combination. Ctrl+S does
            // not match Ctrl+Shift+S.
            if (shift != ((a.fVirt & FSHIFT) != 0) || ctrl != ((a.fVirt & FCONTROL) != 0) ||
                alt != ((a.fVirt & FALT) != 0))
                continue;
        } else {
            // Character entries compare the low byte of the character and only the Alt state.
            if ((msg->wParam & 0xFF) != a.key) continue;
            if (alt != ((a.fVirt & FALT) != 0)) continue;
        }
        // A command whose menu item is greyed is not sent.
        if (HMENU menu = GetMenu(hwnd)) {
            // The command is looked up through the window's bar menu and its submenus. 0xFFFFFFFF
            // means no item has this id, and then the command is sent anyway.
            UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
            // The key is still reported as used, so a disabled command swallows its accelerator.
            if (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        // A high word of 1 marks the WM_COMMAND as coming from an accelerator.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
