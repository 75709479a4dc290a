// Forwarding of the items' measuring and drawing slots to the installed TItemDrawing.
#include "score/item_drawing.h"

#include "core/hooks.h"
#include "score/expression_items.h"
#include "score/song_note.h"
#include "score/structure_items.h"

namespace {

// The one drawing object that every slot in this file forwards to. It is not owned here, and
// nothing in this file deletes it. It stays null until SetItemDrawing installs one, so until then
// each slot reports the gap and then measures 0 or draws nothing.
TItemDrawing* gItemDrawing = nullptr;

// The installed drawing object for an item's slot; a slot used before any is installed is reported.
TItemDrawing* Drawing() {
    // The report is made on every call while nothing is installed, not just once, because no flag
    // remembers an earlier report. Whatever the report does, null is still returned, so the
    // caller's own check decides the fallback.
    if (!gItemDrawing) qsm::ReportMissingHook("The item drawing (qsm::InstallScoreHooks)");
    return gItemDrawing;
}

}  // namespace

// Reads the pointer without reporting, so a caller can ask whether a drawing object is installed
// without triggering the missing-hook report that the item slots make.
TItemDrawing* GetItemDrawing() {
    return gItemDrawing;
}

// Swaps the pointer and hands back the old one without deleting it. A caller can therefore install
// a temporary object and later restore the previous one with SetItemDrawing(old). Passing null
// makes every slot fall back to 0 or to drawing nothing.
TItemDrawing* SetItemDrawing(TItemDrawing* drawing) {
    TItemDrawing* old = gItemDrawing;
    gItemDrawing = drawing;
    return old;
}

// Returns 0 without consulting the drawing object, so it never reports a missing one. The note,
// chord and rest classes further down forward their dot width instead.
int TNotatedItem::GetDotWidth(TStaffDrawInfo&, TLayoutRecord&) {
    return 0;
}

// Song notes likewise get no dot width here, while their Measure and Draw go through the installed
// object.
int TSongNote::GetDotWidth(TStaffDrawInfo&, TLayoutRecord&) {
    return 0;
}

// Drawing() both checks and reports. The member is then read directly, which is the same pointer
// Drawing() just returned. With nothing installed the result is 0.
int TSongNote::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureSongNote(*this, info, record) : 0;
}

// Draw slots pass x through unchanged and return nothing, so with no object installed the item is
// skipped apart from the report.
void TSongNote::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawSongNote(*this, info, record, x);
}

// General expressions go to the shared expression hooks. The specific expression classes further
// down have their own MeasureExpression and DrawExpression slots with separate hooks.
int TNtnGeneralExpression::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureGeneralExpression(*this, info, record) : 0;
}

void TNtnGeneralExpression::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawGeneralExpression(*this, info, record, x);
}

// The note's own XAccSpace is always counted, and the hook can add only one column. For example,
// XAccSpace 2 with the accidental shown gives 3. It gives 2 if the accidental is hidden or no
// object is installed, since && then skips the hook call.
int TMusicNote::GetAccidentalSpace(TStaffDrawInfo& info) {
    const bool shows = Drawing() && gItemDrawing->ShowsNoteAccidental(*this, info);
    return GetXAccSpace() + (shows ? 1 : 0);
}

// Unlike the single note, the chord's hook returns a column count that is added whole: XAccSpace 1
// with 3 columns gives 4. With nothing installed the chord keeps just its XAccSpace.
int TChordData::GetAccidentalSpace(TStaffDrawInfo& info) {
    int columns = Drawing() ? gItemDrawing->GetChordAccidentalColumns(*this, info) : 0;
    return GetXAccSpace() + columns;
}

// Each staff-structure item (clef, key, bar line, ending, time signature, spacer, multi-measure
// rest, sizer) forwards to a hook of its own name. A TItemDrawing subclass that leaves one of
// these hooks unoverridden measures that item as 0 and draws nothing.
int TClefData::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureClefData(*this, info, record) : 0;
}

void TClefData::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawClefData(*this, info, record, x);
}

int TKeyData::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureKeyData(*this, info, record) : 0;
}

void TKeyData::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawKeyData(*this, info, record, x);
}

int TBarLineData::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureBarLineData(*this, info, record) : 0;
}

void TBarLineData::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawBarLineData(*this, info, record, x);
}

int TSpecialEnding::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureSpecialEnding(*this, info, record) : 0;
}

void TSpecialEnding::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawSpecialEnding(*this, info, record, x);
}

