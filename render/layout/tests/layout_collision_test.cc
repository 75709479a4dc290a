// The collision check over every checked score at two page widths: no overlap of marks that notation keeps
// apart, and no mark past the printable width, other than the placements the layout makes on purpose
// (ink_allowed.cc, listed with their reasons in docs/notation/notes.md). Also the check itself on marks drawn
// by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/base/compiler.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "render/layout/layout_record.h"
#include "render/layout/score_draw_info.h"
#include "render/layout/staff_draw_info.h"
#include "render/layout/system_run.h"
#include "render/layout/tests/ink_check.h"
#include "render/layout/tests/ink_run.h"
#include "render/music_fonts.h"
#include "score/base/color_palette.h"
#include "score/base/fonts_data.h"
#include "score/file/text_score_source.h"
#include "score/glyph_codes.h"
#include "score/music_score.h"
#include "score/notated_item.h"

namespace {

using qsm::ink::Kind;

// Two pages: a printed page of about 100 staff spaces and a narrow window of about 53.
constexpr int kStaffSpace = 12;
constexpr int kWidths[] = {1200, 640};

void Check(const std::string& file, qsm::ink::InkReader& reader, int maxSystems = 400) {
    auto score = qsm::ink::LoadScore(file);
    ASSERT_TRUE(score) << file;
    int shown = 0;
    for (int width : kWidths)
        for (const auto& f : qsm::ink::CheckScore(*score, file, width, kStaffSpace, reader, maxSystems))
            if (f.allowed.empty() && ++shown <= 10) ADD_FAILURE() << f.text;
    if (shown > 10) ADD_FAILURE() << file << ": " << shown << " findings in all";
}

bool IsFuzzSeed(const std::string& file) {
    return file.find("/fuzz/corpus/") != std::string::npos;
}

TEST(Collisions, TestScoresAndSamplesKeepTheirMarksApart) {
    qsm::ink::InkReader reader;
    for (const std::string& file : qsm::ink::CheckedFiles(""))
        if (!IsFuzzSeed(file)) Check(file, reader);
}

// The MIDI files kept in the repository for the importer's fuzzing: lyrics and karaoke text, chords, sixteen
// channels, bars longer than a whole note, a delta far into the song. The check runs on every machine over
// these, over their first pages (the delta far into the song brings thousands of bars of rests: ink_report
// checks the files whole); the corpus of real files is fetched for a test of its own.
TEST(Collisions, MidiFilesOfTheRepositoryKeepTheirMarksApart) {
    qsm::ink::InkReader reader;
    int midi = 0;
    for (const std::string& file : qsm::ink::CheckedFiles(""))
        if (IsFuzzSeed(file)) {
            ++midi;
            Check(file, reader, 24);
        }
    EXPECT_GE(midi, 8);
}

// Runs as a test of its own once the corpus has been fetched (render_collision_corpus names it in
// QSM_MIDI_CORPUS).
TEST(Collisions, MidiCorpusKeepsItsMarksApart) {
    const char* corpus = std::getenv("QSM_MIDI_CORPUS");
    if (!corpus || !*corpus) GTEST_SKIP() << "QSM_MIDI_CORPUS names no corpus folder";
    qsm::ink::InkReader reader;
    const auto files = qsm::ink::CheckedFiles(corpus);
    int midi = 0;
    for (const std::string& file : files)
        if (file.compare(0, std::string(corpus).size(), corpus) == 0) {
            ++midi;
            // The first pages of each file keep the test's time modest under the sanitizers; ink_report
            // checks the files whole.
            Check(file, reader, 12);
        }
    if (midi == 0) GTEST_SKIP() << "no MIDI files in " << corpus;
}

// The check on marks drawn by hand: a syllable over a head collides, the same syllable beside it does not, a
// head against a head of another item collides, and marks of one item never do.
TEST(Collisions, TheCheckSeesOverlapsOfInkOnly) {
    TColorPalette palette;
    TMusicFontsData data;
    TMusicFonts fonts(20, &data, &palette);
    HDC dc = qsm::gdi::CreateRecordingDC(96, 800, 400);
    fonts.AttachDC(dc, dc);
    fonts.OriginY = 200;
    const int w = fonts.GetGlyphWidth(glFilledHead);
    fonts.Tag("item", 0, 5, 14);
    fonts.DrawGlyphAtPos(glFilledHead, 100, 0);
    fonts.DrawGlyphAtPos(glFilledHead, 100, 1);  // a second in one chord: one item
    fonts.Tag("lyric", 0, 5, 0);
    fonts.DrawLyricText(100, 0, "Ah");  // over the head
    fonts.Tag("lyric", 0, 9, 0);
    fonts.DrawLyricText(100, 8, "la");  // well below it
    fonts.Tag("item", 0, 6, 14);
    fonts.DrawGlyphAtPos(glFilledHead, 100 + w / 2, 0);  // half a head to the right
    fonts.DrawGlyphAtPos(glFilledHead, 100 + 3 * w, 0);  // clear
    qsm::ink::InkReader reader;
    const auto inks = reader.Read(qsm::gdi::GetRecords(dc));
    const auto overlaps = qsm::ink::FindOverlaps(inks);

    int headText = 0, headHead = 0;
    for (const auto& o : overlaps) {
        if (std::string(o.rule) == "note/text") ++headText;
        if (std::string(o.rule) == "head/head") ++headHead;
        EXPECT_FALSE(o.a->item == o.b->item && o.a->tag == o.b->tag) << qsm::ink::Describe(*o.a);
        EXPECT_NE(o.a->what, "la");
        EXPECT_NE(o.b->what, "la");
    }
    EXPECT_GE(headText, 2);  // "Ah" over both heads of item 5, and over the head of item 6
    EXPECT_EQ(headHead, 2);  // item 6's first head against both heads of item 5
    const auto past = qsm::ink::PastRight(inks, 100 + 3 * w);
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0]->kind, Kind::Head);
    fonts.DetachDC();
    DeleteDC(dc);
}

