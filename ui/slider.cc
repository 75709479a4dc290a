/*
 * Draws and drives owner-drawn sliders. The base class keeps Min, Max, Range and Pos, and maps
 * them to pixels through the subclasses' TrackLength, PointToPos and PosToPoint. It paints the
 * channel, the tics and a thumb taken from a two-image bitmap. Presses are hit-tested and reported
 * to the parent as scroll messages. A drag keeps one client DC in DragDC from the press until
 * EndDrag. SetPosition is the only path that moves the thumb on screen; it goes through MoveThumb,
 * which repaints only the strip the thumb left. The focus caret is hidden around every repaint and
 * placed at the CaretRect offset inside the thumb.
 */
#include "ui/slider.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/edge_border.h"

namespace {

// Multiplies in 64 bits before dividing, so a long track times a large range does not overflow
// int. The quotient truncates toward zero: MulDivDown(7, 10, 3) is 23.
int MulDivDown(int a, int b, int c) {
    return static_cast<int>(static_cast<int64_t>(a) * b / c);
}

// A length drawn for 96 dpi, on the screen at its resolution.
int Px(int pixels) {
    // Asks the screen for its vertical dpi on each call and uses 96 when no screen DC is
    // available. MulDiv rounds, so Px(9) at 144 dpi is 14 (13.5 rounded up).
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return MulDiv(pixels, dpi, 96);
}

// Scales each edge on its own, so at 120 dpi PxRect(0, 0, 9, 20) gives (0, 0, 11, 25).
TRect PxRect(int l, int t, int r, int b) {
    return TRect(Px(l), Px(t), Px(r), Px(b));
}

}  // namespace

// Routes mouse, key, focus, capture and erase-background messages to the Ev handlers below;
// messages not listed fall through to TScrollBar's table.
DEFINE_RESPONSE_TABLE1(TQSSlider, TScrollBar)
EV_WM_LBUTTONDOWN, EV_WM_LBUTTONDBLCLK, EV_WM_MOUSEMOVE, EV_WM_LBUTTONUP, EV_WM_KEYDOWN, EV_WM_KEYUP,
    EV_WM_SETFOCUS, EV_WM_KILLFOCUS, EV_WM_CAPTURECHANGED, EV_WM_ERASEBKGND, END_RESPONSE_TABLE;

// Built from explicit geometry. CreatedByCode set to true makes a press take the focus. Thumb and
// caret sizes are 96-dpi values scaled with Px, and the thumb's long side lies across the track: a
// horizontal thumb is 9 wide and 20 high.
TQSSlider::TQSSlider(TWindow* parent, int id, int x, int y, int w, int h, int thumbResId, TModule* module,
                     bool horizontal)
    : ThumbResId(thumbResId),
      ChannelThickness(Px(horizontal ? 17 : 14)),
      BkColor(GetSysColor(COLOR_BTNFACE)),
      CreatedByCode(true),
      Horizontal(horizontal) {
    Init(parent, nullptr, module);
    InitControl(id, x, y, w, h);
    ThumbRect = horizontal ? PxRect(0, 0, 9, 20) : PxRect(0, 0, 20, 9);
    CaretRect = horizontal ? PxRect(3, 3, 6, 16) : PxRect(3, 3, 17, 6);
    // The default range, set without the virtual setter: the geometry is not there yet.
    TQSSlider::SetRangeFields(0, 100);
    // One tic every tenth of the default range: 10 for 0..100.
    TicGap = Range / 10;
}

// Built from a dialog resource. CreatedByCode is false here, so a press does not set the focus
// itself.
TQSSlider::TQSSlider(TWindow* parent, int resourceId, int thumbResId, TModule* module, bool horizontal)
    : ThumbResId(thumbResId),
      ChannelThickness(Px(horizontal ? 17 : 14)),
      BkColor(GetSysColor(COLOR_BTNFACE)),
      CreatedByCode(false),
      Horizontal(horizontal) {
    Init(parent, nullptr, module);
    InitFromResource(resourceId);
    ThumbRect = horizontal ? PxRect(0, 0, 9, 20) : PxRect(0, 0, 20, 9);
    CaretRect = horizontal ? PxRect(3, 3, 6, 16) : PxRect(3, 3, 17, 6);
    // The default range, set without the virtual setter: the geometry is not there yet.
    TQSSlider::SetRangeFields(0, 100);
    TicGap = Range / 10;
}

