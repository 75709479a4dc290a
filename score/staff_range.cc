// Item ranges and the operations over all items of a range.
#include "score/staff_range.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/ram_stream.h"
#include "score/audit_index.h"
#include "score/expression_items.h"
#include "score/item_records.h"
#include "score/music_staff.h"
#include "score/notation_index.h"
#include "score/song_note.h"
#include "score/structure_items.h"

namespace {

// The formatting hook that every change on this page reaches through FormatRange. It is null until
// SetFormatStaffItemsHook installs one, and while it is null changes are made without formatting.
TFormatItemsFn gFormatItems = nullptr;
// The flag is per thread, so a pause set on one thread does not stop formatting of changes made on
// another thread.
thread_local bool tFormatPaused = false;

// Formatting is skipped when no hook is installed, when the range has no staff, or while this
// thread has paused it.
void FormatRange(const TStaffItemRange& range) {
    if (gFormatItems && range.Staff && !tFormatPaused) gFormatItems(range);
}

// Calls f(index, item) for every item of a valid range.
template <class F>
void ForEachItem(const TStaffItemRange& range, F f) {
    if (!range.IsValid()) return;
    // Last may point past the staff's end, for example after items were removed, so the loop stops
    // at the staff's last index instead.
    const int last = std::min(range.Last, range.Staff->GetLastIndex());
    for (int i = range.First; i <= last; ++i)
        f(i, range.Staff->GetItem(i));
}

// Visits, in index order, only the items of the range that are song notes, already cast.
template <class F>
void ForEachSongNote(const TStaffItemRange& range, F f) {
    ForEachItem(range, [&](int i, TNotatedItem* item) {
        if (item->IsSongNote()) f(i, static_cast<TSongNote*>(item));
    });
}

// The member count is read once before the loop, and null members are skipped rather than ending
// the walk.
template <class F>
void ForEachMember(TNotatedItem* item, F f) {
    const int count = item->GetNoteCount();
    for (int j = 0; j < count; ++j) {
        if (TMusicNote* m = item->GetNote(j)) f(m);
    }
}

// Open means a later note carries the group on (first or middle); continued means an earlier note
// holds it (middle or end).
bool IsGroupOpenState(int s) {
    return s == gsFirst || s == gsMiddle;
}

// Continued means an earlier note already holds the group: its state is middle or end.
bool IsGroupContinuedState(int s) {
    return s == gsMiddle || s == gsEnd;
}

// Only plain notes and chords pass; rests and rest chords, which have their own type codes, do
// not.
bool IsNoteOrChord(const TNotatedItem* item) {
    return item->GetType() == ntNote || item->GetType() == ntChord;
}

// The song note of grace flag grace passes as a member of a group of grouping g.
bool IsGroupMember(const TNotatedItem* item, bool grace, int g) {
    // The grace kind must match the group's kind. Under grouping 1 rests may join, while under
    // every other grouping a rest is not counted as a member.
    if (!item->IsSongNote() || static_cast<const TSongNote*>(item)->IsGrace() != grace) return false;
    return g == 1 || !item->IsRest();
}

// The rest part and the first and last member notes whose duration codes the duration queries compare.
template <class F>
void ForEachDurationPart(TSongNote* note, F f) {
    // A rest reports itself first. Then the pitched part (a rest chord's part, or the note itself)
    // reports its first and last member, so one note may report up to three parts.
    if (note->IsRest()) f(note);
    TMusicNote* pitched = nullptr;
    if (note->GetType() == ntRestChord) {
        pitched = static_cast<TRestChord*>(note)->GetPart();
    } else if (!note->IsRest()) {
        pitched = static_cast<TMusicNote*>(note);
    }
    if (!pitched) return;
    if (TMusicNote* first = pitched->GetFirstNote()) f(first);
    if (TMusicNote* last = pitched->GetLastNote()) f(last);
}

// A missing stem length gives 0. A stored field of 0 stands for the default of 7; for example, a
// field of 0 yields 7, while any other field yields GetStemLength().
int DefaultedStemLength(const TMusicNote& note) {
    if (!note.HasStemLength()) return 0;
    return note.GetStemLengthField() == 0 ? 7 : note.GetStemLength();
}

int ClampStaffPos(int pos) {
    // Staff positions fit a signed byte, so for example 130 becomes 127 and -140 becomes -128.
    return std::clamp(pos, -128, 127);
}

}  // namespace

// The previous hook is returned so that a caller can put it back when done.
TFormatItemsFn SetFormatStaffItemsHook(TFormatItemsFn fn) {
    TFormatItemsFn old = gFormatItems;
    gFormatItems = fn;
    return old;
}

// The previous state is returned so that nested pauses can restore exactly what they found.
bool PauseFormatStaffItems(bool paused) {
    const bool was = tFormatPaused;
    tFormatPaused = paused;
    return was;
}

// ---------------------------------------------------------------------------------------------------------
// The range record

TStaffItemRange::TStaffItemRange(TMusicStaff* staff, int a, int b) {
    // SetStaff must run first: it resets First and Last to the whole staff, and SetRange then
    // clamps against that staff.
    SetStaff(staff);
    SetRange(a, b);
}

TStaffItemRange TStaffItemRange::FromIndex(const TSimpleNtnIdx& index) {
    // A one-item range at the index's position.
    return TStaffItemRange(index.GetStaff(), index.GetIndex(), index.GetIndex());
}

TStaffItemRange TStaffItemRange::CopyAndExtend(const TSimpleNtnIdx& index, int g) {
    // Starts as the single item at the index, then widens to the whole group of grouping g around
    // it, if it lies in one.
    TStaffItemRange range = FromIndex(index);
    StaffRangeExtendByNotes(range, g, index.GetIndex());
    return range;
}

