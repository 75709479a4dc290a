// Records of the notation items in the compact score file. Every class's Save writes the current version
// (its base part first); the readers take every older version back and mend out-of-range values, so that a
// hostile file cannot put a value into an item that later code would use as an index.
#include "score/item_records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ram_stream.h"
#include "core/stream.h"
#include "score/expression_items.h"
#include "score/lyrics.h"
#include "score/music_staff.h"
#include "score/song_note.h"
#include "score/staff_range.h"
#include "score/structure_items.h"

using qsm::ReadByte;
using qsm::ReadSByte;
using qsm::ReadSWord;
using qsm::ReadUWord;

namespace {

// Colours beyond the seven highlights and visibilities beyond "Never" have no meaning; they would index
// past the palette and the visibility list.
constexpr int kColorCount = 8;
constexpr int kVisibilityCount = 6;

// Chord members, and the parts of rest chords, that nest deeper than this are refused.
constexpr int kMaxNesting = 2;

void PutWord(TQSRStream& out, int v) {
    out.WriteWord(static_cast<uint16_t>(v & 0xFFFF));
}
void PutByte(TQSRStream& out, int v) {
    out.Put(v & 0xFF);
}

// ---- common prefix ----

// Reads the visibility and colour byte; for versions 24-28 the byte also holds a note's mark number.
inline void ReadItemPrefix(TNotatedItem& item, int V, TQSRStream& in, int* mark = nullptr) {
    // Versions before 10 store no prefix byte, so visibility and colour stay 0. From version 29
    // the byte holds visibility in bits 0-2 and colour in bits 4-7; for example 0x52 gives
    // visibility 2 and colour 5.
    int vis = 0;
    int color = 0;
    if (V >= 29) {
        int b = ReadByte(in);
        vis = b & 7;
        color = b >> 4;
    } else if (V >= 10) {
        int b = ReadByte(in);
        vis = b & 3;
        if (vis == 3) vis = ivNever;
        color = (b >> 3) & 7;
        if (V >= 24 && mark) *mark = ((b >> 2) & 1) | (((b >> 6) & 3) << 1);
    }
    // Both values pass through ClampToRange with the counts above before they reach the item,
    // since later code uses them as indexes.
    item.SetVisibility(ClampToRange(vis, kVisibilityCount));
    item.SetColor(ClampToRange(color, kColorCount));
}

void SaveItemPrefix(const TNotatedItem& item, TQSRStream& out) {
    // Bit 3 is cleared because the version-29 reader takes visibility from bits 0-2 and colour
    // from bits 4-7. With bit 3 cleared, the byte written matches the byte read back.
    PutByte(out, item.GetFlagsByte() & ~0x08);
}

// ---- staff-structure items ----

TNotatedItem* ReadClef(int V, TQSRStream& in) {
    auto* clef = new TClefData();
    ReadItemPrefix(*clef, V, in);
    int type = ReadUWord(in);
    // Clef types past ctPercussion fall back to treble instead of being clamped to the last type.
    clef->SetClefType(type > ctPercussion ? ctTreble : type);
    if (V >= 4) {
        int w = ReadUWord(in);
        // The low four bits hold the octave shift, kept to three values. From version 27, bit 4 of
        // the same word carries the AutoSysOff flag, which Save writes back as 16.
        clef->SetOctaveShift(ClampToRange(w & 15, 3));
        if (V >= 27) clef->SetAutoSysOff((w & 16) != 0);
    }
    // Older files have no AutoSysOff bit, so the flag is set exactly when the clef is Never
    // visible.
    if (V < 27) clef->SetAutoSysOff(clef->GetVisibility() == ivNever);
    return clef;
}

// The tonic letter a key without a stored tonic has: the major key of its signature.
int DerivedTonic(uint16_t sharps, uint16_t flats) {
    // Turns the masks into a count of fifths and takes the major tonic of that count.
    return FifthsToMajorTonic(KeySignatureToFifths(sharps, flats));
}

TNotatedItem* ReadKey(int V, TQSRStream& in) {
    auto* key = new TKeyData();
    ReadItemPrefix(*key, V, in);
    // Only the seven note letters exist; a letter in both masks keeps its sharp.
    uint16_t flats = static_cast<uint16_t>(ReadUWord(in) & 0x7F);
    uint16_t sharps = static_cast<uint16_t>(ReadUWord(in) & 0x7F);
    key->SetMasks(sharps, flats);
    // The clef in force is limited to five values.
    key->SetClefInForce(ClampToRange(ReadUWord(in), 5));
    if (V >= 3) {
        // The preceding signature exists from version 3. Letters set in both preceding masks are
        // taken out of the flats, so they count only as sharps.
        uint16_t prevFlats = static_cast<uint16_t>(ReadUWord(in) & 0x7F);
        uint16_t prevSharps = static_cast<uint16_t>(ReadUWord(in) & 0x7F);
        key->SetPrecedingSignature(prevSharps, static_cast<uint16_t>(prevFlats & ~prevSharps));
    }
    // -1 marks "no stored tonic". Files before 26 keep it, and so does any stored letter above 6
    // (for example 9); both get the tonic derived from the masks.
    int tonic = -1;
    if (V >= 26) {
        tonic = ReadByte(in);
        int option = ReadByte(in);
        // From version 27 the option byte is a bit field. In version 26 any nonzero byte means
        // cancels are hidden.
        if (V >= 27) {
            key->SetHideCancels((option & 1) != 0);
            key->SetAutoSysOff((option & 2) != 0);
        } else {
            key->SetHideCancels(option != 0);
        }
    }
    if (V < 27) key->SetAutoSysOff(key->GetVisibility() == ivNever);
    if (tonic < 0 || tonic > 6) tonic = DerivedTonic(key->GetSharpMask(), key->GetFlatMask());
    key->SetTonic(tonic);
    return key;
}

TNotatedItem* ReadBarLine(int V, TQSRStream& in) {
    auto* bar = new TBarLineData();
    ReadItemPrefix(*bar, V, in);
    int w = ReadUWord(in);
    // The style is in bits 0-4. Before version 26, styles above 1 move up by two (3 becomes 5).
    // Any result past bsTransparent is read as a single bar.
    int style = w & 31;
    if (V < 26 && style > 1) style += 2;
    bar->SetStyle(style > bsTransparent ? bsSingle : style);
    // XBarCnt (bit 6) exists from version 24 and the system break (bit 7) from version 12. The
    // high byte is the repeat count.
    bar->SetXBarCnt(V >= 24 && (w & 0x40) != 0);
    bar->SetSysBreak(V >= 12 && (w & 0x80) != 0);
    bar->SetRepeat(w >> 8);
    // The computed flag is never stored, so every bar line read starts with it cleared.
    bar->SetComputedFlag(false);
    return bar;
}

TNotatedItem* ReadSpecialEnding(int V, TQSRStream& in) {
    auto* ending = new TSpecialEnding();
    ReadItemPrefix(*ending, V, in);
    // Only one word of endings is stored, so Save writes the low 16 bits of the 32-bit value.
    ending->SetEndings(static_cast<uint32_t>(ReadUWord(in)));
    // The option byte, the signed bracket offset and the bracket height exist from version 32.
    // Older endings keep the constructor's values.
    if (V >= 32) {
        int option = ReadByte(in);
        ending->SetClosedBracket((option & 1) != 0);
        ending->SetHideText((option & 2) != 0);
        ending->SetBracketOffsetNP(ReadSByte(in));
        ending->SetBracketHeight(ReadByte(in));
    }
    return ending;
}

TNotatedItem* ReadTimeSignature(int V, TQSRStream& in) {
    auto* sig = new TTimeSignatureData();
    ReadItemPrefix(*sig, V, in);
    // All three words are read before any store, because the file order is beats, exponent, style.
    int beats = ReadUWord(in);
    int exponent = ReadUWord(in);
    // The style is kept as stored and does not force the meter: the beats read stay.
    sig->SetStyle(V >= 3 ? ReadSWord(in) & 15 : tsStandard);
    // Beats are capped at 128 and the exponent at 5. Values above a cap take the cap instead of a
    // default.
    sig->SetBeats(beats > 128 ? 128 : beats);
    sig->SetBeatValueExponent(exponent > 5 ? 5 : exponent);
    return sig;
}

TNotatedItem* ReadStaffSpacer(int V, TQSRStream& in) {
    auto* spacer = new TStaffSpacer();
    ReadItemPrefix(*spacer, V, in);
    // The width is stored as a 32-bit long but only its low 15 bits are kept; for example 0x18000
    // reads as 0.
    spacer->SetWidth(static_cast<int>(in.ReadLong() & 0x7FFF));
    return spacer;
}

TNotatedItem* ReadMultiMeasureRest(int V, TQSRStream& in) {
    auto* rest = new TMultiMeasureRest();
    ReadItemPrefix(*rest, V, in);
    rest->SetNumBars(ReadUWord(in));
    // Before version 29 the options default to 0x0D, which sets bits 0, 2 and 3. Print-once,
    // show-bars and show-rests are then all on.
    int options = V >= 29 ? ReadUWord(in) : 0x0D;
    rest->SetPrintOnce((options & 1) != 0);
    rest->SetShowBars((options & 4) != 0);
    rest->SetShowRests((options & 8) != 0);
    // The bar length is not stored; every multi-measure rest read gets 768 ticks.
    rest->SetBarLengthTicks(768);
    return rest;
}

TNotatedItem* ReadStaffSizer(int V, TQSRStream& in) {
    auto* sizer = new TStaffSizer();
    ReadItemPrefix(*sizer, V, in);
    int style = ReadByte(in);
    // Version 30 used another numbering. Its 0 becomes ssEndCollapse, its 1 and 2 stay, and 3 and
    // above move up by one.
    if (V == 30) style = style == 0 ? ssEndCollapse : (style > 2 ? style + 1 : style);
    // Styles past ssNewSystem become ssReset, so the switch below only ever reads data bytes for
    // known styles.
    if (style > ssNewSystem) style = ssReset;
    // Only new-size, gap and new-system styles carry data. These reads match what
    // TStaffSizer::Save writes for the same styles.
    switch (style) {
        case ssNewSize: {
            int upper = ReadByte(in);
            int lower = ReadByte(in);
            sizer->SetNewSize(upper, lower);
            break;
        }
        case ssGap: {
            int w = ReadUWord(in);
            // The gap is in the low 15 bits and the top bit records whether system connections
            // span the gap.
            sizer->SetGap(w & 0x7FFF);
            sizer->SetGapSystemConnections((w & 0x8000) != 0);
            break;
        }
        case ssNewSystem:
            sizer->SetNewSystem((ReadByte(in) & 1) != 0);
            break;
        default:
            sizer->SetStyleRaw(style);
            break;
    }
    return sizer;
}

// ---- expressions ----

void ReadExpressionPrefix(TNtnGeneralExpression& e, int V, TQSRStream& in) {
    // Versions up to 10 have no expression prefix bytes, so fixed defaults are set here. The
    // callers then overwrite the position and width from their own old words.
    if (V <= 10) {
        e.SetStaffPos(-8);
        e.SetWide(true);
        e.SetJustify(ejLeft);
        e.SetPlacement(epAsStaffSignature);
        return;
    }
    e.SetStaffPos(ReadSByte(in));
    int option = ReadByte(in);
    // The option byte holds wide in bit 0, justify in bits 1-2 and placement in bits 3-4. For
    // example, 0x0B gives wide on, justify 1 and placement 1, and placement 1 becomes 2 for a
    // version-15 file.
    int placement = (option >> 3) & 3;
    // Placement values were renumbered twice. Before 20 the value 1 meant what 2 means now, and in
    // version 20 the value 2 meant what 3 means now.
    if (V < 20 && placement == 1) placement = 2;
    if (V == 20 && placement == 2) placement = 3;
    e.SetWide((option & 1) != 0);
    e.SetJustify(ClampToRange((option >> 1) & 3, 3));
    e.SetPlacement(placement);
}

void SaveExpressionPrefix(const TNtnGeneralExpression& e, TQSRStream& out) {
    PutByte(out, e.GetStaffPos());
    // Writes the bit layout that the reader takes unchanged for versions above 20.
    PutByte(out, (e.GetWide() ? 1 : 0) | ((e.GetJustify() & 3) << 1) | ((e.GetPlacement() & 3) << 3));
}

// Versions up to 10 pack Pos (bits 8-15, signed), Wide (bit 7) and the main value (bits 0-6) in one word.
int ReadOldWord(TNtnGeneralExpression& e, TQSRStream& in) {
    // For example, w = 0xFE85 gives staff position -2 (the high byte read as signed), wide on
    // (0x80 is set) and a value of 5.
    int w = ReadUWord(in);
    e.SetStaffPos(static_cast<int8_t>(w >> 8));
    e.SetWide((w & 0x80) != 0);
    return w & 0x7F;
}

TNotatedItem* ReadPatch(int V, TQSRStream& in) {
    auto* patch = new TPatchData();
    ReadItemPrefix(*patch, V, in);
    ReadExpressionPrefix(*patch, V, in);
    TStaffInstrument& ins = patch->GetInstrument();
    // Reset runs first so that every field not present in the file keeps its default.
    ins.Reset();
    ins.BankFlag = static_cast<uint8_t>(ReadUWord(in));
    ins.Bank = static_cast<uint16_t>(ReadUWord(in));
    ins.PatchByte = static_cast<uint8_t>(ReadUWord(in));
    if (V >= 19) {
        // The name, transposition and eight dynamic velocities exist from version 19. The 48-byte
        // buffer size is passed to ReadString as its limit.
        char name[48];
        in.ReadString(name, sizeof name);
        ins.SetName(name);
        ins.Trans = static_cast<int8_t>(ReadByte(in));
        for (int i = 0; i < 8; ++i)
            ins.DynVel[i] = static_cast<uint8_t>(ReadByte(in));
    } else if (ins.PatchByte != 0) {
        char name[16];
        std::snprintf(name, sizeof name, "[#%03d]", ins.PatchByte);
        ins.SetName(name);
    }
    return patch;
}

// Tempo names that versions up to 10 refer to by index.
constexpr const char* kOldTempoNames[12] = {"Largo",    "Larghetto", "Adagio",    "Lento",
                                            "Moderato", "Andante",   "Andantino", "Allegretto",
                                            "Allegro",  "Vivace",    "Presto",    "Prestissimo"};

TNotatedItem* ReadTempo(int V, TQSRStream& in) {
    auto* tempo = new TTempoData();
    ReadItemPrefix(*tempo, V, in);
    ReadExpressionPrefix(*tempo, V, in);
    int value = 0;
    int base = tbQuarter;
    if (V >= 11) {
        // From version 11 the tempo, base and free text follow the prefix. The text buffer is
        // bounded at 255 bytes.
        value = ReadSWord(in);
        base = ReadByte(in);
        char text[255];
        in.ReadString(text, sizeof text);
        tempo->SetText(text);
    } else {
        // Old tempos store their own staff position word, which replaces the prefix default of -8.
        tempo->SetStaffPos(static_cast<int8_t>(ReadSWord(in)));
        value = ReadSWord(in);
        if (V >= 3) base = ReadUWord(in);
        if (V >= 4) {
            // In the flags word, bits 0-3 index the old tempo names and are used only when bit
            // 0x20 is set and the index is below 12. Bit 0x40 is wide. A tempo with neither 0x10
            // nor 0x20 set is hidden.
            int flags = ReadUWord(in);
            int index = flags & 15;
            if ((flags & 0x20) && index < 12) tempo->SetText(kOldTempoNames[index]);
            tempo->SetWide((flags & 0x40) != 0);
            if ((flags & 0x30) == 0) tempo->SetVisibility(ivNever);
        }
    }
    // Bases past tbHalfDotted fall back to the quarter note.
    if (base > tbHalfDotted) base = tbQuarter;
    // Before version 24 the value is counted in quarter notes, and TempoFromQuarters restates it
    // in the chosen base.
    if (V < 24) value = TempoFromQuarters(value, base);
    tempo->SetTempo(value, base);
    return tempo;
}

TNotatedItem* ReadDynamic(int V, TQSRStream& in) {
    auto* dyn = new TDynamicLevelData();
    ReadItemPrefix(*dyn, V, in);
    ReadExpressionPrefix(*dyn, V, in);
    int option = 0;
    // These defaults stand for version-3 files, which store neither velocity nor volume. Those
    // files also mask the option to four bits, so neither value is marked as given.
    int velocity = 50;
    int volume = 127;
    if (V >= 11) {
        option = ReadByte(in);
        velocity = ReadUWord(in);
        volume = ReadUWord(in);
    } else if (V >= 4) {
        // In versions 4-10 the high byte is the staff position, bit 4 is wide and the low byte is
        // the option. Before 10, bit 7 of the option also hides the dynamic.
        int w = ReadUWord(in);
        dyn->SetStaffPos(static_cast<int8_t>(w >> 8));
        dyn->SetWide((w & 0x10) != 0);
        option = w & 0xFF;
        if (V < 10 && (option & 0x80)) dyn->SetVisibility(ivNever);
        velocity = ReadUWord(in);
        volume = ReadUWord(in);
    } else {
        dyn->SetStaffPos(static_cast<int8_t>(ReadSWord(in)));
        option = ReadUWord(in) & 15;
    }
    // Only styles 0-7 exist, and styles 8-15 become 0. Bit 5 marks the velocity as given and bit 6
    // the volume.
    int style = option & 15;
    dyn->SetStyle(style >= 8 ? 0 : style);
    dyn->SetVelocityGiven((option & 0x20) != 0);
    dyn->SetVolumeGiven((option & 0x40) != 0);
    // Only the low byte of each value counts, and a byte with bit 7 set is out of range. For
    // example, a velocity word of 0x0190 becomes 0x90 and is stored as 0, while such a volume
    // resets to 127 and stops being given.
    velocity &= 0xFF;
    volume &= 0xFF;
    dyn->SetVelocity(velocity & 0x80 ? 0 : velocity);
    if (volume & 0x80) {
        dyn->SetVolume(127);
        dyn->SetVolumeGiven(false);
    } else {
        dyn->SetVolume(volume);
    }
    return dyn;
}

TNotatedItem* ReadPedal(int V, TQSRStream& in) {
    auto* pedal = new TSustainPedal();
    ReadItemPrefix(*pedal, V, in);
    ReadExpressionPrefix(*pedal, V, in);
    if (V >= 11) {
        pedal->SetStatus(ReadByte(in));
    } else {
        pedal->SetStaffPos(static_cast<int8_t>(ReadSWord(in)));
        int w = ReadUWord(in);
        pedal->SetStatus(w & 1);
        // Pedals before version 10 are always wide. Version 10 takes wide from bit 1.
        pedal->SetWide(V < 10 || (w & 2) != 0);
    }
    return pedal;
}

TNotatedItem* ReadFlow(int V, TQSRStream& in) {
    auto* flow = new TFlowDirection();
    ReadItemPrefix(*flow, V, in);
    ReadExpressionPrefix(*flow, V, in);
    int style = ClampToRange(ReadUWord(in), 10);
    flow->SetStyle(style);
    // Old flow directions store no position, so one is chosen by style: coda -7, fine 8, the da
    // capo styles -10 and all others -8. The da capo test relies on fsDaCapo through fsDCalFine
    // being consecutive values.
    if (V < 11) {
        int pos = -8;
        if (style == fsCoda) pos = -7;
        if (style == fsFine) pos = 8;
        if (style >= fsDaCapo && style <= fsDCalFine) pos = -10;
        flow->SetStaffPos(pos);
    }
    return flow;
}

TNotatedItem* ReadControl(int V, TQSRStream& in) {
    auto* mpc = new TGenericControl();
    ReadItemPrefix(*mpc, V, in);
    ReadExpressionPrefix(*mpc, V, in);
    // All four header words are read before any store, keeping the file order. The sweep
    // resolution is the one value stored without a clamp here.
    int controller = ReadSWord(in);
    int style = ReadSWord(in);
    int timeRes = ReadSWord(in);
    int sweepRes = ReadSWord(in);
    mpc->SetController(ClampToRange(controller, 18));
    mpc->SetStyle(ClampToRange(style, 2));
    mpc->SetTimeRes(ClampToRange(timeRes, 8));
    mpc->SetSweepRes(sweepRes);
    for (int i = 0; i < TGenericControl::kPoints; ++i) {
        int inUse = ReadSWord(in);
        int time = ReadSWord(in);
        int value = ReadSWord(in);
        // Each point is stored as read, and KeepInRange runs once after every point is in.
        mpc->SetPointRaw(i, inUse != 0, time, value);
    }
    mpc->KeepInRange();
    return mpc;
}

TNotatedItem* ReadTempoVariance(int V, TQSRStream& in) {
    auto* var = new TTempoVariance();
    ReadItemPrefix(*var, V, in);
    ReadExpressionPrefix(*var, V, in);
    int style = 0;
    if (V >= 11) {
        style = ReadSByte(in);
        var->SetPause(ReadByte(in));
    } else {
        style = ReadOldWord(*var, in);
        var->SetPause(ReadUWord(in) & 0xFF);
    }
    // Before version 26, styles above 0 move up by one. The fermata test below therefore compares
    // the renumbered style.
    if (V < 26 && style > 0) style += 1;
    // A narrow fermata from version 11 or older is moved to the next note and centred. This
    // happens before the style is clamped.
    if (style == tvFermata && !var->GetWide() && V <= 11) {
        var->SetPlacement(epAtNextNote);
        var->SetJustify(ejCenter);
    }
    var->SetStyle(ClampToRange(style, 10));
    // The playback ramp is not stored and starts at zero for every tempo variance read.
    var->SetPlaybackRamp(0, 0, 0);
    return var;
}

TNotatedItem* ReadDynamicVariance(int V, TQSRStream& in) {
    auto* var = new TDynamicVariance();
    ReadItemPrefix(*var, V, in);
    ReadExpressionPrefix(*var, V, in);
    int style = V >= 11 ? ReadSByte(in) : ReadOldWord(*var, in);
    var->SetStyle(ClampToRange(style, 5));
    return var;
}

TNotatedItem* ReadPerformanceStyle(int V, TQSRStream& in) {
    auto* perf = new TPerformanceStyle();
    ReadItemPrefix(*perf, V, in);
    ReadExpressionPrefix(*perf, V, in);
    int style = V >= 11 ? ReadSByte(in) : ReadOldWord(*perf, in);
    perf->SetStyle(ClampToRange(style, 23));
    return perf;
}

// Font styles 0-13 exist (the two music font sizes and the twelve text fonts).
constexpr int kFontStyleCount = 14;

// Text expressions and chord names: the same record with their own text limit and defaults.
template <class T>
T* ReadTextItem(int V, TQSRStream& in, int limit, int fontShift, int defaultFont, const char* emptyText) {
    auto* item = new T();
    ReadItemPrefix(*item, V, in);
    ReadExpressionPrefix(*item, V, in);
    int font = 0;
    if (V >= 11) {
        font = ReadByte(in);
    } else {
        // Before version 11 the font shares a word with the staff position (high byte) and wide
        // (bit 4).
        int w = ReadUWord(in);
        item->SetStaffPos(static_cast<int8_t>(w >> 8));
        item->SetWide((w & 0x10) != 0);
        font = w & 15;
    }
    // Before version 26 the font list was numbered from a different start. Text expressions add 2
    // and chord names add 0. For example, a version-20 text expression with font 12 becomes 14,
    // which is out of range and becomes efStaffItalic.
    if (V < 26) font += fontShift;
    item->SetFont(font < kFontStyleCount ? font : defaultFont);
    // The buffer is sized to the caller's limit, 255 or 80, so ReadString is bounded by it and
    // text[0] always exists.
    std::vector<char> text(static_cast<size_t>(limit));
    in.ReadString(text.data(), limit);
    // An empty text gets the placeholder and is hidden, wide, in font 0 at position -8.
    if (text[0] == 0) {
        item->SetText(emptyText);
        item->SetWide(true);
        item->SetVisibility(ivNever);
        item->SetFont(0);
        item->SetStaffPos(-8);
    } else {
        item->SetText(text.data());
    }
    return item;
}

// ---- notes, rests and chords ----

// File bit of word 3 -> attribute, with the first version that stores it.
struct TAttributeBit {
    // The index in kAttributeBits is the file bit, and since is the first version that writes that
    // bit.
    int attribute;
    int since;
};
constexpr TAttributeBit kAttributeBits[16] = {
    {naDblDotted, 5},  {naStaccato, 0},       {naDotted, 0},        {naMarcato, 26},
    {naTie, 0},        {naAccent, 0},         {naCrescendo, 18},    {naDiminuendo, 18},
    {naSlur, 4},       {naStaccatissimo, 26}, {naTenuto, 5},        {naAttribute6, 5},
    {naAttribute7, 5}, {naGrace, 7},          {naTieDirection, 10}, {naSlurDirection, 10}};

// The file bits of word 3 that version V stores, for every version up to the current one.
constexpr std::array<uint16_t, kScoreFormatVersion + 1> kStoredAttributeBits = [] {
    // Built at compile time. For example, version 5 gets the bits whose since is at most 5: bits
    // 0, 1, 2, 4, 5, 8, 10, 11 and 12, which is mask 0x1D37.
    std::array<uint16_t, kScoreFormatVersion + 1> masks{};
    for (int v = 0; v <= kScoreFormatVersion; ++v)
        for (int bit = 0; bit < 16; ++bit)
            if (v >= kAttributeBits[bit].since)
                masks[static_cast<size_t>(v)] |= static_cast<uint16_t>(1u << bit);
    return masks;
}();

unsigned StoredAttributeBits(int V) {
    // Negative versions store no attribute bits. Versions above the current one use the current
    // mask.
    if (V < 0) return 0;
    return kStoredAttributeBits[static_cast<size_t>(std::min(V, kScoreFormatVersion))];
}

void ReadSongPart(TSongNote& note, int V, TQSRStream& in) {
    int mark = 0;
    ReadItemPrefix(note, V, in, &mark);
    // The words are read before any field is stored: the fields are bytes, and a store through a byte
    // could change the stream's read position for all the compiler knows, so each read would wait for it.
    const int w1 = ReadUWord(in);
    const int w2 = ReadUWord(in);
    // Masking drops bits an older version never wrote, so leftover bits cannot become attributes.
    unsigned w3 = static_cast<unsigned>(ReadUWord(in)) & StoredAttributeBits(V);
    // From version 29, bit 15 of w2 says a mark byte follows, and its low four bits are the mark.
    // Otherwise the mark from the prefix byte is dropped.
    if (V >= 29) mark = (w2 & 0x8000) ? ReadByte(in) & 15 : 0;
    // The plain stores of the base: a chord has no member yet, so it has nothing to pass on to them.
    note.TSongNote::SetDuration(ClampToRange(w1 & 15, 7));
    if (V >= 9) {
        note.SetXAccSpace((w1 >> 4) & 15);
        note.SetXNoteSpace((w1 >> 8) & 15);
    }
    // Word 2 holds beam in bits 0-1, triplet in bits 2-3 and stem in bits 4-5, followed by
    // version-gated bits: slur direction (bit 6, from 4), lyric mode (bits 7-8, from 13) and
    // notehead (bits 9-12, from 17).
    note.TSongNote::SetBeamState(w2 & 3);
    note.TSongNote::SetTripletState((w2 >> 2) & 3);
    note.TSongNote::SetStemSetting(ClampToRange((w2 >> 4) & 3, 3));
    if (V >= 4) note.SetSlurDownward((w2 & 0x40) != 0);
    if (V >= 13) note.SetLyricMode(ClampToRange((w2 >> 7) & 3, 3));
    if (V >= 17) note.SetNotehead(ClampToRange((w2 >> 9) & 15, 14));
    note.SetAttributes(0);
    // Most notes have no attribute or one: only the set bits are visited, in the order of the file bits.
    for (; w3 != 0; w3 &= w3 - 1)
        note.TSongNote::SetAttribute(kAttributeBits[std::countr_zero(w3)].attribute);
    // Before version 4, bits 6-7 of w2 are an old slur code: 1 is a slur, 2 is a slur that
    // continues, and 3 is a continuation only.
    if (V < 4) {
        int old = (w2 >> 6) & 3;
        if (old == 1 || old == 2) note.SetAttribute(naSlur);
        if (old == 2 || old == 3) note.SetSlurContinued(true);
    }
    // Versions before 24 have no mark number, so anything picked up is discarded. The result is
    // limited to 8 values.
    if (V < 24) mark = 0;
    note.SetMarkNumber(ClampToRange(mark, 8));
}

void SaveSongPart(const TSongNote& note, TQSRStream& out) {
    SaveItemPrefix(note, out);
    // Always writes the current layout, so any version-gated bit the reader skips for older files
    // is present here.
    PutWord(out, note.GetDur() | (note.GetXAccSpace() << 4) | (note.GetXNoteSpace() << 8));
    int mark = note.GetMarkNumber();
    PutWord(out, note.GetBeamState() | (note.GetTripletState() << 2) | (note.GetStemSetting() << 4) |
                     ((note.IsSlurDownward() ? 1 : 0) << 6) | (note.GetLyricMode() << 7) |
                     (note.GetNotehead() << 9) | ((mark != 0 ? 1 : 0) << 15));
    int w3 = 0;
    // Walks every file bit and writes each attribute the note has at its table position.
    for (int bit = 0; bit < 16; ++bit)
        if (note.HasAttribute(kAttributeBits[bit].attribute)) w3 |= 1 << bit;
    PutWord(out, w3);
    if (mark != 0) PutByte(out, mark);
}

// The note word and what follows it; shared by notes and the chord's own record.
void ReadNotePart(TMusicNote& note, int V, TQSRStream& in) {
    ReadSongPart(note, V, in);
    // Read first, then stored, as in ReadSongPart.
    const int w = ReadUWord(in);
    // Versions up to 15 store one extra word here, which is skipped.
    if (V <= 15) in.ReadWord();
    int length = 0;
    // Bit 14 means a stem length is stored, from version 17. In versions 17-18 it always means 31.
    // From 19 a byte follows whose low five bits give the length, with 0 read as 31.
    if (V >= 17 && (w & 0x4000)) {
        length = 31;
        if (V >= 19) {
            length = ReadByte(in) & 31;
            if (length == 0) length = 31;
        }
    }
    note.SetHeadColumn(0);
    note.SetAutomaticMark(false);
    // The low byte is the staff position, read as signed.
    note.SetStaffPos(static_cast<int8_t>(w & 0xFF));
    int acc = 0;
    if (V >= 5) {
        // From version 5 the accidental uses bits 8-10, and values past acNone become sharp. Older
        // files use bits 8-9, with 3 meaning none, and keep the tie direction in bit 10 instead of
        // bit 11.
        acc = (w >> 8) & 7;
        if (acc > acNone) acc = acSharp;
        note.SetTieDownward((w & 0x0800) != 0);
    } else {
        acc = (w >> 8) & 3;
        if (acc == 3) acc = acNone;
        note.SetTieDownward((w & 0x0400) != 0);
    }
    note.SetAccidental(acc);
    if (V >= 16) {
        note.SetMuted((w & 0x1000) != 0);
        note.SetNoLegerLines((w & 0x2000) != 0);
    }
    // Articulations on the stem (bit 15) exist from version 21.
    if (V >= 21) note.SetArticulationsOnStem((w & 0x8000) != 0);
    note.SetStemLengthField(length);
}

void SaveNotePart(const TMusicNote& note, TQSRStream& out) {
    SaveSongPart(note, out);
    // Chord members never store a stem length byte, even when their field is nonzero.
    bool stemStored = note.GetStemLengthField() != 0 && !note.IsChordMember();
    int w = (note.GetStaffPos() & 0xFF) | (note.GetShownAccidental() << 8);
    // The tie-down bit is written only together with the tie-direction attribute.
    if (note.HasAttribute(naTieDirection) && note.IsTieDownward()) w |= 0x0800;
    if (note.IsMuted()) w |= 0x1000;
    if (note.HasNoLegerLines()) w |= 0x2000;
    if (stemStored) w |= 0x4000;
    if (note.HasArticulationsOnStem()) w |= 0x8000;
    PutWord(out, w);
    if (stemStored) PutByte(out, note.GetStemLength());
}

// In version 24 the mark number of chord members and chord parts was kept in the colour bits.
void RepairVersion24Mark(TMusicNote& note, int V) {
    // Only version-24 notes with a colour and no mark are changed: the colour becomes the mark and
    // the colour is cleared.
    if (V == 24 && note.GetType() == ntNote && note.GetColor() != 0 && note.GetMarkNumber() == 0) {
        note.SetMarkNumber(note.GetColor());
        note.SetColor(0);
    }
}

// The default argument for unfinished lives on this declaration, so the definition below cannot
// repeat it.
bool ReadItem(const TScoreFileHeader& hdr, TQSRStream& in, TNotatedItem*& item, int depth,
              TChordData** unfinished = nullptr);

TNotatedItem* ReadNote(int V, TQSRStream& in) {
    auto* note = new TMusicNote();
    ReadNotePart(*note, V, in);
    return note;
}

void ReadRestPart(TRestNote& rest, int V, TQSRStream& in) {
    ReadSongPart(rest, V, in);
    rest.SetHideRest(false);
    // Hide and bar length are not stored; each rest read starts visible with 768 ticks.
    rest.SetBarLengthRaw(false, 768);
    // The vertical offset exists from version 9.
    rest.SetVertOffset(V >= 9 ? ReadSWord(in) : 0);
}

void SaveRestPart(const TRestNote& rest, TQSRStream& out) {
    SaveSongPart(rest, out);
    // A rest hidden inside a rest chord is written as offset -2001, which ReadRestChord reads back
    // as hidden because it lies below -2000.
    PutWord(out, rest.IsHiddenInRestChord() ? -2001 : rest.GetVertOffset());
}

TNotatedItem* ReadRest(int V, TQSRStream& in) {
    auto* rest = new TRestNote();
    ReadRestPart(*rest, V, in);
    return rest;
}

// Reads a chord member or a rest chord's part: a note, or a chord (which a single member makes a note).
TMusicNote* ReadPart(const TScoreFileHeader& hdr, TQSRStream& in, int depth, bool chordAllowed) {
    TNotatedItem* item = nullptr;
    // Reads one level deeper with no unfinished pointer, so nested chords are always finished.
    if (!ReadItem(hdr, in, item, depth + 1)) return nullptr;
    int type = item->GetType();
    // Chord members must be notes. A rest chord's part may also be a chord, and a chord whose
    // reading leaves one member has already come back from ReadItem as a note.
    if (type == ntNote || (chordAllowed && type == ntChord)) return static_cast<TMusicNote*>(item);
    // Any other item is deleted and marks the stream as failed, which makes the enclosing read
    // fail.
    delete item;
    in.SetError();
    return nullptr;
}

TNotatedItem* ReadRestChord(const TScoreFileHeader& hdr, TQSRStream& in, int depth) {
    const int V = hdr.FormatVersion;
    auto* rc = new TRestChord();
    ReadRestPart(*rc, V, in);
    // Offsets outside -2000 to 2000 hide the rest, which matches the -2001 written by
    // SaveRestPart.
    if (rc->GetVertOffset() < -2000 || rc->GetVertOffset() > 2000) rc->SetHideRest(true);
    int flag = ReadUWord(in);
    // Bit 0 of the flag says a part follows. At or beyond kMaxNesting no part is read and the
    // stream is marked failed.
    if ((flag & 1) && !in.GetError()) {
        TMusicNote* part = depth < kMaxNesting ? ReadPart(hdr, in, depth, true) : nullptr;
        if (!part) {
            in.SetError();
        } else {
            RepairVersion24Mark(*part, V);
            part->SetRestChordPart(true);
            // Parts from version 20 or older always carry articulations on the stem.
            if (V <= 20) part->SetArticulationsOnStem(true);
            rc->SetPartRaw(part);
        }
    }
    return rc;
}

int TicksWithDots(const TSongNote& note) {
    // The nominal length of the member with its dot flags, used only to compare members against
    // each other.
    return NominalTicks(note.GetDur(), note.IsDotted(), note.IsDblDotted(), false);
}

// The steps of reading a chord after its members: their order, their stem settings, members that repeat
// the one before them dropped, and the sync.
void FinishChord(TChordData& chord, int V) {
    chord.SortNotes();
    int n = chord.GetNoteCount();
    // A chord with no members is left as read.
    if (n == 0) return;
    // Member stems follow the chord: with split stems the down-stem group comes first.
    TMusicNote* first = chord.GetNote(0);
    // With split stems the first member and every following member get setting 2. From the first
    // member set to 1, or whose length differs from the first member's, all remaining members get
    // 1. For example, members of 192, 192, 384 and 192 ticks get 2, 2, 1 and 1.
    if (chord.HasSplitStems()) {
        int firstTicks = TicksWithDots(*first);
        first->SetStemSetting(2);
        bool up = false;
        for (int i = 1; i < n; ++i) {
            TMusicNote* m = chord.GetNote(i);
            if (!up && (m->GetStemSetting() == 1 || TicksWithDots(*m) != firstTicks)) up = true;
            m->SetStemSetting(up ? 1 : 2);
        }
    } else {
        for (int i = 1; i < n; ++i)
            chord.GetNote(i)->SetStemSetting(first->GetStemSetting());
    }
    // Sorts again after the stem settings change, then drops repeated members and syncs.
    chord.SortNotes();
    chord.DeleteRepeatedMembers();
    chord.SyncNotes();
    // Split-stem chords from version 20 or older get articulations on the stem.
    if (V <= 20 && chord.HasSplitStems()) chord.SetArticulationsOnStem(true);
}

// Two members or more, no two on one staff position: no member repeats another, so the chord keeps every
// member whatever its finishing does, and stays a chord.
bool KeepsEveryMember(const TChordData& chord) {
    const int n = chord.GetNoteCount();
    // Fewer than two members can never keep the chord a chord, so the answer is false.
    if (n < 2) return false;
    for (int i = 1; i < n; ++i) {
        const int p = chord.GetNote(i)->GetStaffPos();
        for (int j = 0; j < i; ++j)
            if (chord.GetNote(j)->GetStaffPos() == p) return false;
    }
    return true;
}

// With unfinished given, a chord of the staff (depth 0) that keeps every member is returned before its
// finishing and named there.
TNotatedItem* ReadChord(const TScoreFileHeader& hdr, TQSRStream& in, int depth, TChordData** unfinished) {
    const int V = hdr.FormatVersion;
    auto* chord = new TChordData();
    ReadNotePart(*chord, V, in);
    // This second skipped word for versions up to 15 comes after the one ReadNotePart already
    // skipped.
    if (V <= 15) in.ReadWord();
    // The count is read signed, so a negative count reads no members.
    int count = ReadSWord(in);
    chord->SetWideFlags(0);
    for (int i = 0; i < count && !in.GetError(); ++i) {
        // At or beyond kMaxNesting no members are read and the stream is marked failed.
        TMusicNote* member = depth < kMaxNesting ? ReadPart(hdr, in, depth, false) : nullptr;
        if (!member) {
            in.SetError();
            break;
        }
        RepairVersion24Mark(*member, V);
        chord->AppendNoteRaw(member);
    }
    // The unfinished chord has at least two members, so ReadItem never turns it into a note. The
    // caller has to run FinishReadingChord on it later.
    if (unfinished && depth == 0 && KeepsEveryMember(*chord)) {
        *unfinished = chord;
        return chord;
    }
    FinishChord(*chord, V);
    return chord;
}

TNotatedItem* ReadItemOfKind(int code, const TScoreFileHeader& hdr, TQSRStream& in, int depth,
                             TChordData** unfinished) {
    const int V = hdr.FormatVersion;
    switch (code) {
        case ntClef:
            return ReadClef(V, in);
        case ntKey:
            return ReadKey(V, in);
        case ntBarLine:
            return ReadBarLine(V, in);
        case ntSpecialEnding:
            return ReadSpecialEnding(V, in);
        case ntPatch:
            return ReadPatch(V, in);
        case ntTimeSignature:
            return ReadTimeSignature(V, in);
        case ntTempo:
            return ReadTempo(V, in);
        case ntDynamic:
            return ReadDynamic(V, in);
        case ntNote:
            return ReadNote(V, in);
        case ntRest:
            return ReadRest(V, in);
        case ntChord:
            return ReadChord(hdr, in, depth, unfinished);
        case ntSustainPedal:
            return ReadPedal(V, in);
        case ntFlowDirection:
            return ReadFlow(V, in);
        case ntGenericControl:
            return ReadControl(V, in);
        case ntTempoVariance:
            return ReadTempoVariance(V, in);
        case ntDynamicVariance:
            return ReadDynamicVariance(V, in);
        case ntPerformanceStyle:
            return ReadPerformanceStyle(V, in);
        case ntTextExpression:
            return ReadTextItem<TTextExpression>(V, in, 255, 2, efStaffItalic, "<Text Expression>");
        case ntRestChord:
            return ReadRestChord(hdr, in, depth);
        case ntChordName:
            return ReadTextItem<TChordName>(V, in, 80, 0, efStaffSymbols, "C/F");
        case ntStaffSpacer:
            return ReadStaffSpacer(V, in);
        case ntMultiMeasureRest:
            return ReadMultiMeasureRest(V, in);
        case ntStaffSizer:
            return ReadStaffSizer(V, in);
        default:
            return nullptr;
    }
}

bool ReadItem(const TScoreFileHeader& hdr, TQSRStream& in, TNotatedItem*& item, int depth,
              TChordData** unfinished) {
    item = nullptr;
    // A stream that has already failed reads nothing, and item stays null.
    if (in.GetError()) return false;
    int code = ReadSWord(in);
    // Codes outside the item types end the read before any object is made.
    if (code < 0 || code >= ntItemTypeCount || in.GetError()) return false;
    TNotatedItem* read = ReadItemOfKind(code, hdr, in, depth, unfinished);
    // A rest chord without a part is copied into a plain rest and the rest chord is deleted.
    if (code == ntRestChord && !read->HasNotes()) {
        auto* rest = new TRestNote();
        rest->CopyFrom(*read);
        delete read;
        read = rest;
    } else if (code == ntChord && read->GetNoteCount() == 1) {
        auto* chord = static_cast<TChordData*>(read);
        TMusicNote* note = chord->GetLastNote();
        chord->RemoveNote(note);
        delete chord;
        read = note;
    }
    // On a stream error the item read so far is deleted. The function returns false with item
    // null, even if the chord was named as unfinished.
    if (in.GetError()) {
        delete read;
        return false;
    }
    item = read;
    return true;
}

}  // namespace

