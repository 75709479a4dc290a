/*
 * Shows a music score in a scrollable Windows control: TScoreDrawInfo lays out the visible staves
 * with TMusicFonts, and the view paints them from a horizontal time position (Position) and a
 * vertical pixel offset (YOffset), with per-staff play marks and a frame caret drawn on top. Build
 * derives fonts, draw info and margins from the score's zoom. Relayout picks the staves to lay
 * out. Refresh reformats from Position, sets XOrigin and both scroll bars, and repaints. Mouse
 * drags, gestures, wheel, keys and scroll bars all end in ScrollToIndex, which moves Position by
 * time, or in VScrollBy, which moves YOffset within GetVertExtent. Play marks are kept per score
 * staff in ShownMarks.
 */
#include "render/view/score_view.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>

#include "core/touch_api.h"
#include "render/layout/item_painter.h"
#include "render/layout/score_draw_info.h"
#include "render/layout/staff_draw_info.h"
#include "render/music_fonts.h"
#include "score/base/color_palette.h"
#include "score/base/fonts_data.h"
#include "score/music_score.h"
#include "score/music_staff.h"

namespace {
// Height bound handed to AddVisibleStaves on each relayout.
constexpr int kMaxLayoutHeight = 25000;
// A staff space of n pixels at 96 dpi on the screen, at its resolution.
int SpaceOnScreen(int n) {
    // Without a display DC the resolution is taken as 96 dpi, so the result is n itself; at 144
    // dpi, n = 8 gives MulDiv(8, 144, 96) = 12.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) DeleteDC(screen);
    return MulDiv(n, dpi, 96);
}
// The first record other than the segment start whose right edge reaches x; null past the records.
const TLayoutRecord* RecordAtX(const TStaffDrawInfo& staff, int x) {
    // Widths are summed from record 0, so the segment start adds to the running edge but is never
    // returned; with widths 10, 20, 30 and x = 25, record 1 is returned since its edge is 30.
    int right = 0;
    for (int i = 0; i < staff.GetRecordCount(); ++i) {
        right += staff.Record(i).Width;
        if (i > 0 && right >= x) return &staff.Record(i);
    }
    return nullptr;
}
// Mouse input carries none of these signature bits; pen and touch input carries all of them.
constexpr LPARAM kPenSignatureMask = static_cast<LPARAM>(0xFF515700u);
}  // namespace