// Endpoints may come in either order; the staff is taken from a only, and b's staff is not
// checked.
TStaffItemRange TStaffItemRange::Span(const TSimpleNtnIdx& a, const TSimpleNtnIdx& b) {
    return TStaffItemRange(a.GetStaff(), a.GetIndex(), b.GetIndex());
}

// The range is rebuilt through the setters, so it is clamped again against its staff's current
// size.
void TStaffItemRange::Assign(const TStaffItemRange& range) {
    SetStaff(range.Staff);
    SetRange(range.First, range.Last);
}

// A staff gives its whole span, 0 to its last index. A null staff gives First 0 and Last -1.
void TStaffItemRange::SetStaff(TMusicStaff* staff) {
    Staff = staff;
    First = 0;
    Last = staff ? staff->GetLastIndex() : -1;
}

// The endpoints are ordered first. A negative endpoint then makes the swap leave Last negative:
// SetRange(-1, 5) ends with First 5 and Last -1, an empty range.
void TStaffItemRange::SetRange(int a, int b) {
    First = std::min(a, b);
    Last = std::max(a, b);
    if (First < 0) std::swap(First, Last);
    if (!Staff) {
        Last = -1;
        return;
    }
    // Clamping is only from above: with last index 10, SetRange(8, 20) gives 8..10 and
    // SetRange(15, 20) gives 10..10.
    const int lastIndex = Staff->GetLastIndex();
    Last = std::min(Last, lastIndex);
    First = std::min(First, lastIndex);
}

void TStaffItemRange::SetFromIndexes(const TSimpleNtnIdx& a, const TSimpleNtnIdx& b) {
    SetStaff(a.GetStaff());
    SetRange(a.GetIndex(), b.GetIndex());
}

// The index is clamped into the staff. The walk goes back to the nearest bar line at or before it
// (or to item 0), then forward to the next bar line, which is left out. With bar lines at 0, 5 and
// 9, an index of 7 gives 5..8.
void TStaffItemRange::SetToBar(int i) {
    if (!Staff) return;
    const int lastIndex = Staff->GetLastIndex();
    i = std::clamp(i, 0, std::max(lastIndex, 0));
    int first = i;
    while (first > 0 && Staff->GetItem(first)->GetType() != ntBarLine)
        --first;
    int next = first + 1;
    while (next <= lastIndex && Staff->GetItem(next)->GetType() != ntBarLine)
        ++next;
    First = first;
    Last = next - 1;
}

// ---------------------------------------------------------------------------------------------------------
// Builders

void StaffRangeNormalize(TStaffItemRange& range) {
    // Staves with fewer than two items are left alone. A negative Last is read as a one-item range
    // at First.
    TMusicStaff* staff = range.Staff;
    if (!staff || staff->GetItemCount() < 2) return;
    if (range.Last < 0) range.Last = range.First;
    const int lastIndex = staff->GetLastIndex();
    // Each end moves outward to the edge of its bar: First goes back until the item before it is a
    // bar line, and Last goes forward until the item after it is one. An end that already sits on
    // a bar line stays put.
    auto isBar = [&](int i) { return staff->GetItem(i)->GetType() == ntBarLine; };
    int first = std::clamp(range.First, 0, lastIndex);
    if (!isBar(first)) {
        while (first > 0 && !isBar(first - 1))
            --first;
    }
    int last = std::clamp(range.Last, 0, lastIndex);
    if (!isBar(last)) {
        while (last < lastIndex && !isBar(last + 1))
            ++last;
    }
    // The staff's first and last items are always left out. With bar lines at 0, 5 and 9 (the last
    // item), the range 6..7 becomes 6..8.
    range.First = std::max(first, 1);
    range.Last = std::min(last, lastIndex - 1);
}

// The range collapses to item i first. If i continues a group, the first end steps back to the
// group's start. If the item there is not in a group, the range stays at i.
void StaffRangeExtendByNotes(TStaffItemRange& range, int g, int i) {
    range.SetRange(i, i);
    if (!range.IsValid()) return;
    TSimpleNtnIdx first(range.Staff, range.First);
    if (first.IsGroupContinued(g)) first.StepToGroupEndOfCurrent(g, -1);
    if (!first.IsInGroup(g)) return;
    // The forward end starts again from i itself, not from the stepped-back index. The range is
    // widened only when both ends lie in the group.
    TSimpleNtnIdx second(range.Staff, range.First);
    if (second.IsGroupOpen(g)) second.StepToGroupEndOfCurrent(g, 1);
    if (second.IsInGroup(g)) range.SetRange(first.GetIndex(), second.GetIndex());
}

