/*
 * Draws and runs a toolbar button whose resource glyph is stretched into one bitmap strip of four
 * cels: normal, disabled, indeterminate and down. BuildCels makes cel 0 at once, and MakeCel
 * derives each of the others from it the first time it is needed, with the CelsMade bits recording
 * which cels are current. Paint chooses a cel from Enabled, State, Hot and Pressed, frames it with
 * two rings and fills the face around it. The mouse handlers set Pressed and Hot. A release over
 * the button goes through Activate, which updates State and posts WM_COMMAND to the target.
 * CommandEnable sends a stack TToolButtonGadgetEnabler to that target, which writes enable and
 * check state back into the gadget.
 */
#include "ui/button_gadget.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/resources.h"
#include "ui/toolbar_draw.h"
#include "ui/tooltip.h"

namespace {

// Used with a monochrome mask as the source. Where a mask bit is 0 (S=0), P xor (S and …) gives P,
// so the selected brush is written. Where it is 1, P xor (D xor P) gives D, so the destination is
// kept.
constexpr DWORD kPatternWhereMaskBlack = 0x00B8074A;  // P xor (S and (D xor P))

// The default ButtonSizeOf hook: -1 makes BuildCels size the cels from the screen resolution
// instead.
int NoButtonSize(const TGadgetWindow&) {
    return -1;
}

// A solid brush of a system colour selected into a DC for the life of the object.
class SysBrush {
public:
    // The destructor puts the previous brush back before deleting this one, so a selected brush is
    // never deleted while it is still in the DC.
    SysBrush(HDC dc, int colour) : Dc(dc), Brush(CreateSolidBrush(GetSysColor(colour))) {
        Old = SelectObject(dc, Brush);
    }
    ~SysBrush() {
        SelectObject(Dc, Old);
        DeleteObject(Brush);
    }
    SysBrush(const SysBrush&) = delete;
    SysBrush& operator=(const SysBrush&) = delete;

private:
    HDC Dc;
    HBRUSH Brush;
    HGDIOBJ Old;
};

// Empty or inverted rectangles return before a brush is made, so Ring can pass degenerate edges
// for tiny rectangles.
void FillSys(HDC dc, const TRect& r, int colour) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    SysBrush b(dc, colour);
    PatBlt(dc, r.left, r.top, r.Width(), r.Height(), PATCOPY);
}

// One one-pixel ring: top and left in one colour, bottom and right in the other.
void Ring(HDC dc, const TRect& r, int topLeft, int bottomRight) {
    // The top-left colour gets only the top-left corner; the other three corners go to the
    // bottom-right colour. For r=(0,0,4,4): the top row is x 0..2 at y 0, the left column is x 0
    // at y 1..2, the bottom row is x 0..3 at y 3, and the right column is x 3 at y 0..2.
    FillSys(dc, TRect(r.left, r.top, r.right - 1, r.top + 1), topLeft);
    FillSys(dc, TRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), topLeft);
    FillSys(dc, TRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
    FillSys(dc, TRect(r.right - 1, r.top, r.right, r.bottom - 1), bottomRight);
}

}  // namespace

// One hook shared by every button, giving the cel height for a window; any result below 1 means
// the window asks for no size.
int (*TToolbarButtonGadget::ButtonSizeOf)(const TGadgetWindow& window) = NoButtonSize;

// ---- the enabler ----

TToolButtonGadgetEnabler::TToolButtonGadgetEnabler(HWND receiver, TToolbarButtonGadget& gadget)
    : TCommandEnabler(static_cast<UINT>(gadget.GetId()), receiver), Gadget(gadget) {}

// Records the value in the base enabler as well as on the gadget, so the sender sees the command
// as handled.
void TToolButtonGadgetEnabler::Enable(bool enable) {
    TCommandEnabler::Enable(enable);
    Gadget.SetEnabled(enable);
}

// The button has no caption, so text updates are dropped.
void TToolButtonGadgetEnabler::SetText(const char*) {}

// Writes State directly and repaints only on a change. Unlike SetButtonState, this does not raise
// the other buttons of an exclusive run.
void TToolButtonGadgetEnabler::SetCheck(int state) {
    TCommandEnabler::SetCheck(state);
    if (Gadget.State == state) return;
    Gadget.State = state;
    Gadget.Repaint();
}

// ---- the button ----

