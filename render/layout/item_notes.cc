// Measuring and drawing of notes, chords, rests and rest chords.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/layout/item_painter.h"
#include "render/layout/item_painter_impl.h"
#include "render/layout/layout_record.h"
#include "render/layout/score_draw_info.h"
#include "render/layout/staff_connects.h"
#include "render/layout/staff_draw_info.h"
#include "render/music_fonts.h"
#include "score/music_staff.h"
#include "score/pitch_ticks.h"
#include "score/song_note.h"

namespace {

// Sets how many accidental columns LayoutChordAccidentals can tell apart. A computed column is
// clamped into 0..15 before it picks a slot, so deeper columns share slot 15.
constexpr int kMaxAccidentalSlots = 16;

// Gives the width of a glyph at font size `size`, where 0 is normal and 1 is grace (see NoteSize).
int W(TStaffDrawInfo& info, int size, int glyph) {
    return info.GetFonts()->GetGlyphWidth(size, glyph);
}

// Counts one and a half dot widths per dot, truncating each time. With a dot 6 wide, a dotted note
// gets 9 and a double-dotted one 18.
int DotWidth(TStaffDrawInfo& info, const TSongNote& note) {
    int d = W(info, NoteSize(note), glDot);
    int w = 0;
    if (note.IsDotted() || note.IsDblDotted()) w += static_cast<int>(1.5 * d);
    if (note.IsDblDotted()) w += static_cast<int>(1.5 * d);
    return w;
}

// The space just outside the staff on the note's side.
int LedgerLimit(int lines, int pos) {
    // A staff with no lines returns ±999, which no staff position passes, so DrawOneNote draws no
    // ledger lines there.
    if (lines <= 0) return pos < 0 ? -999 : 999;
    // With 5 lines, b = -2*2-1 = -5, so the far side is -5+10 = 5. The outer lines sit at ±4 and
    // the first spaces outside at ±5. With 4 lines the two sides are -3 and 5.
    int b = -2 * ((lines - 1) / 2) - 1;
    return pos < 0 ? b : b + 2 * lines;
}

// A note draws its accidental (one that is not automatic) whatever its head, but for a cross head on a drum
// staff (MIDI channel 10): there a staff position names an instrument, the staff carries no key and a cross
// head an unpitched sound, so the accidental the note keeps for playing is neither drawn nor given room.
// Of a chord's two notes on one position and stem side (a cluster's), one that continues a tie draws no
// accidental, though it keeps the one it plays: the ties tell which is which, and would cross it.
bool ShowsAccidental(TStaffDrawInfo& info, const TMusicNote& n, const TChordData* chord = nullptr) {
    if (n.GetShownAccidental() == acNone || n.HasAutomaticMark()) return false;
    const TMusicStaff* staff = info.GetStaff();
    if (n.HasCrossHead() && staff && staff->Channel == 9) return false;
    // Single notes pass no chord, so only chord members can lose their accidental to the cluster
    // rule.
    return !(chord && n.IsTieContinued() && chord->ClusterPartner(n));
}

// Same position and same shown sign: the second of such a pair takes no accidental column, and two
// such signs never collide.
bool IsAccidentalUnison(const TMusicNote& a, const TMusicNote& b) {
    return a.GetStaffPos() == b.GetStaffPos() && a.GetShownAccidental() == b.GetShownAccidental();
}

// Returns the number of columns a member needs, 1 or 0. Only a member that repeats the shown
// accidental on its neighbour's position (the member one index higher) needs none.
int AccidentalNeed(TStaffDrawInfo& info, const TChordData& chord, const TMusicNote& m,
                   const TMusicNote* previous) {
    int a = ShowsAccidental(info, m, &chord) ? 1 : 0;
    if (a && previous && IsAccidentalUnison(m, *previous)) a = 0;
    return a;
}

bool AccidentalsCollide(const TMusicNote& a, const TMusicNote& b) {
    if (IsAccidentalUnison(a, b)) return false;
    // Uses the minimum position distance the two signs need to stand in one column. Grace size
    // shrinks it to two thirds, rounded: a gap of 6 becomes (12+1)/3 = 4. Signs at positions 2 and
    // -2 are 4 apart, so they collide at gap 6 but not at 4.
    int gap = SymbolPairGap(a.GetShownAccidental(), b.GetShownAccidental());
    if (a.IsGrace()) gap = (2 * gap + 1) / 3;
    return std::abs(a.GetStaffPos() - b.GetStaffPos()) < gap;
}

}  // namespace

// Returns the font size index used by every glyph lookup here: 1 for grace notes, 0 otherwise.
int NoteSize(const TSongNote& note) {
    return note.IsGrace() ? 1 : 0;
}

int HeadWidth(TStaffDrawInfo& info, const TMusicNote& note) {
    return W(info, NoteSize(note), note.GetNoteheadSymbolCode());
}

// Gives the x of head column 0 from the item's left edge: the accidental columns, then any extra
// note space in filled-head widths. With 2 columns 8 wide, 1 extra space and a head 10 wide, the
// result is 16+10 = 26.
int GetHeadOffset(TStaffDrawInfo& info, const TLayoutRecord& record, const TSongNote& note) {
    int size = NoteSize(note);
    return record.AccidentalSpace * info.GetFonts()->GetAccidentalColumnWidth(size) +
           note.GetXNoteSpace() * W(info, size, glFilledHead);
}

