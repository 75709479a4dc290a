// The list box: strings or owner-drawn items with data, single, multiple and extended selection, a caret,
// a top index, vertical and horizontal scrolling, and its notifications.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wm/control_util.h"

namespace qsm::wm {
namespace {

struct Item {
    std::string text;
    DWORD_PTR data = 0;
    bool selected = false;
    int height = 0;
};

struct ListState {
    std::vector<Item> items;
    int caret = -1;  // focus item
    // The fixed end of a shift-extended range in an extended-selection list; unshifted clicks and
    // LB_SETANCHORINDEX set it, and -1 means none yet.
    int anchor = -1;
    int cur = -1;  // the selection of a single-selection list
    // Index of the first row shown; SetTop keeps it within 0..Count-VisibleCount so the last page
    // stays full.
    int top = 0;
    // Cached row height; 0 means not measured yet, and the next ItemHeight call fills it in.
    int item_height = 0;
    // Width in pixels that the contents can scroll across, set by LB_SETHORIZONTALEXTENT; hpos is
    // the current pixel offset within it.
    int hextent = 0;
    int hpos = 0;
    bool focus = false;
    MousePress press;  // selecting by dragging
    HFONT font = nullptr;
    HWND combo = nullptr;  // the combo box that owns this list
};

// A list keeps strings unless it is owner-drawn without LBS_HASSTRINGS; in that case the LPARAM of
// an add or insert is stored as the item's data instead.
bool HasStrings(DWORD style) {
    return (style & LBS_HASSTRINGS) || !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
}
// Both multiple and extended selection keep a flag on each item; any other list keeps its one
// selection in cur.
bool MultiSel(DWORD style) {
    return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Owner-draw messages and notifications go to the owning combo box when there is one, otherwise to
// the parent window.
HWND NotifyTarget(HWND h, const ListState& st) {
    return st.combo != nullptr ? st.combo : GetParent(h);
}

void NotifyLb(HWND h, const ListState& st, WORD code) {
    if (st.combo != nullptr) {
        // The combo box hears of its list's changes as list notifications.
        SendMessageA(st.combo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), code),
                     reinterpret_cast<LPARAM>(h));
        return;
    }
    // Without a combo box, a list sends its notifications only when it has LBS_NOTIFY.
    if (StyleOf(h) & LBS_NOTIFY) Notify(h, code);
}

// Measures the row height once, from the font's tmHeight (at least 1), and caches it. An
// owner-drawn list then offers that height to its owner through WM_MEASUREITEM with item 0, and a
// positive reply replaces it. For example, a 16-pixel font gives 16 unless the owner answers 20.
int ItemHeight(HWND h, ListState& st) {
    if (st.item_height > 0) return st.item_height;
    // A memory DC is enough to read text metrics; the old font is selected back in before the DC
    // is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(st.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    st.item_height = std::max<int>(1, tm.tmHeight);
    DWORD style = StyleOf(h);
    if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        HWND parent = NotifyTarget(h, st);
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), 0,
                              0,           static_cast<UINT>(st.item_height),  0};
        // With no target window, the height measured from the font stands.
        if (parent != nullptr)
            SendMessageA(parent, WM_MEASUREITEM, static_cast<WPARAM>(GetDlgCtrlID(h)),
                         reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight > 0) st.item_height = static_cast<int>(mis.itemHeight);
    }
    return st.item_height;
}

int Count(const ListState& st) {
    return static_cast<int>(st.items.size());
}

// Counts only whole rows that fit, but never fewer than one. A 100-pixel client with 16-pixel rows
// gives 6; a 10-pixel client still gives 1, so paging and SetTop keep working.
int VisibleCount(HWND h, ListState& st) {
    RECT r = ClientRectOf(h);
    return std::max(1, static_cast<int>((r.bottom - r.top) / ItemHeight(h, st)));
}

// Lists made with scroll bars show them while there is something to scroll.
void UpdateScroll(HWND h, ListState& st) {
    DWORD style = StyleOf(h);
    // The props recorded at creation mark which bars the list was made with; a list without them
    // leaves the scroll information alone.
    if (GetPropA(h, "qsm.vscroll") != nullptr) {
        UINT mask =
            SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u);
        // The vertical range runs over item indices 0..Count-1, the page is the visible row count
        // and the position is top, so the thumb maps straight onto the top index.
        SCROLLINFO si{sizeof si, mask, 0, std::max(0, Count(st) - 1), static_cast<UINT>(VisibleCount(h, st)),
                      st.top,    0};
        SetScrollInfo(h, SB_VERT, &si, TRUE);
    }
    if (GetPropA(h, "qsm.hscroll") != nullptr) {
        RECT r = ClientRectOf(h);
        // Horizontal units are pixels: range 0..hextent-1, a page of the client width, and the
        // position hpos.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      std::max(0, st.hextent - 1),
                      static_cast<UINT>(r.right - r.left),
                      st.hpos,
                      0};
        SetScrollInfo(h, SB_HORZ, &si, TRUE);
    }
}