TToolbarButtonGadget::TToolbarButtonGadget(const char* glyphId, int id, int type, bool enabled, int state)
    : TGadget(id, None), State(state), Type(type) {
    // Exactly one of GlyphNumber and GlyphName is used; GetGlyphId treats an empty name as meaning
    // the numeric id.
    if (IS_INTRESOURCE(glyphId))
        GlyphNumber = reinterpret_cast<uintptr_t>(glyphId);
    else
        GlyphName = glyphId;
    TrackMouse = true;
    Enabled = enabled;
}

// Wraps the integer id with MAKEINTRESOURCEA so that both constructors store it the same way.
TToolbarButtonGadget::TToolbarButtonGadget(int glyphId, int id, int type, bool enabled, int state)
    : TToolbarButtonGadget(MAKEINTRESOURCEA(glyphId), id, type, enabled, state) {}

TToolbarButtonGadget::~TToolbarButtonGadget() = default;

const char* TToolbarButtonGadget::GetGlyphId() const {
    return GlyphName.empty() ? reinterpret_cast<const char*>(GlyphNumber) : GlyphName.c_str();
}

void TToolbarButtonGadget::SetGlyphId(const char* glyphId) {
    if (IS_INTRESOURCE(glyphId)) {
        // An unchanged id returns early. A change rebuilds the cels only if they already exist;
        // otherwise they are built at the next GetDesiredSize, Paint or MakeCel.
        if (GlyphName.empty() && GlyphNumber == reinterpret_cast<uintptr_t>(glyphId)) return;
        GlyphName.clear();
        GlyphNumber = reinterpret_cast<uintptr_t>(glyphId);
    } else {
        if (!GlyphName.empty() && GlyphName == glyphId) return;
        GlyphName = glyphId;
        GlyphNumber = 0;
    }
    if (Cels) {
        BuildCels();
        Repaint();
    }
}

// After this, GetCels returns null until something rebuilds the cels through BuildCels.
void TToolbarButtonGadget::DropCels() {
    Cels.reset();
}

void TToolbarButtonGadget::SetButtonState(int state) {
    if (State == state) return;
    // Only a transition to Down touches the neighbours. The scan stops at the first gadget that is
    // not an exclusive button. For gadgets [A, B, separator, C], all exclusive except the
    // separator, pressing B raises A but leaves C alone. The nested calls pass Up, so they never
    // recurse further.
    if (Type == Exclusive && state == Down && Window) {
        // The run: the adjacent exclusive buttons on both sides.
        const std::vector<TGadget*>& all = Window->GetGadgets();
        // A button not found in its window's list changes only itself.
        auto self = std::find(all.begin(), all.end(), this);
        if (self != all.end()) {
            auto inRun = [](TGadget* g) {
                auto* b = dynamic_cast<TToolbarButtonGadget*>(g);
                return b != nullptr && b->Type == Exclusive ? b : nullptr;
            };
            // Pre-decrementing inside the loop lets the first gadget of the list be examined
            // without stepping before begin().
            for (auto it = self; it != all.begin();) {
                TToolbarButtonGadget* b = inRun(*--it);
                if (!b) break;
                if (b->State == Down) b->SetButtonState(Up);
            }
            for (auto it = self + 1; it != all.end(); ++it) {
                TToolbarButtonGadget* b = inRun(*it);
                if (!b) break;
                if (b->State == Down) b->SetButtonState(Up);
            }
        }
    }
    // State is set after the neighbours are raised, so this button's repaint comes last.
    State = state;
    Repaint();
}

int TToolbarButtonGadget::GetButtonSize() const {
    return Window ? ButtonSizeOf(*Window) : -1;
}

// The extra 4 pixels in each direction are the two one-pixel rings that Paint draws on every side.
void TToolbarButtonGadget::GetDesiredSize(TSize& size) {
    TGadget::GetDesiredSize(size);
    if (!Cels) BuildCels();
    size.cx += CelWidth + 4;
    size.cy += CelHeight + 4;
}

// The enabler lives on the stack. Its address is safe to pass only because SendMessageA returns
// after the handler has finished with it.
void TToolbarButtonGadget::CommandEnable() {
    HWND target = TargetHandle();
    if (!target) return;
    TToolButtonGadgetEnabler ce(Window ? Window->GetHandle() : nullptr, *this);
    SendMessageA(target, WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&ce));
}

// The hatch brush is rebuilt first. BuildCels then resets CelsMade to cel 0 only, so the disabled,
// indeterminate and down cels are remade in the new colours when next shown.
void TToolbarButtonGadget::SysColorChange() {
    RebuildToolbarHatchBrush();
    if (Cels) BuildCels();
    Repaint();
}

