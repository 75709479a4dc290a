// Item ranges: bounds, builders, queries and the multi-item changes.
#include <gtest/gtest.h>

#include "core/ram_stream.h"
#include "score/item_records.h"
#include "score/notation_index.h"
#include "score/staff_range.h"
#include "score/tests/walk_fixture.h"

using namespace qsm::test;

namespace {

// An eighth note with the given beam state, unbeamed by default.
TMusicNote* Eighth(int pos, int beam = gsNone) {
    auto* n = Note(pos, dcEighth);
    n->SetBeamState(beam);
    return n;
}

TEST(StaffRange, Bounds) {
    TMusicStaff staff;
    for (int i = 0; i < 98; ++i)
        Append(staff, Note(0));
    // 98 appended notes make 100 items, so a new staff already holds two.
    ASSERT_EQ(staff.GetItemCount(), 100);
    // The constructor orders its bounds, so (7, 3) becomes 3 to 7.
    TStaffItemRange r(&staff, 7, 3);
    EXPECT_EQ(r.First, 3);
    EXPECT_EQ(r.Last, 7);
    EXPECT_EQ(r.GetCount(), 5);
    // Here the -1 is put last rather than first, and the range is invalid.
    r.SetRange(-1, 5);
    EXPECT_EQ(r.First, 5);
    EXPECT_EQ(r.Last, -1);
    EXPECT_FALSE(r.IsValid());
    // A last bound past the end is cut to the last index, 99.
    r.SetRange(3, 900);
    EXPECT_EQ(r.Last, 99);
    // Both bounds at -1: no item, whatever the comparison of the bounds says.
    r.SetRange(-1, -1);
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r.GetCount(), 0);
    // Calls on the invalid range change nothing: the count stays 100.
    StaffRangeSetMuted(r);
    StaffRangeShiftItems(r, 3);
    StaffRangeDelete(r);
    EXPECT_EQ(staff.GetItemCount(), 100);
    // Without a staff the range is invalid and counts no ticks.
    TStaffItemRange none(nullptr, 1, 4);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(StaffRangeGetTicks(none), 0);
}

TEST(StaffRange, NormalizeAndBars) {
    TMusicStaff staff;
    Append(staff, Note(0));
    const int bar = Append(staff, new TBarLineData());
    const int a = Append(staff, Note(0));
    const int b = Append(staff, Note(0));
    TStaffItemRange r(&staff, 0, 1);
    // Normalizing moves the start from 0 to 1 and the end to bar - 1, just before the bar line.
    StaffRangeNormalize(r);
    EXPECT_EQ(r.First, 1);
    EXPECT_EQ(r.Last, bar - 1);
    r.SetRange(b, b);
    // From b alone the range widens back to a, the first item after the bar line.
    StaffRangeNormalize(r);
    EXPECT_EQ(r.First, a);
    EXPECT_EQ(r.Last, b);
    // SetToBar takes the bar line itself as the first item, then runs to b.
    r.SetToBar(a);
    EXPECT_EQ(r.First, bar);
    EXPECT_EQ(r.Last, b);
    r.First = b;
    r.Last = -1;  // a negative last stands for the first
    StaffRangeNormalize(r);
    EXPECT_EQ(r.First, a);
    EXPECT_EQ(r.Last, b);
}

