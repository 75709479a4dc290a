// The drawing context: fonts, measured widths, attach and detach, colours, the glyph writer and text output.
#include "render/music_fonts.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/font_record.h"
#include "platform/gdi/gdi_surface.h"
#include "render/bundled_fonts.h"
#include "score/base/color_palette.h"
#include "score/base/fonts_data.h"
#include "score/structure_items.h"

namespace {

// Process-wide switches shared by every TMusicFonts; a staff line thickness of 0 keeps the width
// derived from the staff space in CreateFonts.
bool g_useWideText = true;  // the NT family's start-up value
bool g_thickAsRectangles = false;
int g_staffLineThickness = 0;

// Glyphs that are never written: nothing, the two blanks of the table and the indices past the widths.
bool IsUndrawn(int glyph) {
    return glyph <= glNone || glyph == glUnused35 || glyph == glUnused51 || glyph >= kMeasuredGlyphCount;
}

// Vertical adjustment of a glyph for the scale s/t.
int VerticalAdjust(int glyph, int u, int s, int t) {
    // Offsets scale with the staff space u and the ratio s/t (1/1 normal, 2/3 cue); e.g. u = 20
    // gives glFlagUp2 40 at full size and 2*20*2/3 = 26 at cue size.
    switch (glyph) {
        case glFlagUp1:
        case glFlagUp2:
            return s * u * 2 / t;
        case glFlagUp3:
            return s * u * 3 / t;
        case glFlagUp4:
            return s * u * 4 / t;
        case glDot:
        case glAllaBreve:
        case glStaccatissimoAbove:
        case glStaccatissimoBelow:
        case glTenuto:
            return -(s * u / (4 * t));
        case glWholeRest:
            // With u = 20 at full size: ((20/12 + 1) * 1) / 3 + 1 = 2/3 + 1 = 1.
            return ((u / 12 + 1) * s) / (3 * t) + 1;
        case glTempoEighth:
        case glTempoQuarter:
        case glTempoHalf:
        case glDynamicPPP:
        case glDynamicPP:
        case glDynamicP:
        case glDynamicMP:
        case glDynamicMF:
        case glDynamicF:
        case glDynamicFF:
        case glDynamicFFF:
            return s * u * 2 / (3 * t);
        case glRepeatDots:
            return s * u / t;
        case glMarcatoAbove:
            return -(s * u / (2 * t));
        case glExpressionMarker:
            return s * u * 13 / (8 * t) + 1;
        case glTriplet3:
            return s * u * 3 / (4 * t);
        default:
            return 0;
    }
}

// A negative height asks GDI for that character height in pixels, and the symbol character set
// keeps the face's own symbol mapping.
HFONT MusicFontFor(const char* face, int height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfCharSet = SYMBOL_CHARSET;
    CopyFaceName(lf.lfFaceName, face);
    return CreateFontIndirectA(&lf);
}

}  // namespace

bool GetUseWideTextForSymbols() {
    return g_useWideText;
}
void SetUseWideTextForSymbols(bool on) {
    g_useWideText = on;
}
bool GetDrawThickLinesAsRectangles() {
    return g_thickAsRectangles;
}
void SetDrawThickLinesAsRectangles(bool on) {
    g_thickAsRectangles = on;
}
int GetStaffLineThickness() {
    return g_staffLineThickness;
}
void SetStaffLineThickness(int thousandthsMm) {
    g_staffLineThickness = thousandthsMm;
}
BYTE GetGlyphCode(int glyph) {
    // Indices outside the code table give 0 instead of reading past it.
    return glyph >= 0 && glyph < kGlyphCount ? kGlyphCodes[glyph] : 0;
}

void TQSFontSpec::ToLogFontForDC(HDC dc, LOGFONTA* out) const {
    *out = LOGFONTA{};
    CopyFaceName(out->lfFaceName, FaceName);
    out->lfWeight = IsBold() ? FW_BOLD : FW_NORMAL;
    out->lfItalic = IsItalic() ? 1 : 0;
    // A score's texts are bytes of code page 1252: the default character set stands for that page.
    out->lfCharSet = CharSet == DEFAULT_CHARSET ? ANSI_CHARSET : CharSet;
    out->lfOutPrecision = OUT_TT_PRECIS;
    // Point size converted to pixels at the DC's vertical resolution, e.g. 12 pt at 96 dpi gives
    // -16; the min keeps the height at least 2 pixels even for a size of 0.
    out->lfHeight = std::min(-MulDiv(PointSize, GetDeviceCaps(dc, LOGPIXELSY), 72), -2);
}

