// The simple, relative and neighbourhood notation indexes.
#include "score/notation_index.h"

#include <algorithm>
#include <vector>

#include "score/expression_items.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "score/song_note.h"
#include "score/structure_items.h"

namespace {

// Returns a typed view of the item: null for a null item or a different type. Each Get accessor
// below is therefore null unless the cursor sits on that exact type.
template <class T>
T* ItemIf(TNotatedItem* item, int type) {
    return item && item->GetType() == type ? static_cast<T*>(item) : nullptr;
}

// First or middle: more members of the group follow.
bool IsGroupOpenState(int s) {
    return s == gsFirst || s == gsMiddle;
}

// Middle or end: earlier members come before.
bool IsGroupContinuedState(int s) {
    return s == gsMiddle || s == gsEnd;
}

// Any stem sign that is not positive counts as -1.
int StemSign(const TSongNote& note) {
    return note.GetStemDirSign() > 0 ? 1 : -1;
}

}  // namespace

// Gives the ticks of the part of a split chord that sounds on past the chord. A rest chord answers
// with its pitched part's ticks, or 0 without one. A chord takes the end head on the other side
// from its own stem: the first head when the last head's stem sign matches the chord's, otherwise
// the last. Any other type, or a chord missing a head, gives 0.
int OpenChordTicks(const TSongNote& note) {
    if (note.GetType() == ntRestChord) {
        const TMusicNote* part = static_cast<const TRestChord&>(note).GetPart();
        return part ? part->GetNominalTicks() : 0;
    }
    if (note.GetType() != ntChord) return 0;
    auto& chord = const_cast<TChordData&>(static_cast<const TChordData&>(note));
    TMusicNote* first = chord.GetFirstNote();
    TMusicNote* last = chord.GetLastNote();
    if (!first || !last) return 0;
    const TMusicNote* other = StemSign(*last) == StemSign(chord) ? first : last;
    return other->GetNominalTicks();
}

// ---------------------------------------------------------------------------------------------------------
// TSimpleNtnIdx

TSimpleNtnIdx::TSimpleNtnIdx(TMusicStaff* staff) {
    SetStaff(staff);
}

TSimpleNtnIdx::TSimpleNtnIdx(TMusicStaff* staff, int index) {
    SetStaff(staff);
    // The qualified call runs this class's clamping Seek.
    TSimpleNtnIdx::Seek(index);
}

// Changing the staff always puts the cursor back on item 0. Current may be null, which every
// accessor checks.
void TSimpleNtnIdx::SetStaff(TMusicStaff* staff) {
    Staff = staff;
    Index = 0;
    Current = ItemAt(0);
}

void TSimpleNtnIdx::Reset() {
    SetStaff(Staff);
}

void TSimpleNtnIdx::Seek(int i) {
    const int last = LastIndex();
    // An empty staff has no valid index, so the cursor parks at 0 with no current item.
    if (last < 0) {
        Index = 0;
        Current = nullptr;
        return;
    }
    // Requests out of range land on the first or last item.
    Index = std::clamp(i, 0, last);
    Current = ItemAt(Index);
}

TNotatedItem* TSimpleNtnIdx::Next() {
    return StepOn();
}

TNotatedItem* TSimpleNtnIdx::Prev() {
    --Index;
    Current = ItemAt(Index);
    return Current;
}

// Reloads the current item after the staff has changed but keeps the index. Seek clamps the index
// if the staff got shorter.
void TSimpleNtnIdx::Refresh() {
    const int index = Index;
    Reset();
    Seek(index);
}

TClefData* TSimpleNtnIdx::GetClef() const {
    return ItemIf<TClefData>(Current, ntClef);
}
TKeyData* TSimpleNtnIdx::GetKey() const {
    return ItemIf<TKeyData>(Current, ntKey);
}
TBarLineData* TSimpleNtnIdx::GetBarLine() const {
    return ItemIf<TBarLineData>(Current, ntBarLine);
}
TSpecialEnding* TSimpleNtnIdx::GetSpecialEnding() const {
    return ItemIf<TSpecialEnding>(Current, ntSpecialEnding);
}
TPatchData* TSimpleNtnIdx::GetPatch() const {
    return ItemIf<TPatchData>(Current, ntPatch);
}
TTimeSignatureData* TSimpleNtnIdx::GetTimeSignatureItem() const {
    return ItemIf<TTimeSignatureData>(Current, ntTimeSignature);
}
TTempoData* TSimpleNtnIdx::GetTempo() const {
    return ItemIf<TTempoData>(Current, ntTempo);
}
TDynamicLevelData* TSimpleNtnIdx::GetDynamic() const {
    return ItemIf<TDynamicLevelData>(Current, ntDynamic);
}
TMusicNote* TSimpleNtnIdx::GetMusicNote() const {
    return ItemIf<TMusicNote>(Current, ntNote);
}
TRestNote* TSimpleNtnIdx::GetRestNote() const {
    return ItemIf<TRestNote>(Current, ntRest);
}
TChordData* TSimpleNtnIdx::GetChord() const {
    return ItemIf<TChordData>(Current, ntChord);
}
TSustainPedal* TSimpleNtnIdx::GetSustainPedal() const {
    return ItemIf<TSustainPedal>(Current, ntSustainPedal);
}
TFlowDirection* TSimpleNtnIdx::GetFlowDirection() const {
    return ItemIf<TFlowDirection>(Current, ntFlowDirection);
}
TGenericControl* TSimpleNtnIdx::GetGenericControl() const {
    return ItemIf<TGenericControl>(Current, ntGenericControl);
}
TTempoVariance* TSimpleNtnIdx::GetTempoVariance() const {
    return ItemIf<TTempoVariance>(Current, ntTempoVariance);
}
TDynamicVariance* TSimpleNtnIdx::GetDynamicVariance() const {
    return ItemIf<TDynamicVariance>(Current, ntDynamicVariance);
}
TTextExpression* TSimpleNtnIdx::GetTextExpression() const {
    return ItemIf<TTextExpression>(Current, ntTextExpression);
}
TRestChord* TSimpleNtnIdx::GetRestChord() const {
    return ItemIf<TRestChord>(Current, ntRestChord);
}
TChordName* TSimpleNtnIdx::GetChordName() const {
    return ItemIf<TChordName>(Current, ntChordName);
}
TStaffSpacer* TSimpleNtnIdx::GetStaffSpacer() const {
    return ItemIf<TStaffSpacer>(Current, ntStaffSpacer);
}
TMultiMeasureRest* TSimpleNtnIdx::GetMultiMeasureRest() const {
    return ItemIf<TMultiMeasureRest>(Current, ntMultiMeasureRest);
}
TStaffSizer* TSimpleNtnIdx::GetStaffSizer() const {
    return ItemIf<TStaffSizer>(Current, ntStaffSizer);
}