TEST(StaffRange, GroupsFormAndCut) {
    TMusicStaff staff;
    const int e1 = Append(staff, Eighth(-2));
    Append(staff, Eighth(-3));
    const int e3 = Append(staff, Eighth(-5));
    const int q = Append(staff, Note(0));
    TStaffItemRange triplet(&staff, e1, e3);
    // The three eighths can group with either argument.
    EXPECT_TRUE(StaffRangeCanFormGroup(triplet, 1));
    EXPECT_TRUE(StaffRangeCanFormGroup(triplet, 0));
    TStaffItemRange withQuarter(&staff, e3, q);
    // A quarter in the range, or a single note, refuses a group.
    EXPECT_FALSE(StaffRangeCanFormGroup(withQuarter, 0));
    TStaffItemRange single(&staff, e1, e1);
    EXPECT_FALSE(StaffRangeCanFormGroup(single, 0));

    // High notes: the stems go down.
    ASSERT_TRUE(StaffMakeNoteGroup(triplet, 0));
    EXPECT_EQ(static_cast<TSongNote*>(staff.GetItem(e1))->GetBeamState(), gsFirst);
    EXPECT_EQ(static_cast<TSongNote*>(staff.GetItem(e1 + 1))->GetBeamState(), gsMiddle);
    EXPECT_EQ(static_cast<TSongNote*>(staff.GetItem(e3))->GetBeamState(), gsEnd);
    for (int i = e1; i <= e3; ++i)
        EXPECT_EQ(static_cast<TSongNote*>(staff.GetItem(i))->GetStemSetting(), 2);

    // head takes the first two of the three grouped eighths.
    TStaffItemRange head(&staff, e1, e1 + 1);
    EXPECT_TRUE(StaffRangeCutsGroup(head, 0));  // its last note opens a group that goes on
    // The group was made with 0, so checked with 1 nothing is cut.
    EXPECT_FALSE(StaffRangeCutsGroup(head, 1));
    EXPECT_TRUE(StaffRangeCutsAnyGroup(head));
    EXPECT_FALSE(StaffRangeCutsGroup(triplet, 0));
    int dir = -1;
    // A range cutting the group gives no stem direction; the whole group reports its down setting
    // 2.
    EXPECT_FALSE(StaffRangeGetStemDir(head, dir));
    EXPECT_TRUE(StaffRangeGetStemDir(triplet, dir));
    EXPECT_EQ(dir, 2);

    TStaffItemRange extended;
    extended.Staff = &staff;
    // Extending from the middle note covers the whole group; from q the range becomes q alone,
    // dropping the group.
    StaffRangeExtendByNotes(extended, 0, e1 + 1);
    EXPECT_EQ(extended.First, e1);
    EXPECT_EQ(extended.Last, e3);
    StaffRangeExtendByNotes(extended, 0, q);
    EXPECT_EQ(extended.First, q);
    EXPECT_EQ(extended.Last, q);

    TStaffItemRange one(&staff, e1 + 1, e1 + 1);
    // Ungrouping from one middle note clears the beam state of all three.
    StaffRangeUngroup(one, 0);
    for (int i = e1; i <= e3; ++i)
        EXPECT_EQ(static_cast<TSongNote*>(staff.GetItem(i))->GetBeamState(), gsNone);
}

TEST(StaffRange, TiesToggleBetweenNotesOfOnePitch) {
    TMusicStaff staff;
    // a spells a sharp and b spells nothing, yet the tie is allowed between them; spelling a flat
    // on b later refuses it.
    const int a = Append(staff, Note(3, dcQuarter, 0, acSharp));
    const int b = Append(staff, Note(3));
    TStaffItemRange r(&staff, a, b);
    bool tied = true;
    // The first call reports through tied that the pair is not tied; after the call without a
    // report, a holds the tie and b does not.
    EXPECT_TRUE(StaffRangeToggleTies(r, &tied));
    EXPECT_FALSE(tied);
    EXPECT_TRUE(StaffRangeToggleTies(r, nullptr));
    EXPECT_TRUE(static_cast<TSongNote*>(staff.GetItem(a))->HasAttribute(naTie));
    EXPECT_FALSE(static_cast<TSongNote*>(staff.GetItem(b))->HasAttribute(naTie));
    bool set = false;
    // Reading naTie sees a's tie, and toggling the attribute removes it again.
    EXPECT_TRUE(StaffRangeGetAttributeState(r, naTie, set));
    EXPECT_TRUE(set);
    EXPECT_TRUE(StaffRangeToggleAttribute(r, naTie));
    EXPECT_FALSE(static_cast<TSongNote*>(staff.GetItem(a))->HasAttribute(naTie));

    // A different pitch spelled out refuses the tie.
    static_cast<TMusicNote*>(staff.GetItem(b))->SetAccidental(acFlat);
    EXPECT_FALSE(StaffRangeToggleTies(r, nullptr));

    // A clef between the notes: nothing changes.
    TMusicStaff clefStaff;
    const int c1 = Append(clefStaff, Note(3));
    Append(clefStaff, new TClefData(ctBass));
    const int c2 = Append(clefStaff, Note(3));
    TStaffItemRange across(&clefStaff, c1, c2);
    EXPECT_FALSE(StaffRangeToggleTies(across, nullptr));
    EXPECT_FALSE(static_cast<TSongNote*>(clefStaff.GetItem(c1))->HasAttribute(naTie));
}