// Falls back to the default module when there is no window or it has none. It returns null when
// the resource does not load; otherwise the caller owns the TDib and gives it back through
// ReleaseGlyphBitmap.
TDib* TToolbarButtonGadget::GetGlyphBitmap() {
    TModule* module = Window && Window->GetModule() ? Window->GetModule() : &TModule::GetDefault();
    auto* dib = new TDib(module->GetInstance(), GetGlyphId());
    if (!dib->IsOK()) {
        delete dib;
        return nullptr;
    }
    dib->MapUIColors(TDib::MapText | TDib::MapFace | TDib::MapShadow | TDib::MapHighlight);
    return dib;
}

void TToolbarButtonGadget::ReleaseGlyphBitmap(TDib* glyph) {
    delete glyph;
}

void TToolbarButtonGadget::BuildCels() {
    TDib* glyph = GetGlyphBitmap();
    const int glyphW = glyph ? glyph->Width() : 0, glyphH = glyph ? glyph->Height() : 0;
    // The floor of 2 keeps the MulDiv divisor non-zero when there is no glyph.
    const int h = std::max(glyphH, 2);
    int H = GetButtonSize();
    if (H < 1) {
        // A window that asks for no size shows the glyph as drawn for 96 dpi, grown to the screen's
        // resolution.
        HDC screen = ::GetDC(nullptr);
        // Falls back to 96 when no screen DC is available, which leaves the glyph height unscaled.
        H = MulDiv(h, screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96, 96);
        if (screen) ::ReleaseDC(nullptr, screen);
    }
    // Keeps the glyph's aspect ratio. For a 16×15 glyph at 120 dpi: H = MulDiv(15,120,96) = 19, W
    // = MulDiv(16,19,15) = 20, giving an 80×19 strip.
    const int W = std::max(MulDiv(glyphW, H, h), 2);
    // The bitmap is kept when the size is unchanged and reallocated when it differs.
    if (Cels && (W != CelWidth || H != CelHeight)) Cels.reset();
    if (!Cels) Cels = std::make_unique<TBitmap>(4 * W, H, 1, 32);
    CelWidth = W;
    CelHeight = H;
    // Only cel 0 is valid now; every other cel is stale until MakeCel redraws it from the new cel
    // 0.
    CelsMade = 1 << CelNormal;

    TMemoryDC cel;
    cel.SelectObject(*Cels);
    // Cel 0: the glyph stretched to the cel (the face where there is no glyph). The others are made from it
    // when first shown (MakeCel).
    FillSys(cel, TRect(0, 0, W, H), COLOR_BTNFACE);
    // Stretches the whole glyph into the W×H cel.
    if (glyph) StretchDIBits(cel, TRect(0, 0, W, H), TRect(0, 0, glyphW, glyphH), *glyph);
    // Called for a null glyph too, since deleting null does nothing.
    ReleaseGlyphBitmap(glyph);
}

