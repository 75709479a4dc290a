// Imports the text scores of testdata/textscore and checks what each line became, field by field.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "platform/kernel/text.h"
#include "score/base/fonts_data.h"
#include "score/base/vocabulary.h"
#include "score/file/tests/text_import_fixture.h"
#include "score/notation_index.h"

namespace {

using qsm::test::ImportFile;
using qsm::test::ImportText;
using qsm::test::ItemAs;
using qsm::test::TextOf;

// ---- File structure

TEST(TextImportStructure, HeaderSearchDecidesWhetherThereIsAScore) {
    // The body is one bass clef line. Each staff holds an item at index 0 and a closing bar line
    // at its end, so an imported clef lands at index 1 and one imported line gives an item count
    // of 3.
    const std::string body = "|Clef|Type:Bass\n";
    // An empty first line makes the header search fail. A non-empty line before the header is
    // passed over, as the last case of this test shows, and so is a zero byte that reads as a
    // blank first line (see the zero-byte test).
    EXPECT_EQ(ImportText("\n!QuillStaveComposer(2.51)\n" + body), nullptr);
    // With no header, or with no data at all, no score is made.
    EXPECT_EQ(ImportText(body), nullptr);
    EXPECT_EQ(ImportText(""), nullptr);
    // The version must start with a readable number: "v2" and an empty version fail, while "9" and
    // " 3x" are accepted further down.
    EXPECT_EQ(ImportText("!QuillStaveComposer(v2)\n" + body), nullptr);
    EXPECT_EQ(ImportText("!QuillStaveComposer()\n" + body), nullptr);
    // A clip header needs more than a version: "(2.51)" alone fails here, and "(2.51,Single)" in
    // the cancelling test succeeds.
    EXPECT_EQ(ImportText("!QuillStaveComposerClip(2.51)\n" + body), nullptr);
    // A clip header whose version is unreadable fails even with its second part present.
    EXPECT_EQ(ImportText("!QuillStaveComposerClip(x,Single)\n" + body), nullptr);
    // Any readable version is accepted; nothing after it is examined.
    for (const char* header :
         {"!QuillStaveComposer(2.75)", "!QuillStaveComposer(9", "!QuillStaveComposer( 3x"}) {
        // Two of these headers have no closing parenthesis and are still accepted.
        auto score = ImportText(std::string(header) + "\n" + body);
        ASSERT_NE(score, nullptr) << header;
        EXPECT_EQ(ItemAs<TClefData>(*score, 0, 1).GetClefType(), ctBass);
    }
    // Lines before the header are passed over, an item line among them too.
    auto score = ImportText("Some words\n|Clef|Type:Alto\n!QuillStaveComposer(2.51)\n" + body);
    ASSERT_NE(score, nullptr);
    // Three items means only the bass clef after the header was imported; the alto clef line
    // before it added nothing.
    EXPECT_EQ(score->GetStaff(0)->GetItemCount(), 3);
    EXPECT_EQ(ItemAs<TClefData>(*score, 0, 1).GetClefType(), ctBass);
}

TEST(TextImportStructure, HeaderlessModes) {
    // The same three lines are read in each mode: a bass clef, a full score header and an alto
    // clef.
    const std::string text = "|Clef|Type:Bass\n!QuillStaveComposer(2.51)\n|Clef|Type:Alto\n";
    // Mode 0: a clip without header: every line is an item line of the one staff.
    auto clip = ImportText(text, 0);
    ASSERT_NE(clip, nullptr);
    // Five items are the two fixed ones plus all three lines, because the header line is kept as
    // an ordinary line.
    ASSERT_EQ(clip->GetStaff(0)->GetItemCount(), 5);
    EXPECT_EQ(ItemAs<TClefData>(*clip, 0, 1).GetClefType(), ctBass);
    // In a headerless clip the score header is no header: it becomes a text item.
    EXPECT_EQ(TextOf(*clip, 0, 2), "!QuillStaveComposer ...");
    EXPECT_EQ(ItemAs<TClefData>(*clip, 0, 3).GetClefType(), ctAlto);
    // Mode 1: the whole data is a score body.
    auto body = ImportText(text, 1);
    ASSERT_NE(body, nullptr);
    // The whole-body mode also keeps all three lines; here too the header line becomes a text
    // item.
    EXPECT_EQ(body->GetStaff(0)->GetItemCount(), 5);
    EXPECT_EQ(ItemAs<TClefData>(*body, 0, 1).GetClefType(), ctBass);
    EXPECT_EQ(TextOf(*body, 0, 2), "!QuillStaveComposer ...");
    // Mode -1 passes the first clef over.
    auto score = ImportText(text, -1);
    ASSERT_NE(score, nullptr);
    // Three items are the two fixed ones plus the alto clef. Only the line after the header is
    // read, as in the header search of the previous test.
    EXPECT_EQ(score->GetStaff(0)->GetItemCount(), 3);
}

TEST(TextImportStructure, LinesAreTrimmedCutAndEndedAsTheLineReaderDoes) {
    // The test text has CRLF line ends, leading blanks and a tab, trailing blanks, and a CR inside
    // the keyword "Text".
    std::string text = "!QuillStaveComposer(2.51)\r\n  \t|Clef|Type:Bass \t\r\n|Te\rxt|Text:a";
    // 40000 extra characters make the text line longer than the 31999-character line limit.
    text += std::string(40000, 'b');
    // The final line has no LF, to check that a last unterminated line is still read.
    text += "\n|Clef|Type:Tenor";  // no end line and no final LF
    auto score = ImportText(text);
    ASSERT_NE(score, nullptr);
    TMusicStaff& staff = *score->GetStaff(0);
    // The five items are the fixed first item, the bass clef, the long text, the tenor clef and
    // the closing bar line.
    ASSERT_EQ(staff.GetItemCount(), 5);
    EXPECT_EQ(ItemAs<TClefData>(*score, 0, 1).GetClefType(), ctBass);
    // The CR inside the keyword is dropped; the text is cut at 31999 characters of line, then at 254.
    auto& long_text = ItemAs<TTextExpression>(*score, 0, 2);
    // "a" plus 253 b's gives 254 characters, the most a text item keeps.
    EXPECT_EQ(std::string(long_text.GetText()), "a" + std::string(253, 'b'));
    // The tenor clef is read although its line has no LF and the body has no end line.
    EXPECT_EQ(ItemAs<TClefData>(*score, 0, 3).GetClefType(), ctTenor);
    // The closing bar line stays last.
    EXPECT_EQ(staff.GetItem(4)->GetType(), ntBarLine);
}

TEST(TextImportStructure, EndLineEndsTheBody) {
    // Only the second end line, in this exact case, ends the body. The lower-case one is an
    // ordinary line, and the alto clef after the real end line is never read.
    auto score = ImportText(
        "!QuillStaveComposer(2.51)\n|Clef|Type:Bass\n!quillstavecomposer-end\n!QuillStaveComposer-End\n"
        "|Clef|Type:Alto\n");
    ASSERT_NE(score, nullptr);
    // Four items are the fixed first item, the bass clef, the lower-case end line as text, and the
    // closing bar line.
    ASSERT_EQ(score->GetStaff(0)->GetItemCount(), 4);
    EXPECT_EQ(TextOf(*score, 0, 2), "!quillstavecomposer-end");
}

TEST(TextImportStructure, GzipFilesReadAsPlainOnes) {
    // Each of these test files is imported once as it is and once gzip-compressed; both results
    // must agree.
    for (const char* name : {"sections.qsmtxt", "notes.qsmtxt", "staves.qsmtxt"}) {
        const std::string plain = qsm::test::ReadTestFile(name);
        auto a = ImportText(plain);
        auto b = ImportText(qsm::test::Gzip(plain));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_NE(b, nullptr) << name;
        // SameItems compares the item lists of the two scores.
        EXPECT_TRUE(qsm::test::SameItems(*a, *b)) << name;
        // SongInfo is compared byte by byte, so both paths must also leave the bytes after each
        // string's terminator the same.
        EXPECT_EQ(std::memcmp(&a->SongInfo, &b->SongInfo, sizeof a->SongInfo), 0) << name;
    }
}

// ---- Sections

TEST(TextImportSections, ScoreSettings) {
    TScoreFileHeader header;
    // The third argument receives the file header, which holds the code page the file declares.
    auto score = ImportFile("sections.qsmtxt", -1, &header);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(header.CodePage, 1250u);

    // The editor section sets the active staff, caret, selection and caret position as read; a
    // negative caret position is kept.
    EXPECT_EQ(score->Selection.ActiveStaff, 1);
    EXPECT_EQ(score->Selection.CaretIndex, 5);
    EXPECT_EQ(score->Selection.SelectIndex, 7);
    EXPECT_EQ(score->Selection.CaretPos, -3);

    const TSongInfo& info = score->SongInfo;
    // The pipe inside the title is kept, and the escapes in the file come out as the characters
    // they stand for.
    EXPECT_STREQ(info.Title, "Test | one");
    EXPECT_STREQ(info.Author, "Jane \"JD\" Doe");
    EXPECT_STREQ(info.Lyricist, "Words, by me");
    EXPECT_STREQ(info.Copyright1, "(c) 2024\tTab");
    // The newline here must come from an escape in the file, since a raw LF would have ended the
    // line.
    EXPECT_STREQ(info.Copyright2, "Line\ntwo");
    EXPECT_STREQ(info.Comments, "Back\\slash");

    const TMusicFontsData& fonts = *score->GetFontData();
    EXPECT_EQ(fonts.StaffSize, 18);
    // The notation face is taken as written: no unescaping, quotes kept.
    EXPECT_STREQ(fonts.MusicFontFace, "\"My\\]Font\"");
    EXPECT_EQ(score->Zoom, 10);
    EXPECT_FALSE(score->GetTitlePage());
    EXPECT_FALSE(score->GetJustifyVertically());
    EXPECT_TRUE(score->GetPrintSystemSepMark());
    EXPECT_TRUE(score->GetExtendLastSystem());
    EXPECT_FALSE(score->GetDurationPadding());  // "Yes" is not a whole-value yes
    EXPECT_FALSE(score->GetAllowLayering());
    EXPECT_EQ(score->PageNumbers, 3);
    EXPECT_EQ(score->StaffLabels, 2);
    EXPECT_EQ(score->BarNumbers, 3);
    // A negative starting bar is kept as it is.
    EXPECT_EQ(score->StartingBar, -4);

    // Centimetres to inches; values outside 0..200 leave the margin as it was.
    EXPECT_FLOAT_EQ(score->Margins.Left, 1.0f);
    EXPECT_FLOAT_EQ(score->Margins.Top, 0.5f);
    EXPECT_FLOAT_EQ(score->Margins.Right, 0.0f);
    // 199.5 cm times 0.393700787 inches per centimetre gives about 78.54 inches. The value is
    // inside 0..200, so it is applied.
    EXPECT_FLOAT_EQ(score->Margins.Bottom, static_cast<float>(199.5 * 0.393700787));
    // The mirror setting is stored as a nonzero flag rather than a fixed value.
    EXPECT_NE(score->Margins.Mirror, 0);

    // Font records: display names match exactly, keyword names ignoring case; symbol styles change nothing.
    const TQSFontSpec& bold = fonts.Fonts[1];
    EXPECT_STREQ(bold.GetFaceName(), "Liberation Serif");
    EXPECT_EQ(bold.GetPointSize(), 14);
    EXPECT_TRUE(bold.IsBold());
    EXPECT_TRUE(bold.IsItalic());
    // The character set keeps only the low byte of what the file gives: 700 is 0x2BC, so 0xBC
    // (188) is stored.
    EXPECT_EQ(bold.GetCharSet(), 700 & 0xFF);
    const TQSFontSpec& title = fonts.Fonts[3];
    EXPECT_STREQ(title.GetFaceName(), "Title Face");
    EXPECT_EQ(title.GetPointSize(), 24);
    EXPECT_FALSE(title.IsBold());
    // Font record 11 only changes the point size, to 9.
    EXPECT_EQ(fonts.Fonts[11].GetPointSize(), 9);
    // A default-built font data object gives the values that records the file leaves untouched
    // must still have.
    TMusicFontsData defaults;
    EXPECT_EQ(fonts.Fonts[0].GetPointSize(),
              defaults.Fonts[0].GetPointSize());  // "staff italic" is neither name
    // None of these records is named by the file, so each keeps its default size and face.
    for (int i : {2, 4, 5, 6, 7, 8, 9, 10}) {
        EXPECT_EQ(fonts.Fonts[i].GetPointSize(), defaults.Fonts[i].GetPointSize()) << i;
        EXPECT_STREQ(fonts.Fonts[i].GetFaceName(), defaults.Fonts[i].GetFaceName()) << i;
    }

    // Fake and context lines add nothing; a fake after a backslash is no fake; the end line ends all.
    const TMusicStaff& staff = *score->GetStaff(0);
    // The three items are the fixed first item, the text of the "|Fake" line that followed a
    // backslash, and the closing bar line.
    ASSERT_EQ(staff.GetItemCount(), 3);
    EXPECT_EQ(TextOf(*score, 0, 1), "|Fake");
}

TEST(TextImportSections, Staves) {
    auto score = ImportFile("staves.qsmtxt");
    ASSERT_NE(score, nullptr);
    // The file adds four staves; the first AddStaff reuses the initial staff instead of adding a
    // fifth.
    ASSERT_EQ(score->GetStaffCount(), 4);

    // The first AddStaff names the initial staff, which already holds the note before it.
    TMusicStaff& piano = *score->GetStaff(0);
    EXPECT_STREQ(piano.GetName(), "Piano");
    // The true label is the long one and the false label the short one; the pipe inside the long
    // label is kept.
    EXPECT_STREQ(piano.GetLabel(true), "Piano | right");
    EXPECT_STREQ(piano.GetLabel(false), "Pno.");
    EXPECT_STREQ(piano.GetGroup(), "Keyboards and m");
    EXPECT_EQ(piano.GetItem(1)->GetType(), ntNote);
    // The closing bar line matches the ending bar setting: 3 here gives a double bar, and 0 on the
    // second staff gives a section close.
    EXPECT_EQ(piano.GetEndingBar(), 3);
    EXPECT_EQ(static_cast<TBarLineData*>(piano.GetLastItem())->GetStyle(), bsDouble);
    // Staff 0 is hidden by the file, while staff 1 stays visible.
    EXPECT_FALSE(score->IsStaffVisible(0));
    EXPECT_EQ(piano.GetLineCount(), 4);
    EXPECT_EQ(piano.GetStyle(), 3);
    // Bracket and ConnectBars, then Brace added by the second line, which also clears Layer.
    EXPECT_EQ(piano.StaffFlags & 0x1F, 0x01 | 0x02 | 0x04 | 0x10);
    EXPECT_TRUE(piano.IsMultiPartDotPlacement());
    EXPECT_TRUE(score->GetAnyMultiPartDotPlacement());
    EXPECT_EQ(piano.GetColor(), 3);
    EXPECT_EQ(piano.GetBoundaryTop(), -20);
    EXPECT_EQ(piano.GetBoundaryBottom(), 12);
    EXPECT_NE(piano.Muted, 0);
    // Volume -1 and pan 127 are held values, and channel 0 is the lowest channel.
    EXPECT_EQ(piano.Volume, -1);
    EXPECT_EQ(piano.StereoPan, 127);
    EXPECT_EQ(piano.Device, 15);
    EXPECT_EQ(piano.Channel, 0);
    const TStaffInstrument& grand = piano.Instrument;
    EXPECT_STREQ(grand.Name, "Grand | Piano");
    EXPECT_TRUE(grand.HasPatch());
    EXPECT_EQ(grand.PatchByte, 1);
    EXPECT_NE(grand.BankFlag, 0);
    EXPECT_EQ(grand.Bank, 127 * 128 + 5);  // bank select bytes held at 127
    EXPECT_EQ(grand.Trans, -12);
    // The eight dynamic velocities are taken in order from the file's list.
    const uint8_t velocities[8] = {1, 2, 3, 60, 75, 92, 108, 127};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(grand.DynVel[i], velocities[i]) << i;

    ASSERT_NE(piano.GetLyrics(), nullptr);
    const TStaffLyrics& lyrics = *piano.GetLyrics();
    EXPECT_EQ(lyrics.Placement, 1);
    EXPECT_EQ(lyrics.Align, 1);
    EXPECT_EQ(lyrics.Offset, -3);
    EXPECT_EQ(lyrics.UnderscoreAsSpace, 0);
    ASSERT_EQ(lyrics.GetCount(), 3);  // Lyric3 made lines 1 to 3; Lyric9 was ignored
    EXPECT_EQ(qsm::test::Syllables(*lyrics.GetLine(0)), "");
    // Syllables joins a line's syllables. The underscore, hyphen and CR stay in the text as the
    // file wrote them, since UnderscoreAsSpace is 0 for this staff.
    EXPECT_EQ(qsm::test::Syllables(*lyrics.GetLine(2)), "1New_York is-n't\rfar");
    // "lyric1" is no lyric section: it became a text item.
    EXPECT_EQ(TextOf(*score, 0, 2), "|lyric1|Text:\"not a ...");

    TMusicStaff& second = *score->GetStaff(1);
    EXPECT_STREQ(second.GetName(), "Piano-2");
    EXPECT_STREQ(second.GetGroup(), "_");
    EXPECT_TRUE(score->IsStaffVisible(1));
    EXPECT_EQ(second.GetLineCount(), 5);  // 40 lines are read as five
    EXPECT_EQ(second.GetBoundaryTop(), -12);
    EXPECT_EQ(second.GetBoundaryBottom(), 30);
    // The second staff takes channel 15 and device 3 while the first has 0 and 15, so every staff
    // keeps its own settings.
    EXPECT_EQ(second.Channel, 15);
    EXPECT_EQ(second.Device, 3);
    EXPECT_EQ(second.Volume, 100);
    EXPECT_EQ(second.StereoPan, -1);
    EXPECT_EQ(second.GetEndingBar(), 0);
    EXPECT_EQ(static_cast<TBarLineData*>(second.GetLastItem())->GetStyle(), bsSectionClose);
    EXPECT_EQ(second.GetColor(), 0);
    EXPECT_STREQ(second.Instrument.Name, "Strings");
    EXPECT_FALSE(second.Instrument.HasPatch());
    EXPECT_EQ(second.Instrument.BankFlag, 0);    // no bank without a patch
    EXPECT_EQ(second.Instrument.DynVel[0], 10);  // a list of nine is ignored
    ASSERT_NE(second.GetLyrics(), nullptr);
    EXPECT_EQ(second.GetLyrics()->UnderscoreAsSpace, 1);
    // With UnderscoreAsSpace set, the syllables still keep their hyphens as written.
    EXPECT_EQ(qsm::test::Syllables(*second.GetLyrics()->GetLine(0)), "1Hap-py birth-day");

    TMusicStaff& third = *score->GetStaff(2);
    EXPECT_STREQ(third.GetName(), "Piano-3");
    // Patch byte 128 is kept and not held to 127. The bank is stored as high byte times 128 plus
    // low byte: 2 * 128 + 3 = 259.
    EXPECT_EQ(third.Instrument.PatchByte, 128);
    EXPECT_EQ(third.Instrument.Bank, 2 * 128 + 3);
    // Three lines and a boundary of -3..3 show that a staff's line count and boundaries are read
    // per staff.
    EXPECT_EQ(third.GetLineCount(), 3);
    EXPECT_EQ(third.GetBoundaryTop(), -3);
    EXPECT_EQ(third.GetBoundaryBottom(), 3);
    EXPECT_EQ(third.Channel, 8);
    EXPECT_EQ(third.StaffFlags & 0x1F, 0x08);  // "Layer" among the words with the next staff

    TMusicStaff& fourth = *score->GetStaff(3);
    // "Staff" is the name the fourth staff has in this test; it is not one derived from the first
    // staff's name the way "Piano-2" and "Piano-3" are.
    EXPECT_STREQ(fourth.GetName(), "Staff");
    EXPECT_EQ(fourth.Instrument.PatchByte, 6);
    EXPECT_EQ(fourth.Instrument.BankFlag, 0);  // "x,y" is no bank
}

// ---- Items

TEST(TextImportItems, SignaturesAndStructure) {
    auto score = ImportFile("signatures.qsmtxt");
    ASSERT_NE(score, nullptr);
    // The helpers below each check item i and then advance it, so their calls must follow the
    // items' order in the file, starting after the fixed item 0.
    int i = 1;
    // Each clef check covers type, octave shift and automatic system setting; the clef is returned
    // so the caller can check more fields.
    auto clef = [&](int type, int shift, int autoSys) {
        auto& c = ItemAs<TClefData>(*score, 0, i++);
        EXPECT_EQ(c.GetClefType(), type) << i - 1;
        EXPECT_EQ(c.GetOctaveShift(), shift) << i - 1;
        EXPECT_EQ(c.GetAutoSysOff(), autoSys) << i - 1;
        return &c;
    };
    clef(ctTreble, osNone, 0);
    // The bass clef also carries a colour and a visibility that hides it.
    TClefData* bass = clef(ctBass, osOctaveDown, -1);
    EXPECT_EQ(bass->GetColor(), 2);
    EXPECT_EQ(bass->GetVisibility(), ivNever);
    clef(ctAlto, osOctaveUp, -1);
    clef(ctTenor, osNone, 0);
    clef(ctPercussion, osNone, 0);

    // A key is checked by its sharp and flat letter masks, tonic letter, cancel hiding and
    // automatic system setting.
    auto key = [&](uint16_t sharps, uint16_t flats, int tonic, bool hide, int autoSys) {
        auto& k = ItemAs<TKeyData>(*score, 0, i++);
        EXPECT_EQ(k.GetSharpMask(), sharps) << i - 1;
        EXPECT_EQ(k.GetFlatMask(), flats) << i - 1;
        EXPECT_EQ(k.GetTonic(), tonic) << i - 1;
        EXPECT_EQ(k.GetHideCancels(), hide) << i - 1;
        EXPECT_EQ(k.GetAutoSysOff(), autoSys) << i - 1;
    };
    // Letters A=0 .. G=6. Three flats give E flat major's tonic E (4).
    key(0, 1 << 0 | 1 << 1 | 1 << 4, 4, true, -1);
    // Sharps on F (bit 5) and C (bit 2) give tonic D (3).
    key(1 << 5 | 1 << 2, 0, 3, false, 0);
    key(0, 0, 2, false, 0);
    key(0, 1 << 1, 6, false, 0);

    // Bar lines are checked for style, repeat count, bar-count exclusion and system break.
    auto bar = [&](int style, int repeat, bool xbar, bool brk) {
        auto& b = ItemAs<TBarLineData>(*score, 0, i++);
        EXPECT_EQ(b.GetStyle(), style) << i - 1;
        EXPECT_EQ(b.GetRepeat(), repeat) << i - 1;
        EXPECT_EQ(b.GetXBarCnt(), xbar) << i - 1;
        EXPECT_EQ(b.GetSysBreak(), brk) << i - 1;
    };
    bar(bsSingle, 1, false, false);
    bar(bsDouble, 1, true, true);
    bar(bsTransparent, 1, false, false);
    // A local repeat close keeps a repeat count as large as 250.
    bar(bsLocalRepeatClose, 250, false, false);
    bar(bsLocalRepeatClose, 2, false, false);
    bar(bsMasterRepeatOpen, 1, false, false);
    bar(bsSingle, 1, false, false);
    bar(bsSingle, 1, false, false);

    // Each ending item is checked for its ending mask, bracket closing, text hiding, bracket
    // height and offset.
    auto ending = [&](uint32_t mask, bool closed, bool hide, int height, int offset) {
        auto& e = ItemAs<TSpecialEnding>(*score, 0, i++);
        EXPECT_EQ(e.GetEndings(), mask) << i - 1;
        EXPECT_EQ(e.GetClosedBracket(), closed) << i - 1;
        EXPECT_EQ(e.GetHideText(), hide) << i - 1;
        EXPECT_EQ(e.GetBracketHeight(), height) << i - 1;
        EXPECT_EQ(e.GetBracketOffsetNP(), offset) << i - 1;
    };
    // Mask 0x83 has bits 0, 1 and 7 set.
    ending(0x83, false, false, 4, 1);
    ending(0x84, true, true, 100, 6);  // VertOffset -5 comes last: offset 1 - (-5)
    ending(0, false, false, 0, 40);
    ending(0, false, false, 4, -99);

    // The time signature keeps the beat value as a power of two: 6/8 has exponent 3, 6/4 exponent
    // 2, 2/2 exponent 1 and 1/1 exponent 0.
    auto time = [&](int beats, int exponent, int style) {
        auto& t = ItemAs<TTimeSignatureData>(*score, 0, i++);
        EXPECT_EQ(t.GetBeats(), beats) << i - 1;
        EXPECT_EQ(t.GetBeatValueExponent(), exponent) << i - 1;
        EXPECT_EQ(t.GetStyle(), style) << i - 1;
    };
    time(6, 3, tsStandard);
    time(6, 2, tsStandard);
    time(4, 2, tsCommon);
    time(2, 1, tsAllaBreve);
    time(1, 0, tsStandard);
    // 128 beats with exponent 5 (a value of 32) are the largest values; the time signature test at
    // the end of this file shows the same bounds for out-of-range input.
    time(128, 5, tsStandard);
    time(3, 2, tsStandard);

    // Spacer widths from 0 to 9999 are kept as given.
    for (int width : {120, 9999, 50, 0})
        EXPECT_EQ(ItemAs<TStaffSpacer>(*score, 0, i++).GetWidth(), width);

    // A multi-measure rest is checked for bar count, print-once, and whether bars and rests are
    // shown.
    auto multi = [&](int bars, bool once, bool showBars, bool showRests) {
        auto& m = ItemAs<TMultiMeasureRest>(*score, 0, i++);
        EXPECT_EQ(m.GetNumBars(), bars) << i - 1;
        EXPECT_EQ(m.GetPrintOnce(), once) << i - 1;
        EXPECT_EQ(m.GetShowBars(), showBars) << i - 1;
        EXPECT_EQ(m.GetShowRests(), showRests) << i - 1;
    };
    multi(4, true, true, false);
    multi(1, false, true, true);
    // A rest of 255 bars is kept.
    multi(255, false, false, false);

    // sizer() returns the next item as a staff sizer and advances i, the same way the other
    // helpers do.
    auto sizer = [&]() -> TStaffSizer& { return ItemAs<TStaffSizer>(*score, 0, i++); };
    TStaffSizer* s = &sizer();
    EXPECT_TRUE(s->IsNewSize());
    EXPECT_EQ(s->GetUpper(), 6);
    EXPECT_EQ(s->GetLower(), 100);
    s = &sizer();
    EXPECT_EQ(s->GetUpper(), 8);  // no sizes: the item's own default
    EXPECT_EQ(s->GetLower(), 0);
    s = &sizer();
    // The raw gap width is checked in place of a resolved width.
    EXPECT_EQ(s->GetGapWidthRaw(), 9999);
    EXPECT_TRUE(s->GetGapSystemConnections());
    s = &sizer();
    EXPECT_EQ(s->GetGapWidthRaw(), 200);
    EXPECT_FALSE(s->GetGapSystemConnections());
    s = &sizer();
    EXPECT_EQ(s->GetGapWidthRaw(), 1);
    EXPECT_FALSE(s->GetGapSystemConnections());
    s = &sizer();
    EXPECT_TRUE(s->IsNewSystem());
    EXPECT_TRUE(s->GetNewPage());
    s = &sizer();
    EXPECT_TRUE(s->IsNewSystem());
    EXPECT_FALSE(s->GetNewPage());
    // The last five sizers differ only in style; two more resets follow the end-collapse.
    for (int style : {ssReset, ssCollapse, ssEndCollapse, ssReset, ssReset}) {
        EXPECT_EQ(sizer().GetStyle(), style) << i - 1;
    }
    // When i reaches the last index, every item between the fixed first item and the closing bar
    // line has been checked.
    EXPECT_EQ(i, score->GetStaff(0)->GetLastIndex());
}

TEST(TextImportItems, Expressions) {
    auto score = ImportFile("expressions.qsmtxt");
    ASSERT_NE(score, nullptr);
    int i = 1;
    // expr checks the next item's type and, for expressions, its staff position, wide flag,
    // justification and placement, then returns it for casting.
    auto expr = [&](int type, int pos, bool wide, int justify, int placement) -> TNotatedItem& {
        TNotatedItem* item = score->GetStaff(0)->GetItem(i++);
        EXPECT_NE(item, nullptr);
        // When an item is missing, item 0 is returned so that the EXPECT above reports it and the
        // test goes on without a null dereference.
        if (item == nullptr) return *score->GetStaff(0)->GetItem(0);
        EXPECT_EQ(item->GetType(), type) << i - 1;
        // Items that are not expressions skip the expression field checks.
        if (!item->IsExpression()) return *item;
        auto& e = static_cast<TNtnGeneralExpression&>(*item);
        EXPECT_EQ(e.GetStaffPos(), pos) << i - 1;
        EXPECT_EQ(e.GetWide(), wide) << i - 1;
        EXPECT_EQ(e.GetJustify(), justify) << i - 1;
        EXPECT_EQ(e.GetPlacement(), placement) << i - 1;
        return *item;
    };

    auto* patch = static_cast<TPatchData*>(&expr(ntPatch, -4, true, ejCenter, epAtNextNote));
    const TStaffInstrument& violin = patch->GetInstrument();
    EXPECT_STREQ(violin.Name, "Violin |I");
    EXPECT_EQ(violin.PatchByte, 41);
    EXPECT_NE(violin.BankFlag, 0);
    // The bank is 1 * 128 + 2 = 130, the same high-times-128 form as the staff instruments.
    EXPECT_EQ(violin.Bank, 130);
    EXPECT_EQ(violin.Trans, -2);
    EXPECT_EQ(violin.DynVel[7], 75);
    // Staff position -8 is the position every expression here gets when the file gives none, apart
    // from the types with their own positions below.
    patch = static_cast<TPatchData*>(&expr(ntPatch, -8, false, 0, 0));
    EXPECT_FALSE(patch->GetInstrument().HasPatch());
    EXPECT_EQ(patch->GetInstrument().BankFlag, 0);
    // A patch without its own velocity list has first velocity 10, the same as the staff
    // instrument in the Staves test.
    EXPECT_EQ(patch->GetInstrument().DynVel[0], 10);
    patch = static_cast<TPatchData*>(&expr(ntPatch, -8, false, 0, 0));
    EXPECT_EQ(patch->GetInstrument().PatchByte, 1);
    // The bank select bytes here give 127 * 128 with a low byte of 0.
    EXPECT_EQ(patch->GetInstrument().Bank, 127 * 128);
    EXPECT_EQ(patch->GetInstrument().Trans, 127);  // 300 held to the signed byte
    patch = static_cast<TPatchData*>(&expr(ntPatch, -8, false, 0, 0));
    EXPECT_EQ(patch->GetInstrument().PatchByte, 8);
    EXPECT_EQ(patch->GetInstrument().BankFlag, 0);

    auto* tempo = static_cast<TTempoData*>(&expr(ntTempo, -8, false, ejRight, epAsStaffSignature));
    EXPECT_EQ(tempo->GetTempo(), 96);
    // The tempo base is read as a dotted quarter.
    EXPECT_EQ(tempo->GetBase(), tbQuarterDotted);
    EXPECT_STREQ(tempo->GetText(), "Allegro |");
    tempo = static_cast<TTempoData*>(&expr(ntTempo, -10, false, 0, 0));
    EXPECT_EQ(tempo->GetTempo(), 4);
    EXPECT_EQ(tempo->GetBase(), tbQuarter);

    // Dynamics, sustain pedals, dynamic variances and performance styles in this file sit at staff
    // position 8.
    auto* dynamic = static_cast<TDynamicLevelData*>(&expr(ntDynamic, 8, false, 0, 0));
    EXPECT_EQ(dynamic->GetStyle(), dlMF);
    EXPECT_TRUE(dynamic->HasVelocity());
    // A velocity and a volume can both be present; 127 is the top velocity.
    EXPECT_EQ(dynamic->GetVelocity(), 127);
    EXPECT_TRUE(dynamic->HasVolume());
    EXPECT_EQ(dynamic->GetVolume(), 64);
    dynamic = static_cast<TDynamicLevelData*>(&expr(ntDynamic, 8, false, 0, 0));
    EXPECT_EQ(dynamic->GetStyle(), dlFFF);
    EXPECT_FALSE(dynamic->HasVelocity());
    EXPECT_TRUE(dynamic->HasVolume());
    // A dynamic can carry a volume of 0 without any velocity.
    EXPECT_EQ(dynamic->GetVolume(), 0);

    // Four sustain pedals: the first is released (0) and the next three are pressed (1).
    for (int status : {0, 1, 1, 1}) {
        EXPECT_EQ(static_cast<TSustainPedal&>(expr(ntSustainPedal, 8, false, 0, 0)).GetStatus(), status);
    }
    // A flow direction placed at position 3 keeps that position.
    EXPECT_EQ(static_cast<TFlowDirection&>(expr(ntFlowDirection, 3, false, 0, 0)).GetStyle(), 9);
    EXPECT_EQ(static_cast<TFlowDirection&>(expr(ntFlowDirection, -8, false, 0, 0)).GetStyle(), 3);

    auto* mpc = static_cast<TGenericControl*>(&expr(ntGenericControl, -8, false, 0, 0));
    EXPECT_EQ(mpc->GetController(), 1);
    EXPECT_EQ(mpc->GetStyle(), gcLinearSweep);
    EXPECT_EQ(mpc->GetTimeRes(), 3);
    // Linear sweep keeps its time and sweep resolutions, both 3 here.
    EXPECT_EQ(mpc->GetSweepRes(), 3);
    // A volume below 0 is held at 0.
    const int times[4] = {0, 2, 1, 4}, values[4] = {10, 100, 0, 127};
    // All four points are in use; times and values are checked point by point.
    for (int p = 0; p < 4; ++p) {
        EXPECT_TRUE(mpc->IsPointInUse(p));
        EXPECT_EQ(mpc->GetPointTime(p), times[p]);
        EXPECT_EQ(mpc->GetPointValue(p), values[p]);
    }
    mpc = static_cast<TGenericControl*>(&expr(ntGenericControl, -8, false, 0, 0));
    EXPECT_EQ(mpc->GetController(), 2);
    EXPECT_EQ(mpc->GetTimeRes(), 2);
    EXPECT_TRUE(mpc->IsPointInUse(0));
    EXPECT_FALSE(mpc->IsPointInUse(1));
    EXPECT_FALSE(mpc->IsPointInUse(2));  // points are read up to the first missing one
    mpc = static_cast<TGenericControl*>(&expr(ntGenericControl, -8, false, 0, 0));
    // Controller 0 with absolute style and time resolution 2.
    EXPECT_EQ(mpc->GetController(), 0);
    EXPECT_EQ(mpc->GetStyle(), gcAbsolute);
    EXPECT_EQ(mpc->GetTimeRes(), 2);

    // A tempo variance's staff position follows its style: style 2 at -9, style 0 at -8 and every
    // other style at 8.
    auto variance = [&](int style, int pause) {
        TNotatedItem& item = expr(ntTempoVariance, style == 2 ? -9 : (style == 0 ? -8 : 8), false, 0, 0);
        EXPECT_EQ(static_cast<TTempoVariance&>(item).GetStyle(), style);
        EXPECT_EQ(static_cast<TTempoVariance&>(item).GetPause(), pause);
    };
    variance(2, 3);
    variance(6, 0);
    // A pause of 255 is kept.
    variance(0, 255);
    EXPECT_EQ(static_cast<TDynamicVariance&>(expr(ntDynamicVariance, 8, false, 0, 0)).GetStyle(), 4);
    for (int style : {12, 12, 22}) {
        EXPECT_EQ(static_cast<TPerformanceStyle&>(expr(ntPerformanceStyle, 8, false, 0, 0)).GetStyle(),
                  style);
    }

    // A text expression can set its own staff position (-5) and font (9).
    auto* text = static_cast<TTextExpression*>(&expr(ntTextExpression, -5, false, 0, 0));
    EXPECT_STREQ(text->GetText(), "Hello, world");
    EXPECT_EQ(text->GetFont(), 9);
    // A wide text also carries colour 7 and top-staff visibility.
    text = static_cast<TTextExpression*>(&expr(ntTextExpression, -8, true, 0, 0));
    EXPECT_EQ(text->GetFont(), 0);
    EXPECT_EQ(text->GetColor(), 7);
    EXPECT_EQ(text->GetVisibility(), ivTopStaff);
    text = static_cast<TTextExpression*>(&expr(ntTextExpression, -8, false, 0, 0));
    EXPECT_EQ(text->GetFont(), 2);
    EXPECT_EQ(text->GetColor(), 0);
    EXPECT_EQ(text->GetVisibility(), 0);
    text = static_cast<TTextExpression*>(&expr(ntTextExpression, -8, false, 0, 0));
    // An over-long text is cut to 254 characters, as in the line-trimming test.
    EXPECT_EQ(std::string(text->GetText()).size(), 254u);
    EXPECT_EQ(i, score->GetStaff(0)->GetLastIndex());
}

TEST(TextImportItems, NotesRestsAndChords) {
    auto score = ImportFile("notes.qsmtxt");
    ASSERT_NE(score, nullptr);
    int i = 1;
    // note() returns the next item as a note and advances i.
    auto note = [&]() -> TMusicNote& { return ItemAs<TMusicNote>(*score, 0, i++); };

    TMusicNote* n = &note();
    // A note line with no options gives a quarter at position 0 with no accidental and no
    // attributes.
    EXPECT_EQ(n->GetStaffPos(), 0);
    EXPECT_EQ(n->GetDur(), dcQuarter);
    EXPECT_EQ(n->GetAccidental(), acNone);
    EXPECT_EQ(n->GetAttributes(), 0);

    n = &note();
    EXPECT_EQ(n->GetDur(), dcEighth);
    EXPECT_EQ(n->GetAttributes(), AttributeBit(naDotted) | AttributeBit(naStaccato) | AttributeBit(naAccent) |
                                      AttributeBit(naTie) | AttributeBit(naSlurDirection) |
                                      AttributeBit(naTieDirection));
    EXPECT_EQ(n->GetAccidental(), acFlat);
    EXPECT_EQ(n->GetStaffPos(), 3);
    EXPECT_EQ(n->GetNotehead(), 0);
    // Stem setting 1 stands for an up stem, and the slur and tie directions are stored as read.
    EXPECT_EQ(n->GetStemSetting(), 1);
    EXPECT_EQ(n->GetSlurDirection(), 2);
    EXPECT_EQ(n->GetTieDirection(), 1);
    EXPECT_EQ(n->GetLyricMode(), lmNever);

    n = &note();
    EXPECT_EQ(n->GetDur(), dc16th);
    EXPECT_EQ(n->GetAttributes(), AttributeBit(naDblDotted) | AttributeBit(naGrace) | AttributeBit(naTenuto) |
                                      AttributeBit(naCrescendo));
    EXPECT_EQ(n->GetAccidental(), acSharp);
    EXPECT_EQ(n->GetStaffPos(), -2);
    EXPECT_EQ(n->GetNotehead(), 1);
    EXPECT_EQ(n->GetStemSetting(), 2);  // any stem value but Up is down
    EXPECT_EQ(n->GetXAccSpace(), 3);
    EXPECT_EQ(n->GetXNoteSpace(), 2);
    EXPECT_TRUE(n->HasNoLegerLines());
    EXPECT_TRUE(n->HasArticulationsOnStem());
    EXPECT_TRUE(n->IsMuted());
    // 31 is the largest stem length the field stores.
    EXPECT_EQ(n->GetStemLengthField(), 31);

    n = &note();
    EXPECT_EQ(n->GetDur(), dcHalf);
    // DblDotted replaces Dotted; Marcato and Staccatissimo stand together.
    EXPECT_EQ(n->GetAttributes(), AttributeBit(naDblDotted) | AttributeBit(naStaccatissimo) |
                                      AttributeBit(naMarcato) | AttributeBit(naSlur) |
                                      AttributeBit(naDiminuendo) | AttributeBit(naTieDirection));
    EXPECT_EQ(n->GetAccidental(), acDoubleSharp);
    EXPECT_EQ(n->GetStaffPos(), -3);
    EXPECT_EQ(n->GetMarkNumber(), 5);
    // Stem length 37 keeps only its low five bits: 37 & 31 = 5.
    EXPECT_EQ(n->GetStemLengthField(), 37 & 31);
    EXPECT_EQ(n->GetLyricMode(), lmAlways);
    EXPECT_EQ(n->GetTieDirection(), 2);

    n = &note();
    EXPECT_EQ(n->GetDur(), dc64th);
    EXPECT_EQ(n->GetStaffPos(), 0);  // "+3" has no number
    EXPECT_EQ(n->GetColor(), 4);
    EXPECT_EQ(n->GetAttributes(), 0);  // Slur, Lyric, Stem and Tie without values are ignored
    EXPECT_EQ(n->GetStemSetting(), 0);

    n = &note();
    EXPECT_EQ(n->GetDur(), dcWhole);
    EXPECT_EQ(n->GetAttributes(), AttributeBit(naDotted));
    EXPECT_EQ(n->GetAccidental(), acDoubleFlat);
    EXPECT_EQ(n->GetStaffPos(), 127);  // held at the end of the signed byte
    EXPECT_EQ(n->GetNotehead(), 13);
    EXPECT_EQ(n->GetMarkNumber(), 3);

    // The low end of the signed byte is kept as is.
    EXPECT_EQ(note().GetStaffPos(), -128);

    n = &note();
    EXPECT_EQ(n->GetAccidental(), acNatural);
    EXPECT_EQ(n->GetStaffPos(), 4);
    EXPECT_EQ(n->GetNotehead(), 6);
    EXPECT_TRUE(n->HasAttribute(naTie));
    EXPECT_EQ(n->GetMarkNumber(), 12);
    // With no lyric option the lyric mode is the default one, and the slur direction is 0.
    EXPECT_EQ(n->GetLyricMode(), lmDefault);
    EXPECT_EQ(n->GetSlurDirection(), 0);

    n = &note();
    // A 32nd note with no position is placed at 0.
    EXPECT_EQ(n->GetDur(), dc32nd);
    EXPECT_EQ(n->GetStaffPos(), 0);

    EXPECT_EQ(ItemAs<TBarLineData>(*score, 0, i++).GetStyle(), bsSingle);
    // Three beamed notes in a row get the first, middle and end states, each with an up stem.
    for (int state : {gsFirst, gsMiddle, gsEnd}) {
        n = &note();
        EXPECT_EQ(n->GetBeamState(), state);
        EXPECT_EQ(n->GetStemSetting(), 1);
    }
    // Three triplet notes get the same three states with down stems.
    for (int state : {gsFirst, gsMiddle, gsEnd}) {
        n = &note();
        EXPECT_EQ(n->GetTripletState(), state);
        EXPECT_EQ(n->GetStemSetting(), 2);
    }
    EXPECT_EQ(ItemAs<TBarLineData>(*score, 0, i++).GetStyle(), bsSingle);

    // A dotted half rest keeps its crescendo, vertical offset and stem setting.
    auto* rest = &ItemAs<TRestNote>(*score, 0, i++);
    EXPECT_EQ(rest->GetDur(), dcHalf);
    EXPECT_TRUE(rest->IsDotted());
    EXPECT_TRUE(rest->HasAttribute(naCrescendo));
    EXPECT_EQ(rest->GetVertOffset(), -3);
    EXPECT_EQ(rest->GetStemSetting(), 1);
    EXPECT_EQ(rest->GetBeamState(), gsNone);  // beams are no rest option
    EXPECT_FALSE(rest->IsHideRest());
    rest = &ItemAs<TRestNote>(*score, 0, i++);
    // A plain rest keeps an offset of 2001. A rest chord with an offset beyond 2000 is hidden
    // instead (see below).
    EXPECT_EQ(rest->GetVertOffset(), 2001);
    rest = &ItemAs<TRestNote>(*score, 0, i++);
    // A rest with no offset option has offset 0.
    EXPECT_EQ(rest->GetVertOffset(), 0);

    auto* chord = &ItemAs<TChordData>(*score, 0, i++);
    // A chord line with three positions gives a chord of three notes at positions 6, 4 and 2.
    ASSERT_EQ(chord->GetNoteCount(), 3);
    EXPECT_EQ(chord->GetNote(0)->GetStaffPos(), 6);
    EXPECT_EQ(chord->GetNote(1)->GetStaffPos(), 4);
    EXPECT_EQ(chord->GetNote(2)->GetStaffPos(), 2);
    // A chord line with one note gives a plain note.
    n = &note();
    EXPECT_EQ(n->GetStaffPos(), 1);
    EXPECT_EQ(n->GetDur(), dcEighth);
    EXPECT_EQ(n->GetStemSetting(), 1);
    EXPECT_FALSE(n->IsChordMember());
    // A second voice shorter than the first is ignored.
    chord = &ItemAs<TChordData>(*score, 0, i++);
    ASSERT_EQ(chord->GetNoteCount(), 2);
    EXPECT_EQ(chord->GetNote(0)->GetStaffPos(), 2);
    EXPECT_EQ(chord->GetNote(1)->GetStaffPos(), -2);
    // A longer second voice takes the other stem side.
    chord = &ItemAs<TChordData>(*score, 0, i++);
    ASSERT_EQ(chord->GetNoteCount(), 3);
    EXPECT_TRUE(chord->HasSplitStems());
    EXPECT_EQ(chord->GetNote(0)->GetStaffPos(), 3);
    EXPECT_EQ(chord->GetNote(0)->GetDur(), dcQuarter);
    EXPECT_EQ(chord->GetNote(0)->GetStemSetting(), 2);
    for (int m = 1; m < 3; ++m) {
        EXPECT_EQ(chord->GetNote(m)->GetDur(), dcHalf);
        EXPECT_EQ(chord->GetNote(m)->GetStemSetting(), 1);
    }
    EXPECT_EQ(chord->GetNote(1)->GetStaffPos(), -4);
    EXPECT_EQ(chord->GetNote(2)->GetStaffPos(), -6);
    chord = &ItemAs<TChordData>(*score, 0, i++);
    ASSERT_EQ(chord->GetNoteCount(), 3);
    // Colour, accidental spacing and muting given on the chord line reach the chord; muting
    // reaches each of its notes as well.
    EXPECT_EQ(chord->GetColor(), 3);
    EXPECT_EQ(chord->GetXAccSpace(), 1);
    EXPECT_TRUE(chord->IsMuted());
    // The accidental and tie given for the third note belong to that note alone.
    EXPECT_EQ(chord->GetNote(2)->GetAccidental(), acFlat);
    EXPECT_TRUE(chord->GetNote(2)->HasAttribute(naTie));
    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE(chord->GetNote(m)->IsMuted());

    // A rest chord whose second voice is one note holds that note as its part, marked as a rest
    // chord part with its own stem length and leger setting.
    auto* rc = &ItemAs<TRestChord>(*score, 0, i++);
    ASSERT_NE(rc->GetPart(), nullptr);
    EXPECT_EQ(rc->GetPart()->GetType(), ntNote);
    EXPECT_EQ(rc->GetPart()->GetStaffPos(), 5);
    EXPECT_TRUE(rc->GetPart()->IsRestChordPart());
    EXPECT_EQ(rc->GetPart()->GetStemLengthField(), 6);
    EXPECT_TRUE(rc->GetPart()->HasNoLegerLines());
    EXPECT_EQ(rc->GetVertOffset(), -2);
    EXPECT_FALSE(rc->IsHideRest());
    // A rest chord whose second voice has two notes holds a chord part, and the part is muted.
    rc = &ItemAs<TRestChord>(*score, 0, i++);
    ASSERT_NE(rc->GetPart(), nullptr);
    EXPECT_EQ(rc->GetPart()->GetType(), ntChord);
    EXPECT_EQ(rc->GetPart()->GetNoteCount(), 2);
    EXPECT_TRUE(rc->GetPart()->IsMuted());
    EXPECT_TRUE(rc->IsHideRest());
    EXPECT_EQ(rc->GetVertOffset(), 0);  // no offset for a hidden rest
    // A second voice shorter than the rest gives a plain rest with the rest chord's settings.
    rest = &ItemAs<TRestNote>(*score, 0, i++);
    EXPECT_EQ(rest->GetType(), ntRest);
    EXPECT_EQ(rest->GetVertOffset(), -1);
    rc = &ItemAs<TRestChord>(*score, 0, i++);
    EXPECT_TRUE(rc->IsHideRest());  // an offset beyond 2000 hides the rest
    rest = &ItemAs<TRestNote>(*score, 0, i++);
    EXPECT_EQ(rest->GetType(), ntRest);
    // This check at the end confirms that no item of notes.qsmtxt was left unchecked.
    EXPECT_EQ(i, score->GetStaff(0)->GetLastIndex());
}

TEST(TextImportItems, UnreadableLinesBecomeTextItems) {
    auto score = ImportFile("lenient.qsmtxt");
    ASSERT_NE(score, nullptr);
    // The expected texts follow the file's order; each is a line the importer could not read and
    // kept as text.
    const char* const texts[] = {"|Clef|Type:Soprano",
                                 "|Clef|Type: treble",
                                 "|Tempo|Base:Quarter",
                                 "|Text|Text:\"\"",
                                 "|Text",
                                 "|TimeSig|Signature:3-4",
                                 "|TimeSig",
                                 "|MPC|Controller:vol ...",
                                 "|MPC|Controller:vol",
                                 "|MPC|Pt1:1,2",
                                 "|MPC|Controller:vol ...",
                                 "|ChordName|Text:C7",
                                 "|Dynamic|Style:mfp",
                                 "|Flow",
                                 "|TempoVariance|Styl ...",
                                 "|DynamicVariance|St ...",
                                 "|PerformanceStyle|S ...",
                                 "|Chord|Dur:4th|Pos: ...",
                                 "|Frobnicate|X:1",
                                 "|Lyric|Text:x",
                                 "This line has exact ...",
                                 "Exactly twenty-four cha",
                                 "Twenty-three characters",
                                 "|",
                                 "|Chord|Dur:4th|Pos: ...",
                                 "|Chord|Dur:4th"};
    const int count = static_cast<int>(std::size(texts));
    const TMusicStaff& staff = *score->GetStaff(0);
    // Three items more than the texts: the fixed first item, the multi-measure rest and the
    // closing bar line. The section line adds no item.
    ASSERT_EQ(staff.GetItemCount(), count + 3);
    for (int i = 0; i < count; ++i) {
        auto& text = ItemAs<TTextExpression>(*score, 0, i + 1);
        EXPECT_STREQ(text.GetText(), texts[i]) << i + 1;
        EXPECT_TRUE(text.GetWide());
        EXPECT_EQ(text.GetFont(), 3);  // StaffBold
        // Each unreadable line is made a wide StaffBold text at staff position -8.
        EXPECT_EQ(text.GetStaffPos(), -8);
    }
    // The section line among them still works; the last item line is read normally.
    EXPECT_EQ(staff.GetLineCount(), 4);
    EXPECT_EQ(ItemAs<TMultiMeasureRest>(*score, 0, count + 1).GetNumBars(), 3);
}

TEST(TextImportClip, ClipLinesFillTheOneStaff) {
    TScoreFileHeader header;
    auto score = ImportFile("clip.qsmtxt", -1, &header);
    ASSERT_NE(score, nullptr);
    // The clip file's Locale line still sets the code page, even though other sections are not
    // applied in a clip.
    EXPECT_EQ(header.CodePage, 1251u);
    ASSERT_EQ(score->GetStaffCount(), 1);
    const TMusicStaff& staff = *score->GetStaff(0);
    // Six items: the fixed first item, a clef, a note, the SongInfo line as text, a rest and the
    // closing bar line.
    ASSERT_EQ(staff.GetItemCount(), 6);
    EXPECT_EQ(ItemAs<TClefData>(*score, 0, 1).GetClefType(), ctBass);
    EXPECT_EQ(ItemAs<TMusicNote>(*score, 0, 2).GetDur(), dcEighth);
    // Sections are no clip lines: they become text items (except Locale).
    EXPECT_EQ(TextOf(*score, 0, 3), "|SongInfo|Title:x");
    // The title stays empty because the SongInfo line became a text item instead of being applied.
    EXPECT_STREQ(score->SongInfo.Title, "");
    EXPECT_EQ(ItemAs<TRestNote>(*score, 0, 4).GetDur(), dcQuarter);
}

TEST(TextImportClip, HeaderlessClipsHaveNoEndLine) {
    // In headerless clip mode 0 the clip end line is an ordinary line, so the half rest after it
    // is still read.
    auto score = ImportText("|Rest\n!QuillStaveComposerClip-End\n|Rest|Dur:Half\n", 0);
    ASSERT_NE(score, nullptr);
    // Five items: the fixed first item, two rests, the end line as text, and the closing bar line.
    ASSERT_EQ(score->GetStaff(0)->GetItemCount(), 5);
    EXPECT_EQ(TextOf(*score, 0, 2), "!QuillStaveComposer ...");
    EXPECT_EQ(ItemAs<TRestNote>(*score, 0, 3).GetDur(), dcHalf);
}

TEST(TextImportClip, CancellingTheLongTaskStopsTheClip) {
    // The counter is static so that the lambda can use it without capturing anything. It is reset
    // because the test may run more than once in a process.
    static int asked = 0;
    asked = 0;
    // The hook answers "cancel" from its third query on.
    qsm::SetLongTaskCancelTest([] { return ++asked > 2; });
    auto score = ImportText("!QuillStaveComposerClip(2.51,Single)\n|Rest\n|Rest\n|Rest\n|Rest\n");
    // The hook is cleared at once so later imports are not cancelled.
    qsm::SetLongTaskCancelTest(nullptr);
    ASSERT_NE(score, nullptr);
    // Four items are the fixed first item, two rests and the closing bar line. The third query
    // cancelled the clip before the third rest.
    EXPECT_EQ(score->GetStaff(0)->GetItemCount(), 4);
    EXPECT_EQ(asked, 3);
}

// The importer reads lines in blocks; they must be the lines the stream's own line reader gives, and where it
// passes over line ends, the same lines without the empty ones. Some texts hold long runs of zero bytes.
TEST(TextImportLines, BlockReaderGivesTheLinesOfTheStreamsLineReader) {
    // A fixed seed and a linear congruential step make the random texts the same on every run.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Only the upper 16 bits of the state are used, since its low bits repeat quickly.
        return seed >> 16;
    };
    const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\0', '|', 'x'};
    for (int round = 0; round < 200; ++round) {
        std::string data;
        // Every tenth round makes a text of up to 70000 characters; the other rounds stay under
        // 60.
        const size_t length = next() % (round % 10 == 0 ? 70000 : 60);
        for (size_t i = 0; i < length; ++i)
            data += alphabet[next() % sizeof alphabet];
        // Every fourth round, starting at round 1, puts up to 19999 zero bytes in the middle of
        // the text.
        if (round % 4 == 1) data.insert(data.size() / 2, next() % 20000, '\0');
        // Every third round uses a 4-byte buffer, so longer lines must be cut the same way by both
        // readers.
        const int limit = round % 3 == 0 ? 4 : 32000;
        TQSRFlatRamStream a(data.data(), static_cast<DWORD>(data.size()), static_cast<DWORD>(data.size()));
        std::vector<std::string> lines, nonEmpty;
        // The reference list comes from the stream's own ReadLine, called until the stream reports
        // an error. Each entry records the returned count and the text, as "count:text".
        for (std::vector<char> x(static_cast<size_t>(limit)); a.GetError() == 0;) {
            lines.push_back(std::to_string(a.ReadLine(x.data(), limit)) + ":" + x.data());
            // Only a count of 0 makes an entry start with '0', so this keeps the lines that were
            // not empty.
            if (lines.back()[0] != '0') nonEmpty.push_back(lines.back());
        }
        for (const bool skip : {false, true}) {
            TQSRFlatRamStream b(data.data(), static_cast<DWORD>(data.size()),
                                static_cast<DWORD>(data.size()));
            qsm::TTextLineReader reader(b);
            std::vector<std::string> read;
            std::vector<char> y(static_cast<size_t>(limit));
            // In skip mode, line ends are passed over before the first read and after each one, so
            // no empty line is returned.
            for (skip ? reader.SkipLineEnds() : void(); !reader.AtEnd();
                 skip ? reader.SkipLineEnds() : void())
                read.push_back(std::to_string(reader.ReadLine(y.data(), limit)) + ":" + y.data());
            // Without skipping, the block reader must give exactly the stream's lines; with
            // skipping, only the non-empty ones.
            EXPECT_EQ(read, skip ? nonEmpty : lines) << round;
        }
    }
}