TMusicFonts::TMusicFonts(int staffSpace, TMusicFontsData* fontData, TColorPalette* palette) {
    // Init must come first: it clears every handle and count that CreateFonts and the destructor
    // rely on.
    Init(fontData, palette);
    // The display DC is needed only while the fonts are built and measured, so it is deleted at
    // once.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    CreateFonts(screen, qsm::NormalizeStaffSpace(staffSpace));
    DeleteDC(screen);
}

TMusicFonts::TMusicFonts(HDC device, TMusicFontsData* fontData, TColorPalette* palette) {
    Init(fontData, palette);
    // The staff space follows the device's resolution, e.g. 96 dpi with staff size 16 gives
    // MulDiv(96, 16, 288) = 5 before normalising; the device DC is not kept.
    int u = qsm::NormalizeStaffSpace(MulDiv(GetDeviceCaps(device, LOGPIXELSY), StaffSize(), 288));
    CreateFonts(device, u);
}

void TMusicFonts::Init(TMusicFontsData* fontData, TColorPalette* palette) {
    qsm::RegisterBundledFonts();
    FontData = fontData;
    Palette = palette;
    // A placeholder until CreateFonts sets the real staff space.
    StaffSpace = 2;
    LyricHeight = StemWidth = LineWidth = StemPenWidth = AccidentalColumnWidth = 0;
    std::fill(std::begin(GlyphWidths), std::end(GlyphWidths), 0);
    MusicFont = CueMusicFont = nullptr;
    std::fill(std::begin(TextFonts), std::end(TextFonts), nullptr);
    Attached = RefCount = 0;
    ReferenceDC = OutputDC = nullptr;
    OriginY = 0;
    CurrentColor = 0;
    ExpressionArrowLength = 0;
}

TMusicFonts::~TMusicFonts() {
    // Detaching first puts the saved pen and brush back, so no kept object is still selected when
    // the loop below deletes it.
    if (Attached) DetachDC();
    // Closes every open measuring bracket, which deletes the shared measuring DC.
    while (measureCount_ > 0)
        EndMeasuring();
    FreeFonts();
    for (const TKeptObject& k : keptObjects_)
        DeleteObject(k.obj);
    if (scratchDC_) DeleteDC(scratchDC_);
}

// The staff size that scales the text; the stored value stays as read, but a size of 0 or less would
// divide by zero or turn every height around, so the default 16 stands in for it.
int TMusicFonts::StaffSize() const {
    int s = FontData ? FontData->StaffSize : 16;
    return s > 0 ? s : 16;
}

void TMusicFonts::FreeFonts() {
    // Handles are set to null so a later call, or the destructor after a rebuild, never deletes
    // the same font twice.
    for (HFONT& f : TextFonts) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
    if (MusicFont) DeleteObject(MusicFont);
    if (CueMusicFont) DeleteObject(CueMusicFont);
    MusicFont = CueMusicFont = nullptr;
}