// ---- the Save slot of every class ----

void TNotatedItem::Save(TQSRStream& out) const {
    // Every Save starts with this byte, so it comes first in every record after the type word.
    SaveItemPrefix(*this, out);
}

void TClefData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out, GetClefType());
    // Writes the octave shift and the AutoSysOff bit 16 in one word, as the reader from version 27
    // splits them.
    PutWord(out, (GetOctaveShift() & 15) | (GetAutoSysOff() ? 16 : 0));
}

void TKeyData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out, GetFlatMask());
    PutWord(out, GetSharpMask());
    PutWord(out, GetClefInForce());
    PutWord(out, GetPrecedingFlats());
    PutWord(out, GetPrecedingSharps());
    // The tonic and option bytes follow the masks, matching the order of the version-26 and
    // version-27 reader.
    PutByte(out, GetTonic());
    PutByte(out, (GetHideCancels() ? 1 : 0) | (GetAutoSysOff() ? 2 : 0));
}

void TBarLineData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out,
            (GetStyle() & 31) | (GetXBarCnt() ? 0x40 : 0) | (GetSysBreak() ? 0x80 : 0) | (GetRepeat() << 8));
}

void TSpecialEnding::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out, static_cast<int>(GetEndings() & 0xFFFF));
    PutByte(out, (GetClosedBracket() ? 1 : 0) | (GetHideText() ? 2 : 0));
    PutByte(out, GetBracketOffsetNP());
    PutByte(out, GetBracketHeight());
}