// Chords come back through the TMusicNote interface, like single notes.
TMusicNote* TSimpleNtnIdx::GetNoteOrChord() const {
    const int t = GetItemType();
    return t == ntNote || t == ntChord ? static_cast<TMusicNote*>(Current) : nullptr;
}

TRestNote* TSimpleNtnIdx::GetRestOrRestChord() const {
    const int t = GetItemType();
    return t == ntRest || t == ntRestChord ? static_cast<TRestNote*>(Current) : nullptr;
}

// A rest chord gives its pitched part; plain rests and other items give null.
TMusicNote* TSimpleNtnIdx::GetPitchedPart() const {
    if (TMusicNote* n = GetNoteOrChord()) return n;
    if (TRestChord* rc = GetRestChord()) return rc->GetPart();
    return nullptr;
}

TNtnGeneralExpression* TSimpleNtnIdx::GetExpression() const {
    return Current && Current->IsExpression() ? static_cast<TNtnGeneralExpression*>(Current) : nullptr;
}

// Tempo variances above tvFermata are the gradual ones. IsGradualTempoVariance uses the same
// threshold.
TTempoVariance* TSimpleNtnIdx::GetGradualTempoVariance() const {
    TTempoVariance* v = GetTempoVariance();
    return v && v->GetStyle() > tvFermata ? v : nullptr;
}

TSpecialEnding* TSimpleNtnIdx::GetNumberedSpecialEnding() const {
    TSpecialEnding* e = GetSpecialEnding();
    return e && e->GetEndings() != 0 ? e : nullptr;
}

// A multi-measure rest counts as a bar boundary as well as a bar line.
bool TSimpleNtnIdx::IsBarBoundary() const {
    const int t = GetItemType();
    return t == ntBarLine || t == ntMultiMeasureRest;
}

bool TSimpleNtnIdx::IsDurational() const {
    const int t = GetItemType();
    return t == ntNote || t == ntRest || t == ntChord || t == ntRestChord || t == ntMultiMeasureRest;
}

bool TSimpleNtnIdx::IsNoteItem(bool allowRests) const {
    if (!GetSongNote()) return false;
    return allowRests || !Current->IsRest();
}

// A song note gives its own hairpin and a dynamic variance its hairpin kind; any other item gives
// 0.
int TSimpleNtnIdx::GetHairpin() const {
    if (const TSongNote* n = GetSongNote()) return n->GetHairpin();
    if (const TDynamicVariance* v = GetDynamicVariance()) return v->GetHairpinKind();
    return 0;
}

bool TSimpleNtnIdx::IsInAnyGroup() const {
    const TSongNote* n = GetSongNote();
    return n && (n->GetBeamState() != gsNone || n->GetTripletState() != gsNone);
}

// g selects the group kind for GetGroupState. In this file, group 0 is followed through beam
// states and group 1 through triplet states.
bool TSimpleNtnIdx::IsInGroup(int g) const {
    return IsInAnyGroup() && GetSongNote()->GetGroupState(g) != gsNone;
}

bool TSimpleNtnIdx::IsInGroupWithGrace(bool grace, int g) const {
    return IsInGroup(g) && GetSongNote()->IsGrace() == grace;
}

bool TSimpleNtnIdx::IsGroupStateWith(bool grace, int g, int state) const {
    return IsInGroupWithGrace(grace, g) && GetSongNote()->GetGroupState(g) == state;
}

bool TSimpleNtnIdx::IsGroupOpenAny() const {
    const TSongNote* n = GetSongNote();
    return n && (IsGroupOpenState(n->GetBeamState()) || IsGroupOpenState(n->GetTripletState()));
}

bool TSimpleNtnIdx::IsGroupContinuedAny() const {
    const TSongNote* n = GetSongNote();
    return n && (IsGroupContinuedState(n->GetBeamState()) || IsGroupContinuedState(n->GetTripletState()));
}

bool TSimpleNtnIdx::IsGroupOpen(int g) const {
    const TSongNote* n = GetSongNote();
    return n && IsGroupOpenState(n->GetGroupState(g));
}

bool TSimpleNtnIdx::IsGroupContinued(int g) const {
    const TSongNote* n = GetSongNote();
    return n && IsGroupContinuedState(n->GetGroupState(g));
}

