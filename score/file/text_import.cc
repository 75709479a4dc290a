// File structure, section lines and the clip reader of the text score importer; the item lines are in
// text_import_items.cc.
#include "score/file/text_import.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/ram_stream.h"
#include "core/stream.h"
#include "core/zlib_stream.h"
#include "platform/kernel/text.h"
#include "score/base/fonts_data.h"
#include "score/base/vocabulary.h"
#include "score/expression_items.h"
#include "score/file/score_file.h"
#include "score/format/format.h"
#include "score/lyrics.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "score/score_file_header.h"

namespace {

// Reads a text score, or a clip of one, and builds a TMusicScore from it. The source stream is
// wrapped in a TQSRZLibInStream and read line by line through TTextLineReader. Import finds a
// score or clip header, makes the first staff up front, and passes each body line to ReadBodyLine.
// ReadBodyLine tries the line as a notated item, then as a section line that ReadSection
// dispatches, and otherwise keeps its text as a text expression. Section readers write into the
// score or the current Staff, which AddStaff lines move on and which is null while lines must be
// dropped; clips go through ReadClip instead.
constexpr char kHeader[] = "!QuillStaveComposer(";
constexpr char kEndLine[] = "!QuillStaveComposer-End";
constexpr char kClipHeader[] = "!QuillStaveComposerClip(";
constexpr char kClipEndLine[] = "!QuillStaveComposerClip-End";
// Clip headers are searched over at most this many lines.
constexpr int kClipHeaderLines = 30000;

// Compares only as many bytes as the prefix holds, so any longer text that begins with it matches.
bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The version number right after a header's opening text; false when none can be read.
bool ReadVersion(const char* line, const char* header, float& version) {
    // The parsed double is clamped to about the float range before narrowing, so a huge number
    // like 1e300 becomes 3e38 rather than an out-of-range conversion.
    double v = 0;
    if (!TQSMTextImportTokenizer::ParseFloat(line + std::strlen(header), v)) return false;
    version = static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
    return true;
}

// A clip header needs all three: the clip prefix, a readable version and ",Single" anywhere in the
// line; Import and ReadClip use the same test.
bool IsClipHeader(const char* line, float& version) {
    return StartsWith(line, kClipHeader) && ReadVersion(line, kClipHeader, version) &&
           std::strstr(line, ",Single") != nullptr;
}

// Bounded copy of a text value into a fixed field of size bytes.
void CopyText(char* field, size_t size, const std::string& text) {
    // At most size - 1 bytes are copied, so the field always ends with a terminator; a 30-byte
    // text into a 16-byte field keeps 15.
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// Section keywords; Lyric<n> is recognised apart.
enum TSection {
    scLocale,
    scEditor,
    scSongInfo,
    scPgSetup,
    scPgMargins,
    scFont,
    scLyrics,
    scStaffProperties,
    scStaffInstrument,
    scAddStaff,
    scCount
};
// Indexed by TSection, so the order here must match the enum; FindSection returns these indices.
constexpr const char* kSectionNames[scCount] = {"Locale",          "Editor",  "SongInfo", "PgSetup",
                                                "PgMargins",       "Font",    "Lyrics",   "StaffProperties",
                                                "StaffInstrument", "AddStaff"};

// Returns the TSection index of the keyword, or -1, which ReadSection's switch sends to its
// default case.
int FindSection(const char* keyword) {
    for (int i = 0; i < scCount; ++i) {
        if (TQSMTextImportTokenizer::SameWord(keyword, kSectionNames[i])) return i;
    }
    return -1;
}

// A number of a field that a compact score file keeps in a signed word, held to that word's range.
int32_t ParseWord(const char* text) {
    return TQSMTextImportTokenizer::ParseIntLimited(text, -32768, 32767);
}

// The number n of a "Lyric<n>" keyword (spelled exactly so), or -1.
// The absolute value of a parsed integer; the most negative one saturates.
int32_t AbsInt(int32_t v) {
    // Negating INT32_MIN would overflow, so it maps to INT32_MAX instead.
    return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v);
}

void SetStaffFlag(TMusicStaff& staff, uint8_t bit, bool on) {
    // Sets or clears only the given bit, leaving the other staff flags as they were.
    staff.StaffFlags = static_cast<uint8_t>(on ? (staff.StaffFlags | bit) : (staff.StaffFlags & ~bit));
}

// The staff's lyrics, created when it has none.
TStaffLyrics& LyricsOf(TMusicStaff& staff) {
    // The new lyrics object is handed to the staff, so a lyric setting or line can be read before
    // any lyrics exist.
    if (staff.GetLyrics() == nullptr) staff.SetLyrics(new TStaffLyrics());
    return *staff.GetLyrics();
}

// Code page 1252 lower-case folding of every byte.
struct TFoldTable {
    BYTE Lower[256];
    TFoldTable() {
        for (int c = 0; c < 256; ++c)
            Lower[c] = qsm::ToLower1252(static_cast<BYTE>(c));
    }
};
// The table is built once, on first use, and shared by FoldName and every case-folded FindName
// lookup.
const BYTE* FoldTable() {
    static const TFoldTable table;
    return table.Lower;
}

// A name in lower case as code page 1252 folds it: two names are the same word when their folded forms
// are equal.
std::string FoldName(const char* name) {
    const BYTE* lower = FoldTable();
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(lower[static_cast<BYTE>(c)]);
    return folded;
}

// The folded names of one list, grouped by their first byte and length: a value is compared with the few
// names of its group only, folding as it goes, and the first of equal names wins.
class TFoldedNames {
public:
    // Empty names are skipped, and indices are those of the input list, so Find returns the
    // position in the original vocabulary list.
    void Build(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            if (name.empty()) continue;
            Groups[Group(static_cast<BYTE>(name[0]), name.size())].push_back(
                TName{static_cast<int>(i), name});
        }
    }
    // The index of the name that the value folds to, or -1.
    int Find(const char* value, const BYTE* lower) const {
        size_t n = 0;
        while (value[n] != 0)
            ++n;
        if (n == 0) return -1;
        // Only the value's first byte is folded before choosing the group; names were folded when
        // built, so their first bytes compare directly.
        const BYTE first = lower[static_cast<BYTE>(value[0])];
        for (const TName& name : Groups[Group(first, n)]) {
            const char* folded = name.Folded.data();
            // A group mixes names of other lengths and first bytes that hash alike, so both are
            // checked before comparing the rest.
            if (name.Folded.size() != n || static_cast<BYTE>(folded[0]) != first) continue;
            size_t k = 1;
            // Each value byte is folded as it is compared, so no folded copy of the value is made.
            while (k < n && lower[static_cast<BYTE>(value[k])] == static_cast<BYTE>(folded[k]))
                ++k;
            if (k == n) return name.Index;
        }
        return -1;
    }

private:
    static constexpr size_t kGroups = 64;
    // For example a name starting with 's' (115) of length 9 goes to group (115 + 45) & 63 = 32;
    // kGroups must stay a power of two for the mask.
    static size_t Group(BYTE first, size_t length) { return (first + 5 * length) & (kGroups - 1); }
    struct TName {
        int Index;
        std::string Folded;
    };
    std::vector<TName> Groups[kGroups];
};

