// Staff draw information: attaching a staff, building and spacing layout records, formatting a segment
// for the view and for pages, bar completion, lyric spacing and the queries over the records.
#include "render/layout/staff_draw_info.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "render/layout/item_cast.h"
#include "render/layout/item_painter.h"
#include "render/layout/layout_metrics.h"
#include "render/layout/score_draw_info.h"
#include "render/music_fonts.h"
#include "score/expression_items.h"
#include "score/lyrics.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "score/song_note.h"
#include "score/staff_range.h"
#include "score/structure_items.h"

// Score and Fonts are read from the owner once, here, and stay null without an owner. Records is
// sized to kInitialRecords up front, so Record(0) and the first records can be written before any
// EnsureRecords call.
TStaffDrawInfo::TStaffDrawInfo(TScoreDrawInfo* owner, int slot)
    : Owner(owner),
      Score(owner ? owner->GetScore() : nullptr),
      Fonts(owner ? owner->GetFonts() : nullptr),
      Slot(slot) {
    Records.resize(kInitialRecords);
}

// Each lyric cursor was created with new in UpdateLyricCursors and is owned here. Nulling each one
// leaves no dangling pointer in the array.
TStaffDrawInfo::~TStaffDrawInfo() {
    for (TLyric*& c : LyricCursors) {
        delete c;
        c = nullptr;
    }
}

// Without an owner the mode reads as view mode, so an unowned staff lays out as it would for the
// view.
int TStaffDrawInfo::GetMode() const {
    return Owner ? Owner->GetMode() : static_cast<int>(TDrawMode::View);
}

// Edit and EditExcerpt are the two modes that show hidden items. Visibility, width floors, spacing
// between bar lines, multi-rest display and colours below all branch on this test.
bool TStaffDrawInfo::ShowsHidden() const {
    TDrawMode m = GetDrawMode();
    return m == TDrawMode::Edit || m == TDrawMode::EditExcerpt;
}

// This is false with no owner. Otherwise it is true only when the owner's active slot is this
// staff's slot, and it picks the active colours in GetColor and GetHiddenColor.
bool TStaffDrawInfo::IsActive() const {
    return Owner && Owner->GetActiveStaff() == Slot;
}

// Binds this slot to a score staff and clears every result of an earlier layout, so it must come
// before any Format call. An index the score does not resolve leaves Staff null and ScoreStaff at
// -1, and then the formatting methods return with no records.
void TStaffDrawInfo::AttachStaff(int scoreStaff) {
    TMusicScore* score = GetScore();
    ScoreStaff = scoreStaff;
    Staff = score ? score->GetStaff(scoreStaff) : nullptr;
    if (!Staff) ScoreStaff = -1;
    // With no staff, Index is a default index; FormatFromTime and FormatSegment return early in
    // that case, so it is never walked.
    Index = Staff ? TRelNtnIdx(Staff) : TRelNtnIdx();
    ResetIndexes();
    // The line count is capped at 31, so a 40-line staff counts as 31. Without a staff it is 5.
    LineCount = Staff ? std::min(Staff->GetLineCount(), 31) : 5;
    RecordCount = 0;
    Beams.Clear();
    Triplets.Clear();
    Slurs.Clear();
    // The lyric cursors must be rebuilt for the new staff, because WidenForLyrics copies them as
    // the start of each line's walk.
    UpdateLyricCursors();
}

// Drops every walk position kept for an earlier staff: the resume index for the next segment, the
// clef/key context walk, the size index and both rings of kept starts. The item count is recorded
// so that CheckKeptStarts can later tell when the staff has changed under the kept walks.
void TStaffDrawInfo::ResetIndexes() {
    Resume = Staff ? TRelNtnIdx(Staff) : TRelNtnIdx();
    ContextWalk = TStaffContextWalk();
    ContextStaff = Staff;
    ContextItemCount = Staff ? Staff->GetItemCount() : -1;
    // SizeIndex is tied to this object only when there is a staff; SizeIndexAt rebuilds it when
    // its staff does not match.
    SizeIndex = TSDNtnIdx(Staff ? this : nullptr, 0);
    SizeStarts.clear();
    ContextStarts.clear();
    NextSizeStart = NextContextStart = 0;
}

// Captures one formatted segment so it can be drawn again later without formatting. Beams,
// triplets, slurs, Resume and the kept walks are not part of the snapshot.
void TStaffDrawInfo::SaveSegmentLayout(TSegmentLayout& out) const {
    out.Records = Records;
    out.RecordCount = RecordCount;
    out.Index = Index;
    out.FormattedStart = FormattedStart;
    out.Flags = Flags;
    out.LineCount = LineCount;
    out.BracketState = BracketState;
    out.BraceState = BraceState;
    out.ConnectBarsState = ConnectBarsState;
    out.Y = Y;
    out.UpperSize = UpperSize;
    out.LowerSize = LowerSize;
}

void TStaffDrawInfo::RestoreSegmentLayout(const TSegmentLayout& in) {
    // The record store only grows: a layout kept while it was smaller fills its front.
    if (in.Records.size() >= Records.size())
        Records = in.Records;
    else
        std::copy(in.Records.begin(), in.Records.end(), Records.begin());
    // The count comes from the snapshot, and it never exceeds the snapshot's own records. Records
    // past the copied front keep older contents, but they lie beyond RecordCount and no query
    // reads them.
    RecordCount = in.RecordCount;
    Index = in.Index;
    FormattedStart = in.FormattedStart;
    Flags = in.Flags;
    LineCount = in.LineCount;
    BracketState = in.BracketState;
    BraceState = in.BraceState;
    ConnectBarsState = in.ConnectBarsState;
    Y = in.Y;
    UpperSize = in.UpperSize;
    LowerSize = in.LowerSize;
}

// Kept walks hold for the staff and the item count they were made on; any other starts again.
void TStaffDrawInfo::CheckKeptStarts() {
    // A walk counts as valid only while both the staff pointer and its item count are unchanged.
    if (ContextStaff == Staff && ContextItemCount == (Staff ? Staff->GetItemCount() : -1)) return;
    ContextWalk = TStaffContextWalk();
    ContextStaff = Staff;
    ContextItemCount = Staff ? Staff->GetItemCount() : -1;
    // Both rings are emptied along with the walk, because their entries were taken on the staff
    // that is no longer current.
    SizeStarts.clear();
    ContextStarts.clear();
    NextSizeStart = NextContextStart = 0;
}

namespace {
// Puts value in the ring of kept starts, over the oldest one once the ring is full.
template <class T>
void KeepStart(std::vector<T>& ring, size_t& next, size_t size, const T& value) {
    // Until the ring reaches size entries it only grows. After that, next cycles over the slots:
    // with size 4 the fifth value replaces slot 0 and the sixth replaces slot 1.
    if (ring.size() < size) {
        ring.push_back(value);
        return;
    }
    ring[next] = value;
    next = (next + 1) % size;
}
}  // namespace

// Moves the single shared SizeIndex to item first and returns it by reference, so a later call
// moves what an earlier caller holds. The index is rebuilt when it stands on another staff, stands
// past first, or has no item. It is rebuilt from the kept start with the greatest index not past
// first, or else from item 0.
TSDNtnIdx& TStaffDrawInfo::SizeIndexAt(int first) {
    CheckKeptStarts();
    TSDNtnIdx& idx = SizeIndex;
    if (idx.GetStaff() != Staff || idx.GetIndex() > first || !idx.GetItem()) {
        const TSDNtnIdx* from = nullptr;
        for (const TSDNtnIdx& k : SizeStarts)
            if (k.GetStaff() == Staff && k.GetItem() && k.GetIndex() <= first &&
                (!from || k.GetIndex() > from->GetIndex()))
                from = &k;
        idx = from ? *from : TSDNtnIdx(this, 0);
    }
    // Seeking from the nearest earlier start avoids walking from item 0 for every request.
    idx.Seek(first);
    // Starts are kept unique by index, so repeated requests for the same item do not fill the ring
    // with copies.
    bool kept = false;
    for (const TSDNtnIdx& k : SizeStarts)
        if (k.GetIndex() == idx.GetIndex()) kept = true;
    // The resulting position is kept, so a later request for an earlier item can resume from it.
    if (!kept) KeepStart(SizeStarts, NextSizeStart, kKeptStarts, idx);
    return idx;
}

// Before the context walk goes to index: a walk that already passed it goes on from the latest kept
// start that did not (the walk only moves forward; without one it starts again from the staff's start).
void TStaffDrawInfo::ResumeContextWalk(int index) {
    CheckKeptStarts();
    // A walk that has not started, or whose target is already at or before index, can go on
    // forward as it is. Example: a walk that reached target 120, asked for index 80, takes the
    // kept start with the greatest target at or below 80. If there is none, the walk is left as it
    // stands.
    if (!ContextWalk.Started || index >= ContextWalk.Target) return;
    const TStaffContextWalk* from = nullptr;
    for (const TStaffContextWalk& k : ContextStarts)
        if (k.Started && k.Target <= index && (!from || k.Target > from->Target)) from = &k;
    if (from) ContextWalk = *from;
}