// The head column an up stem stands right of: the leftmost column of the heads on the up-stem side. Heads
// moved aside by a second stand right of the stem, so the stem runs between the two columns.
static int UpSideColumn(const TMusicNote& note) {
    // A single note has only column 0.
    if (note.GetType() != ntChord) return 0;
    const auto& chord = static_cast<const TChordData&>(note);
    const bool split = chord.HasSplitStems();
    int column = -1;
    for (int i = 0; i < chord.GetNoteCount(); ++i) {
        const TMusicNote* m = chord.GetNote(i);
        // With split stems only the up-stem members count. If none counts, column stays -1 and the
        // max below turns it into 0.
        if (split && !m->IsStemUp()) continue;
        if (column < 0 || m->GetHeadColumn() < column) column = m->GetHeadColumn();
    }
    return std::max(column, 0);
}

int GetStemX(TStaffDrawInfo& info, const TLayoutRecord& record, TMusicNote& note, int direction) {
    if (record.IsHidden() && !info.ShowsHidden()) return 0;
    // The caller's direction counts only for a chord with split stems, which has two stems;
    // otherwise the note's own stem sign decides.
    int dir = (note.HasSplitStems() && direction != 0) ? direction : note.GetStemDirSign();
    int off = GetHeadOffset(info, record, note);
    int hw = HeadWidth(info, note);
    // An up stem stands at the right edge of its column. With offset 26, head width 10 and column
    // 0 the result is 36.
    if (dir > 0) return off + (UpSideColumn(note) + 1) * hw;
    // A down stem stands at the left edge of column 0, or of column 1 when the layout is wide on
    // that side.
    int wide = note.HasWideLayout(-1) ? 1 : 0;
    return off + (wide + (note.HasSplitStems() ? 0 : 0)) * hw;
}

int GetLyricX(TStaffDrawInfo& info, const TLayoutRecord& record, TSongNote& note) {
    int x = GetHeadOffset(info, record, note);
    TMusicNote* n = nullptr;
    // A rest chord's lyric follows the notes of its part; a lone rest gets the plain head offset.
    if (note.GetType() == ntNote || note.GetType() == ntChord)
        n = static_cast<TMusicNote*>(&note);
    else if (note.GetType() == ntRestChord)
        n = static_cast<TRestChord&>(note).GetPart();
    // Moves one filled-head width right when the notes carry a down or split stem and a wide
    // layout.
    if (n && (n->HasSplitStems() || n->GetStemDirSign() < 0) && n->HasWideLayout(-1))
        x += W(info, NoteSize(note), glFilledHead);
    return x;
}

// Gives the head box relative to the item. Horizontally it is the member's head column; vertically
// it is one staff space centred on the position, in half-space steps. With StaffSpace 8 and
// position 3, top is 8 and bottom is 16.
void GetNoteExtent(TStaffDrawInfo& info, const TMusicNote& member, RECT& out) {
    int hw = HeadWidth(info, member);
    out.left = member.GetHeadColumn() * hw;
    out.right = out.left + hw;
    TMusicFonts* f = info.GetFonts();
    int u = f->StaffSpace;
    out.top = (member.GetStaffPos() - 1) * u / 2;
    out.bottom = (member.GetStaffPos() + 1) * u / 2;
}

int GetStemLengthSteps(const TMusicNote& note) {
    int len;
    // A stored length of 1..30 is taken as is. Value 31 marks a hidden stem elsewhere, so it falls
    // through to the computed length like 0 does.
    if (note.GetStemLengthField() >= 1 && note.GetStemLengthField() <= 30) {
        len = note.GetStemLengthField();
    } else if (note.GetDur() == dcWhole) {
        len = 0;
    } else {
        // Base length in positions by flag count, with counts above 4 treated as 4.
        static constexpr int kByFlags[5] = {7, 7, 7, 9, 10};
        int flags = std::clamp(note.GetFlagCount(), 0, 4);
        len = kByFlags[flags];
        int pos = note.GetStaffPos();
        // A flagless stem is shortened by one position, and by another further out, when the head
        // lies beyond ±1 or ±4 on the side the stem points away from.
        if (flags == 0) {
            if (note.GetStemDirSign() < 0) {
                if (pos > 1) --len;
                if (pos > 4) --len;
            } else {
                if (pos < -1) --len;
                if (pos < -4) --len;
            }
        }
        if (!note.IsGrace()) {
            bool farSide = note.GetStemDirSign() > 0 ? pos > 0 : pos < 0;
            // A normal-size note on the far side reaches at least its distance from the middle. An
            // up stem from position 9 gets max(7, 9) = 9.
            if (farSide) len = std::max(len, std::abs(pos));
        }
    }
    // Grace notes get two thirds, truncated, even of a stored length: 7 becomes 4.
    if (note.IsGrace()) len = len * 2 / 3;
    return len;
}