TQSSlider::~TQSSlider() = default;

// The bitmap is loaded only once the window exists. LastPos -1 makes SetPosition treat Pos as
// changed (unless Pos itself is -1), so the thumb is drawn at its place in the new window.
void TQSSlider::SetupWindow() {
    // The range lives here, not in a system scroll bar.
    TControl::SetupWindow();
    LoadThumb();
    LastPos = -1;
    SetPosition(Pos);
}

void TQSSlider::LoadThumb() {
    // Falls back to the default module when none was given.
    TModule* module = Module ? Module : &TModule::GetDefault();
    Thumb = std::make_unique<TDib>(module->GetInstance(), ThumbResId);
}

// Copies a TScrollBarData between the control and a dialog buffer. Get writes Min, Max and Pos.
// Set goes through SetRange and then SetPosition, so the new position is clamped and snapped
// against the new range. The record's size is returned for every direction.
UINT TQSSlider::Transfer(void* buffer, TTransferDirection direction) {
    TScrollBarData d{};
    if (direction == tdGetData) {
        d = {Min, Max, Pos};
        std::memcpy(buffer, &d, sizeof d);
    } else if (direction == tdSetData) {
        std::memcpy(&d, buffer, sizeof d);
        SetRange(d.LowValue, d.HighValue);
        SetPosition(d.Position);
    }
    return sizeof d;
}

// Range is the absolute span and at least 1, so PosToPoint never divides by zero. For example, Min
// 50 and Max 10 give Range 40, and Min stays greater than Max. Resetting LastPos forces the next
// SetPosition to redraw.
void TQSSlider::SetRangeFields(int min, int max) {
    Min = min;
    Max = max;
    Range = std::max(max - min, min - max);
    if (Range == 0) Range = 1;
    LastPos = -1;
}

// Reapplies the old Pos so that it is clamped into the new range and the thumb is redrawn.
void TQSSlider::SetRange(int min, int max) {
    SetRangeFields(min, max);
    SetPosition(Pos);
}

// Only stores and invalidates: Pos is not snapped again until the next SetPosition.
void TQSSlider::SetRuler(int ticGap, bool snap) {
    TicGap = ticGap;
    Snap = snap;
    if (Handle) Invalidate();
}

void TQSSlider::SetShowTics(bool tics) {
    Tics = tics;
    if (Handle) Invalidate();
}

void TQSSlider::SetChannelThickness(int thickness) {
    // Stored already scaled, so callers pass 96-dpi pixels.
    ChannelThickness = Px(thickness);
    if (Handle) Invalidate();
}

void TQSSlider::SetThumbRgn(TRegion* region) {
    // Takes ownership of region and deletes the previous one. A null region sends hit tests back
    // to ThumbRect.
    ThumbRgn.reset(region);
}

// Clamps between whichever end is smaller and whichever is larger, then rounds to the nearest tic
// counted from Min. With Min 0 and TicGap 10, 37 gives (37+5)/10*10 = 40 and 34 gives 30. The
// second clamp catches rounding past the end: with Max 97, 96 rounds to 100 and comes back to 97.
int TQSSlider::SnapPos(int pos) const {
    int lo = std::min(Min, Max), hi = std::max(Min, Max);
    pos = std::clamp(pos, lo, hi);
    // Without a tic interval there is nothing to snap to.
    if (Snap && TicGap > 0) {
        pos = (pos - Min + TicGap / 2) / TicGap * TicGap + Min;
        pos = std::clamp(pos, lo, hi);
    }
    return pos;
}