// An index kept from an earlier walk, when it still stands on this staff's items.
static bool IsUsable(const TSimpleNtnIdx& idx, TMusicStaff* staff) {
    // The index is usable only when it lies within the staff's items and the staff still holds the
    // very item object the index recorded there. An insert or delete before it therefore makes it
    // unusable.
    return staff && idx.GetStaff() == staff && idx.GetIndex() >= 0 &&
           idx.GetIndex() <= staff->GetLastIndex() && staff->GetItem(idx.GetIndex()) == idx.GetItem();
}

// Keeps one cursor per lyric line, up to kMaxLyricLines. Cursors for lines past the staff's lyric
// count are deleted, and each remaining cursor is set to its line at position 0. WidenForLyrics
// copies these cursors, so they stay at the line start between formats.
void TStaffDrawInfo::UpdateLyricCursors() {
    if (Staff) Index.Reset();
    TStaffLyrics* lyrics = Staff ? Staff->GetLyrics() : nullptr;
    int n = lyrics ? std::min(lyrics->GetCount(), kMaxLyricLines) : 0;
    for (int i = 0; i < kMaxLyricLines; ++i) {
        if (i >= n) {
            delete LyricCursors[i];
            LyricCursors[i] = nullptr;
            continue;
        }
        if (!LyricCursors[i]) LyricCursors[i] = new TLyric();
        LyricCursors[i]->SetLine(*lyrics->GetLine(i), 0);
    }
}

// Steps one slot at a time in the sign of dir (0 counts as forward) until the owner has no staff
// at that slot. With slotOwnersOnly, staffs without SDI_OWNS_SLOT are passed over rather than
// returned.
TStaffDrawInfo* TStaffDrawInfo::GetNeighbour(int dir, bool slotOwnersOnly) const {
    if (!Owner) return nullptr;
    int i = Slot;
    for (;;) {
        i += dir < 0 ? -1 : 1;
        TStaffDrawInfo* s = Owner->GetStaffDrawInfo(i);
        if (!s) return nullptr;
        if (!slotOwnersOnly || (s->Flags & SDI_OWNS_SLOT)) return s;
    }
}

TMusicStaff* TStaffDrawInfo::GetStaffAtOffset(int offset) const {
    return Owner ? Owner->GetMusicStaff(Slot + offset) : nullptr;
}

// Grows the store by at most kRecordGrowth records per call, up to kMaxRecords. A need that lies
// further beyond the current size than one growth step returns false, even though the store still
// grew.
bool TStaffDrawInfo::EnsureRecords(int needed) {
    if (needed <= static_cast<int>(Records.size())) return true;
    int cap = static_cast<int>(Records.size());
    if (cap >= kMaxRecords) return false;
    Records.resize(static_cast<size_t>(std::min(cap + kRecordGrowth, kMaxRecords)));
    return needed <= static_cast<int>(Records.size());
}

// Visibility of an item on this staff of this system.
bool TStaffDrawInfo::IsItemVisible(const TNotatedItem* item) const {
    if (!item) return false;
    int v = item->GetVisibility();
    // Default visibility is resolved by item type before the slot test.
    if (v == ivDefault) {
        switch (item->GetType()) {
            case ntBarLine:
                // Bar lines on a staff with no lines (LineCount 0) default to never being shown.
                v = LineCount > 0 ? ivAlways : ivNever;
                break;
            case ntSpecialEnding:
            case ntFlowDirection:
                v = ivTopStaff;
                break;
            case ntPatch:
            case ntGenericControl:
                v = ivNever;
                break;
            case ntMultiMeasureRest:
                v = ivSingleStaff;
                break;
            case ntStaffSizer:
                // A sizer that starts a new system shows only on the top staff; other sizers
                // always show.
                v = static_cast<const TStaffSizer*>(item)->IsNewSystem() ? ivTopStaff : ivAlways;
                break;
            default:
                v = ivAlways;
                break;
        }
    }
    // ivNever and any value not listed fall to default and count as invisible.
    switch (v) {
        case ivAlways:
            return true;
        case ivTopStaff:
            return Slot == 0;
        case ivSingleStaff:
            // With no owner, the single-staff test passes, so a multi-measure rest defaults to
            // visible.
            return !Owner || Owner->HasFewSlots();
        case ivMultiStaff:
            return Owner && !Owner->HasFewSlots();
        default:
            return false;
    }
}

// Fills r for the item at itemIndex, with index giving the walk position. The record is a copy
// when index does not stand on the item (a clef or key repeated at a system start) or when copy is
// asked. A staff without that item gives a hidden floating record. The kind is set by item type,
// the helpers may change hidden, and the record is then measured.
void TStaffDrawInfo::BuildLayoutRecord(TLayoutRecord& r, int itemIndex, TRelNtnIdx& index, bool copy) {
    r.Clear();
    r.ItemIndex = static_cast<uint16_t>(itemIndex);
    bool atItem = index.GetIndex() == itemIndex;
    if (!atItem || copy) r.SetCopy(true);
    TNotatedItem* item = Staff ? Staff->GetItem(itemIndex) : nullptr;
    if (!item) {
        r.SetKind(lkFloating);
        r.SetHidden(true);
        return;
    }
    bool hidden = !IsItemVisible(item);
    // The helpers look back through the records before r, which needs r's own position in the
    // store.
    int self = IndexOfRecord(&r);
    switch (item->GetType()) {
        case ntClef:
        case ntKey:
            SetClefOrKeyRecord(r, item->GetType() == ntClef, self, hidden);
            break;
        case ntBarLine:
            SetBarLineRecord(r, *static_cast<TBarLineData*>(item), itemIndex, index);
            break;
        case ntSpecialEnding:
            r.SetKind(lkEnding);
            break;
        case ntTimeSignature:
            r.SetKind(lkTimeSig);
            break;
        case ntStaffSpacer:
            r.SetKind(lkSpacer);
            break;
        case ntMultiMeasureRest:
            SetMultiRestRecord(r, *static_cast<TMultiMeasureRest*>(item), itemIndex, self,
                               atItem ? index.GetBarInMultiRest() : 0, hidden);
            break;
        case ntStaffSizer:
            SetSizerRecord(r, *static_cast<TStaffSizer*>(item), hidden);
            break;
        case ntNote:
        case ntRest:
        case ntChord:
        case ntRestChord:
            SetNoteRecord(r, *static_cast<TSongNote*>(item), index);
            break;
        default:
            if (item->IsExpression()) {
                // Best-fit-forward and staff-signature expressions get their own kinds; every
                // other placement floats. Other item types keep the kind left by Clear.
                int p = static_cast<TNtnGeneralExpression*>(item)->GetPlacement();
                r.SetKind(p == epBestFitForward
                              ? lkForwardExpression
                              : (p == epAsStaffSignature ? lkSignatureExpression : lkFloating));
            }
            break;
    }
    // Hidden is written only after the helpers, since clef, key, multi-rest and sizer helpers may
    // change it.
    r.SetHidden(hidden);
    MeasureRecord(r, *item, hidden);
}

void TStaffDrawInfo::SetClefOrKeyRecord(TLayoutRecord& r, bool clef, int self, bool& hidden) {
    r.SetKind(clef ? lkClef : lkKey);
    // A clef or key repeated at a system start is shown even where its own item is hidden, but not on a
    // staff without lines (a lyric or conductor staff), where it would stand over the staff above.
    if (r.IsCopy() && LineCount > 0) hidden = false;
    // A clef of the item's own (not a copy) looks back within its bar, stopping at a bar line or
    // the segment start. Example: for records [start, bar line, note, clef], the note is met
    // first, so MidBarClef is 1. For [start, bar line, clef] the walk stops at the bar line and
    // the flag stays 0. AddSpacing uses the flag to choose narrower spacing before the next note.
    if (clef && !r.IsCopy()) {
        for (int j = self - 1; j >= 0; --j) {
            int k = Record(j).GetKind();
            if (k == lkBarLine || k == lkSegmentStart) break;
            if (k == lkNote || k == lkGrace || k == lkMultiRest) {
                r.MidBarClef = 1;
                break;
            }
        }
    }
}

void TStaffDrawInfo::SetBarLineRecord(TLayoutRecord& r, TBarLineData& bar, int itemIndex, TRelNtnIdx& index) {
    r.SetKind(lkBarLine);
    // Bar lines with the computed flag keep Count 0, and BarNumberAt passes over zero counts.
    if (!bar.GetComputedFlag()) {
        int n = index.GetBarNumber(false);
        // When the walk already stands past this counted bar line, the number it reports includes
        // the bar, so one is taken off. The result is clamped at 0 before it is narrowed to 16
        // bits.
        if (bar.IsCountedBar() && itemIndex < index.GetIndex()) --n;
        r.Count = static_cast<uint16_t>(std::max(n, 0));
    }
}