// Returns -1 when no digits follow "Lyric": for "Lyrics" ParseInt stops at 's', end stays at
// keyword + 5, and the keyword falls through to the section table.
int LyricLineNumber(const char* keyword) {
    if (!StartsWith(keyword, "Lyric")) return -1;
    const char* end = nullptr;
    int n = TQSMTextImportTokenizer::ParseInt(keyword + 5, &end);
    return end == keyword + 5 ? -1 : n;
}

}  // namespace

// Resets the position and the three search caches, since cached offsets refer to the old block; a
// read of zero bytes marks the end, and later calls read nothing.
bool qsm::TTextLineReader::Fill() {
    Pos = 0;
    Length = End ? 0 : Stream.ReadBlock(Buffer.data(), static_cast<DWORD>(Buffer.size()));
    Known[0] = Known[1] = Known[2] = false;
    if (Length == 0) End = true;
    return Length > 0;
}

size_t qsm::TTextLineReader::Next(int kind, char c) {
    // A search goes on from where the last one found its byte, so a block is searched once for each byte.
    if (!Known[kind] || Found[kind] < Pos) {
        // With no match, the found offset is set to Length, so the run reaches the end of the
        // block.
        const void* at = std::memchr(Buffer.data() + Pos, c, Length - Pos);
        Found[kind] =
            at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - Buffer.data()) : Length;
        Known[kind] = true;
    }
    return Found[kind];
}