// Decides whether an item may stand inside a group being walked. Key, bar line, special ending,
// time signature and flow direction items end a group; other non-note items do not. A normal note
// ends a grace group, but a grace note does not end a normal group. Triplets (g 1), rests and rest
// chords always fit; any other note needs at least one flag to sit in a beam.
bool TSimpleNtnIdx::ItemCanJoinGroup(const TNotatedItem& item, int type, bool grace, int g) {
    switch (type) {
        case ntKey:
        case ntBarLine:
        case ntSpecialEnding:
        case ntTimeSignature:
        case ntFlowDirection:
            return false;
        default:
            break;
    }
    if (!IsSongNoteType(type)) return true;
    const auto* n = static_cast<const TSongNote*>(&item);
    if (n->IsGrace() != grace) return !grace;
    if (g == 1 || type == ntRest || type == ntRestChord) return true;
    return static_cast<const TMusicNote*>(n)->GetFlagCount() >= 1;
}

// A normal note answers from its own triplet state. A grace note or non-note item looks back, on a
// copy of the cursor, for the nearest normal note. It counts as in a triplet when that note's
// triplet is open (first or middle). With no normal note before it, the answer is false.
bool TSimpleNtnIdx::IsInTriplet() const {
    const TSongNote* n = GetSongNote();
    if (n && !n->IsGrace()) return IsInGroup(1);
    TSimpleNtnIdx c(*this);
    while (c.CanStep(-1)) {
        c.Step(-1);
        const TSongNote* before = c.GetSongNote();
        if (before && !before->IsGrace()) return IsGroupOpenState(before->GetTripletState());
    }
    return false;
}

bool TSimpleNtnIdx::IsHairpinContinued(int hairpin) const {
    const int t = GetItemType();
    // An empty position or any dynamic item breaks the hairpin. Other non-note items carry it
    // through, and a note keeps it only with the same hairpin value.
    if (t == -1 || t == ntDynamic || t == ntDynamicVariance) return false;
    const TSongNote* n = GetSongNote();
    return !n || n->GetHairpin() == hairpin;
}

// Finds which stem of a split chord the current note hangs from, as +1 or -1, or 0 for none. Two
// searches run in turn: one through the note's own beam group, then one back through the bar for a
// split chord whose open part is still sounding.
int TSimpleNtnIdx::GetSplitStemDirection() const {
    const TSongNote* note = GetSongNote();
    if (!note) return 0;
    const bool grace = note->IsGrace();
    if (note->GetBeamState() != gsNone) {
        TSimpleNtnIdx c(*this);
        // From inside a group, the copy first goes back to the group's first note so the whole
        // group is searched. The first same-grace note with split stems gives the answer. The
        // group's end note, or an item that cannot join, ends this search.
        if (IsGroupContinuedState(note->GetBeamState())) c.StepToGroupEnd(grace, 0, -1);
        for (;;) {
            const TSongNote* n = c.GetSongNote();
            if (n && n->IsGrace() == grace) {
                if (n->HasSplitStems()) return StemSign(*n);
                if (n->GetBeamState() == gsEnd) break;
            }
            if (!c.CanStep(1)) break;
            c.Step(1);
            if (!c.CanJoinGroup(grace, 0)) break;
        }
    }
    // Walks back, summing the nominal ticks of same-grace notes, counting both the current note
    // and the chord. Example: a 480-tick chord whose open part lasts 960, then this note of 480,
    // gives a sum of 960. That does not exceed 960, so the chord's stem sign is the answer. One
    // more 480 note would give 1440 and an answer of 0.
    TSimpleNtnIdx c(*this);
    int sum = 0;
    for (;;) {
        if (c.GetBarLine()) return 0;
        if (const TSongNote* n = c.GetSongNote()) {
            if (n->IsGrace() == grace) {
                sum += n->GetNominalTicks();
                if (n->HasSplitStems() && n->HasSplitDurations()) {
                    return OpenChordTicks(*n) >= sum ? StemSign(*n) : 0;
                }
            } else if (grace) {
                return 0;  // a normal note before a grace note ends the search
            }
        }
        // The walk ends at index 1 without looking at item 0.
        if (c.GetIndex() <= 1) return 0;
        c.Step(-1);
    }
}