void TTimeSignatureData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out, GetBeats());
    PutWord(out, GetBeatValueExponent());
    PutWord(out, GetStyle());
}

void TStaffSpacer::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    // The whole width goes into a long. The reader keeps only its low 15 bits.
    out.WriteLong(static_cast<uint32_t>(GetWidth()));
}

void TMultiMeasureRest::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutWord(out, GetNumBars());
    PutWord(out, (GetPrintOnce() ? 1 : 0) | (GetShowBars() ? 4 : 0) | (GetShowRests() ? 8 : 0));
}

void TStaffSizer::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    PutByte(out, GetStyle());
    // Only the three styles with data write anything after the style byte; any other style is a
    // single byte.
    if (IsNewSize()) {
        PutByte(out, GetData(0));
        PutByte(out, GetData(1));
    } else if (IsGap()) {
        PutWord(out, GetData(0) | (GetData(1) << 8));
    } else if (IsNewSystem()) {
        PutByte(out, GetNewPage() ? 1 : 0);
    }
}

void TPatchData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    const TStaffInstrument& ins = GetInstrument();
    // BankFlag and PatchByte are written as words, and the reader narrows them back to bytes.
    PutWord(out, ins.BankFlag);
    PutWord(out, ins.Bank);
    PutWord(out, ins.PatchByte);
    // The name, transposition and velocities follow, matching the version-19 reader.
    out.WriteString(ins.Name);
    PutByte(out, ins.Trans);
    for (int i = 0; i < 8; ++i)
        PutByte(out, ins.DynVel[i]);
}

