// The edit control: single-line and multi-line text with a caret, selection, limit, clipboard commands and
// the notifications of a dialog's edit field. Its text is the system's (UTF-8): the caret, the selection
// and every cut stand between whole characters.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/wm/control_util.h"

namespace qsm::wm {
namespace {

// Per-control state, reached through Ctl<EditState>; every position in it is a byte offset into
// `text` and falls between whole characters.
struct EditState {
    std::string text;
    // The anchor is the fixed end of the selection and the caret the moving end, so Shift+arrow or
    // a drag moves only the caret and a selection may run backwards (anchor > caret).
    int anchor = 0;  // selection is [min(anchor, caret), max(...))
    int caret = 0;
    // Limit on the text size in bytes. OnSetText cuts to it, ReplaceSelection keeps within it, and
    // OnLimitText changes it without cutting text already present.
    int limit = 30000;
    // Set by every edit made through ReplaceSelection and cleared by WM_SETTEXT; EM_GETMODIFY and
    // EM_SETMODIFY read and write it.
    bool modified = false;
    bool focus = false;
    MousePress press;    // selecting by dragging
    // Used only by a single-line edit; a multi-line edit never scrolls sideways and wraps instead,
    // unless its style turns wrapping off.
    int scroll_x = 0;    // pixels, single line
    // Index into the vector Lines builds, so it must be kept in range whenever the layout changes;
    // ScrollToCaret and OnVScroll adjust it.
    int first_line = 0;  // multi-line
    int margin_left = 1;
    int margin_right = 1;
    HFONT font = nullptr;
    bool vscroll = false;  // made with a vertical scroll bar, which stays (disabled while the text fits)
    // The whole text before the last change. OnUndo swaps it with `text`, so it holds the text to
    // restore whichever way the swap last went.
    std::string undo_text;
    bool can_undo = false;
};

// Read from the style each time, so a style change takes effect on the next message.
bool Multi(HWND h) {
    return (StyleOf(h) & ES_MULTILINE) != 0;
}

// A single-line edit keeps only the first line of a text.
void KeepFirstLine(HWND h, std::string& s) {
    // A multi-line edit keeps CR and LF; a single-line one drops everything from the first of
    // either.
    if (Multi(h)) return;
    size_t nl = s.find_first_of("\r\n");
    if (nl != std::string::npos) s.resize(nl);
}

// True when a CR LF pair starts at `i`.
bool CrLfAt(const std::string& t, int i) {
    // The bounds check lets callers pass i - 1 or i - 2 near the start of the text, or i at the
    // end, and get false.
    return i >= 0 && static_cast<size_t>(i) + 1 < t.size() && t[static_cast<size_t>(i)] == '\r' &&
           t[static_cast<size_t>(i) + 1] == '\n';
}

// A laid-out line: byte offset of its first character and its length, which never includes the CR
// LF that ends it.
struct Line {
    int start;
    int length;
};

// Byte offset of the character boundary after i (NextChar) or before i (PrevChar), so stepping
// never lands inside a multi-byte character.
int NextChar(const std::string& t, int i) {
    return static_cast<int>(qsm::NextUtf8(t.data(), t.size(), static_cast<size_t>(i)));
}
int PrevChar(const std::string& t, int i) {
    return static_cast<int>(qsm::PrevUtf8(t.data(), static_cast<size_t>(i)));
}
// The longest start of s that takes at most `bytes` bytes and ends between two characters.
void CutToBytes(std::string& s, size_t bytes) {
    // Walks forward one whole character at a time and stops before the first character that would
    // pass `bytes`. For example, "aé" (three bytes) cut to 2 keeps only "a", because the two-byte
    // é would end at byte 3.
    if (s.size() <= bytes) return;
    size_t keep = 0;
    while (keep < s.size()) {
        size_t next = qsm::NextUtf8(s.data(), s.size(), keep);
        if (next > bytes) break;
        keep = next;
    }
    s.resize(keep);
}

std::string Shown(HWND h, const EditState&, const std::string& s) {
    // A password edit shows one '*' per byte, so the shown string has the same byte length as the
    // text and every offset into the text is also valid in the shown string.
    if (StyleOf(h) & ES_PASSWORD) return std::string(s.size(), '*');
    return s;
}

// Width in pixels of the bytes [from, to) of s; an empty or reversed range is 0 without a call.
int TextWidth(HDC dc, const std::string& s, int from, int to) {
    if (to <= from) return 0;
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, s.data() + from, to - from, &sz);
    return sz.cx;
}

// A DC for measuring, with the control's font.
struct MeasureDc {
    HDC dc;
    HGDIOBJ old;
    // Measures with a memory DC so layout can be computed outside painting; the destructor puts
    // back the old font before deleting the DC.
    explicit MeasureDc(const EditState& st) {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, FontOr(st.font));
    }
    ~MeasureDc() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
};

int LineHeight(const EditState& st) {
    MeasureDc m(st);
    TEXTMETRICA tm{};
    GetTextMetricsA(m.dc, &tm);
    // At least 1, because the result is used as a divisor in FormatRect, VisibleLines and
    // IndexFromPoint.
    return std::max<int>(1, tm.tmHeight);
}