// barInRest: the bar of the rest the segment starts at, 0 at the rest itself.
void TStaffDrawInfo::SetMultiRestRecord(TLayoutRecord& r, TMultiMeasureRest& rest, int itemIndex, int self,
                                        int barInRest, bool& hidden) {
    // Time holds the rest's bar length. When the segment starts inside the rest, Count holds that
    // bar (capped at 0xFFFF) and the record becomes a copy; in the modes that show hidden items
    // such a continuation is hidden. Outside those modes, ShowMultiRestOnce makes the final
    // choice.
    r.SetKind(lkMultiRest);
    r.Time = static_cast<uint32_t>(rest.GetBarLength());
    if (barInRest > 0) {
        r.SetCopy(true);
        r.Count = static_cast<uint16_t>(std::min(barInRest, 0xFFFF));
        if (ShowsHidden()) hidden = true;
    }
    if (!ShowsHidden()) ShowMultiRestOnce(r, rest, itemIndex, self, hidden);
}

// Outside the modes that show hidden items, a multi-measure rest broken over segments shows once: in the
// view at its first record of a segment, in print where the rest itself stands, or at the first of a run
// when it prints once; a rest that shows its bars or rests is shown again where it would hide.
void TStaffDrawInfo::ShowMultiRestOnce(TLayoutRecord& r, TMultiMeasureRest& rest, int itemIndex, int self,
                                       bool& hidden) {
    const TLayoutRecord* prev = self > 0 ? &Record(self - 1) : nullptr;
    // A record is first of its run when the record before it is not a bar of the same rest.
    bool first = !(prev && prev->ItemIndex == itemIndex && prev->IsMultiBarRest());
    // The bar that the run of this rest's records in the segment starts at.
    int firstCount = r.Count;
    // Walks back over the run to the earliest lkMultiRest record and takes its Count. Example: a
    // segment that starts at bar 3 of the rest gives firstCount 3; a run that starts at the rest
    // itself gives 0.
    for (int j = self - 1; j >= 0 && Record(j).ItemIndex == itemIndex && Record(j).IsMultiBarRest(); --j)
        if (Record(j).GetKind() == lkMultiRest) firstCount = Record(j).Count;
    bool mayShow = false;
    // A record that is already hidden, or that is the rest's own record, keeps its visibility.
    // Only an already hidden one may be brought back below.
    if (hidden || !r.IsCopy()) {
        mayShow = hidden;
    } else if (GetDrawMode() == TDrawMode::View) {
        // In the view, only the first record of a run shows.
        if (!first) hidden = true;
    } else {
        // A rest printed once, when its run starts past bar 0, is hidden here but may show again
        // below. Otherwise the first record of the run is drawn as the rest's own record, and
        // later ones hide.
        if (rest.GetPrintOnce() && firstCount != 0) {
            hidden = true;
            mayShow = true;
        } else if (first) {
            r.SetCopy(false);
        } else {
            hidden = true;
        }
    }
    // A rest that shows its bars or rests is drawn again here, as a copy.
    if (mayShow && hidden && (rest.GetShowBars() || rest.GetShowRests())) {
        hidden = false;
        r.SetCopy(true);
    }
}

// A sizer with a gap width becomes a gap record. Without one it becomes a boundary, which is
// hidden outside the edit modes. A hidden sizer outside those modes floats and takes no part in
// spacing.
void TStaffDrawInfo::SetSizerRecord(TLayoutRecord& r, TStaffSizer& sizer, bool& hidden) {
    bool show = ShowsHidden();
    if (sizer.GetGapWidthRaw() > 0) {
        r.SetKind(hidden && !show ? lkFloating : lkGap);
    } else {
        r.SetKind(hidden && !show ? lkFloating : lkBoundary);
        if (!show) hidden = true;
    }
}

void TStaffDrawInfo::SetNoteRecord(TLayoutRecord& r, TSongNote& note, TRelNtnIdx& index) {
    r.SetKind(note.IsGrace() ? lkGrace : lkNote);
    // Negative durations count as 0. Accidental space and chord layout are clamped to 0..255
    // because the record keeps them as 8-bit fields.
    r.Time = static_cast<uint32_t>(std::max(note.GetDuration(), 0));
    r.AccidentalSpace = static_cast<uint8_t>(std::clamp(note.GetAccidentalSpace(*this), 0, 255));
    r.ChordLayout = static_cast<uint8_t>(std::clamp(note.GetChordLayoutSize(), 0, 255));
    // Count is one more than the syllable count at the index, so a value of 0 can stand for a note
    // without a syllable.
    if (note.TakesLyric()) r.Count = static_cast<uint16_t>(index.GetSyllableCount() + 1);
}

// The record's width: what the item measures with its dots (at least half a head where hidden items show),
// or nothing for a hidden record, which then loses its head layout and, for an expression, its place.
void TStaffDrawInfo::MeasureRecord(TLayoutRecord& r, TNotatedItem& item, bool hidden) {
    bool show = ShowsHidden();
    // Visible records are measured. In the edit modes, a hidden record of the item's own is
    // measured too, but a hidden copy is not.
    if (!hidden || (show && !r.IsCopy())) {
        int m = item.Measure(*this, r);
        r.Width = m + item.GetDotWidth(*this, r);
        // Example: with a filled head 12 wide, a hidden item that measures 2 in the edit modes
        // gets width 6.
        if (show) r.Width = std::max(r.Width, GetFonts()->GetGlyphWidth(glFilledHead) / 2);
    } else {
        r.Width = 0;
        if (item.IsExpression()) r.SetKind(lkFloating);
        r.AccidentalSpace = r.ChordLayout = 0;
    }
}

// Adds the space between record ci and the nearest earlier record p that is not
// spacing-transparent. Nothing is added when a segment start or a visible spacer or gap comes
// first. The amount is n/d of a filled head, chosen from the kinds of p and ci. Example: with a
// head 12 wide, a key followed by a note gets 8*12/5 = 19.
void TStaffDrawInfo::AddSpacing(int ci) {
    if (ci <= 0) return;
    TLayoutRecord& c = Record(ci);
    // A spacing-transparent record takes no space before it.
    if (c.IsSpacingTransparent()) return;
    int p = -1;
    for (int j = ci - 1; j >= 0; --j) {
        const TLayoutRecord& r = Record(j);
        if (r.GetKind() == lkSegmentStart) return;
        if ((r.GetKind() == lkSpacer || r.GetKind() == lkGap) && !r.IsHidden()) return;
        if (!r.IsSpacingTransparent()) {
            p = j;
            break;
        }
    }
    if (p < 0) return;
    const TLayoutRecord& pr = Record(p);
    int pk = pr.GetKind(), ck = c.GetKind();
    bool show = ShowsHidden();
    int n = 0, d = 1;
    auto set = [&](int a, int b) { n = a, d = b; };
    // Kind pairs not listed leave n at 0, so no space is added.
    switch (pk) {
        case lkBarStart:
            // After a bar start there is nothing before a gap, ending or bar line, half a head
            // before a clef, key or time signature, and one and a half heads before anything else.
            if (ck == lkGap || ck == lkEnding || ck == lkBarLine) {
            } else if (ck == lkClef || ck == lkKey || ck == lkTimeSig) {
                set(1, 2);
            } else {
                set(3, 2);
            }
            break;
        case lkEnding:
        case lkMultiRestMore:
            set(3, 2);
            break;
        case lkClef:
            // A clef before a note gets 8/5 of a head, except a clef of its own that stands
            // mid-bar, which gets 2/3 like any other follower.
            if (ck == lkNote && (!pr.MidBarClef || pr.IsCopy()))
                set(8, 5);
            else
                set(2, 3);
            break;
        case lkKey:
        case lkTimeSig:
            if (ck == lkNote)
                set(8, 5);
            else
                set(2, 3);
            break;
        case lkBarLine:
            // After a bar line there is nothing before a bar start. An ending gets half a head
            // only in the edit modes, and signatures get half a head.
            if (ck == lkBarStart) {
            } else if (ck == lkEnding) {
                if (show) set(1, 2);
            } else if (ck == lkClef || ck == lkKey || ck == lkTimeSig) {
                set(1, 2);
            } else if (ck == lkBarLine) {
                // Two bar lines in a row are separated only in the edit modes, and not when a
                // closing style is followed by its matching opening style.
                if (show) {
                    auto* a = qsm::AsBarLine(ItemOf(pr));
                    auto* b = qsm::AsBarLine(ItemOf(c));
                    bool matching =
                        a && b && a->IsClosingStyle() && b->GetStyle() == a->GetMatchingOpenStyle();
                    if (!matching) set(2, 1);
                }
            } else {
                set(3, 2);
            }
            break;
        default:
            break;
    }
    if (n == 0) return;
    int target = p;
    // The space goes to the last record between p and ci that has a priority, and to p itself when
    // none has one.
    for (int j = ci - 1; j > p; --j)
        if (Record(j).GetPriority() != 0) {
            target = j;
            break;
        }
    Record(target).Width += n * GetFonts()->GetGlyphWidth(glFilledHead) / d;
}