void TTempoData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutWord(out, GetTempo());
    PutByte(out, GetBase());
    out.WriteString(GetText());
}

void TDynamicLevelData::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    // The style and the two given flags share one byte in bits 0-3, 5 and 6.
    PutByte(out, (GetStyle() & 15) | (HasVelocity() ? 0x20 : 0) | (HasVolume() ? 0x40 : 0));
    PutWord(out, GetVelocity());
    PutWord(out, GetVolume());
}

void TSustainPedal::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetStatus());
}

void TFlowDirection::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutWord(out, GetStyle());
}

void TGenericControl::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutWord(out, GetController());
    PutWord(out, GetStyle());
    PutWord(out, GetTimeRes());
    PutWord(out, GetSweepRes());
    for (int i = 0; i < kPoints; ++i) {
        // Each of the kPoints points is written as three words: in use, time and value.
        PutWord(out, IsPointInUse(i) ? 1 : 0);
        PutWord(out, GetPointTime(i));
        PutWord(out, GetPointValue(i));
    }
}

void TTempoVariance::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetStyle());
    PutByte(out, GetPause());
}

void TDynamicVariance::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetStyle());
}

void TPerformanceStyle::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetStyle());
}

void TTextExpression::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetFont());
    out.WriteString(GetText());
}

void TChordName::Save(TQSRStream& out) const {
    TNotatedItem::Save(out);
    SaveExpressionPrefix(*this, out);
    PutByte(out, GetFont());
    out.WriteString(GetText());
}