void TMusicFonts::CreateFonts(HDC dc, int staffSpace) {
    // A rebuild (a zoom or a device change) leaves an attached paint and an open measuring bracket as they
    // are: clearing their state would lose the objects to restore and the measuring DC to delete. A new
    // context starts with both cleared by Init.
    OriginY = 0;
    StaffSpace = staffSpace;
    int u = staffSpace;
    int staffSize = StaffSize();
    // LyricHeight is the lyric point size scaled by 8/staff size, e.g. 12 pt at staff size 16
    // gives 6.
    LyricHeight = MulDiv(FontData ? FontData->GetDrawnPointSize(FONTSLOT_STAFF_LYRIC) : 12, 8, staffSize);
    for (int i = 0; i < 12; ++i) {
        LOGFONTA lf{};
        TQSFontSpec record;
        // Without font data the default-built record is used, with its own point size.
        if (FontData) record = FontData->Fonts[i];
        record.ToLogFontForDC(dc, &lf);
        // Text heights scale with the staff space, e.g. 12 pt, u = 20, staff size 16 gives
        // -MulDiv(12, 80, 16) = -60 pixels.
        lf.lfHeight = -MulDiv(FontData ? FontData->GetDrawnPointSize(i) : record.PointSize, 4 * u, staffSize);
        TextFonts[i] = CreateFontIndirectA(&lf);
    }
    const char* face = GetDefaultMusicFontFace();
    // The face from the data is used only if it is non-empty and installed; otherwise the default
    // music face is used.
    if (FontData && FontData->MusicFontFace[0] && IsFontInstalled(FontData->MusicFontFace))
        face = FontData->MusicFontFace;
    MusicFont = MusicFontFor(face, -5 * u);
    // Cue size is two thirds of the normal music font, e.g. u = 20 gives -100 and -66.
    CueMusicFont = MusicFontFor(face, (-5 * u * 2) / 3);
    // Widths are measured with the music font selected into dc, and the DC's previous font is put
    // back afterwards.
    HGDIOBJ old = SelectObject(dc, MusicFont);
    for (int g = 0; g < kMeasuredGlyphCount; ++g) {
        char c = static_cast<char>(kGlyphCodes[g]);
        SIZE sz{};
        GetTextExtentPointA(dc, &c, 1, &sz);
        GlyphWidths[g] = sz.cx;
    }
    SelectObject(dc, old);
    // Derived widths, e.g. GlyphWidths[42] = 16 gives 20, and GlyphWidths[7] = 28 gives a stem
    // width of 3 and a stem pen width of 2.
    AccidentalColumnWidth = GlyphWidths[42] * 5 / 4;
    StemWidth = GlyphWidths[7] / 14 + 1;
    StemPenWidth = GlyphWidths[7] / 16 + 1;
    LineWidth = u / 14 + 1;
    // A set thickness in thousandths of a millimetre becomes pixels, e.g. 200 at 600 dpi gives
    // MulDiv(600, 200, 25400) = 5; zoomed spaces scale it by u/natural, and it stays between 1 and
    // half a space.
    if (g_staffLineThickness != 0) {
        int natural = qsm::NormalizeStaffSpace(MulDiv(GetDeviceCaps(dc, LOGPIXELSY), staffSize, 288));
        int t = MulDiv(GetDeviceCaps(dc, LOGPIXELSX), g_staffLineThickness, 25400);
        if (u != natural) t = MulDiv(t, u, natural);
        LineWidth = std::min(std::max(t, 1), u / 2);
    }
}

void TMusicFonts::SetStaffSpace(int staffSpace) {
    // CreateFonts overwrites the handles, so the old fonts are freed first.
    FreeFonts();
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    CreateFonts(screen, qsm::NormalizeStaffSpace(staffSpace));
    DeleteDC(screen);
}

void TMusicFonts::ResetForDevice(HDC device) {
    FreeFonts();
    CreateFonts(device,
                qsm::NormalizeStaffSpace(MulDiv(GetDeviceCaps(device, LOGPIXELSY), StaffSize(), 288)));
}

HFONT TMusicFonts::GetFont(int slot) const {
    return slot >= 0 && slot < 12 ? TextFonts[slot] : nullptr;
}

// Style 0 is the music font, 1 the cue music font, and 2 to 13 the text slots 0 to 11; any other
// style gives null.
HFONT TMusicFonts::GetFontForStyle(int style) const {
    if (style == 0) return MusicFont;
    if (style == 1) return CueMusicFont;
    return GetFont(style - 2);
}

void TMusicFonts::AttachDC(HDC output, HDC reference) {
    // Attaching again first detaches, which restores the objects saved from the earlier DC.
    if (Attached) DetachDC();
    Attached = 1;
    ++RefCount;
    OutputDC = output;
    // Without a separate reference DC, measuring uses the output DC itself.
    ReferenceDC = reference ? reference : output;
    OriginY = 0;
    // Scores are drawn smoothly on screen and in pictures: beams, slurs and ties without stair steps.
    savedSmooth_ = qsm::gdi::SetDCSmoothing(output, true);
    SetBkMode(output, TRANSPARENT);
    // Each paint starts with colour 0, so a colour chosen before attaching is not kept.
    CurrentColor = 0;
    SetTextColor(output, Color());
    savedBrush_ = SelectObject(output, GetStockObject(NULL_BRUSH));
    savedPen_ = SelectObject(output, PalettePen());
    // Font handles are saved so that fonts selected later by the draw calls can be replaced by the
    // DC's own at detach.
    savedFont_ = GetCurrentObject(output, OBJ_FONT);
    savedRefFont_ = ReferenceDC != output ? GetCurrentObject(ReferenceDC, OBJ_FONT) : nullptr;
}