// A zero byte ends a line as an LF does, and the text goes on after it: one inside a line, a long run before
// more lines, a few at the end. One before the header is a blank first line. A header alone is an empty
// score.
TEST(TextImportStructure, AZeroByteEndsALine) {
    const std::string header = "!QuillStaveComposer(2.51)\n";
    // The zero byte right after "|Rest" ends that line. The 100000 zeros and the three at the end
    // add no lines with content.
    auto score = ImportText(header + "|Rest" + '\0' + "|Note|Dur:4th|Pos:0\n" + std::string(100000, '\0') +
                            "|Clef|Type:Bass" + std::string(3, '\0'));
    ASSERT_NE(score, nullptr);
    // Five items: the fixed first item, the rest, the note, the bass clef and the closing bar
    // line.
    ASSERT_EQ(score->GetStaff(0)->GetItemCount(), 5);
    EXPECT_EQ(score->GetStaff(0)->GetItem(1)->GetType(), ntRest);
    EXPECT_EQ(score->GetStaff(0)->GetItem(2)->GetType(), ntNote);
    EXPECT_EQ(ItemAs<TClefData>(*score, 0, 3).GetClefType(), ctBass);
    EXPECT_EQ(ImportText(std::string(1, '\0') + header), nullptr);
    // In clip mode a run of 5000 zeros between rests adds nothing; the three rests give five
    // items.
    auto clip = ImportText("|Rest\n|Rest\n" + std::string(5000, '\0') + "|Rest\n", 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetStaff(0)->GetItemCount(), 5);
    // A header alone and a header with its end line both give one staff with only the two fixed
    // items.
    for (const std::string& alone : {header, header + "!QuillStaveComposer-End\n"}) {
        auto empty = ImportText(alone);
        ASSERT_NE(empty, nullptr);
        ASSERT_EQ(empty->GetStaffCount(), 1);
        EXPECT_EQ(empty->GetStaff(0)->GetItemCount(), 2);
    }

    // This stream returns zero bytes forever and counts each Get, so the test can see how far the
    // import reads.
    class TEndlessZeros : public TQSRStream {
    public:
        BYTE Get() override {
            ++Read;
            return 0;
        }
        DWORD Read = 0;
    } zeros;
    // With no header ever found in the zeros, no score is returned.
    EXPECT_EQ(ImportTextScore(zeros, nullptr, -1), nullptr);
    // The header search reads at most 2 * 16384 = 32768 bytes before it gives up.
    EXPECT_LE(zeros.Read, 2u * 16384);
}