// Clamps the requested top so the last page stays full. With 20 items and 6 visible rows, top can
// be 0..14, so a request of 18 becomes 14. The list repaints only when the index changes, but the
// scroll bars are always refreshed.
void SetTop(HWND h, ListState& st, int top) {
    int vis = VisibleCount(h, st);
    top = std::clamp(top, 0, std::max(0, Count(st) - vis));
    if (top != st.top) {
        st.top = top;
        InvalidateRect(h, nullptr, TRUE);
    }
    UpdateScroll(h, st);
}

// Scrolls the fewest rows that bring item i into view. An item above the top becomes the top; an
// item below the last visible row becomes the last row. For example, top 0, 6 rows and i 9 give
// top 4.
void EnsureVisible(HWND h, ListState& st, int i) {
    if (i < 0) return;
    int vis = VisibleCount(h, st);
    if (i < st.top)
        SetTop(h, st, i);
    else if (i >= st.top + vis)
        SetTop(h, st, i - vis + 1);
}

// Rows are laid out at one uniform height counted from the top index, so items above the top get a
// negative y.
RECT ItemRect(HWND h, ListState& st, int i) {
    RECT c = ClientRectOf(h);
    int ih = ItemHeight(h, st);
    int y = (i - st.top) * ih;
    return RECT{c.left, y, c.right, y + ih};
}

// Indices out of range, including -1 for none, are ignored, so callers can pass an old caret or
// selection as it stands.
void InvalidateItem(HWND h, ListState& st, int i) {
    if (i < 0 || i >= Count(st)) return;
    RECT r = ItemRect(h, st, i);
    InvalidateRect(h, &r, TRUE);
}

// Reads the item's flag or compares with cur depending on the style, so painting and LB_GETSEL
// follow the same rule.
bool IsSelected(HWND h, const ListState& st, int i) {
    if (i < 0 || i >= Count(st)) return false;
    return MultiSel(StyleOf(h)) ? st.items[static_cast<size_t>(i)].selected : st.cur == i;
}

// Both the old and the new caret rows are repainted so the focus rectangle moves.
void SetCaret(HWND h, ListState& st, int i) {
    int old = st.caret;
    st.caret = i;
    InvalidateItem(h, st, old);
    InvalidateItem(h, st, i);
}

// Only the rows whose highlight changes are repainted.
void SelectSingle(HWND h, ListState& st, int i) {
    if (st.cur == i) return;
    InvalidateItem(h, st, st.cur);
    st.cur = i;
    InvalidateItem(h, st, i);
}

// Fills the background with the brush returned for WM_CTLCOLORLISTBOX, then paints each row from
// top until a row starts below the client area. Owner-drawn rows are handed to the owner; other
// rows are drawn here in highlight or normal colors. The DC's font and colors are restored at the
// end.
void PaintList(HWND h, ListState& st, HDC dc) {
    DWORD style = StyleOf(h);
    HBRUSH brush = ControlColor(h, dc, WM_CTLCOLORLISTBOX);
    RECT c = ClientRectOf(h);
    FillRect(dc, &c, brush);
    HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
    bool owner = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    // The colors left by the control-color reply are saved so unselected rows reuse them and the
    // DC gets them back afterwards.
    COLORREF text = GetTextColor(dc), bk = GetBkColor(dc);
    for (int i = st.top; i < Count(st); ++i) {
        RECT r = ItemRect(h, st, i);
        if (r.top >= c.bottom) break;
        bool sel = IsSelected(h, st, i);
        bool focus = st.focus && i == st.caret;
        if (owner) {
            // The owner draws with the contents shifted by the horizontal scroll position.
            POINT old_org;
            SetWindowOrgEx(dc, st.hpos, 0, &old_org);
            RECT ir = r;
            OffsetRect(&ir, st.hpos, 0);
            // The owner gets its rectangle in the shifted coordinates, widened to the horizontal
            // extent, so it can paint the whole scrolled width of the row.
            ir.right = std::max(ir.right, static_cast<LONG>(st.hextent));
            DRAWITEMSTRUCT dis{ODT_LISTBOX,
                               static_cast<UINT>(GetDlgCtrlID(h)),
                               static_cast<UINT>(i),
                               ODA_DRAWENTIRE,
                               (sel ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) |
                                   (IsWindowEnabled(h) ? 0u : ODS_DISABLED),
                               h,
                               dc,
                               ir,
                               st.items[static_cast<size_t>(i)].data};
            SendMessageA(NotifyTarget(h, st), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(h)),
                         reinterpret_cast<LPARAM>(&dis));
            // The origin is restored before the next row, so the next ItemRect is again in client
            // coordinates.
            SetWindowOrgEx(dc, old_org.x, old_org.y, nullptr);
            continue;
        }
        if (sel) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        } else {
            // A disabled list draws unselected text in the system gray.
            SetTextColor(dc, IsWindowEnabled(h) ? text : GetSysColor(COLOR_GRAYTEXT));
            SetBkColor(dc, bk);
        }
        SetBkMode(dc, TRANSPARENT);
        const std::string& s = st.items[static_cast<size_t>(i)].text;
        RECT t = r;
        // Text is inset 2 pixels and moved left by the horizontal offset, while the selection fill
        // covers the unshifted row.
        t.left += 2 - st.hpos;
        DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &t,
                  DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
        // The focus rectangle appears only while the list has focus, and only around the caret
        // row.
        if (focus) DrawFocusRect(dc, &r);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, bk);
    SelectObject(dc, old_font);
}