// Runs GetSplitStemDirection's two searches for each song note in [first, last] and calls
// visit(index, direction) in index order. It needs only linear passes over the surrounding bars
// instead of one walk per note.
void TSimpleNtnIdx::ForEachSplitStemDirection(TMusicStaff* staff, int first, int last,
                                              const std::function<void(int, int)>& visit) {
    if (!staff) return;
    const int lastIndex = staff->GetItemCount() - 1;
    // The range is clamped to the staff, and an empty or inverted range visits nothing.
    first = std::max(first, 0);
    last = std::min(last, lastIndex);
    if (first > last) return;
    // Bar lines end every walk of the single-note form: start at the one before first and end at the one
    // after last (or at the ends of the staff).
    int from = first;
    while (from > 0 && staff->GetItem(from)->GetType() != ntBarLine)
        --from;
    int end = last + 1;
    while (end < lastIndex && staff->GetItem(end)->GetType() != ntBarLine)
        ++end;
    end = std::min(end, lastIndex);

    // Only notes with split stems give a direction. Most bars have none: then every answer is 0, and
    // the walks below are not needed.
    bool anySplit = false;
    for (int k = from; k <= end && !anySplit; ++k) {
        const TNotatedItem* item = staff->GetItem(k);
        anySplit = item->IsSongNote() && static_cast<const TSongNote*>(item)->HasSplitStems();
    }
    if (!anySplit) {
        for (int k = first; k <= last; ++k) {
            if (staff->GetItem(k)->IsSongNote()) visit(k, 0);
        }
        return;
    }

    TSimpleNtnIdx c(staff, from);
    auto sameGrace = [&](int g) -> const TSongNote* {
        const TSongNote* n = c.GetSongNote();
        return n && n->IsGrace() == (g == 1) ? n : nullptr;
    };
    // forward[g][k - from]: what the search forward through a beam group of grace kind g (0 normal, 1
    // grace) answers when it starts at item k.
    const size_t span = static_cast<size_t>(end - from + 1);
    // Filled from the end backward, so each entry can copy the next item's answer. A split-stem
    // note answers with its own sign. Any other item takes the answer at k + 1 when that item can
    // join the group. That hand-off is skipped when the item is a group's end note or the last
    // item scanned, and the answer stays 0.
    std::vector<int> forward[2] = {std::vector<int>(span, 0), std::vector<int>(span, 0)};
    for (int k = end; k >= from; --k) {
        c.Seek(k);
        for (int g = 0; g < 2; ++g) {
            int answer = 0;
            const TSongNote* n = sameGrace(g);
            if (n && n->HasSplitStems()) {
                answer = StemSign(*n);
            } else if (!(n && n->GetBeamState() == gsEnd) && k < end) {
                c.Seek(k + 1);
                if (c.CanJoinGroup(g == 1, 0)) answer = forward[g][static_cast<size_t>(k + 1 - from)];
                c.Seek(k);
            }
            forward[g][static_cast<size_t>(k - from)] = answer;
        }
    }

    // Per grace kind: where the walk back to a group's first note stops; the chord with split stems and
    // durations that the walk back through the bar meets (-1: none, the answer is 0), and the ticks of the
    // notes of that kind from it on.
    int groupStart[2] = {from, from};
    int chord[2] = {-1, -1};
    int ticks[2] = {0, 0};
    // A single forward pass keeps, for each grace kind, what the single form's backward walk would
    // meet starting from k.
    for (int k = from; k <= last; ++k) {
        c.Seek(k);
        for (int g = 0; g < 2; ++g) {
            const TSongNote* n = sameGrace(g);
            // A new group starts at the scan's first item, at any item that cannot join, or at a
            // note marked gsFirst.
            if (k == from || !c.CanJoinGroup(g == 1, 0) || (n && n->GetBeamState() == gsFirst))
                groupStart[g] = k;
            bool stop = false;
            if (c.GetBarLine()) {
                chord[g] = -1;
                stop = true;
            } else if (n) {
                ticks[g] += n->GetNominalTicks();
                if (n->HasSplitStems() && n->HasSplitDurations()) {
                    chord[g] = k;
                    // A split chord restarts the count at its own ticks, since the walk back sums
                    // from the chord up to the note.
                    ticks[g] = n->GetNominalTicks();
                    stop = true;
                }
            } else if (g == 1 && c.GetSongNote()) {
                chord[g] = -1;  // a normal note before a grace note
                stop = true;
            }
            // Matches the single form's stop at index 1: unless a chord was found at k itself,
            // none is in reach.
            if (!stop && k <= 1) chord[g] = -1;
        }
        const TSongNote* note = c.GetSongNote();
        // Items before first only build up the state, and non-note items are never visited.
        if (!note || k < first) continue;
        const int g = note->IsGrace() ? 1 : 0;
        int dir = 0;
        if (note->GetBeamState() != gsNone) {
            // A continued beam note takes the answer stored for its group's first item, just as
            // the single form walks back to the group's start.
            const int start = IsGroupContinuedState(note->GetBeamState()) ? groupStart[g] : k;
            dir = forward[g][static_cast<size_t>(start - from)];
        }
        if (dir == 0 && chord[g] >= 0) {
            const auto* split = static_cast<const TSongNote*>(staff->GetItem(chord[g]));
            dir = OpenChordTicks(*split) >= ticks[g] ? StemSign(*split) : 0;
        }
        visit(k, dir);
    }
}

// Steps at least once and stops on the first item that passes the test. If the staff ends first,
// it returns false with the cursor on the last item reached.
template <class Test>
bool TSimpleNtnIdx::StepUntil(int dir, Test test) {
    while (CanStep(dir)) {
        Step(dir);
        if (test()) return true;
    }
    return false;
}

bool TSimpleNtnIdx::StepToKind(int type, int dir) {
    return StepUntil(dir, [&] { return GetItemType() == type; });
}

bool TSimpleNtnIdx::StepToSongNote(int dir) {
    return StepUntil(dir, [&] { return GetSongNote() != nullptr; });
}

bool TSimpleNtnIdx::StepToBarBoundary(int dir) {
    return StepUntil(dir, [&] { return IsBarBoundary(); });
}

bool TSimpleNtnIdx::StepToDurational(int dir) {
    return StepUntil(dir, [&] { return IsDurational(); });
}

bool TSimpleNtnIdx::StepToDynamic(int dir) {
    return StepUntil(dir, [&] { return GetDynamic() || GetDynamicVariance(); });
}

bool TSimpleNtnIdx::StepToSongNoteWithGrace(bool grace, int dir) {
    return StepUntil(dir, [&] {
        const TSongNote* n = GetSongNote();
        return n && n->IsGrace() == grace;
    });
}