// Numbers beyond what their fields hold are held to the fields' ranges where they are read: those a compact
// score file keeps in a signed word to that word, a controller's values to what the controller takes.
TEST(TextImportItems, NumbersBeyondTheirFieldsAreHeld) {
    auto score = ImportText(
        "!QuillStaveComposer(2.51)\n"
        "|Editor|ActiveStaff:-2147483648|CaretPos:-2147483648\n"
        "|PgSetup|StaffSize:4294967295|PageNumbers:4294967295|StartingBar:-4294967295\n"
        "|Font|Style:StaffBold|Size:-4294967295\n"
        "|Lyrics|Offset:4294967295\n"
        "|MPC|Controller:vol|Style:Linear Sweep|SweepRes:4294967295|Pt1:0,-5|Pt2:4294967295,4294967295\n"
        "|MPC|Controller:pitch|Pt1:0,-4294967295|Pt2:1,4294967295\n"
        "|MPC|Controller:tempo|Pt1:0,-4294967295|Pt2:1,4294967295\n");
    ASSERT_NE(score, nullptr);
    // The active staff and caret position come out one past the signed word's ends: -32769 and
    // 32768.
    EXPECT_EQ(score->Selection.ActiveStaff, -32769);
    EXPECT_EQ(score->Selection.CaretPos, 32768);
    EXPECT_EQ(score->GetFontData()->StaffSize, 16);
    // Page numbers and starting bar are held to the signed word's ends, 32767 and -32768.
    EXPECT_EQ(score->PageNumbers, 32767);
    EXPECT_EQ(score->StartingBar, -32768);
    // The font size is held to 0xFFFF instead of wrapping.
    EXPECT_EQ(score->GetFontData()->Fonts[1].GetPointSize(), 0xFFFF);
    EXPECT_EQ(score->GetStaff(0)->GetLyrics()->Offset, 32767);
    // The three controllers hold their values to different ranges: 0..127 for vol, 0..16383 for
    // pitch and -32768..32767 for tempo. The first point checks the low bound and the second the
    // high one.
    const int ranges[3][2] = {{0, 127}, {0, 16383}, {-32768, 32767}};
    for (int i = 0; i < 3; ++i) {
        const auto& mpc = ItemAs<TGenericControl>(*score, 0, 1 + i);
        EXPECT_EQ(mpc.GetPointValue(0), ranges[i][0]) << i;
        EXPECT_EQ(mpc.GetPointValue(1), ranges[i][1]) << i;
    }
    // Sweep resolution and point time are held to 32767, the top of the signed word.
    EXPECT_EQ(ItemAs<TGenericControl>(*score, 0, 1).GetSweepRes(), 32767);
    EXPECT_EQ(ItemAs<TGenericControl>(*score, 0, 1).GetPointTime(1), 32767);
}