TEST(StaffRange, AttributesDurationsAndLooks) {
    TMusicStaff staff;
    const int n = Append(staff, Note(0, dcQuarter, 0, acNatural));
    auto* chord = Chord({2, -2}, dcQuarter);
    const int c = Append(staff, chord);
    const int r = Append(staff, new TRestNote(dcHalf));
    TStaffItemRange all(&staff, n, r);

    bool set = true;
    // None of the three items is staccato at first; toggling marks the note and the chord's notes
    // but leaves the rest bare.
    EXPECT_TRUE(StaffRangeGetAttributeState(all, naStaccato, set));
    EXPECT_FALSE(set);
    EXPECT_TRUE(StaffRangeToggleAttribute(all, naStaccato));
    EXPECT_TRUE(static_cast<TSongNote*>(staff.GetItem(n))->HasAttribute(naStaccato));
    EXPECT_TRUE(chord->GetNote(0)->HasAttribute(naStaccato));
    EXPECT_FALSE(static_cast<TSongNote*>(staff.GetItem(r))->HasAttribute(naStaccato));
    EXPECT_FALSE(StaffRangeGetAttributeState(all, 10, set));

    int lo = 0;
    int hi = 0;
    // lo gets dcHalf from the rest and hi dcQuarter from the note and chord, so lo holds the
    // longest duration.
    StaffRangeGetDurationExtent(all, lo, hi);
    EXPECT_EQ(lo, dcHalf);
    EXPECT_EQ(hi, dcQuarter);
    int code = -1;
    // Mixed durations give no single code.
    EXPECT_FALSE(StaffRangeGetDuration(all, code));
    StaffRangeSetDuration(all, dcEighth);
    EXPECT_TRUE(StaffRangeGetDuration(all, code));
    EXPECT_EQ(code, dcEighth);
    // A shift of 5 lengthens the eighth and stops at the whole.
    StaffRangeShiftDuration(all, 5);
    EXPECT_TRUE(StaffRangeGetDuration(all, code));
    EXPECT_EQ(code, dcWhole);

    int accidental = -1;
    // Before the flat is set no accidental is shared by all items, so false comes back.
    EXPECT_FALSE(StaffRangeGetAccidental(all, accidental));
    StaffRangeSetAccidental(all, acFlat);
    EXPECT_TRUE(StaffRangeGetAccidental(all, accidental));
    EXPECT_EQ(accidental, acFlat);

    int color = -1;
    // Uncoloured items report 0; once the rest is coloured 3 the colours differ and 8 comes back.
    EXPECT_TRUE(StaffRangeGetColor(all, color));
    EXPECT_EQ(color, 0);
    staff.GetItem(r)->SetColor(3);
    EXPECT_TRUE(StaffRangeGetColor(all, color));
    EXPECT_EQ(color, 8);
    StaffRangeSetColor(all, 5);
    EXPECT_TRUE(StaffRangeGetColor(all, color));
    EXPECT_EQ(color, 5);

    int style = -1;
    StaffRangeSetNotehead(all, 3);
    EXPECT_TRUE(StaffRangeGetNotehead(all, style));
    EXPECT_EQ(style, 3);
    // Cycling moves to the next allowed bit of the mask: 3 goes to 7, and 7 wraps round to 2.
    StaffRangeCycleNotehead(all, (1 << 7) | (1 << 2));
    EXPECT_TRUE(StaffRangeGetNotehead(all, style));
    EXPECT_EQ(style, 7);
    StaffRangeCycleNotehead(all, (1 << 7) | (1 << 2));
    EXPECT_TRUE(StaffRangeGetNotehead(all, style));
    EXPECT_EQ(style, 2);
    StaffRangeCycleNotehead(all, 1 << 10);  // lands on 10: becomes 11
    EXPECT_TRUE(StaffRangeGetNotehead(all, style));
    EXPECT_EQ(style, 11);
    StaffRangeCycleNotehead(all, 0);  // nothing allowed: nothing changes, and the loop ends
    EXPECT_TRUE(StaffRangeGetNotehead(all, style));
    EXPECT_EQ(style, 11);
    TStaffItemRange restOnly(&staff, r, r);
    // A rest alone has no notehead to report.
    EXPECT_FALSE(StaffRangeGetNotehead(restOnly, style));

    // -2 is a note of the chord, so the chord's index comes back; no note at 9 gives 0.
    EXPECT_EQ(StaffRangeFindNoteAtStaffPos(all, -2), c);
    EXPECT_EQ(StaffRangeFindNoteAtStaffPos(all, 9), 0);
    int max = 0;
    int min = 0;
    // The chord's 2 and -2 bound the note at 0.
    StaffRangeGetNoteStaffPosExtent(all, max, min);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(min, -2);
    TStaffItemRange empty(&staff, 5, 1);
    empty.Clear();
    // An empty range leaves max at -2147483647 and min at 2147483647, starting values that no item
    // has replaced.
    StaffRangeGetStaffPosExtent(empty, max, min);
    EXPECT_EQ(max, -2147483647);
    EXPECT_EQ(min, 2147483647);

    StaffRangeSetMuted(all);
    EXPECT_TRUE(static_cast<TMusicNote*>(staff.GetItem(n))->IsMuted());
    StaffRangeSetHidden(all);
    EXPECT_EQ(staff.GetItem(n)->GetVisibility(), ivNever);
    // The last item lies outside the range, so it is not hidden.
    EXPECT_NE(staff.GetItem(staff.GetLastIndex())->GetVisibility(), ivNever);
}