void TToolbarButtonGadget::MakeCel(int which) {
    if (!Cels) BuildCels();
    // A cel whose bit is already set is current and is not redrawn.
    if (CelsMade & (1 << which)) return;
    const int W = CelWidth, H = CelHeight;
    TMemoryDC cel;
    cel.SelectObject(*Cels);
    // The mask is built in a separate memory DC, and the DC's original bitmap is put back before
    // the DC is deleted.
    HDC mask = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMask = SelectObject(mask, ButtonWorkBitmap(W, H));
    if (which == CelDown) {
        // Cel 3, down: the glyph with the hatch where it shows the face.
        BitBlt(cel, 3 * W, 0, W, H, cel, 0, 0, SRCCOPY);
        BuildButtonFaceMask(mask, TRect(0, 0, W, H), cel, TRect(3 * W, 0, 4 * W, H));
        PaintHatchThroughMask(cel, mask, TRect(3 * W, 0, 4 * W, H));
        CelsMade |= 1 << CelDown;
    } else {
        // Cel 1, disabled: an embossed silhouette on the face; cel 2, indeterminate: the silhouette in the
        // shadow colour on the hatch. The glyph's highlight-coloured pixels join the mask, so that only the
        // darker parts of the glyph are embossed and the face stays the face. Each is made when first shown:
        // a start shows many buttons disabled and hardly ever one indeterminate.
        BuildButtonFaceMask(mask, TRect(0, 0, W, H), cel, TRect(0, 0, W, H));
        // In a colour-to-monochrome blit, pixels equal to the background colour become white.
        // SRCPAINT ORs these into the mask, so highlight pixels leave the silhouette just as the
        // face does.
        const TColor oldBk = cel.SetBkColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        BitBlt(mask, 0, 0, W, H, cel, 0, 0, SRCPAINT);
        cel.SetBkColor(oldBk);
        // With black text and a white background, the mask's 0 and 1 bits keep their meaning when
        // it is the source of the blits below.
        const TColor oldText = cel.SetTextColor(RGB(0, 0, 0));
        cel.SetBkColor(RGB(255, 255, 255));
        if (which == CelDisabled) {
            FillSys(cel, TRect(W, 0, 2 * W, H), COLOR_BTNFACE);
            {
                // The highlight pass is drawn one pixel down and right, then the shadow pass is
                // drawn over it at the cel's origin, so the highlight shows only along the
                // lower-right edges. The inner scope releases the highlight brush before the
                // shadow brush is selected.
                SysBrush hilite(cel, COLOR_BTNHIGHLIGHT);
                // The width and height are each one short, so the offset copy stays inside cel 1.
                BitBlt(cel, W + 1, 1, W - 1, H - 1, mask, 0, 0, kPatternWhereMaskBlack);
            }
            SysBrush shadow(cel, COLOR_BTNSHADOW);
            BitBlt(cel, W, 0, W, H, mask, 0, 0, kPatternWhereMaskBlack);
        } else {
            {
                // The silhouette is painted in shadow first, and the hatch is applied over it
                // through the same mask.
                SysBrush shadow(cel, COLOR_BTNSHADOW);
                BitBlt(cel, 2 * W, 0, W, H, mask, 0, 0, kPatternWhereMaskBlack);
            }
            PaintHatchThroughMask(cel, mask, TRect(2 * W, 0, 3 * W, H));
        }
        cel.SetTextColor(oldText);
        cel.SetBkColor(oldBk);
        CelsMade |= 1 << which;
    }
    SelectObject(mask, oldMask);
    DeleteDC(mask);
}

// Unlike Paint, this does not build missing cels. The returned bitmap stays owned by the gadget.
HBITMAP TToolbarButtonGadget::GetCels() {
    if (!Cels) return nullptr;
    MakeCel(CelDisabled);
    MakeCel(CelIndeterminate);
    MakeCel(CelDown);
    return static_cast<HBITMAP>(*Cels);
}

void TToolbarButtonGadget::Paint(TDC& dc) {
    if (!Cels) BuildCels();
    const TRect& b = Bounds;
    // A down button under the cursor keeps its sunk frame but shows the normal cel (downLook is
    // false).
    const bool sunk = Pressed || State == Down;
    const bool downLook = State == Down && !Hot;
    // An indeterminate button is framed even when it is not hot.
    const bool framed = (Hot && Enabled) || State != Up;
    TRect inside = b;
    if (framed) {
        if (sunk) {
            Ring(dc, b, COLOR_WINDOWFRAME, COLOR_BTNHIGHLIGHT);
            Ring(dc, b.InflatedBy(-1, -1), COLOR_BTNSHADOW, COLOR_BTNFACE);
        } else {
            Ring(dc, b, COLOR_BTNHIGHLIGHT, COLOR_WINDOWFRAME);
            Ring(dc, b.InflatedBy(-1, -1), COLOR_BTNFACE, COLOR_BTNSHADOW);
        }
        // The rings take two pixels on every side, so only the inner rectangle is left for the
        // face.
        inside = b.InflatedBy(-2, -2);
    }
    // Disabled wins over indeterminate, which wins over down.
    const int cel = !Enabled                 ? CelDisabled
                    : State == Indeterminate ? CelIndeterminate
                    : downLook               ? CelDown
                                             : CelNormal;
    MakeCel(cel);
    // Centres the cel, then shifts it one pixel right and down while pressed. With a width of 24
    // and a CelWidth of 20, x = left + 2, or left + 3 when pressed.
    const int x = b.left + (b.Width() - CelWidth) / 2 + (Pressed ? 1 : 0);
    const int y = b.top + (b.Height() - CelHeight) / 2 + (Pressed ? 1 : 0);
    const TRect celRect(x, y, x + CelWidth, y + CelHeight);
    // The face around the cel, in up to four pieces, so that no pixel under the cel is painted twice.
    TRect pieces[4];
    for (int i = 0, n = SubtractRectPieces(inside, celRect, pieces); i < n; ++i)
        FillSys(dc, pieces[i], COLOR_BTNFACE);
    TMemoryDC cels;
    cels.SelectObject(*Cels);
    // The source x offset, cel × CelWidth, selects that cel's slot in the strip.
    dc.BitBlt(celRect, cels, TPoint(cel * CelWidth, 0), SRCCOPY);

    if (Type == DropDown && Enabled) {
        // The arrow is a right triangle in the bottom-right corner. For h = 24, s = 7, so its
        // points are 7 and 2 pixels in from the right and bottom edges.
        const int w = b.Width(), h = b.Height(), s = h / 6 + 3;
        const POINT pts[3] = {{b.left + w - s, b.top + h - 2},
                              {b.left + w - 2, b.top + h - s},
                              {b.left + w - 2, b.top + h - 2}};
        const int colour = (Hot || Pressed || State == Down) ? COLOR_BTNTEXT : COLOR_BTNSHADOW;
        TBrush brush(TColor(GetSysColor(colour)));
        TPen pen(TColor(GetSysColor(colour)));
        dc.SelectObject(brush);
        dc.SelectObject(pen);
        dc.Polygon(pts, 3);
        dc.RestoreBrush();
        dc.RestorePen();
    }
}