void TMusicFonts::Tag(const char* what, int staff, int index, int extra) {
    if (!Attached || !OutputDC) return;
    char text[64];
    // snprintf returns the untruncated length, so the count is capped to what the buffer really
    // holds.
    int n = std::snprintf(text, sizeof text, "%s %d %d %d", what, staff, index, extra);
    if (n > 0)
        GdiComment(OutputDC, static_cast<UINT>(std::min<int>(n, sizeof text - 1)),
                   reinterpret_cast<const BYTE*>(text));
}

void TMusicFonts::DetachDC() {
    if (!Attached) return;
    if (OutputDC) {
        qsm::gdi::SetDCSmoothing(OutputDC, savedSmooth_);
        if (savedFont_) SelectObject(OutputDC, savedFont_);
        if (savedPen_) SelectObject(OutputDC, savedPen_);
        if (savedBrush_) SelectObject(OutputDC, savedBrush_);
    }
    if (ReferenceDC && ReferenceDC != OutputDC && savedRefFont_) SelectObject(ReferenceDC, savedRefFont_);
    // Clearing the saved handles keeps a later detach from selecting stale objects.
    savedFont_ = savedPen_ = savedBrush_ = savedRefFont_ = nullptr;
    OutputDC = nullptr;
    // A measuring bracket that was open before the paint goes on with its own screen DC.
    ReferenceDC = measureCount_ > 0 ? measureDC_ : nullptr;
    // RefCount drops back to the measuring brackets still open.
    RefCount = measureCount_;
    Attached = 0;
}

void TMusicFonts::BeginMeasuring() {
    // Only the outermost bracket creates the screen DC, and nested brackets share it.
    if (measureCount_++ == 0) measureDC_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ++RefCount;
    // While a paint is attached, its reference DC stays in use for measuring.
    if (!Attached) ReferenceDC = measureDC_;
}

void TMusicFonts::EndMeasuring() {
    if (measureCount_ <= 0) return;
    --RefCount;
    if (--measureCount_ == 0) {
        // The reference is cleared only if it still points at the DC about to be deleted.
        if (ReferenceDC == measureDC_) ReferenceDC = nullptr;
        DeleteDC(measureDC_);
        measureDC_ = nullptr;
    }
}

HDC TMusicFonts::MeasureDC() {
    if (ReferenceDC) return ReferenceDC;
    // Measuring needs only the fonts: without an attached or measuring DC a screen DC of our own serves.
    if (!scratchDC_) scratchDC_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    return scratchDC_;
}

bool TMusicFonts::IsFontInstalled(const char* face) {
    qsm::RegisterBundledFonts();
    LOGFONTA lf{};
    lf.lfHeight = -10;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfCharSet = SYMBOL_CHARSET;
    // LOGFONT holds 31 characters and the terminator.
    CopyFaceName(lf.lfFaceName, face ? face : GetDefaultMusicFontFace());
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char found[32] = {};
    // GDI picks a substitute for a missing face, so the face actually selected matches the
    // requested one (case-insensitive) only if the font is installed.
    bool ok = GetTextFaceA(dc, sizeof found, found) > 0 && strcasecmp(found, lf.lfFaceName) == 0;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return ok;
}

COLORREF TMusicFonts::ColorOf(int index) const {
    // Out-of-range indices fall back to the current colour; without a palette the result is 0.
    if (!Palette || index < 0 || index > 15) return Palette ? Palette->GetColor(CurrentColor) : 0;
    return Palette->GetColor(index);
}

COLORREF TMusicFonts::Color() const {
    return ColorOf(CurrentColor);
}

HPEN TMusicFonts::PalettePen() const {
    // Without a palette every colour draws with the stock black pen.
    if (!Palette) return static_cast<HPEN>(GetStockObject(BLACK_PEN));
    return Palette->GetPen(CurrentColor);
}

void TMusicFonts::SelectColor(int index) {
    // Indices outside the sixteen entries keep the current colour.
    if (index < 0 || index > 15) return;
    CurrentColor = index;
    // Without a DC only the index is stored; the next attach resets it to 0.
    if (!OutputDC) return;
    SetTextColor(OutputDC, Color());
    SelectObject(OutputDC, PalettePen());
}

namespace {
enum { kKeptPen, kKeptFlatPen, kKeptBrush };
// A drawing uses a handful of colours and widths; past this many the kept objects are let go.
constexpr size_t kMaxKeptObjects = 32;
}  // namespace