// Starting from item i's hairpin value, the walk goes both ways while items continue that hairpin.
// Only song notes move First and Last, so a non-note item within the run is walked past but never
// becomes an end. A hairpin of 0 leaves the single item.
void StaffHairpinRunExtent(TStaffItemRange& range, int i) {
    range.SetRange(i, i);
    if (!range.IsValid()) return;
    TSimpleNtnIdx idx(range.Staff, range.First);
    const TSongNote* note = idx.GetSongNote();
    const int hairpin = note ? note->GetHairpin() : 0;
    if (hairpin == 0) return;
    TSimpleNtnIdx back(idx);
    while (back.CanStep(-1)) {
        back.Step(-1);
        if (!back.IsHairpinContinued(hairpin)) break;
        if (back.GetSongNote()) range.First = back.GetIndex();
    }
    TSimpleNtnIdx ahead(idx);
    while (ahead.CanStep(1)) {
        ahead.Step(1);
        if (!ahead.IsHairpinContinued(hairpin)) break;
        if (ahead.GetSongNote()) range.Last = ahead.GetIndex();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Queries

int StaffRangeGetTicks(const TStaffItemRange& range) {
    // The sum of GetDuration over every item of the range, with no filter by item type.
    int ticks = 0;
    ForEachItem(range, [&](int, TNotatedItem* item) { ticks += item->GetDuration(); });
    return ticks;
}

// True only when no item has notes, at least one plain rest exists, and every item from the first
// rest to the last rest is a rest. For example, bar, rest, rest, bar gives true, while rest, clef,
// rest gives false.
bool StaffRangeIsRestRun(const TStaffItemRange& range) {
    bool anyNotes = false;
    int firstRest = -1;
    int lastRest = -1;
    ForEachItem(range, [&](int i, TNotatedItem* item) {
        if (item->HasNotes()) anyNotes = true;
        if (item->GetType() == ntRest) {
            if (firstRest < 0) firstRest = i;
            lastRest = i;
        }
    });
    if (anyNotes || firstRest < 0) return false;
    for (int i = firstRest; i <= lastRest; ++i) {
        if (range.Staff->GetItem(i)->GetType() != ntRest) return false;
    }
    return true;
}

// Returns the index of the first item holding a note at pos, or 0 when there is none. A match at
// index 0 therefore cannot be told apart from no match.
int StaffRangeFindNoteAtStaffPos(const TStaffItemRange& range, int pos) {
    int found = 0;
    ForEachItem(range, [&](int i, TNotatedItem* item) {
        if (found == 0 && item->FindNoteAtStaffPos(pos)) found = i;
    });
    return found;
}

// The extremes start so that any item overrides them. On an empty range they come back unchanged,
// with max below min.
void StaffRangeGetStaffPosExtent(const TStaffItemRange& range, int& max, int& min) {
    max = -INT_MAX;
    min = INT_MAX;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        min = std::min(min, item->GetMinStaffPos());
        max = std::max(max, item->GetMaxStaffPos());
    });
}

// The same extremes as above, but only notes and chords count, so rests and other items cannot
// widen them.
void StaffRangeGetNoteStaffPosExtent(const TStaffItemRange& range, int& max, int& min) {
    max = -INT_MAX;
    min = INT_MAX;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        if (!IsNoteOrChord(item)) return;
        min = std::min(min, item->GetMinStaffPos());
        max = std::max(max, item->GetMaxStaffPos());
    });
}

// Both results are 0 when nothing qualifies. The grace kind is read from the first song note at or
// after First.
void StaffRangeGetGroupStaffPosExtent(const TStaffItemRange& range, int g, int& max, int& min) {
    max = 0;
    min = 0;
    if (!range.IsValid()) return;
    TSimpleNtnIdx idx(range.Staff, range.First);
    if (!idx.GetSongNote() && !idx.StepToSongNote(1)) return;
    const bool grace = idx.GetSongNote()->IsGrace();
    // Once the grace kind is known, the walk restarts at First. It stops at Last or at the first
    // item that could not join a group of that kind.
    idx.Seek(range.First);
    bool found = false;
    while (idx.GetIndex() <= range.Last && idx.CanJoinGroup(grace, g)) {
        const TNotatedItem* item = idx.GetItem();
        if (IsNoteOrChord(item) && static_cast<const TSongNote*>(item)->IsGrace() == grace) {
            if (!found) {
                max = item->GetMaxStaffPos();
                min = item->GetMinStaffPos();
                found = true;
            } else {
                max = std::max(max, item->GetMaxStaffPos());
                min = std::min(min, item->GetMinStaffPos());
            }
        }
        if (!idx.CanStep(1)) break;
        idx.Step(1);
    }
}

// Zero directions are ignored, and dir keeps the last nonzero one. The result is false once two
// nonzero directions differ: 0, 1, 1 gives dir 1 and true; 1, -1 gives dir -1 and false. An
// invalid range gives 0 and true.
bool StaffRangeGetSplitStemDirection(const TStaffItemRange& range, int& dir) {
    dir = 0;
    bool agree = true;
    if (!range.IsValid()) return true;
    TSimpleNtnIdx::ForEachSplitStemDirection(range.Staff, range.First, range.Last, [&](int, int d) {
        if (d == 0) return;
        if (dir != 0 && d != dir) agree = false;
        dir = d;
    });
    return agree;
}

// True as soon as any song note in the range has a state other than gsNone for grouping g.
bool StaffRangeHasGroup(const TStaffItemRange& range, int g) {
    bool any = false;
    ForEachSongNote(range, [&](int, TSongNote* n) { any = any || n->GetGroupState(g) != gsNone; });
    return any;
}

namespace {

// Whether the range can be made one group of grouping g; dir: the stem direction its split-stem chords
// impose on it (0 when none).
bool CanFormGroup(const TStaffItemRange& range, int g, int& dir) {
    // The range qualifies only if all of these hold: the first item is a song note (and, under
    // grouping 0, a note or chord); every item can join a group of the first item's grace kind;
    // the last item is a member; there are at least two members; the split-stem directions agree;
    // and, for g other than 0, the member ticks pass the check on the return line.
    dir = 0;
    if (!range.IsValid()) return false;
    TMusicStaff* staff = range.Staff;
    const TNotatedItem* first = staff->GetItem(range.First);
    if (!first->IsSongNote() || (g == 0 && !IsNoteOrChord(first))) return false;
    const bool grace = static_cast<const TSongNote*>(first)->IsGrace();
    int count = 0;
    int ticks = 0;
    TSimpleNtnIdx idx(staff, range.First);
    for (int i = range.First; i <= range.Last; ++i) {
        idx.Seek(i);
        if (!idx.CanJoinGroup(grace, g)) return false;
        // Items that may stand inside a group but are not members, such as rests outside grouping
        // 1, are passed over without being counted.
        if (IsGroupMember(idx.GetItem(), grace, g)) {
            ++count;
            ticks += idx.GetItem()->GetDuration();
        }
    }
    if (!IsGroupMember(staff->GetItem(range.Last), grace, g) || count < 2) return false;
    if (!StaffRangeGetSplitStemDirection(range, dir)) return false;
    // Integer arithmetic: 36 ticks give 24, which passes; 27 ticks give 18, whose remainder by 12
    // is 6, which fails.
    return g == 0 || (ticks * 2 / 3) % 12 == 0;
}

}  // namespace