// Returns the full length of the line even when it is longer than the limit; dst gets only the
// first limit - 1 characters and a terminator.
int qsm::TTextLineReader::ReadLine(char* dst, int limit) {
    int count = 0;
    while (Pos < Length || Fill()) {
        // The run of ordinary characters up to the next CR, LF or zero byte is copied at once, as far
        // as the limit leaves room; the characters beyond it are only counted.
        const size_t run = std::min({Next(0, '\n'), Next(1, '\r'), Next(2, '\0')});
        // n is zero when the block begins with a line end, which then only consumes that byte.
        const size_t n = run - Pos;
        if (n > 0) {
            const int room = count < limit - 1 ? limit - 1 - count : 0;
            const size_t kept = std::min<size_t>(n, static_cast<size_t>(room));
            if (kept > 0) std::memcpy(dst + count, Buffer.data() + Pos, kept);
            // The count saturates at INT_MAX, so a huge line cannot wrap it negative.
            count += static_cast<int>(std::min<size_t>(n, static_cast<size_t>(INT_MAX - count)));
            Pos = run;
        }
        // The run reached the end of the block without a line end, so the line goes on in the next
        // block.
        if (Pos == Length) continue;
        // A CR is dropped and the line goes on; only LF or a zero byte ends it, so CRLF ends the
        // line once, at its LF.
        if (Buffer[Pos++] != '\r') break;  // LF or zero byte
    }
    // When the limit was reached, the terminator is written at limit - 1, just after the last kept
    // character.
    dst[count < limit ? count : limit - 1] = 0;
    return count;
}

void qsm::TTextLineReader::SkipLineEnds() {
    // Most often a line begins here.
    if (Pos < Length && Buffer[Pos] != 0 && Buffer[Pos] != '\n' && Buffer[Pos] != '\r') return;
    // A full block of zeros is skipped with one memcmp against this buffer instead of a byte loop.
    static const char kZeros[4096] = {};
    while (Pos < Length || Fill()) {
        const char* data = Buffer.data();
        while (Pos < Length) {
            const size_t step = std::min(sizeof kZeros, Length - Pos);
            if (step == sizeof kZeros && std::memcmp(data + Pos, kZeros, step) == 0) {
                Pos += step;
                continue;
            }
            // A partial or mixed step is checked byte by byte and stops at the first byte that
            // starts a line, leaving Pos on it.
            for (const size_t end = Pos + step; Pos < end; ++Pos) {
                const char c = data[Pos];
                if (c != 0 && c != '\n' && c != '\r') return;
            }
        }
    }
}

// The reader's state is cleared with the stream, so the next ReadLine refills from the stream's
// start.
void qsm::TTextLineReader::Rewind() {
    Stream.Rewind();
    Pos = Length = 0;
    End = false;
    Known[0] = Known[1] = Known[2] = false;
}

// The line buffer holds kLineLimit bytes, and the code page starts as the system ANSI code page
// until a Locale line sets another.
TQSMFileTextImporter::TQSMFileTextImporter() : Staff(nullptr), InitialStaffUnnamed(false), Line(kLineLimit) {
    SetCodePage(static_cast<int32_t>(GetACP()));
}

TQSMFileTextImporter::~TQSMFileTextImporter() = default;

int TQSMFileTextImporter::FindName(int list, const char* value, int def, bool ignoreCase) {
    // A null value or a list number out of range returns the default without building anything.
    if (value == nullptr || list < 0 || list >= VOCABULARY_LIST_COUNT) return def;
    // The names of every list, found once, and each list's names folded to lower case, where the first of
    // equal names wins.
    struct TLists {
        std::vector<std::vector<const char*>> names;
        std::vector<TFoldedNames> folded;
    };
    // Built once, on first call, from each list's run of zero-terminated names, which ends at an
    // empty name.
    static const TLists kLists = [] {
        TLists lists;
        lists.names.resize(VOCABULARY_LIST_COUNT);
        lists.folded.resize(VOCABULARY_LIST_COUNT);
        for (int i = 0; i < VOCABULARY_LIST_COUNT; ++i) {
            std::vector<std::string> folded;
            for (const char* name = GetNameList(i); *name != 0; name += std::strlen(name) + 1) {
                folded.push_back(FoldName(name));
                lists.names[static_cast<size_t>(i)].push_back(name);
            }
            lists.folded[static_cast<size_t>(i)].Build(folded);
        }
        return lists;
    }();
    // Case-folded lookup goes through the grouped names; exact lookup is a linear strcmp scan,
    // where also the first equal name wins.
    if (ignoreCase) {
        const int found = kLists.folded[static_cast<size_t>(list)].Find(value, FoldTable());
        return found >= 0 ? found : def;
    }
    const std::vector<const char*>& names = kLists.names[static_cast<size_t>(list)];
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::strcmp(names[i], value) == 0) return static_cast<int>(i);
    }
    return def;
}

