// Staff utilities over items: beat lengths of time signatures, duration fitting and tied continuations.
#include "score/staff_util.h"

#include <memory>
#include <utility>
#include <vector>

#include "score/check_error.h"
#include "score/pitch_ticks.h"
#include "score/song_note.h"
#include "score/structure_items.h"

// Passes the signature's beat count and exponent to BeatTicks; per the tests, 12 over exponent 3
// with compound set gives 288.
int TimeSignatureBeatTicks(const TTimeSignatureData& timeSignature, bool compound) {
    return BeatTicks(timeSignature.GetBeats(), timeSignature.GetBeatValueExponent(), compound);
}

namespace {

enum CandidateKind { kDotted, kPlain, kTriplet };

// Code 0 gives 768 plain, 1152 dotted and 512 triplet; each higher code halves the plain value, so
// code 2 gives 192.
int CandidateTicks(int code, CandidateKind kind) {
    const int plain = 768 >> code;
    if (kind == kDotted) return plain + plain / 2;
    if (kind == kTriplet) return plain * 2 / 3;
    return plain;
}

}  // namespace

// The floor of any fit: 12 ticks, or 8 when triplets are allowed.
int ShortestFittingTicks(bool allowTriplets) {
    return CandidateTicks(dc64th, allowTriplets ? kTriplet : kPlain);
}

namespace {

// The longest candidate not above ticks (code and kind), or the shortest candidate.
void FindFittingCandidate(int ticks, bool allowTriplets, int& code, CandidateKind& kind) {
    // Walks dotted, plain, then triplet (if allowed) for each code before moving to the next
    // shorter code, and keeps the first candidate not above ticks. For 500 without triplets, 1152,
    // 768 and 576 are passed and plain code 1 at 384 is taken; for 520 with triplets, code 0's
    // triplet at 512 already fits.
    code = 0;
    kind = kDotted;
    while (CandidateTicks(code, kind) > ticks) {
        if (kind == kDotted) {
            kind = kPlain;
        } else if (kind == kPlain && allowTriplets) {
            kind = kTriplet;
        } else if (code < dc64th) {
            ++code;
            kind = kDotted;
        } else {
            // Nothing shorter exists: the shortest candidate stands.
            break;
        }
    }
}

}  // namespace

int FittingTicks(int ticks, bool allowTriplets) {
    int code = 0;
    CandidateKind kind = kDotted;
    FindFittingCandidate(ticks, allowTriplets, code, kind);
    return CandidateTicks(code, kind);
}

// Returns the fitted ticks; only a song note is changed, taking the code, at most a single dot and
// the triplet state.
int SetDurationFromTicks(TNotatedItem& item, int ticks, bool allowTriplets) {
    int code = 0;
    CandidateKind kind = kDotted;
    FindFittingCandidate(ticks, allowTriplets, code, kind);
    const bool dotted = kind == kDotted;
    if (!item.IsSongNote()) return CandidateTicks(code, kind);
    auto& song = static_cast<TSongNote&>(item);
    // Each chord note takes the code and dot, and SyncNotes then brings the chord's own duration
    // in line.
    if (item.GetType() == ntChord) {
        auto& chord = static_cast<TChordData&>(item);
        for (int i = 0; i < chord.GetNoteCount(); ++i) {
            TMusicNote* note = chord.GetNote(i);
            note->SetDuration(code);
            note->ClearAttribute(naDotted);
            note->ClearAttribute(naDblDotted);
            if (dotted) note->SetAttribute(naDotted);
        }
        chord.SyncNotes();
    } else {
        // Clearing the bar length lets the code set here decide the rest's length, as the tests'
        // 96 shows.
        if (TRestNote* rest = item.GetRestNote()) rest->ClearBarLength();
        song.SetDuration(code);
        song.ClearAttribute(naDotted);
        song.ClearAttribute(naDblDotted);
        if (dotted) song.SetAttribute(naDotted);
    }
    // A chord was synced just above; setting its triplet state syncs it again, which changes nothing when
    // the state stays as it is.
    const int triplet = kind == kTriplet ? gsFirst : gsNone;
    // gsFirst marks a triplet fit; any other fit writes gsNone, undoing a triplet left by an
    // earlier fit.
    if (item.GetType() != ntChord || song.GetTripletState() != triplet) song.SetTripletState(triplet);
    return CandidateTicks(code, kind);
}

// Only a chord's notes are read, not the chord's own tie; null and other types give false.
bool HasTie(const TNotatedItem* item) {
    if (!item) return false;
    if (item->GetType() == ntNote) return static_cast<const TMusicNote*>(item)->HasAttribute(naTie);
    if (item->GetType() == ntChord) {
        for (int i = 0; i < item->GetNoteCount(); ++i) {
            if (item->GetNote(i)->HasAttribute(naTie)) return true;
        }
    }
    return false;
}

namespace {

// The source's tie is copied before the source itself is tied, so the new note is tied only if the
// source was already tied onward.
TMusicNote* ContinueNote(TMusicNote& source) {
    auto* note = new TMusicNote(source.GetStaffPos(), source.GetDur(), 0, source.GetShownAccidental());
    if (source.HasAttribute(naTie)) note->SetAttribute(naTie);
    note->SetStemSetting(source.GetStemSetting());
    note->SetNotehead(source.GetNotehead());
    source.SetAttribute(naTie);
    return note;
}

}  // namespace

TNotatedItem* MakeTiedContinuation(TNotatedItem& item) {
    switch (item.GetType()) {
        case ntNote:
            return ContinueNote(static_cast<TMusicNote&>(item));
        case ntRest: {
            auto& source = static_cast<TRestNote&>(item);
            // A rest takes no tie, only its duration and stem setting.
            auto* rest = new TRestNote(source.GetDur(), 0);
            rest->SetStemSetting(source.GetStemSetting());
            return rest;
        }
        case ntChord: {
            auto& source = static_cast<TChordData&>(item);
            // The notes are this function's until the chord takes them: those it refuses, and all that it
            // has not taken when memory runs out, are deleted on the way out.
            std::vector<TMusicNote*> notes;
            struct TPending {
                std::vector<TMusicNote*>& Notes;
                ~TPending() {
                    for (TMusicNote* note : Notes)
                        delete note;
                }
            } pending{notes};
            // With room reserved, push_back cannot throw after ContinueNote has allocated a note.
            notes.reserve(static_cast<size_t>(source.GetNoteCount()));
            for (int i = 0; i < source.GetNoteCount(); ++i)
                notes.push_back(ContinueNote(*source.GetNote(i)));
            source.SetAttribute(naTie);
            if (notes.empty()) return new TChordData();
            // A lone note comes back as a plain note; nulling its slot keeps TPending from
            // deleting it.
            if (notes.size() == 1) return std::exchange(notes.front(), nullptr);
            // unique_ptr frees the chord if AddNotes throws.
            auto chord = std::make_unique<TChordData>();
            chord->AllowSharedPositions(source.AllowsSharedPositions());
            chord->AddNotes(notes.data(), static_cast<int>(notes.size()));
            return chord.release();
        }
        default:
            break;
    }
    // The tests catch this as TXCheck carrying the message and module given here.
    qsm::CheckPrecondition(false, "Bad Notation", "STAFFUTL");
    return nullptr;
}

void TieChordNotes(TChordData& chord) {
    chord.SetAttribute(naTie);
    for (int i = 0; i < chord.GetNoteCount(); ++i)
        chord.GetNote(i)->SetAttribute(naTie);
}