bool StaffRangeCanFormGroup(const TStaffItemRange& range, int g) {
    int dir = 0;
    return CanFormGroup(range, g, dir);
}

// A tie over more than one song note is judged by the test mode of StaffRangeToggleTies. That
// function takes a non-const range, so it is given a copy.
bool StaffRangeGetAttributeState(const TStaffItemRange& range, int attribute, bool& set) {
    set = false;
    int songNotes = 0;
    ForEachSongNote(range, [&](int, TSongNote*) { ++songNotes; });
    if (attribute == naTie && songNotes > 1) {
        auto copy = range;
        return StaffRangeToggleTies(copy, &set);
    }
    constexpr int kWithHeads = 0xC0ED;  // 0, 2, 3, 5, 6, 7, 14, 15
    constexpr int kAny = 0x3312;        // 1, 4, 8, 9, 12, 13
    // The attribute's low four bits pick its bit. Attributes in kAny fit every song note, while
    // attributes in kWithHeads fit only notes with at least one member. The result tells whether
    // any note fits, and set tells whether any fitting note, or a member of one, has the
    // attribute.
    const int bit = 1 << (attribute & 15);
    bool applies = false;
    ForEachSongNote(range, [&](int, TSongNote* note) {
        // Once a fitting note has been found and set is true, nothing can change the result, so
        // later notes are skipped.
        if (applies && set) return;
        const bool fits = (kAny & bit) != 0 || ((kWithHeads & bit) != 0 && note->GetNoteCount() > 0);
        if (!fits) return;
        applies = true;
        if (note->HasAttribute(attribute)) set = true;
        ForEachMember(note, [&](TMusicNote* m) { set = set || m->HasAttribute(attribute); });
    });
    return applies;
}

void StaffRangeGetDurationExtent(const TStaffItemRange& range, int& min, int& max) {
    // These codes are the starting values. A range without song notes returns them as they are,
    // and every compared part can only move them further out.
    min = dc64th;
    max = dcWhole;
    ForEachSongNote(range, [&](int, TSongNote* note) {
        ForEachDurationPart(note, [&](TSongNote* part) {
            min = std::min(min, part->GetDur());
            max = std::max(max, part->GetDur());
        });
    });
}

// True only when every compared duration part carries the same code. A range without song notes
// gives false and leaves code untouched.
bool StaffRangeGetDuration(const TStaffItemRange& range, int& code) {
    int found = -1;
    bool same = true;
    ForEachSongNote(range, [&](int, TSongNote* note) {
        ForEachDurationPart(note, [&](TSongNote* part) {
            if (found >= 0 && part->GetDur() != found) same = false;
            found = part->GetDur();
        });
    });
    if (found < 0 || !same) return false;
    code = found;
    return true;
}

// The first member's style is kept. Once two members differ, the result becomes 14 and stays 14.
// The result is false when there are no members at all.
bool StaffRangeGetNotehead(const TStaffItemRange& range, int& style) {
    int found = -1;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        ForEachMember(item, [&](TMusicNote* m) {
            if (found >= 0 && m->GetNotehead() != found) {
                found = 14;
            } else if (found < 0) {
                found = m->GetNotehead();
            }
        });
    });
    if (found < 0) return false;
    style = found;
    return true;
}

bool StaffRangeGetColor(const TStaffItemRange& range, int& color) {
    if (!range.IsValid()) return false;
    int found = -1;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        // Items of differing colour give 8. A member whose mark number is nonzero and differs from
        // its item's colour also gives 8.
        if (found >= 0 && item->GetColor() != found) found = 8;
        if (found < 0) found = item->GetColor();
        ForEachMember(item, [&](TMusicNote* m) {
            // A plain note is its own member: its mark is held against its own colour too.
            if (m->GetMarkNumber() != 0 && m->GetMarkNumber() != item->GetColor()) found = 8;
        });
    });
    color = found;
    return true;
}

// As with durations, this is true only when every member shows the same accidental, and false when
// there are no members.
bool StaffRangeGetAccidental(const TStaffItemRange& range, int& accidental) {
    int found = -1;
    bool same = true;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        ForEachMember(item, [&](TMusicNote* m) {
            if (found >= 0 && m->GetShownAccidental() != found) same = false;
            found = m->GetShownAccidental();
        });
    });
    if (found < 0 || !same) return false;
    accidental = found;
    return true;
}

// No direction is given when the range cuts a beam group, or when any song note is a rest chord
// with notes or has split durations. Otherwise dir is the shared stem setting, or 0 when the
// settings differ or any is 0: 1, 1 gives 1; 1, -1 gives 0; 1, 0, 1 gives 0.
bool StaffRangeGetStemDir(const TStaffItemRange& range, int& dir) {
    if (StaffRangeCutsGroup(range, 0)) return false;
    bool refused = false;
    bool found = false;
    int common = -1;
    ForEachSongNote(range, [&](int, TSongNote* note) {
        if (note->GetType() == ntRestChord && note->HasNotes()) refused = true;
        // A chord whose stems differ in length has no one direction to give.
        if (note->HasSplitDurations()) refused = true;
        const int code = note->GetStemSetting();
        if (!found) {
            common = code;
        } else if (code != common) {
            common = 0;
        }
        if (code == 0) common = 0;
        found = true;
    });
    if (refused) return false;
    dir = found ? common : 0;
    return found;
}