// The width the item measures without its dot width or any spacing and padding added later. Hidden
// records measure 0 outside the edit modes. FormatSegment compares this against the room left to
// decide whether a segment ends.
int TStaffDrawInfo::GetFitWidth(const TLayoutRecord& r) {
    if (r.IsHidden() && !ShowsHidden()) return 0;
    TNotatedItem* item = ItemOf(r);
    // Measuring reads the record (its kind, flags and columns) and leaves it as it was.
    return item ? item->Measure(*this, const_cast<TLayoutRecord&>(r)) : 0;
}

int TStaffDrawInfo::GetLeftExtent(const TLayoutRecord& r) {
    // Only notes and grace notes that have accidental space or x-note space reach left of their
    // head. For them the extent is the head's offset within the record.
    if (r.GetKind() != lkNote && r.GetKind() != lkGrace) return 0;
    auto* note = qsm::AsSongNote(ItemOf(r));
    if (!note || (r.AccidentalSpace == 0 && note->GetXNoteSpace() == 0)) return 0;
    return GetHeadOffset(*this, r, *note);
}

// Returns the extra width a record gets for its duration when its bar is padded. The width covers
// an up flag for a single-column, free-stemmed, flagged note with the stem up, plus its head
// glyph; a head for a rest; or a full-size head for a multi-rest. Other kinds get 0, so bar lines
// and signatures are never widened here.
int TStaffDrawInfo::AddDurationRoom(TLayoutRecord& r) {
    TMusicFonts* f = GetFonts();
    TNotatedItem* item = ItemOf(r);
    if (!item) return 0;
    int k = r.GetKind();
    int room = 0;
    int size = 0;
    auto* song = (k == lkNote || k == lkGrace) ? qsm::AsSongNote(item) : nullptr;
    if (song) size = NoteSize(*song);
    auto m = [&](int g) { return f->GetGlyphWidth(size, g); };
    if (song && song->HasNotes() && item->GetType() != ntRestChord) {
        auto* n = static_cast<TMusicNote*>(song);
        if (r.ChordLayout <= 1 && n->HasFreeStem() && n->GetStemDirSign() > 0 && n->GetFlagCount() > 0)
            room += m(glFlagUp1);
        room += m(n->GetNoteheadSymbolCode());
    } else if (song) {
        room += m(glFilledHead);
    } else if (k == lkMultiRest) {
        room += f->GetGlyphWidth(glFilledHead);
    } else {
        return 0;
    }
    TMusicScore* score = GetScore();
    // Score duration padding applies to notes (not grace notes) and to multi-rest copies. Class 0
    // adds 8 bases, class 1 adds 4, class 2 adds 1, and finer classes add none. Example: a dotted
    // note of class 1 with a 12-wide head has base 18 and gains 72.
    if (score && score->GetDurationPadding() && (k == lkNote || (k == lkMultiRest && r.IsCopy()))) {
        int base = k == lkMultiRest ? f->GetGlyphWidth(glFilledHead) : m(glFilledHead);
        int cls = 2;
        // Ticks map to classes by threshold: 768 or more gives 0, 400 gives 1, 200 gives 2, and
        // 100 gives 4.
        auto fromTicks = [](int t) { return t >= 768 ? 0 : (t >= 384 ? 1 : (t >= 192 ? 2 : 4)); };
        if (song) {
            if (song->IsDotted() || song->IsDblDotted()) base = base * 3 / 2;
            if (song->IsTriplet()) base = base * 2 / 3;
            cls = song->GetDur();
            auto* rest = qsm::AsRestNote(song);
            if (rest && rest->HasBarLength()) cls = fromTicks(rest->GetBarLength());
        } else {
            cls = fromTicks(static_cast<int>(r.Time));
        }
        room += cls == 0 ? 8 * base : (cls == 1 ? 4 * base : (cls == 2 ? base : 0));
    }
    // A tie arches from after the note's dots to the next head: a note that starts one keeps room for an arch
    // two heads wide, so that ties between short notes do not shrink into wedges.
    if (k == lkNote && song && song->HasNotes() && item->GetType() != ntRestChord) {
        bool tied = song->HasAttribute(naTie);
        if (auto* chord = item->GetType() == ntChord ? static_cast<TChordData*>(song) : nullptr)
            for (int i = 0; i < chord->GetNoteCount() && !tied; ++i)
                tied = chord->GetNote(i)->HasAttribute(naTie);
        if (tied) {
            // The arch is the width the record will have beyond the item and its dots. Example:
            // with a 12-wide head the wanted arch is 24. Width 30, room 6, measure 20 and dots 0
            // give an arch of 16, so room grows by 8 to 14.
            const int arch = r.Width + room - item->Measure(*this, r) - item->GetDotWidth(*this, r);
            const int want = 2 * m(glFilledHead);
            if (arch < want) room += want - arch;
        }
    }
    return room;
}

// Pads one bar backward with duration room and adds the same amount to total. At the segment end
// the walk starts at the record before the last one; otherwise it starts just before the break. It
// stops after reaching the bar's opening break record. Records that are hidden, spacers or gaps,
// or followed by a visible spacer or gap, take no room.
void TStaffDrawInfo::PadBar(int barBreak, bool atEnd, int& total) {
    int start = atEnd ? RecordCount - 2 : barBreak - 1;
    for (int j = start; j >= 0; --j) {
        TLayoutRecord& r = Record(j);
        bool isBreak = r.IsBarBreak();
        if (!r.IsHidden() && r.GetKind() != lkSpacer && r.GetKind() != lkGap) {
            bool beforeSpacer = j + 1 < RecordCount &&
                                (Record(j + 1).GetKind() == lkSpacer || Record(j + 1).GetKind() == lkGap) &&
                                !Record(j + 1).IsHidden();
            if (!beforeSpacer) {
                int room = AddDurationRoom(r);
                r.Width += room;
                total += room;
            }
        }
        if (isBreak && j != barBreak) break;
    }
}

// Must run right after a multi-rest record has been appended, since it reads that record as the
// last one. When bars of the rest remain past the shown bar, it appends a continuation copy whose
// Count is the next bar. Example: a 4-bar rest shown at bar 1 gets Count 2; at bar 3 none is
// added.
void TStaffDrawInfo::AddMultiRestMore(TRelNtnIdx& index, int itemIndex) {
    auto* rest = qsm::AsMultiMeasureRest(Staff->GetItem(itemIndex));
    if (!rest) return;
    int bar = index.GetIndex() == itemIndex ? index.GetBarInMultiRest() : 0;
    if (bar + 1 >= rest->GetNumBars()) return;
    if (!EnsureRecords(RecordCount + 1)) return;
    const TLayoutRecord& restRecord = Record(RecordCount - 1);
    TLayoutRecord& m = Record(RecordCount);
    m.Clear();
    m.ItemIndex = static_cast<uint16_t>(itemIndex);
    m.SetKind(lkMultiRestMore);
    m.SetCopy(true);
    m.Count = static_cast<uint16_t>(std::min(bar + 1, 0xFFFF));
    ++RecordCount;
    // The continuation is measured and spaced only when the rest record is a visible copy.
    // Otherwise it stays hidden and takes no width.
    if (restRecord.IsCopy() && !restRecord.IsHidden()) {
        m.Width = rest->Measure(*this, m);
        AddSpacing(RecordCount - 1);
    } else {
        m.SetHidden(true);
        m.Width = 0;
    }
}

// Lays out records around a time rather than from a start position. It steps back over up to three
// bar boundaries before the time, so the bars leading to it are laid out too, and it walks forward
// until three bar lines past the width or the staff end. Only records at or after the time add to
// total.
void TStaffDrawInfo::FormatFromTime(int time, int width) {
    RecordCount = 0;
    Beams.Clear();
    Triplets.Clear();
    Slurs.Clear();
    if (!Staff || Staff->GetItemCount() == 0 || !GetFonts()) return;
    // A usable Index from the last format makes the time seek start close by.
    TRelNtnIdx idx = IsUsable(Index, Staff) ? Index : TRelNtnIdx(Staff);
    idx.SeekTime(time, true);
    int boundaries = 0;
    // The walk backs up until the third bar boundary or the staff start. A start inside a
    // multi-rest's bars counts as not yet at the start.
    while (idx.GetIndex() > 0 || idx.GetBarInMultiRest() > 0) {
        idx.StepBack(true);
        if (idx.IsBarBoundary() && ++boundaries == 3) break;
    }
    Index = idx;
    FormattedStart = {idx.GetIndex(), idx.GetBarInMultiRest()};
    TLayoutRecord& s = Record(0);
    s.Clear();
    s.SetKind(lkSegmentStart);
    s.SetCopy(true);
    // The segment start's Time holds the time of the first record walked.
    s.Time = static_cast<uint32_t>(std::max(idx.GetTime(), 0));
    RecordCount = 1;
    int total = 0, overBars = 0, lastBreak = -1;
    for (;;) {
        // Four records are reserved per step, because one item can add its record, a bar start
        // after a gap, and a rest continuation.
        if (!EnsureRecords(RecordCount + 4)) break;
        int item = idx.GetIndex();
        bool counts = idx.GetTime() >= time;
        TLayoutRecord& r = Record(RecordCount);
        BuildLayoutRecord(r, item, idx, false);
        ++RecordCount;
        AddSpacing(RecordCount - 1);
        if (counts) total += r.Width;
        int kind = r.GetKind();
        // A gap is followed by a zero-width bar-start copy, so the next record is spaced by the
        // bar-start rules in AddSpacing.
        if (kind == lkGap) {
            TLayoutRecord& b = Record(RecordCount);
            b = Record(RecordCount - 1);
            b.SetKind(lkBarStart);
            b.SetCopy(true);
            b.Width = 0;
            ++RecordCount;
        }
        if (kind == lkMultiRest) AddMultiRestMore(idx, item);
        const TLayoutRecord& last = Record(RecordCount - 1);
        if (last.IsBarBreak()) {
            int before = total;
            PadBar(RecordCount - 1, false, total);
            // Padding of a bar that lies before the requested time is undone in total, just as its
            // widths were not counted.
            if (!counts) total = before;
            lastBreak = RecordCount - 1;
        }
        // Example: with width 500, the walk stops at the third bar line met while total is above
        // 500.
        if (kind == lkBarLine && total > width && ++overBars >= 3) break;
        bool atEnd = !idx.CanStepInRests(1);
        if (atEnd) {
            TLayoutRecord& e = Record(RecordCount - 1);
            TNotatedItem* it = ItemOf(e);
            // At the staff end the last record's width is reset to what its item measures,
            // dropping spacing and padding added to it.
            if (it && (!e.IsHidden() || ShowsHidden())) e.Width = it->Measure(*this, e);
            break;
        }
        idx.StepForward(true);
    }
    // A segment that did not end on a bar break still gets its last bar padded.
    if (lastBreak != RecordCount - 1 && RecordCount > 1) PadBar(RecordCount - 1, true, total);
    WidenForLyrics();
}

