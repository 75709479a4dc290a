// Notes: heads, accidentals, pitch, transposition and respelling.
#include "score/song_note.h"

#include <algorithm>
#include <cstdlib>

#include "score/base/play_state.h"
#include "score/glyph_codes.h"
#include "score/pitch_ticks.h"
#include "score/structure_items.h"

namespace {

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero. For
// FloorDiv(-3, 7), q starts at 0; the remainder -3 is nonzero and the signs differ, so the result
// is -1. b must not be zero.
int FloorDiv(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Semitone offsets of the letters A..G from A.
constexpr int kLetterSemitones[7] = {0, 2, 3, 5, 7, 8, 10};

// The pitch of a note the given whole octaves and letter (A = 0) away from the clef's reference step.
int PitchOf(int octaves, int letter, int octaveShift, int accidental, int transpose) {
    // An octave-shift line moves the sounding note by one whole octave. SpellPitch undoes the same
    // shift on the staff by seven positions.
    if (octaveShift == osOctaveUp) ++octaves;
    if (octaveShift == osOctaveDown) --octaves;
    return FoldMidiPitch(21 + 12 * octaves + kLetterSemitones[letter] + AccidentalSemitones(accidental) +
                         transpose);
}

// Converts a pitch into a staff position and accidental under the walk state's clef and key.
void SpellPitch(const TStaffPlayState& state, int pitch, int& pos, int& accidental) {
    // The position comes back without the octave line, so octave-up adds seven positions (one
    // octave of letters) and octave-down takes seven off, matching PitchOf.
    MidiNoteToStaffPos(state.GetClef(), state.GetKeyIndex(), pitch, pos, accidental);
    if (state.GetOctaveShift() == osOctaveUp) pos += 7;
    if (state.GetOctaveShift() == osOctaveDown) pos -= 7;
}

}  // namespace

// Copies the song-note fields plus every note field, including position, accidental, its automatic
// flag and head column. CopyFrom leaves these untouched.
void TMusicNote::AssignNote(const TMusicNote& o) {
    AssignSongNoteFields(o);
    Pos = o.Pos;
    Accidental = o.Accidental;
    AutoAccidental = o.AutoAccidental;
    TieDown = o.TieDown;
    Muted = o.Muted;
    NoLegerLines = o.NoLegerLines;
    ArticulationsOnStem = o.ArticulationsOnStem;
    StemLength = o.StemLength;
    HeadColumn = o.HeadColumn;
}

// Note-only fields are copied only when the source is both a song note and a note. The notehead
// goes through SetNotehead. Position, accidental and head column keep their old values.
void TMusicNote::CopyFrom(const TNotatedItem& other) {
    TSongNote::CopyFrom(other);
    if (!other.IsSongNote() || !other.IsNote()) return;
    const auto& o = static_cast<const TMusicNote&>(other);
    TieDown = o.TieDown;
    Muted = o.Muted;
    NoLegerLines = o.NoLegerLines;
    ArticulationsOnStem = o.ArticulationsOnStem;
    SetNotehead(o.GetNotehead());
    StemLength = o.StemLength;
}

// A single note is its own only head, so every index answers with this note.
TMusicNote* TMusicNote::GetNote(int /*index*/) const {
    return const_cast<TMusicNote*>(this);
}

// Compares the nominal ticks of the first and last heads. A missing first or last head counts as
// no split.
bool TMusicNote::HasSplitDurations() const {
    auto* self = const_cast<TMusicNote*>(this);
    TMusicNote* first = self->GetFirstNote();
    TMusicNote* last = self->GetLastNote();
    if (!first || !last) return false;
    return first->GetNominalTicks() != last->GetNominalTicks();
}

bool TMusicNote::TakesLyricByDefault() const {
    return !IsGrace() && !IsSlurContinued() && !IsTieContinued();
}

// Duration codes 3 through 6 carry d - 2 flags, so d = 4 gives two flags. Every other code gives
// none.
int TMusicNote::GetFlagCount() const {
    const int d = GetDur();
    return (d >= 3 && d <= 6) ? d - 2 : 0;
}

// A stem stands free only for a nonzero duration code that is neither a chord member nor beamed.
bool TMusicNote::HasFreeStem() const {
    return GetDur() != 0 && !IsChordMember() && GetBeamState() == gsNone;
}

bool TMusicNote::IsAccidentalAutomatic() const {
    // A tie continuation with no shown accidental also counts as automatic, so
    // SetAutomaticAccidental may overwrite it.
    return AutoAccidental != 0 || (GetShownAccidental() == acNone && IsTieContinued());
}

void TMusicNote::SetAutomaticAccidental(int a) {
    // Only an accidental that is already automatic gets replaced; a hand-set one is kept. The new
    // value is masked to three bits.
    if (!IsAccidentalAutomatic()) return;
    Accidental = static_cast<uint8_t>(a & 7);
    AutoAccidental = 1;
}

void TMusicNote::ResetAutomaticAccidental() {
    if (AutoAccidental) SetAccidental(acNone);
}

int TMusicNote::GetLetter(int clef) const {
    return StaffPosLetter(clef, Pos);
}

int TMusicNote::GetPlayedAccidental(const TStaffPlayState& state) const {
    // A written accidental wins. Otherwise the walk state gives the accidental it holds for this
    // note's letter under its clef.
    if (Accidental != acNone) return Accidental;
    return state.GetAccidental(GetLetter(state.GetClef()));
}

int TMusicNote::GetMidiPitch(const TStaffPlayState& state) const {
    // The clef's reference step less the position, as whole octaves and a letter (GetLetter); the accidental
    // as GetPlayedAccidental finds it.
    const int steps = ClefReferenceStep(state.GetClef()) - Pos;
    // For example, with the clef's step 3 below Pos, steps = -3, so octaves = -1 and letter = 4.
    // The letter always falls in 0..6, which keeps it a valid index into kLetterSemitones.
    const int octaves = FloorDiv(steps, 7);
    const int letter = steps - 7 * octaves;
    const int accidental = Accidental != acNone ? Accidental : state.GetAccidental(letter);
    return PitchOf(octaves, letter, state.GetOctaveShift(), accidental, state.GetTranspose());
}

bool TMusicNote::Transpose(TStaffPlayState& state, int semitones, int steps, bool keep) {
    const int target = FoldMidiPitch(GetMidiPitch(state) + semitones);
    const int oldPos = Pos;
    const uint8_t oldAcc = Accidental;
    const uint8_t oldAuto = AutoAccidental;
    SetStaffPos(Pos + steps);
    bool matched = false;
    // Moves the head by the given staff steps. It then tries each accidental value from acSharp
    // through acDoubleFlat, stopping at the first that sounds the target. With no match, the last
    // value tried stays set until the respelling below.
    for (int a = acSharp; a <= acDoubleFlat && !matched; ++a) {
        SetAccidental(a);
        matched = GetMidiPitch(state) == target;
    }
    // With keep set, the call only tests whether the new position can spell the target. The old
    // position, accidental and automatic flag are restored, and the result reports the test.
    if (keep) {
        SetStaffPos(oldPos);
        Accidental = oldAcc;
        AutoAccidental = oldAuto;
        return matched;
    }
    // With no accidental at the moved position able to reach the target, the note is respelled
    // from the clef and key, but false is still returned.
    if (!matched) {
        // The spelling works on the written pitch: the walk's transposition is taken off first.
        int pos = 0;
        int acc = acNatural;
        SpellPitch(state, FoldMidiPitch(target - state.GetTranspose()), pos, acc);
        SetAccidental(acc);
        SetStaffPos(pos);
    }
    return matched;
}

void TMusicNote::RespellFromPitch(TStaffPlayState& state) {
    // Rebuilds position and accidental from the sounding pitch, so the spelling follows the walk's
    // clef and key.
    const int p = FoldMidiPitch(GetMidiPitch(state) - state.GetTranspose());
    int pos = 0;
    int acc = acNatural;
    SpellPitch(state, p, pos, acc);
    SetAccidental(acc);
    SetStaffPos(pos);
}

int TMusicNote::GetAccidentalSymbolCode() const {
    // Indexed by the shown accidental. A value outside 0..5 gives no symbol.
    static constexpr int kCodes[6] = {glSharp,       glFlat,       glNatural,
                                      glDoubleSharp, glDoubleFlat, glNoAccidental};
    const int a = GetShownAccidental();
    return (a >= 0 && a <= 5) ? kCodes[a] : glNoAccidental;
}

int TMusicNote::GetNoteheadSymbolCode() const {
    const int style = GetNotehead();
    const bool longNote = GetDur() <= dcHalf;
    switch (style) {
        case 0:
            return GetDur() == dcWhole ? glWholeHead : (GetDur() == dcHalf ? glHalfHead : glFilledHead);
        case 1:
            return glXHead;
        case 2:
            return glDiamondHead;
        case 3:
            return glBlankHead;
        case 4:
            return longNote ? glDiamondHead : glXHead;
        case 5:
            return longNote ? glDiamondHead : glFilledDiamondHead;
        default:
            break;
    }
    // Styles 6 through 13 pick pairs of shaped heads counted from glShapeDo. Long notes take the
    // first of each pair and others the second, so style 8 gives glShapeDo + 4 or + 5. Styles
    // above 13 give the filled head.
    if (style <= 13) {
        const int first = glShapeDo + 2 * (style - 6);
        return longNote ? first : first + 1;
    }
    return glFilledHead;
}

TMusicNote* TMusicNote::GetStemEndNote(int direction) {
    // A zero direction falls back to the note's own stem sign. A positive sign picks the last
    // head, anything else the first.
    const int dir = direction != 0 ? direction : GetStemDirSign();
    return dir > 0 ? GetLastNote() : GetFirstNote();
}

// Counts heads whose staff position lies in the inclusive range between a and b, in either order.
// When direction is nonzero, the head's stem sign must also equal it. Null heads are skipped.
int TMusicNote::CountNotesInRange(int a, int b, int direction) const {
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    int n = 0;
    for (int i = 0; i < GetNoteCount(); ++i) {
        const TMusicNote* note = GetNote(i);
        if (!note) continue;
        const int p = note->GetStaffPos();
        if (p < lo || p > hi) continue;
        if (direction != 0 && note->GetStemDirSign() != direction) continue;
        ++n;
    }
    return n;
}

// Respells the note one letter over with the same sound. Upward lowers the position by one, which
// is the next letter up as GetMidiPitch counts. It also lowers the alteration by the letter gap:
// one semitone from B or E, two otherwise. For example, C sharp (+1) upward becomes D flat (-1). D
// double flat upward would need -4, beyond the -2..2 range, so the note is left alone and false is
// returned.
bool EnharmonicShift(TMusicNote& note, int clef, int direction) {
    const int shown = note.GetShownAccidental();
    // A note with no shown accidental (acNone or beyond) is not respelled.
    if (shown < 0 || shown >= acNone) return false;
    const int letter = note.GetLetter(clef);
    int alteration = AccidentalSemitones(shown);
    if (direction > 0) {
        alteration -= (letter == 1 || letter == 4) ? 1 : 2;  // B or E
    } else {
        alteration += (letter == 2 || letter == 5) ? 1 : 2;  // C or F
    }
    if (alteration < -2 || alteration > 2) return false;
    note.SetAccidental(AccidentalOfSemitones(alteration));
    note.SetStaffPos(note.GetStaffPos() - (direction > 0 ? 1 : -1));
    return true;
}

bool EnharmonicShift(TMusicNote& note, const TStaffPlayState& state, int direction) {
    return EnharmonicShift(note, state.GetClef(), direction);
}