// Curves and brackets on marks drawn by hand: a slur through another note's head, a hairpin across the slur,
// an ending's line through a text and a tuplet bracket through a head collide; a tie over its own note's head
// does not, nor a slur that passes well above a head.
TEST(Collisions, TheCheckFollowsCurvesAndBrackets) {
    TColorPalette palette;
    TMusicFontsData data;
    TMusicFonts fonts(20, &data, &palette);
    HDC dc = qsm::gdi::CreateRecordingDC(96, 1000, 400);
    fonts.AttachDC(dc, dc);
    fonts.OriginY = 200;
    fonts.Tag("item", 0, 5, 14);
    fonts.DrawGlyphAtPos(glFilledHead, 100, 0);
    fonts.DrawTieArc(0, false, 80, 180);  // over its own head
    fonts.Tag("item", 0, 6, 14);
    fonts.DrawGlyphAtPos(glFilledHead, 300, 0);
    fonts.Tag("item", 0, 7, 14);
    fonts.DrawGlyphAtPos(glFilledHead, 700, 0);
    fonts.Tag("slur", 0, 5);
    fonts.DrawSlur({260, 200}, {310, 220}, {360, 200}, true, false);  // through item 6's head
    fonts.DrawSlur({650, 100}, {700, 80}, {750, 100}, false, false);  // well above item 7
    fonts.Tag("hairpin", 0, 5);
    fonts.DrawHairpin(1, 250, 380, 1, false);  // across the first slur
    fonts.Tag("item", 0, 8, 8);
    fonts.DrawLine(480, 150, 600, 150);  // an ending's line
    fonts.Tag("item", 0, 9, 4);
    fonts.DrawItalicText(520, -5, "dolce");
    fonts.Tag("triplet", 0, 10);
    fonts.DrawTripletMark(1, 0, 680, 200, 760, 200, true);  // through item 7's head
    qsm::ink::InkReader reader;
    const auto inks = reader.Read(qsm::gdi::GetRecords(dc));
    std::set<std::string> pairs;
    for (const auto& o : qsm::ink::FindOverlaps(inks)) {
        if (std::string(o.rule) != "curves") continue;
        std::string a = qsm::ink::KindName(o.a->kind), b = qsm::ink::KindName(o.b->kind);
        if (b < a) std::swap(a, b);
        pairs.insert(a + "+" + b + " " + std::to_string(std::min(o.a->item, o.b->item)) + "," +
                     std::to_string(std::max(o.a->item, o.b->item)));
    }
    EXPECT_TRUE(pairs.count("head+slur 5,6")) << ::testing::PrintToString(pairs);
    EXPECT_TRUE(pairs.count("hairpin+slur 5,5")) << ::testing::PrintToString(pairs);
    EXPECT_TRUE(pairs.count("ending+text 8,9")) << ::testing::PrintToString(pairs);
    EXPECT_TRUE(pairs.count("head+tuplet 7,10")) << ::testing::PrintToString(pairs);
    EXPECT_FALSE(pairs.count("head+slur 5,7")) << ::testing::PrintToString(pairs);
    for (const std::string& p : pairs)
        EXPECT_EQ(p.find("head+tie"), std::string::npos) << p;
    fonts.DetachDC();
    DeleteDC(dc);
}

