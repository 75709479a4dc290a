/*
 * Several NUL-terminated strings are packed back to back in one byte buffer, with an offset table
 * of count + 1 entries. Entry i is where field i starts, and the last entry is where the used
 * bytes end. SetField and Insert keep that table in step by moving the tail of the buffer and
 * shifting every later offset, and the buffer grows in multiples of the grow step. TQSStringQueue
 * uses a fixed number of fields as slots, keeps its used entries at the front and shifts them on
 * insert and remove. TQSCmdLineOptions splits a command line into such entries and tells switches
 * from file names.
 */
#include "core/multi_field.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/stream.h"
#include "platform/kernel/files.h"
#include "platform/kernel/text.h"

namespace {

bool Equal(const char* a, const char* b, bool ignoreCase) {
    return ignoreCase ? qsm::CompareNoCase(a, b) == 0 : std::strcmp(a, b) == 0;
}

}  // namespace

// Every field starts empty, one NUL each: count 3 gives offsets 0, 1, 2, 3 in a zeroed buffer of
// at least 8 bytes. A negative count is taken as 0.
TQSMultiField::TQSMultiField(int32_t count, int32_t size) {
    if (count < 0) count = 0;
    count_ = count;
    int32_t bytes = 2 * count + 2;
    if (size > bytes) bytes = size;
    buffer_.assign(static_cast<size_t>(bytes), 0);
    offsets_.resize(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i)
        offsets_[static_cast<size_t>(i)] = i;
}

TQSMultiField::TQSMultiField(char separator, const char* text, int32_t count)
    : TQSMultiField(count < 0 ? CountFields(text, separator) : count, 0) {
    Split(text, separator);
}

// Exactly count - 1 further const char* arguments must follow s1, since va_arg reads them without
// any check of their number.
TQSMultiField::TQSMultiField(int32_t count, const char* s1, ...) : TQSMultiField(count, 0) {
    if (count_ == 0) return;
    SetField(0, s1);
    va_list args;
    va_start(args, s1);
    for (int32_t i = 1; i < count_; ++i)
        SetField(i, va_arg(args, const char*));
    va_end(args);
}

TQSMultiField::TQSMultiField(TQSRStream& stream) : TQSMultiField(0, 0) {
    int32_t count = stream.ReadWord();
    int32_t size = stream.ReadWord();
    int32_t grow = stream.ReadWord();
    // On a read error the object keeps zero fields.
    if (stream.GetError()) return;
    *this = TQSMultiField(count, size);
    SetGrowStep(grow);
    std::vector<char> text(static_cast<size_t>(size) + 1);
    for (int32_t i = 0; i < count_; ++i) {
        // Each field keeps to the room the stated size leaves after the fields before it.
        int32_t room = size - offsets_[static_cast<size_t>(i)];
        if (room < 1) room = 1;
        stream.ReadString(text.data(), room);
        // A failed read leaves this field and every later one empty.
        if (stream.GetError()) break;
        SetField(i, text.data());
    }
}

const char* TQSMultiField::GetField(int32_t i) const {
    // An index out of range gives an empty literal rather than null, so callers can dereference
    // any result.
    if (i < 0 || i >= count_) return "";
    return buffer_.data() + offsets_[static_cast<size_t>(i)];
}

void TQSMultiField::SetField(int32_t i, const char* text) {
    if (i < 0 || i >= count_) return;
    // The text may lie in this buffer (one field copied to another), which the move below changes.
    std::string copy(text ? text : "");
    size_t at = static_cast<size_t>(offsets_[static_cast<size_t>(i)]);
    int32_t oldLen = static_cast<int32_t>(std::strlen(buffer_.data() + at)) + 1;
    int32_t newLen = static_cast<int32_t>(copy.size()) + 1;
    // diff counts the terminators too. With "ab" and "c" at offsets 0, 3, 5, setting field 0 to
    // "x" gives diff -1, moves "c" to byte 2 and makes the offsets 0, 2, 4.
    int32_t diff = newLen - oldLen;
    if (diff != 0) {
        int32_t used = GetUsedSize();
        Reserve(used + diff + 1);
        size_t next = static_cast<size_t>(offsets_[static_cast<size_t>(i) + 1]);
        std::memmove(buffer_.data() + next + diff, buffer_.data() + next, static_cast<size_t>(used) - next);
        for (int32_t j = i + 1; j <= count_; ++j)
            offsets_[static_cast<size_t>(j)] += diff;
        // When a field shrinks, the bytes freed at the end are zeroed, so the buffer past the used
        // part stays all zeros.
        if (diff < 0) std::memset(buffer_.data() + used + diff, 0, static_cast<size_t>(-diff));
    }
    std::memcpy(buffer_.data() + at, copy.c_str(), static_cast<size_t>(newLen));
}