// A hollow brush makes Rectangle draw only the outline; the ROP, brush and pen are restored before
// the pen is deleted, so the pen is no longer selected into the DC when it is deleted.
void ScoreCaret::Draw(HDC dc) const {
    HPEN pen = CreatePen(Style, Width, Color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int oldRop = SetROP2(dc, Rop);
    Rectangle(dc, Rect.left, Rect.top, Rect.right, Rect.bottom);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Draws the frame once more on the window's DC; does nothing until SetupWindow has set Owner.
void ScoreCaret::Toggle() {
    if (!Owner) return;
    HDC dc = GetDC(Owner);
    Draw(dc);
    ReleaseDC(Owner, dc);
}

// Built with explicit geometry and both scroll bars. Score and Palette are set in the initializer
// list because Build reads them.
TStaticScoreView::TStaticScoreView(TMusicScore* score, TColorPalette* palette, TWindow* parent, int id,
                                   const char* title, int x, int y, int w, int h, TModule* module)
    : Score(score), Palette(palette) {
    Init(parent, title, module);
    InitControl(id, x, y, w, h);
    Attr.Style |= WS_HSCROLL | WS_VSCROLL;
    Build();
}

// Built from a dialog resource, with only a vertical scroll bar.
TStaticScoreView::TStaticScoreView(TMusicScore* score, TColorPalette* palette, TWindow* parent,
                                   int resourceId, TModule* module)
    : Score(score), Palette(palette) {
    Init(parent, nullptr, module);
    InitFromResource(resourceId);
    DisableTransfer();
    Attr.Style |= WS_VSCROLL;
    Build();
}

TStaticScoreView::~TStaticScoreView() {
    // DrawInfo is created with a raw pointer to Fonts, so it is destroyed first.
    DrawInfo.reset();
    Fonts.reset();
}

// Rebuilds all per-score state without laying out; callers follow with Relayout once a window
// exists. Margins are in staff spaces: with Space 8, labels get 24, top 40 and bottom 80 pixels.
void TStaticScoreView::Build() {
    DrawInfo.reset();
    Fonts.reset();
    Position = TRelNtnIdx();
    Position.Reset();
    // Zoom 60 becomes 50; without a score the size is 8.
    StaffSize = std::clamp(Score ? static_cast<int>(Score->Zoom) : 8, 2, 50);
    Space = SpaceOnScreen(StaffSize);
    TMusicFontsData* data = Score ? Score->GetFontData() : nullptr;
    if (!data) {
        // Own font data is created once and reused by later Builds when the score has none.
        if (!OwnFontData) OwnFontData = std::make_unique<TMusicFontsData>();
        data = OwnFontData.get();
    }
    Fonts = std::make_unique<TMusicFonts>(Space, data, Palette);
    // Without a score there is no DrawInfo, and Relayout, painting and play following all return
    // early.
    if (Score) DrawInfo = std::make_unique<TScoreDrawInfo>(Score, Fonts.get(), 5, 1);
    XOrigin = 0;
    YOffset = 0;
    ShownMarks.clear();
    Dragging = false;
    // An anchor far off the window until a drag or gesture sets it.
    DragAnchor = TPoint(-29999, -29999);
    LabelWidth = 3 * Space;
    TopMargin = 5 * Space;
    BottomMargin = 10 * Space;
}

void TStaticScoreView::GetWindowClass(WNDCLASSA& wc) {
    // Redraw on any resize; the white background matches the fill used when FollowPlayPosition
    // repaints rows.
    TControl::GetWindowClass(wc);
    wc.style |= CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// Gestures are configured only when the touch API is published. The client size and caret frame
// must be known before the first Relayout, which needs Handle.
void TStaticScoreView::SetupWindow() {
    TControl::SetupWindow();
    if (PublishedTouchApi != nullptr) {
        // Zoom and the two-finger tap, and pans with one finger either way with inertia, free of a gutter.
        GESTURECONFIG config[] = {{GID_ZOOM, GC_ALLGESTURES, 0},
                                  {GID_TWOFINGERTAP, GC_ALLGESTURES, 0},
                                  {GID_PAN,
                                   GC_PAN_WITH_SINGLE_FINGER_VERTICALLY |
                                       GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY | GC_PAN_WITH_INERTIA,
                                   GC_PAN_WITH_GUTTER}};
        // Three entries from config, each of sizeof(GESTURECONFIG).
        PublishedTouchApi->SetGestureConfig(Handle, 0, 3, config, sizeof(GESTURECONFIG));
    }
    // No press-and-hold, tap, barrel or flick feedback of the pen service.
    if (ATOM atom = GlobalFindAtomA("MicrosoftTabletPenServiceProperty"); atom != 0)
        SetPropA(Handle, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10019)));
    TRect r = GetClientRect();
    Width = r.Width();
    Height = r.Height();
    Caret.Owner = Handle;
    // The caret frame is inset by one pixel on the top and left.
    Caret.Rect = TRect(r.left + 1, r.top + 1, r.right, r.bottom);
    Relayout();
}

// Before the window exists, SetupWindow does the layout instead.
void TStaticScoreView::SetScore(TMusicScore* score) {
    Score = score;
    Build();
    if (Handle) Relayout();
}

// The size is clamped to 2..50, and an unchanged size does nothing. Fonts are rescaled in place
// rather than rebuilt, the score's Zoom follows, and the view returns to the top because every row
// height changes.
void TStaticScoreView::SetStaffSize(int n) {
    n = std::clamp(n, 2, 50);
    if (n == StaffSize) return;
    StaffSize = n;
    Space = SpaceOnScreen(n);
    Fonts->SetStaffSpace(Space);
    if (Score) Score->Zoom = n;
    LabelWidth = 3 * Space;
    YOffset = 0;
    TopMargin = 5 * Space;
    BottomMargin = 10 * Space;
    if (Handle) Relayout();
}

// When no staff is visible, the group of staff 0 is shown, and staff 0 itself in any case, so a
// score with staves never lays out empty. Position moves to the top laid-out staff if it was on
// another.
void TStaticScoreView::Relayout() {
    if (!Score || !DrawInfo) return;
    TQSBoolArray& bits = Score->GetStaffVisibleBits();
    bool any = false;
    for (int i = 0; i < Score->GetStaffCount(); ++i)
        any = any || Score->IsStaffVisible(i);
    if (!any && Score->GetStaffCount() > 0) {
        TQSBoolArray group(kMaxStaves);
        Score->SelectStavesByGroup(Score->GetStaff(0)->GetGroup(), group);
        for (int i = 0; i < Score->GetStaffCount(); ++i)
            if (group.Get(i)) Score->SetStaffVisible(i, true);
        if (!Score->IsStaffVisible(0)) Score->SetStaffVisible(0, true);
    }
    // Measuring brackets the layout; LabelWidth then comes from the laid-out staves and replaces
    // the 3-space default.
    Fonts->BeginMeasuring();
    DrawInfo->RemoveAllStaves();
    DrawInfo->AddVisibleStaves(bits, kMaxLayoutHeight);
    TMusicStaff* top = DrawInfo->GetStaffCount() > 0 ? DrawInfo->GetMusicStaff(0) : nullptr;
    if (top && Position.GetStaff() != top) {
        Position.SetStaff(top);
        Position.Reset();
    }
    if (DrawInfo->GetStaffCount() > 0) LabelWidth = DrawInfo->GetLabelWidth(true, true);
    Fonts->EndMeasuring();
    Refresh();
}

void TStaticScoreView::HideHiddenGroupStaves() {
    if (!Score) return;
    bool changed = false;
    for (int i = 0; i < Score->GetStaffCount(); ++i) {
        const char* group = Score->GetStaff(i)->GetGroup();
        // Case-insensitive prefix match on six characters, so any group name starting with
        // "hidden" counts.
        if (Score->IsStaffVisible(i) && group && strncasecmp(group, "hidden", 6) == 0) {
            Score->SetStaffVisible(i, false);
            changed = true;
        }
    }
    // Relayout only when some staff was actually hidden.
    if (changed && Handle) Relayout();
}

// Only adds the group's staves to the visible set; other staves keep their state. A null or empty
// name does nothing.
void TStaticScoreView::ShowStaffGroup(const char* name) {
    if (!Score || !name || !*name) return;
    TQSBoolArray bits(kMaxStaves);
    Score->SelectStavesByGroup(name, bits);
    for (int i = 0; i < Score->GetStaffCount(); ++i)
        if (bits.Get(i)) Score->SetStaffVisible(i, true);
    if (Handle) Relayout();
}

// i is the position among laid-out staves, not a score staff index; null out of range.
TMusicStaff* TStaticScoreView::GetLaidOutStaff(int i) const {
    return DrawInfo && i >= 0 && i < DrawInfo->GetStaffCount() ? DrawInfo->GetMusicStaff(i) : nullptr;
}

TNotatedItem* TStaticScoreView::GetItemOfStaff(int i, int itemIndex) const {
    TMusicStaff* staff = GetLaidOutStaff(i);
    if (!staff || itemIndex < 0 || itemIndex >= staff->GetItemCount()) return nullptr;
    return staff->GetItem(itemIndex);
}

TRect TStaticScoreView::GetStaffExtent(int i) const {
    // An empty rectangle for an index that is not laid out.
    return GetLaidOutDrawInfo(i) ? TRect(DrawInfo->GetStaffExtent(i)) : TRect();
}

int TStaticScoreView::StepToY(int i, int step) const {
    return GetLaidOutDrawInfo(i) ? DrawInfo->StepToY(i, step) : 0;
}

int TStaticScoreView::YToStep(int i, int y) const {
    // y is measured from the window top, and TopMargin is removed before the draw info converts
    // it.
    return GetLaidOutDrawInfo(i) ? DrawInfo->YToStep(i, y - TopMargin) : 0;
}

// A row counts as visible when its top, in window coordinates, lies above the last two spaces:
// with Height 400 and Space 10 it must be above 380.
bool TStaticScoreView::IsStaffRowVisible(int i) const {
    if (!GetLaidOutDrawInfo(i)) return false;
    int y = DrawInfo->GetStaffY(i) + YOffset + TopMargin;
    return y < Height - 2 * Space;
}

void TStaticScoreView::Refresh() {
    // Layout comes first, because both bars read the item count and system height it produces.
    PrepareLayout();
    UpdateHorzBar();
    UpdateVertBar();
    if (Handle) Invalidate(true);
}

int TStaticScoreView::PositionX() const {
    TStaffDrawInfo* top = GetLaidOutDrawInfo(0);
    // 0 when nothing is laid out.
    return top ? top->XOfItem(Position.GetIndex()) : 0;
}

// Formats from Position's time across the window width, then places Position's item. When the top
// staff has a record 0, the item sits just right of the label column; otherwise it keeps up to 3
// spaces of room. With Space 10 and x 50, XOrigin is -20, which puts the item at 30; with x 20 it
// stays 0.
void TStaticScoreView::PrepareLayout() {
    if (!DrawInfo || DrawInfo->GetStaffCount() == 0) return;
    Fonts->BeginMeasuring();
    DrawInfo->FormatAllFromTime(Position.GetTime(), Width);
    DrawInfo->PrepareAlignment();
    Fonts->EndMeasuring();
    int x = PositionX();
    int s = Space;
    if (GetLaidOutDrawInfo(0)->HasItemRecord(0))
        XOrigin = LabelWidth - x;
    else
        XOrigin = x >= 3 * s ? 3 * s - x : 0;
}

int TStaticScoreView::GetTopStaffItemCount() const {
    TStaffDrawInfo* top = GetLaidOutDrawInfo(0);
    return top && top->GetStaff() ? top->GetStaff()->GetItemCount() : 0;
}

TStaffDrawInfo* TStaticScoreView::GetLaidOutDrawInfo(int i) const {
    if (!DrawInfo || i < 0 || i >= DrawInfo->GetStaffCount()) return nullptr;
    return DrawInfo->GetStaffDrawInfo(i);
}

// The range is counted in items of the top staff, and a page is about one item per two spaces.
// With Width 400 and Space 10 the page is 21, so 100 items give nMax 121. With no items the bar is
// only disabled.
void TStaticScoreView::UpdateHorzBar() {
    if (!Handle || !HorzBarShown) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    int count = GetTopStaffItemCount();
    if (count == 0) {
        si.fMask = SIF_DISABLENOSCROLL;
    } else {
        int page = Width / (2 * Space) + 1;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = count + page;
        si.nPage = static_cast<UINT>(page);
        si.nPos = Position.GetIndex();
    }
    SetScrollInfo(SB_HORZ, si, true);
}

// How far the laid-out system and both margins overhang the window, never negative: 900 + 40 + 80
// - 600 = 420.
int TStaticScoreView::GetVertExtent() const {
    int h = DrawInfo ? DrawInfo->GetSystemHeight() : 0;
    return std::max(0, h + TopMargin + BottomMargin - Height);
}

// YOffset stays in -extent..0. If the extent shrank below the current offset, the offset is pulled
// back and the window redrawn. The scroll position is -YOffset, with a half-window page.
void TStaticScoreView::UpdateVertBar() {
    if (!Handle || !VertBarShown) return;
    int extent = GetVertExtent();
    if (extent < -YOffset) {
        YOffset = -extent;
        Invalidate(true);
    }
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (extent > 0) {
        si.nMax = extent + Height / 2;
        si.nPage = static_cast<UINT>(Height / 2);
        si.nPos = -YOffset;
    } else {
        si.fMask |= SIF_DISABLENOSCROLL;  // an empty range: nothing to scroll
    }
    SetScrollInfo(SB_VERT, si, true);
}

// Takes a time, not an item index. Refreshes only when the time or index actually changes.
void TStaticScoreView::ScrollToIndex(int time) {
    TRelNtnIdx next = Position;
    int from = next.GetTime();
    next.SeekTime(time, true);
    // The seek stops at the first position at or after the time; one more step lands on the step
    // boundary on the side the view moves from: past the time forward, at or before it back.
    if (time > from && next.GetTime() < time)
        next.StepToNextTime(1);
    else if (time < from && next.GetTime() > time)
        next.StepToNextTime(-1);
    if (next.GetTime() == Position.GetTime() && next.GetIndex() == Position.GetIndex()) return;
    Position = next;
    Refresh();
}

// A positive d moves the content up: YOffset -100 with d 50 becomes -150, and dy = 100 - 150 = -50
// scrolls the pixels up by 50. The caret is erased first so the scrolled pixels carry no copy of
// it.
void TStaticScoreView::VScrollBy(int d) {
    bool frame = CaretEnabled && GetFocus() == Handle && !Caret.Hidden;
    if (frame) Caret.Toggle();
    int extent = GetVertExtent();
    int old = YOffset;
    YOffset = std::clamp(YOffset - d, -extent, 0);
    UpdateVertBar();
    int dy = std::abs(old) - std::abs(YOffset);
    if (dy) ScrollWindow(0, dy);
    // The frame goes back before the uncovered strip is painted, which draws the frame's part in it.
    if (frame) Caret.Toggle();
    // Paints the uncovered strip at once.
    if (dy) UpdateWindow();
}

// The update rectangle is ignored. The score is drawn first, then the marks, with the caret on
// top.
void TStaticScoreView::Paint(TDC& dc, bool, TRect&) {
    if (!DrawInfo || DrawInfo->GetStaffCount() == 0) return;
    PaintScore(dc);
    DrawShownMarks(dc);
    if (CaretEnabled && !Caret.Hidden) Caret.Draw(dc);
}

void TStaticScoreView::PaintScore(TDC& dc) {
    // The whole width is drawn, clipped to the DC: the items drawn are those of a full paint, also those
    // outside the rectangle that reach into it.
    TDrawExtent extent;
    extent.Init(Width);
    extent.Left = 0;
    // The same DC is attached in both roles; DrawSystem starts at YOffset + TopMargin.
    Fonts->AttachDC(dc, dc);
    DrawInfo->DrawSystem(extent, XOrigin, YOffset + TopMargin, -1);
    // Labels are drawn left of XOrigin, only in the case where PrepareLayout set XOrigin to
    // LabelWidth - x.
    if (GetLaidOutDrawInfo(0)->HasItemRecord(0))
        DrawInfo->DrawStaffLabels(XOrigin - LabelWidth, YOffset + TopMargin, LabelWidth);
    Fonts->DetachDC();
}

// Grows ShownMarks on demand, so any non-negative score staff index gets a slot, and negative
// indexes get null. A returned pointer holds only until a later call grows the vector.
TViewPlayPosition* TStaticScoreView::ShownMark(int scoreStaff) {
    if (scoreStaff < 0) return nullptr;
    if (static_cast<size_t>(scoreStaff) >= ShownMarks.size())
        ShownMarks.resize(static_cast<size_t>(scoreStaff) + 1);
    return &ShownMarks[static_cast<size_t>(scoreStaff)];
}

// Walks the laid-out staves bottom up and maps each to its score staff. Staves with no slot or a
// negative Index draw nothing.
void TStaticScoreView::DrawShownMarks(TDC& dc) {
    if (ShownMarks.empty()) return;
    Fonts->AttachDC(dc, dc);
    for (int i = DrawInfo->GetStaffCount() - 1; i >= 0; --i) {
        TStaffDrawInfo* staff = GetLaidOutDrawInfo(i);
        int scoreStaff = staff ? Score->FindStaffIndex(staff->GetStaff()) : -1;
        if (scoreStaff < 0 || static_cast<size_t>(scoreStaff) >= ShownMarks.size()) continue;
        const TViewPlayPosition& at = ShownMarks[static_cast<size_t>(scoreStaff)];
        if (at.Index < 0) continue;
        staff->DrawPlayMark(XOrigin, YOffset + TopMargin, TStaffStartPosition{at.Index, at.RestBars},
                            PALETTE_PLAY_HIGHLIGHT, 0);
    }
    Fonts->DetachDC();
}

// Fills each laid-out staff's slot from the player, then draws the marks over what the DC already
// holds, erasing nothing.
void TStaticScoreView::DrawPlayPosition(TDC& dc, const TPlayPositionSource& player) {
    if (!DrawInfo || DrawInfo->GetStaffCount() == 0) return;
    for (int i = 0; i < DrawInfo->GetStaffCount(); ++i) {
        TStaffDrawInfo* staff = GetLaidOutDrawInfo(i);
        int scoreStaff = staff ? Score->FindStaffIndex(staff->GetStaff()) : -1;
        if (TViewPlayPosition* shown = ShownMark(scoreStaff)) player.GetStaffPosition(*shown, scoreStaff);
    }
    DrawShownMarks(dc);
}

// Invalidates only if some mark was showing (Index >= 0).
void TStaticScoreView::ClearPlayPosition() {
    bool shown = false;
    for (const TViewPlayPosition& at : ShownMarks)
        shown = shown || at.Index >= 0;
    ShownMarks.clear();
    if (shown && Handle) Invalidate(true);
}

// Updates each staff's mark and collects the union of rows whose marks changed. If the top staff's
// playing item lies off screen, it scrolls the view instead; otherwise only those rows are
// repainted.
void TStaticScoreView::FollowPlayPosition(const TPlayPositionSource& player) {
    if (!Handle || !DrawInfo || DrawInfo->GetStaffCount() == 0) return;
    TStaffDrawInfo* top = GetLaidOutDrawInfo(0);
    int topStaff = top ? Score->FindStaffIndex(top->GetStaff()) : -1;
    TViewPlayPosition playing;
    if (topStaff >= 0) player.GetStaffPosition(playing, topStaff);
    // The marks as they will stand, so that a repaint caused by following the play position draws them.
    TRect rows;
    bool any = false;
    for (int i = DrawInfo->GetStaffCount() - 1; i >= 0; --i) {
        TStaffDrawInfo* staff = GetLaidOutDrawInfo(i);
        int scoreStaff = staff ? Score->FindStaffIndex(staff->GetStaff()) : -1;
        if (scoreStaff < 0) continue;
        TViewPlayPosition before, now;
        player.GetStaffLastPosition(before, scoreStaff);
        player.GetStaffPosition(now, scoreStaff);
        // Equal positions count as unmoved, as do positions both at index 0 or below.
        bool moved = !(before == now || (before.Index <= 0 && now.Index <= 0));
        // A mark shown where the performance no longer stands (a rewound player reports no move) goes too.
        TViewPlayPosition* shown = ShownMark(scoreStaff);
        TViewPlayPosition want = now.Index > 0 ? now : TViewPlayPosition();
        if (!moved && *shown == want) continue;
        *shown = want;
        TRect extent = GetStaffExtent(i);
        // Each changed staff's extent is widened by 6 spaces above and below, in window
        // coordinates.
        int rowTop = extent.top + YOffset + TopMargin - 6 * Space;
        int rowBottom = extent.bottom + YOffset + TopMargin + 6 * Space;
        if (!any) rows = TRect(0, rowTop, Width, rowBottom);
        rows.top = std::min<int>(rows.top, rowTop);
        rows.bottom = std::max<int>(rows.bottom, rowBottom);
        any = true;
    }
    // Following applies only while Position is on the top laid-out staff.
    if (playing.Index >= 0 && Position.GetStaff() == top->GetStaff()) {
        TRelNtnIdx at = Position;
        at.Seek(playing.Index);
        // A non-zero rest offset moves the target forward by that many ticks from the item's time.
        if (DWORD rest = player.GetStaffRestOffsetTicks(topStaff))
            at.SeekTime(at.GetTime() + static_cast<int>(rest), true);
        int x = top->XOfItem(at.GetIndex());
        int u = Fonts->GetGlyphWidth(glFilledHead);
        // Off screen means x is negative or INT_MAX, or within two filled-head widths of either
        // edge.
        bool outside = x < 0 || x == 0x7fffffff || XOrigin + x < 2 * u || XOrigin + x > Width - 2 * u;
        if (outside) {
            // The view scrolls to one time step before the playing item, so that item lands past
            // the first step.
            at.StepToNextTime(-1);
            int time = Position.GetTime();
            ScrollToIndex(at.GetTime());
            // The whole window is drawn again, marks included.
            if (Position.GetTime() != time) return;
        }
    }
    // The rows of the staves whose marks move are painted again with the marks drawn once on them, so
    // that a mark is never erased by drawing over it.
    if (!any) return;
    // Rows are clipped to the client area; nothing is drawn when none of them remains.
    rows.top = std::max<int>(rows.top, 0);
    rows.bottom = std::min<int>(rows.bottom, Height);
    if (rows.top >= rows.bottom) return;
    TClientDC dc(Handle);
    // Clipping keeps the full-width PaintScore inside the rows, and the white fill erases the old
    // marks first.
    dc.IntersectClipRect(rows);
    dc.FillRect(rows, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PaintScore(dc);
    DrawShownMarks(dc);
    if (CaretEnabled && !Caret.Hidden) Caret.Draw(dc);
}

// The caret shows only when it is enabled and the view has focus. Toggle runs only on a change,
// since each call draws the frame once more.
void TStaticScoreView::EnableCaret(bool on) {
    CaretEnabled = on;
    if (!Handle) return;
    bool show = on && GetFocus() == Handle;
    if (show == !Caret.Hidden) return;
    Caret.Hidden = show ? 0 : 1;
    Caret.Toggle();
}

// Showing the bar also takes focus and fills in its range; hiding it leaves Position as it is.
void TStaticScoreView::ShowHorzScrollBar(bool on) {
    if (on == HorzBarShown) return;
    HorzBarShown = on;
    if (!Handle) return;
    ShowScrollBar(SB_HORZ, on);
    if (on) {
        SetFocus();
        UpdateHorzBar();
    }
}

void TStaticScoreView::ShowVertScrollBar(bool on) {
    if (on == VertBarShown) return;
    VertBarShown = on;
    if (!Handle) return;
    ShowScrollBar(SB_VERT, on);
    if (on) UpdateVertBar();
}

void TStaticScoreView::SetLayoutOption(bool on) {
    LayoutOption = on;
    if (Handle) Relayout();
}

// ---- input ----

void TStaticScoreView::EvLButtonDown(UINT, const TPoint& p) {
    // Focus is taken for any click. Pen and touch clicks start no drag; their panning arrives
    // through EvGesture.
    SetFocus();
    if ((GetMessageExtraInfo() & kPenSignatureMask) == kPenSignatureMask) return;
    DragAnchor = p;
    Dragging = true;
    SetCapture();
}

// Capture is released only if this window still holds it.
void TStaticScoreView::EndDrag() {
    if (!Dragging) return;
    Dragging = false;
    if (::GetCapture() == Handle) ReleaseCapture();
}

void TStaticScoreView::EvLButtonUp(UINT, const TPoint&) {
    EndDrag();
}

void TStaticScoreView::EvLButtonDblClk(UINT, const TPoint&) {
    ZoomBy(2);
}

// When another window takes capture, the drag ends without releasing capture.
void TStaticScoreView::EvCaptureChanged(HWND gets) {
    if (gets != Handle) Dragging = false;
    TControl::EvCaptureChanged(gets);
}

// A move without the left button, as after a release outside the window, ends the drag.
void TStaticScoreView::EvMouseMove(UINT modKeys, const TPoint& p) {
    if (!Dragging) return;
    if (modKeys & MK_LBUTTON)
        DragTo(p);
    else
        EndDrag();
}

// Vertical movement scrolls on every call while there is an extent, and its anchor follows.
// Horizontal movement waits for more than 3 spaces, and its anchor moves only after a step, so
// short moves add up.
void TStaticScoreView::DragTo(const TPoint& p) {
    int dy = p.y - DragAnchor.y;
    if (dy != 0 && VertBarShown && GetVertExtent() > 0) {
        VScrollBy(-dy);
        DragAnchor.y = p.y;
    }
    int dx = p.x - DragAnchor.x;
    TStaffDrawInfo* top = GetLaidOutDrawInfo(0);
    if (!top || std::abs(dx) <= 3 * Space) return;
    // Dragging to the left moves forward. The steps are the time positions that the drag's length spans
    // from the position's x on.
    int dir = dx >= 0 ? -1 : 1;
    // With dx -45, dir is 1 (forward), and the target is the time at PositionX + 45.
    int reach = PositionX() + std::abs(dx);
    int time = top->IndexAtX(reach);
    int n = 0;
    // n counts the forward steps up to that time; a backward drag uses the same count.
    for (TRelNtnIdx ahead = Position; ahead.GetTime() < time && ahead.CanStepInRests(1); ++n)
        ahead.StepToNextTime(1);
    // At the segment's last item position the drag forward has nowhere to go.
    if (n == 0 && dir > 0 && RecordAtX(*top, reach) == top->GetLastItemPositionRecord()) return;
    TRelNtnIdx next = Position;
    for (int i = 0; i < n; ++i)
        next.StepToNextTime(dir);
    // A drag past the threshold always moves at least one step.
    if (next.GetIndex() == Position.GetIndex() && next.GetBarInMultiRest() == Position.GetBarInMultiRest())
        next.StepToNextTime(dir);
    ScrollToIndex(next.GetTime());
    DragAnchor.x = p.x;
}

// Handled gestures are closed here; unknown ones and unreadable gesture info go to default
// processing.
LRESULT TStaticScoreView::EvGesture(WPARAM, LPARAM lp) {
    GESTUREINFO info;
    if (!ReadGesture(lp, info)) return DefaultProcessing();
    const TPoint at = ScreenToClient(TPoint(info.ptsLocation.x, info.ptsLocation.y));
    switch (info.dwID) {
        case GID_BEGIN:
            // The first pan is then measured from the touch point.
            DragAnchor = at;
            break;
        case GID_ZOOM: {
            // The low 32 bits hold the distance between the fingers.
            const int distance = static_cast<int>(info.ullArguments & 0xFFFFFFFFu);
            if (info.dwFlags & GF_BEGIN) {
                GestureBase = distance;
                break;
            }
            // Without a distance to start from there is nothing to scale by.
            if (GestureBase <= 0) break;
            const int half = StaffSize / 2;
            // Half the staff size is scaled by the distance ratio and doubled back, so the size
            // stays even. With StaffSize 8, base 200 and distance 260, n = 5 and the size becomes
            // 10. When n is unchanged, the base is kept, so a slow pinch adds up.
            const int n = MulDiv(half, distance, GestureBase);
            if (n != 0 && n != half) {
                SetStaffSize(2 * n);
                GestureBase = distance;
            }
            break;
        }
        case GID_PAN:
            DragTo(at);
            break;
        case GID_TWOFINGERTAP:
            ZoomBy(2);
            break;
        // Consumed and closed without effect.
        case GID_ROTATE:
        case GID_PRESSANDTAP:
            break;
        default:
            return DefaultProcessing();
    }
    CloseGesture(lp);
    return 0;
}

// A taller window pulls YOffset toward 0 by the growth, so no empty strip shows below the content:
// -100 growing by 60 becomes -40. Refresh then clamps to the new extent.
void TStaticScoreView::EvSize(UINT sizeType, const TSize& size) {
    TControl::EvSize(sizeType, size);
    Caret.Rect = TRect(1, 1, size.cx, size.cy);
    int grew = size.cy - Height;
    Width = size.cx;
    Height = size.cy;
    if (grew > 0 && YOffset < 0) YOffset = std::min(0, YOffset + grew);
    Refresh();
}

// Each key runs its repeat count, at least once. Left and right step by bar, or by time step with
// Ctrl. Up and down move 1 space, or 6 with Ctrl.
void TStaticScoreView::EvKeyDown(UINT key, UINT repeatCount, UINT) {
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int s = Space, h = Height;
    for (UINT i = 0; i < std::max(1u, repeatCount); ++i) {
        switch (key) {
            case VK_PRIOR:
                VScrollBy(-(h / 2));
                break;
            case VK_NEXT:
                VScrollBy(h / 2);
                break;
            case VK_END:
                if (ctrl)
                    VScrollBy(GetVertExtent());
                else  // the last item: the count itself is one past it
                    EvHScroll(SB_THUMBPOSITION, static_cast<UINT>(std::max(0, GetTopStaffItemCount() - 1)),
                              nullptr);
                break;
            case VK_HOME:
                if (ctrl)
                    VScrollBy(-GetVertExtent());
                else
                    EvHScroll(SB_THUMBPOSITION, 0, nullptr);
                break;
            case VK_LEFT:
                EvHScroll(ctrl ? SB_LINELEFT : SB_PAGELEFT, 0, nullptr);
                break;
            case VK_RIGHT:
                EvHScroll(ctrl ? SB_LINERIGHT : SB_PAGERIGHT, 0, nullptr);
                break;
            case VK_UP:
                VScrollBy(ctrl ? -6 * s : -s);
                break;
            case VK_DOWN:
                VScrollBy(ctrl ? 6 * s : s);
                break;
            default:  // other keys (the media keys among them) take the window's default course
                // Unhandled keys go to default processing once, not once per repeat.
                DefaultProcessing();
                return;
        }
    }
}

// Each code moves a copy of Position, and the view then scrolls to the copy's time. The thumb
// position is an item index. Other codes change nothing.
void TStaticScoreView::EvHScroll(UINT code, UINT thumbPos, HWND) {
    TRelNtnIdx next = Position;
    switch (code) {
        case SB_LINELEFT:
            next.StepToNextTime(-1);
            break;
        case SB_LINERIGHT:
            next.StepToNextTime(1);
            break;
        case SB_PAGELEFT:
            next.StepToNextBar(-1);
            break;
        case SB_PAGERIGHT:
            next.StepToNextBar(1);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            next.Seek(static_cast<int>(thumbPos));
            break;
        default:
            return;
    }
    ScrollToIndex(next.GetTime());
}

// The thumb position is the target for -YOffset: thumb 300 at YOffset -100 scrolls by 200 to -300.
void TStaticScoreView::EvVScroll(UINT code, UINT thumbPos, HWND) {
    int s = Space, h = Height;
    switch (code) {
        case SB_LINEUP:
            VScrollBy(-s);
            break;
        case SB_LINEDOWN:
            VScrollBy(s);
            break;
        case SB_PAGEUP:
            VScrollBy(-(h / 2));
            break;
        case SB_PAGEDOWN:
            VScrollBy(h / 2);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            VScrollBy(static_cast<int>(thumbPos) - std::abs(YOffset));
            break;
        default:
            break;
    }
}

void TStaticScoreView::EvSetFocus(HWND lost) {
    TControl::EvSetFocus(lost);
    // The caret is shown by repainting the whole window rather than by Toggle.
    if (CaretEnabled) Caret.Hidden = 0;
    Invalidate(true);
}

void TStaticScoreView::EvKillFocus(HWND gets) {
    TControl::EvKillFocus(gets);
    // The frame is erased by drawing it once more before it is marked hidden.
    if (CaretEnabled && !Caret.Hidden) {
        Caret.Toggle();
        Caret.Hidden = 1;
    }
}

// Ctrl zooms. Shift does nothing. Otherwise one notch of 120 scrolls 30 pixels, with a positive
// delta scrolling up.
bool TStaticScoreView::EvMouseWheel(UINT modKeys, int zDelta, const TPoint&) {
    if (modKeys & MK_CONTROL)
        ZoomBy(zDelta < 0 ? -2 : 2);
    else if (!(modKeys & MK_SHIFT) && VertBarShown)
        VScrollBy(-(zDelta / 4));
    return true;
}

LRESULT TStaticScoreView::EvGetDlgCode(const MSG*) {
    // Lets the arrow keys reach EvKeyDown inside a dialog.
    return DLGC_WANTARROWS;
}

DEFINE_RESPONSE_TABLE1(TStaticScoreView, TControl)
EV_WM_LBUTTONDOWN, EV_WM_LBUTTONUP, EV_WM_LBUTTONDBLCLK, EV_WM_MOUSEMOVE, EV_WM_SIZE, EV_WM_KEYDOWN,
    EV_WM_HSCROLL, EV_WM_VSCROLL, EV_WM_SETFOCUS, EV_WM_KILLFOCUS, EV_WM_MOUSEWHEEL, EV_WM_GETDLGCODE,
    EV_WM_CAPTURECHANGED, EV_WM_GESTURE, END_RESPONSE_TABLE;