bool TQSMFileTextImporter::IsSkippedLine(const char* line) {
    // A line beginning with '#' is a comment.
    if (line[0] == '#') return true;
    // The first "|Fake" decides: it makes the line a fake one unless a backslash stands before it. It is
    // found by its capital F, which few lines hold.
    const char* fake = nullptr;
    // The search starts at line + 1, so f[-1] always lies inside the line; the && chain stops at
    // the terminator before reading past it.
    for (const char* f = std::strchr(line + 1, 'F'); f != nullptr; f = std::strchr(f + 1, 'F')) {
        if (f[-1] == '|' && f[1] == 'a' && f[2] == 'k' && f[3] == 'e') {
            fake = f - 1;
            break;
        }
    }
    // fake == line means the line itself starts with "|Fake", where no backslash can precede it.
    if (fake != nullptr && (fake == line || fake[-1] != '\\')) return true;
    // Lines beginning with "|Context" are skipped too; the first two bytes are tested before the
    // full strncmp.
    return line[0] == '|' && line[1] == 'C' && std::strncmp(line, "|Context", 8) == 0;
}

TNotatedItem* TQSMFileTextImporter::MakeTextItem(const char* line) const {
    // The new item takes the template's settings, and only its text comes from the line.
    auto* item = new TTextExpression(nullptr);
    item->CopyFrom(*TextTemplate);
    item->SetWide(TextTemplate->GetWide());
    item->SetFont(TextTemplate->GetFont());
    item->SetStaffPos(TextTemplate->GetStaffPos());
    item->SetJustify(TextTemplate->GetJustify());
    item->SetPlacement(TextTemplate->GetPlacement());
    const size_t n = std::strlen(line);
    // A line longer than 24 characters is cut to 19 by SetTextLimited; a shorter one is copied
    // into a 24-byte buffer with CopyText.
    if (n > 24) {
        item->SetTextLimited(line, 19);
    } else {
        char text[24];
        CopyText(text, sizeof text, line);
        item->SetText(text);
    }
    return item;
}

void TQSMFileTextImporter::InsertItem(TNotatedItem* item, int index) {
    if (item == nullptr) return;
    // The item is owned here: without a staff, or when the staff already holds kMaxStaffItems, it
    // is deleted.
    if (Staff == nullptr || Staff->GetItemCount() >= kMaxStaffItems) {
        delete item;
        return;
    }
    const int last = Staff->GetItemCount() - 1;
    // An index below zero or past the last item inserts at the last index, so InsertItem(item) and
    // large clip indices both go there.
    Staff->InsertItem(item, index < 0 || index > last ? last : index);
}

// The caller owns the returned score; nullptr means no header was found, or one was found but
// could not be read.
TMusicScore* TQSMFileTextImporter::Import(TQSRStream& source, int mode) {
    TQSRZLibInStream stream(2, &source, false);
    qsm::TTextLineReader reader(stream);
    SetVersion(kDefaultVersion);
    char* line = Line.data();

    // Header search.
    bool clip = false;
    bool headerless = false;
    // An empty trimmed line, including the empty line at the end of the stream, ends the search
    // with no score, so a score must begin with its header.
    for (;;) {
        reader.ReadLine(line, kLineLimit);
        char* text = Trim(line);
        if (*text == 0) return nullptr;
        float version = 0;
        if (StartsWith(text, kHeader)) {
            if (!ReadVersion(text, kHeader, version)) return nullptr;
            SetVersion(version);
            break;
        }
        if (StartsWith(text, kClipHeader)) {
            if (!ReadVersion(text, kClipHeader, version) || std::strstr(text, ",Single") == nullptr) {
                return nullptr;
            }
            SetVersion(version);
            clip = true;
            break;
        }
        // A line starting with '|' before any header is taken only when mode is not negative: mode
        // 0 reads the input as a headerless clip, while a larger mode rewinds and reads it as a
        // score body.
        if (text[0] == '|' && mode >= 0) {
            if (mode == 0) {
                clip = true;
                headerless = true;
            } else {
                reader.Rewind();
            }
            break;
        }
    }

    // Every score starts with one staff; InitialStaffUnnamed lets the first AddStaff line name it
    // instead of adding another.
    Score = std::make_unique<TMusicScore>(nullptr);
    Staff = new TMusicStaff();
    Score->AddStaff(Staff);
    InitialStaffUnnamed = true;
    TextTemplate = std::make_unique<TTextExpression>(nullptr);
    TextTemplate->SetWide(true);
    // Falls back to font index 3 when "StaffBold" is not found in list 37.
    TextTemplate->SetFont(FindName(37, "StaffBold", 3));

    if (clip) {
        // ReadClip starts from the beginning again and searches for the clip header itself.
        reader.Rewind();
        ReadClip(reader, headerless);
    } else {
        // Empty lines are passed over in one step: a long run of line ends or zero bytes costs no more
        // than reading it.
        for (reader.SkipLineEnds(); !reader.AtEnd(); reader.SkipLineEnds()) {
            const int length = reader.ReadLine(line, kLineLimit);
            // ReadLine may return more than it stored, so the trim length is capped at the
            // buffer's kLineLimit - 1 characters.
            char* text = Trim(line, static_cast<size_t>(std::min(length, kLineLimit - 1)));
            if (text[0] == '!' && std::strcmp(text, kEndLine) == 0) break;
            ReadBodyLine(text);
        }
    }

    // The score is released to the caller, so Staff is cleared to leave no pointer into it in the
    // importer.
    FixStaffGroups(*Score);
    FormatAllStaffs(Score.get(), true);
    Score->SetAnyMultiPartDotPlacement(false);
    Staff = nullptr;
    return Score.release();
}