// Lays out one system's segment from start so that it fills width. It builds the segment start,
// the start copy of item 0 and the clef and key in force, then walks the items. It stops at a bar
// break once a bar has been completed and the next record would overflow. Resume keeps the walk's
// end for the next call, and GetStartPosition reads where the next segment begins.
void TStaffDrawInfo::FormatSegment(TStaffStartPosition start, int width) {
    RecordCount = 0;
    Beams.Clear();
    Triplets.Clear();
    Slurs.Clear();
    FormattedStart = start;
    if (!Staff || !GetFonts()) return;
    // A start outside the staff gives no records; Index is left at the last item.
    if (start.Item < 0 || start.Item > Staff->GetLastIndex()) {
        Index = TRelNtnIdx(Staff);
        Index.Seek(Staff->GetLastIndex());
        return;
    }
    // From where the last walk ended: the next system starts close to it, a step or a bar back.
    TRelNtnIdx idx = IsUsable(Resume, Staff) ? Resume : TRelNtnIdx(Staff);
    idx.Seek(start.Item);
    // A bar within a multi-rest is reached by stepping inside it, and only while still on the
    // start item. Example: start {12, 2} takes two steps inside the rest at item 12.
    for (int b = 0; b < start.Bar && idx.GetIndex() == start.Item && idx.CanStepInRests(1); ++b)
        idx.StepForward(true);
    Index = idx;
    TRelNtnIdx first = idx;
    // first is the first durational item at or after the start. The start copy and the context
    // lookup are taken there.
    while (!first.IsDurational() && first.CanStep(1))
        first.Next();
    TLayoutRecord& s0 = Record(0);
    s0.Clear();
    s0.SetKind(lkSegmentStart);
    s0.SetCopy(true);
    RecordCount = 1;
    int total = 0;
    int s = start.Item;
    int remembered[2] = {-1, -1};
    if (s > 0) {
        TLayoutRecord& r1 = Record(1);
        RecordCount = 2;
        BuildLayoutRecord(r1, 0, first, true);
        // The start copy's Time holds the segment's start time.
        r1.Time = static_cast<uint32_t>(std::max(idx.GetTime(), 0));
        total += r1.Width;
        int clef = -1, ts = -1, key = -1;
        // The clef and key in force at the first note, in play order. The walk goes on from where the
        // previous system's walk stopped (walking from the staff's start for every system would make laying
        // out a long score quadratic); a walk kept from another staff or item count starts again.
        ResumeContextWalk(first.GetIndex());
        Staff->FindContextItems(first.GetIndex(), clef, ts, key, ContextWalk);
        bool kept = false;
        for (const TStaffContextWalk& k : ContextStarts)
            if (k.Target == ContextWalk.Target) kept = true;
        if (!kept) KeepStart(ContextStarts, NextContextStart, kKeptStarts, ContextWalk);
        // Only a clef or key found past item 0 is repeated.
        bool repeatClef = clef > 0, repeatKey = key > 0;
        // When the later of the clef and key, at or after s, follows a bar line that lies before
        // s, it falls inside this segment's first bar and is not repeated. Example: clef 5, key
        // 20, s 15, with the bar line before 20 at item 10: the key is not repeated, and the clef
        // at 5 still is.
        if (!(clef < s && key < s) && key > clef) {
            int target = clef < s ? key : clef;
            int bar = target > 0 ? Staff->FindBarLineFrom(target, -1) : 0;
            if (bar < 0) bar = 0;
            if (bar < s) {
                repeatKey = false;
                if (clef >= s) repeatClef = false;
            }
        }
        int which[2] = {repeatClef ? clef : -1, repeatKey ? key : -1};
        for (int k = 0; k < 2; ++k) {
            int it = which[k];
            if (it <= 0) continue;
            TNotatedItem* item = Staff->GetItem(it);
            bool autoOff = item->GetType() == ntClef ? static_cast<TClefData*>(item)->GetAutoSysOff() != 0
                                                     : static_cast<TKeyData*>(item)->GetAutoSysOff() != 0;
            // Clefs and keys set not to repeat at a system start are skipped.
            if (autoOff) continue;
            TLayoutRecord& r = Record(RecordCount);
            // One that lies before the segment is built as a copy. One at or after s is built at
            // its own place and remembered, so the walk below drops it.
            if (it < s) {
                BuildLayoutRecord(r, it, idx, true);
            } else {
                TRelNtnIdx at(Staff);
                at.Seek(it);
                BuildLayoutRecord(r, it, at, false);
                remembered[k] = it;
            }
            ++RecordCount;
            AddSpacing(RecordCount - 1);
            total += r.Width;
        }
    }
    bool seenItem = false;
    bool barCompleted = false;
    int barTime = 0, lastBreak = -1;
    // While dropping, the remembered clef or key is skipped when the walk meets it, until the
    // first note or grace note. This keeps it from being drawn twice.
    bool dropping = remembered[0] >= 0 || remembered[1] >= 0;
    for (;;) {
        if (RecordCount + 4 > static_cast<int>(Records.size()) && !EnsureRecords(RecordCount + 4)) break;
        int item = idx.GetIndex();
        TLayoutRecord& r = Record(RecordCount);
        BuildLayoutRecord(r, item, idx, false);
        int kind = r.GetKind();
        bool keep = true;
        if (dropping && (item == remembered[0] || item == remembered[1])) keep = false;
        if (kind == lkNote || kind == lkGrace) dropping = false;
        // A visible gap before any visible item widens the segment start instead of getting its
        // own record.
        if (keep && kind == lkGap && !r.IsHidden() && !seenItem) {
            Record(0).Width += r.Width;
            keep = false;
        }
        if (keep) {
            if (!r.IsHidden() && item > 0) seenItem = true;
            ++RecordCount;
            AddSpacing(RecordCount - 1);
            if (kind == lkGap) {
                TLayoutRecord& b = Record(RecordCount);
                b = Record(RecordCount - 1);
                b.SetKind(lkBarStart);
                b.SetCopy(true);
                b.Width = 0;
                ++RecordCount;
            }
            if (kind == lkMultiRest) AddMultiRestMore(idx, item);
            // A bar counts as completed when a bar line or multi-rest arrives after some time has
            // built up since the last one. Only then may the segment end, so a segment keeps at
            // least one such bar even when it is wider than width.
            if ((kind == lkBarLine || kind == lkMultiRest) && barTime > 0) {
                barCompleted = true;
                barTime = 0;
            }
            barTime += static_cast<int>(Record(RecordCount - 1).Time);
            if (kind == lkMultiRest) barTime += static_cast<int>(r.Time);
            if (Record(RecordCount - 1).IsBarBreak()) {
                PadBar(RecordCount - 1, false, total);
                lastBreak = RecordCount - 1;
            }
        }
        // At the staff end the last record's width counts and the walk stops.
        if (!idx.CanStepInRests(1)) {
            if (keep) total += r.Width;
            break;
        }
        // For a gap, the record before the added bar start, which is the gap itself, is the one
        // measured. The pointer is read before any growth of the store.
        const TLayoutRecord* lastKept = keep ? &Record(RecordCount - 1 - (kind == lkGap ? 1 : 0)) : nullptr;
        idx.StepForward(true);
        if (keep) {
            bool nextBreaks = idx.GetBarLine() || idx.GetMultiMeasureRest();
            // The last record is measured only where a bar line or rest may end the segment.
            // A closing bar line right after the staff's last bar line stays with it.
            bool closingNext = lastKept->GetKind() == lkBarLine && idx.GetBarLine() &&
                               idx.GetIndex() == Staff->GetLastIndex();
            // Example: width 600, total 580 and a bar line that measures 30 gives 610, so the
            // segment ends here. The overflowing width is not added, and the record stays as this
            // segment's last.
            if (barCompleted && nextBreaks && !closingNext && total + GetFitWidth(*lastKept) > width) break;
            total += r.Width;
        }
    }
    // The next system's walk starts from here, a step or a bar from its start.
    Resume = idx;
    if (RecordCount > 1 && lastBreak != RecordCount - 1) PadBar(RecordCount - 1, true, total);
    if (RecordCount > 1) {
        // A trailing bar line is reset to its measured width, dropping spacing and padding.
        TLayoutRecord& last = Record(RecordCount - 1);
        if (last.GetKind() == lkBarLine) {
            TNotatedItem* it = ItemOf(last);
            if (it && !last.IsHidden()) last.Width = it->Measure(*this, last);
        }
    }
    WidenForLyrics();
}