namespace {

// Dot position of a note whose stem points in direction dir.
int DotPositionFor(const TMusicNote& note, int dir, const TMusicNote* neighbour, bool dotsBelow,
                   bool stacked) {
    int p = note.GetStaffPos();
    // An odd position is a space (the lines are even, as in LedgerLimit), so a head there keeps
    // its dot beside it.
    if (p % 2 != 0) return p;
    // In a tight stack each line head's dot goes to the space on the stem side.
    if (stacked) return p + dir;
    int q = (dir < 0 && dotsBelow) ? p + 1 : p - 1;
    // If the chosen space is taken by the neighbour's head, the dot goes to the space on the other
    // side. A head at 2 with a neighbour at 1 gets its dot at 3.
    if (neighbour && neighbour->GetStaffPos() == q) return p + (p - q);
    return q;
}

}  // namespace

int GetDotPosition(const TMusicNote& note, const TMusicNote* neighbour, bool dotsBelow, bool stacked) {
    return DotPositionFor(note, note.GetStemDirSign(), neighbour, dotsBelow, stacked);
}

// Runs the chord layout with no record, which only counts columns and draws nothing.
int CountChordAccidentalColumns(TStaffDrawInfo& info, TChordData& chord) {
    return qsm::LayoutChordAccidentals(info, chord, nullptr, 0, nullptr);
}