// The tie belongs to notes with heads: a lone rest neither shows one nor takes one. A chord whose stems
// differ in length gives no stem direction. A plain note whose mark differs from its colour mixes colours.
TEST(StaffRange, TieOnARestStemsOfSplitChordsAndAMarkedNote) {
    TMusicStaff staff;
    const int r = Append(staff, new TRestNote(dcQuarter));
    TStaffItemRange rest(&staff, r, r);
    bool set = true;
    EXPECT_FALSE(StaffRangeGetAttributeState(rest, naTie, set));
    EXPECT_FALSE(set);
    EXPECT_FALSE(StaffRangeToggleAttribute(rest, naTie));
    EXPECT_FALSE(static_cast<TSongNote*>(staff.GetItem(r))->HasAttribute(naTie));
    EXPECT_TRUE(StaffRangeGetAttributeState(rest, naDotted, set));  // a dot fits any song note

    auto* chord = new TChordData();
    auto* low = Note(4, dcHalf);
    low->SetStemSetting(2);
    chord->AddNote(low);
    auto* high = Note(-4, dcQuarter);
    high->SetStemSetting(1);
    chord->AddNote(high);
    const int c = Append(staff, chord);
    // Half and quarter notes in one chord give split durations, and with their stems set 2 and 1
    // no direction comes back.
    ASSERT_TRUE(chord->HasSplitDurations());
    TStaffItemRange split(&staff, c, c);
    int dir = -1;
    EXPECT_FALSE(StaffRangeGetStemDir(split, dir));

    auto* marked = Note(0);
    marked->SetMarkNumber(3);
    const int n = Append(staff, marked);
    TStaffItemRange note(&staff, n, n);
    int color = -1;
    // Mark 3 against colour 0 reports the mixed 8; colouring the note 3 to match brings back 3.
    EXPECT_TRUE(StaffRangeGetColor(note, color));
    EXPECT_EQ(color, 8);
    marked->SetColor(3);
    EXPECT_TRUE(StaffRangeGetColor(note, color));
    EXPECT_EQ(color, 3);
}