bool TSimpleNtnIdx::StepToNoteWithHeads(int dir) {
    return StepUntil(dir, [&] { return Current && Current->HasNotes(); });
}

bool TSimpleNtnIdx::StepToNoteAtStaffPos(int pos, int dir) {
    return StepUntil(dir, [&] { return GetSongNote() && Current->FindNoteAtStaffPos(pos) != nullptr; });
}

bool TSimpleNtnIdx::StepToGroupedNote(bool grace, int g, int dir) {
    return StepUntil(dir, [&] { return IsInGroupWithGrace(grace, g); });
}

bool TSimpleNtnIdx::StepToGroupState(int state, int dir) {
    return StepUntil(dir, [&] {
        const TSongNote* n = GetSongNote();
        return n && (n->GetBeamState() == state || n->GetTripletState() == state);
    });
}

bool TSimpleNtnIdx::StepToGroupNoteWithState(bool grace, int g, int state, int dir) {
    return StepUntil(dir, [&] { return IsGroupStateWith(grace, g, state); });
}

void TSimpleNtnIdx::StepToGroupEnd(bool grace, int g, int dir) {
    // The group's end state is gsEnd going forward and gsFirst going back.
    const int end = dir > 0 ? gsEnd : gsFirst;
    // Checks the current item first. The walk stops at a same-grace note in that end state, on the
    // first item that cannot join, or at the end of the staff.
    while (CanJoinGroup(grace, g)) {
        const TSongNote* n = GetSongNote();
        if (n && n->IsGrace() == grace && n->GetGroupState(g) == end) return;
        if (!CanStep(dir)) return;
        Step(dir);
    }
}

void TSimpleNtnIdx::StepToGroupEndOfCurrent(int g, int dir) {
    const TSongNote* n = GetSongNote();
    // Does nothing unless the current note belongs to group g, and it uses the note's own grace
    // kind.
    if (n && n->GetGroupState(g) != gsNone) StepToGroupEnd(n->IsGrace(), g, dir);
}

bool TSimpleNtnIdx::StepToSongNoteInSection(int dir) {
    while (CanStep(dir)) {
        Step(dir);
        if (GetSongNote()) return true;
        // Special endings and flow directions bound a section in both directions. Going back, any
        // bar line other than a single one does too. Each of these returns false with the cursor
        // left on it.
        if (GetSpecialEnding() || GetFlowDirection()) return false;
        if (dir < 0 && GetBarLine() && GetBarLine()->GetStyle() != bsSingle) return false;
    }
    return false;
}

bool TSimpleNtnIdx::StepToNoteInSection(int dir) {
    while (StepToSongNoteInSection(dir)) {
        // Song notes without heads are passed over.
        if (Current->HasNotes()) return true;
    }
    return false;
}

// Looks, within the section, for the note that FindTiedNote matches at pos with the given
// accidental. The search fails at a clef, a repeat-close bar line, a later special ending or a
// staff gap. Before failing, a coda mark moves the cursor one item back, and a D.C. or D.S. al
// coda mark moves it one item forward.
bool TSimpleNtnIdx::StepToMatchInSection(int pos, int accidental, bool stopAtHidden, int dir) {
    while (CanStep(dir)) {
        Step(dir);
        if (GetSongNote()) {
            // The partner of a tie's start lies ahead and ends the tie; the partner of its end lies behind
            // and carries the tie.
            if (Current->FindTiedNote(pos, dir > 0, accidental, stopAtHidden)) return true;
            continue;
        }
        switch (GetItemType()) {
            case ntClef:
                return false;
            case ntBarLine: {
                const int style = GetBarLine()->GetStyle();
                if (style == bsLocalRepeatClose || style == bsMasterRepeatClose) return false;
                break;
            }
            case ntSpecialEnding:
                if (GetSpecialEnding()->IsLaterEnding()) return false;
                break;
            case ntStaffSizer:
                if (GetStaffSizer()->IsGap()) return false;
                break;
            case ntFlowDirection: {
                const int style = GetFlowDirection()->GetStyle();
                if (style == fsCoda) {
                    if (CanStep(-1)) Step(-1);
                    return false;
                }
                if (style == fsDCalCoda || style == fsDSalCoda) {
                    if (CanStep(1)) Step(1);
                    return false;
                }
                break;
            }
            default:
                break;
        }
    }
    return false;
}

// Walks to the note where the current note's slur ends (forward) or starts (back) and returns true
// there, testing the start note itself first. A normal slur passes over grace notes and ends at
// the first normal note without naSlur going forward, or not slur-continued going back. A grace
// slur ends at the first normal note. It also ends at any grace note going back, or at a grace
// note without naSlur going forward.
bool TSimpleNtnIdx::StepToSlurEnd(int dir) {
    const TSongNote* start = GetSongNote();
    if (!start) return false;
    const bool grace = start->IsGrace();
    for (;;) {
        if (const TSongNote* n = GetSongNote()) {
            if (grace) {
                if (!n->IsGrace()) return true;
                if (dir < 0 || !n->HasAttribute(naSlur)) return true;
            } else if (!n->IsGrace()) {
                const bool goesOn = dir > 0 ? n->HasAttribute(naSlur) : n->IsSlurContinued();
                if (!goesOn) return true;
            }
        } else {
            // Going back, clefs, keys, time signatures, bar lines and special endings fail the
            // walk. Going forward, only repeat-close bar lines and later endings fail it, or any
            // ending for a grace slur. Staff gaps fail it in both directions.
            switch (GetItemType()) {
                case ntClef:
                case ntKey:
                case ntTimeSignature:
                    if (dir < 0) return false;
                    break;
                case ntBarLine: {
                    const int style = GetBarLine()->GetStyle();
                    if (dir < 0 || style == bsLocalRepeatClose || style == bsMasterRepeatClose) return false;
                    break;
                }
                case ntSpecialEnding:
                    if (dir < 0 || grace || GetSpecialEnding()->IsLaterEnding()) return false;
                    break;
                case ntStaffSizer:
                    if (GetStaffSizer()->IsGap()) return false;
                    break;
                default:
                    break;
            }
        }
        if (!CanStep(dir)) return false;
        Step(dir);
    }
}