namespace {

// Grace notes and ordinary notes are checked apart. The forward pass looks at the first song note
// of each kind; if that note continues a group, the group began before the range. The backward
// pass looks at the last song note of each kind; if that note opens a group, the group goes on
// past the range. Each pass stops once both kinds have been seen.
bool CutsGroupWith(const TStaffItemRange& range, bool (*continues)(const TSongNote&),
                   bool (*opens)(const TSongNote&)) {
    if (!range.IsValid()) return false;
    TMusicStaff* staff = range.Staff;
    const int last = std::min(range.Last, staff->GetLastIndex());
    bool seen[2] = {false, false};
    for (int i = range.First; i <= last && !(seen[0] && seen[1]); ++i) {
        const TNotatedItem* item = staff->GetItem(i);
        if (!item->IsSongNote()) continue;
        const auto& note = static_cast<const TSongNote&>(*item);
        bool& s = seen[note.IsGrace() ? 1 : 0];
        if (s) continue;
        s = true;
        if (continues(note)) return true;
    }
    seen[0] = seen[1] = false;
    for (int i = last; i >= range.First && !(seen[0] && seen[1]); --i) {
        const TNotatedItem* item = staff->GetItem(i);
        if (!item->IsSongNote()) continue;
        const auto& note = static_cast<const TSongNote&>(*item);
        bool& s = seen[note.IsGrace() ? 1 : 0];
        if (s) continue;
        s = true;
        if (opens(note)) return true;
    }
    return false;
}

}  // namespace

// Grouping 0 is judged by beam states, and every other grouping by triplet states.
bool StaffRangeCutsGroup(const TStaffItemRange& range, int g) {
    if (g == 0) {
        return CutsGroupWith(
            range, [](const TSongNote& n) { return IsGroupContinuedState(n.GetBeamState()); },
            [](const TSongNote& n) { return IsGroupOpenState(n.GetBeamState()); });
    }
    return CutsGroupWith(
        range, [](const TSongNote& n) { return IsGroupContinuedState(n.GetTripletState()); },
        [](const TSongNote& n) { return IsGroupOpenState(n.GetTripletState()); });
}

// Cut when either the beam state or the triplet state crosses an edge of the range.
bool StaffRangeCutsAnyGroup(const TStaffItemRange& range) {
    return CutsGroupWith(
        range,
        [](const TSongNote& n) {
            return IsGroupContinuedState(n.GetBeamState()) || IsGroupContinuedState(n.GetTripletState());
        },
        [](const TSongNote& n) {
            return IsGroupOpenState(n.GetBeamState()) || IsGroupOpenState(n.GetTripletState());
        });
}

int StaffRangeOuterStaffPos(const TStaffItemRange& range, int dir) {
    // The value dir * 1000 is returned when no song note contributes. A positive dir keeps the
    // smallest value and a negative dir keeps the largest.
    int r = dir * 1000;
    auto take = [&](int v) { r = dir > 0 ? std::min(r, v) : std::max(r, v); };
    ForEachSongNote(range, [&](int, TSongNote* note) {
        // Grace notes halve every offset under integer division: 2 / 2 gives 1, and 8 / 2 gives 4.
        const int m = note->IsGrace() ? 2 : 1;
        TMusicNote* pitched = nullptr;
        if (note->GetType() == ntRestChord) {
            TMusicNote* part = static_cast<TRestChord*>(note)->GetPart();
            // A rest chord is measured by its pitched part only when its stem points away from
            // dir. Otherwise it is measured by its rest extent, like a plain rest.
            if (part && note->GetStemDirSign() != dir) pitched = part;
        } else if (!note->IsRest()) {
            pitched = static_cast<TMusicNote*>(note);
        }
        if (!pitched) {
            int v = dir > 0 ? note->GetMinStaffPos() : note->GetMaxStaffPos();
            // Unpitched items get a margin of 2 (or 1 for grace notes), except when they carry a
            // continued slur with the slur attribute set.
            if (!(note->IsSlurContinued() && note->HasAttribute(naSlur))) v -= dir * 2 / m;
            take(v);
            return;
        }
        TMusicNote* end = pitched->GetStemEndNote(dir);
        if (!end) return;
        const int stem = pitched->GetStemDirSign() > 0 ? 1 : -1;
        int e = 0;
        int b = 2;
        // On the stem side the margin is 1 plus the stem length; on the other side it is 2.
        // Articulations on the dir side replace b with 2 × count + 2 but keep the stem length. For
        // a stem-up note with a stem-length field of 0 and dir 1, the result is pos - 8; with two
        // articulations on that side it is pos - 13.
        if (dir == stem) {
            e = DefaultedStemLength(*end);
            b = 1;
        }
        const int articulations = pitched->CountArticulations();
        const int side = pitched->HasArticulationsOnStem() ? stem : -stem;
        if (articulations > 0 && side == dir) b = 2 * articulations + 2;
        take(end->GetStaffPos() - dir * (b + e) / m);
    });
    return r;
}

// The range is written into a stream that only counts bytes, so the size matches what
// WriteItemRange would produce. An invalid range gives 0.
int StaffRangeGetByteSize(const TStaffItemRange& range) {
    if (!range.IsValid()) return 0;
    TQSRSizerStream sizer;
    WriteItemRange(range, sizer);
    return static_cast<int>(sizer.GetSize());
}