// The rectangle the text lives in: the client area less the left and right margins, trimmed
// vertically to whole lines.
RECT FormatRect(HWND h, const EditState& st) {
    RECT r = ClientRectOf(h);
    r.left += st.margin_left;
    r.right -= st.margin_right;
    int lh = LineHeight(st);
    if (Multi(h)) {
        // Whole lines only: a line that does not fit is reached by scrolling, never shown cut.
        r.bottom = r.top + std::max(1, static_cast<int>((r.bottom - r.top) / lh)) * lh;
    } else {
        // A single line is centred vertically: with 50 pixels and a 16-pixel line, extra is 34, so
        // the line starts 17 pixels down and is 16 high.
        int extra = (r.bottom - r.top) - lh;
        r.top += std::max(0, extra / 2);
        r.bottom = r.top + lh;
    }
    return r;
}

// Lines of a multi-line edit: split at CR LF, wrapped at the width unless the control scrolls sideways.
std::vector<Line> Lines(HWND h, const EditState& st) {
    // Each call measures the whole text, so callers rebuild the layout whenever they need it and
    // nothing is cached across changes.
    std::vector<Line> out;
    const std::string& t = st.text;
    if (!Multi(h)) {
        // A single-line edit is one line holding the whole text.
        out.push_back(Line{0, static_cast<int>(t.size())});
        return out;
    }
    // Wrapping is off when the control may scroll sideways.
    bool wrap = !(StyleOf(h) & (ES_AUTOHSCROLL | WS_HSCROLL));
    int width = FormatRect(h, st).right - FormatRect(h, st).left;
    MeasureDc m(st);
    size_t start = 0;
    for (;;) {
        // An empty text gives one empty line, and a text ending in CR LF gives a final empty line
        // after it, so the caret can sit past the last break.
        size_t nl = t.find("\r\n", start);
        size_t end = nl == std::string::npos ? t.size() : nl;
        size_t ls = start;
        // For example, if "ab cd" is too wide and "ab c" is the longest prefix that fits, fit
        // stops before 'd', the search for a blank breaks after "ab ", and "cd" starts the next
        // line; with no blank the break falls at fit.
        while (wrap && end > ls && TextWidth(m.dc, t, static_cast<int>(ls), static_cast<int>(end)) > width) {
            // Longest prefix that fits (one character at least), broken after a blank when there is one.
            size_t fit = qsm::NextUtf8(t.data(), end, ls);
            // Grows the prefix one character at a time while its width still fits.
            while (fit < end) {
                size_t next = qsm::NextUtf8(t.data(), end, fit);
                if (TextWidth(m.dc, t, static_cast<int>(ls), static_cast<int>(next)) > width) break;
                fit = next;
            }
            size_t brk = fit;
            for (size_t k = fit; k > ls; --k)
                if (t[k - 1] == ' ') {
                    brk = k;
                    break;
                }
            out.push_back(Line{static_cast<int>(ls), static_cast<int>(brk - ls)});
            ls = brk;
        }
        out.push_back(Line{static_cast<int>(ls), static_cast<int>(end - ls)});
        if (nl == std::string::npos) break;
        // Skips the two bytes of CR LF, so no line start ever points at the break itself.
        start = nl + 2;
    }
    return out;
}

// The last line starting at or before index, so an offset where one wrapped line ends and the next
// begins belongs to the later line. Searching backwards makes the first match the right one.
int LineOf(const std::vector<Line>& lines, int index) {
    for (size_t i = lines.size(); i-- > 0;)
        if (index >= lines[i].start) return static_cast<int>(i);
    return 0;
}

int VisibleLines(HWND h, const EditState& st) {
    RECT r = FormatRect(h, st);
    return std::max(1, static_cast<int>((r.bottom - r.top) / LineHeight(st)));
}

// Pixel position of the top left of the character boundary `index`, as used to place the caret.
POINT CaretPoint(HWND h, const EditState& st, int index) {
    MeasureDc m(st);
    RECT r = FormatRect(h, st);
    std::string shown = Shown(h, st, st.text);
    // A single line is shifted left by the sideways scroll; a multi-line edit measures from the
    // start of the caret's line and counts rows from the first visible line.
    if (!Multi(h)) return POINT{r.left + TextWidth(m.dc, shown, 0, index) - st.scroll_x, r.top};
    auto lines = Lines(h, st);
    int li = LineOf(lines, index);
    int x = r.left + TextWidth(m.dc, shown, lines[static_cast<size_t>(li)].start, index);
    return POINT{x, r.top + (li - st.first_line) * LineHeight(st)};
}

// The character boundary nearest the point: the row is picked from y (clamped to a real line) and
// then the boundaries of that line are walked left to right.
int IndexFromPoint(HWND h, const EditState& st, POINT p) {
    MeasureDc m(st);
    RECT r = FormatRect(h, st);
    std::string shown = Shown(h, st, st.text);
    Line line{0, static_cast<int>(st.text.size())};
    int x0 = r.left - st.scroll_x;
    if (Multi(h)) {
        auto lines = Lines(h, st);
        int li = std::clamp(st.first_line + static_cast<int>((p.y - r.top) / LineHeight(st)), 0,
                            static_cast<int>(lines.size()) - 1);
        line = lines[static_cast<size_t>(li)];
        x0 = r.left;
    }
    int best = line.start;
    const int end = line.start + line.length;
    // Visits every boundary from the line start to its end; at the end the step jumps to end + 1
    // to stop the loop.
    for (int i = line.start; i <= end; i = i < end ? std::min(NextChar(shown, i), end) : end + 1) {
        int x = x0 + TextWidth(m.dc, shown, line.start, i);
        if (x <= p.x) best = i;
        int next = i < end ? x0 + TextWidth(m.dc, shown, line.start, std::min(NextChar(shown, i), end)) : x;
        // Stops at the first boundary with the point between it and the midpoint to the next
        // boundary. With boundaries at x = 10 and 18 the midpoint is 14: a click at 13 gives the
        // first, a click at 15 goes on to the next.
        if (x <= p.x && p.x < (x + next) / 2) return i;
    }
    // Reached when the point lies left of the line (the line start stays) or past its last
    // midpoint (the last boundary left of the point, usually the end).
    return best;
}