// ---------------------------------------------------------------------------------------------------------
// TRelNtnIdx

TRelNtnIdx::TRelNtnIdx(TMusicStaff* staff) : TSimpleNtnIdx(staff) {}

// The base constructor leaves the cursor on item 0. This class's Seek then walks to index so that
// the running totals get built up.
TRelNtnIdx::TRelNtnIdx(TMusicStaff* staff, int index) : TSimpleNtnIdx(staff) {
    TRelNtnIdx::Seek(index);
}

// Time, BarCount, ExcludedBars, Syllables and the bar inside a multi-measure rest all start from
// zero at item 0.
void TRelNtnIdx::Reset() {
    TSimpleNtnIdx::Reset();
    Time = 0;
    BarCount = 0;
    ExcludedBars = 0;
    Syllables = 0;
    BarInRest = 0;
}

int TRelNtnIdx::RestBarLength() const {
    const TMultiMeasureRest* rest = GetMultiMeasureRest();
    return rest ? rest->GetBarLength() : 0;
}

// Undoes the bars stepped into a multi-measure rest, so the totals again describe the rest's
// start. For example, BarInRest 2 with a bar length of 1920 takes 3840 off Time and 2 off
// BarCount.
void TRelNtnIdx::LeaveMultiRestBar() {
    if (BarInRest == 0) return;
    Time -= BarInRest * RestBarLength();
    BarCount = static_cast<uint16_t>(BarCount - BarInRest);
    BarInRest = 0;
}

// The totals cover the items before Index, so stepping on adds the item being left. A bar line not
// flagged computed adds a bar, plus an excluded bar when GetXBarCnt is set. A multi-measure rest
// adds GetNumBars() - 1 bars, and a lyric-taking note adds a syllable. The item's duration adds to
// Time.
TNotatedItem* TRelNtnIdx::Next() {
    LeaveMultiRestBar();
    if (const TNotatedItem* x = Current) {
        if (const TBarLineData* bar = GetBarLine(); bar && !bar->GetComputedFlag()) {
            ++BarCount;
            if (bar->GetXBarCnt()) ++ExcludedBars;
        }
        if (const TMultiMeasureRest* rest = GetMultiMeasureRest()) {
            BarCount = static_cast<uint16_t>(BarCount + rest->GetNumBars() - 1);
        }
        if (const TSongNote* n = GetSongNote(); n && n->TakesLyric()) ++Syllables;
        Time += x->GetDuration();
    }
    return TSimpleNtnIdx::Next();
}

// Mirrors Next: after moving back, it subtracts what the item that is now current had added.
TNotatedItem* TRelNtnIdx::Prev() {
    LeaveMultiRestBar();
    TSimpleNtnIdx::Prev();
    if (const TNotatedItem* y = Current) {
        Time -= y->GetDuration();
        if (const TBarLineData* bar = GetBarLine(); bar && !bar->GetComputedFlag()) {
            --BarCount;
            if (bar->GetXBarCnt()) --ExcludedBars;
        }
        if (const TMultiMeasureRest* rest = GetMultiMeasureRest()) {
            BarCount = static_cast<uint16_t>(BarCount - (rest->GetNumBars() - 1));
        }
        if (const TSongNote* n = GetSongNote(); n && n->TakesLyric()) --Syllables;
    }
    return Current;
}

void TRelNtnIdx::Seek(int i) {
    i = std::min(i, LastIndex());
    // Targets below 5 start over from item 0 instead of walking back. Others walk from the present
    // index, one Next or Prev per item. An empty staff clamps the target to -1 and simply resets.
    if (i < 5) {
        Reset();
        if (i <= 0) return;
    }
    while (Index > i)
        Prev();
    while (Index < i)
        Next();
    // Covers a target equal to the present index, where no step has left a bar inside a rest.
    LeaveMultiRestBar();
}

int TRelNtnIdx::GetDisplayBarNumber(const TMusicScore& score) const {
    // Example: BarCount 4, ExcludedBars 1 and StartingBar 1 give 3.
    return static_cast<uint16_t>(BarCount) - ExcludedBars + score.StartingBar - 1;
}

// Fails for a negative bar or an index off the staff. Bar 0 is the item itself. A larger bar must
// fall within the multi-measure rest at index and is reached by stepping forward into the rest,
// stopping early if the cursor leaves the item.
bool TRelNtnIdx::SeekItemPosition(int index, int bar) {
    if (bar < 0) return false;
    if (index < 0 || index > LastIndex()) return false;
    Seek(index);
    if (bar == 0) return true;
    const TMultiMeasureRest* rest = GetMultiMeasureRest();
    if (!rest || rest->GetNumBars() < bar) return false;
    for (int k = 0; k < bar && Index == index; ++k)
        StepForward(true);
    return true;
}