// When the window exists and the snapped position differs from the one last drawn, the thumb
// moves. During a drag it is drawn on the drag's DC; otherwise on a fresh client DC after BkColor
// is refreshed from the parent. Before the window exists only ThumbRect moves, so the first paint
// shows the thumb in place. Pos and LastPos are set in every case.
void TQSSlider::SetPosition(int pos) {
    pos = SnapPos(pos);
    if (pos != LastPos && Handle) {
        if (Dragging && DragDC) {
            MoveThumb(*DragDC, pos);
        } else {
            TClientDC dc(Handle);
            TakeBackground(dc);
            MoveThumb(dc, pos);
        }
    } else if (!Handle) {
        TPoint origin = PosToPoint(pos);
        ThumbRect = TRect(origin.x, origin.y, origin.x + ThumbRect.Width(), origin.y + ThumbRect.Height());
    }
    Pos = pos;
    LastPos = pos;
}

void TQSSlider::NotifyParent(int code, int pos) {
    // Sends synchronously and does nothing without a parent. The WORD cast keeps the low 16 bits
    // of the position, so 70000 arrives as 4464.
    HWND parent = GetParentH();
    if (parent == nullptr) return;
    ::SendMessageA(parent, Horizontal ? WM_HSCROLL : WM_VSCROLL,
                   MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                   reinterpret_cast<LPARAM>(Handle));
}

void TQSSlider::Fill(const TDC& dc, const TRect& r, TColor c) {
    // An opaque ExtTextOut with no text fills r with the DC's background colour, which stays c
    // afterwards.
    if (r.IsEmpty()) return;
    dc.SetBkColor(c);
    dc.ExtTextOut(0, 0, ETO_OPAQUE, &r, "", 0);
}

void TQSSlider::TakeBackground(TDC& dc) {
    // Presets the button face, then lets the parent's WM_CTLCOLORSCROLLBAR answer change the DC's
    // background colour. Whatever the DC holds afterwards becomes BkColor for the channel, the
    // tics and the thumb.
    dc.SetBkColor(TColor(GetSysColor(COLOR_BTNFACE)));
    if (HWND parent = GetParentH())
        ::SendMessageA(parent, WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc.GetHandle()),
                       reinterpret_cast<LPARAM>(Handle));
    BkColor = dc.GetBkColor();
}

void TQSSlider::MoveThumb(TDC& dc, int pos) {
    TRect old = ThumbRect;
    TPoint origin = PosToPoint(pos);
    ThumbRect = TRect(origin.x, origin.y, origin.x + old.Width(), origin.y + old.Height());
    // The caret is hidden while drawing so the paint does not cover it; it comes back at the
    // thumb's new place.
    bool caret = HasCaret;
    if (caret) HideCaret(Handle);
    // What the thumb uncovered gets the channel and tics again, then the thumb shows at its new place.
    int saved = dc.SaveDC();
    // Without this clip, PaintChannel's fill of the whole client would also erase the thumb and
    // the tics outside the uncovered strip.
    dc.IntersectClipRect(old);
    dc.ExcludeClipRect(ThumbRect);
    PaintChannel(dc);
    if (Tics) PaintTics(dc);
    dc.RestoreDC(saved);
    PaintThumb(dc);
    if (caret) {
        PlaceCaret();
        ShowCaret(Handle);
    }
}

LRESULT TQSSlider::EvEraseBkgnd(HDC) {
    return 1;  // Paint covers every pixel
}

// Paints in layers: background and channel, then tics, then the thumb last so it stays on top. The
// update rectangle is ignored.
void TQSSlider::Paint(TDC& dc, bool, TRect&) {
    if (HasCaret) HideCaret(Handle);
    TakeBackground(dc);
    PaintChannel(dc);
    if (Tics) PaintTics(dc);
    PaintThumb(dc);
    if (HasCaret) {
        PlaceCaret();
        ShowCaret(Handle);
    }
}