// Inserts an item and returns its index. A sorted string list ignores at and places the item after
// every entry that compares case-insensitively less than or equal to it, so equal texts keep their
// insertion order; adding "b" to a, B, c gives index 2. Other lists append when at is out of
// range, for example -1.
int Insert(HWND h, ListState& st, int at, LPARAM lparam, bool sorted) {
    DWORD style = StyleOf(h);
    Item item;
    if (HasStrings(style)) {
        auto* s = reinterpret_cast<LPCSTR>(lparam);
        // A null string pointer becomes an empty item rather than an error.
        item.text = s != nullptr ? s : "";
    } else {
        item.data = static_cast<DWORD_PTR>(lparam);
    }
    if (sorted && HasStrings(style)) {
        at = 0;
        while (at < Count(st) &&
               strcasecmp(st.items[static_cast<size_t>(at)].text.c_str(), item.text.c_str()) <= 0)
            ++at;
    } else if (at < 0 || at > Count(st)) {
        at = Count(st);
    }
    // A variable-height owner-drawn list asks its owner for each new item's height, starting from
    // the common row height.
    if (style & LBS_OWNERDRAWVARIABLE) {
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)),   static_cast<UINT>(at),
                              0,           static_cast<UINT>(ItemHeight(h, st)), item.data};
        SendMessageA(NotifyTarget(h, st), WM_MEASUREITEM, static_cast<WPARAM>(GetDlgCtrlID(h)),
                     reinterpret_cast<LPARAM>(&mis));
        item.height = static_cast<int>(mis.itemHeight);
    }
    st.items.insert(st.items.begin() + at, item);
    // Indices at or after the insertion point move down by one so they still name the same items.
    if (st.cur >= at) ++st.cur;
    if (st.caret >= at) ++st.caret;
    if (st.anchor >= at) ++st.anchor;
    InvalidateRect(h, nullptr, TRUE);
    UpdateScroll(h, st);
    return at;
}

// Searches in a cycle that starts just after 'after' and wraps around, so every item is tried once
// and the start item last. With 5 items and after 3, the order is 4, 0, 1, 2, 3; after -1 starts
// at 0. Matching ignores case: the whole text when exact, otherwise a prefix of text's length.
int Find(const ListState& st, int after, LPCSTR text, bool exact) {
    if (text == nullptr) return LB_ERR;
    // Callers check for an empty list first, since the modulo below needs n above zero.
    int n = Count(st);
    size_t len = strlen(text);
    for (int k = 1; k <= n; ++k) {
        int i = (after + k) % n;
        // A start below -1, such as -3, gives a negative remainder in C++, so it is brought back
        // into 0..n-1.
        if (i < 0) i += n;
        const std::string& s = st.items[static_cast<size_t>(i)].text;
        bool hit = exact ? strcasecmp(s.c_str(), text) == 0 : strncasecmp(s.c_str(), text, len) == 0;
        if (hit) return i;
    }
    return LB_ERR;
}

// Maps a client y to an item by whole rows from top, clamped to the items that exist. With
// 16-pixel rows, top 3 and y 40, it gives 5. A point above the client counts as the row before top
// and is clamped; a point below the last item lands on that item.
int IndexAt(HWND h, ListState& st, POINT p) {
    int i = st.top + static_cast<int>(p.y >= 0 ? p.y / ItemHeight(h, st) : -1);
    return std::clamp(i, 0, std::max(0, Count(st) - 1));
}

// Applies a click or a drag step on item i according to the selection style, moves the caret
// there, scrolls it into view and sends LBN_SELCHANGE. Lists with LBS_NOSEL, and indices out of
// range, are left unchanged.
void ClickItem(HWND h, ListState& st, int i, WPARAM keys, bool drag) {
    DWORD style = StyleOf(h);
    if (i < 0 || i >= Count(st) || (style & LBS_NOSEL)) return;
    if (style & LBS_MULTIPLESEL) {
        // Drag steps do not toggle items in a multiple-selection list; each press toggles one
        // item.
        if (drag) return;
        st.items[static_cast<size_t>(i)].selected = !st.items[static_cast<size_t>(i)].selected;
        SetCaret(h, st, i);
        InvalidateItem(h, st, i);
    } else if (style & LBS_EXTENDEDSEL) {
        // A drag step counts as Shift, so dragging extends the range from the anchor set by the
        // press.
        bool shift = (keys & MK_SHIFT) != 0 || drag, ctrl = (keys & MK_CONTROL) != 0;
        // An unshifted click moves the anchor; a shifted click keeps it and selects the range from
        // the anchor to i.
        if (!shift) st.anchor = i;
        // Without Ctrl the old selection is dropped first; with Ctrl and Shift together the range
        // is added to it.
        if (!ctrl) {
            for (auto& it : st.items)
                it.selected = false;
        }
        // With no anchor yet, the range is just item i.
        int a = std::min(st.anchor < 0 ? i : st.anchor, i), b = std::max(st.anchor < 0 ? i : st.anchor, i);
        if (shift) {
            for (int k = a; k <= b; ++k)
                st.items[static_cast<size_t>(k)].selected = true;
        } else if (ctrl) {
            st.items[static_cast<size_t>(i)].selected = !st.items[static_cast<size_t>(i)].selected;
        } else {
            st.items[static_cast<size_t>(i)].selected = true;
        }
        SetCaret(h, st, i);
        InvalidateRect(h, nullptr, TRUE);
    } else {
        SelectSingle(h, st, i);
        SetCaret(h, st, i);
    }
    EnsureVisible(h, st, i);
    // Sent even when the selection did not change, for example when an item that is already
    // selected is clicked again.
    NotifyLb(h, st, LBN_SELCHANGE);
}