// Inside a multi-measure rest the cursor can also move by bars: back while BarInRest is above 0,
// forward while another bar remains.
bool TRelNtnIdx::CanStepInRests(int dir) const {
    if (CanStep(dir)) return true;
    const TMultiMeasureRest* rest = GetMultiMeasureRest();
    if (!rest) return false;
    return dir < 0 ? BarInRest > 0 : BarInRest + 1 < rest->GetNumBars();
}

// With intoRests, a step inside a rest that still has bars left advances one bar of the rest's
// length. Otherwise the cursor moves to the next item, leaving any rest bar first.
void TRelNtnIdx::StepForward(bool intoRests) {
    if (!CanStepInRests(1)) return;
    const TMultiMeasureRest* rest = GetMultiMeasureRest();
    if (rest && intoRests && BarInRest + 1 < rest->GetNumBars()) {
        Time += rest->GetBarLength();
        ++BarCount;
        ++BarInRest;
        return;
    }
    Next();
}

void TRelNtnIdx::StepBack(bool intoRests) {
    if (!CanStepInRests(-1)) return;
    if (intoRests && BarInRest > 0) {
        Time -= RestBarLength();
        --BarCount;
        --BarInRest;
        return;
    }
    Prev();
    // Arriving back on a multi-measure rest with intoRests lands on its last bar. For a 4-bar
    // rest, BarInRest becomes 3 and three bar lengths are added to Time and BarCount.
    if (const TMultiMeasureRest* rest = GetMultiMeasureRest(); rest && intoRests) {
        const int k = rest->GetNumBars() - 1;
        BarInRest = static_cast<uint16_t>(k);
        Time += k * rest->GetBarLength();
        BarCount = static_cast<uint16_t>(BarCount + k);
    }
}

void TRelNtnIdx::StepInRests(int dir) {
    if (dir < 0) {
        StepBack(true);
    } else {
        StepForward(true);
    }
}

// Steps until Time changes, passing zero-duration items, and stops at the end of the staff.
void TRelNtnIdx::StepToNextTime(int dir) {
    const int start = Time;
    while (Time == start && CanStepInRests(dir))
        StepInRests(dir);
}

// A bar line stands at the time at which its bar ends and the next one begins, so the bar to go to is the
// next one that begins at another time than the position's: on, the first position past a bar line (or the
// next bar inside a multi-measure rest) later than now; back, the last bar line (or bar inside a rest) before
// now.
void TRelNtnIdx::StepToNextBar(int dir) {
    const int start = Time;
    while (CanStepInRests(dir)) {
        // Forward, the bar number before the step shows whether a new bar has begun. Steps that
        // leave Time unchanged are never the answer.
        const int bar = GetBarNumber(true);
        StepInRests(dir);
        if (Time == start) continue;
        if (dir > 0 ? GetBarNumber(true) != bar
                    : BarInRest > 0 || (GetBarLine() && !GetBarLine()->GetComputedFlag()))
            return;
    }
}

void TRelNtnIdx::StepToSoundingItem() {
    // Passes forward over zero-duration items until it reaches one with a duration or the end of
    // the staff.
    while (Current != nullptr && Current->GetDuration() == 0 && CanStep(1))
        Next();
}

// Lands on the first position whose value reaches target, for values that grow as the cursor moves
// on. It first backs over items sharing the target value, but not inside a rest. From below target
// it steps forward until the target is reached. Otherwise it steps back until the value is below
// target, then one step forward. Example: times 0, 480, 960, 960 with target 960 end on the first
// 960.
template <class Value>
void TRelNtnIdx::SeekValue(int target, bool intoRests, Value value) {
    while (value() == target && CanStep(-1) && BarInRest == 0)
        Prev();
    if (value() < target) {
        while (value() < target && CanStepInRests(1))
            StepForward(intoRests);
        return;
    }
    while (value() >= target && CanStepInRests(-1))
        StepBack(intoRests);
    if (value() < target) StepForward(intoRests);
}

void TRelNtnIdx::SeekTime(int ticks, bool intoRests) {
    // A zero or negative time goes to the very start.
    if (ticks <= 0) {
        Reset();
        return;
    }
    SeekValue(ticks, intoRests, [&] { return Time; });
}

void TRelNtnIdx::SeekBar(int bar, bool raw, bool intoRests) {
    if (bar <= 0) {
        Reset();
        return;
    }
    SeekValue(bar, intoRests, [&] { return GetBarNumber(raw); });
}

// Moves this cursor to the position matching other's and returns the time reached. That time
// differs from other's when no position here has it.
int TRelNtnIdx::AlignWith(const TRelNtnIdx& other, bool intoRests) {
    SeekTime(other.GetTime(), intoRests);
    if (Index == 0 && CanStep(1)) Next();
    if (Time != other.GetTime()) return Time;
    // At the same time but in an earlier bar, the cursor steps forward until the bar numbers
    // agree.
    if (GetBarNumber(true) < other.GetBarNumber(true)) {
        while (GetBarNumber(false) < other.GetBarNumber(false) && CanStepInRests(1))
            StepForward(intoRests);
        return Time;
    }
    // At the same time and bar, this cursor matches the kind of item other sits on. Bar lines,
    // clefs, keys, flow directions, special endings and time signatures are looked for forward by
    // kind; a song note is matched by any song note.
    const int kind = other.GetItemType();
    const bool signature = kind == ntBarLine || kind == ntClef || kind == ntKey || kind == ntFlowDirection ||
                           kind == ntSpecialEnding || kind == ntTimeSignature;
    if (signature && GetItemType() != kind) {
        StepToKind(kind, 1);
    } else if (other.GetSongNote() && !GetSongNote()) {
        StepToSongNote(1);
    }
    int rememberedIndex = Index;
    int rememberedBar = BarInRest;
    // For each bar line, other than item 0, behind other at the same time, this cursor also steps
    // on to its next bar line. Each position that keeps the time is remembered.
    if (Time == other.GetTime()) {
        TRelNtnIdx back(other);
        while (back.CanStep(-1)) {
            back.Prev();
            if (back.GetTime() != other.GetTime()) break;
            if (back.GetBarLine() && back.GetIndex() != 0) {
                StepToKind(ntBarLine, 1);
                if (Time != other.GetTime()) break;
                rememberedIndex = Index;
                rememberedBar = BarInRest;
            }
        }
    }
    // If a step ran past the time, the cursor returns to the last remembered position, including
    // the bar inside a rest.
    if (Time != other.GetTime()) SeekItemPosition(rememberedIndex, rememberedBar);
    return Time;
}