// Objects are cached by kind, style, width and colour with a linear search; a failed creation is
// not cached and returns null.
HGDIOBJ TMusicFonts::KeptObject(int kind, int style, int width, COLORREF color) {
    for (const TKeptObject& k : keptObjects_)
        if (k.kind == kind && k.style == style && k.width == width && k.color == color) return k.obj;
    HGDIOBJ obj = nullptr;
    if (kind == kKeptBrush) {
        obj = CreateSolidBrush(color);
    } else if (kind == kKeptFlatPen) {
        LOGBRUSH lb{BS_SOLID, color, 0};
        // A geometric pen with flat caps ends exactly at the line's endpoints, without the
        // half-width overhang of round caps.
        obj = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                           static_cast<DWORD>(width), &lb, 0, nullptr);
    } else {
        obj = CreatePen(style, width, color);
    }
    if (obj) keptObjects_.push_back({kind, style, width, color, obj});
    return obj;
}

HPEN TMusicFonts::Pen(int style, int width, COLORREF color) {
    return static_cast<HPEN>(KeptObject(kKeptPen, style, width, color));
}

HPEN TMusicFonts::FlatPen(int width, COLORREF color) {
    return static_cast<HPEN>(KeptObject(kKeptFlatPen, 0, width, color));
}

HBRUSH TMusicFonts::Brush(COLORREF color) {
    return static_cast<HBRUSH>(KeptObject(kKeptBrush, 0, 0, color));
}

void TMusicFonts::RestorePenAndBrush() {
    SelectObject(OutputDC, PalettePen());
    SelectObject(OutputDC, GetStockObject(NULL_BRUSH));
    // Only here, with the shape drawn and its objects deselected, may they go: a shape takes its pen and its
    // brush one after the other, and letting go while it takes the second would delete the first.
    if (keptObjects_.size() >= kMaxKeptObjects) {
        for (const TKeptObject& k : keptObjects_)
            DeleteObject(k.obj);
        keptObjects_.clear();
    }
}

void TMusicFonts::SetAlign(UINT align) {
    SetTextAlign(OutputDC, align);
}

// Glyph writer.

int TMusicFonts::GetGlyphWidth(int glyph) const {
    return glyph >= 0 && glyph < kMeasuredGlyphCount ? GlyphWidths[glyph] : 0;
}

int TMusicFonts::GetGlyphWidth(int size, int glyph) const {
    int w = GetGlyphWidth(glyph);
    // Cue size is two thirds, truncated, e.g. 31 gives 20.
    return size == 1 ? w * 2 / 3 : w;
}

int TMusicFonts::GetCueGlyphWidth(bool cue, int glyph) const {
    int w = GetGlyphWidth(glyph);
    // MulDiv rounds where the size form truncates, e.g. 31 gives 21 here and 20 in the form above.
    return cue ? MulDiv(2, w, 3) : w;
}

int TMusicFonts::GetAccidentalColumnWidth(int size) const {
    return size == 1 ? AccidentalColumnWidth * 2 / 3 : AccidentalColumnWidth;
}

int TMusicFonts::GetStemAttachOffset(int size, int headGlyph, int dir) const {
    // With no matching head the numerator stays 0 and the offset is 0.
    int n = 0, d = 1;
    if ((headGlyph == 6 || headGlyph == 7) && dir > 0) {
        n = 2, d = 13;
    } else if (headGlyph == 54) {
        n = 1, d = 2;
    } else if (headGlyph == 57 || headGlyph == 58) {
        n = -dir, d = 2;
    } else if ((headGlyph >= 63 && headGlyph <= 66) || headGlyph == 69 || headGlyph == 70) {
        n = -1, d = 2;
    } else if (headGlyph == 71 || headGlyph == 72) {
        n = dir, d = 4;
    }
    // Cue size scales the fraction by 2/3, e.g. glyph 6 pointing up with StaffSpace 20 and
    // StemPenWidth 2 gives MulDiv(2, 18, 13) = 3 normally and MulDiv(4, 18, 39) = 2 at cue size.
    if (size == 1) n *= 2, d *= 3;
    return MulDiv(n, StaffSpace - StemPenWidth, d);
}