void TQSMFileTextImporter::ReadBodyLine(char* line) {
    if (*line == 0 || IsSkippedLine(line)) return;
    // A line not starting with '|' is never parsed, and becomes a text item when there is a staff.
    if (line[0] == '|') {
        // The text item of an unrecognised line needs at most its first 24 characters and its length.
        char head[26];
        // The line lies in the line buffer: where the buffer holds the 26 bytes from its start they are
        // copied whole, the terminator among them for a shorter line.
        if (line + sizeof head <= Line.data() + Line.size()) {
            // SplitFields may write into the line, so its head is saved first for the text item
            // that a failed parse falls back to.
            std::memcpy(head, line, sizeof head);
        } else {
            std::memcpy(head, line, strnlen(line, 25) + 1);
        }
        // At most 25 characters are kept, one more than MakeTextItem's 24-character limit, so it
        // can tell a longer line and shorten it.
        head[25] = 0;
        // The line is tried as a notated item first, then as a section line; only when both fail
        // does it become a text item.
        if (SplitFields(line) > 0) {
            if (TNotatedItem* item = ParseItem()) {
                InsertItem(item);
                return;
            }
            if (ReadSection()) return;
        }
        if (Staff != nullptr) InsertItem(MakeTextItem(head));
        return;
    }
    if (Staff != nullptr) InsertItem(MakeTextItem(line));
}

void TQSMFileTextImporter::ReadClip(qsm::TTextLineReader& reader, bool headerless) {
    char* line = Line.data();
    // The template's text stands for the clip when no other line is found; the first non-empty
    // line before a header replaces it.
    TextTemplate->SetText(kClipHeader);

    bool found = false;
    bool sawFirst = false;
    // The clip header is sought over at most kClipHeaderLines lines or until the stream ends.
    for (int i = 0; i < kClipHeaderLines && !reader.AtEnd(); ++i) {
        reader.ReadLine(line, kLineLimit);
        char* text = Trim(line);
        float version = 0;
        if (IsClipHeader(text, version)) {
            found = true;
            break;
        }
        // In headerless mode the first '|' line starts the clip, and the reader is rewound so that
        // the lines read here are read again below.
        if (text[0] == '|' && headerless) {
            reader.Rewind();
            found = true;
            break;
        }
        // Only the first non-empty line is kept; lines after it are scanned only for the header.
        if (*text == 0 || sawFirst) continue;
        sawFirst = true;
        TNotatedItem* one = nullptr;
        if (text[0] == '|') {
            // The line is copied into the template before SplitFields works on it, so the template
            // keeps the whole text.
            std::string copy(text);
            TextTemplate->SetText(copy.c_str());
            if (SplitFields(text) > 0) one = ParseItem();
        } else {
            TextTemplate->SetText(text);
        }
        // A first line that parses as an item is the clip on its own: it goes in at index 1 and
        // nothing more is read.
        if (one != nullptr) {
            InsertItem(one, 1);
            return;
        }
    }
    if (!found) {
        // No header: the first line seen stands for the clip.
        if (sawFirst) InsertItem(MakeTextItem(TextTemplate->GetText()), 1);
        return;
    }

    // n numbers the insert positions: each item goes at ++n, so items keep their order, and
    // InsertItem puts positions past the end at the last index.
    int n = 0;
    for (reader.SkipLineEnds(); !reader.AtEnd(); reader.SkipLineEnds()) {
        // A cancelled long task stops the read, and the items inserted so far stay.
        if (IsLongTaskCancelled()) break;
        reader.ReadLine(line, kLineLimit);
        char* text = Trim(line);
        if (*text == 0) continue;
        // Only a clip with a header ends at the clip end line; a headerless clip runs to the end
        // of the stream.
        if (!headerless && std::strcmp(text, kClipEndLine) == 0) break;
        if (IsSkippedLine(text)) continue;
        char head[26];
        // The head is saved before SplitFields can change the text, for the fallback text item.
        std::memcpy(head, text, strnlen(text, 25) + 1);
        head[25] = 0;
        TNotatedItem* item = nullptr;
        if (text[0] == '|' && SplitFields(text) > 0) {
            // A Locale line in a clip only sets the code page and inserts nothing.
            if (FindSection(GetKeyword()) == scLocale) {
                if (const char* v = FindField("ACP:")) SetCodePage(ParseInt(v));
                continue;
            }
            item = ParseItem();
        }
        if (item == nullptr) item = MakeTextItem(head);
        InsertItem(item, ++n);
    }
}