// ---------------------------------------------------------------------------------------------------------
// Changes

bool StaffMakeNoteGroup(TStaffItemRange& range, int g) {
    int s = 0;
    if (!CanFormGroup(range, g, s)) return false;
    TMusicStaff* staff = range.Staff;
    const auto* firstNote = static_cast<const TSongNote*>(staff->GetItem(range.First));
    const bool grace = firstNote->IsGrace();
    // The direction comes from the first source that gives one: the split-stem chords, then the
    // first note's own stem setting, then up for grace groups, and finally the vertical extent of
    // the group.
    if (s == 0 && firstNote->HasStemSetting()) s = firstNote->GetStemDirSign() > 0 ? 1 : -1;
    if (s == 0) {
        if (grace) {
            s = 1;
        } else {
            int max = 0;
            int min = 0;
            StaffRangeGetGroupStaffPosExtent(range, g, max, min);
            // With equal extremes the side follows their sign. Otherwise the larger magnitude
            // decides: max 4 and min -6 give 4 - 6 = -2, so -1; max 3 and min 3 give 1.
            if (max == min) {
                s = max <= 0 ? -1 : 1;
            } else {
                s = std::abs(max) - std::abs(min) <= 0 ? -1 : 1;
            }
        }
    }
    ForEachSongNote(range, [&](int i, TSongNote* note) {
        if (!IsGroupMember(note, grace, g)) return;
        // Only grouping 0 writes stem directions. The range's first index gets gsFirst, its last
        // gets gsEnd, and members between get gsMiddle.
        if (g == 0) note->SetStemDirection(s);
        note->SetGroupState(g, i == range.First ? gsFirst : (i == range.Last ? gsEnd : gsMiddle));
    });
    FormatRange(range);
    return true;
}

// Each group that any item of the range belongs to is cleared in full, including parts that lie
// outside the range. Notes already cleared by an earlier item return early.
void StaffRangeUngroup(TStaffItemRange& range, int g) {
    ForEachItem(range, [&](int i, TNotatedItem*) {
        TSimpleNtnIdx idx(range.Staff, i);
        const TSongNote* note = idx.GetSongNote();
        if (!note || note->GetGroupState(g) == gsNone) return;
        const bool grace = note->IsGrace();
        // The walk starts at the group's first note and clears states up to and including gsEnd.
        // It stops early at the staff's end or at an item that could not join a group of this
        // grace kind.
        if (IsGroupContinuedState(note->GetGroupState(g))) idx.StepToGroupEnd(grace, g, -1);
        for (;;) {
            TSongNote* n = idx.GetSongNote();
            if (n && n->IsGrace() == grace && n->GetGroupState(g) != gsNone) {
                const bool end = n->GetGroupState(g) == gsEnd;
                n->SetGroupState(g, gsNone);
                if (end) break;
            }
            if (!idx.CanStep(1)) break;
            idx.Step(1);
            if (!idx.CanJoinGroup(grace, g)) break;
        }
    });
}

// A non-null result means test mode: nothing changes, and *result tells whether a matching pair is
// already tied. A null result toggles: it runs test mode first, then clears every tie if one was
// found and otherwise sets them. At least two song notes are needed.
bool StaffRangeToggleTies(TStaffItemRange& range, bool* result) {
    if (!range.IsValid()) return false;
    TMusicStaff* staff = range.Staff;
    int a = -1;
    int b = -1;
    ForEachSongNote(range, [&](int i, TSongNote*) {
        if (a < 0) a = i;
        b = i;
    });
    if (a < 0 || a == b) return false;
    const bool test = result != nullptr;
    bool tiedAlready = false;
    if (test) {
        *result = false;
        // Test mode refuses a span that has, between the first and last song notes, a clef, a key,
        // a closing repeat bar line, or a later special ending.
        for (int i = a + 1; i < b; ++i) {
            const TNotatedItem* item = staff->GetItem(i);
            switch (item->GetType()) {
                case ntClef:
                case ntKey:
                    return false;
                case ntBarLine: {
                    const int style = static_cast<const TBarLineData*>(item)->GetStyle();
                    if (style == bsLocalRepeatClose || style == bsMasterRepeatClose) return false;
                    break;
                }
                case ntSpecialEnding:
                    if (static_cast<const TSpecialEnding*>(item)->IsLaterEnding()) return false;
                    break;
                default:
                    break;
            }
        }
    } else if (!StaffRangeToggleTies(range, &tiedAlready)) {
        return false;
    }

    bool found = false;
    TAuditNtnIdx idx(staff);
    idx.Seek(a);
    while (idx.GetIndex() <= b) {
        auto* note = idx.GetSongNote();
        if (note) {
            if (!test && tiedAlready) note->ClearAttribute(naTie);
            TMusicNote* lastExamined = nullptr;
            const int count = note->GetNoteCount();
            for (int j = 0; j < count; ++j) {
                TMusicNote* m = note->GetNote(j);
                if (!m) continue;
                lastExamined = m;
                TAuditNtnIdx ahead(idx);
                TMusicNote* partner = nullptr;
                // A member's partner is the first note at the same staff position in a later song
                // note, no further than the last song note b.
                while (ahead.GetIndex() < b && ahead.StepToSongNote(1) && ahead.GetIndex() <= b) {
                    partner = ahead.GetItem()->FindNoteAtStaffPos(m->GetStaffPos());
                    if (partner) break;
                }
                if (!partner) continue;
                // A partner that shows its own accidental and sounds differently from the member
                // cannot be tied to it, so the whole operation fails.
                if (partner->GetPlayedAccidental(ahead.GetPlayState()) !=
                        m->GetPlayedAccidental(idx.GetPlayState()) &&
                    partner->GetShownAccidental() != acNone) {
                    return false;
                }
                found = true;
                if (test) {
                    if (m->HasAttribute(naTie)) {
                        *result = true;
                        return true;
                    }
                } else if (tiedAlready) {
                    m->ClearAttribute(naTie);
                } else {
                    m->SetAttribute(naTie);
                }
            }
            // A chord's own tie flag follows its last examined member. A plain note is its own
            // member and needs no copy.
            if (!test && lastExamined && lastExamined != note && lastExamined->HasAttribute(naTie)) {
                note->SetAttribute(naTie);
            }
        }
        if (!idx.CanStep(1)) break;
        idx.Step(1);
    }
    if (!test) FormatRange(range);
    return found;
}