int TMusicFonts::DrawGlyph(int size, int glyph, int x, int y) {
    if (glyph < 0 || glyph >= kGlyphCount) return 0;
    BYTE code = kGlyphCodes[glyph];
    int s = size == 1 ? 2 : 1, t = size == 1 ? 3 : 1;
    y += VerticalAdjust(glyph, StaffSpace, s, t);
    int width = GetGlyphWidth(glyph) * s / t;
    // The width is returned even when nothing is written, so layout can call this without an
    // attached DC.
    if (IsUndrawn(glyph) || !OutputDC) return width;
    SelectObject(OutputDC, size == 1 ? CueMusicFont : MusicFont);
    SetAlign(TA_BASELINE | TA_LEFT);
    // Glyph 43 is drawn a quarter of its width plus one to the left of x; the returned width is
    // unchanged.
    if (glyph == 43) x -= width / 4 + 1;
    if (g_useWideText) {
        // Codes from 0x20 up go to the 0xF000 range, where symbol-charset fonts expose their
        // characters to wide text calls.
        WCHAR wc = static_cast<WCHAR>(code < 0x20 ? code : 0xF000 + code);
        TextOutW(OutputDC, x, y, &wc, 1);
    } else {
        char c = static_cast<char>(code);
        TextOutA(OutputDC, x, y, &c, 1);
    }
    return width;
}

int TMusicFonts::DrawGlyphAtPos(int size, int glyph, int x, int pos) {
    return DrawGlyph(size, glyph, x, PosToY(pos));
}

int TMusicFonts::DrawGlyphAtPos(int glyph, int x, int pos) {
    return DrawGlyph(0, glyph, x, PosToY(pos));
}

// Text.

namespace {

// The byte and wide forms of the text calls, for the one text writer below.
int Length(const char* text) {
    return static_cast<int>(std::strlen(text));
}
int Length(const WCHAR* text) {
    return lstrlenW(text);
}
void Extent(HDC dc, const char* text, int n, SIZE* size) {
    GetTextExtentPointA(dc, text, n, size);
}
void Extent(HDC dc, const WCHAR* text, int n, SIZE* size) {
    GetTextExtentPoint32W(dc, text, n, size);
}
void Out(HDC dc, int x, int y, const char* text, int n) {
    TextOutA(dc, x, y, text, n);
}
void Out(HDC dc, int x, int y, const WCHAR* text, int n) {
    TextOutW(dc, x, y, text, n);
}

// Size of a text in a font, measured on dc with the font selected for the call only.
template <class Ch>
SIZE MeasureIn(HDC dc, HFONT font, const Ch* text) {
    // The DC's previous font is put back, so measuring does not disturb a paint that shares the
    // reference DC.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{};
    Extent(dc, text, Length(text), &sz);
    SelectObject(dc, old);
    return sz;
}

}  // namespace

template <class Ch>
void TMusicFonts::WriteText(int style, int align, int x, int pos, const Ch* text) {
    // Empty or null text and a missing output DC draw nothing.
    if (!text || !*text || !OutputDC) return;
    HFONT font = GetFontForStyle(style);
    if (!font) return;
    int y = PosToY(pos);
    // TA_LEFT and TA_TOP are zero, so case 1 is left on the baseline, 2 left on the bottom, 3 left
    // on the top, and any other value centred horizontally from the top.
    UINT ta = TA_CENTER;
    switch (align) {
        case 0:
            // Centred on the position: the height comes from the reference DC.
            y -= MeasureIn(MeasureDC(), font, text).cy / 2;
            ta = TA_LEFT | TA_TOP;
            break;
        case 1:
            ta = TA_BASELINE;
            break;
        case 2:
            ta = TA_BOTTOM;
            break;
        case 3:
            ta = TA_TOP;
            break;
        default:
            break;
    }
    SelectObject(OutputDC, font);
    SetAlign(ta);
    Out(OutputDC, x, y, text, Length(text));
}

template <class Ch>
int TMusicFonts::TextWidth(int style, const Ch* text) {
    // Null or empty text and unknown styles measure 0.
    if (!text || !*text) return 0;
    HFONT font = GetFontForStyle(style);
    return font ? MeasureIn(MeasureDC(), font, text).cx : 0;
}

void TMusicFonts::DrawText(int style, int align, int x, int pos, const char* text) {
    WriteText(style, align, x, pos, text);
}
void TMusicFonts::DrawWideText(int style, int align, int x, int pos, const WCHAR* text) {
    WriteText(style, align, x, pos, text);
}
int TMusicFonts::MeasureText(int style, const char* text) {
    return TextWidth(style, text);
}
int TMusicFonts::MeasureWideText(int style, const WCHAR* text) {
    return TextWidth(style, text);
}