namespace qsm {

bool DotsBelow(TStaffDrawInfo& info, const TSongNote& item, const TMusicNote& note) {
    // Dots are placed below under an open chord or split stems. On a layered staff they are also
    // placed below with multi-part dot placement, or for a note with a stem setting and a downward
    // tie.
    if (item.IsUnderOpenChord() || item.HasSplitStems()) return true;
    if (info.IsLayered() && info.GetStaff() && info.GetStaff()->IsMultiPartDotPlacement()) return true;
    return info.IsLayered() && note.HasStemSetting() && note.IsTieDownward();
}

std::vector<int> ChordDotPositions(TStaffDrawInfo& info, TChordData& chord) {
    int n = chord.GetNoteCount();
    // Holds one entry per member, in member order. A member on no visited side keeps 0, and an
    // empty chord yields an empty vector.
    std::vector<int> out(static_cast<size_t>(std::max(n, 0)), 0);
    // One stem side: its members from the one at the stem split (from) to the stem end (to).
    auto side = [&](int dir, int from, int to) {
        // A split index that is missing or out of range leaves that side untouched.
        if (from < 0 || to < 0 || from >= n || to >= n) return;
        int step = to >= from ? 1 : -1;
        int walk = -step;  // members lie from the lowest to the highest: positions fall as the index rises
        int count = 0;     // positions: two notes on one position count once
        for (int i = from;; i += step) {
            count += i == from || chord.GetNote(i - step)->GetStaffPos() != chord.GetNote(i)->GetStaffPos();
            if (i == to) break;
        }
        int span = std::abs(chord.GetNote(from)->GetStaffPos() - chord.GetNote(to)->GetStaffPos());
        // Stacked means the heads crowd together: at least two distinct positions over a span,
        // rounded down to even, no greater than their count. Positions 0, 1, 2 (count 3, span 2)
        // stack; 0 and 4 (count 2, span 4) do not.
        bool stacked = count >= 2 && (span & ~1) <= count;
        int prev = 0;
        for (int i = from;; i += step) {
            TMusicNote* m = chord.GetNote(i);
            const TMusicNote* next = i != to ? chord.GetNote(i + step) : nullptr;
            int dp = DotPositionFor(*m, dir, next, DotsBelow(info, chord, *m), stacked);
            // Two notes on one position (a cluster's) share their dot.
            if (i != from && chord.GetNote(i - step)->GetStaffPos() == m->GetStaffPos()) {
                dp = prev;
            } else if (i != from && (dp - prev) * walk <= 0) {
                dp = prev + 2 * walk;
            }
            out[static_cast<size_t>(i)] = dp;
            prev = dp;
            if (i == to) break;
        }
    };
    if (n <= 0) return out;
    // A single stem side runs from the split index for that direction to the member at the stem
    // end: n-1 going up, 0 going down.
    if (!chord.HasSplitStems()) {
        int d = chord.GetStemDirSign() > 0 ? 1 : -1;
        side(d, chord.FindStemSplitIndex(d), d > 0 ? n - 1 : 0);
    } else {
        // Members below index k take the down-stem side, walked from k-1 to 0. Members from k take
        // the up-stem side, walked to n-1.
        int k = chord.FindStemSplitIndex(1);
        side(-1, k - 1, 0);
        side(1, k, n - 1);
    }
    return out;
}

void DrawArticulations(TStaffDrawInfo& info, const TSongNote& note, int x, int pos, int d, bool onStem) {
    TMusicFonts* f = info.GetFonts();
    int size = NoteSize(note);
    // The marks move away from the head in direction d. Each step is one position for grace size
    // and two (one staff space) otherwise; the first mark starts one step out, plus one position
    // when d is positive.
    int step = size == 1 ? d : 2 * d;
    int p = pos + step + (d > 0 ? 1 : 0);
    int w7 = W(info, size, glFilledHead);
    int cx = x + w7 / 2;
    // On the stem, marks other than accent, tenuto and marcato move half a head width against d,
    // toward the stem.
    if (onStem && !note.HasAttribute(naAccent) && !note.HasAttribute(naTenuto) &&
        !note.HasAttribute(naMarcato))
        cx -= w7 * d / 2;
    auto mark = [&](int glyph) {
        f->DrawGlyphAtPos(size, glyph, cx - W(info, size, glyph) / 2, p);
        p += step;
    };
    if (note.HasAttribute(naStaccatissimo)) {
        // The staccatissimo glyph depends on the side the mark stands on.
        mark(d > 0 ? 48 : 47);
    } else if (note.HasAttribute(naStaccato)) {
        // These are the outer line positions: -4 and 4 on a 5-line staff.
        const int top = LedgerLimit(info.LineCount, -1) + 1;
        const int bottom = top + 2 * (info.LineCount - 1);
        // Away from the stem the dot stands centred in the first space a space or more from the head:
        // written where the rule writes it and raised a quarter space, it would nearly touch a staff or
        // ledger line.
        int space = pos + 2 * d;
        // If the position two steps out lands on a line, it moves one more position in d into the
        // space. From head 0 with d = 1: 2 is a line (6 from -4), so the dot goes to 3.
        if ((space - top) % 2 == 0) space += d;
        if (!onStem && size != 1 && info.LineCount > 0) {
            f->DrawGlyph(size, 19, cx - W(info, size, 19) / 2, f->PosToY(space) + f->StaffSpace / 4);
            // Later marks continue one step beyond that space.
            p = space + step;
        } else {
            // Away from the stem, a dot that would sit on a staff line goes to the space beyond it.
            if (!onStem && info.LineCount > 0 && p >= top && p <= bottom && (p - top) % 2 == 0) p += d;
            mark(19);
        }
    }
    if (note.HasAttribute(naTenuto)) mark(49);
    // An accent or a marcato is about a space tall and crosses a staff line wherever it stands inside the
    // staff: away from the stem it stands outside the staff, as far from the outer line as from a head.
    if ((note.HasAttribute(naAccent) || note.HasAttribute(naMarcato)) && !onStem && info.LineCount > 0)
        p = d > 0 ? std::max(p, LedgerLimit(info.LineCount, 1) + 1)
                  : std::min(p, LedgerLimit(info.LineCount, -1));
    // A note with both marks draws only the accent.
    if (note.HasAttribute(naAccent))
        mark(44);
    else if (note.HasAttribute(naMarcato))
        mark(d > 0 ? 46 : 45);
}

void DrawNoteArticulations(TStaffDrawInfo& info, const TSongNote& item, TMusicNote& n, int x, int pos,
                           int itemIndex) {
    int sd = n.GetStemDirSign();
    // Marks go in the stem's direction unless they stand on the stem. Then they go the other way,
    // starting from the stem end.
    int d = sd;
    bool onStem = n.HasArticulationsOnStem();
    if (onStem) {
        d = -sd;
        // A beamed note without a stem length of its own has its stem end at its beam.
        int field = n.GetStemLengthField();
        const TStaffConnect* beam = n.GetBeamState() != gsNone && (field < 1 || field > 30)
                                        ? info.Beams.FindCovering(NoteSize(item), itemIndex)
                                        : nullptr;
        TMusicFonts* f = info.GetFonts();
        if (beam && f->StaffSpace > 0) {
            // Converts the beam's y at this x into a position in half spaces. A beam 20 pixels
            // from OriginY with StaffSpace 8 gives position 5.
            pos = (ConnectYAt(*beam, x) - f->OriginY) * 2 / f->StaffSpace;
        } else {
            // Without a beam, the start moves the stem length less one position along d.
            int len = GetStemLengthSteps(n) - 1;
            if (len > 0) pos += d * len;
        }
    }
    DrawArticulations(info, item, x, pos, d, onStem);
}

// One note, also each member of a chord (chord given) with the accidental column offset.
void DrawOneNote(TStaffDrawInfo& info, TLayoutRecord& record, TMusicNote& n, int x, TChordData* chord,
                 int accColumnOffset, int dotPosition, bool ledger) {
    TMusicFonts* f = info.GetFonts();
    // The record's index. Ties are drawn only when it is non-negative.
    int rec = info.IndexOfRecord(&record);
    int size = NoteSize(n);
    // Ledger lines and hidden stems switch to the hidden colour; the colour saved here is restored
    // at the end.
    int saved = f->CurrentColor;
    int hidden = info.GetHiddenColor();
    bool show = info.ShowsHidden();
    int acw = f->GetAccidentalColumnWidth(size);
    int pos = n.GetStaffPos();
    int itemX = x;
    // Accidental.
    if (record.AccidentalSpace > 0) {
        int glyph = n.GetAccidentalSymbolCode();
        if (glyph != glNoAccidental && ShowsAccidental(info, n, chord)) {
            // A chord member gets its column from the chord layout. A single note's accidental is
            // placed flush to the head: with 2 columns reserved and 1 of its own, it uses column
            // 1.
            int column = chord ? accColumnOffset : record.AccidentalSpace - n.GetAccidentalSpace(info);
            f->DrawGlyphAtPos(size, glyph, x + column * acw, pos);
        }
    }
    // Moves x from the accidental area to head column 0, as GetHeadOffset computes it.
    x += record.AccidentalSpace * acw + n.GetXNoteSpace() * W(info, size, glFilledHead);
    int hw = HeadWidth(info, n);
    int headX = x + n.GetHeadColumn() * hw;
    // Ledger lines.
    int b = LedgerLimit(info.LineCount, pos);
    // Ledger lines are drawn only beyond the first space outside the staff, such as position 6 on
    // 5 lines. Chord members that are not outermost pass ledger false.
    if (ledger && std::abs(pos) > std::abs(b)) {
        bool hiddenLines = n.HasNoLegerLines() || record.IsHidden();
        // Lines a note suppresses appear only while hidden items are shown, and then in the hidden
        // colour, as do a hidden record's lines.
        if (!n.HasNoLegerLines() || show) {
            if (hiddenLines) f->SelectColor(hidden);
            int e = hw / 4 + 1;
            f->DrawLedgerLines(headX - e, b, pos, hw + 2 * e);
            if (hiddenLines) f->SelectColor(saved);
        }
    }
    int d = W(info, size, glDot);
    // A tie arriving from the previous system.
    if (n.IsTieContinued() && rec >= 0) {
        int room = 0;
        // A tie arriving from the previous system is drawn only when GetNoteRoomLeft returns
        // false. It ends just left of the head.
        if (!info.GetNoteRoomLeft(rec, pos, n.GetAccidental(), room)) {
            int xr = headX - (d / 5 + 1);
            int xl =
                std::min(itemX + GetHeadOffset(info, record, chord ? *chord : n) - room, xr - std::max(d, 1));
            f->DrawTieArc(pos, n.IsTieDownward(), xl, xr);
        }
    }
    // Head.
    f->DrawGlyphAtPos(size, n.GetNoteheadSymbolCode(), headX, pos);
    // Stem.
    if (!chord && n.HasFreeStem() && (n.GetStemLengthField() != 31 || show)) {
        bool hiddenStem = n.GetStemLengthField() == 31;
        if (hiddenStem) f->SelectColor(hidden);
        int length = n.GetStemLengthField() >= 1 && n.GetStemLengthField() <= 30 ? n.GetStemLengthField() : 0;
        if (n.GetStemDirSign() > 0)
            f->DrawStemUp(headX, pos, size, n.GetNoteheadSymbolCode(), 0, n.GetFlagCount(), length);
        else
            f->DrawStemDown(headX, pos, size, n.GetNoteheadSymbolCode(), 0, n.GetFlagCount(), length);
        if (hiddenStem) f->SelectColor(saved);
    }
    // Articulations.
    if (!chord && n.HasArticulation()) DrawNoteArticulations(info, n, n, headX, pos, record.ItemIndex);
    // The dots of a chord stand in one column right of all its heads, whatever the member's own column.
    x = chord ? x + std::max(chord->GetChordLayoutSize(), 1) * hw : headX + hw;
    // Dots.
    const TSongNote& owner = chord ? static_cast<const TSongNote&>(*chord) : n;
    if (owner.IsDotted() || owner.IsDblDotted()) {
        int dp = chord ? dotPosition : GetDotPosition(n, nullptr, DotsBelow(info, owner, n), false);
        // The dot sits at its position's y, lowered by 5/12 of half a staff space plus one.
        int y = f->PosToY(dp) + (f->StaffSpace / 2) * 5 / 12 + 1;
        int dx = static_cast<int>(0.4 * d + 1.0 + x);
        // On an up stem with flags, the dots move past the flag when the stem is shorter than a
        // limit. The limit is 7 or 8 plus an allowance by flag count. A line head with 2 flags has
        // limit 9, and a default stem of 7 is shorter, so its dots move.
        if (n.GetStemDirSign() > 0 && n.GetFlagCount() > 0 && ((n.HasFreeStem() && !chord) || n.IsGrace())) {
            static constexpr int kAllow[5] = {0, 0, 1, 3, 4};
            int limit = (pos % 2 ? 7 : 8) + kAllow[std::clamp(n.GetFlagCount(), 0, 4)];
            if (n.IsGrace() || GetStemLengthSteps(n) < limit) dx = x + W(info, size, glFlagUp1);
        }
        f->DrawGlyph(size, glDot, dx, y);
        if (owner.IsDblDotted()) f->DrawGlyph(size, glDot, static_cast<int>(0.2 * d + 1.0 + dx + d), y);
        // x moves past the last dot, so an outgoing tie starts after the dots.
        x = dx + (owner.IsDblDotted() ? 2 * d : d);
    }
    // Tie.
    if (n.HasAttribute(naTie) && rec >= 0) {
        int room = 0;
        info.GetNoteRoomRight(rec, pos, n.GetAccidental(), room);
        // The tie runs to the item's measured right edge plus the room GetNoteRoomRight reports,
        // less a fifth of a dot. It is kept at least one dot long.
        int right =
            itemX + (chord ? chord->Measure(info, record) : n.Measure(info, record)) + room - (d / 5 + 1);
        int xl = x + d / 6 + 1;
        f->DrawTieArc(pos, n.IsTieDownward(), xl, std::max(right, xl + d));
    }
    f->SelectColor(saved);
}

int LayoutChordAccidentals(TStaffDrawInfo& info, TChordData& chord, TLayoutRecord* record, int x,
                           int* columnsOut) {
    int n = chord.GetNoteCount();
    if (n <= 0) return 0;
    std::vector<int> columns(static_cast<size_t>(n), 0);
    int maxColumns = 0;
    // c widens the position window of an accidental group. Whenever a member's slot holds a
    // colliding sign, the pass restarts with c one larger. From c = 15 on, collisions are
    // accepted, which ends the loop.
    for (int c = 2;; ++c) {
        const TMusicNote* slots[kMaxAccidentalSlots] = {};
        maxColumns = 0;
        int limit = -100000, base = 0, col = 0, groupColumns = 0, trailing = 0;
        bool restart = false;
        // Members are walked from index n-1 down, with positions rising (see ChordDotPositions). A
        // member before the window limit joins the current group; otherwise it opens a new one and
        // the group's column total is counted ahead.
        for (int i = n - 1; i >= 0 && !restart; --i) {
            TMusicNote* m = chord.GetNote(i);
            const TMusicNote* prev = i + 1 < n ? chord.GetNote(i + 1) : nullptr;
            int a = AccidentalNeed(info, chord, *m, prev);
            if (a <= 0) continue;
            int pos = m->GetStaffPos();
            if (pos < limit) {
                if (col == base && trailing) col += trailing;
                col += a;
                // Columns wrap within the group. Three signs at positions 0, 1, 2 with c = 2 form
                // one group of 3 columns: the first gets column 1, the second goes 1 → 2
                // (trailing) → 3, and the third goes 4, which wraps to 2.
                if (col > groupColumns) col = a + base;
            } else {
                limit = pos + c + 1;
                base = col = groupColumns = a;
                trailing = 0;
                for (int j = i - 1; j >= 0; --j) {
                    TMusicNote* o = chord.GetNote(j);
                    if (o->GetStaffPos() >= limit) {
                        trailing = 0;
                        break;
                    }
                    int aj = AccidentalNeed(info, chord, *o, chord.GetNote(j + 1));
                    if (aj > 0) {
                        groupColumns += aj;
                        trailing = aj;
                    }
                }
            }
            maxColumns = std::max(maxColumns, groupColumns);
            int slot = std::clamp(col, 0, kMaxAccidentalSlots - 1);
            // Column 1 lies nearest the heads and higher columns stand further left. Two signs in
            // one slot must not collide.
            if (slots[slot] && AccidentalsCollide(*slots[slot], *m) && c < 15) {
                restart = true;
            } else {
                slots[slot] = m;
                columns[static_cast<size_t>(i)] = col;
            }
        }
        if (!restart) break;
    }
    if (record) {
        // Drawing pass: every member with its column; ledger lines by the outermost notes only.
        std::vector<int> dots = chord.IsDotted() || chord.IsDblDotted()
                                    ? ChordDotPositions(info, chord)
                                    : std::vector<int>(static_cast<size_t>(n));
        for (int i = n - 1; i >= 0; --i) {
            TMusicNote* m = chord.GetNote(i);
            // Turns the column counted from the heads into one counted from the left of the
            // reserved area. With 3 reserved, XAccSpace 0 and column 1, the result is 2, the
            // column beside the heads.
            int offset = record->AccidentalSpace - (chord.GetXAccSpace() + columns[static_cast<size_t>(i)]);
            // Ledger lines come from the outermost member on each side of the staff in each head column.
            bool outer = true;
            int pos = m->GetStaffPos();
            for (int j = 0; j < n && outer; ++j) {
                const TMusicNote* o = chord.GetNote(j);
                int q = o->GetStaffPos();
                // Of two members on the same position, the one with the higher index draws the
                // lines.
                if (j != i && o->GetHeadColumn() == m->GetHeadColumn() && (q < 0) == (pos < 0) &&
                    (std::abs(q) > std::abs(pos) || (q == pos && j > i)))
                    outer = false;
            }
            DrawOneNote(info, *record, *m, x, &chord, offset, dots[static_cast<size_t>(i)], outer);
        }
    }
    if (columnsOut) *columnsOut = maxColumns;
    return maxColumns;
}

void DrawChordStems(TStaffDrawInfo& info, TLayoutRecord& record, TChordData& chord, int x) {
    TMusicFonts* f = info.GetFonts();
    int n = chord.GetNoteCount();
    if (n == 0) return;
    int saved = f->CurrentColor;
    bool show = info.ShowsHidden();
    // Without split stems the down stem starts at member n-1 and the up stem at member 0, each
    // spanning to the other end. With split stems, index k is the first member from 1 whose stem
    // is not set Down, stopping at n-1.
    int downIdx = n - 1, upIdx = 0;
    if (chord.HasSplitStems()) {
        int k = 1;
        while (k < n - 1 && chord.GetNote(k)->GetStem() == TStemSetting::Down)
            ++k;
        downIdx = k - 1;
        upIdx = k;
    }
    int off = GetHeadOffset(info, record, chord);
    int hw = HeadWidth(info, chord);
    // Stems of beamed chords are not drawn here.
    bool beamed = chord.GetBeamState() != gsNone;
    auto stemVisible = [&](TMusicNote* m) { return m->GetStemLengthField() != 31 || show; };
    TMusicNote* down = chord.GetNote(downIdx);
    TMusicNote* up = chord.GetNote(upIdx);
    int length =
        chord.GetStemLengthField() >= 1 && chord.GetStemLengthField() <= 30 ? chord.GetStemLengthField() : 0;
    // With split durations each stem belongs to its own voice: a whole note there has no stem, and the
    // flags are those of the voice.
    int downFlags = chord.HasSplitStems() ? down->GetFlagCount() : chord.GetFlagCount();
    int upFlags = chord.HasSplitStems() ? up->GetFlagCount() : chord.GetFlagCount();
    bool downWhole = (chord.HasSplitStems() ? down->GetDur() : chord.GetDur()) == dcWhole;
    bool upWhole = (chord.HasSplitStems() ? up->GetDur() : chord.GetDur()) == dcWhole;
    if (!beamed) {
        bool split = chord.HasSplitStems();
        // Each stem is drawn only if its side has the stem and its duration is not whole.
        bool downOn = !downWhole && (split ? down->GetStemDirSign() < 0 : chord.GetStemDirSign() < 0);
        bool upOn = !upWhole && (split ? up->GetStemDirSign() > 0 : chord.GetStemDirSign() > 0);
        if (downOn && stemVisible(down)) {
            if (down->GetStemLengthField() == 31) f->SelectColor(info.GetHiddenColor());
            int sx = x + off + ((chord.HasWideLayout(-1) ? 1 : 0) + 0) * hw;
            // The stem spans from its starting member to the far end of the chord.
            int span = std::abs(down->GetStaffPos() - chord.GetNote(0)->GetStaffPos());
            f->DrawStemDown(sx, down->GetStaffPos(), NoteSize(chord), down->GetNoteheadSymbolCode(), span,
                            downFlags, length);
            f->SelectColor(saved);
        }
        if (upOn && stemVisible(up)) {
            if (up->GetStemLengthField() == 31) f->SelectColor(info.GetHiddenColor());
            int sx = x + off + UpSideColumn(chord) * hw;
            int span = std::abs(up->GetStaffPos() - chord.GetNote(n - 1)->GetStaffPos());
            f->DrawStemUp(sx, up->GetStaffPos(), NoteSize(chord), up->GetNoteheadSymbolCode(), span, upFlags,
                          length);
            f->SelectColor(saved);
        }
    }
    if (chord.HasArticulation()) {
        int sd = chord.GetStemDirSign();
        // Chord articulations are placed from the member at the head end: member 0 when the stem
        // is up, member n-1 otherwise.
        TMusicNote* outer = sd > 0 ? chord.GetNote(0) : chord.GetNote(n - 1);
        DrawNoteArticulations(info, chord, *outer, x + off, outer->GetStaffPos(), record.ItemIndex);
    }
}

int RestShiftWidth(TStaffDrawInfo& info, TRestChord& rc) {
    TMusicNote* part = rc.GetPart();
    // A rest moves right by one head width when its part has more than one head column and a down
    // stem.
    return part && part->GetChordLayoutSize() > 1 && part->GetStemDirSign() < 0 ? HeadWidth(info, *part) : 0;
}

int RestShift(TRestChord& rc) {
    TMusicNote* part = rc.GetPart();
    if (!part || part->GetNoteCount() == 0) return 0;
    int r = rc.GetStaffPos();
    int s = 0;
    // Gives the shift in positions that moves the rest out of the part's notes. With a down stem
    // it uses the part's first note, nudged by 1 for a quarter rest and by 2 for dc32nd and
    // beyond; a note at -2 gives s = 3. With an up stem the rest moves down when the last note is
    // fewer than 5 positions above it.
    if (rc.GetStemDirSign() < 1) {
        int p = part->GetFirstNote()->GetStaffPos();
        if (rc.GetDur() == dcQuarter) p += 1;
        if (rc.GetDur() >= dc32nd) p += 2;
        s = p > -5 ? p + 5 : 0;
    } else {
        int q = part->GetLastNote()->GetStaffPos();
        s = q - r < 5 ? -(5 - (q - r)) : 0;
    }
    if (s == 0) return 0;
    // The magnitude rounds up to even, a whole number of staff spaces: 3 becomes 4, and -3 becomes
    // -4.
    int mag = (std::abs(s) + 1) & ~1;
    return s < 0 ? -mag : mag;
}

void DrawRestGlyph(TStaffDrawInfo& info, TLayoutRecord& record, TRestNote& rest, int x, int shift) {
    TMusicFonts* f = info.GetFonts();
    int size = NoteSize(rest);
    // Rest glyphs follow glWholeRest in duration order, with durations clamped to 0..6.
    int glyph = glWholeRest + std::clamp(rest.GetDur(), 0, 6);
    int gx = x + GetHeadOffset(info, record, rest);
    int rec = info.IndexOfRecord(&record);
    if (rest.HasBarLength() && !info.ShowsHidden() && rec >= 0) {
        // Centred in the bar's room: after the clef, key and time signature that open it, if any.
        int prev = x + info.GetDistanceToBarLine(rec, -1, 1, true, true);
        int next = x + info.GetDistanceToBarLine(rec, 1, -1, false, true);
        gx = prev + (next - prev) / 2 - W(info, size, glWholeRest) / 2;
    }
    int pos = rest.GetStaffPos() + shift;
    f->DrawGlyphAtPos(size, glyph, gx, pos);
    if (rest.IsDotted() || rest.IsDblDotted()) {
        int d = W(info, size, glDot);
        // The dot follows the rest's vertical offset and shift, two positions lower for dc32nd and
        // shorter rests.
        int dpos = rest.GetVertOffset() + shift - (rest.GetDur() >= dc32nd ? 2 : 0);
        int y = f->PosToY(dpos) - (f->StaffSpace / 2) * 5 / 12;
        int after = gx + W(info, size, glyph);
        int first = static_cast<int>(0.35 * d + after + 1.0);
        f->DrawGlyph(size, glDot, first, y);
        if (rest.IsDblDotted()) {
            int base = first + d + 1;
            f->DrawGlyph(size, glDot, static_cast<int>(0.25 * d + base + 1.0), y);
        }
    }
}

}  // namespace qsm