bool StaffRangeToggleAttribute(TStaffItemRange& range, int attribute) {
    int songNotes = 0;
    ForEachSongNote(range, [&](int, TSongNote*) { ++songNotes; });
    // A tie over several song notes goes through StaffRangeToggleTies. Every other attribute is
    // cleared everywhere when any fitting note has it, and otherwise set everywhere.
    if (attribute == naTie && songNotes > 1) return StaffRangeToggleTies(range, nullptr);
    bool set = false;
    if (!StaffRangeGetAttributeState(range, attribute, set)) return false;
    constexpr int kWithHeads = 0xC0ED;
    const bool headsOnly = (kWithHeads & (1 << (attribute & 15))) != 0;
    int slurGrace = -1;
    ForEachSongNote(range, [&](int, TSongNote* note) {
        if (attribute == naSlur) {
            // A slur change touches only song notes of the same grace kind as the first song note
            // in the range.
            if (slurGrace < 0) slurGrace = note->IsGrace() ? 1 : 0;
            if ((note->IsGrace() ? 1 : 0) != slurGrace) return;
        }
        TSongNote* target = note;
        if (headsOnly) {
            if (!note->HasNotes()) return;
            // Head-only attributes skip notes without heads, and a rest chord passes the change to
            // its pitched part.
            if (note->GetType() == ntRestChord) target = static_cast<TRestChord*>(note)->GetPart();
        }
        if (!target) return;
        auto change = [&](TSongNote* n) {
            if (set) {
                n->ClearAttribute(attribute);
            } else {
                n->SetAttribute(attribute);
            }
        };
        change(target);
        ForEachMember(target, [&](TMusicNote* m) {
            if (m != target) change(m);
        });
    });
    FormatRange(range);
    return true;
}

// The first rest is kept and every later rest in the range is removed.
void StaffRangeMergeRests(TStaffItemRange& range) {
    if (!range.IsValid()) return;
    TMusicStaff* staff = range.Staff;
    TRestNote* kept = nullptr;
    for (int i = range.First; i <= range.Last && i <= staff->GetLastIndex(); ++i) {
        TNotatedItem* item = staff->GetItem(i);
        if (item->GetType() != ntRest) continue;
        if (!kept) {
            kept = static_cast<TRestNote*>(item);
            continue;
        }
        if (TNotatedItem* removed = staff->DetachItem(i)) {
            delete removed;
            // Detaching shifts the following items down by one, so the same index is read again,
            // and Last shrinks to keep the range over the same items.
            --i;
            --range.Last;
        }
    }
    if (!kept) return;
    // The kept rest becomes an undotted whole rest with a bar length of four quarters. No
    // formatting pass is run here.
    kept->SetDuration(dcWhole);
    kept->ClearAttribute(naDotted);
    kept->ClearAttribute(naDblDotted);
    kept->SetBarLength(4, dcQuarter);
}

void StaffRangeShiftDuration(TStaffItemRange& range, int n) {
    // The new code is the old code minus n, clamped to 0..6: code 3 with n 1 gives 2, and code 3
    // with n -5 gives 6.
    auto shift = [n](TSongNote* note) { note->SetDuration(std::clamp(note->GetDur() - n, 0, 6)); };
    ForEachSongNote(range, [&](int, TSongNote* note) {
        shift(note);
        // Members are shifted only for chords and rests. A plain note is its own member and would
        // otherwise be shifted twice.
        if (note->GetNoteCount() > 1 || note->IsRest()) {
            ForEachMember(note, [&](TMusicNote* m) { shift(m); });
        }
    });
    FormatRange(range);
}

void StaffRangeSetDuration(TStaffItemRange& range, int code) {
    ForEachSongNote(range, [&](int, TSongNote* note) {
        note->SetDuration(code);
        ForEachMember(note, [&](TMusicNote* m) {
            if (m != note) m->SetDuration(code);
        });
    });
    FormatRange(range);
}

void StaffRangeSetNotehead(TStaffItemRange& range, int style) {
    ForEachItem(range, [&](int, TNotatedItem* item) {
        ForEachMember(item, [&](TMusicNote* m) { m->SetNotehead(style); });
    });
    FormatRange(range);
}

void StaffRangeCycleNotehead(TStaffItemRange& range, int allowed) {
    // With no style allowed the heads stay as they are.
    if ((allowed & 0x3FFF) == 0) return;
    // With style 9 or 10 allowed, landing on 10 gives 11, and landing on 9 with a head column
    // above 0 gives 10. For example, style 8 with 9 allowed and head column 1 ends as 10.
    const bool special = (allowed & ((1 << 9) | (1 << 10))) != 0;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        ForEachMember(item, [&](TMusicNote* m) {
            int style = m->GetNotehead();
            do {
                // Styles wrap from 13 back to 0.
                style = (style + 1) % 14;
            } while ((allowed & (1 << style)) == 0);
            if (special && style == 10) {
                style = 11;
            } else if (special && style == 9 && m->GetHeadColumn() > 0) {
                style = 10;
            }
            m->SetNotehead(style);
        });
    });
    FormatRange(range);
}