// Accepts 0..Count-1; the WPARAM is read as a signed value, so -1 fails.
bool Valid(const ListState& st, WPARAM i) {
    return static_cast<int>(static_cast<INT_PTR>(i)) >= 0 && static_cast<INT_PTR>(i) < Count(st);
}

bool OwnerDrawn(DWORD style) {
    return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// True only for a list created with WS_HSCROLL, as recorded by OnCreate.
bool HasHScroll(HWND h) {
    return reinterpret_cast<uintptr_t>(GetPropA(h, "qsm.hscroll")) != 0;
}

// ---- message handlers ----

LRESULT OnCreate(HWND h, ListState& st) {
    // The requested bars are recorded as window props, because UpdateScroll and HasHScroll read
    // those props rather than the style.
    DWORD style = StyleOf(h);
    if (style & WS_VSCROLL) SetPropA(h, "qsm.vscroll", reinterpret_cast<HANDLE>(1));
    if (style & WS_HSCROLL) SetPropA(h, "qsm.hscroll", reinterpret_cast<HANDLE>(1));
    // The bars show up when there is something to scroll.
    if (!(style & LBS_DISABLENOSCROLL)) ShowScrollBar(h, SB_BOTH, FALSE);
    // Sets the starting ranges so the bars match the empty list.
    UpdateScroll(h, st);
    return 0;
}

LRESULT OnSize(HWND h, ListState& st) {
    // Clamping top again after a resize keeps the last page full when the list grows taller, and
    // refreshes the page size of the bars.
    SetTop(h, st, st.top);
    return 0;
}

// A new font measures the items again, unless their owner gave their height.
LRESULT OnSetFont(HWND h, ListState& st, HFONT font, bool redraw) {
    st.font = font;
    // Resetting the cache to 0 makes the next ItemHeight call measure with the new font.
    if (!OwnerDrawn(StyleOf(h))) st.item_height = 0;
    UpdateScroll(h, st);
    if (redraw) InvalidateRect(h, nullptr, TRUE);
    return 0;
}

LRESULT OnSetFocus(HWND h, ListState& st) {
    st.focus = true;
    // On focus with items but no caret, the caret goes to the current selection, or else to the
    // first item, so a focus rectangle can appear.
    if (st.caret < 0 && Count(st) > 0) st.caret = st.cur >= 0 ? st.cur : 0;
    InvalidateItem(h, st, st.caret);
    NotifyLb(h, st, LBN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(HWND h, ListState& st) {
    st.focus = false;
    // The caret row is repainted so its focus rectangle disappears.
    InvalidateItem(h, st, st.caret);
    NotifyLb(h, st, LBN_KILLFOCUS);
    return 0;
}

// A press selects the item under the pointer and holds on for dragging the selection; the list of a combo
// box leaves the focus where it is.
LRESULT OnLButtonDown(HWND h, ListState& st, WPARAM keys, POINT p) {
    if (st.combo == nullptr && GetFocus() != h) SetFocus(h);
    if (Count(st) == 0) return 0;
    ClickItem(h, st, IndexAt(h, st, p), keys, false);
    // The press starts after the click has selected, so later mouse moves continue from that item.
    st.press.Begin(h);
    return 0;
}

LRESULT OnMouseMove(HWND h, ListState& st, WPARAM keys, POINT p) {
    // Moves count only while the button is held from a press in this list.
    if (!st.press.held || Count(st) == 0) return 0;
    DWORD style = StyleOf(h);
    int i = IndexAt(h, st, p);
    // A multiple-selection list ignores drags. Other lists select again only when the pointer
    // enters a new row, and an extended list extends from the anchor.
    if (!(style & LBS_MULTIPLESEL) && i != st.caret)
        ClickItem(h, st, i, keys, (style & LBS_EXTENDEDSEL) != 0);
    return 0;
}

LRESULT OnLButtonDblClk(HWND h, ListState& st) {
    if (Count(st) > 0) NotifyLb(h, st, LBN_DBLCLK);
    return 0;
}

// The arrow and paging keys move the caret (and in a single or extended list the selection with it); the
// space bar toggles an item of a multiple-selection list; Left and Right scroll sideways.
LRESULT OnKeyDown(HWND h, ListState& st, WPARAM key) {
    // Navigation starts from the caret, or from item 0 when there is none.
    if (Count(st) == 0) return 0;
    DWORD style = StyleOf(h);
    int i = st.caret < 0 ? 0 : st.caret;
    int vis = VisibleCount(h, st);
    switch (key) {
        case VK_UP:
            --i;
            break;
        case VK_DOWN:
            ++i;
            break;
        case VK_PRIOR:
            // Paging keys move one row less than a page so one row stays in view: with 6 visible
            // rows, Page Down from 2 goes to 7.
            i -= vis - 1;
            break;
        case VK_NEXT:
            i += vis - 1;
            break;
        case VK_HOME:
            i = 0;
            break;
        case VK_END:
            i = Count(st) - 1;
            break;
        case VK_SPACE:
            // Space toggles through ClickItem with no modifier keys, so the caret and
            // LBN_SELCHANGE follow as for a click.
            if (style & LBS_MULTIPLESEL) ClickItem(h, st, i, 0, false);
            return 0;
        case VK_LEFT:
        case VK_RIGHT:
            // Left and Right become line-scroll requests to the list's own WM_HSCROLL handler, but
            // only when it has a horizontal bar.
            if (HasHScroll(h)) SendMessageA(h, WM_HSCROLL, key == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
            return 0;
        default:
            return 0;
    }
    // Clamping keeps Up at item 0, or Page Down near the end, at the ends of the list.
    i = std::clamp(i, 0, Count(st) - 1);
    // A multiple-selection list moves only the caret; other lists move the selection through
    // ClickItem, where holding Shift extends an extended list.
    if (style & LBS_MULTIPLESEL) {
        SetCaret(h, st, i);
        EnsureVisible(h, st, i);
    } else {
        // The high bit of GetKeyState is set while Shift is down.
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        ClickItem(h, st, i, shift ? MK_SHIFT : 0, false);
    }
    return 0;
}

// A typed character selects the next item that starts with it.
LRESULT OnChar(HWND h, ListState& st, WPARAM ch) {
    // A list without strings has no text to search.
    if (!HasStrings(StyleOf(h)) || Count(st) == 0) return 0;
    // The character typed comes as its code point; the items' texts are UTF-8.
    std::string c;
    qsm::AppendUtf8(c, static_cast<uint32_t>(ch));
    // The search starts after the caret, so typing the same letter again moves on to the next item
    // with that start and wraps around.
    int i = Find(st, st.caret, c.c_str(), false);
    if (i != LB_ERR) ClickItem(h, st, i, 0, false);
    return 0;
}

LRESULT OnVScroll(HWND h, ListState& st, WPARAM request) {
    int top = st.top;
    // When ScrollRequestTarget yields a new top, using a line of 1 item and a page of the visible
    // rows, SetTop clamps and applies it.
    if (ScrollRequestTarget(request, st.top, 1, VisibleCount(h, st), Count(st), &top)) SetTop(h, st, top);
    return 0;
}

LRESULT OnHScroll(HWND h, ListState& st, WPARAM request) {
    RECT r = ClientRectOf(h);
    int page = r.right - r.left;
    int pos = st.hpos;
    // Horizontal scrolling is in pixels, with 8-pixel lines and a page of the client width.
    if (!ScrollRequestTarget(request, st.hpos, 8, page, st.hextent, &pos)) return 0;
    // Keeps the right edge of the extent from passing the client's edge: an extent of 500 and a
    // width of 200 allow 0..300.
    pos = std::clamp(pos, 0, std::max(0, st.hextent - page));
    if (pos != st.hpos) {
        st.hpos = pos;
        InvalidateRect(h, nullptr, TRUE);
    }
    UpdateScroll(h, st);
    return 0;
}

LRESULT OnAddString(HWND h, ListState& st, LPARAM item) {
    // LBS_SORT applies only here; LB_INSERTSTRING keeps the position it is given.
    return Insert(h, st, -1, item, (StyleOf(h) & LBS_SORT) != 0);
}

LRESULT OnInsertString(HWND h, ListState& st, WPARAM at, LPARAM item) {
    // The WPARAM is read as signed, so -1 appends.
    return Insert(h, st, static_cast<int>(static_cast<INT_PTR>(at)), item, false);
}

// Removes an item (an owner-drawn one is announced to the owner) and returns how many are left.
LRESULT OnDeleteString(HWND h, ListState& st, WPARAM index) {
    if (!Valid(st, index)) return LB_ERR;
    int i = static_cast<int>(index);
    // The item is copied before it is erased so its data can still be sent with WM_DELETEITEM.
    Item gone = st.items[static_cast<size_t>(i)];
    st.items.erase(st.items.begin() + i);
    if (OwnerDrawn(StyleOf(h))) {
        DELETEITEMSTRUCT dis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i), h,
                             gone.data};
        SendMessageA(NotifyTarget(h, st), WM_DELETEITEM, static_cast<WPARAM>(GetDlgCtrlID(h)),
                     reinterpret_cast<LPARAM>(&dis));
    }
    // An index that named the removed item becomes -1; later indices move up by one.
    auto fix = [&](int& v) {
        if (v == i)
            v = -1;
        else if (v > i)
            --v;
    };
    fix(st.cur);
    fix(st.caret);
    fix(st.anchor);
    // Clamping top again keeps the last page full after the removal.
    SetTop(h, st, st.top);
    InvalidateRect(h, nullptr, TRUE);
    return Count(st);
}

LRESULT OnResetContent(HWND h, ListState& st) {
    st.items.clear();
    // All indices go back to none and the view to the first row.
    st.cur = st.caret = st.anchor = -1;
    st.top = 0;
    InvalidateRect(h, nullptr, TRUE);
    UpdateScroll(h, st);
    return 0;
}

// LB_GETTEXT: the text with its NUL, or for a list without strings the item's data.
LRESULT OnGetText(HWND h, const ListState& st, WPARAM index, LPARAM buffer) {
    if (!Valid(st, index)) return LB_ERR;
    const Item& it = st.items[index];
    if (!HasStrings(StyleOf(h))) {
        // For a list without strings, the buffer receives the raw bytes of the DWORD_PTR data and
        // the result is their size.
        if (buffer) memcpy(reinterpret_cast<void*>(buffer), &it.data, sizeof it.data);
        return sizeof it.data;
    }
    // The caller's buffer must hold the text plus its NUL; the returned length leaves out the NUL.
    if (buffer) memcpy(reinterpret_cast<char*>(buffer), it.text.c_str(), it.text.size() + 1);
    return static_cast<LRESULT>(it.text.size());
}

LRESULT OnGetTextLen(HWND h, const ListState& st, WPARAM index) {
    if (!Valid(st, index)) return LB_ERR;
    // The same lengths OnGetText reports: the text without its NUL, or the size of the data value.
    return HasStrings(StyleOf(h)) ? static_cast<LRESULT>(st.items[index].text.size())
                                  : static_cast<LRESULT>(sizeof(DWORD_PTR));
}

LRESULT OnSetItemData(ListState& st, WPARAM index, LPARAM data) {
    if (!Valid(st, index)) return LB_ERR;
    st.items[index].data = static_cast<DWORD_PTR>(data);
    return TRUE;
}

// Selects an item, or with -1 none, of a single-selection list and brings it into view.
LRESULT OnSetCurSel(HWND h, ListState& st, WPARAM index) {
    // Multiple and extended lists answer LB_ERR and stay unchanged.
    if (MultiSel(StyleOf(h))) return LB_ERR;
    int i = static_cast<int>(static_cast<INT_PTR>(index));
    // An index at or past the count clears the selection and returns LB_ERR, while -1 clears it
    // and returns -1; with 5 items, index 7 gives LB_ERR.
    if (i >= Count(st)) i = -1;
    SelectSingle(h, st, i);
    if (i >= 0) {
        SetCaret(h, st, i);
        EnsureVisible(h, st, i);
    }
    return i < 0 && static_cast<INT_PTR>(index) != -1 ? LB_ERR : i;
}

LRESULT OnGetCurSel(HWND h, const ListState& st) {
    // A multiple or extended list reports its caret in place of a single selection.
    return MultiSel(StyleOf(h)) ? st.caret : st.cur;
}

// LB_SETSEL of a multiple-selection list: one item, or all with -1.
LRESULT OnSetSel(HWND h, ListState& st, WPARAM on, LPARAM index) {
    if (!MultiSel(StyleOf(h))) return LB_ERR;
    // An index of -1 sets every item on or off together.
    int i = static_cast<int>(index);
    if (i == -1) {
        for (auto& it : st.items)
            it.selected = on != 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    if (i < 0 || i >= Count(st)) return LB_ERR;
    st.items[static_cast<size_t>(i)].selected = on != 0;
    InvalidateItem(h, st, i);
    return 0;
}

LRESULT OnGetSel(HWND h, const ListState& st, WPARAM index) {
    // Gives 1 or 0 by the same rule as painting, and LB_ERR for a bad index.
    return Valid(st, index) ? (IsSelected(h, st, static_cast<int>(index)) ? 1 : 0) : LB_ERR;
}

LRESULT OnGetSelCount(HWND h, const ListState& st) {
    if (!MultiSel(StyleOf(h))) return LB_ERR;
    return std::count_if(st.items.begin(), st.items.end(), [](const Item& it) { return it.selected; });
}

LRESULT OnGetSelItems(HWND h, const ListState& st, WPARAM room, INT* out) {
    if (!MultiSel(StyleOf(h))) return LB_ERR;
    int n = 0;
    // Writes at most room indices, in ascending order, and returns how many it found; with a null
    // out array it only counts, still up to room.
    for (int i = 0; i < Count(st) && n < static_cast<int>(room); ++i)
        if (st.items[static_cast<size_t>(i)].selected) {
            if (out != nullptr) out[n] = i;
            ++n;
        }
    return n;
}

LRESULT OnSelItemRange(HWND h, ListState& st, WPARAM on, LPARAM range) {
    if (!MultiSel(StyleOf(h))) return LB_ERR;
    // The two ends are packed in the low and high words, in either order. Ends past the list are
    // cut off: a range of 3..10 over 6 items touches 3..5.
    int a = LOWORD(static_cast<DWORD_PTR>(range)), b = HIWORD(static_cast<DWORD_PTR>(range));
    for (int i = std::min(a, b); i <= std::max(a, b) && i < Count(st); ++i)
        st.items[static_cast<size_t>(i)].selected = on != 0;
    InvalidateRect(h, nullptr, TRUE);
    return 0;
}

// LB_FINDSTRING and LB_FINDSTRINGEXACT; a list without strings compares the items' data.
LRESULT OnFindString(HWND h, const ListState& st, UINT msg, WPARAM after, LPARAM what) {
    // Without strings, this compares data with lparam from the first item on and ignores after.
    if (!HasStrings(StyleOf(h))) {
        for (int i = 0; i < Count(st); ++i)
            if (st.items[static_cast<size_t>(i)].data == static_cast<DWORD_PTR>(what)) return i;
        return LB_ERR;
    }
    // An empty string list answers LB_ERR without calling Find.
    return Count(st) == 0 ? LB_ERR
                          : Find(st, static_cast<int>(static_cast<INT_PTR>(after)),
                                 reinterpret_cast<LPCSTR>(what), msg == LB_FINDSTRINGEXACT);
}

LRESULT OnSelectString(HWND h, ListState& st, WPARAM after, LPCSTR prefix) {
    if (Count(st) == 0) return LB_ERR;
    // Uses prefix matching, starting after 'after', as LB_FINDSTRING does.
    int i = Find(st, static_cast<int>(static_cast<INT_PTR>(after)), prefix, false);
    if (i == LB_ERR) return LB_ERR;
    // A multiple or extended list answers LB_ERR even when a match exists, and nothing is
    // selected.
    if (MultiSel(StyleOf(h))) return LB_ERR;
    SelectSingle(h, st, i);
    SetCaret(h, st, i);
    EnsureVisible(h, st, i);
    return i;
}

LRESULT OnSetTopIndex(HWND h, ListState& st, WPARAM index) {
    // Index 0 is accepted even for an empty list. SetTop clamps, so the top may end up lower than
    // the index asked for.
    if (!Valid(st, index) && index != 0) return LB_ERR;
    SetTop(h, st, static_cast<int>(index));
    return 0;
}

LRESULT OnSetCaretIndex(HWND h, ListState& st, WPARAM index, LPARAM partly_visible_is_enough) {
    if (!Valid(st, index)) return LB_ERR;
    SetCaret(h, st, static_cast<int>(index));
    // A nonzero lparam leaves the view where it is.
    if (!partly_visible_is_enough) EnsureVisible(h, st, static_cast<int>(index));
    return 0;
}

LRESULT OnSetAnchorIndex(ListState& st, WPARAM index) {
    if (!Valid(st, index)) return LB_ERR;
    // The anchor matters only for later shift-clicks and drags in an extended list.
    st.anchor = static_cast<int>(index);
    return 0;
}

LRESULT OnSetItemHeight(HWND h, ListState& st, LPARAM height) {
    // Only the low word counts, and it must be 1..255.
    if (LOWORD(static_cast<DWORD_PTR>(height)) == 0 || LOWORD(static_cast<DWORD_PTR>(height)) > 255)
        return LB_ERR;
    // Sets one height for every row; a later WM_SETFONT on a list that is not owner-drawn discards
    // it.
    st.item_height = LOWORD(static_cast<DWORD_PTR>(height));
    InvalidateRect(h, nullptr, TRUE);
    UpdateScroll(h, st);
    return 0;
}

LRESULT OnGetItemRect(HWND h, ListState& st, WPARAM index, RECT* r) {
    // Index 0 of an empty list still gets a rectangle, the position of the first row; rows
    // scrolled out of view get rectangles outside the client area.
    if (!Valid(st, index) && !(index == 0 && Count(st) == 0)) return LB_ERR;
    if (r != nullptr) *r = ItemRect(h, st, static_cast<int>(index));
    return 1;
}

// LB_ITEMFROMPOINT: the nearest item in the low word, 1 in the high word when the point is outside it.
LRESULT OnItemFromPoint(HWND h, ListState& st, POINT p) {
    RECT c = ClientRectOf(h);
    int i = st.top + static_cast<int>(p.y / ItemHeight(h, st));
    // The raw row is checked before clamping so the outside flag can be set, unlike IndexAt.
    bool outside = !PtInRect(&c, p) || i >= Count(st) || p.y < 0;
    i = std::clamp(i, 0, std::max(0, Count(st) - 1));
    // The index is truncated to 16 bits to fit the low word.
    return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
}

LRESULT OnSetHorizontalExtent(HWND h, ListState& st, WPARAM extent) {
    // The extent is kept even without a horizontal bar, because painting uses it to widen the
    // rectangles of owner-drawn rows.
    st.hextent = static_cast<int>(extent);
    if (HasHScroll(h)) {
        RECT r = ClientRectOf(h);
        // The offset is clamped again so that shrinking the extent cannot leave the view scrolled
        // past it.
        st.hpos = std::clamp(st.hpos, 0, std::max(0, st.hextent - static_cast<int>(r.right - r.left)));
        UpdateScroll(h, st);
    }
    InvalidateRect(h, nullptr, TRUE);
    return 0;
}

}  // namespace

// Once a combo is set, notifications and owner-draw messages go to it, and presses no longer take
// the focus.
void SetListBoxOwnerCombo(HWND list, HWND combo) {
    Ctl<ListState>(list).combo = combo;
}

// Fetches the window's ListState and sends each message to its handler; messages not listed here
// go to DefWindowProcA.
LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Returns 0 when W(h) yields nothing, before any state is fetched.
    if (W(h) == nullptr) return 0;
    ListState& st = Ctl<ListState>(h);
    switch (msg) {
        case WM_CREATE:
            return OnCreate(h, st);
        case WM_PAINT:
        case WM_ERASEBKGND:
            // Paint and erase both go through PaintWhole with the same painter, which fills the
            // background itself.
            return PaintWhole(h, msg, [&](HDC dc) { PaintList(h, st, dc); });
        case WM_SIZE:
            return OnSize(h, st);
        case WM_SETFONT:
            return OnSetFont(h, st, reinterpret_cast<HFONT>(wparam), lparam != 0);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(st.font);
        case WM_SETFOCUS:
            return OnSetFocus(h, st);
        case WM_KILLFOCUS:
            return OnKillFocus(h, st);
        case WM_ENABLE:
            // A repaint switches the text between normal and gray.
            return Redraw(h, TRUE);
        case WM_GETDLGCODE:
            // Tells the dialog to pass arrow keys and characters to the list, so keyboard
            // navigation and type-ahead reach it.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
            return OnLButtonDown(h, st, wparam, PointOf(lparam));
        case WM_MOUSEMOVE:
            return OnMouseMove(h, st, wparam, PointOf(lparam));
        case WM_LBUTTONUP:
            return st.press.OnLButtonUp(h);
        case WM_CAPTURECHANGED:
            return st.press.OnCaptureChanged();
        case WM_LBUTTONDBLCLK:
            return OnLButtonDblClk(h, st);
        case WM_KEYDOWN:
            return OnKeyDown(h, st, wparam);
        case WM_CHAR:
            return OnChar(h, st, wparam);
        case WM_VSCROLL:
            return OnVScroll(h, st, wparam);
        case WM_HSCROLL:
            return OnHScroll(h, st, wparam);
        case LB_ADDSTRING:
            return OnAddString(h, st, lparam);
        case LB_INSERTSTRING:
            return OnInsertString(h, st, wparam, lparam);
        case LB_DELETESTRING:
            return OnDeleteString(h, st, wparam);
        case LB_RESETCONTENT:
            return OnResetContent(h, st);
        case LB_GETCOUNT:
            return Count(st);
        case LB_GETTEXT:
            return OnGetText(h, st, wparam, lparam);
        case LB_GETTEXTLEN:
            return OnGetTextLen(h, st, wparam);
        case LB_GETITEMDATA:
            // Returns the item's data as it is, or LB_ERR for a bad index.
            return Valid(st, wparam) ? static_cast<LRESULT>(st.items[wparam].data) : LB_ERR;
        case LB_SETITEMDATA:
            return OnSetItemData(st, wparam, lparam);
        case LB_SETCURSEL:
            return OnSetCurSel(h, st, wparam);
        case LB_GETCURSEL:
            return OnGetCurSel(h, st);
        case LB_SETSEL:
            return OnSetSel(h, st, wparam, lparam);
        case LB_GETSEL:
            return OnGetSel(h, st, wparam);
        case LB_GETSELCOUNT:
            return OnGetSelCount(h, st);
        case LB_GETSELITEMS:
            return OnGetSelItems(h, st, wparam, reinterpret_cast<INT*>(lparam));
        case LB_SELITEMRANGE:
            return OnSelItemRange(h, st, wparam, lparam);
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return OnFindString(h, st, msg, wparam, lparam);
        case LB_SELECTSTRING:
            return OnSelectString(h, st, wparam, reinterpret_cast<LPCSTR>(lparam));
        case LB_GETTOPINDEX:
            return st.top;
        case LB_SETTOPINDEX:
            return OnSetTopIndex(h, st, wparam);
        case LB_GETCARETINDEX:
            return st.caret;
        case LB_SETCARETINDEX:
            return OnSetCaretIndex(h, st, wparam, lparam);
        case LB_GETANCHORINDEX:
            return st.anchor;
        case LB_SETANCHORINDEX:
            return OnSetAnchorIndex(st, wparam);
        case LB_GETITEMHEIGHT:
            // Measures the height on the first request and returns the cached value after that.
            return ItemHeight(h, st);
        case LB_SETITEMHEIGHT:
            return OnSetItemHeight(h, st, lparam);
        case LB_GETITEMRECT:
            return OnGetItemRect(h, st, wparam, reinterpret_cast<RECT*>(lparam));
        case LB_ITEMFROMPOINT:
            return OnItemFromPoint(h, st, PointOf(lparam));
        case LB_GETHORIZONTALEXTENT:
            return st.hextent;
        case LB_SETHORIZONTALEXTENT:
            return OnSetHorizontalExtent(h, st, wparam);
        default:
            return DefWindowProcA(h, msg, wparam, lparam);
    }
}

}  // namespace qsm::wm