// Walks back to the last record that is not a copy: the next segment starts at the item after it.
// A multi-rest record instead gives its own item at the bar after the one it shows. Example: a
// rest at item 40 with Count 2 gives {40, 3}.
TStaffStartPosition TStaffDrawInfo::GetStartPosition() const {
    for (int i = RecordCount - 1; i >= 0; --i) {
        const TLayoutRecord& r = Record(i);
        if (r.GetKind() == lkMultiRest) return {r.ItemIndex, r.Count + 1};
        if (r.GetKind() != lkSegmentStart && !r.IsCopy()) return {r.ItemIndex + 1, 0};
    }
    // A segment without an item of its own (the system's span held none of this staff's items) starts the
    // next system where it started itself: its items are still to be shown.
    if (RecordCount > 0) return FormattedStart;
    // With no records (a start past the staff), the item count is returned, and FormatSegment
    // treats that as out of range.
    return {Staff ? Staff->GetItemCount() : 0, 0};
}

// Lyric spacing: a syllable wider than the room up to the next syllable widens its record.
void TStaffDrawInfo::WidenForLyrics() {
    TStaffLyrics* lyrics = Staff ? Staff->GetLyrics() : nullptr;
    if (!lyrics || lyrics->GetCount() == 0) return;
    TMusicFonts& f = *GetFonts();
    int hy = qsm::LayoutLyricWidth(f, "-");
    // Placement 1 reads bit 0 of ConnectBarsState; other placements read bit 1.
    bool barMode = lyrics->Placement == 1 ? (ConnectBarsState & 1) != 0 : (ConnectBarsState & 2) != 0;
    int u7 = f.GetGlyphWidth(glFilledHead);
    for (int line = 0; line < kMaxLyricLines; ++line) {
        if (!LyricCursors[line]) continue;
        TLyric cursor;
        cursor.Assign(*LyricCursors[line]);
        int carry = 0, prev = -1, r = 0;
        while (r < RecordCount) {
            TLayoutRecord& R = Record(r);
            int k = R.GetSyllable();
            if (k > 0) {
                cursor.Seek(k - 1);
                // A syllable past the end of the line ends the work for that line.
                if (!cursor.IsValid()) break;
                int w = qsm::LayoutLyricWidth(f, cursor.GetText());
                int own = R.Width, room = 0, lastAnchor = r, next = -1;
                bool spacer = false;
                for (int j = r + 1; j < RecordCount; ++j) {
                    const TLayoutRecord& o = Record(j);
                    if (o.GetSyllable() > 0 || (barMode && o.GetKind() == lkBarLine)) {
                        next = j;
                        break;
                    }
                    room += o.Width;
                    // The last record in the span with a priority, or a spacer, becomes prev for
                    // the next syllable.
                    if (o.GetPriority() != 0 || o.GetKind() == lkSpacer) lastAnchor = j;
                    if (o.GetKind() == lkSpacer) spacer = true;
                }
                // The room after a syllable: a hyphen's width before the next word; before the next syllable
                // of the same word, the hyphen drawn between them and half its width of space on either side.
                TLyric following;
                following.Assign(cursor);
                following.Next();
                const int gap = following.IsValid() && following.GetSeparator() == '-' ? 2 * hy : hy;
                auto* note = qsm::AsSongNote(ItemOf(R));
                if (lyrics->Align != 1 || !note) {
                    // Left-aligned text, or text on a record that is not a note, widens the record
                    // by what text and gap need beyond it. Example: text 40, gap 6, own 20 and
                    // room 10 widen it by 16. A spacer in the span stops the widening.
                    int t = w + gap - (own + room);
                    if (!spacer && t > 0) R.Width += t;
                } else {
                    // Centred text reaches left of the head by half the text less half a head.
                    // Example: text 40 and head 12 give 14. With carry 4 and lyric x 6, the 4
                    // still missing is added to prev.
                    int a = GetLyricX(*this, R, *note);
                    int left = 0;
                    if (!note->StartsSlurOrTie()) {
                        int u = f.GetGlyphWidth(NoteSize(*note), glFilledHead);
                        left = w / 2 - u / 2;
                        int shortfall = left - (carry + a);
                        if (shortfall > 0) {
                            int p = prev >= 0 ? prev : (r > 0 ? r - 1 : -1);
                            if (p >= 0 && Record(p).GetKind() != lkSpacer) Record(p).Width += shortfall;
                        }
                    }
                    // Continuing that example: gap 6, own 20 and room 10 give t = 32 - 24 = 8, so
                    // the record grows by 8. A negative t becomes the carry for the next syllable.
                    int t = (w - left + gap) - (own + room - a);
                    carry = 0;
                    if (t > 0) {
                        if (!spacer) R.Width += t;
                    } else {
                        carry = -t;
                    }
                }
                prev = lastAnchor;
                r = next >= 0 ? next : r + 1;
                continue;
            }
            if (R.GetKind() == lkBarLine) {
                TNotatedItem* it = ItemOf(R);
                int m = it ? it->Measure(*this, R) : 0;
                // After a bar line, carry is its width beyond its measure and half a head, and the
                // bar line becomes prev.
                carry = std::max(R.Width - (m + u7 / 2), 0);
                prev = r;
            } else {
                // A record without a syllable adds its whole width to carry.
                carry += R.Width;
                if (R.GetPriority() != 0 || R.GetKind() == lkSpacer) prev = r;
            }
            ++r;
        }
    }
}

// Queries.

int TStaffDrawInfo::GetWidthRange(int first, int count) const {
    int w = 0;
    for (int i = std::max(first, 0); i < first + count && i < RecordCount; ++i)
        w += Record(i).Width;
    return w;
}

// The item index of the first record that stands for an item position, or -1 when there is none.
int TStaffDrawInfo::GetFirstItemPosition() const {
    for (int i = 0; i < RecordCount; ++i)
        if (Record(i).IsItemPosition()) return Record(i).ItemIndex;
    return -1;
}

const TLayoutRecord* TStaffDrawInfo::GetLastItemPositionRecord() const {
    for (int i = RecordCount - 1; i >= 0; --i)
        if (Record(i).IsItemPosition()) return &Record(i);
    return nullptr;
}

int TStaffDrawInfo::GetLastItemIndex() const {
    const TLayoutRecord* r = GetLastItemPositionRecord();
    if (r) return r->ItemIndex;
    // With no item position record, this falls back to the staff's last index, or -1 without a
    // staff.
    return Staff ? Staff->GetLastIndex() : -1;
}

// Is true with no staff. With no item position record, it is true only when the segment was
// formatted from past the staff's last item. Otherwise the last item record must be the staff's
// last item, and for a multi-rest its shown bar must be the rest's last: a 4-bar rest with Count 3
// gives true.
bool TStaffDrawInfo::IsAtStaffEnd() const {
    if (!Staff) return true;
    const TLayoutRecord* r = GetLastItemPositionRecord();
    if (!r) return RecordCount > 0 && FormattedStart.Item > Staff->GetLastIndex();
    if (r->ItemIndex != Staff->GetLastIndex()) return false;
    if (r->IsMultiBarRest()) {
        auto* rest = qsm::AsMultiMeasureRest(Staff->GetItem(r->ItemIndex));
        return !rest || r->Count + 1 >= rest->GetNumBars();
    }
    return true;
}

bool TStaffDrawInfo::HasItemRecord(int item) const {
    return RecordIndexOfItem(item) >= 0;
}

// Record 0 is the segment start and is skipped. Copies count, so a repeated clef can be the match.
int TStaffDrawInfo::RecordIndexOfItem(int item) const {
    for (int i = 1; i < RecordCount; ++i)
        if (Record(i).ItemIndex == item && Record(i).GetKind() != lkSegmentStart) return i;
    return -1;
}

int TStaffDrawInfo::XOfItem(int item) const {
    int r = RecordIndexOfItem(item);
    if (r >= 0) return XOfRecord(r);
    int firstItem = GetFirstItemPosition();
    // An item missing from the segment gives an out-of-range x: the negative value when it lies
    // before the segment's first item or the segment has none, and 0x7fffffff when it lies after.
    if (firstItem < 0 || item < firstItem) return static_cast<int>(0x80000002u);
    return 0x7fffffff;
}