// Paints at once rather than waiting for the next paint message.
void TToolbarButtonGadget::Repaint() {
    Invalidate(false);
    Update();
}

// Falls back to the application's main window, and returns null when there is no application or
// main window.
HWND TToolbarButtonGadget::TargetHandle() const {
    if (Target) return Target->GetHandle();
    TApplication* app = TApplication::Get();
    TWindow* main = app ? app->GetMainWindow() : nullptr;
    return main ? main->GetHandle() : nullptr;
}

void TToolbarButtonGadget::ShowHint() {
    if (!Window) return;
    // HintToTipDepth is one higher only while the tool rectangle and the hint command are being
    // set.
    ++HintToTipDepth;
    if (GlobalToolTip && Window->GetHandle()) {
        // Bounds are in the window's client coordinates; the tooltip's rectangle is in screen
        // coordinates.
        TPoint tl = Window->ClientToScreen(TPoint(Bounds.left, Bounds.top));
        GlobalToolTip->SetToolRect(TRect(tl.x, tl.y, tl.x + Bounds.Width(), tl.y + Bounds.Height()));
    }
    Window->SetHintCommand(Id);
    --HintToTipDepth;
}

void TToolbarButtonGadget::BeginPressed(const TPoint&) {
    Pressed = 1;
    Repaint();
    if (Window && Window->GetHintMode() == TGadgetWindow::PressHints) ShowHint();
}

void TToolbarButtonGadget::CancelPressed(const TPoint&) {
    Pressed = 0;
    Repaint();
}

// State changes before CancelPressed, so the repaint shows the new state. The command is posted,
// not sent, so its handler runs later, and the command id is in the low word of wParam.
void TToolbarButtonGadget::Activate(const TPoint& p) {
    if (Type == Exclusive)
        SetButtonState(Down);
    else if (Type == Toggle)
        SetButtonState(State == Down ? Up : Down);
    CancelPressed(p);
    if (HWND target = TargetHandle()) PostMessageA(target, WM_COMMAND, static_cast<WPARAM>(Id), 0);
}

void TToolbarButtonGadget::LButtonDown(UINT modKeys, const TPoint& p) {
    TGadget::LButtonDown(modKeys, p);
    BeginPressed(p);
}

void TToolbarButtonGadget::LButtonUp(UINT modKeys, const TPoint& p) {
    TGadget::LButtonUp(modKeys, p);
    // A release after the pointer has left the button finds Pressed cleared, so no command is
    // sent.
    if (Pressed) Activate(p);
}

void TToolbarButtonGadget::MouseMove(UINT modKeys, const TPoint& p) {
    TGadget::MouseMove(modKeys, p);
    // Only while this gadget holds the capture: leaving the bounds cancels the press, and coming
    // back starts it again.
    if (!Window || Window->GetCapture() != this) return;
    const bool inside = PtIn(p);
    if (inside && !Pressed)
        BeginPressed(p);
    else if (!inside && Pressed)
        CancelPressed(p);
}

void TToolbarButtonGadget::MouseEnter(UINT modKeys, const TPoint& p) {
    TGadget::MouseEnter(modKeys, p);
    Hot = 1;
    Repaint();
    if (Window && Window->GetHintMode() == TGadgetWindow::EnterHints) ShowHint();
}

void TToolbarButtonGadget::MouseLeave(UINT modKeys, const TPoint& p) {
    TGadget::MouseLeave(modKeys, p);
    Hot = 0;
    Repaint();
    // Clears the hint with -1 only in enter-hint mode, matching MouseEnter.
    if (Window && Window->GetHintMode() == TGadgetWindow::EnterHints) Window->SetHintCommand(-1);
}
