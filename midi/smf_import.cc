/*
 * Fills a TSMFData from a standard MIDI file. TSMFImport takes the reader's callbacks and builds
 * one TSMFTrackData per track as Current between TrackStart and TrackEnd, then hands that track to
 * Data. Every tick is rescaled from the file's division to 192 per quarter note, using the Factor
 * and Remainder that Header sets, so Header must come before any event. Tempo and time signatures
 * go to the first track, song texts fill Data's fields, and system-exclusive messages are appended
 * to Data's SysEx stream.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/stream.h"
#include "core/text_utils.h"
#include "midi/smf_file.h"
#include "platform/kernel/text.h"

namespace {

// Ticks are kept well inside 31 bits, so that the conversion into notation can add to them freely.
constexpr uint64_t kMaxTick = 0x3FFFFFFF;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TSMFTrackData

TSMFTrackData::TSMFTrackData() : TMidiFileBuf(5) {}

void TSMFTrackData::ClearTrack() {
    Clear();
    SetKindMask(0);
    Texts.Reset();
    Port = 0;
    Name[0] = 0;
    InstrumentName[0] = 0;
}

void TSMFTrackData::SetName(const char* text) {
    SafeStrCopy(Name, text ? text : "", sizeof(Name));
}

void TSMFTrackData::SetInstrumentName(const char* text) {
    SafeStrCopy(InstrumentName, text ? text : "", sizeof(InstrumentName));
}

// A read pass leaves the position inside the stream, and writing there would overwrite the records
// after it, so the position moves to the end first.
void TSMFTrackData::AddText(DWORD tick, int type, const char* text) {
    if (Texts.Tell() != Texts.GetSize()) Texts.Seek(Texts.GetSize());
    Texts.WriteLong(tick);
    Texts.Put(type);
    Texts.WriteString(text);
}

bool TSMFTrackData::ReadText(DWORD& tick, int& type, char* text, int limit) {
    if (Texts.Tell() >= Texts.GetSize()) return false;
    tick = Texts.ReadLong();
    type = Texts.Get();
    Texts.ReadString(text, limit);
    return Texts.GetError() == 0;
}

// Kind 1 looks for a lyric and kind 2 for a text not starting with '@'; records at tick 0 or with
// empty text never count. The search rewinds first and leaves the position where it stopped.
bool TSMFTrackData::FindText(int kind) {
    Texts.Rewind();
    if (kind == 0) return false;
    DWORD tick = 0;
    int type = 0;
    char text[4];
    while (ReadText(tick, type, text, sizeof(text))) {
        if (tick < 1 || text[0] == 0) continue;
        if (kind == 1 && type == SMF_LYRIC) return true;
        if (kind == 2 && type == SMF_TEXT && text[0] != '@') return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// TSMFData

TSMFData::TSMFData(int tracks) : TQSMultiField(4, 4 * kFieldSize) {
    Reset(tracks);
}

TSMFData::~TSMFData() {
    for (TSMFTrackData* t : Tracks)
        delete t;
}

// A negative count means none. Surplus tracks are deleted, missing ones are created, and every
// remaining track is cleared, so that existing track objects are reused.
void TSMFData::Reset(int tracks) {
    SysEx.Reset();
    for (int i = 0; i < 4; ++i)
        SetField(i, "");
    if (tracks < 0) tracks = 0;
    while (static_cast<int>(Tracks.size()) > tracks) {
        delete Tracks.back();
        Tracks.pop_back();
    }
    while (static_cast<int>(Tracks.size()) < tracks)
        Tracks.push_back(new TSMFTrackData);
    for (TSMFTrackData* t : Tracks)
        t->ClearTrack();
}

TSMFTrackData* TSMFData::GetTrack(int i) const {
    return i >= 0 && i < GetTrackCount() ? Tracks[static_cast<size_t>(i)] : nullptr;
}

// A note-on of velocity 0 is a note-off, so only status 0x9n with a nonzero velocity counts.
bool TSMFData::HoldsNotes() const {
    for (const TSMFTrackData* track : Tracks) {
        for (int i = 0; i < track->GetEventCount(); ++i) {
            const TMidiEvent* event = track->GetEvent(i);
            if (event->IsShortMsg() && (event->Status & 0xF0) == 0x90 && event->Data2 != 0) return true;
        }
    }
    return false;
}

void TSMFData::SetText(int field, const char* text) {
    char cut[kFieldSize];
    SafeStrCopy(cut, text ? text : "", kFieldSize);
    SetField(field, cut);
}

// ---------------------------------------------------------------------------------------------------------
// TSMFImport

TSMFImport::TSMFImport(TSMFData* data, TQSRStream* input, TQSRStream* log)
    : TSMFInStream(input, log), Data(data), NoteOnTicks(16 * 128, 0) {}

TSMFImport::~TSMFImport() {
    delete Current;
}

void TSMFImport::Run(TSMFData* data, TQSRStream* input, TQSRStream* log) {
    if (!data || !input) return;
    TSMFImport import(data, input, log);
    import.ReadFile();
}

void TSMFImport::Error(const char*) {
    ErrorFlag = 1;
}

void TSMFImport::Warning(const char*) {
    ++Warnings;
}

// A division of 0 is taken as 32. A SMPTE division of 25 frames per second and 40 ticks per frame
// gives 25 * 40 / 2 = 500, so Factor 0 and Remainder 192.
void TSMFImport::Header(int, int, int division) {
    if (division == 0) {
        division = 32;
    } else if (division < 0) {
        // Frames per second and ticks per frame: taken at 120 beats per minute, a quarter note lasts half a
        // second.
        int fps = -static_cast<int8_t>((division >> 8) & 0xFF);
        int ticksPerFrame = division & 0xFF;
        // At least 1, so the divisions below never divide by zero.
        division = std::max(1, fps * ticksPerFrame / 2);
    }
    FileDivision = division;
    Factor = 192 / division;
    Remainder = 192 % division;
}

// Computes t * 192 / FileDivision in parts, so that MulDiv only sees what lies below one quarter
// note. For division 480 and t = 1000: 2 * 192 = 384, plus 40 * 192 / 480 = 16, gives 400; results
// are capped at kMaxTick.
DWORD TSMFImport::ConvertTick(DWORD t) const {
    uint64_t ticks = static_cast<uint64_t>(t) * static_cast<uint64_t>(Factor);
    if (Remainder != 0) {
        DWORD d = static_cast<DWORD>(FileDivision);
        ticks += static_cast<uint64_t>(MulDiv(static_cast<int>(t % d), Remainder, FileDivision)) +
                 static_cast<uint64_t>(t / d) * static_cast<uint64_t>(Remainder);
    }
    return static_cast<DWORD>(std::min(ticks, kMaxTick));
}

// Gives Data's first track once one is stored, otherwise the track being read, which is then the
// first; null if neither exists.
TSMFTrackData* TSMFImport::FirstTrack() const {
    return Data->GetTrackCount() > 0 ? Data->GetTrack(0) : Current;
}

// The note-on record is cleared so that a note-off cannot pair with a note-on of an earlier track.
void TSMFImport::TrackStart() {
    delete Current;
    Current = new TSMFTrackData;
    std::fill(NoteOnTicks.begin(), NoteOnTicks.end(), 0);
}

void TSMFImport::TrackEnd() {
    if (!Current) return;
    // The first track is kept even when empty, since it holds the tempo and time signatures
    // FirstTrack gave it; later tracks that are empty and hold no texts are deleted.
    if (Data->GetTrackCount() == 0 || !Current->IsEmpty() || Current->GetTextStream().GetSize() > 0)
        Data->AddTrack(Current);
    else
        delete Current;
    Current = nullptr;
}

void TSMFImport::ChannelMessage(int status, int data1, int data2) {
    if (!Current) return;
    // Data bytes have seven bits; a damaged file cannot make keys or values beyond 127.
    data1 &= 0x7F;
    data2 &= 0x7F;
    DWORD tick = ConvertTick(GetCurrentTime());
    int channel = status & 15;
    int kind = status & 0xF0;
    if (kind == 0x90 && data2 == 0) {
        status = 0x80 | channel;
        kind = 0x80;
    }
    // Holds tick + 1 of the last note-on on this channel and key, so 0 means none is pending: a
    // note-on at tick 96 stores 97, and a note-off at 96 then matches and moves to 97.
    DWORD& onTick = NoteOnTicks[static_cast<size_t>(channel * 128 + data1)];
    if (kind == 0x90) {
        onTick = tick + 1;
    } else if (kind == 0x80 && onTick == tick + 1) {
        // A note that ends at the tick where it began would sort before its own note-on and hang: it ends
        // one tick later.
        ++tick;
        onTick = 0;
    }
    TMidiEvent event{};
    event.Tick = tick;
    event.Status = static_cast<BYTE>(status);
    event.Data1 = static_cast<BYTE>(data1);
    event.Data2 = static_cast<BYTE>(data2);
    event.KindPort = 0;
    Current->AddEvent(event);
}

void TSMFImport::PortPrefix(int port) {
    if (Current) Current->SetPort(port);
}

namespace {

// Text events written as UTF-8 are taken into the ANSI code page when every character has a place there;
// other texts keep their bytes as they are.
std::string TextInCodePage(const char* text) {
    bool wide = false;
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) wide = true;
    if (!wide) return text;
    // Invalid UTF-8 fails under MB_ERR_INVALID_CHARS and keeps its bytes; a length of -1 makes
    // both counts include the terminating zero, which the resize below drops.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0) return text;
    std::vector<WCHAR> utf16(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, utf16.data(), units) != units)
        return text;
    BOOL lost = FALSE;
    // WC_NO_BEST_FIT_CHARS and the lost flag reject any character the code page cannot hold
    // exactly.
    int bytes =
        WideCharToMultiByte(GetACP(), WC_NO_BEST_FIT_CHARS, utf16.data(), -1, nullptr, 0, nullptr, &lost);
    if (bytes <= 0 || lost) return text;
    std::string out(static_cast<size_t>(bytes), '\0');
    lost = FALSE;
    if (WideCharToMultiByte(GetACP(), WC_NO_BEST_FIT_CHARS, utf16.data(), -1, out.data(), bytes, nullptr,
                            &lost) != bytes ||
        lost)
        return text;
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

// Fills song fields and the track's names from certain types, then stores every non-empty text in
// the track's records, whatever its type.
void TSMFImport::Text(int type, const char* raw) {
    if (!Current || !raw || !raw[0]) return;
    const std::string converted = TextInCodePage(raw);
    const char* text = converted.c_str();
    DWORD tick = ConvertTick(GetCurrentTime());
    bool firstTrack = Data->GetTrackCount() == 0;
    switch (type) {
        case SMF_TEXT:
            // Only a text at tick 0 of the first track can set the author, and only while none is
            // set; it takes what follows the first "By ".
            if (firstTrack && tick == 0 && !Data->GetText(SMF_FIELD_AUTHOR)[0]) {
                if (const char* by = std::strstr(text, "By ")) Data->SetText(SMF_FIELD_AUTHOR, by + 3);
            }
            break;
        case SMF_COPYRIGHT:
            if (!Data->GetText(SMF_FIELD_COPYRIGHT)[0]) {
                const char* cr = std::strchr(text, '\r');
                if (!cr) {
                    Data->SetText(SMF_FIELD_COPYRIGHT, text);
                } else {
                    size_t n = std::min<size_t>(static_cast<size_t>(cr - text), TSMFData::kFieldSize - 1);
                    char first[TSMFData::kFieldSize];
                    std::memcpy(first, text, n);
                    first[n] = 0;
                    Data->SetText(SMF_FIELD_COPYRIGHT, first);
                    const char* second = cr + 1;
                    if (*second == '\n') ++second;
                    if (*second) Data->SetText(SMF_FIELD_COPYRIGHT2, second);
                }
            } else if (!Data->GetText(SMF_FIELD_COPYRIGHT2)[0]) {
                Data->SetText(SMF_FIELD_COPYRIGHT2, text);
            }
            break;
        case SMF_TRACK_NAME:
            // A track keeps its first name, and the first track's name also becomes the song title
            // when none is set.
            if (!Current->GetName()[0]) Current->SetName(text);
            if (firstTrack && !Data->GetText(SMF_FIELD_TITLE)[0]) Data->SetText(SMF_FIELD_TITLE, text);
            break;
        case SMF_INSTRUMENT:
            if (!Current->GetInstrumentName()[0]) Current->SetInstrumentName(text);
            break;
        default:
            break;
    }
    Current->AddText(tick, type, text);
}

void TSMFImport::TimeSignature(int numerator, int denominatorPower, int, int) {
    if (TSMFTrackData* first = FirstTrack())
        first->AddTimeSignature(ConvertTick(GetCurrentTime()), numerator, denominatorPower);
}

void TSMFImport::Tempo(DWORD micros) {
    TSMFTrackData* first = FirstTrack();
    if (micros == 0 || !first) return;
    // The file's microseconds are kept as they are: a tempo that went through whole beats per minute would
    // make the song play slower than written.
    TMidiEvent event{};
    event.Tick = ConvertTick(GetCurrentTime());
    // The tempo is split over three bytes, lowest first: 500000 (0x07A120) gives 0x20, 0xA1 and
    // 0x07.
    event.Status = static_cast<BYTE>(micros & 0xFF);
    event.Data1 = static_cast<BYTE>((micros >> 8) & 0xFF);
    event.Data2 = static_cast<BYTE>((micros >> 16) & 0xFF);
    event.KindPort = static_cast<BYTE>(MIDI_KIND_TEMPO << 4);
    first->AddEvent(event);
}

void TSMFImport::KeySignature(int sharpsFlats, int minor) {
    // Key signatures go to the current track, not the first; minor becomes 0 or 1.
    if (Current) Current->AddKeySignature(ConvertTick(GetCurrentTime()), sharpsFlats, minor != 0 ? 1 : 0);
}

// Appends a record of type byte, tick, length word and the bytes to Data's SysEx stream, moving to
// its end first; empty messages are skipped.
void TSMFImport::StoreSysEx(int type, DWORD length, const BYTE* data) {
    if (length == 0 || !data) return;
    TQSRStream& s = Data->GetSysExStream();
    if (s.Tell() != s.GetSize()) s.Seek(s.GetSize());
    s.Put(type);
    s.WriteLong(ConvertTick(GetCurrentTime()));
    s.WriteWord(static_cast<WORD>(length));
    s.WriteBlock(data, length);
}

void TSMFImport::SystemExclusive(DWORD length, const BYTE* data) {
    // The reader passes sysex with its leading 0xF0 byte, while continuation data stored under
    // 0xF7 has none.
    StoreSysEx(0xF0, length, data);
}

void TSMFImport::SystemExclusiveContinuation(DWORD length, const BYTE* data) {
    StoreSysEx(0xF7, length, data);
}