// For an item that is not a rest, this is its first item-position record, not counting
// continuations. For a multi-rest it is the record with the greatest Count not past the bar.
// Example: rest records with Count 0, 2 and 4 and bar 3 give the one with Count 2.
int TStaffDrawInfo::RecordIndexOfIndex(TStaffStartPosition position) const {
    int ri = -1;
    for (int i = 1; i < RecordCount; ++i) {
        const TLayoutRecord& r = Record(i);
        if (r.ItemIndex != position.Item || !r.IsItemPosition() || r.GetKind() == lkMultiRestMore) continue;
        if (r.GetKind() != lkMultiRest) return i;
        if (r.Count > position.Bar) continue;
        ri = i;
        if (r.Count == position.Bar) break;
    }
    return ri;
}

const TLayoutRecord* TStaffDrawInfo::RecordOfIndex(TStaffStartPosition position) const {
    int ri = RecordIndexOfIndex(position);
    return ri >= 0 ? &Record(ri) : nullptr;
}

int TStaffDrawInfo::XOfIndex(TStaffStartPosition position) const {
    int ri = RecordIndexOfIndex(position);
    if (ri >= 0) return XOfRecord(ri);
    int firstItem = GetFirstItemPosition();
    if (firstItem < 0 || position.Item < firstItem) return static_cast<int>(0x80000002u);
    return 0x7fffffff;
}

bool TStaffDrawInfo::TakesLabelFull() const {
    // A label is taken in full in the edit modes, or when the segment start and its first record
    // both have time 0.
    return ShowsHidden() || (RecordCount > 1 && Record(1).Time == 0 && Record(0).Time == 0);
}

// Adds up right edges from record 0 but tests only records after it. A rest continuation maps to
// the item after the rest. An x past every record gives the last item index.
int TStaffDrawInfo::ItemAtX(int x) const {
    int right = 0;
    for (int i = 0; i < RecordCount; ++i) {
        right += Record(i).Width;
        if (i == 0) continue;
        if (right >= x) {
            const TLayoutRecord& r = Record(i);
            if (r.GetKind() == lkMultiRestMore) return r.ItemIndex + 1;
            return r.ItemIndex;
        }
    }
    return GetLastItemIndex();
}

// The running time starts from the segment start's Time and adds the Time of each record that is
// not a copy, or that is a multi-rest. It is returned as it stands when the first record after the
// start whose right edge reaches x is met.
int TStaffDrawInfo::IndexAtX(int x) const {
    int t = RecordCount ? static_cast<int>(Record(0).Time) : 0;
    int right = 0;
    for (int i = 0; i < RecordCount; ++i) {
        const TLayoutRecord& r = Record(i);
        right += r.Width;
        if (i > 0 && right >= x) return t;
        if (i == 0 || !r.IsCopy() || r.GetKind() == lkMultiRest) t += static_cast<int>(r.Time);
    }
    return t;
}

// Finds the record whose span holds px. A hit on the segment start, a copy or a record that is not
// an item position returns false. A real item sets item. For a note, members are tested from last
// to first against their extents, relative to the head and the staff's Y. member stays -1 when
// none holds the point, yet the call still returns true.
bool TStaffDrawInfo::NoteAtPoint(int px, int py, int& item, int& member) {
    item = member = -1;
    if (px < 1) return false;
    int left = 0;
    for (int i = 0; i < RecordCount; ++i) {
        const TLayoutRecord& r = Record(i);
        if (left + r.Width < px) {
            left += r.Width;
            continue;
        }
        if (r.GetKind() == lkSegmentStart || r.IsCopy() || !r.IsItemPosition()) return false;
        item = r.ItemIndex;
        auto* note = qsm::AsSongNote(ItemOf(r));
        if (note && px >= left + GetHeadOffset(*this, r, *note)) {
            int hx = left + GetHeadOffset(*this, r, *note);
            for (int m = note->GetNoteCount() - 1; m >= 0; --m) {
                TMusicNote* n = note->GetNote(m);
                if (!n) continue;
                RECT rc;
                GetNoteExtent(*this, *n, rc);
                int rx = px - hx, ry = py - Y;
                if (rx >= rc.left && rx < rc.right && ry >= rc.top && ry < rc.bottom) {
                    member = m;
                    break;
                }
            }
        }
        return true;
    }
    return false;
}

// Takes the first non-zero bar number at or after the record. Without one, it takes the number
// that Index reports at the segment's first item.
int TStaffDrawInfo::BarNumberAt(int recordIndex) const {
    for (int i = std::max(recordIndex, 0); i < RecordCount; ++i)
        if (Record(i).GetKind() == lkBarLine && Record(i).Count) return Record(i).Count;
    TRelNtnIdx idx = Index;
    int item = GetFirstItemPosition();
    if (item >= 0 && Staff) idx.Seek(item);
    return idx.GetBarNumber(false);
}

// Example: with half-space 5, step -4 gives Y - 20. Without an owner every step gives Y.
int TStaffDrawInfo::StepToY(int step) const {
    return Y + (Owner ? Owner->GetHalfSpace() : 0) * step;
}

// Without fonts a staff space of 2 is assumed. Example: space 10 and y - Y = 25 give step 5.
int TStaffDrawInfo::YToStep(int y) const {
    int u = GetFonts() ? GetFonts()->StaffSpace : 2;
    return (y - Y) * 2 / u;
}

int TStaffDrawInfo::GetOuterLineStep(int dir) const {
    if (LineCount <= 0) return dir < 0 ? -999 : 999;
    // Example: 5 lines give -4 and 4; 4 lines give -2 and 4. A staff with no lines gives ±999.
    return dir < 0 ? -2 * ((LineCount - 1) / 2) : 2 * (LineCount / 2);
}

bool TStaffDrawInfo::IsBottomStaff() const {
    // Without an owner the staff counts as the bottom one.
    return !Owner || Slot == Owner->GetStaffCount() - 1;
}

int TStaffDrawInfo::GetColor() const {
    int c = Staff ? Staff->GetColor() : 0;
    // Only the seven staff colours map into the palette; other stored values draw as the default.
    if (c >= 1 && c <= 7) return c + 8;
    // Outside stored colours 1 to 7, the edit modes choose between 4 and 5 by whether the staff is
    // active, and other modes use 0.
    if (ShowsHidden()) return IsActive() ? 4 : 5;
    return 0;
}

int TStaffDrawInfo::GetHiddenColor() const {
    if (ShowsHidden()) return IsActive() ? 6 : 7;
    return 7;
}

int TStaffDrawInfo::GetItemColorIndex(const TNotatedItem* item, const TLayoutRecord& record) const {
    // Hidden records use the hidden colour before anything else. Item colours 1 to 7 map as staff
    // colours do, and other values fall back to the staff's colour.
    if (record.IsHidden()) return GetHiddenColor();
    int c = item ? item->GetColor() : 0;
    if (c >= 1 && c <= 7) return c + 8;
    return GetColor();
}

// Measures from record ri to the nearest bar line, or to a rest continuation when multiRestEnds,
// as a negative distance backward or a positive one forward. offsetMode below 0 ignores the bar
// line's own width. Mode 0 allows for repeat dots, and forward mode above 0 includes the bar
// line's width. stopAtSignatures ends the walk at a signature-like record.
int TStaffDrawInfo::GetDistanceToBarLine(int ri, int dir, int offsetMode, bool stopAtSignatures,
                                         bool multiRestEnds) {
    TMusicFonts* f = GetFonts();
    auto isBreak = [&](const TLayoutRecord& r) {
        return r.GetKind() == lkBarLine || (multiRestEnds && r.GetKind() == lkMultiRestMore);
    };
    int d = 0;
    if (dir < 0) {
        for (int i = ri - 1; i >= 0; --i) {
            TLayoutRecord& r = Record(i);
            d -= r.Width;
            if (isBreak(r)) {
                // Backward, the found bar line's width is added back, so the distance reaches its
                // right side. After an opening repeat, mode 0 also moves past the dots.
                if (offsetMode >= 0 && !r.IsHidden()) {
                    d += GetFitWidth(r);
                    auto* bar = qsm::AsBarLine(ItemOf(r));
                    if (offsetMode == 0 && bar && bar->IsRepeatOpen()) d -= f->GetRepeatDotsSpace();
                }
                return d;
            }
            // Stopping at a signature also reaches its right side.
            if (stopAtSignatures && r.IsSignatureLike()) return d + GetFitWidth(r);
            if (i == 0) return d;
        }
        return d;
    }
    for (int i = ri; i < RecordCount; ++i) {
        TLayoutRecord& r = Record(i);
        if (i > ri && isBreak(r)) {
            if (!r.IsHidden()) {
                auto* bar = qsm::AsBarLine(ItemOf(r));
                if (offsetMode == 0 && bar && bar->IsRepeatClose()) d += f->GetRepeatDotsSpace();
                if (offsetMode > 0) d += GetFitWidth(r);
            }
            return d;
        }
        if (i > ri && stopAtSignatures && r.IsSignatureLike()) return d;
        d += r.Width;
    }
    return d;
}