// The import ends by formatting every staff: the derived marks are there when it returns.
TEST(TextImportStructure, ImportedStavesAreFormatted) {
    auto score = ImportFile("sample.qsmtxt");
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->GetStaffCount(), 2);
    EXPECT_STREQ(score->GetStaff(0)->GetName(), "Piano");
    EXPECT_STREQ(score->GetStaff(1)->GetName(), "Piano-2");
    // Item 11 of the first staff is a double bar line in sample.qsmtxt.
    EXPECT_EQ(ItemAs<TBarLineData>(*score, 0, 11).GetStyle(), bsDouble);
    // The tie of the first eighth ends on the second; the whole rest fills the 3/4 bar.
    EXPECT_TRUE(ItemAs<TMusicNote>(*score, 0, 7).IsTieContinued());
    auto& rest = ItemAs<TRestNote>(*score, 0, 10);
    EXPECT_TRUE(rest.HasBarLength());
    // The bar length 576 is set on the rest by the formatting and was not read from the file.
    EXPECT_EQ(rest.GetBarLength(), 576);
    // The beamed eighths share one stem direction, stored by the formatting.
    EXPECT_EQ(ItemAs<TMusicNote>(*score, 0, 6).GetStemSetting(), 1);
    EXPECT_EQ(ItemAs<TMusicNote>(*score, 0, 7).GetStemSetting(), 1);
}