// Fills the whole client with BkColor, then etches a channel centred on the thumb's cross axis.
// The channel runs from half a thumb in from each end, the span the thumb's centre travels.
// Example: a horizontal 9x20 thumb at top 0, thickness 17 and a client 200 wide give mid 10, half
// 4 and channel (4, 2, 196, 19). Adding the full thickness to the top edge keeps odd thicknesses
// exact.
void TQSSlider::PaintChannel(TDC& dc) {
    TRect client = GetClientRect();
    Fill(dc, client, BkColor);
    TRect channel;
    if (Horizontal) {
        int mid = ThumbRect.top + ThumbRect.Height() / 2;
        int half = ThumbRect.Width() / 2;
        channel = TRect(half, mid - ChannelThickness / 2, client.right - half,
                        mid - ChannelThickness / 2 + ChannelThickness);
    } else {
        int mid = ThumbRect.left + ThumbRect.Width() / 2;
        int half = ThumbRect.Height() / 2;
        channel = TRect(mid - ChannelThickness / 2, half, mid - ChannelThickness / 2 + ChannelThickness,
                        client.bottom - half);
    }
    // No border is drawn when the client is too small to hold a channel.
    if (channel.Width() > 0 && channel.Height() > 0) EdgeBorder(channel, EdgeBorder::Style{10}, 63).Paint(dc);
}

// Draws from a copy, so the loaded bitmap keeps colour 15 for the next background. The left half
// holds the normal image; while dragging, or when the window is disabled, the right half is used,
// starting at offset half.
void TQSSlider::PaintThumb(TDC& dc) {
    if (!Thumb || !Thumb->IsOK()) return;
    int half = Thumb->Width() / 2;
    bool normal = !Dragging && IsWindowEnabled();
    TDib image(*Thumb);
    image.SetColor(15, BkColor);
    // The picture is drawn for 96 dpi: on a screen of another resolution it is stretched to the thumb.
    if (Px(96) == 96)
        SetDIBitsToDevice(dc, ThumbRect, TPoint(normal ? 0 : half, 0), image);
    else
        StretchDIBits(dc, ThumbRect, TRect(normal ? 0 : half, 0, (normal ? 0 : half) + half, image.Height()),
                      image);
}

void TQSSlider::PlaceCaret() {
    // CaretRect is an offset inside the thumb, so the caret follows ThumbRect.
    SetCaretPos(ThumbRect.left + CaretRect.left, ThumbRect.top + CaretRect.top);
}

// SB_LINEUP through SB_PAGEDOWN and SB_THUMBPOSITION are only reported; the owner decides whether
// to move. A press on the thumb starts a drag: the mouse is captured and a DC is kept until
// EndDrag. The thumb is repainted in its pressed image, and GrabOffset is recorded so later moves
// compute the thumb's origin rather than the cursor's. kNoHit reports nothing.
void TQSSlider::EvLButtonDown(UINT, const TPoint& p) {
    if (CreatedByCode && GetFocus() != Handle) SetFocus();
    int code = HitTest(p);
    if (code >= SB_LINEUP && code <= SB_PAGEDOWN) {
        NotifyParent(code, 0);
    } else if (code == SB_THUMBPOSITION) {
        // A jump reports the position whose thumb origin lies at the cursor.
        NotifyParent(code, SnapPos(PointToPos(p)));
    } else if (code == SB_THUMBTRACK) {
        Dragging = true;
        SetCapture();
        if (HasCaret) HideCaret(Handle);
        DragDC = std::make_unique<TClientDC>(Handle);
        TakeBackground(*DragDC);
        PaintThumb(*DragDC);
        GrabOffset = TPoint(p.x - ThumbRect.left, p.y - ThumbRect.top);
        // Right after the grab, p minus GrabOffset is the thumb's origin, so the first reports
        // name about the position the thumb already shows.
        int pos = SnapPos(PointToPos(TPoint(p.x - GrabOffset.x, p.y - GrabOffset.y)));
        NotifyParent(SB_BEGINDRAG, pos);
        NotifyParent(SB_THUMBTRACK, pos);
    }
}