// Sums ri's width and the widths of following records of the same item, plus any that are not
// drawable outside the edit modes. Beyond 1.5 heads, that much is taken off. Example: head 12
// gives a limit of 18, so room 50 gives 32 and room 10 stays 10.
int TStaffDrawInfo::GetRoomAfter(int ri) {
    int room = 0;
    int item = Record(ri).ItemIndex;
    for (int i = ri; i < RecordCount; ++i) {
        const TLayoutRecord& r = Record(i);
        if (i > ri && r.ItemIndex != item && (ShowsHidden() || r.IsDrawable())) break;
        room += r.Width;
    }
    int limit = 3 * GetFonts()->GetGlyphWidth(glFilledHead) / 2;
    return room > limit ? room - limit : room;
}

// Forward, this sums widths up to the next drawable record. Backward, it sums widths back to the
// previous drawable record and is non-zero only when that record is a bar break, whose fit width
// is added back.
int TStaffDrawInfo::GetDistanceToDrawable(int ri, int dir) {
    if (dir > 0) {
        int d = 0;
        for (int i = ri; i < RecordCount; ++i) {
            if (i > ri && Record(i).IsDrawable()) return d;
            d += Record(i).Width;
        }
        return d;
    }
    int d = 0;
    for (int i = ri - 1; i >= 0; --i) {
        TLayoutRecord& r = Record(i);
        d -= r.Width;
        if (r.IsDrawable()) {
            if (r.IsBarBreak()) return d + GetFitWidth(r);
            return 0;
        }
    }
    return 0;
}

// Room to the left of a note's head, back to a matching note found by StepToMatchInSection. It
// returns true only on reaching that note's record as a song note, and then room ends at that
// note's right side. The walk passes over gaps, bar starts, signatures, bar lines and endings.
// When no match is reached, room is at least one head and the call returns false.
bool TStaffDrawInfo::GetNoteRoomLeft(int ri, int pos, int accidental, int& room) {
    TMusicFonts* f = GetFonts();
    auto* note = qsm::AsSongNote(ItemOf(Record(ri)));
    room = note ? GetHeadOffset(*this, Record(ri), *note) : 0;
    TSimpleNtnIdx partner(Staff, Record(ri).ItemIndex);
    bool found = partner.StepToMatchInSection(pos, accidental, !ShowsHidden(), -1);
    if (found) {
        for (int i = ri - 1; i >= 0; --i) {
            TLayoutRecord& r = Record(i);
            room += r.Width;
            if (r.GetKind() == lkSegmentStart) break;
            if (r.ItemIndex <= partner.GetIndex()) {
                TNotatedItem* it = ItemOf(r);
                if (it && it->IsSongNote()) {
                    // The room is measured from the right side of the item, so its measured width
                    // is taken back off.
                    room -= it->Measure(*this, r);
                    if (r.ItemIndex == partner.GetIndex()) return true;
                } else if (partner.GetItem()) {
                    room -= partner.GetItem()->Measure(*this, r);
                }
                break;
            }
            int k = r.GetKind();
            bool passable = k == lkGap || k == lkBarStart || k == lkClef || k == lkKey || k == lkTimeSig ||
                            k == lkBarLine;
            if (!passable && k != lkEnding) break;
        }
    }
    room = std::max(room, f->GetGlyphWidth(glFilledHead));
    return false;
}

namespace {

// The member at the position that a tie of a note with the accidental goes to: the first there, but of a
// cluster's two notes on one position and stem side the one with that accidental (5 matches any).
const TMusicNote* TiePartnerAt(const TNotatedItem& item, int pos, int accidental) {
    const TMusicNote* first = item.FindNoteAtStaffPos(pos);
    for (int i = 0; first && i < item.GetNoteCount(); ++i) {
        const TMusicNote* m = item.GetNote(i);
        if (m->SharesPositionAndStemSide(*first) &&
            (accidental == acNone || m->GetAccidental() == acNone || m->GetAccidental() == accidental))
            return m;
    }
    return first;
}

}  // namespace

// Room to the right of a note, out to a matching note found forward, starting with the record's
// width beyond what its item measures. It returns true only when the matching note's record is
// reached before the segment's last record. The room then reaches that note's head and, for the
// member the tie goes to, 7/8 of a head per head column: a 12-wide head in column 2 adds 20.
bool TStaffDrawInfo::GetNoteRoomRight(int ri, int pos, int accidental, int& room) {
    TLayoutRecord& self = Record(ri);
    TNotatedItem* it = ItemOf(self);
    room = self.Width - (it ? it->Measure(*this, self) : 0);
    if (ri >= RecordCount - 1) return false;
    TSimpleNtnIdx partner(Staff, self.ItemIndex);
    if (!partner.StepToMatchInSection(pos, accidental, !ShowsHidden(), 1)) return false;
    for (int i = ri + 1; i < RecordCount - 1; ++i) {
        TLayoutRecord& r = Record(i);
        room += r.Width;
        if (r.ItemIndex >= partner.GetIndex()) {
            room -= r.Width;
            auto* p = qsm::AsSongNote(ItemOf(r));
            if (p && r.ItemIndex == partner.GetIndex()) {
                room += GetHeadOffset(*this, r, *p);
                if (const TMusicNote* m = TiePartnerAt(*p, pos, accidental))
                    room += 7 * HeadWidth(*this, *m) / 8 * m->GetHeadColumn();
                return true;
            }
            return false;
        }
    }
    return false;
}

// Searches the segment's records backward for a clef. Failing that, it looks on the staff before
// the segment's first item, and it returns def when no clef is found.
int TStaffDrawInfo::GetClefTypeBefore(int ri, int def) {
    for (int i = ri - 1; i >= 0; --i)
        if (Record(i).GetKind() == lkClef)
            if (auto* c = qsm::AsClef(ItemOf(Record(i)))) return c->GetClefType();
    int first = GetFirstItemPosition();
    if (Staff && first > 0) {
        int found = Staff->FindItemOfType(first - 1, ntClef, -1);
        if (found >= 0)
            if (auto* c = qsm::AsClef(Staff->GetItem(found))) return c->GetClefType();
    }
    return def;
}

// Offset from record ri to where an expression sits for alignment 0, 1 or 2. The walk goes
// forward. A bar line gives half its width. A whole-bar rest or rest continuation gives the
// midpoint of the space between drawables, shifted by half a whole rest for alignments 0 and 2. A
// multi-rest gives half its room for alignment 1. A note gives its head, plus half its width or
// all of it.
int TStaffDrawInfo::GetExpressionOffset(int alignment, int ri) {
    // At the last record the offset is 0.
    if (ri >= RecordCount - 1) return 0;
    TMusicFonts* f = GetFonts();
    int d = 0;
    for (int i = ri; i < RecordCount; ++i) {
        TLayoutRecord& r = Record(i);
        TNotatedItem* it = ItemOf(r);
        if (r.GetKind() == lkBarLine) return d + (it ? it->Measure(*this, r) / 2 : 0);
        auto* rest = qsm::AsRestNote(it);
        if (!ShowsHidden() && (r.GetKind() == lkMultiRestMore || (rest && rest->HasBarLength()))) {
            int a = GetDistanceToDrawable(i, -1), b = GetDistanceToDrawable(i, 1);
            d += (a + b) / 2;
            int h = f->GetGlyphWidth(glWholeRest) / 2;
            return d + (alignment == 0 ? -h : (alignment == 2 ? h : 0));
        }
        if (r.GetKind() == lkMultiRest) {
            if (alignment == 1 && !ShowsHidden()) d += GetRoomAfter(i) / 2;
            return d;
        }
        if (auto* n = qsm::AsSongNote(it)) {
            d += GetHeadOffset(*this, r, *n);
            if (alignment != 0) {
                // A rest's glyph is found by offsetting glWholeRest by its duration clamped to
                // 0..6. A chord is as wide as its head times its columns.
                int w = rest ? f->GetGlyphWidth(glWholeRest + std::clamp(rest->GetDur(), 0, 6))
                             : (n->HasNotes() && n->GetType() != ntRestChord
                                    ? HeadWidth(*this, *static_cast<TMusicNote*>(n)) *
                                          std::max<int>(r.ChordLayout, 1)
                                    : f->GetGlyphWidth(glFilledHead));
                d += alignment == 1 ? w / 2 : w;
            }
            return d;
        }
        d += r.Width;
    }
    return d;
}

// Sums widths from ri up to the next note or grace note that is not a copy, or to the segment end
// when there is none.
int TStaffDrawInfo::GetDistanceToNextNote(int ri) {
    int d = 0;
    for (int i = ri; i < RecordCount; ++i) {
        const TLayoutRecord& r = Record(i);
        if (i > ri && (r.GetKind() == lkNote || r.GetKind() == lkGrace) && !r.IsCopy()) return d;
        d += r.Width;
    }
    return d;
}