void TMusicFonts::DrawBoldText(int x, int pos, const char* text) {
    // Style 3 maps to text slot 1, style 2 to slot 0 and style 4 to slot 2 through
    // GetFontForStyle.
    DrawText(3, 0, x, pos, text);
}
void TMusicFonts::DrawItalicText(int x, int pos, const char* text) {
    DrawText(2, 0, x, pos, text);
}
void TMusicFonts::DrawLyricText(int x, int pos, const char* text) {
    DrawText(4, 0, x, pos, text);
}
int TMusicFonts::MeasureBoldText(const char* text) {
    return MeasureText(3, text);
}
int TMusicFonts::MeasureItalicText(const char* text) {
    return MeasureText(2, text);
}
int TMusicFonts::MeasureLyricText(const char* text) {
    return MeasureText(4, text);
}

// The digits of a time signature stand a sixth of a space apart: the font's digits are set for one digit a
// line, and two of them written as one text touch ("12" over "8").
int TMusicFonts::MeasureTimeNumber(const char* digits) {
    int w = 0;
    // Each digit is measured alone and a gap is added before every digit after the first, e.g.
    // "12" with StaffSpace 20 is width("1") + 3 + width("2").
    for (const char* c = digits; *c; ++c) {
        const char one[2] = {*c, 0};
        w += MeasureText(0, one) + (c == digits ? 0 : TimeDigitGap());
    }
    return w;
}

int TMusicFonts::TimeDigitGap() const {
    // At least one pixel, e.g. StaffSpace 5 gives 1 and not 0.
    return std::max(1, StaffSpace / 6);
}

int TMusicFonts::MeasureTimeSignature(int style, int beats, int beatValue) {
    // Both common and cut time take the width of the common-time glyph.
    if (style == tsCommon || style == tsAllaBreve) return GetGlyphWidth(glCommonTime);
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%d", beats);
    std::snprintf(b, sizeof b, "%d", beatValue);
    // The wider of the two numbers sets the signature's width, and DrawTimeSignature centres the
    // other within it.
    return std::max(MeasureTimeNumber(a), MeasureTimeNumber(b));
}

void TMusicFonts::DrawTimeSignature(int style, int beats, int beatValue, int x) {
    if (style == tsCommon) {
        DrawGlyphAtPos(glCommonTime, x, 2);
        return;
    }
    if (style == tsAllaBreve) {
        DrawGlyphAtPos(glAllaBreve, x, 2);
        return;
    }
    if (!OutputDC) return;
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%d", beats);
    std::snprintf(b, sizeof b, "%d", beatValue);
    int wa = MeasureTimeNumber(a), wb = MeasureTimeNumber(b);
    int w = std::max(wa, wb);
    SelectObject(OutputDC, MusicFont);
    SetAlign(TA_BASELINE);
    // Digits are placed one by one with the same widths and gap that MeasureTimeNumber adds, so
    // drawn and measured widths agree.
    auto number = [&](const char* digits, int left, int y) {
        for (const char* c = digits; *c; ++c) {
            const char one[2] = {*c, 0};
            TextOutA(OutputDC, left, y, one, 1);
            left += MeasureText(0, one) + TimeDigitGap();
        }
    };
    number(a, x + (w - wa) / 2, OriginY);
    // The lower number's baseline sits two staff spaces below the upper one's.
    number(b, x + (w - wb) / 2, OriginY + 2 * StaffSpace);
}

namespace {

void TempoTail(char* out, size_t size, const char* text, int base, int tempo) {
    // Bases 1, 3 and 5 get a leading dot; when there is text the tail closes the bracket, e.g.
    // base 3, tempo 96 and "Allegro" give ".=96)".
    bool dotted = base == 1 || base == 3 || base == 5;
    std::snprintf(out, size, "%s=%d%s", dotted ? "." : " ", tempo, text && *text ? ")" : "");
}

int TempoGlyph(int base) {
    // The base is clamped to 0 to 5 and halved, so bases 0 and 1 share one glyph, 2 and 3 the
    // next, and 4 and 5 the one after.
    return glTempoEighth + std::clamp(base, 0, 5) / 2;
}

}  // namespace

int TMusicFonts::MeasureTempoMark(const char* text, int base, int tempo) {
    char tail[48];
    TempoTail(tail, sizeof tail, text, base, tempo);
    int w = 0;
    // The same pieces in the same order as DrawTempoMark: text, " (", note glyph, then tail; the
    // two must change together.
    if (text && *text) w += MeasureBoldText(text) + MeasureBoldText(" (");
    return w + MeasureBoldText(tail) + GetGlyphWidth(TempoGlyph(base));
}