void TQSSlider::EvLButtonDblClk(UINT modKeys, const TPoint& p) {
    // A quick second press pages or jumps again, as the first did.
    EvLButtonDown(modKeys, p);
}

void TQSSlider::EvMouseMove(UINT modKeys, const TPoint& p) {
    if (!Dragging) return;
    // A move without the left button ends a drag whose button-up was missed.
    if (modKeys & MK_LBUTTON)
        NotifyParent(SB_THUMBTRACK, SnapPos(PointToPos(TPoint(p.x - GrabOffset.x, p.y - GrabOffset.y))));
    else
        EndDrag(p);
}

void TQSSlider::EvLButtonUp(UINT, const TPoint& p) {
    if (Dragging) EndDrag(p);
}

// Dragging is cleared before the SB_THUMBPOSITION report, so a SetPosition from the owner draws on
// a fresh DC. The thumb is then repainted in its normal image while DragDC still exists.
// SB_ENDSCROLL comes last, after the capture and the caret are restored.
void TQSSlider::EndDrag(const TPoint& p) {
    int pos = SnapPos(PointToPos(TPoint(p.x - GrabOffset.x, p.y - GrabOffset.y)));
    Dragging = false;
    NotifyParent(SB_THUMBPOSITION, pos);
    if (DragDC) PaintThumb(*DragDC);
    DragDC.reset();
    if (::GetCapture() == Handle) ReleaseCapture();
    if (HasCaret) {
        PlaceCaret();
        ShowCaret(Handle);
    }
    NotifyParent(SB_ENDSCROLL, pos);
}

void TQSSlider::EvCaptureChanged(HWND gets) {
    // Another window took the mouse during a drag: the drag ends where the thumb was last reported.
    if (Dragging && gets != Handle) {
        POINT cursor{};
        GetCursorPos(&cursor);
        EndDrag(ScreenToClient(cursor));
    }
}

// Both arrows of each axis map to line steps and Home/End to top/bottom; other keys get default
// processing. Each report carries the current Pos. A repeat count of 3 sends three messages, and a
// count of 0 still sends one.
void TQSSlider::EvKeyDown(UINT key, UINT repeatCount, UINT) {
    int code;
    switch (key) {
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_LEFT:
        case VK_UP:
            code = SB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = SB_LINEDOWN;
            break;
        default:
            DefaultProcessing();
            return;
    }
    // Remembered so that releasing this same key ends the scroll.
    KeyDown = key;
    for (UINT i = 0; i < std::max(1u, repeatCount); ++i)
        NotifyParent(code, Pos);
}

void TQSSlider::EvKeyUp(UINT key, UINT, UINT) {
    // Only the release of the last handled key reports SB_ENDSCROLL; other releases pass on.
    if (KeyDown != 0 && key == KeyDown) {
        KeyDown = 0;
        NotifyParent(SB_ENDSCROLL, Pos);
        return;
    }
    DefaultProcessing();
}

void TQSSlider::EvSetFocus(HWND) {
    // Bitmap handle 1 asks the window system for a grey caret the size of CaretRect. HasCaret then
    // tells Paint, MoveThumb and drags to hide the caret around drawing.
    CreateCaret(Handle, reinterpret_cast<HBITMAP>(1), CaretRect.Width(), CaretRect.Height());
    PlaceCaret();
    ShowCaret(Handle);
    HasCaret = true;
}

void TQSSlider::EvKillFocus(HWND) {
    if (!HasCaret) return;
    HideCaret(Handle);
    DestroyCaret();
    HasCaret = false;
}

// ---- horizontal ----

TQSHSlider::TQSHSlider(TWindow* parent, int id, int x, int y, int w, int h, int thumbResId, TModule* module)
    : TQSSlider(parent, id, x, y, w, h == 0 ? 32 : h, thumbResId, module, true) {}