// Lays the score out in systems of the width at a staff space of 12, draws them one under another and hands
// each system with the marks it drew to `take`.
template <class Take>
void EachSystemsMarks(TMusicScore& score, int width, Take take) {
    TColorPalette palette;
    TMusicFontsData data;
    TMusicFonts fonts(12, &data, &palette);
    TScoreDrawInfo system(&score, &fonts, 5, 3);
    for (int i = 0; i < score.GetStaffCount(); ++i)
        system.AddStaff(i);
    HDC dc = qsm::gdi::CreateRecordingDC(96, 2000, 2000);
    fonts.AttachDC(dc, dc);
    qsm::ink::InkReader reader;
    int y = 40;
    qsm::LayoutSystems(system, width, 20, [&](TScoreDrawInfo& s, int) {
        qsm::gdi::ClearRecords(dc);
        TDrawExtent extent;
        extent.Init(width);
        s.DrawSystem(extent, 40, y, -1);
        y += s.GetSystemHeight() + 40;
        take(s, reader.Read(qsm::gdi::GetRecords(dc)));
        return true;
    });
    fonts.DetachDC();
    DeleteDC(dc);
}

// The marks of every system of the score laid out in systems of the width.
std::vector<qsm::ink::Ink> AllMarks(TMusicScore& score, int width) {
    std::vector<qsm::ink::Ink> out;
    EachSystemsMarks(score, width, [&](TScoreDrawInfo&, std::vector<qsm::ink::Ink> inks) {
        for (auto& ink : inks)
            out.push_back(std::move(ink));
    });
    return out;
}

// Imported files as engravers set them: ties between short notes arch over two staff spaces or so; a drum
// staff shows neither key signature nor accidentals before its cross heads.
TEST(Collisions, ImportedTiesArchAndDrumsShowNoAccidentals) {
    const std::string dir = std::string(QSM_TESTDATA_DIR) + "/notation/";
    auto ties = qsm::ink::LoadScore(dir + "short_ties.mid");
    ASSERT_TRUE(ties);
    // (Narrower, the bar no longer fits the page and gives up its room, down to what its marks draw.)
    for (int width : {1200, 700}) {
        int count = 0;
        for (const auto& ink : AllMarks(*ties, width))
            if (ink.kind == Kind::Tie) {
                ++count;
                EXPECT_GE(ink.bounds.right - ink.bounds.left, 18) << width << ": tie of item " << ink.item;
            }
        EXPECT_GE(count, 4);
    }
    auto drums = qsm::ink::LoadScore(dir + "drum_key.mid");
    ASSERT_TRUE(drums);
    ASSERT_GE(drums->GetStaffCount(), 2);
    int heads = 0;
    for (const auto& ink : AllMarks(*drums, 900)) {
        if (ink.staff != 1) continue;
        EXPECT_NE(ink.kind, Kind::Accidental) << qsm::ink::Describe(ink);
        heads += ink.kind == Kind::Head ? 1 : 0;
    }
    EXPECT_GE(heads, 16);
}