bool TQSMFileTextImporter::ReadSection() {
    const char* keyword = GetKeyword();
    // Lyric<n> is tested first; a keyword such as "Lyrics" gives -1 there and reaches the section
    // table.
    const int lyric = LyricLineNumber(keyword);
    if (lyric >= 0) {
        ReadLyricLine(lyric);
        return true;
    }
    switch (FindSection(keyword)) {
        case scLocale:
            if (const char* v = FindField("ACP:")) SetCodePage(ParseInt(v));
            return true;
        case scEditor:
            ReadEditor();
            return true;
        case scSongInfo:
            ReadSongInfo();
            return true;
        case scPgSetup:
            ReadPageSetup();
            return true;
        case scPgMargins:
            ReadPageMargins();
            return true;
        case scFont:
            ReadFont();
            return true;
        case scLyrics:
            ReadLyricSettings();
            return true;
        case scStaffProperties:
            ReadStaffProperties();
            return true;
        case scStaffInstrument:
            // The instrument is parsed into a fresh value and then copied whole into the staff;
            // without a current staff the line is still treated as read.
            if (Staff != nullptr) {
                TStaffInstrument instrument;
                ParseInstrument(instrument);
                Staff->Instrument = instrument;
            }
            return true;
        case scAddStaff:
            ReadAddStaff();
            return true;
        default:
            return false;
    }
}

void TQSMFileTextImporter::ReadEditor() {
    TScoreSelection& s = Score->Selection;
    // The staff number is one-based in the text and zero-based in the selection, so
    // "ActiveStaff:1" gives 0.
    if (const char* v = FindField("ActiveStaff:")) s.ActiveStaff = ParseWord(v) - 1;
    if (const char* v = FindField("CaretIndex:")) s.CaretIndex = ParseInt(v);
    if (const char* v = FindField("SelectIndex:")) s.SelectIndex = ParseInt(v);
    // The caret position is stored negated, so "CaretPos:3" gives -3.
    if (const char* v = FindField("CaretPos:")) s.CaretPos = -ParseWord(v);
}

void TQSMFileTextImporter::ReadSongInfo() {
    TSongInfo& info = Score->SongInfo;
    struct Field {
        const char* name;
        char* text;
        size_t size;
    };
    const Field fields[] = {{"Title:", info.Title, sizeof info.Title},
                            {"Author:", info.Author, sizeof info.Author},
                            {"Lyricist:", info.Lyricist, sizeof info.Lyricist},
                            {"Copyright1:", info.Copyright1, sizeof info.Copyright1},
                            {"Copyright2:", info.Copyright2, sizeof info.Copyright2},
                            {"Comments:", info.Comments, sizeof info.Comments}};
    for (const Field& f : fields) {
        // Each text is unescaped and then cut to its field's size by CopyText.
        if (const char* v = FindField(f.name, std::strlen(f.name))) CopyText(f.text, f.size, UnescapeText(v));
    }
}

void TQSMFileTextImporter::ReadPageSetup() {
    TMusicScore& s = *Score;
    TMusicFontsData& fonts = *s.GetFontData();
    if (const char* v = FindField("StaffSize:")) {
        // As in a compact file: a size no signed word holds, or none at all, takes the default.
        const int32_t size = ParseInt(v);
        // For example 0 or 40000 both give 16, while 20 is kept.
        fonts.StaffSize = size > 0 && size <= 0x7FFF ? size : 16;
    }
    if (const char* v = FindField("NtnTypeface:"))
        CopyText(fonts.MusicFontFace, sizeof fonts.MusicFontFace, v);
    if (const char* v = FindField("Zoom:")) {
        // The absolute value is doubled in 64 bits and capped at INT32_MAX, so "Zoom:-150" gives
        // 300.
        s.Zoom = static_cast<int32_t>(std::min<int64_t>(int64_t{AbsInt(ParseInt(v))} * 2, INT32_MAX));
    }
    if (const char* v = FindField("TitlePage:")) s.SetTitlePage(IsWholeValueYes(v));
    if (const char* v = FindField("JustifyVertically:")) s.SetJustifyVertically(IsWholeValueYes(v));
    if (const char* v = FindField("PrintSystemSepMark:")) s.SetPrintSystemSepMark(IsWholeValueYes(v));
    if (const char* v = FindField("ExtendLastSystem:")) s.SetExtendLastSystem(IsWholeValueYes(v));
    if (const char* v = FindField("DurationPadding:")) s.SetDurationPadding(IsWholeValueYes(v));
    if (const char* v = FindField("AllowLayering:")) s.SetAllowLayering(IsWholeValueYes(v));
    if (const char* v = FindField("PageNumbers:")) s.PageNumbers = ParseWord(v);
    if (const char* v = FindField("StaffLabels:")) s.StaffLabels = FindName(42, v, 0);
    if (const char* v = FindField("BarNumbers:")) s.BarNumbers = FindName(35, v, 0);
    if (const char* v = FindField("StartingBar:")) s.StartingBar = ParseWord(v);
}

