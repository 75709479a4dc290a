// Expression items: fields, defaults and helpers.
#include "score/expression_items.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "score/base/vocabulary.h"

namespace {

// Callers get a C string even when the block holds no data, so the GetText methods never return
// null.
const char* BlockText(const TQSMemoryBlock& block) {
    const char* data = reinterpret_cast<const char*>(block.GetData());
    return data ? data : "";
}

// Stores at most maxLen characters of text, always terminated.
void SetBlockText(TQSMemoryBlock& block, const char* text, int maxLen) {
    // A null text counts as empty. strnlen stops at maxLen, so text need not be terminated within
    // that many characters. For example, "C/F" with maxLen 254 gives n = 3 and a 4-byte block.
    const size_t n = text ? strnlen(text, static_cast<size_t>(maxLen)) : 0;
    // One byte more than the copied characters holds the terminator, so with maxLen 0 the block is
    // a single zero byte.
    block.Resize(static_cast<int>(n) + 1);
    char* data = reinterpret_cast<char*>(block.GetData());
    if (n) memcpy(data, text, n);
    data[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TPatchData

TPatchData::TPatchData(const TStaffInstrument* instrument) : TNtnGeneralExpression(ntPatch, -8, true) {
    // A null instrument leaves a reset instrument in place of a copy.
    if (instrument) {
        Instrument = *instrument;
    } else {
        Instrument.Reset();
    }
}

// Falls back to a fixed label when the first character of the instrument name is zero.
const char* TPatchData::GetDisplayName() const {
    return Instrument.Name[0] ? Instrument.Name : "[Instr]";
}

// ---------------------------------------------------------------------------------------------------------
// TTempoData

int TempoToQuarters(int t, int base) {
    // Scales a tempo counted in beats of base to quarter beats in truncating integer arithmetic,
    // and an unknown base leaves the tempo as it is. For example, 120 eighths gives 60 and 120
    // dotted quarters gives 180.
    int q = t;
    switch (base) {
        case tbEighth:
            q = t / 2;
            break;
        case tbEighthDotted:
            q = t * 3 / 4;
            break;
        case tbQuarter:
            q = t;
            break;
        case tbQuarterDotted:
            q = t * 3 / 2;
            break;
        case tbHalf:
            q = t * 2;
            break;
        case tbHalfDotted:
            q = t * 3;
            break;
        default:
            break;
    }
    // Results below 5 become 4, the same floor SetTempo applies. For example, 7 eighths gives 3,
    // so 4 is returned.
    return q < 5 ? 4 : q;
}

// Undoes TempoToQuarters without its floor at 4, so a round trip can lose the remainder. 90 dotted
// quarters gives 135 quarters and 135 * 2 / 3 = 90 back, but 10 dotted eighths gives 7 quarters
// and 7 * 4 / 3 = 9.
int TempoFromQuarters(int q, int base) {
    switch (base) {
        case tbEighth:
            return q * 2;
        case tbEighthDotted:
            return q * 4 / 3;
        case tbQuarterDotted:
            return q * 2 / 3;
        case tbHalf:
            return q / 2;
        case tbHalfDotted:
            return q / 3;
        default:
            return q;
    }
}

// Goes through quarter beats. 120 at tbQuarter to tbHalf is 120 quarters, then 60 halves. 90
// eighths to tbQuarterDotted is 45 quarters, then 30.
int ConvertTempoBase(int tempo, int from, int to) {
    return TempoFromQuarters(TempoToQuarters(tempo, from), to);
}

TTempoData::TTempoData(int tempo, int base) : TNtnGeneralExpression(ntTempo, -10, false) {
    SetTempo(tempo, base);
    // Starts with a one-byte block that holds only the terminator.
    SetBlockText(Text, "", 0);
}

void TTempoData::SetTempo(int tempo, int base) {
    // A stored tempo is at most a few thousand; larger values would overflow the base conversions.
    if (tempo > 100000) tempo = 100000;
    // Zero and negative tempos also end up as 4. The base is stored unchecked, and an unknown base
    // later counts as quarters in TempoToQuarters.
    Tempo = static_cast<uint32_t>(tempo < 5 ? 4 : tempo);
    Base = static_cast<uint8_t>(base);
}

const char* TTempoData::GetText() const {
    return BlockText(Text);
}

void TTempoData::SetText(const char* text) {
    SetBlockText(Text, text, kMaxExpressionText);
}

// ---------------------------------------------------------------------------------------------------------
// TGenericControl

TGenericControl::TGenericControl() : TNtnGeneralExpression(ntGenericControl, -8, true) {
    // The point arrays have no initializers, so every point is put in the cleared state of
    // ClearPoint before any read.
    ClearPoints();
}

void TGenericControl::SetPointRaw(int i, bool inUse, int time, int value) {
    // An index outside 0..kPoints-1 is ignored, so SetPoint and ClearPoint accept any index.
    if (!InRange(i)) return;
    InUse[i] = inUse ? 1 : 0;
    // The getters cast back to int, so a negative time or value stored here reads back as the same
    // negative number.
    Times[i] = static_cast<uint32_t>(time);
    Values[i] = static_cast<uint32_t>(value);
}

void TGenericControl::ClearPoints() {
    for (int i = 0; i < kPoints; ++i)
        ClearPoint(i);
}

void TGenericControl::KeepInRange() {
    // Clamps to the signed 16-bit range and stores the result in the unsigned field. For example,
    // a sweep step of 40000 becomes 32767.
    auto word = [](int v) { return static_cast<uint32_t>(std::clamp(v, -32768, 32767)); };
    SweepRes = word(GetSweepRes());
    // Controller index 0 takes -32768..32767, index 4 takes 0..16383, and every other index takes
    // 0..127, so a value of 200 on index 7 becomes 127.
    const int most = Controller == 0 ? 32767 : (Controller == 4 ? 16383 : 127);
    const int least = Controller == 0 ? -32768 : 0;
    for (int i = 0; i < kPoints; ++i) {
        Times[i] = word(GetPointTime(i));
        // Points not in use keep their value, such as the 100 written by ClearPoint, and only
        // their time is clamped.
        if (IsPointInUse(i)) Values[i] = static_cast<uint32_t>(std::clamp(GetPointValue(i), least, most));
    }
}

int ControllerIndexToNumber(int controller) {
    // An index whose entry is -1 has no controller number.
    static constexpr int kNumbers[18] = {-1, 7, 10, 2, -1, 1, 4, 5, 6, 8, 11, 12, 13, 91, 92, 93, 94, 95};
    // Negative indexes and indexes from 18 up also give -1 instead of reading outside the table.
    return (controller >= 0 && controller < 18) ? kNumbers[controller] : -1;
}

int TGenericControl::GetControllerNumber() const {
    return ControllerIndexToNumber(GetController());
}

// ---------------------------------------------------------------------------------------------------------
// TTempoVariance, TDynamicVariance, TPerformanceStyle

TTempoVariance::TTempoVariance(int style, int pause)
    : TNtnGeneralExpression(
          ntTempoVariance,
          style == tvBreathMark ? -8 : (style == tvCaesura ? -4 : (style == tvFermata ? -9 : 8)), false),
      Style(static_cast<uint8_t>(style)),
      Pause(static_cast<uint8_t>(pause)) {}

void TTempoVariance::SetPlaybackRamp(int startTempo, int endTempo, int length) {
    RampStart = static_cast<uint16_t>(startTempo);
    RampEnd = static_cast<uint16_t>(endTempo);
    // Only the low 16 bits of each tempo are kept, and a negative length is stored as 0.
    RampLength = static_cast<uint32_t>(length < 0 ? 0 : length);
}

const char* TTempoVariance::GetStyleText() const {
    return GetListName(28, Style);
}

int TDynamicVariance::GetHairpinKind() const {
    // Crescendo gives 1 and decrescendo and diminuendo both give 2. Every other style, rinforzando
    // and sforzando included, gives 0.
    if (Style == dvCrescendo) return 1;
    if (Style == dvDecrescendo || Style == dvDiminuendo) return 2;
    return 0;
}

const char* TDynamicVariance::GetStyleText() const {
    return GetListName(20, Style);
}

const char* TPerformanceStyle::GetStyleText() const {
    return GetListName(30, Style);
}

// ---------------------------------------------------------------------------------------------------------
// TTextExpression and TChordName

TTextExpression::TTextExpression(const char* text) : TNtnGeneralExpression(ntTextExpression, -8, false) {
    // A null text gets a placeholder instead of an empty text.
    SetText(text ? text : "<Text Expression>");
}

const char* TTextExpression::GetText() const {
    return BlockText(Text);
}

void TTextExpression::SetText(const char* text) {
    SetBlockText(Text, text, kMaxExpressionText);
}

void TTextExpression::SetTextLimited(const char* text, int n) {
    if (!text) text = "";
    // A negative limit counts as 0, which leaves only " ..." for any non-empty text.
    if (n < 0) n = 0;
    const size_t len = strlen(text);
    // Text that fits in n characters is stored whole. Otherwise the first n are kept and " ..." is
    // added, so "Allegro moderato" with n = 7 becomes "Allegro ...". SetText still cuts at
    // kMaxExpressionText characters, so for n above 250 the added " ..." is shortened or lost.
    if (len <= static_cast<size_t>(n)) {
        SetText(text);
        return;
    }
    std::string s(text, static_cast<size_t>(n));
    s += " ...";
    SetText(s.c_str());
}

TChordName::TChordName(const char* text) : TNtnGeneralExpression(ntChordName, -8, false) {
    // A null text gets a sample chord name rather than an empty one.
    SetText(text ? text : "C/F");
}

const char* TChordName::GetText() const {
    return BlockText(Text);
}

void TChordName::SetText(const char* text) {
    SetBlockText(Text, text, kMaxExpressionText);
}
