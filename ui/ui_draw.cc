// Frames, three-dimensional edges, text fitting and the small window and image helpers.
#include "ui/ui_draw.h"

#include <cstring>
#include <memory>

#include "platform/kernel/text.h"

namespace {

// Fills the rectangle by drawing an empty string with ETO_OPAQUE, so only the background colour is
// painted. The context's background colour stays changed afterwards.
void FillLine(TDC& dc, const TRect& line, TColor color) {
    dc.SetBkColor(color);
    dc.ExtTextOut(0, 0, ETO_OPAQUE, &line, "", 0);
}

}  // namespace

// Each line is placed from the untouched copy `r`, so the lines span the full rectangle and meet
// at the corners. Later sides paint over earlier ones, so the top-right and bottom-left pixels get
// `bottomRight`. Each side drawn moves `rect` in by one: all four sides on (0,0,10,10) leave
// (1,1,9,9).
void DrawFrameSides(TDC& dc, TRect& rect, UINT sides, TColor topLeft, TColor bottomRight) {
    const TRect r = rect;
    if (sides & kSideLeft) {
        FillLine(dc, TRect(r.left, r.top, r.left + 1, r.bottom), topLeft);
        rect.left += 1;
    }
    if (sides & kSideTop) {
        FillLine(dc, TRect(r.left, r.top, r.right, r.top + 1), topLeft);
        rect.top += 1;
    }
    if (sides & kSideRight) {
        FillLine(dc, TRect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
        rect.right -= 1;
    }
    if (sides & kSideBottom) {
        FillLine(dc, TRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
        rect.bottom -= 1;
    }
}

// `flags` is also the side mask for both rings. The outer ring is drawn first, and the inner ring
// then sits one pixel inside it on every side drawn. An outer or inner ring with neither its
// raised nor its sunken bit is skipped.
void DrawEdge3d(TDC& dc, TRect& rect, UINT edge, UINT flags) {
    const TColor face = TColor::System(COLOR_BTNFACE), shadow = TColor::System(COLOR_BTNSHADOW),
                 hilight = TColor::System(COLOR_BTNHIGHLIGHT), frame = TColor::System(COLOR_WINDOWFRAME);
    TColor outerTL = (edge & kEdgeOuterRaised) ? face : shadow;
    TColor outerBR = (edge & kEdgeOuterRaised) ? frame : hilight;
    TColor innerTL = (edge & kEdgeInnerRaised) ? hilight : frame;
    TColor innerBR = (edge & kEdgeInnerRaised) ? shadow : face;
    // Swaps only the top-left colours: the bottom-right colours of both rings keep their order.
    if (flags & kEdgeSwapTopLeft) std::swap(outerTL, innerTL);
    TRect r = rect;
    if (edge & (kEdgeOuterRaised | kEdgeOuterSunken)) DrawFrameSides(dc, r, flags, outerTL, outerBR);
    if (edge & (kEdgeInnerRaised | kEdgeInnerSunken)) DrawFrameSides(dc, r, flags, innerTL, innerBR);
    // Fills what is left inside the rings, not the whole rectangle.
    if (flags & kEdgeFill) {
        dc.SetBkColor(TColor::System(COLOR_WINDOW));
        dc.ExtTextOut(0, 0, ETO_OPAQUE, &r, "", 0);
    }
    // Without kEdgeAdjust the caller's rectangle is left as it was.
    if (flags & kEdgeAdjust) rect = r;
}

// Works in place and never writes past the original terminator: the three dots and the terminator
// start at an index of at most length - 3. The text stays as it was when it is null, shorter than
// three bytes, already fits, or the character widths cannot be read.
void FitTextToWidth(TDC& dc, char* text, int maxWidth) {
    if (!text) return;
    const int length = static_cast<int>(std::strlen(text));
    if (length < 3 || dc.GetTextExtent(text, length).cx <= maxWidth) return;
    int widths[128];
    if (!dc.GetCharWidth(0, 127, widths)) return;
    // Width left for the kept text once three dots are added. For example, maxWidth 100 with a
    // 4-pixel dot gives 88.
    const int budget = maxWidth - 3 * widths[static_cast<int>('.')];
    TEXTMETRICA tm{};
    if (dc.GetTextMetrics(tm) && tm.tmCharSet == DEFAULT_CHARSET) {
        // The system's text (UTF-8): cut between two characters, each measured whole.
        const size_t n = static_cast<size_t>(length) - 3;
        size_t i = 0;
        int sum = 0;
        // Each whole character is measured and added. The character whose width brings the sum to
        // the budget is not kept, because `i` stops before it.
        while (i < n) {
            const size_t next = qsm::NextUtf8(text, static_cast<size_t>(length), i);
            if (next > n) break;  // "..." must fit where the text was
            sum += dc.GetTextExtent(text + i, static_cast<int>(next - i)).cx;
            if (sum >= budget) break;
            i = next;
        }
        std::memcpy(text + i, "...", 4);
        return;
    }
    // Codes below 128 use the table. Higher codes are asked for one at a time, and a failed query
    // counts as zero width.
    const int n = length - 3;
    int i = 0, sum = 0;
    for (; i < n; ++i) {
        const UINT c = static_cast<unsigned char>(text[i]);
        int w = 0;
        if (c < 128)
            w = widths[c];
        else if (!dc.GetCharWidth(c, c, &w))
            w = 0;
        sum += w;
        // With 10-pixel characters and a budget of 88, the sum reaches 90 at i = 8. Eight
        // characters (80 px) are kept, then the dots.
        if (sum >= budget) break;
    }
    std::memcpy(text + i, "...", 4);
}

// The window is centred on `over` when given, else on the screen. Its size is kept. Right and
// bottom are clamped before left and top, so a window larger than the screen ends up at 0.
void CenterWindowInArea(TWindow* over, TWindow& win) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    TRect area = over ? over->GetWindowRect() : TRect(0, 0, screenW, screenH);
    TRect r = win.GetWindowRect();
    int w = r.Width(), h = r.Height();
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    if (x + w > screenW) x = screenW - w;
    if (y + h > screenH) y = screenH - h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    ::SetWindowPos(win.GetHandle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns false without touching the window when removing and adding leave the style unchanged.
// SetWindowPos runs only when `swpFlags` is non-zero.
bool ModifyWindowStyle(TWindow& w, int index, UINT remove, UINT add, UINT swpFlags) {
    const UINT old = static_cast<UINT>(GetWindowLongA(w.GetHandle(), index));
    const UINT style = (old & ~remove) | add;
    if (style == old) return false;
    SetWindowLongA(w.GetHandle(), index, static_cast<LONG>(style));
    if (swpFlags)
        ::SetWindowPos(w.GetHandle(), nullptr, 0, 0, 0, 0,
                       swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

namespace {

// Uses the high four bits of the first byte of the DIB's bits as the palette index. It is 0 when
// the DIB has no bits.
int KeyIndex(const TDib& dib) {
    const auto* bits = static_cast<const uint8_t*>(dib.GetBits());
    return bits ? bits[0] >> 4 : 0;
}

}  // namespace

TColor GetDibKeyColor(TDib& dib) {
    return dib.GetColor(KeyIndex(dib));
}

// The memory context is closed in its own scope before the bitmap is handed out. The caller owns
// the returned bitmap.
TBitmap* SetDibKeyColor(TDib& dib, TColor c) {
    dib.SetColor(KeyIndex(dib), c);
    TCreatedDC screen("DISPLAY");
    auto bitmap = std::make_unique<TBitmap>(screen, dib.Width(), dib.Height());
    {
        TMemoryDC mem(screen, *bitmap);
        SetDIBitsToDevice(mem, TRect(0, 0, dib.Width(), dib.Height()), TPoint(0, 0), dib);
    }
    return bitmap.release();
}

// The mask starts all white, then the bitmap is copied onto it with `c` as the source background
// colour. The caller owns the result.
TBitmap* CreateColorMask(TBitmap& bmp, TColor c) {
    auto mask = std::make_unique<TBitmap>(bmp.Width(), bmp.Height());
    TMemoryDC src;
    src.SelectObject(bmp);
    src.SetBkColor(c);
    TMemoryDC dst;
    dst.SelectObject(*mask);
    dst.PatBlt(TRect(0, 0, bmp.Width(), bmp.Height()), WHITENESS);
    dst.BitBlt(TRect(0, 0, bmp.Width(), bmp.Height()), src, TPoint(0, 0), SRCCOPY);
    return mask.release();
}

// Both act only on a display with a palette of 256 entries. Every display here is true colour (RASTERCAPS
// never has RC_PALETTE), so there is no system palette to clear and the entries stay as they are.
void ClearSystemPalette() {}

void PrepareIdentityPalette(PALETTEENTRY[256]) {}