void TMusicNote::Save(TQSRStream& out) const {
    SaveNotePart(*this, out);
}

void TRestNote::Save(TQSRStream& out) const {
    SaveRestPart(*this, out);
}

void TChordData::Save(TQSRStream& out) const {
    // The chord's own note part comes first, then the member count. Each member is written with
    // its type word so that ReadPart reads it through ReadItem.
    TMusicNote::Save(out);
    PutWord(out, GetNoteCount());
    for (int i = 0; i < GetNoteCount(); ++i)
        WriteNotatedItem(out, *GetNote(i));
}

void TRestChord::Save(TQSRStream& out) const {
    TRestNote::Save(out);
    // A flag word of 1 or 0 says whether the part follows.
    PutWord(out, GetPart() ? 1 : 0);
    if (GetPart()) WriteNotatedItem(out, *GetPart());
}

// ---- item serialisation ----

bool ReadNotatedItem(const TScoreFileHeader& hdr, TQSRStream& in, TNotatedItem*& item) {
    // Reads at depth 0 without an unfinished pointer, so chords always come back finished.
    return ReadItem(hdr, in, item, 0);
}

bool ReadNotatedItemUnfinished(const TScoreFileHeader& hdr, TQSRStream& in, TNotatedItem*& item,
                               TChordData*& unfinished) {
    // unfinished is set only on success, and only to a depth-0 chord that kept every member;
    // otherwise it stays null.
    unfinished = nullptr;
    TChordData* chord = nullptr;
    if (!ReadItem(hdr, in, item, 0, &chord)) return false;
    unfinished = chord;
    return true;
}

