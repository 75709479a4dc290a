// The drawing object of the notation items and the shared pieces of its bodies.
#pragma once

#include "score/item_drawing.h"

// Only declared here, so this header needs score/item_drawing.h alone for the item types in the
// signatures below; a source that uses members of the record or the staff info must include their
// own headers.
class TLayoutRecord;
class TStaffDrawInfo;

// Overrides the per-kind hooks of TItemDrawing. Most item kinds get a pair: a Measure method that
// returns an int, and a Draw method that takes the same three references plus a trailing int.
// MeasureSongNote has no Draw counterpart in this class.
class TNotationDrawing : public TItemDrawing {
public:
    int MeasureSongNote(TSongNote&, TStaffDrawInfo&, TLayoutRecord&) override;

    // The structural items (clef, key, bar line, ending, time signature, spacer, multi-measure
    // rest, sizer) and the note, chord and rest kinds each come as such a Measure/Draw pair.
    int MeasureClefData(TClefData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawClefData(TClefData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureKeyData(TKeyData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawKeyData(TKeyData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureBarLineData(TBarLineData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawBarLineData(TBarLineData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureSpecialEnding(TSpecialEnding&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawSpecialEnding(TSpecialEnding&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureTimeSignatureData(TTimeSignatureData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawTimeSignatureData(TTimeSignatureData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureStaffSpacer(TStaffSpacer&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawStaffSpacer(TStaffSpacer&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureMultiMeasureRest(TMultiMeasureRest&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawMultiMeasureRest(TMultiMeasureRest&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureStaffSizer(TStaffSizer&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawStaffSizer(TStaffSizer&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureMusicNote(TMusicNote&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawMusicNote(TMusicNote&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureChordData(TChordData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawChordData(TChordData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureRestNote(TRestNote&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawRestNote(TRestNote&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureRestChord(TRestChord&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawRestChord(TRestChord&, TStaffDrawInfo&, TLayoutRecord&, int) override;

    // The dot-width queries exist per kind for notes, chords, rests and rest chords, and they take
    // the same arguments as the Measure methods.
    int GetDotWidthMusicNote(TMusicNote&, TStaffDrawInfo&, TLayoutRecord&) override;
    int GetDotWidthChordData(TChordData&, TStaffDrawInfo&, TLayoutRecord&) override;
    int GetDotWidthRestNote(TRestNote&, TStaffDrawInfo&, TLayoutRecord&) override;
    int GetDotWidthRestChord(TRestChord&, TStaffDrawInfo&, TLayoutRecord&) override;
    // These two queries take only the item and the staff info, with no layout record.
    // GetChordAccidentalColumns answers with an int for a whole chord, and ShowsNoteAccidental
    // with a yes/no for one note.
    int GetChordAccidentalColumns(TChordData&, TStaffDrawInfo&) override;
    bool ShowsNoteAccidental(TMusicNote&, TStaffDrawInfo&) override;

    // The expression kinds keep the same Measure/Draw pairing. The general expression takes
    // TNtnGeneralExpression, and each specific kind after it takes its own data type.
    int MeasureGeneralExpression(TNtnGeneralExpression&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawGeneralExpression(TNtnGeneralExpression&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionPatchData(TPatchData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionPatchData(TPatchData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionTempoData(TTempoData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionTempoData(TTempoData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionDynamicLevelData(TDynamicLevelData&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionDynamicLevelData(TDynamicLevelData&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionSustainPedal(TSustainPedal&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionSustainPedal(TSustainPedal&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionFlowDirection(TFlowDirection&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionFlowDirection(TFlowDirection&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionGenericControl(TGenericControl&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionGenericControl(TGenericControl&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionTempoVariance(TTempoVariance&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionTempoVariance(TTempoVariance&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionDynamicVariance(TDynamicVariance&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionDynamicVariance(TDynamicVariance&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionPerformanceStyle(TPerformanceStyle&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionPerformanceStyle(TPerformanceStyle&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionTextExpression(TTextExpression&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionTextExpression(TTextExpression&, TStaffDrawInfo&, TLayoutRecord&, int) override;
    int MeasureExpressionChordName(TChordName&, TStaffDrawInfo&, TLayoutRecord&) override;
    void DrawExpressionChordName(TChordName&, TStaffDrawInfo&, TLayoutRecord&, int) override;
};

namespace qsm {
// Free helpers shared by the drawing bodies. LayoutChordAccidentals is the only one that takes the
// record by pointer rather than by reference, and it receives a columns pointer besides returning
// its int result.
int LayoutChordAccidentals(TStaffDrawInfo& info, TChordData& chord, TLayoutRecord* record, int x,
                           int* columns);
// The record comes before the chord here, the reverse of LayoutChordAccidentals; the differing
// types make a swapped call fail to compile.
void DrawChordStems(TStaffDrawInfo& info, TLayoutRecord& record, TChordData& chord, int x);
// The note is read through a const reference. onStem chooses between the two placements, and pos
// and d are plain ints supplied by the caller.
void DrawArticulations(TStaffDrawInfo& info, const TSongNote& note, int x, int pos, int d, bool onStem);
// Works from the rest chord alone, unlike RestShiftWidth, which also needs the staff info.
int RestShift(TRestChord& rc);
// Room the rest of a rest chord leaves for a head column of the chord part hanging from a down stem.
int RestShiftWidth(TStaffDrawInfo& info, TRestChord& rc);
}  // namespace qsm