// A cross head draws its accidental as any head does, left of its heads; a drum staff (channel 10) draws none
// before the same notes.
TEST(Placement, CrossHeadsDrawTheirAccidentalsButOnADrumStaff) {
    auto score = qsm::ink::LoadScore(std::string(QSM_TESTDATA_DIR) + "/notation/cross_heads.qsmtxt");
    ASSERT_TRUE(score);
    const auto inks = AllMarks(*score, 900);
    int shown[2] = {0, 0};
    for (const auto& acc : inks)
        if (acc.kind == Kind::Accidental && acc.staff >= 0 && acc.staff < 2 && ++shown[acc.staff])
            for (const auto& head : inks)
                if (head.kind == Kind::Head && head.staff == acc.staff && head.item == acc.item) {
                    EXPECT_LE(acc.bounds.right, head.bounds.left) << qsm::ink::Describe(acc);
                }
    EXPECT_EQ(shown[0], 7);  // four single cross heads, a chord of two, an ordinary head
    EXPECT_EQ(shown[1], 0);
}

// The tempo mark of an imported file stands clear above what lies under it: here a chord far above the staff
// with its ledger lines, where a mark ten steps above the middle line ran through the heads.
TEST(Placement, ImportedTempoMarkStandsAboveTheNotesOfItsFirstBar) {
    auto score = qsm::ink::LoadScore(std::string(QSM_TESTDATA_DIR) + "/notation/tempo_over_chord.mid");
    ASSERT_TRUE(score);
    const auto inks = AllMarks(*score, 900);
    auto tempo = [&](const qsm::ink::Ink& i) {
        return score->GetStaff(0)->GetItem(i.item)->GetType() == ntTempo;
    };
    int under = 0;
    for (const auto& t : inks)
        for (const auto& ink : inks)
            if (t.staff == 0 && ink.staff == 0 && t.tag == "item" && ink.tag == "item" && tempo(t) &&
                !tempo(ink) && ink.bounds.left < t.bounds.right && t.bounds.left < ink.bounds.right &&
                ++under) {
                EXPECT_LE(t.bounds.bottom + kStaffSpace / 3, ink.bounds.top) << qsm::ink::Describe(ink);
            }
    EXPECT_GE(under, 4);  // the chord's heads and ledger lines
}

// A lyric staff of an imported file hides its bar lines; the hidden bar line that closes a system held the
// spacing room of its bar and carried every staff past the printable width.
TEST(Collisions, SystemsWithHiddenBarLinesKeepToThePrintableWidth) {
    const std::string file = std::string(QSM_TESTDATA_DIR) + "/notation/conductor_lyrics.mid";
    auto score = qsm::ink::LoadScore(file);
    ASSERT_TRUE(score);
    qsm::ink::InkReader reader;
    for (int width : {800, 900})
        for (const auto& f : qsm::ink::CheckScore(*score, file, width, kStaffSpace, reader))
            EXPECT_FALSE(f.allowed.empty() && f.kind.rfind("past", 0) == 0) << f.text;
}

// Lays the score out in systems of the width and gives, for each system, the texts its decorations draw (the
// bar number) and the number of bars it closes.
std::vector<std::pair<std::vector<std::string>, int>> DecorationTexts(TMusicScore& score, int width) {
    std::vector<std::pair<std::vector<std::string>, int>> out;
    EachSystemsMarks(score, width, [&](TScoreDrawInfo& s, const std::vector<qsm::ink::Ink>& inks) {
        std::vector<std::string> texts;
        for (const auto& ink : inks)
            if (ink.tag == "decor" && ink.kind == Kind::Text) texts.push_back(ink.what);
        int bars = 0;
        const TStaffDrawInfo& top = *s.GetStaffDrawInfo(0);
        for (int k = 0; k < top.GetRecordCount(); ++k)
            if (top.Record(k).GetKind() == lkBarLine && !top.Record(k).IsCopy() && top.Record(k).Count)
                ++bars;
        out.push_back({texts, bars});
    });
    return out;
}