// ---- Limits that keep hostile files in bounds

TEST(TextImportLimits, StavesBeyond255AreDroppedWithTheirLines) {
    std::string text = "!QuillStaveComposer(2.51)\n";
    // Each of the 260 groups adds a staff with a clef and a three-line staff setting.
    for (int i = 0; i < 260; ++i) {
        text += "|AddStaff|Name:S" + std::to_string(i) + "\n|Clef|Type:Bass\n|StaffProperties|Lines:3\n";
    }
    text += "|SongInfo|Title:still read\n";
    auto score = ImportText(text);
    ASSERT_NE(score, nullptr);
    // Staves past the 255th are dropped, and so are their clef and staff setting lines.
    ASSERT_EQ(score->GetStaffCount(), 255);
    EXPECT_STREQ(score->GetStaff(254)->GetName(), "S254");
    // The last kept staff has three items: the fixed first item, its clef and the closing bar
    // line. Its line count of 3 shows its own setting line was applied.
    EXPECT_EQ(score->GetStaff(254)->GetItemCount(), 3);
    EXPECT_EQ(score->GetStaff(254)->GetLineCount(), 3);
    // A section line that follows the dropped staves is still applied.
    EXPECT_STREQ(score->SongInfo.Title, "still read");
}

TEST(TextImportLimits, AStaffHoldsAtMost32002Items) {
    std::string text = "!QuillStaveComposer(2.51)\n";
    // 32100 spacers are more than one staff can hold.
    for (int i = 0; i < 32100; ++i)
        text += "|Spacer|Width:7\n";
    text += "|AddStaff|Name:Next\n|AddStaff|Name:Other\n|Spacer\n";
    auto score = ImportText(text);
    ASSERT_NE(score, nullptr);
    const TMusicStaff& full = *score->GetStaff(0);
    // 32002 items counts the fixed first item and the closing bar line, which stays last.
    EXPECT_EQ(full.GetItemCount(), 32002);
    EXPECT_EQ(full.GetLastItem()->GetType(), ntBarLine);
    // "Next" names the initial staff, as the first AddStaff does (see the Staves test), so only
    // "Other" adds a staff; it holds the fixed items and one spacer.
    ASSERT_EQ(score->GetStaffCount(), 2);
    EXPECT_EQ(score->GetStaff(1)->GetItemCount(), 3);
}

}  // namespace