TEST(StaffRange, ShiftItems) {
    TMusicStaff staff;
    const int bar = Append(staff, new TBarLineData(bsTransparent));
    const int clef = Append(staff, new TClefData(ctBass));
    const int spacer = Append(staff, new TStaffSpacer(200));
    const int low = Append(staff, Note(120));
    const int high = Append(staff, Note(-126));
    TStaffItemRange r(&staff, bar, bar);
    // A transparent bar line shifted by 1 becomes a single one.
    StaffRangeShiftItems(r, 1);
    EXPECT_EQ(static_cast<TBarLineData*>(staff.GetItem(bar))->GetStyle(), bsSingle);
    r.SetRange(clef, clef);
    // The bass clef shifted by -3 lands on clef type 4.
    StaffRangeShiftItems(r, -3);
    EXPECT_EQ(static_cast<TClefData*>(staff.GetItem(clef))->GetClefType(), 4);
    r.SetRange(spacer, spacer);
    // The 200-wide spacer shifted by 2 ends 100 wide.
    StaffRangeShiftItems(r, 2);
    EXPECT_EQ(static_cast<TStaffSpacer*>(staff.GetItem(spacer))->GetWidth(), 100);
    // Positions stop at the ends of their byte instead of wrapping round.
    r.SetRange(low, high);
    // 120 + 12 stops at 127 while -126 + 12 gives -114; then -114 - 20 = -134 stops at -128.
    StaffRangeShiftItems(r, 12);
    EXPECT_EQ(staff.GetItem(low)->GetStaffPos(), 127);
    EXPECT_EQ(staff.GetItem(high)->GetStaffPos(), -114);
    StaffRangeShiftItems(r, -20);
    EXPECT_EQ(staff.GetItem(high)->GetStaffPos(), -128);
}

TEST(StaffRange, RestsDeletionAndSize) {
    TMusicStaff staff;
    const int r1 = Append(staff, new TRestNote(dcQuarter));
    Append(staff, new TRestNote(dcHalf));
    const int r3 = Append(staff, new TRestNote(dcQuarter));
    const int n = Append(staff, Note(0));
    TStaffItemRange rests(&staff, r1, r3);
    // A note in the range breaks the rest run.
    EXPECT_TRUE(StaffRangeIsRestRun(rests));
    TStaffItemRange mixed(&staff, r1, n);
    EXPECT_FALSE(StaffRangeIsRestRun(mixed));
    // Ticks are quarter 192, half 384, quarter 192 and the note's 192.
    EXPECT_EQ(StaffRangeGetTicks(mixed), 192 + 384 + 192 + 192);

    TQSRSizerStream sizer;
    WriteItemRange(mixed, sizer);
    // The byte size must match what the sizer stream counts when the range is written.
    EXPECT_EQ(StaffRangeGetByteSize(mixed), static_cast<int>(sizer.GetSize()));
    EXPECT_GT(StaffRangeGetByteSize(mixed), 4);

    // The three rests, 192 + 384 + 192 = 768 ticks, merge into one whole rest at r1, and the range
    // shrinks to it.
    StaffRangeMergeRests(rests);
    EXPECT_EQ(rests.Last, r1);
    auto* kept = static_cast<TRestNote*>(staff.GetItem(r1));
    EXPECT_EQ(kept->GetDur(), dcWhole);
    EXPECT_EQ(kept->GetDuration(), 768);
    EXPECT_EQ(staff.GetItem(r1 + 1)->GetType(), ntNote);

    // A range that reaches the end keeps the closing bar line.
    TStaffItemRange tail(&staff, r1, staff.GetLastIndex());
    StaffRangeDelete(tail);
    EXPECT_FALSE(tail.IsValid());
    // Two items remain after the delete, the second being the closing bar line.
    EXPECT_EQ(staff.GetItemCount(), 2);
    EXPECT_EQ(staff.GetItem(1)->GetType(), ntBarLine);
}

TEST(StaffRange, HairpinRunAndOuterPositions) {
    TMusicStaff staff;
    Append(staff, new TDynamicLevelData(dlP));
    const int a = Append(staff, Note(0, dcQuarter, Attr({naCrescendo})));
    Append(staff, new TTextExpression("x"));
    const int b = Append(staff, Note(-2, dcQuarter, Attr({naCrescendo})));
    Append(staff, Note(-2));
    TStaffItemRange run;
    run.Staff = &staff;
    // The run reaches back from b to a across the text expression; the plain note after b is not
    // in it.
    StaffHairpinRunExtent(run, b);
    EXPECT_EQ(run.First, a);
    EXPECT_EQ(run.Last, b);

    TStaffItemRange notes(&staff, a, b);
    // Stems of notes at and above the middle line point down: above, nothing but the head and a step.
    EXPECT_EQ(StaffRangeOuterStaffPos(notes, 1), -2 - 2);
    // Below: the stem of 7 steps from the lowest stem end and one step more.
    EXPECT_EQ(StaffRangeOuterStaffPos(notes, -1), 0 + 7 + 1);
}

}  // namespace