void TQSMFileTextImporter::ReadPageMargins() {
    TPageMargins& m = Score->Margins;
    struct Field {
        const char* name;
        float* margin;
    };
    const Field fields[] = {
        {"Left:", &m.Left}, {"Top:", &m.Top}, {"Right:", &m.Right}, {"Bottom:", &m.Bottom}};
    for (const Field& f : fields) {
        double cm = 0;
        // Margins are given in centimetres from 0 up to but not including 200 and stored in
        // inches: 2.54 gives 1.0; other values keep the old margin.
        if (ParseFloat(FindField(f.name, std::strlen(f.name)), cm) && cm >= 0 && cm < 200) {
            *f.margin = static_cast<float>(cm * 0.393700787);
        }
    }
    if (const char* v = FindField("Mirror:")) m.Mirror = IsWholeValueYes(v) ? 1 : 0;
}

void TQSMFileTextImporter::ReadFont() {
    const char* style = FindField("Style:");
    // The style is matched exactly in list 36 first, then case-folded in list 37.
    int index = FindName(36, style, -1, false);
    if (index < 0) index = FindName(37, style, -1);
    // Indices 0 and 1 have no font slot; index 5, for example, sets Fonts[3].
    if (index < 2) return;
    TQSFontSpec& font = Score->GetFontData()->Fonts[index - 2];
    if (const char* v = FindField("Typeface:")) font.SetFaceName(UnescapeText(v).c_str());
    // The absolute size is capped at 0xFFFF, so "Size:-12" gives 12.
    if (const char* v = FindField("Size:")) font.SetPointSize(std::min(AbsInt(ParseInt(v)), 0xFFFF));
    if (const char* v = FindField("Bold:")) font.SetBold(IsWholeValueYes(v));
    if (const char* v = FindField("Italic:")) font.SetItalic(IsWholeValueYes(v));
    if (const char* v = FindField("CharSet:")) {
        // Only the low byte of the absolute value is kept, so 257 gives 1.
        font.SetCharSet(static_cast<BYTE>(AbsInt(ParseInt(v))));
    }
}

void TQSMFileTextImporter::ReadLyricSettings() {
    // Lyric settings need a current staff; after a staff could not be added they are dropped.
    if (Staff == nullptr) return;
    TStaffLyrics& lyrics = LyricsOf(*Staff);
    if (const char* v = FindField("Placement:")) lyrics.Placement = FindName(38, v, 0);
    if (const char* v = FindField("Align:")) lyrics.Align = FindName(40, v, 0);
    if (const char* v = FindField("Offset:")) lyrics.Offset = ParseWord(v);
    if (const char* v = FindField("UnderscoreAsSpace:"))
        lyrics.UnderscoreAsSpace = IsWholeValueYes(v) ? 1 : 0;
}

void TQSMFileTextImporter::ReadLyricLine(int number) {
    if (Staff == nullptr || number < 1 || number > 8) return;
    TStaffLyrics& lyrics = LyricsOf(*Staff);
    while (lyrics.GetCount() < number)
        lyrics.Add(new TLyricText());
    const char* value = FindField("Text:");
    // A missing Text field reads as an empty line, which still replaces the line's old text.
    const std::string text = value != nullptr ? UnescapeText(value) : std::string();
    // The RAM stream reads the unescaped text in place, so text must outlive the ReadFromStream
    // call.
    TQSRFlatRamStream ram(const_cast<char*>(text.data()), static_cast<DWORD>(text.size()),
                          static_cast<DWORD>(text.size()));
    lyrics.GetLine(number - 1)->ReadFromStream(ram, lyrics.UnderscoreAsSpace != 0);
}