namespace {

// A value is the rest of its field after the colon, taken as it stands: numbers skip leading blanks as the
// C conversion does, while names, flags and texts keep the blank and read accordingly.
TEST(TextImportFields, ValuesAreTakenFromRightAfterTheColon) {
    auto score = ImportText(
        "!QuillStaveComposer(2.51)\n"
        "|SongInfo|Title: \"Spaced\"\n"
        "|Tempo|Tempo: 96|Base: Half|Wide: Y\n"
        "|Text|Text:x|Font: User2\n"
        "|Chord|Dur:8th|Pos: -6 , -4\n"
        "|Clef|Type: Bass\n");
    ASSERT_NE(score, nullptr);
    // The title keeps the blank after the colon.
    EXPECT_STREQ(score->SongInfo.Title, " \"Spaced\"");
    auto& tempo = ItemAs<TTempoData>(*score, 0, 1);
    EXPECT_EQ(tempo.GetTempo(), 96);
    // " Half" with its blank is no base name, so the base stays at quarter.
    EXPECT_EQ(tempo.GetBase(), tbQuarter);
    // " Y" is no yes, so the tempo is not wide.
    EXPECT_FALSE(tempo.GetWide());
    // " User2" is no font name, so the font stays at 0.
    EXPECT_EQ(ItemAs<TTextExpression>(*score, 0, 2).GetFont(), 0);
    EXPECT_EQ(ItemAs<TChordData>(*score, 0, 3).GetNoteCount(), 2);  // list parts are trimmed
    // " Bass" is no clef type, so the whole line is kept as a text item.
    EXPECT_EQ(TextOf(*score, 0, 4), "|Clef|Type: Bass");
}

// Name lookup gives the first name of the list that equals the value, ignoring code page 1252 case unless
// asked not to, for every name of every list, case-changed names, names with a letter more or less, long
// values and values from no list.
TEST(TextImportFields, NameLookupFindsTheFirstEqualName) {
    // fold lowers every character with the code page 1252 rule, for the reference comparison that
    // ignores case.
    auto fold = [](const std::string& s) {
        std::string out;
        for (const char c : s)
            out += static_cast<char>(qsm::ToLower1252(static_cast<BYTE>(c)));
        return out;
    };
    std::mt19937 rng(11);
    for (int list = 0; list < VOCABULARY_LIST_COUNT; ++list) {
        std::vector<std::string> names;
        // A name list is a run of NUL-terminated names ended by an empty name.
        for (const char* name = GetNameList(list); *name != 0; name += std::strlen(name) + 1)
            names.emplace_back(name);
        // The reference lookup returns the index of the first equal name and otherwise -7, the
        // default passed to FindName.
        auto expected = [&](const std::string& value, bool ignoreCase) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (ignoreCase ? fold(names[i]) == fold(value) : names[i] == value)
                    return static_cast<int>(i);
            }
            return -7;
        };
        // The fixed values are an empty value, a short one, a 70-character one and one with bytes
        // above 127.
        std::vector<std::string> values = {"", "x", std::string(70, 'a'), "\xC9t\xE9"};
        for (const std::string& name : names) {
            values.push_back(name);
            std::string mixed = name;
            for (char& c : mixed) {
                // Each character of the name is upper-cased at random, which checks case folding
                // on mixed forms.
                if (rng() % 2) c = static_cast<char>(qsm::ToUpper1252(static_cast<BYTE>(c)));
            }
            values.push_back(mixed);
            // A letter more, a letter less and a 64-character tail must all fail to match.
            values.push_back(name + "s");
            if (!name.empty()) values.push_back(name.substr(0, name.size() - 1));
            values.push_back(name + std::string(64, 'z'));
        }
        for (const std::string& value : values) {
            for (bool ignoreCase : {true, false}) {
                // FindName must agree with the reference search for every value, both ignoring
                // case and not.
                ASSERT_EQ(TQSMFileTextImporter::FindName(list, value.c_str(), -7, ignoreCase),
                          expected(value, ignoreCase))
                    << "list " << list << " value '" << value << "'";
            }
        }
    }
    // A null value gives the default back.
    EXPECT_EQ(TQSMFileTextImporter::FindName(14, nullptr, -3), -3);
    // A list index past the last list also gives the default.
    EXPECT_EQ(TQSMFileTextImporter::FindName(VOCABULARY_LIST_COUNT, "4th", -3), -3);
}