// Scrolls only as far as needed to bring the caret into view; it does not redraw, which is left to
// its callers.
void ScrollToCaret(HWND h, EditState& st) {
    RECT r = FormatRect(h, st);
    if (!Multi(h)) {
        MeasureDc m(st);
        std::string shown = Shown(h, st, st.text);
        int x = TextWidth(m.dc, shown, 0, st.caret);
        int width = r.right - r.left;
        // A caret past the right edge is brought to three quarters of the width. With width 200,
        // scroll 0 and the caret at x = 500, scroll becomes 350 and the caret shows at 150.
        if (x - st.scroll_x > width - 1) st.scroll_x = x - width * 3 / 4;
        // A caret left of the view is put a quarter of the width in from the left, but never by
        // scrolling before the start.
        if (x < st.scroll_x) st.scroll_x = std::max(0, x - width / 4);
        if (st.scroll_x < 0) st.scroll_x = 0;
        return;
    }
    auto lines = Lines(h, st);
    int li = LineOf(lines, st.caret);
    int vis = VisibleLines(h, st);
    int old = st.first_line;
    // The least movement that shows the caret's line: up to make it the first visible line, or
    // down to make it the last.
    if (li < st.first_line) st.first_line = li;
    if (li >= st.first_line + vis) st.first_line = li - vis + 1;
    // The scroll bar is moved only when it exists and the first line changed.
    if (old != st.first_line && st.vscroll) SetScrollPos(h, SB_VERT, st.first_line, TRUE);
}

void UpdateCaret(HWND h, EditState& st) {
    // The system caret exists only while the control has focus, so without focus there is nothing
    // to place.
    if (!st.focus) return;
    POINT p = CaretPoint(h, st, st.caret);
    SetCaretPos(p.x, p.y);
}

void UpdateScrollBar(HWND h, EditState& st) {
    if (!Multi(h) || !st.vscroll) return;
    int count = static_cast<int>(Lines(h, st).size());
    // The range runs over the line numbers and the page is the number of visible lines.
    // SIF_DISABLENOSCROLL keeps the bar shown but disabled when everything fits.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                  0,
                  std::max(0, count - 1),
                  static_cast<UINT>(VisibleLines(h, st)),
                  st.first_line,
                  0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Runs after every change of text or layout. Scrolling comes first so that the scroll bar and
// caret then use the new first line.
void Changed(HWND h, EditState& st, bool notify) {
    ScrollToCaret(h, st);
    UpdateScrollBar(h, st);
    UpdateCaret(h, st);
    InvalidateRect(h, nullptr, TRUE);
    if (notify) {
        // EN_UPDATE is sent before EN_CHANGE, both after the text and display state have been
        // updated.
        Notify(h, EN_UPDATE);
        Notify(h, EN_CHANGE);
    }
}

// Replaces the selection with `s`, within the limit; false when nothing could be inserted.
bool ReplaceSelection(HWND h, EditState& st, std::string s, bool user) {
    // Case conversion works byte by byte with the C library functions and comes before the
    // first-line cut and the limit.
    DWORD style = StyleOf(h);
    if (style & ES_UPPERCASE)
        for (char& c : s)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE)
        for (char& c : s)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    KeepFirstLine(h, s);
    int a = std::min(st.anchor, st.caret), b = std::max(st.anchor, st.caret);
    // Room is the limit less the bytes that stay after the selection is removed. For example, with
    // limit 10, an 8-byte text and a 2-byte selection, room is 4, so pasting "abcdef" keeps
    // "abcd".
    size_t room = static_cast<size_t>(std::max(0, st.limit - (static_cast<int>(st.text.size()) - (b - a))));
    bool truncated = false;
    if (s.size() > room) {
        CutToBytes(s, room);
        truncated = true;
    }
    // EN_MAXTEXT is sent only for user actions; EM_REPLACESEL passes user = false and cuts without
    // telling.
    if (truncated && user) Notify(h, EN_MAXTEXT);
    // Replacing an empty selection with nothing changes nothing, so undo state and notifications
    // are left alone; the result is false only when the limit cut something.
    if (s.empty() && a == b) return !truncated;
    // Undo keeps one step: the text before this change, replacing any earlier one.
    st.undo_text = st.text;
    st.can_undo = true;
    st.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), s);
    // The caret ends after the inserted text with no selection.
    st.caret = st.anchor = a + static_cast<int>(s.size());
    st.modified = true;
    // The window's own copy of the text is kept equal to the edit text after every change.
    W(h)->text = st.text;
    Changed(h, st, true);
    return !truncated;
}