// ---------------------------------------------------------------------------------------------------------
// TNeighborhoodNtnIdx

TNeighborhoodNtnIdx::TNeighborhoodNtnIdx(TMusicStaff* staff) : TSimpleNtnIdx(staff) {}

// The base constructor leaves the cursor on item 0. This class's Seek then walks to index so the
// neighbour fields get filled in.
TNeighborhoodNtnIdx::TNeighborhoodNtnIdx(TMusicStaff* staff, int index) : TSimpleNtnIdx(staff) {
    TNeighborhoodNtnIdx::Seek(index);
}

// Index 0 stands for no such item. Readers check the item type at the stored index and fall back
// when it does not match.
void TNeighborhoodNtnIdx::ClearNeighbours() {
    LastBar = LastClef = LastKey = LastTimeSignature = LastInstrument = LastDynamic = 0;
    LastDynamicVariance = LastTempo = LastGradualTempo = LastRest = LastSongNote = PrevSongNote = 0;
}

void TNeighborhoodNtnIdx::Reset() {
    TSimpleNtnIdx::Reset();
    ClearNeighbours();
}

// The item must be a tempo variance, because the cast is not checked.
bool TNeighborhoodNtnIdx::IsGradualTempoVariance(const TNotatedItem* item) {
    return static_cast<const TTempoVariance*>(item)->GetStyle() > tvFermata;
}

// With no current item this is a plain step. Otherwise the overload taking Current's type does the
// step.
TNotatedItem* TNeighborhoodNtnIdx::NeighborhoodNext() {
    if (!Current) return StepOn();
    return NeighborhoodNext(Current->GetType());
}

TNotatedItem* TNeighborhoodNtnIdx::Next() {
    return NeighborhoodNext();
}

// Gives the index of the latest item of like's type before before, with before clamped to one past
// the end. For tempo variances only gradual ones count. The result is 0 when none is found.
int TNeighborhoodNtnIdx::FindEarlier(int before, const TNotatedItem* like) const {
    const int type = like->GetType();
    for (int i = std::min(before, LastIndex() + 1) - 1; i >= 0; --i) {
        const TNotatedItem* item = ItemAt(i);
        if (item->GetType() != type) continue;
        if (type == ntTempoVariance && static_cast<const TTempoVariance*>(item)->GetStyle() <= tvFermata) {
            continue;
        }
        return i;
    }
    return 0;
}

// Stepping back onto an item takes it out of the items behind the cursor, so the fields pointing
// at it are recomputed. For a song note, LastSongNote moves to PrevSongNote, and PrevSongNote to
// the song note before that (0 if none). For the item's own kind, the field FieldForItem gives
// receives FindEarlier's answer.
TNotatedItem* TNeighborhoodNtnIdx::Prev() {
    TSimpleNtnIdx::Prev();
    if (!Current) return nullptr;
    if (Current->IsSongNote()) {
        LastSongNote = PrevSongNote;
        PrevSongNote = 0;
        for (int i = LastSongNote - 1; i >= 0; --i) {
            if (ItemAt(i)->IsSongNote()) {
                PrevSongNote = i;
                break;
            }
        }
    }
    if (int32_t* field = FieldForItem(Current, Current->GetType())) *field = FindEarlier(Index, Current);
    return Current;
}

void TNeighborhoodNtnIdx::Seek(int i) {
    // Targets of 0 or 1 start from a reset cursor, with index 1 one Next from 0. Larger targets
    // clamp to the last item and walk from the present index.
    if (i > 1) i = std::min(i, LastIndex());
    if (i <= 1) {
        Reset();
        if (i <= 0) return;
    }
    while (Index > i)
        Prev();
    while (Index < i)
        Next();
}

// The last patch item supplies the instrument. Without one, the staff's own instrument is used, or
// null when there is no staff.
const TStaffInstrument* TNeighborhoodNtnIdx::GetInstrumentData() const {
    const TNotatedItem* item = ItemAt(LastInstrument);
    if (item && item->GetType() == ntPatch) return &static_cast<const TPatchData*>(item)->GetInstrument();
    return Staff ? &Staff->Instrument : nullptr;
}

void TNeighborhoodNtnIdx::GetTimeSignature(int& beats, int& exponent) const {
    const TNotatedItem* item = ItemAt(LastTimeSignature);
    if (item && item->GetType() == ntTimeSignature) {
        const auto* ts = static_cast<const TTimeSignatureData*>(item);
        beats = ts->GetBeats();
        exponent = ts->GetBeatValueExponent();
        return;
    }
    // With no time signature behind the cursor, the answer is 4 beats with exponent 2.
    beats = 4;
    exponent = 2;
}
