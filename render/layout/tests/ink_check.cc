/*
 * Turns a log of recorded GDI drawing calls into labelled ink marks and finds where marks that
 * should stay apart meet. Read walks the log in order: each GdiComment sets the tag, staff, item
 * and extra that label every mark drawn after it, and each line, curve, path, shape or text call
 * becomes an Ink whose area is a list of boxes kStrip pixels wide plus their bounding box. Text
 * has no outline in the log, so TextStrips draws it on an offscreen bitmap and caches its strips
 * per font and text. FindOverlaps compares marks in order of their left edges, picks a rule by
 * their kinds and reports pairs whose strips share more than a pixel each way; PastRight and
 * Describe serve the reports.
 */
#include "render/layout/tests/ink_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "score/glyph_codes.h"

namespace qsm::ink {
namespace {

using qsm::gdi::GdiRecord;

// A sloped or curved mark becomes one box per strip rather than one bounding box, so the empty
// corners beside a diagonal do not count as ink: a stroke 10 px wide gives 5 boxes.
constexpr int kStrip = 2;  // width of the strips ink is cut into

// Record kinds of the layout the drawing names in an item's tag.
constexpr int kEndingRecord = 8, kGraceRecord = 9, kNoteRecord = 14, kMultiRestMoreRecord = 15,
              kBarLineRecord = 16;

// Coordinates stay fractional while curves and strokes are interpolated; they are rounded outward
// only when boxes are made.
struct Pt {
    double x, y;
};

// The glyph number of a music font code, -1 when the font has none.
int GlyphOfCode(int code) {
    // Linear search from glyph 1, so entry 0 never matches; if two glyphs share a code, the lower
    // number wins.
    for (int g = 1; g < kMeasuredGlyphCount; ++g)
        if (kGlyphCodes[g] == code) return g;
    return -1;
}

// The range tests rely on the glyph numbers of each group being contiguous; any glyph not listed
// counts as a Symbol.
Kind GlyphKind(int g) {
    if (g == glWholeHead || g == glHalfHead || g == glFilledHead || (g >= glXHead && g <= glShapeTiFilled))
        return Kind::Head;
    if (g == glFlat || g == glSharp || g == glNatural || g == glDoubleSharp || g == glDoubleFlat)
        return Kind::Accidental;
    if (g == glDot) return Kind::Dot;
    if (g >= glFlagDown1 && g <= glFlagUp4) return Kind::Flag;
    if (g >= glWholeRest && g <= glRest64th) return Kind::Rest;
    if (g == glTrebleClef || g == glBassClef || g == glCClef || g == glPercussionClef || g == glClefOctave8)
        return Kind::Clef;
    if (g >= glDynamicPPP && g <= glDynamicFFF) return Kind::Dynamic;
    // The note of a tempo mark is part of its text.
    if (g == glTempoEighth || g == glTempoQuarter || g == glTempoHalf) return Kind::Text;
    return Kind::Symbol;
}

bool IsMusicFont(const GdiRecord& r) {
    // On a face name shorter than four characters compare takes the whole name, which then cannot
    // match, so the result is false.
    return r.fontFace.compare(0, 4, "QSM2") == 0;
}

// The characters of a text call as bytes of the music font (wide symbols are U+F000 + code).
std::string TextBytes(const GdiRecord& r) {
    // Narrow text is taken as it is; only wide text is folded.
    if (!r.text.empty()) return r.text;
    std::string s;
    for (char16_t c : r.wtext)
        s += static_cast<char>(c >= 0xF000 ? c - 0xF000 : c);
    return s;
}

// Box that encloses every non-empty strip.
Box Bounds(const std::vector<Box>& strips) {
    Box b{0, 0, 0, 0};
    bool first = true;
    for (const Box& s : strips) {
        if (s.Empty()) continue;
        if (first) {
            b = s;
            first = false;
        } else {
            b.left = std::min(b.left, s.left);
            b.top = std::min(b.top, s.top);
            b.right = std::max(b.right, s.right);
            b.bottom = std::max(b.bottom, s.bottom);
        }
    }
    // With no non-empty strip this is the all-zero box.
    return b;
}

// A straight stroke of the pen width from a to b, as strips.
void Stroke(std::vector<Box>& out, Pt a, Pt b, int width) {
    // Half the pen width, with a pen of at least one pixel: a width-0 pen still reaches half a
    // pixel to each side.
    double h = std::max(width, 1) / 2.0;
    // Ordering the ends by x lets the strip loop run left to right.
    if (a.x > b.x) std::swap(a, b);
    // A near-vertical stroke is a single box. From (10,0) to (10,50) with pen 2: h = 1, box {9,
    // -1, 11, 51}.
    if (b.x - a.x < kStrip) {
        out.push_back({static_cast<int>(std::floor(std::min(a.x, b.x) - h)),
                       static_cast<int>(std::floor(std::min(a.y, b.y) - h)),
                       static_cast<int>(std::ceil(std::max(a.x, b.x) + h)),
                       static_cast<int>(std::ceil(std::max(a.y, b.y) + h))});
        return;
    }
    for (double x = a.x; x < b.x; x += kStrip) {
        double x2 = std::min(x + kStrip, b.x);
        // The line's height at both edges of the strip; the box spans both, widened by h. From
        // (0,0) to (10,5) with pen 1: the first strip has y1 = 0 and y2 = 1, box {0, -1, 2, 2},
        // and four more follow at x = 2, 4, 6, 8.
        double y1 = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
        double y2 = a.y + (x2 - a.x) * (b.y - a.y) / (b.x - a.x);
        out.push_back({static_cast<int>(std::floor(x)), static_cast<int>(std::floor(std::min(y1, y2) - h)),
                       static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(std::max(y1, y2) + h))});
    }
}

// The area inside closed polygons (every figure closed), as strips: at each strip the span between the
// highest and lowest edge crossing.
void Fill(std::vector<Box>& out, const std::vector<std::vector<Pt>>& figures) {
    double lo = 1e18, hi = -1e18;
    for (const auto& f : figures)
        for (const Pt& p : f)
            lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    // No points at all: nothing to fill.
    if (lo > hi) return;
    for (double x = std::floor(lo); x < hi; x += kStrip) {
        double top = 1e18, bottom = -1e18;
        // Each strip is sampled at both of its edges, so a thin point between them is only caught
        // when an edge crosses there.
        for (double sx : {x, std::min(x + kStrip, hi)}) {
            for (const auto& f : figures) {
                // The segment from the last point back to the first closes the figure.
                for (size_t i = 0; i < f.size(); ++i) {
                    const Pt& p = f[i];
                    const Pt& q = f[(i + 1) % f.size()];
                    double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
                    if (sx < x0 || sx > x1) continue;
                    double y = x1 == x0 ? p.y : p.y + (sx - p.x) * (q.y - p.y) / (q.x - p.x);
                    // A vertical edge crossing the sample line adds its whole height, since it has
                    // no single y there.
                    if (x1 == x0) {
                        top = std::min({top, p.y, q.y});
                        bottom = std::max({bottom, p.y, q.y});
                    }
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // The bottom gets one pixel more so that a horizontal edge alone still gives a box of
        // height 1.
        if (top <= bottom)
            out.push_back({static_cast<int>(x), static_cast<int>(std::floor(top)),
                           static_cast<int>(std::ceil(std::min(x + kStrip, hi))),
                           static_cast<int>(std::ceil(bottom)) + 1});
    }
}

// Points along a cubic Bezier segment, its start excluded.
void Flatten(std::vector<Pt>& out, Pt p0, Pt p1, Pt p2, Pt p3) {
    // Sixteen chords per cubic segment; leaving out the start lets consecutive segments chain
    // without repeating their shared point.
    const int n = 16;
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                       u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
}

}  // namespace

// Readable kind names for Describe; Bracket reads as "tuplet".
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Head:
            return "head";
        case Kind::Stem:
            return "stem";
        case Kind::Accidental:
            return "accidental";
        case Kind::Dot:
            return "dot";
        case Kind::Ledger:
            return "ledger line";
        case Kind::Flag:
            return "flag";
        case Kind::Rest:
            return "rest";
        case Kind::Clef:
            return "clef";
        case Kind::Dynamic:
            return "dynamic";
        case Kind::Text:
            return "text";
        case Kind::Lyric:
            return "lyric";
        case Kind::Beam:
            return "beam";
        case Kind::Slur:
            return "slur";
        case Kind::Tie:
            return "tie";
        case Kind::Hairpin:
            return "hairpin";
        case Kind::Ending:
            return "ending";
        case Kind::Bracket:
            return "tuplet";
        case Kind::StaffLine:
            return "staff line";
        case Kind::BarLine:
            return "bar line";
        case Kind::Symbol:
            return "symbol";
        case Kind::Line:
            return "line";
    }
    // Only reached for a value outside the enumeration.
    return "?";
}

InkReader::InkReader() {
    // A screen DC held for the reader's life; TextStrips makes compatible memory DCs from it.
    screen_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
}

InkReader::~InkReader() {
    if (screen_) DeleteDC(static_cast<HDC>(screen_));
}

// The key holds every field of the call that changes the drawn shape but not its position, since
// the strips are relative to the anchor and Read shifts them.
const std::vector<Box>& InkReader::TextStrips(const GdiRecord& r) {
    std::ostringstream key;
    key << r.fontFace << '|' << r.fontHeight << '|' << r.fontWeight << '|' << r.fontItalic << '|'
        << r.fontCharSet << '|' << r.textAlign << '|' << r.text << '|';
    for (char16_t c : r.wtext)
        key << static_cast<int>(c) << ',';
    auto found = textCache_.find(key.str());
    if (found != textCache_.end()) return found->second;
    // The entry is made empty before drawing; if the bitmap cannot be made it stays empty, and
    // that text gives no ink on every later call.
    std::vector<Box>& strips = textCache_[key.str()];
    HDC screen = static_cast<HDC>(screen_);
    HDC dc = CreateCompatibleDC(screen);
    HFONT font = CreateFontA(r.fontHeight, 0, 0, 0, r.fontWeight, static_cast<DWORD>(r.fontItalic), 0, 0,
                             static_cast<DWORD>(r.fontCharSet), OUT_TT_PRECIS, 0, 0, 0, r.fontFace.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{0, 0};
    if (!r.wtext.empty())
        GetTextExtentPoint32W(dc, r.wtext.c_str(), static_cast<int>(r.wtext.size()), &size);
    else
        GetTextExtentPoint32A(dc, r.text.c_str(), static_cast<int>(r.text.size()), &size);
    // The canvas must hold the text whatever its alignment puts around the anchor, so the anchor
    // is its centre. For fontHeight -20 and an extent of 100: em = 24, w = 408, h = 208, anchor at
    // (204, 104).
    const int em = std::abs(r.fontHeight) + 4;
    const int w = 2 * size.cx + 8 * em + 16, h = 8 * em + 16;
    const int ox = w / 2, oy = h / 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row y starts at y * w.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ oldBmp = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        // The call's own alignment places the text around the anchor as the drawing did.
        SetTextAlign(dc, r.textAlign);
        if (!r.wtext.empty())
            TextOutW(dc, ox, oy, r.wtext.c_str(), static_cast<int>(r.wtext.size()));
        else
            TextOutA(dc, ox, oy, r.text.c_str(), static_cast<int>(r.text.size()));
        // Pending GDI drawing is flushed before the pixels are read.
        GdiFlush();
        const auto* px = static_cast<const uint32_t*>(bits);
        for (int x0 = 0; x0 < w; x0 += kStrip) {
            int top = h, bottom = -1;
            for (int x = x0; x < std::min(x0 + kStrip, w); ++x)
                for (int y = 0; y < h; ++y) {
                    // Ink darker than a quarter grey: the faint edge of smoothed glyphs does not count.
                    if ((px[static_cast<size_t>(y) * w + x] & 0xFF) < 0xC0) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            if (bottom >= top)
                strips.push_back({x0 - ox, top - oy, std::min(x0 + kStrip, w) - ox, bottom + 1 - oy});
        }
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    return strips;
}

std::vector<Ink> InkReader::Read(const std::vector<GdiRecord>& log) {
    std::vector<Ink> out;
    // Marks before any comment get tag "none" and -1 numbers.
    std::string tag = "none";
    int staff = -1, item = -1, extra = -1;
    Pt pos{0, 0};
    bool inPath = false;
    std::vector<std::vector<Pt>> path;
    std::vector<Box> pathStroke;
    // Every mark takes the label of the latest comment; a mark with no strips or an empty bounding
    // box is dropped.
    auto add = [&](Kind kind, std::vector<Box> strips, std::string what) {
        if (strips.empty()) return;
        Ink ink;
        ink.kind = kind;
        ink.tag = tag;
        ink.staff = staff;
        ink.item = item;
        ink.extra = extra;
        ink.what = std::move(what);
        ink.strips = std::move(strips);
        ink.bounds = Bounds(ink.strips);
        if (!ink.bounds.Empty()) out.push_back(std::move(ink));
    };
    // These read tag and extra when called, so they follow the latest comment.
    auto isNoteItem = [&] { return tag == "item" && (extra == kNoteRecord || extra == kGraceRecord); };
    auto isEndingItem = [&] { return tag == "item" && extra == kEndingRecord; };
    auto isBarItem = [&] {
        return tag == "item" && (extra == kBarLineRecord || extra == kMultiRestMoreRecord);
    };
    // The kind of a line or shape by what draws it.
    auto shapeKind = [&](bool vertical, bool horizontal, bool path) {
        if (tag == "staff") return Kind::StaffLine;
        if (tag == "beam") return path || !(vertical || horizontal) ? Kind::Beam : Kind::Line;
        if (tag == "slur") return Kind::Slur;
        if (tag == "hairpin") return Kind::Hairpin;
        if (tag == "triplet") return Kind::Bracket;
        if (isEndingItem()) return Kind::Ending;
        if (tag == "lyric" || tag == "hyphen") return Kind::Lyric;
        if (isBarItem()) return Kind::BarLine;
        if (isNoteItem()) {
            if (path) return Kind::Tie;
            if (vertical) return Kind::Stem;
            if (horizontal) return Kind::Ledger;
        }
        return Kind::Line;
    };
    for (const GdiRecord& r : log) {
        const std::string& op = r.op;
        if (op == "GdiComment") {
            char name[32] = {0};
            int s = -1, i = -1, e = -1;
            // Numbers the comment lacks stay -1, so a bare name clears the staff, item and extra
            // of the one before.
            if (std::sscanf(r.text.c_str(), "%31s %d %d %d", name, &s, &i, &e) >= 1) {
                tag = name;
                staff = s;
                item = i;
                extra = e;
            }
        } else if (op == "MoveToEx" && r.args.size() >= 2) {
            pos = {static_cast<double>(r.args[0]), static_cast<double>(r.args[1])};
            // Inside a path each move starts a new figure.
            if (inPath) path.push_back({pos});
        } else if (op == "LineTo" && r.args.size() >= 2) {
            Pt to{static_cast<double>(r.args[0]), static_cast<double>(r.args[1])};
            if (inPath) {
                // A line with no figure open starts one at the current position.
                if (path.empty()) path.push_back({pos});
                path.back().push_back(to);
            } else {
                std::vector<Box> strips;
                Stroke(strips, pos, to, r.penWidth);
                // A zero-length line is both vertical and horizontal, so under a note item it
                // counts as a stem.
                add(shapeKind(pos.x == to.x, pos.y == to.y, false), std::move(strips), "line");
            }
            pos = to;
        } else if ((op == "Polyline" || op == "Polygon") && r.args.size() >= 4) {
            std::vector<Pt> pts;
            // Coordinates come in x,y pairs; an odd last value is ignored.
            for (size_t k = 0; k + 1 < r.args.size(); k += 2)
                pts.push_back({static_cast<double>(r.args[k]), static_cast<double>(r.args[k + 1])});
            std::vector<Box> strips;
            // A polygon with a brush is its filled area; otherwise its outline, closed back to the
            // first point.
            if (op == "Polygon" && r.brushStyle != BS_NULL) {
                Fill(strips, {pts});
            } else {
                for (size_t k = 0; k + 1 < pts.size(); ++k)
                    Stroke(strips, pts[k], pts[k + 1], r.penWidth);
                if (op == "Polygon") Stroke(strips, pts.back(), pts.front(), r.penWidth);
            }
            add(shapeKind(false, false, true), std::move(strips), op);
        } else if (op == "PolyBezier" && r.args.size() >= 8) {
            std::vector<Pt> pts;
            for (size_t k = 0; k + 1 < r.args.size(); k += 2)
                pts.push_back({static_cast<double>(r.args[k]), static_cast<double>(r.args[k + 1])});
            // The first point then groups of three control points; points that do not fill a group
            // are ignored.
            std::vector<Pt> line{pts[0]};
            for (size_t k = 1; k + 2 < pts.size(); k += 3)
                Flatten(line, line.back(), pts[k], pts[k + 1], pts[k + 2]);
            if (inPath) {
                path.push_back(line);
            } else {
                std::vector<Box> strips;
                for (size_t k = 0; k + 1 < line.size(); ++k)
                    Stroke(strips, line[k], line[k + 1], r.penWidth);
                add(shapeKind(false, false, true), std::move(strips), "curve");
            }
            // The next LineTo starts at the last point given.
            pos = pts.back();
        } else if (op == "BeginPath") {
            inPath = true;
            path.clear();
        } else if (op == "EndPath") {
            // The path stays collected until a stroke or fill call takes it.
            inPath = false;
        } else if (op == "StrokeAndFillPath" || op == "FillPath" || op == "StrokePath") {
            // A path's figures follow one another: the closing curve of a slur or tie continues its
            // outer curve, so they are filled as one figure.
            std::vector<Pt> all;
            // A path's figures follow one another: the closing curve of a slur or tie continues
            // its outer curve, so they are filled as one figure.
            for (const auto& f : path)
                all.insert(all.end(), f.begin(), f.end());
            std::vector<Box> strips;
            if (op == "StrokePath") {
                for (size_t k = 0; k + 1 < all.size(); ++k)
                    Stroke(strips, all[k], all[k + 1], r.penWidth);
            } else {
                Fill(strips, {all});
            }
            add(shapeKind(false, false, true), std::move(strips), "path");
            // The collected path is used once.
            path.clear();
        } else if ((op == "Rectangle" || op == "Ellipse") && r.args.size() >= 4) {
            const int l = r.args[0], t = r.args[1], rt = r.args[2], b = r.args[3];
            std::vector<Box> strips;
            // A brush fills the whole box in strips, for an ellipse too.
            if (r.brushStyle != BS_NULL) {
                for (int x = l; x < rt; x += kStrip)
                    strips.push_back({x, t, std::min(x + kStrip, rt), b});
            } else if (op == "Rectangle") {
                // Rectangle outlines use a pen of at least one pixel.
                const int pw = std::max(r.penWidth, 1);
                Stroke(strips, {double(l), double(t)}, {double(rt), double(t)}, pw);
                Stroke(strips, {double(l), double(b)}, {double(rt), double(b)}, pw);
                Stroke(strips, {double(l), double(t)}, {double(l), double(b)}, pw);
                Stroke(strips, {double(rt), double(t)}, {double(rt), double(b)}, pw);
            } else {
                // An unfilled ellipse is drawn as 32 chords around its centre.
                const double cx = (l + rt) / 2.0, cy = (t + b) / 2.0, rx = (rt - l) / 2.0, ry = (b - t) / 2.0;
                for (int k = 0; k < 32; ++k) {
                    double a0 = k * M_PI / 16, a1 = (k + 1) * M_PI / 16;
                    Stroke(strips, {cx + rx * std::cos(a0), cy + ry * std::sin(a0)},
                           {cx + rx * std::cos(a1), cy + ry * std::sin(a1)}, r.penWidth);
                }
            }
            add(tag == "item" && isBarItem() ? Kind::BarLine : Kind::Line, std::move(strips), op);
        } else if ((op == "TextOutA" || op == "TextOutW" || op == "ExtTextOutA" || op == "ExtTextOutW") &&
                   r.args.size() >= 2) {
            // Cached shape, shifted from its anchor to the call's x and y.
            const std::vector<Box>& shape = TextStrips(r);
            std::vector<Box> strips;
            strips.reserve(shape.size());
            for (const Box& b : shape)
                strips.push_back(
                    {b.left + r.args[0], b.top + r.args[1], b.right + r.args[0], b.bottom + r.args[1]});
            Kind kind = Kind::Text;
            std::string what = r.text;
            if (tag == "lyric" || tag == "hyphen") {
                kind = Kind::Lyric;
            } else if (tag == "triplet") {
                kind = Kind::Bracket;  // the number of a tuplet bracket
            } else if (IsMusicFont(r)) {
                std::string bytes = TextBytes(r);
                // Only a single music-font byte names a glyph; longer strings are Symbols shown by
                // their bytes in quotes.
                int g = bytes.size() == 1 ? GlyphOfCode(static_cast<unsigned char>(bytes[0])) : -1;
                kind = g >= 0 ? GlyphKind(g) : Kind::Symbol;
                what = g >= 0 ? "glyph " + std::to_string(g) : "\"" + bytes + "\"";
            } else if (!r.wtext.empty()) {
                // Wide text outside the music font keeps its ASCII characters and shows others as
                // '?'.
                what.clear();
                for (char16_t c : r.wtext)
                    what += c < 0x80 ? static_cast<char>(c) : '?';
            }
            add(kind, std::move(strips), what);
        }
    }
    return out;
}

namespace {

// Kinds that make up a note, kept apart from text and hairpins.
bool NoteLike(Kind k) {
    return k == Kind::Head || k == Kind::Stem || k == Kind::Accidental || k == Kind::Dot || k == Kind::Ledger;
}
bool TextLike(Kind k) {
    return k == Kind::Text || k == Kind::Dynamic || k == Kind::Lyric;
}
bool CurveLike(Kind k) {
    return k == Kind::Slur || k == Kind::Tie || k == Kind::Hairpin || k == Kind::Ending || k == Kind::Bracket;
}
// What a curve or bracket must not cross.
bool CurveCrosses(Kind k) {
    return NoteLike(k) || k == Kind::Flag || k == Kind::Rest || TextLike(k) || CurveLike(k);
}

// The rule that keeps two marks apart, or null when none does.
const char* Rule(const Ink& a, const Ink& b) {
    // Parts of one item under one tag are one mark and never tested against each other; for lyrics
    // and hyphens the line number in extra must match too.
    if (a.tag == b.tag && a.staff == b.staff && a.item == b.item &&
        (a.tag != "lyric" && a.tag != "hyphen" ? true : a.extra == b.extra))
        return nullptr;
    // A note's own syllable and hyphen are drawn under its tag "lyric", the note under "item": they are
    // different marks and are kept apart as any other.
    if (TextLike(a.kind) && TextLike(b.kind)) {
        // Two syllables of the same staff and lyric line.
        if (a.kind == Kind::Lyric && b.kind == Kind::Lyric && a.staff == b.staff && a.extra == b.extra)
            return "syllables";
        return "text/text";
    }
    // The text tests come first, so a lyric against a dynamic is "text/text".
    if ((NoteLike(a.kind) && (TextLike(b.kind) || b.kind == Kind::Hairpin)) ||
        (NoteLike(b.kind) && (TextLike(a.kind) || a.kind == Kind::Hairpin)))
        return "note/text";
    if (TextLike(a.kind) && b.kind == Kind::Hairpin) return "text/hairpin";
    if (TextLike(b.kind) && a.kind == Kind::Hairpin) return "text/hairpin";
    // A text against a hairpin was taken above, so here text meets only slurs, ties, endings and
    // brackets.
    if ((CurveLike(a.kind) && CurveCrosses(b.kind)) || (CurveLike(b.kind) && CurveCrosses(a.kind)))
        return "curves";
    if (a.kind == Kind::Head && b.kind == Kind::Head) return "head/head";
    // Any other pair, such as stems against beams, staff lines, clefs, bar lines or symbols, has
    // no rule.
    return nullptr;
}

// The common part of two boxes; false when they share no pixel.
bool Common(const Box& a, const Box& b, Box* where) {
    // An overlap box whose right or bottom does not pass its left or top shares no pixel.
    Box o{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
    if (o.Empty()) return false;
    *where = o;
    return true;
}

// A pixel of overlap is the smoothed edge of two marks that touch: ink overlaps when the pixels both cover
// reach over more than one pixel across and down.
bool Significant(const Box& b) {
    // Contact only one pixel thick either way is the smoothed edge of marks that touch, not an
    // overlap.
    return b.right - b.left > 1 && b.bottom - b.top > 1;
}

}  // namespace

std::vector<Overlap> FindOverlaps(const std::vector<Ink>& inks, int textRoom, int noteRoom) {
    // The sweep must stop only past the widest room any rule may give.
    const int clearance = std::max(textRoom, noteRoom);
    std::vector<Overlap> out;
    std::vector<size_t> order(inks.size());
    for (size_t i = 0; i < inks.size(); ++i)
        order[i] = i;
    // Marks are visited by their left edge, so once b starts at least clearance past a's right
    // edge, every later b does too.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return inks[a].bounds.left < inks[b].bounds.left; });
    for (size_t i = 0; i < order.size(); ++i) {
        const Ink& a = inks[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const Ink& b = inks[order[j]];
            if (b.bounds.left >= a.bounds.right + clearance) break;
            const char* rule = Rule(a, b);
            if (!rule) continue;
            // Text keeps a little room from what it stands beside; heads may touch.
            const std::string r = rule;
            // Heads and curves may touch; note against text keeps noteRoom; all other rules keep
            // textRoom.
            const int c = r == "head/head" || r == "curves" ? 0 : r == "note/text" ? noteRoom : textRoom;
            auto grow = [c](Box x) { return Box{x.left - c, x.top - c, x.right + c, x.bottom + c}; };
            Box where;
            // The bounding boxes are tested first, with a grown by the rule's room, before any
            // strip is compared.
            if (!Common(grow(a.bounds), b.bounds, &where) || !Significant(where)) continue;
            // The span of the pixels both cover.
            Box all;
            bool any = false;
            for (const Box& strip : a.strips) {
                const Box sa = grow(strip);
                // Strips of a outside the columns of the bounding overlap cannot add to it.
                if (sa.right <= where.left || sa.left >= where.right) continue;
                for (const Box& sb : b.strips) {
                    Box m;
                    // Shares only one pixel tall are skipped.
                    if (!Common(sa, sb, &m) || m.bottom - m.top <= 1) continue;
                    if (!any) all = m;
                    all = {std::min(all.left, m.left), std::min(all.top, m.top), std::max(all.right, m.right),
                           std::max(all.bottom, m.bottom)};
                    any = true;
                }
            }
            // The overlap points into inks, which must outlive the result.
            if (any && Significant(all)) out.push_back({&a, &b, all, rule});
        }
    }
    return out;
}

// Each returned pointer is into inks.
std::vector<const Ink*> PastRight(const std::vector<Ink>& inks, int right) {
    std::vector<const Ink*> out;
    for (const Ink& ink : inks)
        if (ink.bounds.right > right + 1) out.push_back(&ink);
    return out;
}

// Builds "tag staff:item", with the lyric line for lyrics and hyphens, then the kind name and what
// was drawn in parentheses.
std::string Describe(const Ink& ink) {
    std::string s = ink.tag + " " + std::to_string(ink.staff) + ":" + std::to_string(ink.item);
    if (ink.tag == "lyric" || ink.tag == "hyphen") s += " line " + std::to_string(ink.extra);
    s += std::string(" (") + KindName(ink.kind);
    if (!ink.what.empty()) s += " " + ink.what;
    return s + ")";
}

}  // namespace qsm::ink