// The boxed bar number over a system names the system's first bar: none over the first system (bar 1), then
// one more than the bars the systems before it closed.
TEST(Decorations, BarNumbersNameEachSystemsFirstBar) {
    std::string text = "!QuillStaveComposer(2.51)\n|Clef|Type:Treble\n|TimeSig|Signature:4/4\n";
    for (int bar = 0; bar < 12; ++bar)
        text += "|Note|Dur:4th|Pos:0\n|Note|Dur:4th|Pos:1\n|Note|Dur:4th|Pos:2\n|Note|Dur:4th|Pos:3\n|Bar\n";
    auto score = qsm::ImportTextScoreText(text);
    ASSERT_TRUE(score);
    score->BarNumbers = 3;
    const auto systems = DecorationTexts(*score, 500);
    ASSERT_GE(systems.size(), 3u);
    EXPECT_TRUE(systems[0].first.empty()) << systems[0].first.front();
    int before = 0;
    for (size_t i = 0; i < systems.size(); ++i) {
        if (i > 0) {
            ASSERT_EQ(systems[i].first.size(), 1u) << "system " << i + 1;
            // gcc 12 at -O3 reports the inlined string copy as overlapping; it is not (a known false report).
            QSM_GCC_FALSE_REPORT_BEGIN("-Wrestrict")
            EXPECT_EQ(systems[i].first[0], " " + std::to_string(before + 1) + " ") << "system " << i + 1;
            QSM_GCC_FALSE_REPORT_END
        }
        before += systems[i].second;
    }
}

// A whole-bar rest stands in the middle of its bar's room: in a system's first bar between the clef, key and
// time signature and the bar line, not between the bar lines, where it sat against the signatures.
TEST(Placement, WholeBarRestStandsInTheRoomAfterTheSignatures) {
    auto score = qsm::ImportTextScoreText(
        "!QuillStaveComposer(2.51)\n|Clef|Type:Treble\n|Key|Signature:E\n|TimeSig|Signature:4/4\n"
        "|Rest|Dur:Whole\n|Bar\n|Note|Dur:Whole|Pos:0\n|Bar\n");
    ASSERT_TRUE(score);
    int checked = 0;
    EachSystemsMarks(*score, 600, [&](TScoreDrawInfo&, const std::vector<qsm::ink::Ink>& inks) {
        const qsm::ink::Ink* rest = nullptr;
        for (const auto& ink : inks)
            if (ink.kind == Kind::Rest && !rest) rest = &ink;
        ASSERT_TRUE(rest);
        int signatures = 0, bar = 1 << 30;
        for (const auto& ink : inks) {
            if (ink.tag != "item") continue;
            if (ink.bounds.right <= rest->bounds.left && ink.kind != Kind::BarLine)
                signatures = std::max(signatures, ink.bounds.right);
            if (ink.kind == Kind::BarLine && ink.bounds.left >= rest->bounds.right)
                bar = std::min(bar, ink.bounds.left);
        }
        const int middle = (signatures + bar) / 2, centre = (rest->bounds.left + rest->bounds.right) / 2;
        EXPECT_NEAR(centre, middle, 2) << "signatures end at " << signatures << ", bar line at " << bar;
        ++checked;
    });
    EXPECT_EQ(checked, 1);
}

// The digits of a two-digit time signature stand apart: "1" and "2" of 12/8 leave a quarter space between
// them, as a digit of 6/8 stands clear of the staff's other marks.
TEST(Placement, TimeSignatureDigitsStandApart) {
    auto score = qsm::ImportTextScoreText(
        "!QuillStaveComposer(2.51)\n|Clef|Type:Treble\n|TimeSig|Signature:12/8\n|Rest|Dur:Whole\n|Bar\n");
    ASSERT_TRUE(score);
    EachSystemsMarks(*score, 600, [&](TScoreDrawInfo&, const std::vector<qsm::ink::Ink>& inks) {
        const qsm::ink::Ink *one = nullptr, *two = nullptr, *eight = nullptr;
        for (const auto& ink : inks) {
            if (ink.what == "\"1\"" || ink.what == "\"12\"") one = &ink;
            if (ink.what == "\"2\"") two = &ink;
            if (ink.what == "\"8\"") eight = &ink;
        }
        ASSERT_TRUE(one && eight);
        // Written as one text "12", the digits cannot be told apart: they count as touching.
        const int gap = two ? two->bounds.left - one->bounds.right : 0;
        EXPECT_GE(gap, 12 / 4);
        // The 8 stands centred under the 12.
        const int top = ((two ? two : one)->bounds.right + one->bounds.left) / 2;
        EXPECT_NEAR((eight->bounds.left + eight->bounds.right) / 2, top, 2);
    });
}

}  // namespace