void FinishReadingChord(TChordData& chord, const TScoreFileHeader& hdr) {
    FinishChord(chord, hdr.FormatVersion);
}

// Makes a default item for each type code and returns null for an unknown code.
TNotatedItem* CreateNotatedItem(int typeCode) {
    switch (typeCode) {
        case ntClef:
            return new TClefData(ctTreble);
        case ntKey:
            return new TKeyData(0, 0, 2);
        case ntBarLine:
            return new TBarLineData(bsSingle, 1);
        case ntSpecialEnding:
            return new TSpecialEnding(1);
        case ntPatch:
            return new TPatchData();
        case ntTimeSignature:
            return new TTimeSignatureData(4, 2, tsStandard);
        case ntTempo:
            return new TTempoData(120, tbQuarter);
        case ntDynamic:
            return new TDynamicLevelData(dlMP);
        case ntNote:
            return new TMusicNote(0, dcQuarter, 0, acNone);
        case ntRest:
            return new TRestNote(dcQuarter, 0);
        case ntChord:
            return new TChordData(nullptr, nullptr);
        case ntSustainPedal:
            return new TSustainPedal(1);
        case ntFlowDirection:
            return new TFlowDirection(fsCoda);
        case ntGenericControl:
            return new TGenericControl();
        case ntTempoVariance:
            return new TTempoVariance(tvBreathMark, 0);
        case ntDynamicVariance:
            return new TDynamicVariance(dvCrescendo);
        case ntPerformanceStyle:
            return new TPerformanceStyle(20);
        case ntTextExpression:
            return new TTextExpression();
        case ntRestChord:
            return new TRestChord(dcQuarter, 0);
        case ntChordName:
            return new TChordName();
        case ntStaffSpacer:
            return new TStaffSpacer(100);
        case ntMultiMeasureRest:
            return new TMultiMeasureRest(1);
        case ntStaffSizer:
            return new TStaffSizer();
        default:
            return nullptr;
    }
}