// ---- Beam groups

// A random staff of beamed notes, chords with split stems and durations, rest chords, grace notes and bar
// lines; its beam marks are then scrambled so that broken groups occur too.
std::unique_ptr<TMusicScore> RandomBeamedStaff(std::mt19937& rng) {
    // pick(n) returns a number from 0 to n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* beams[] = {"", "Beam=First,", "Beam,", "Beam=End,"};
    std::string text = "!QuillStaveComposer(2.51)\n|AddStaff|Name:Beams\n|Clef|Type:Treble\n";
    for (int i = 0; i < 300; ++i) {
        // Positions run from -6 to 6.
        const std::string pos = std::to_string(pick(13) - 6);
        const std::string opts = std::string("|Opts:") + beams[pick(4)] + (pick(3) == 0 ? "Stem=Up" : "");
        // Three of eight lines are bar lines, time signatures, chords or rest chords; the other
        // five are notes, sometimes grace notes.
        switch (pick(8)) {
            case 0:
                text += pick(3) == 0 ? "|Bar\n" : "|TimeSig|Signature:3/4\n";
                break;
            case 1:
                text += "|Chord|Dur:8th|Pos:" + pos + ",3" + opts + "|Dur2:" + (pick(2) ? "4th" : "8th") +
                        "|Pos2:-5\n";
                break;
            case 2:
                text += "|RestChord|Dur:8th|Dur2:4th|Pos2:" + pos + opts + "\n";
                break;
            default:
                text += std::string("|Note|Dur:") + (pick(2) ? "8th" : "16th") +
                        (pick(5) == 0 ? ",Grace" : "") + "|Pos:" + pos + opts + "\n";
        }
    }
    // The end line closes the body; the score is assumed to import, since the caller checks it
    // afterwards.
    auto score = ImportText(text + "!QuillStaveComposer-End\n");
    TMusicStaff* staff = score->GetStaff(0);
    for (int i = 0; i < staff->GetItemCount(); ++i) {
        TNotatedItem* item = staff->GetItem(i);
        // About one song note in four gets a random beam state from 0 to 3, which breaks some beam
        // groups.
        if (item->IsSongNote() && pick(4) == 0) static_cast<TSongNote*>(item)->SetBeamState(pick(4));
    }
    return score;
}