// The drawing object's bodies for the song notes.
int TNotationDrawing::MeasureSongNote(TSongNote&, TStaffDrawInfo& info, TLayoutRecord&) {
    // A plain song note takes two normal filled-head widths.
    return 2 * W(info, 0, glFilledHead);
}

int TNotationDrawing::MeasureMusicNote(TMusicNote& n, TStaffDrawInfo& info, TLayoutRecord& r) {
    // Measures through the note's own head column.
    return GetHeadOffset(info, r, n) + (n.GetHeadColumn() + 1) * HeadWidth(info, n);
}

void TNotationDrawing::DrawMusicNote(TMusicNote& n, TStaffDrawInfo& info, TLayoutRecord& r, int x) {
    qsm::DrawOneNote(info, r, n, x, nullptr, 0, 0, true);
}

int TNotationDrawing::MeasureChordData(TChordData& c, TStaffDrawInfo& info, TLayoutRecord& r) {
    return GetHeadOffset(info, r, c) + (c.GetHeadColumn() + 1) * HeadWidth(info, c);
}

void TNotationDrawing::DrawChordData(TChordData& c, TStaffDrawInfo& info, TLayoutRecord& r, int x) {
    qsm::LayoutChordAccidentals(info, c, &r, x, nullptr);
    qsm::DrawChordStems(info, r, c, x);
}