void TQSMultiField::Insert(int32_t i, const char* text) {
    // An index out of range appends at the end.
    if (i < 0 || i > count_) i = count_;
    int32_t used = GetUsedSize();
    Reserve(used + 2);
    size_t at = static_cast<size_t>(offsets_[static_cast<size_t>(i)]);
    // An empty field, a single NUL, is opened at the insertion point. Its offset is the old start
    // of field i, and every later offset, the end mark included, moves up by one.
    std::memmove(buffer_.data() + at + 1, buffer_.data() + at, static_cast<size_t>(used) - at);
    buffer_[at] = 0;
    offsets_.insert(offsets_.begin() + i, static_cast<int32_t>(at));
    // The bound is count_ + 1 because the table has already grown by one while count_ is not yet
    // raised.
    for (int32_t j = i + 1; j <= count_ + 1; ++j)
        offsets_[static_cast<size_t>(j)] += 1;
    ++count_;
    SetField(i, text);
}

void TQSMultiField::ClearFields() {
    // The buffer keeps its size; only its bytes and the offsets are reset.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    for (int32_t i = 0; i <= count_; ++i)
        offsets_[static_cast<size_t>(i)] = i;
}

void TQSMultiField::Split(const char* text, char separator) {
    // Splits only at single-byte separators and keeps at most count_ pieces. With 2 fields,
    // "a,b,c" gives "a" and "b" and drops the rest; with 3 fields, "a,b" gives "a", "b" and an
    // empty third field. A null text leaves every field empty.
    std::vector<std::string> pieces;
    if (text) {
        std::string piece;
        for (const char* p = text; *p;) {
            const char* next = CharNextA(p);
            if (*p == separator && next == p + 1) {
                pieces.push_back(piece);
                piece.clear();
                if (static_cast<int32_t>(pieces.size()) >= count_) break;
            } else {
                piece.append(p, static_cast<size_t>(next - p));
            }
            p = next;
        }
        if (static_cast<int32_t>(pieces.size()) < count_) pieces.push_back(piece);
    }
    size_t textBytes = 0;
    for (const std::string& s : pieces)
        textBytes += s.size() + 1;
    int32_t emptyFields = count_ - static_cast<int32_t>(pieces.size());
    // The room needed is each piece with its terminator, plus one byte per empty field, plus one
    // spare.
    Reserve(static_cast<int32_t>(textBytes) + emptyFields + 1);
    ClearFields();
    int32_t at = 0;
    for (int32_t i = 0; i < count_; ++i) {
        offsets_[static_cast<size_t>(i)] = at;
        if (i < static_cast<int32_t>(pieces.size())) {
            const std::string& s = pieces[static_cast<size_t>(i)];
            std::memcpy(buffer_.data() + at, s.c_str(), s.size() + 1);
            at += static_cast<int32_t>(s.size()) + 1;
        } else {
            at += 1;
        }
    }
    offsets_[static_cast<size_t>(count_)] = at;
}

int32_t TQSMultiField::Find(const char* text, bool ignoreCase, int32_t notFound) const {
    if (!text) return notFound;
    for (int32_t i = 0; i < count_; ++i) {
        if (Equal(GetField(i), text, ignoreCase)) return i;
    }
    return notFound;
}

void TQSMultiField::SetGrowStep(int32_t step) {
    growStep_ = step < 1 ? 1 : step;
}

void TQSMultiField::Reserve(int32_t n) {
    if (n <= static_cast<int32_t>(buffer_.size())) return;
    // Rounded up to a multiple of the grow step in 64 bits, so the sum cannot overflow: step 16
    // and n 17 give 32. The buffer never shrinks.
    int64_t size = (static_cast<int64_t>(n) + growStep_ - 1) / growStep_ * growStep_;
    buffer_.resize(static_cast<size_t>(size), 0);
}

void TQSMultiField::Write(TQSRStream& stream) const {
    stream.WriteWord(static_cast<WORD>(count_));
    // The stored size is the used size plus 2. The stream constructor takes it as the buffer size
    // and as the bound on each field's read.
    stream.WriteWord(static_cast<WORD>(GetUsedSize() + 2));
    stream.WriteWord(static_cast<WORD>(growStep_));
    for (int32_t i = 0; i < count_; ++i)
        stream.WriteString(GetField(i));
}

// The count is separators plus one, so an empty text has one field and a null text none.
int32_t TQSMultiField::CountFields(const char* text, char separator) {
    if (!text) return 0;
    int32_t n = 1;
    for (const char* p = text; *p;) {
        const char* next = CharNextA(p);
        if (*p == separator && next == p + 1) ++n;
        p = next;
    }
    return n;
}

TQSStringQueue::TQSStringQueue(int32_t capacity, bool ignoreCase, int32_t bytesPerEntry)
    : fields_(capacity, capacity * bytesPerEntry), ignoreCase_(ignoreCase ? 1 : 0) {}