int TTimeSignatureData::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureTimeSignatureData(*this, info, record) : 0;
}

void TTimeSignatureData::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawTimeSignatureData(*this, info, record, x);
}

int TStaffSpacer::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureStaffSpacer(*this, info, record) : 0;
}

void TStaffSpacer::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawStaffSpacer(*this, info, record, x);
}

int TMultiMeasureRest::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureMultiMeasureRest(*this, info, record) : 0;
}

void TMultiMeasureRest::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawMultiMeasureRest(*this, info, record, x);
}

int TStaffSizer::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureStaffSizer(*this, info, record) : 0;
}

void TStaffSizer::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawStaffSizer(*this, info, record, x);
}

// Notes, chords and rests forward Measure and Draw to type-specific hooks. Their dot widths are
// asked for separately further down, and their accidental spaces above.
int TMusicNote::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureMusicNote(*this, info, record) : 0;
}

void TMusicNote::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawMusicNote(*this, info, record, x);
}

int TChordData::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureChordData(*this, info, record) : 0;
}

void TChordData::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawChordData(*this, info, record, x);
}

int TRestNote::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureRestNote(*this, info, record) : 0;
}

void TRestNote::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawRestNote(*this, info, record, x);
}

int TRestChord::Measure(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureRestChord(*this, info, record) : 0;
}

void TRestChord::Draw(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawRestChord(*this, info, record, x);
}

// Each dot width is asked of the drawing object, whose default hooks return 0. A note therefore
// gets no dot space until a subclass supplies one.
int TMusicNote::GetDotWidth(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->GetDotWidthMusicNote(*this, info, record) : 0;
}

int TChordData::GetDotWidth(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->GetDotWidthChordData(*this, info, record) : 0;
}

int TRestNote::GetDotWidth(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->GetDotWidthRestNote(*this, info, record) : 0;
}

int TRestChord::GetDotWidth(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->GetDotWidthRestChord(*this, info, record) : 0;
}

// The expression items use MeasureExpression and DrawExpression rather than Measure and Draw. Each
// forwards to a hook named after its class, with the same fallback of 0 and no drawing.
int TPatchData::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionPatchData(*this, info, record) : 0;
}

void TPatchData::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionPatchData(*this, info, record, x);
}

int TTempoData::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionTempoData(*this, info, record) : 0;
}

void TTempoData::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionTempoData(*this, info, record, x);
}

int TDynamicLevelData::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionDynamicLevelData(*this, info, record) : 0;
}

void TDynamicLevelData::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionDynamicLevelData(*this, info, record, x);
}

int TSustainPedal::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionSustainPedal(*this, info, record) : 0;
}

void TSustainPedal::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionSustainPedal(*this, info, record, x);
}

int TFlowDirection::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionFlowDirection(*this, info, record) : 0;
}

void TFlowDirection::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionFlowDirection(*this, info, record, x);
}

// The hook receives the item as its concrete type, so the drawing code needs no cast to reach the
// generic control's members.
int TGenericControl::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionGenericControl(*this, info, record) : 0;
}

void TGenericControl::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionGenericControl(*this, info, record, x);
}

int TTempoVariance::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionTempoVariance(*this, info, record) : 0;
}

void TTempoVariance::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionTempoVariance(*this, info, record, x);
}

int TDynamicVariance::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionDynamicVariance(*this, info, record) : 0;
}

void TDynamicVariance::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionDynamicVariance(*this, info, record, x);
}

int TPerformanceStyle::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionPerformanceStyle(*this, info, record) : 0;
}

void TPerformanceStyle::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionPerformanceStyle(*this, info, record, x);
}

int TTextExpression::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionTextExpression(*this, info, record) : 0;
}

void TTextExpression::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionTextExpression(*this, info, record, x);
}

// Adding an item type follows this shape: a hook pair in TItemDrawing with defaults of 0 and no
// drawing, and a forwarding pair here that checks Drawing() first.
int TChordName::MeasureExpression(TStaffDrawInfo& info, TLayoutRecord& record) {
    return Drawing() ? gItemDrawing->MeasureExpressionChordName(*this, info, record) : 0;
}

void TChordName::DrawExpression(TStaffDrawInfo& info, TLayoutRecord& record, int x) {
    if (Drawing()) gItemDrawing->DrawExpressionChordName(*this, info, record, x);
}