void SetSel(HWND h, EditState& st, int a, int b) {
    int n = static_cast<int>(st.text.size());
    // EM_SETSEL with a negative start removes the selection.
    if (a < 0) {
        // -1 removes the selection, leaving the caret where it is.
        st.anchor = st.caret;
    } else {
        // A negative end means the end of the text, so (0, -1) selects everything. The caret goes
        // to b even when b < a, leaving the selection backwards.
        if (b < 0) b = n;
        st.anchor = std::clamp(a, 0, n);
        st.caret = std::clamp(b, 0, n);
    }
    ScrollToCaret(h, st);
    UpdateCaret(h, st);
    // Only the selection highlight changed, so the background is not erased.
    InvalidateRect(h, nullptr, FALSE);
}

void MoveCaret(HWND h, EditState& st, int to, bool extend) {
    int n = static_cast<int>(st.text.size());
    // The clamp also catches LeftTarget's -1 and RightTarget's n + 1, which stand for moving past
    // either end.
    to = std::clamp(to, 0, n);
    // Never inside a CR LF pair.
    if (CrLfAt(st.text, to - 1)) to += to > st.caret ? 1 : -1;
    st.caret = to;
    // Without `extend` the selection collapses at the new caret; with it the anchor stays and the
    // selection grows or shrinks.
    if (!extend) st.anchor = to;
    ScrollToCaret(h, st);
    UpdateCaret(h, st);
    InvalidateRect(h, nullptr, FALSE);
}