// fields_ always has capacity slots. used_ is the number of pieces when they fit, else the field
// count of fields_.
TQSStringQueue::TQSStringQueue(const char* text, char separator, int32_t capacity) : fields_(capacity, 0) {
    fields_.Split(text, separator);
    int32_t pieces = TQSMultiField::CountFields(text, separator);
    used_ = pieces < capacity ? pieces : fields_.GetFieldCount();
}

int32_t TQSStringQueue::Find(const char* text) const {
    if (!text) return -1;
    for (int32_t i = 0; i < used_; ++i) {
        if (Equal(fields_.GetField(i), text, ignoreCase_ != 0)) return i;
    }
    return -1;
}

// A text already present, under the queue's case rule, is refused. Otherwise it goes at the end,
// which fails when the queue is full.
bool TQSStringQueue::AddUnique(const char* text) {
    if (Find(text) >= 0) return false;
    return InsertAt(used_, text);
}

// The index is clamped to 0..used_. Inserting into a full queue drops its last entry: capacity 3
// holding a, b, c becomes x, a, b after InsertAt(0, "x"). Appending to a full queue fails instead.
bool TQSStringQueue::InsertAt(int32_t i, const char* text) {
    int32_t capacity = GetCapacity();
    if (i < 0) i = 0;
    if (i > used_) i = used_;
    if (i >= capacity) return false;
    int32_t last = used_ < capacity ? used_ : capacity - 1;
    for (int32_t j = last; j > i; --j)
        fields_.SetField(j, fields_.GetField(j - 1));
    fields_.SetField(i, text);
    if (used_ < capacity) ++used_;
    return true;
}

void TQSStringQueue::RemoveAt(int32_t i) {
    if (i < 0 || i >= used_) return;
    // Later entries move up one place, and the freed last slot is emptied so unused slots stay
    // empty.
    for (int32_t j = i; j < used_ - 1; ++j)
        fields_.SetField(j, fields_.GetField(j + 1));
    fields_.SetField(used_ - 1, "");
    --used_;
}

bool TQSStringQueue::Remove(const char* text) {
    int32_t i = Find(text);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
}

void TQSStringQueue::Clear() {
    fields_.ClearFields();
    used_ = 0;
}

// Joining stops at the first empty entry, so any entries after it are left out. The caller owns
// the returned buffer and frees it with delete[].
char* TQSStringQueue::Join(char separator) const {
    std::string joined;
    for (int32_t i = 0; i < used_; ++i) {
        const char* entry = fields_.GetField(i);
        if (!*entry) break;
        if (i > 0) joined.push_back(separator);
        joined += entry;
    }
    char* out = new char[joined.size() + 1];
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

TQSCmdLineOptions::TQSCmdLineOptions(const char* commandLine, char switchChar, const char* knownSwitches)
    : TQSStringQueue(128, true, 2), switchChar_(switchChar) {
    // knownSwitches is a list of NUL-terminated names ended by an empty one. The copy keeps that
    // final terminator so IsSwitch can walk it the same way.
    if (knownSwitches) {
        const char* p = knownSwitches;
        while (*p)
            p += std::strlen(p) + 1;
        knownSwitches_.assign(knownSwitches, p + 1);
    }
    if (!commandLine) return;
    const char* p = commandLine;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        std::string token;
        // A quoted token keeps its spaces: "a ""b"" c" gives the single entry a "b" c.
        if (*p == '"') {
            // Within the quotes two double quotes stand for one, so that a name may hold any character.
            ++p;
            while (*p && (*p != '"' || p[1] == '"')) {
                if (*p == '"') ++p;
                token.push_back(*p++);
            }
            if (*p == '"') ++p;
        } else {
            // An unquoted token ends at a space or at a quote, which then opens the next token.
            while (*p && *p != ' ' && *p != '"')
                token.push_back(*p++);
        }
        // An empty token, such as "" alone, adds no entry.
        if (!token.empty()) InsertAt(GetCount(), token.c_str());
    }
}

bool TQSCmdLineOptions::IsSwitch(const char* argument) const {
    // Only an argument that starts with the switch character can be a switch. With no known list,
    // every such argument is one; otherwise a known name must match the whole argument, case
    // aside.
    if (!argument || argument[0] != switchChar_) return false;
    if (knownSwitches_.empty()) return true;
    for (const char* s = knownSwitches_.data(); *s; s += std::strlen(s) + 1) {
        if (qsm::CompareNoCase(s, argument) == 0) return true;
    }
    // Any other word after the switch character is a switch this program does not know, unless it is a
    // path: one with a folder in it ("/home/x.qsm") or one that names something there ("/x.qsm").
    if (std::strchr(argument + 1, switchChar_) != nullptr) return false;
    // With no further separator, the argument is an unknown switch only when nothing of that name
    // exists.
    return GetFileAttributesA(argument) == INVALID_FILE_ATTRIBUTES;
}

// Returns null when every entry is a switch.
const char* TQSCmdLineOptions::FirstNonSwitch() const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (!IsSwitch(GetEntry(i))) return GetEntry(i);
    }
    return nullptr;
}