int TNotationDrawing::MeasureRestNote(TRestNote& rest, TStaffDrawInfo& info, TLayoutRecord& r) {
    // The offset plus the width of the same rest glyph DrawRestGlyph draws.
    return GetHeadOffset(info, r, rest) +
           W(info, NoteSize(rest), glWholeRest + std::clamp(rest.GetDur(), 0, 6));
}

void TNotationDrawing::DrawRestNote(TRestNote& rest, TStaffDrawInfo& info, TLayoutRecord& r, int x) {
    qsm::DrawRestGlyph(info, r, rest, x, 0);
}

int TNotationDrawing::MeasureRestChord(TRestChord& rc, TStaffDrawInfo& info, TLayoutRecord& r) {
    // A rest chord is as wide as the wider of its rest (with any sideways shift) and its part.
    int rest = MeasureRestNote(rc, info, r) + qsm::RestShiftWidth(info, rc);
    TMusicNote* part = rc.GetPart();
    return part ? std::max(rest, part->Measure(info, r)) : rest;
}

void TNotationDrawing::DrawRestChord(TRestChord& rc, TStaffDrawInfo& info, TLayoutRecord& r, int x) {
    TMusicNote* part = rc.GetPart();
    // The part is drawn even when the rest is hidden. The rest then appears only while hidden
    // items are shown, in the hidden colour.
    if (part) part->Draw(info, r, x);
    bool hiddenRest = rc.IsHideRest();
    if (hiddenRest && !info.ShowsHidden()) return;
    TMusicFonts* f = info.GetFonts();
    int saved = f->CurrentColor;
    if (hiddenRest) f->SelectColor(info.GetHiddenColor());
    qsm::DrawRestGlyph(info, r, rc, x + qsm::RestShiftWidth(info, rc), qsm::RestShift(rc));
    f->SelectColor(saved);
}

int TNotationDrawing::GetDotWidthMusicNote(TMusicNote& n, TStaffDrawInfo& info, TLayoutRecord&) {
    return DotWidth(info, n);
}
int TNotationDrawing::GetDotWidthChordData(TChordData& n, TStaffDrawInfo& info, TLayoutRecord&) {
    return DotWidth(info, n);
}
int TNotationDrawing::GetDotWidthRestNote(TRestNote& n, TStaffDrawInfo& info, TLayoutRecord&) {
    return DotWidth(info, n);
}
int TNotationDrawing::GetDotWidthRestChord(TRestChord& n, TStaffDrawInfo& info, TLayoutRecord&) {
    return DotWidth(info, n);
}

// Counts only; nothing is drawn, since no record is passed.
int TNotationDrawing::GetChordAccidentalColumns(TChordData& c, TStaffDrawInfo& info) {
    return CountChordAccidentalColumns(info, c);
}

// Passes no chord, so the cluster-tie rule does not apply here.
bool TNotationDrawing::ShowsNoteAccidental(TMusicNote& n, TStaffDrawInfo& info) {
    return ShowsAccidental(info, n);
}