TQSHSlider::TQSHSlider(TWindow* parent, int resourceId, int thumbResId, TModule* module)
    : TQSSlider(parent, resourceId, thumbResId, module, true) {}

int TQSHSlider::TrackLength() const {
    // Uses Attr.W before the window exists, so positions can be mapped at construction. A client
    // 200 wide and a thumb 9 wide give a track of 191.
    int width = Handle ? GetClientRect().Width() : Attr.W;
    return width - ThumbRect.Width();
}

int TQSHSlider::PointToPos(const TPoint& p) const {
    int track = TrackLength();
    // A slider no wider than its thumb has no track: every point is the minimum.
    if (track <= 1) return Min;
    // Maps x proportionally: track 191, Range 100 and x 95 give 9500/191 = 49, plus Min. There is
    // no clamping here; SnapPos does it.
    return MulDivDown(p.x, Range, track) + Min;
}

TPoint TQSHSlider::PosToPoint(int pos) const {
    int track = TrackLength();
    if (track <= 0) return TPoint(0, ThumbRect.top);
    // The inverse, also truncating: pos 50 of 0..100 on track 191 gives x 95. y stays at the
    // thumb's top.
    return TPoint(MulDivDown(track, pos - Min, Range), ThumbRect.top);
}

int TQSHSlider::HitTest(const TPoint& p) const {
    // ThumbRgn is tested in coordinates relative to the thumb. Without tics, any press off the
    // thumb jumps. With tics, only presses below the thumb, among the marks, jump; presses level
    // with the thumb page toward their side. Points in the thumb's columns but outside its region
    // report nothing.
    bool inThumb = ThumbRgn ? ThumbRgn->Contains(TPoint(p.x - ThumbRect.left, p.y - ThumbRect.top))
                            : ThumbRect.Contains(p);
    if (inThumb) return SB_THUMBTRACK;
    if (!Tics) return SB_THUMBPOSITION;
    if (p.y >= ThumbRect.bottom) return SB_THUMBPOSITION;
    if (p.x < ThumbRect.left) return SB_PAGEUP;
    if (p.x < ThumbRect.right) return kNoHit;
    return SB_PAGEDOWN;
}

// Clears the strip under the thumb, then draws a dark line with a light one beside it at each
// TicGap step from Min up to, but not including, Max. Marks are shifted half a thumb right so they
// line up with the thumb's centre. The end mark is drawn separately with a light line one pixel
// taller, and a dark-over-light base line joins all marks. TicGap 0 gives only the Min mark and
// the end mark.
void TQSHSlider::PaintTics(TDC& dc) {
    TRect client = GetClientRect();
    TColor dark(GetSysColor(COLOR_BTNTEXT)), light(GetSysColor(COLOR_BTNHIGHLIGHT));
    Fill(dc, TRect(0, ThumbRect.bottom, client.right, client.bottom), BkColor);
    int h = ThumbRect.Width() / 2;
    int y0 = ThumbRect.Height() + 1;
    auto mark = [&](int x, int lightHeight) {
        Fill(dc, TRect(x, y0, x + 1, y0 + 5), dark);
        Fill(dc, TRect(x + 1, y0, x + 2, y0 + lightHeight), light);
    };
    if (TicGap <= 0) {
        mark(PosToPoint(Min).x + h, 5);
    } else {
        // The 64-bit counter keeps p += TicGap from overflowing int near the top of the range.
        for (int64_t p = Min; p < Max; p += TicGap)
            mark(PosToPoint(static_cast<int>(p)).x + h, 5);
    }
    mark(client.right - h - 1, 6);
    Fill(dc, TRect(h, y0 + 5, client.right - h, y0 + 6), dark);
    Fill(dc, TRect(h, y0 + 6, client.right - h, y0 + 7), light);
}

// ---- vertical ----