void TQSMFileTextImporter::ReadStaffProperties() {
    if (Staff == nullptr) return;
    TMusicStaff& st = *Staff;
    if (const char* v = FindField("EndingBar:")) st.SetEndingBar(FindName(9, v, 0));
    if (const char* v = FindField("Visible:")) {
        // Visibility is set on the score by the staff's index rather than on the staff itself.
        Score->SetStaffVisible(Score->FindStaffIndex(Staff), IsWholeValueYes(v));
    }
    if (const char* v = FindField("Lines:")) {
        // A staff of more than 32 lines is read as five, as the compact score files do.
        const int32_t lines = AbsInt(ParseInt(v));
        // For example "Lines:40" gives five lines and "Lines:-3" gives three.
        st.SetLineCount(lines > 32 ? 5 : lines);
    }
    if (const char* v = FindField("Style:")) st.SetStyle(FindName(2, v, 0));
    if (const char* v = FindField("Layer:")) SetStaffFlag(st, STAFF_LAYER, IsWholeValueYes(v));
    if (const char* v = FindField("WithNextStaff:")) {
        static const char* const kWords[] = {"Bracket", "Brace", "ConnectBars", "Layer"};
        static const uint8_t kBits[] = {STAFF_BRACKET, STAFF_BRACE, STAFF_CONNECT_BARS, STAFF_LAYER};
        // Each listed word sets its bit; the words are only ever added, so bits set before stay
        // set.
        const int n = SplitValueList(v);
        for (int i = 0; i < n; ++i) {
            for (int bit = 0; bit < 4; ++bit) {
                if (SameWord(GetPart(i), kWords[bit])) SetStaffFlag(st, kBits[bit], true);
            }
        }
    }
    if (const char* v = FindField("MultiPartDotPlacement:"))
        SetStaffFlag(st, STAFF_MULTIPART_DOTS, IsWholeValueYes(v));
    if (const char* v = FindField("Color:")) st.SetColor(FindName(3, v, 0));
    const char* top = FindField("BoundaryTop:");
    const char* bottom = FindField("BoundaryBottom:");
    if (top != nullptr || bottom != nullptr) {
        // A missing boundary keeps the staff's current one; the top is stored negative and the
        // bottom positive, so "BoundaryTop:12" gives -12.
        const int32_t t = top != nullptr ? AbsInt(ParseInt(top)) : AbsInt(st.GetBoundaryTop());
        const int32_t b = bottom != nullptr ? AbsInt(ParseInt(bottom)) : AbsInt(st.GetBoundaryBottom());
        st.SetBoundaries(-t, b);
    }
    if (const char* v = FindField("Muted:")) st.Muted = IsWholeValueYes(v) ? 1 : 0;
    // Volume and pan are held to -1 through 127; the device is held to 0 through 15.
    if (const char* v = FindField("Volume:")) st.Volume = ParseIntLimited(v, -1, 127);
    if (const char* v = FindField("StereoPan:")) st.StereoPan = ParseIntLimited(v, -1, 127);
    if (const char* v = FindField("Device:")) st.Device = ParseIntLimited(v, 0, 15);
    // Channels are written 1 to 16 and stored 0 to 15.
    if (const char* v = FindField("Channel:")) st.Channel = ParseIntLimited(v, 1, 16) - 1;
}

void TQSMFileTextImporter::ReadAddStaff() {
    // The first AddStaff line names the staff made in Import rather than adding one.
    if (InitialStaffUnnamed) {
        InitialStaffUnnamed = false;
    } else if (Score->GetStaffCount() >= kMaxStaves) {
        // The score holds no more staves: the lines up to the next AddStaff are dropped.
        Staff = nullptr;
        return;
    } else {
        // The staff stays owned here until the score accepts it; when AddStaff fails it is freed
        // and the lines up to the next AddStaff are dropped.
        auto staff = std::make_unique<TMusicStaff>();
        if (!Score->AddStaff(staff.get())) {
            Staff = nullptr;
            return;
        }
        Staff = staff.release();
    }
    static const struct {
        const char* name;
        void (TMusicStaff::*set)(const char*);
    } kTexts[] = {{"Name:", &TMusicStaff::SetName},
                  {"Label:", &TMusicStaff::SetLabel},
                  {"LabelAbbr:", &TMusicStaff::SetLabelAbbr},
                  {"Group:", &TMusicStaff::SetGroup}};
    for (const auto& t : kTexts) {
        // An empty or missing text leaves that staff property unchanged.
        const std::string text = UnescapeText(FindField(t.name, std::strlen(t.name)));
        if (!text.empty()) (Staff->*t.set)(text.c_str());
    }
    // Run after the texts are set, so the name read here is made unique among the score's staves.
    Score->MakeUniqueStaffName(Staff);
}

// The header, when given, takes the code page that the import ended with, which may have come from
// a Locale line.
TMusicScore* ImportTextScore(TQSRStream& stream, TScoreFileHeader* header, int mode) {
    auto importer = std::make_unique<TQSMFileTextImporter>();
    TMusicScore* score = importer->Import(stream, mode);
    if (score != nullptr && header != nullptr)
        header->CodePage = static_cast<uint32_t>(importer->GetCodePage());
    return score;
}