void TMusicFonts::DrawTempoMark(const char* text, int base, int tempo, int x, int pos) {
    char tail[48];
    TempoTail(tail, sizeof tail, text, base, tempo);
    if (text && *text) {
        DrawBoldText(x, pos, text);
        x += MeasureBoldText(text);
        DrawBoldText(x, pos, " (");
        x += MeasureBoldText(" (");
    }
    x += DrawGlyphAtPos(TempoGlyph(base), x, pos);
    DrawBoldText(x, pos, tail);
}

namespace {

bool BarNumberText(char* out, size_t size, int style, int number) {
    // Style 1 is the bare number, 2 and 3 are padded with a space on each side for the frame, and
    // any other style shows nothing.
    if (style == 1) {
        std::snprintf(out, size, "%d", number);
        return true;
    }
    if (style == 2 || style == 3) {
        std::snprintf(out, size, " %d ", number);
        return true;
    }
    return false;
}

}  // namespace

int TMusicFonts::MeasureBarNumber(int style, int number) {
    char text[24];
    if (!BarNumberText(text, sizeof text, style, number)) return 0;
    // Style 3 selects text slot 1, the same font DrawBarNumber draws with.
    return MeasureText(3, text);
}

void TMusicFonts::DrawBarNumber(int x, int pos, int style, int number) {
    char text[24];
    if (!BarNumberText(text, sizeof text, style, number) || !OutputDC) return;
    SIZE sz = MeasureIn(MeasureDC(), TextFonts[1], static_cast<const char*>(text));
    int w = sz.cx, h = sz.cy, y = PosToY(pos);
    SelectObject(OutputDC, TextFonts[1]);
    SetAlign(TA_LEFT | TA_TOP);
    // The text is centred on x and on the position's y.
    TextOutA(OutputDC, x - w / 2, y - h / 2, text, static_cast<int>(std::strlen(text)));
    if (style == 1) return;
    SelectObject(OutputDC, Pen(PS_SOLID, LineWidth, Color()));
    SelectObject(OutputDC, GetStockObject(NULL_BRUSH));
    if (style == 3)
        Rectangle(OutputDC, x - w / 2, y - (h / 2 + StaffSpace / 3), x + w / 2, y + h / 2 + StaffSpace / 3);
    else
        Ellipse(OutputDC, x - w / 2, y - w / 2, x + w / 2, y + w / 2);
    RestorePenAndBrush();
}

int TMusicFonts::GetExpressionMarkerWidth() const {
    // With a set arrow length the marker is two lengths wide, e.g. length 20 and GlyphWidths[7] =
    // 28 give MulDiv(20, 28, 40) + 1 = 15, so 30.
    if (ExpressionArrowLength != 0) return (MulDiv(ExpressionArrowLength, GlyphWidths[7], 40) + 1) * 2;
    return GetGlyphWidth(glExpressionMarker);
}

void TMusicFonts::DrawExpressionMarker(int x, int pos, int justification) {
    if (ExpressionArrowLength == 0) {
        DrawGlyphAtPos(glExpressionMarker, x, pos);
        return;
    }
    if (!OutputDC) return;
    int len = MulDiv(ExpressionArrowLength, GlyphWidths[7], 40) + 1;
    int y = PosToY(pos), h = len / 2 + 1;
    // These pen and brush are made for this call only and deleted once RestorePenAndBrush has
    // deselected them.
    HPEN pen = CreatePen(PS_SOLID, 1, Color());
    HBRUSH brush = CreateSolidBrush(Color());
    SelectObject(OutputDC, pen);
    SelectObject(OutputDC, brush);
    int oldMode = SetPolyFillMode(OutputDC, WINDING);
    auto triangle = [&](int tipX, int baseX) {
        // The tip is on the position's line and the base runs h above and below it, so a triangle
        // is about as tall as it is long.
        POINT pts[3] = {{tipX, y}, {baseX, y - h}, {baseX, y + h}};
        Polygon(OutputDC, pts, 3);
    };
    int mid = x + len;
    // Justification 0 is a shaft with a tip to the right, 1 is two tips facing outward, and any
    // other value is one tip at x facing left.
    if (justification == 0) {
        MoveToEx(OutputDC, x, y, nullptr);
        LineTo(OutputDC, mid, y);
        triangle(x + 2 * len, mid);
    } else if (justification == 1) {
        triangle(x, mid);
        triangle(x + 2 * len, mid);
    } else {
        triangle(x, mid);
    }
    SetPolyFillMode(OutputDC, oldMode);
    RestorePenAndBrush();
    DeleteObject(pen);
    DeleteObject(brush);
}