TQSVSlider::TQSVSlider(TWindow* parent, int id, int x, int y, int w, int h, int thumbResId, TModule* module)
    : TQSSlider(parent, id, x, y, w == 0 ? 32 : w, h, thumbResId, module, false) {
    // Attr.W already holds 32 when 0 was passed, so the thumb is centred across the final width.
    int width = Attr.W;
    ThumbRect = TRect((width - Px(20)) / 2, 0, (width - Px(20)) / 2 + Px(20), Px(9));
}

TQSVSlider::TQSVSlider(TWindow* parent, int resourceId, int thumbResId, TModule* module)
    : TQSSlider(parent, resourceId, thumbResId, module, false) {}

void TQSVSlider::SetupWindow() {
    // The thumb is centred again on the real client width before the base setup places it at Pos.
    int width = GetClientRect().Width();
    int left = (width - ThumbRect.Width()) / 2;
    ThumbRect = TRect(left, ThumbRect.top, left + ThumbRect.Width(), ThumbRect.bottom);
    TQSSlider::SetupWindow();
}

int TQSVSlider::TrackLength() const {
    int height = Handle ? GetClientRect().Height() : Attr.H;
    return height - ThumbRect.Height();
}

int TQSVSlider::PointToPos(const TPoint& p) const {
    int track = TrackLength();
    if (track <= 1) return Min;
    // y maps like the horizontal x: track 100, Range 50 and y 30 give 15, plus Min.
    return MulDivDown(p.y, Range, track) + Min;
}

TPoint TQSVSlider::PosToPoint(int pos) const {
    int track = TrackLength();
    if (track <= 0) return TPoint(ThumbRect.left, 0);
    return TPoint(ThumbRect.left, MulDivDown(track, pos - Min, Range));
}

int TQSVSlider::HitTest(const TPoint& p) const {
    bool inThumb = ThumbRgn ? ThumbRgn->Contains(TPoint(p.x - ThumbRect.left, p.y - ThumbRect.top))
                            : ThumbRect.Contains(p);
    if (inThumb) return SB_THUMBTRACK;
    // Unlike the horizontal slider, presses outside the thumb's column always jump, with or
    // without tics. Only presses inside the column page: up above the thumb, down below it.
    if (p.x >= ThumbRect.right || p.x < ThumbRect.left) return SB_THUMBPOSITION;
    if (p.y < ThumbRect.top) return SB_PAGEUP;
    if (p.y < ThumbRect.bottom) return kNoHit;
    return SB_PAGEDOWN;
}

// Tics fill the margins on both sides of the thumb column, m pixels wide and mirrored. Width 32
// and a thumb 20 wide give m = (32-20-2)/2 = 5; with no margin nothing is drawn. Each mark is a
// dark line with a light one below it, shifted one pixel right.
void TQSVSlider::PaintTics(TDC& dc) {
    TRect client = GetClientRect();
    int w = client.Width();
    TColor dark(GetSysColor(COLOR_BTNTEXT)), light(GetSysColor(COLOR_BTNHIGHLIGHT));
    int m = (w - ThumbRect.Width() - 2) / 2;
    if (m <= 0) return;
    Fill(dc, TRect(0, 0, m + 1, client.bottom), BkColor);
    Fill(dc, TRect(w - m - 1, 0, w, client.bottom), BkColor);
    int half = ThumbRect.Height() / 2;
    auto marks = [&](int y) {
        Fill(dc, TRect(0, y, m, y + 1), dark);
        Fill(dc, TRect(w - m - 1, y, w - 1, y + 1), dark);
        Fill(dc, TRect(1, y + 1, 1 + m, y + 2), light);
        Fill(dc, TRect(w - m, y + 1, w, y + 2), light);
    };
    if (TicGap <= 0) {
        marks(PosToPoint(Min).y + half);
    } else {
        for (int64_t p = Min; p < Max; p += TicGap)
            marks(PosToPoint(static_cast<int>(p)).y + half);
    }
    // The last mark sits half a thumb above the bottom, at the end of the track.
    marks(client.bottom - half - 1);
}