void WriteNotatedItem(TQSRStream& out, const TNotatedItem& item) {
    PutWord(out, item.GetType());
    item.Save(out);
}

// A range record is a version word and a count word, followed by each item with its type word.
void WriteItemRange(const TStaffItemRange& range, TQSRStream& out) {
    const int count = range.GetCount();
    PutWord(out, kScoreFormatVersion);
    PutWord(out, count);
    for (int i = 0; i < count; ++i)
        WriteNotatedItem(out, *range.Staff->GetItem(range.First + i));
}

bool ReadItemRange(TStaffItemRange& range, TQSRStream& in, bool format) {
    TScoreFileHeader hdr(StatusOk);
    // A null staff or a negative start refuses the read before anything is inserted.
    if (range.Staff == nullptr || range.First < 0) return false;
    TMusicStaff& staff = *range.Staff;
    // The start is limited to the staff's item count, and Last = First - 1 marks the range as
    // empty until items arrive.
    const int first = std::min(range.First, staff.GetItemCount());
    range.First = first;
    range.Last = first - 1;
    hdr.FormatVersion = ReadSWord(in);
    // Newer versions are refused, and older ones are read through the version checks above.
    if (hdr.FormatVersion > kScoreFormatVersion) return false;
    int count = ReadSWord(in);
    // The count must be below the free slots, so a full range always leaves at least one slot
    // free.
    if (count >= staff.GetFreeItemSlots()) return false;
    int next = first;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        TNotatedItem* item = nullptr;
        if (!ReadNotatedItem(hdr, in, item)) {
            ok = false;
            break;
        }
        // Items are inserted one after another from first onward. On a failed read the items
        // already inserted stay, and the range covers them.
        staff.InsertItem(item, next++);
    }
    range.Last = next - 1;
    // Reformatting happens only when at least one item went in and the caller asked for it.
    if (format && range.Last >= first) staff.Reformat(first, range.Last);
    return ok;
}