TEST(TextImportBeams, SplitStemDirectionsOfARangeAreThoseOfEachNote) {
    std::mt19937 rng(26);
    for (int round = 0; round < 25; ++round) {
        auto score = RandomBeamedStaff(rng);
        ASSERT_NE(score, nullptr);
        TMusicStaff* staff = score->GetStaff(0);
        const int count = staff->GetItemCount();
        int imposed = 0;
        for (int r = 0; r < 12; ++r) {
            // The first range is the whole staff; the others are random.
            int a = r == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(count));
            int b = r == 0 ? count - 1 : static_cast<int>(rng() % static_cast<unsigned>(count));
            if (a > b) std::swap(a, b);
            std::vector<std::pair<int, int>> one, all;
            for (int i = a; i <= b; ++i) {
                if (!staff->GetItem(i)->IsSongNote()) continue;
                // For each song note in the range, the reference asks its index for the split stem
                // direction alone.
                one.emplace_back(i, TSimpleNtnIdx(staff, i).GetSplitStemDirection());
                // imposed counts the nonzero directions.
                imposed += one.back().second != 0;
            }
            TSimpleNtnIdx::ForEachSplitStemDirection(staff, a, b,
                                                     [&](int i, int d) { all.emplace_back(i, d); });
            // The range walk must report the same notes with the same directions, in the same
            // order.
            ASSERT_EQ(all, one) << "round " << round << ", items " << a << " to " << b;
        }
        // At least one nonzero direction per round keeps the comparison from passing on zeros
        // alone.
        EXPECT_GT(imposed, 0) << "round " << round;
    }
}

TEST(TextImportBeams, OneLongBeamGroupStaysOneGroup) {
    std::string text = "!QuillStaveComposer(2.51)\n|AddStaff|Name:Beam\n|Clef|Type:Treble\n";
    const int kNotes = 3000;
    for (int i = 0; i < kNotes; ++i) {
        // The first note starts the group, the last ends it, and every other note continues it.
        const char* beam = i == 0 ? "Beam=First" : i == kNotes - 1 ? "Beam=End" : "Beam";
        text += "|Note|Dur:8th|Pos:" + std::to_string(i % 9 - 4) + "|Opts:" + beam + "\n";
    }
    auto score = ImportText(text + "!QuillStaveComposer-End\n");
    ASSERT_NE(score, nullptr);
    const TMusicStaff* staff = score->GetStaff(0);
    int first = 0, middle = 0, end = 0, up = 0;
    for (int i = 0; i < staff->GetItemCount(); ++i) {
        const TNotatedItem* item = staff->GetItem(i);
        if (item->GetType() != ntNote) continue;
        const auto* n = static_cast<const TSongNote*>(item);
        // Counting beam states checks that formatting keeps the 3000 notes as one group.
        first += n->GetBeamState() == gsFirst;
        middle += n->GetBeamState() == gsMiddle;
        end += n->GetBeamState() == gsEnd;
        // A positive stem sign counts as up.
        up += n->GetStemDirSign() > 0;
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(middle, kNotes - 2);
    EXPECT_EQ(end, 1);
    EXPECT_TRUE(up == 0 || up == kNotes) << up;  // one stem direction for the whole group
}

TEST(TextImportTimeSignature, NumbersBeyondTheRangeAreBounded) {
    auto score = ImportText(
        "!QuillStaveComposer(2.51)\n|TimeSig|Signature:-2147483648/4\n|TimeSig|Signature:-3/8\n"
        "|TimeSig|Signature:2147483647/-2147483648\n!QuillStaveComposer-End\n");
    ASSERT_NE(score, nullptr);
    const TMusicStaff* staff = score->GetStaff(0);
    std::vector<int> beats;
    for (int i = 0; i < staff->GetItemCount(); ++i) {
        if (staff->GetItem(i)->GetType() == ntTimeSignature)
            beats.push_back(static_cast<const TTimeSignatureData*>(staff->GetItem(i))->GetBeats());
    }
    // -2147483648 and 2147483647 beats both come out as 128, and -3 comes out as 3.
    EXPECT_EQ(beats, (std::vector<int>{128, 3, 128}));
    // Building a time signature straight from INT_MIN gives 128 beats and exponent 5, the same
    // bounds as in the import.
    TTimeSignatureData odd(INT_MIN, INT_MIN, tsStandard);
    EXPECT_EQ(odd.GetBeats(), 128);
    EXPECT_EQ(odd.GetBeatValueExponent(), 5);
}

}  // namespace