void Copy(const EditState& st) {
    int a = std::min(st.anchor, st.caret), b = std::max(st.anchor, st.caret);
    // Copies the selected bytes of the real text, not the shown asterisks; an empty selection puts
    // an empty string on the clipboard.
    PutTextOnClipboard(st.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
}

void Paint(HWND h, EditState& st, HDC dc) {
    DWORD style = StyleOf(h);
    bool enabled = IsWindowEnabled(h) != FALSE;
    // Read-only or disabled edits ask for the static-control colours; the returned brush fills the
    // whole client area.
    HBRUSH brush =
        ControlColor(h, dc, (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    RECT cr = ClientRectOf(h);
    FillRect(dc, &cr, brush);
    HGDIOBJ old = SelectObject(dc, FontOr(st.font));
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT r = FormatRect(h, st);
    // A multi-line edit clips to the whole-line rectangle; a single line clips only at the margins
    // and may use the full client height.
    if (Multi(h))
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    else
        IntersectClipRect(dc, r.left, cr.top, r.right, cr.bottom);
    std::string shown = Shown(h, st, st.text);
    int lh = LineHeight(st);
    int a = std::min(st.anchor, st.caret), b = std::max(st.anchor, st.caret);
    bool show_sel = a != b && (st.focus || (style & ES_NOHIDESEL));
    // The colour in effect after ControlColor and the grey text of a disabled control, restored
    // after each highlighted part.
    COLORREF text_color = GetTextColor(dc);
    auto draw_run = [&](int x, int y, int from, int to) {
        // Draws [from, to) at x with the selected part highlighted.
        int cx = x;
        // Splits the run into before, inside and after the selection by clamping the selection
        // ends into it. A run [10, 20) with selection [15, 30) gives cuts 10, 15, 20, 20, so the
        // last part is empty and skipped.
        int cuts[4] = {from, std::clamp(a, from, to), std::clamp(b, from, to), to};
        for (int k = 0; k < 3; ++k) {
            int s0 = cuts[k], s1 = cuts[k + 1];
            if (s1 <= s0) continue;
            int w = TextWidth(dc, shown, s0, s1);
            // Only the middle part is highlighted, and only when the selection is shown at all.
            bool sel = show_sel && k == 1;
            if (sel) {
                RECT hr{cx, y, cx + w, y + lh};
                FillRect(dc, &hr, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, text_color);
            }
            TextOutA(dc, cx, y, shown.data() + s0, s1 - s0);
            cx += w;
        }
    };
    if (!Multi(h)) {
        int x = r.left - st.scroll_x;
        int w = TextWidth(dc, shown, 0, static_cast<int>(shown.size()));
        // Centring or right alignment applies only when the text is narrower than the rectangle,
        // and then replaces the scroll offset; wider text is drawn left-aligned and scrolled.
        if ((style & ES_CENTER) && w < r.right - r.left)
            x = r.left + (r.right - r.left - w) / 2;
        else if ((style & ES_RIGHT) && w < r.right - r.left)
            x = r.right - w;
        draw_run(x, r.top, 0, static_cast<int>(shown.size()));
    } else {
        auto lines = Lines(h, st);
        int y = r.top;
        // Draws from the first visible line and stops at the last line or when the next row would
        // start below the rectangle.
        for (size_t i = static_cast<size_t>(st.first_line); i < lines.size() && y < r.bottom; ++i, y += lh)
            draw_run(r.left, y, lines[i].start, lines[i].start + lines[i].length);
    }
    SelectObject(dc, old);
}

// ---- message handlers ----

LRESULT OnCreate(HWND h, EditState& st, const CREATESTRUCTA* cs) {
    // The window name given at creation becomes the initial text, without the limit or any
    // notification.
    if (cs != nullptr && cs->lpszName != nullptr) st.text = cs->lpszName;
    KeepFirstLine(h, st.text);
    W(h)->text = st.text;
    // Whether the control has a vertical scroll bar is read once at creation.
    st.vscroll = (StyleOf(h) & WS_VSCROLL) != 0;
    UpdateScrollBar(h, st);
    return 0;
}

LRESULT OnSetText(HWND h, EditState& st, LPCSTR t) {
    std::string s = t != nullptr ? t : "";
    KeepFirstLine(h, s);
    // The new text is cut to the limit without EN_MAXTEXT, and caret, scroll, modified flag and
    // undo all start afresh.
    CutToBytes(s, static_cast<size_t>(st.limit));
    st.text = s;
    W(h)->text = s;
    st.anchor = st.caret = 0;
    st.scroll_x = 0;
    st.first_line = 0;
    st.modified = false;
    st.can_undo = false;
    Changed(h, st, true);
    return TRUE;
}

// Messages after which the text is laid out again and nobody is told.
LRESULT Relayout(HWND h, EditState& st) {
    Changed(h, st, false);
    return 0;
}

LRESULT OnSetFont(HWND h, EditState& st, HFONT font) {
    st.font = font;
    return Relayout(h, st);
}

LRESULT OnSetFocus(HWND h, EditState& st) {
    st.focus = true;
    // The caret is placed by a callback given with the line height.
    return TextFocusGained(h, LineHeight(st), [&] { UpdateCaret(h, st); });
}

LRESULT OnKillFocus(HWND h, EditState& st) {
    st.focus = false;
    return TextFocusLost(h);
}

LRESULT OnGetDlgCode(HWND h, const MSG* m) {
    // DLGC_HASSETSEL comes from the dialog code for edits; arrows and typed characters always stay
    // with the control.
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Enter goes to the control only for a multi-line edit with ES_WANTRETURN; otherwise it is not
    // asked for here.
    if (Multi(h) && m != nullptr && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
        (StyleOf(h) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
    return code;
}

LRESULT OnLButtonDown(HWND h, EditState& st, WPARAM keys, POINT p) {
    // Clicking takes the focus first so that UpdateCaret, which needs focus, places the caret.
    if (GetFocus() != h) SetFocus(h);
    // Shift+click extends the existing selection from its anchor.
    MoveCaret(h, st, IndexFromPoint(h, st, p), (keys & MK_SHIFT) != 0);
    // Starts the drag that OnMouseMove follows while the button is held.
    st.press.Begin(h);
    return 0;
}

// A double click selects the word under the pointer.
LRESULT OnLButtonDblClk(HWND h, EditState& st, POINT p) {
    if (GetFocus() != h) SetFocus(h);
    // The selection runs over the word the click lands in, as WordAround finds it.
    auto [a, b] = WordAround(st.text, IndexFromPoint(h, st, p), true);
    SetSel(h, st, a, b);
    return 0;
}

LRESULT OnMouseMove(HWND h, EditState& st, POINT p) {
    // Drag selection: the anchor stays where the button went down and the caret follows the
    // pointer.
    if (st.press.held) MoveCaret(h, st, IndexFromPoint(h, st, p), true);
    return 0;
}

// Left and Right: a character (or with Ctrl a word) to the side; without Shift a selection collapses to its
// side instead.
int LeftTarget(const EditState& st, bool shift, bool ctrl) {
    // Ctrl skips the non-word bytes before the caret and then the word bytes, landing at the start
    // of the previous word; bytes are tested one at a time.
    if (ctrl) {
        int to = st.caret;
        while (to > 0 && !IsWordChar(st.text[static_cast<size_t>(to) - 1], true))
            --to;
        while (to > 0 && IsWordChar(st.text[static_cast<size_t>(to) - 1], true))
            --to;
        return to;
    }
    if (!shift && st.anchor != st.caret) return std::min(st.anchor, st.caret);
    // At the start of the text -1 is returned, which MoveCaret clamps to 0.
    return st.caret > 0 ? PrevChar(st.text, st.caret) : -1;
}

int RightTarget(const EditState& st, bool shift, bool ctrl) {
    int n = static_cast<int>(st.text.size());
    // Ctrl skips the rest of the current word and then the blanks and marks after it, landing at
    // the start of the next word or at the end.
    if (ctrl) {
        int to = st.caret;
        while (to < n && IsWordChar(st.text[static_cast<size_t>(to)], true))
            ++to;
        while (to < n && !IsWordChar(st.text[static_cast<size_t>(to)], true))
            ++to;
        return to;
    }
    if (!shift && st.anchor != st.caret) return std::max(st.anchor, st.caret);
    // At the end n + 1 is returned, which MoveCaret clamps back to n.
    return st.caret < n ? NextChar(st.text, st.caret) : n + 1;
}

// Home and End: the ends of the caret's line, or of the whole text in a single line or with Ctrl.
int HomeEndTarget(HWND h, const EditState& st, bool home, bool ctrl) {
    // A single-line edit and Ctrl+Home or Ctrl+End go to the ends of the whole text.
    if (!Multi(h) || ctrl) return home ? 0 : static_cast<int>(st.text.size());
    auto lines = Lines(h, st);
    const Line& l = lines[static_cast<size_t>(LineOf(lines, st.caret))];
    // End lands before the CR LF of the caret's line, or at the break of a wrapped line.
    return home ? l.start : l.start + l.length;
}

// Up, Down, Page Up and Page Down of a multi-line edit: the place below or above the caret on the line they
// go to, scrolled into view.
int LineStepTarget(HWND h, EditState& st, WPARAM key) {
    // Keeps the caret's x and moves its y, so the caret stays in about the same column on the new
    // line.
    auto lines = Lines(h, st);
    int li = LineOf(lines, st.caret);
    int step = (key == VK_UP || key == VK_DOWN) ? 1 : VisibleLines(h, st);
    int to_line = std::clamp(li + ((key == VK_UP || key == VK_PRIOR) ? -step : step), 0,
                             static_cast<int>(lines.size()) - 1);
    POINT p = CaretPoint(h, st, st.caret);
    int lh = LineHeight(st);
    // first_line is moved before the point is built, so the point falls on to_line inside the view
    // and IndexFromPoint maps it back to that line.
    if (to_line < st.first_line) st.first_line = to_line;
    int vis = VisibleLines(h, st);
    if (to_line >= st.first_line + vis) st.first_line = to_line - vis + 1;
    p.y = FormatRect(h, st).top + (to_line - st.first_line) * lh;
    return IndexFromPoint(h, st, p);
}

// Delete removes the selection or the character (a CR LF pair as one) after the caret; Shift+Delete cuts.
void DeleteForward(HWND h, EditState& st, bool shift) {
    // Read-only also blocks Shift+Delete here, before the cut is sent.
    if (StyleOf(h) & ES_READONLY) return;
    if (shift) {
        SendMessageA(h, WM_CUT, 0, 0);
        return;
    }
    if (st.anchor == st.caret) {
        if (st.caret >= static_cast<int>(st.text.size())) return;
        // With no selection the anchor moves one character ahead (two bytes over a CR LF), making
        // a one-character selection that the empty replacement removes.
        st.anchor = CrLfAt(st.text, st.caret) ? st.caret + 2 : NextChar(st.text, st.caret);
    }
    ReplaceSelection(h, st, "", true);
}

// Backspace removes the selection or the character (a CR LF pair as one) before the caret.
void DeleteBack(HWND h, EditState& st) {
    // Needs no read-only test of its own because OnChar returns before calling it on a read-only
    // edit.
    if (st.anchor == st.caret) {
        if (st.caret == 0) return;
        // The anchor moves one character back, or two bytes when the caret sits just after CR LF.
        st.anchor = CrLfAt(st.text, st.caret - 2) ? st.caret - 2 : PrevChar(st.text, st.caret);
    }
    ReplaceSelection(h, st, "", true);
}

LRESULT OnKeyDown(HWND h, EditState& st, WPARAM key) {
    // Shift and Ctrl are read as held at the time the message is handled.
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
        case VK_LEFT:
            MoveCaret(h, st, LeftTarget(st, shift, ctrl), shift);
            break;
        case VK_RIGHT:
            MoveCaret(h, st, RightTarget(st, shift, ctrl), shift);
            break;
        case VK_HOME:
        case VK_END:
            MoveCaret(h, st, HomeEndTarget(h, st, key == VK_HOME, ctrl), shift);
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            // Up, Down, Page Up and Page Down do nothing in a single-line edit.
            if (Multi(h)) MoveCaret(h, st, LineStepTarget(h, st, key), shift);
            break;
        case VK_DELETE:
            DeleteForward(h, st, shift);
            break;
        case VK_INSERT:
            // Ctrl+Insert copies, Shift+Insert pastes.
            if (ctrl)
                SendMessageA(h, WM_COPY, 0, 0);
            else if (shift)
                SendMessageA(h, WM_PASTE, 0, 0);
            break;
        default:
            break;
    }
    return 0;
}

// The character typed comes as its code point.
LRESULT OnChar(HWND h, EditState& st, WPARAM wparam) {
    const auto cp = static_cast<uint32_t>(wparam);
    // Any code point from 0x80 up is turned into 0x80, so only ASCII can match the control codes,
    // the digits or the tests below.
    const auto c = static_cast<unsigned char>(cp < 0x80 ? cp : 0x80);
    // Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z.
    static constexpr std::pair<unsigned char, UINT> kCommands[] = {
        {3, WM_COPY}, {24, WM_CUT}, {22, WM_PASTE}, {26, WM_UNDO}};
    // The command keys are sent as messages even to a read-only edit; cut, paste and undo then
    // make their own checks.
    for (auto [key, command] : kCommands)
        if (c == key) {
            SendMessageA(h, command, 0, 0);
            return 0;
        }
    DWORD style = StyleOf(h);
    if (style & ES_READONLY) return 0;
    // Backspace arrives as character 8.
    if (c == 8) {
        DeleteBack(h, st);
        return 0;
    }
    if (c == '\r' || c == '\t') {
        // Enter becomes CR LF and Tab a tab in a multi-line edit; a single-line edit ignores both.
        if (Multi(h)) ReplaceSelection(h, st, c == '\r' ? "\r\n" : "\t", true);
        return 0;
    }
    // Other control characters, DEL and the C1 range U+0080 to U+009F are dropped without a beep.
    if (c < 32 || c == 127 || (cp >= 0x80 && cp < 0xA0)) return 0;
    // A number edit takes digits only; a full edit takes nothing more.
    bool allowed = !(style & ES_NUMBER) || isdigit(c);
    std::string typed;
    // The code point is stored as UTF-8 in the text.
    qsm::AppendUtf8(typed, cp);
    // Beeps when the character is refused or when the limit cut it off.
    if (!allowed || !ReplaceSelection(h, st, typed, true)) MessageBeep(0);
    return 0;
}

LRESULT OnCopy(const EditState& st) {
    Copy(st);
    return 0;
}

LRESULT OnCut(HWND h, EditState& st) {
    // A password edit cannot be cut, and a read-only one can't lose text.
    if (StyleOf(h) & (ES_READONLY | ES_PASSWORD)) return 0;
    Copy(st);
    ReplaceSelection(h, st, "", true);
    return 0;
}

LRESULT OnClear(HWND h, EditState& st) {
    if (!(StyleOf(h) & ES_READONLY)) ReplaceSelection(h, st, "", true);
    return 0;
}

LRESULT OnPaste(HWND h, EditState& st) {
    if (StyleOf(h) & ES_READONLY) return 0;
    std::string s;
    // Nothing is pasted when the clipboard cannot be opened.
    if (!OpenClipboard(h)) return 0;
    if (HANDLE mem = GetClipboardData(CF_TEXT)) {
        if (auto* p = static_cast<const char*>(GlobalLock(mem))) {
            // strnlen is bounded by the size of the memory block, so the text stops at the first
            // NUL or the end of the block, whichever comes first.
            s.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
    }
    // The clipboard is closed before inserting, because inserting sends notifications that may run
    // other code.
    CloseClipboard();
    // An empty clipboard text inserts nothing and leaves the selection as it was.
    if (!s.empty()) ReplaceSelection(h, st, s, true);
    return 0;
}

// Undo swaps the text with the one before the last change, so a second undo redoes.
LRESULT OnUndo(HWND h, EditState& st) {
    if (!st.can_undo) return FALSE;
    std::swap(st.text, st.undo_text);
    W(h)->text = st.text;
    // After an undo the caret is at the end with no selection; the modified flag is left as it
    // was.
    st.anchor = st.caret = static_cast<int>(st.text.size());
    Changed(h, st, true);
    return TRUE;
}

LRESULT OnSetSel(HWND h, EditState& st, WPARAM from, LPARAM to) {
    // The start goes through INT_PTR so that -1 stays negative and removes the selection.
    SetSel(h, st, static_cast<int>(static_cast<INT_PTR>(from)), static_cast<int>(to));
    return 0;
}

LRESULT OnReplaceSel(HWND h, EditState& st, LPCSTR t) {
    // A null text acts as an empty one, deleting the selection; the limit still applies, but
    // without EN_MAXTEXT.
    ReplaceSelection(h, st, t != nullptr ? t : "", false);
    return 0;
}

LRESULT OnLimitText(EditState& st, WPARAM limit) {
    // Zero asks for the largest limit; larger values are capped at 0x7FFFFFFE so the limit fits an
    // int.
    return SetField(st.limit,
                    limit == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(limit, 0x7FFFFFFE)));
}

LRESULT OnSetReadOnly(HWND h, bool on) {
    Window* w = W(h);
    // The style bit is set on the window itself, and every handler reads it through StyleOf.
    if (on)
        w->style |= ES_READONLY;
    else
        w->style &= ~static_cast<DWORD>(ES_READONLY);
    // Repainted because read-only changes which colours Paint asks for.
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

LRESULT OnLineIndex(HWND h, const EditState& st, WPARAM line) {
    auto lines = Lines(h, st);
    int li = static_cast<int>(static_cast<INT_PTR>(line));
    // A negative line number means the caret's line. A number past the last line gives -1.
    if (li < 0) li = LineOf(lines, st.caret);
    if (li >= static_cast<int>(lines.size())) return -1;
    return lines[static_cast<size_t>(li)].start;
}

LRESULT OnLineFromChar(HWND h, const EditState& st, WPARAM index) {
    int i = static_cast<int>(static_cast<INT_PTR>(index));
    // A negative index means the start of the selection.
    if (i < 0) i = std::min(st.anchor, st.caret);
    return LineOf(Lines(h, st), i);
}

LRESULT OnLineLength(HWND h, const EditState& st, WPARAM index) {
    auto lines = Lines(h, st);
    int i = static_cast<int>(static_cast<INT_PTR>(index));
    // A negative index means the caret's line, and the result is the line's byte length without
    // its CR LF.
    if (i < 0) i = st.caret;
    return lines[static_cast<size_t>(LineOf(lines, i))].length;
}

// EM_GETLINE: the buffer's first WORD gives its size; the line is copied without a terminating NUL.
LRESULT OnGetLine(HWND h, const EditState& st, WPARAM line, char* buf) {
    auto lines = Lines(h, st);
    // The line number is unsigned here, so a negative one is too large and returns 0 like any
    // missing line.
    if (buf == nullptr || line >= lines.size()) return 0;
    WORD size;
    memcpy(&size, buf, sizeof size);
    const Line& l = lines[line];
    // Copies at most the size the caller wrote into the first WORD; the caller's buffer must be at
    // least that large and at least 2 bytes.
    int n = std::min<int>(size, l.length);
    // Copies from the real text, so a password edit gives back the characters rather than
    // asterisks.
    memcpy(buf, st.text.data() + l.start, static_cast<size_t>(n));
    return n;
}

LRESULT OnScrollCaret(HWND h, EditState& st) {
    ScrollToCaret(h, st);
    InvalidateRect(h, nullptr, FALSE);
    return TRUE;
}

LRESULT OnGetRect(HWND h, const EditState& st, RECT* r) {
    // The same rectangle that layout and painting use, after margins and whole-line trimming.
    if (r != nullptr) *r = FormatRect(h, st);
    return 0;
}

LRESULT OnSetMargins(HWND h, EditState& st, WPARAM which, LPARAM margins) {
    // EM_SETMARGINS packs the left margin in the low word and the right in the high word; only the
    // ones named in `which` change.
    if (which & EC_LEFTMARGIN) st.margin_left = LOWORD(static_cast<DWORD_PTR>(margins));
    if (which & EC_RIGHTMARGIN) st.margin_right = HIWORD(static_cast<DWORD_PTR>(margins));
    return Relayout(h, st);
}

LRESULT OnVScroll(HWND h, EditState& st, WPARAM request) {
    if (!Multi(h)) return 0;
    int count = static_cast<int>(Lines(h, st).size());
    int vis = VisibleLines(h, st);
    int line = st.first_line;
    // ScrollRequestTarget turns the request into a new first line, stepping 1 per line and `vis`
    // per page; a request it does not handle leaves everything unchanged.
    if (!ScrollRequestTarget(request, st.first_line, 1, vis, count, &line)) return 0;
    // The clamp keeps the last page full: with 20 lines and 5 visible, the first line can be at
    // most 15.
    line = std::clamp(line, 0, std::max(0, count - vis));
    if (line != st.first_line) {
        st.first_line = line;
        SetScrollPos(h, SB_VERT, line, TRUE);
        // Scrolling moves the view but not the caret, which is only placed again at its new screen
        // position.
        UpdateCaret(h, st);
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_VSCROLL);
    }
    return 0;
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Messages that arrive without window data are answered with 0 and nothing else happens.
    if (W(h) == nullptr) return 0;
    EditState& st = Ctl<EditState>(h);
    switch (msg) {
        case WM_CREATE:
            return OnCreate(h, st, reinterpret_cast<const CREATESTRUCTA*>(lparam));
        case WM_PAINT:
        case WM_ERASEBKGND:
            // Painting and background erasing both go through PaintWhole with the same drawing
            // code.
            return PaintWhole(h, msg, [&](HDC dc) { Paint(h, st, dc); });
        case WM_SETTEXT:
            return OnSetText(h, st, reinterpret_cast<LPCSTR>(lparam));
        case WM_SETFONT:
            return OnSetFont(h, st, reinterpret_cast<HFONT>(wparam));
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(st.font);
        case WM_SIZE:
            return Relayout(h, st);
        case WM_SETFOCUS:
            return OnSetFocus(h, st);
        case WM_KILLFOCUS:
            return OnKillFocus(h, st);
        case WM_ENABLE:
            return Redraw(h, TRUE);
        case WM_GETDLGCODE:
            return OnGetDlgCode(h, reinterpret_cast<const MSG*>(lparam));
        case WM_LBUTTONDOWN:
            return OnLButtonDown(h, st, wparam, PointOf(lparam));
        case WM_LBUTTONDBLCLK:
            return OnLButtonDblClk(h, st, PointOf(lparam));
        case WM_MOUSEMOVE:
            return OnMouseMove(h, st, PointOf(lparam));
        case WM_LBUTTONUP:
            return st.press.OnLButtonUp(h);
        case WM_CAPTURECHANGED:
            return st.press.OnCaptureChanged();
        case WM_KEYDOWN:
            return OnKeyDown(h, st, wparam);
        case WM_CHAR:
            return OnChar(h, st, wparam);
        case WM_COPY:
            return OnCopy(st);
        case WM_CUT:
            return OnCut(h, st);
        case WM_CLEAR:
            return OnClear(h, st);
        case WM_PASTE:
            return OnPaste(h, st);
        case WM_UNDO:
        case EM_UNDO:
            return OnUndo(h, st);
        case EM_CANUNDO:
            return st.can_undo;
        case EM_GETSEL:
            // Reports the selection from anchor and caret, which may be in either order.
            return ReportSelection(st.anchor, st.caret, wparam, lparam);
        case EM_SETSEL:
            return OnSetSel(h, st, wparam, lparam);
        case EM_REPLACESEL:
            return OnReplaceSel(h, st, reinterpret_cast<LPCSTR>(lparam));
        case EM_GETMODIFY:
            return st.modified;
        case EM_SETMODIFY:
            return SetField(st.modified, wparam != 0);
        case EM_LIMITTEXT:
            return OnLimitText(st, wparam);
        case EM_GETLIMITTEXT:
            return st.limit;
        case EM_SETREADONLY:
            return OnSetReadOnly(h, wparam != 0);
        case EM_GETLINECOUNT:
            return static_cast<LRESULT>(Lines(h, st).size());
        case EM_LINEINDEX:
            return OnLineIndex(h, st, wparam);
        case EM_LINEFROMCHAR:
            return OnLineFromChar(h, st, wparam);
        case EM_LINELENGTH:
            return OnLineLength(h, st, wparam);
        case EM_GETLINE:
            return OnGetLine(h, st, wparam, reinterpret_cast<char*>(lparam));
        case EM_GETFIRSTVISIBLELINE:
            // A single-line edit always reports its first visible line as 0.
            return Multi(h) ? st.first_line : 0;
        case EM_SCROLLCARET:
            return OnScrollCaret(h, st);
        case EM_GETRECT:
            return OnGetRect(h, st, reinterpret_cast<RECT*>(lparam));
        case EM_SETMARGINS:
            return OnSetMargins(h, st, wparam, lparam);
        case EM_GETMARGINS:
            // The margins are packed back the same way EM_SETMARGINS takes them: left low, right
            // high.
            return MAKELONG(static_cast<WORD>(st.margin_left), static_cast<WORD>(st.margin_right));
        case WM_VSCROLL:
            return OnVScroll(h, st, wparam);
        default:
            return DefWindowProcA(h, msg, wparam, lparam);
    }
}

}  // namespace qsm::wm