const TScoreFileHeader& CurrentVersionHeader() {
    // The header for the current format, built once, so copies read back written records without
    // remapping.
    static const TScoreFileHeader header(StatusOk);
    return header;
}

TNotatedItem* CloneNotatedItem(const TNotatedItem& item) {
    // A clone is a write and read round trip through memory at the current version. It returns
    // null if the read fails.
    TQSRSegRamStream buffer(1024);
    WriteNotatedItem(buffer, item);
    buffer.Seek(0);
    TNotatedItem* copy = nullptr;
    ReadNotatedItem(CurrentVersionHeader(), buffer, copy);
    return copy;
}

namespace {

std::vector<uint8_t> ItemBytes(const TNotatedItem& item) {
    TQSRSegRamStream buffer(1024);
    WriteNotatedItem(buffer, item);
    // The buffer's full size becomes the byte count: the type word followed by the Save record.
    std::vector<uint8_t> bytes(buffer.GetSize());
    buffer.Seek(0);
    buffer.ReadBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

}  // namespace

int CompareNotatedItems(const TNotatedItem& a, const TNotatedItem& b) {
    std::vector<uint8_t> ra = ItemBytes(a);
    std::vector<uint8_t> rb = ItemBytes(b);
    // Both records are padded with zeros to the longer length, and to at least 2048 bytes. A
    // record that is a prefix of the other therefore differs at the first extra byte; for example,
    // a 0x05 there gives -5.
    size_t n = std::max({ra.size(), rb.size(), size_t{2048}});
    ra.resize(n, 0);
    rb.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (ra[i] != rb[i]) return static_cast<int>(ra[i]) - static_cast<int>(rb[i]);
    return 0;
}

// ---- lyrics ----

void WriteLyricLine(const TLyricText& line, TQSRStream& out) {
    int capacity = line.GetCapacity();
    // A line without a buffer is written as a single zero word, with no used word and no data.
    if (capacity == 0) {
        PutWord(out, 0);
        return;
    }
    // The size word is unsigned in the file; a longer buffer is written up to its first 65535 bytes.
    int size = std::min({line.GetUsed() + 2, capacity, 0xFFFF});
    // Used never exceeds the size written, even when the size was cut to the capacity or to 65535.
    int used = std::min(line.GetUsed(), size);
    PutWord(out, size);
    PutWord(out, used);
    out.WriteBlock(line.GetBuffer(), static_cast<DWORD>(size));
}

void TStaffLyrics::Save(TQSRStream& out) const {
    PutWord(out, GetCount());
    // Bit 0 is placement and bit 1 is alignment. Bit 3 is set when underscores are not shown as
    // spaces.
    PutWord(out, (Placement & 1) | ((Align & 1) << 1) | (UnderscoreAsSpace ? 0 : 8));
    PutWord(out, Offset);
    for (int i = 0; i < GetCount(); ++i)
        WriteLyricLine(*GetLine(i), out);
}