void StaffRangeSetColor(TStaffItemRange& range, int color) {
    // Colours above 7 are ignored. Member marks are reset to 0, so StaffRangeGetColor then reports
    // the new colour rather than 8.
    if (color > 7) return;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        item->SetColor(color);
        ForEachMember(item, [&](TMusicNote* m) { m->SetMarkNumber(0); });
    });
    FormatRange(range);
}

void StaffRangeSetAccidental(TStaffItemRange& range, int accidental) {
    ForEachItem(range, [&](int, TNotatedItem* item) {
        ForEachMember(item, [&](TMusicNote* m) { m->SetAccidental(accidental); });
    });
    FormatRange(range);
}

void StaffRangeSetStemDir(TStaffItemRange& range, int dir) {
    ForEachSongNote(range, [&](int, TSongNote* note) {
        // A return to the default direction (dir 0) is not applied to beamed notes, split-stem
        // notes or split-duration notes.
        if (dir == 0 &&
            (note->GetBeamState() != gsNone || note->HasSplitStems() || note->HasSplitDurations())) {
            return;
        }
        note->SetStemSetting(dir);
    });
    FormatRange(range);
}

void StaffRangeAutoStemDir(TStaffItemRange& range) {
    // The stems go back to their default direction; the formatting pass settles every beam group that
    // starts with a default stem.
    ForEachSongNote(range, [&](int, TSongNote* note) {
        // Notes after the first in a beam group keep their setting.
        if (IsGroupContinuedState(note->GetBeamState())) return;
        note->SetStemSetting(0);
    });
    FormatRange(range);
}

void StaffRangeSetHidden(TStaffItemRange& range) {
    if (!range.IsValid()) return;
    // As in StaffRangeNormalize, the staff's first and last items are never touched. No formatting
    // pass follows.
    const int first = std::max(range.First, 1);
    const int last = std::min(range.Last, range.Staff->GetLastIndex() - 1);
    for (int i = first; i <= last; ++i)
        range.Staff->GetItem(i)->SetVisibility(ivNever);
}

void StaffRangeSetMuted(TStaffItemRange& range) {
    ForEachItem(range, [&](int, TNotatedItem* item) {
        // Only items for which IsNote() is true are muted, and no formatting pass follows.
        if (item->IsNote()) static_cast<TMusicNote*>(item)->SetMuted(true);
    });
}

void StaffRangeShiftItems(TStaffItemRange& range, int n) {
    if (!range.IsValid()) return;
    // A lone spacer, clef or bar line is changed instead of moved. A spacer's width changes by -50
    // per step. Clef types cycle over five values and bar styles over eleven: with n = -1, clef
    // type 0 becomes 4.
    if (range.GetCount() == 1) {
        TNotatedItem* item = range.Staff->GetItem(range.First);
        switch (item->GetType()) {
            case ntStaffSpacer:
                static_cast<TStaffSpacer*>(item)->AddWidth(n * -50);
                FormatRange(range);
                return;
            case ntClef: {
                auto* clef = static_cast<TClefData*>(item);
                const int type = (clef->GetClefType() + n) % 5;
                clef->SetClefType(type < 0 ? 4 : type);
                FormatRange(range);
                return;
            }
            case ntBarLine: {
                auto* bar = static_cast<TBarLineData*>(item);
                const int style = (bar->GetStyle() + n) % 11;
                bar->SetStyle(style < 0 ? 10 : style);
                FormatRange(range);
                return;
            }
            default:
                break;
        }
    }
    bool heads = false;
    bool expressions = false;
    ForEachItem(range, [&](int, TNotatedItem* item) {
        heads = heads || item->HasNotes();
        expressions = expressions || item->IsExpression();
    });
    // Positions are signed bytes: a move stops at their ends instead of wrapping round.
    ForEachItem(range, [&](int, TNotatedItem* item) {
        // Only one kind of item moves: note heads if any item has notes, otherwise expressions if
        // there are any, otherwise plain rests. Rest offsets are added without clamping.
        if (heads) {
            if (!item->HasNotes()) return;
            ForEachMember(item, [&](TMusicNote* m) { m->SetStaffPos(ClampStaffPos(m->GetStaffPos() + n)); });
        } else if (expressions) {
            if (item->IsExpression()) item->SetStaffPos(ClampStaffPos(item->GetStaffPos() + n));
        } else if (item->GetType() == ntRest) {
            auto* rest = static_cast<TRestNote*>(item);
            rest->SetVertOffset(n + rest->GetVertOffset());
        }
    });
    FormatRange(range);
}

void StaffRangeDelete(TStaffItemRange& range) {
    if (!range.IsValid()) return;
    // The closing bar line stays: the staff always ends with it.
    range.Staff->DeleteItems(range.First, std::min(range.Last, range.Staff->GetLastIndex() - 1));
    range.Clear();
}

void StaffRangeDeleteAndReformat(TStaffItemRange& range) {
    // The staff, the first index and validity are read before the delete, because StaffRangeDelete
    // clears the range.
    TMusicStaff* staff = range.Staff;
    const int first = range.First;
    const bool valid = range.IsValid();
    StaffRangeDelete(range);
    // Reformatting starts at the old first index, where the items that followed the deleted ones
    // now sit.
    if (valid && staff) staff->Reformat(first, first);
}
