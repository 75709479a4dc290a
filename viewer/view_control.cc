/*
 * A score view control that ties the static score view's navigation to the player's time position.
 * Each input handler (keys, horizontal scroll, left-button drags and gestures) records the view
 * position, lets the base view act, then calls SyncPlayFromView, which seeks the application's
 * time index and slider to the tick of the new position. While a performance is active, painting
 * adds the play position, and during a pause the navigation keys move the time index instead of
 * the view. ShowPositionAt works the other way, scrolling the view to a given tick.
 */
#include "viewer/view_control.h"

#include "midi/view_play_source.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "viewer/app.h"

TQSMViewerControl::TQSMViewerControl(TMusicScore* score, TColorPalette* palette, TWindow* parent, int id,
                                     const char* title)
    : TWindow(parent, title), TStaticScoreView(score, palette, parent, id, title, 0, 0, 100, 100) {}

TQSMViewerControl::~TQSMViewerControl() = default;

void TQSMViewerControl::Paint(TDC& dc, bool erase, TRect& rect) {
    TStaticScoreView::Paint(dc, erase, rect);
    TQSMViewerApp* app = TQSMViewerApp::Get();
    if (app && app->IsPerformanceActive())
        DrawPlayPosition(dc, TScoreMidiPlayerPositions(app->GetScorePlayer()));
}

void TQSMViewerControl::SyncPlayFromView(const TRelNtnIdx& previous, bool refresh) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    const TRelNtnIdx& now = GetPosition();
    // Nothing is seeked when there is no application, when the packed position is unchanged, or
    // while a performance runs, so that during playback the player drives the view and not the
    // reverse.
    if (!app || now.GetPackedPosition() == previous.GetPackedPosition() || app->IsPerformanceActive()) return;
    TMusicStaff* staff = now.GetStaff();
    if (staff == nullptr) return;
    // A bar line and the signs after it have no time of their own in the performance: a repeat's end is
    // passed twice, and the bar after it begins only after the second pass. The position plays from the item
    // that sounds at its time.
    TRelNtnIdx sounding = now;
    sounding.StepToSoundingItem();
    TStaffPlayState state;
    staff->BuildPlayStateAt(sounding.GetIndex(), state);
    // The absolute tick is the bar within a multi-bar rest times the bar length, plus the tick
    // inside the bar; for example, bar 2 of a rest with 1920-tick bars at tick 0 gives 3840.
    DWORD tick = static_cast<DWORD>(sounding.GetBarInMultiRest()) * state.GetBarTicks() + state.GetTick();
    app->GetTimeIndex().SeekTick(tick);
    // The slider follows the milliseconds the time index reports after the seek, not the tick
    // itself.
    app->SetSliderFromMs(app->GetTimeIndex().GetMs());
    // Only scroll-thumb tracking asks for a refresh; the other callers pass false.
    if (refresh) app->ShowPositionTexts();
}

void TQSMViewerControl::ShowPositionAt(DWORD tick) {
    TMusicStaff* top = GetLaidOutStaff(0);
    if (top == nullptr) return;
    TRelNtnIdx walk = GetPosition();
    // The search always runs on the top laid-out staff, so a position on any other staff is
    // replaced by a fresh index on the top staff.
    if (walk.GetStaff() != top) walk = TRelNtnIdx(top);
    walk.SeekTime(static_cast<int>(tick), true);
    ScrollToIndex(walk.GetTime());
}

// Steps the time index by one event for End, Home, Left and Right, and returns false for any other
// key so the caller falls back to view navigation. It is reached only from EvKeyDown after the
// application has been checked, which is why it does not check it again.
bool TQSMViewerControl::MovePausedPosition(UINT key) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    TMFBTimeIndex& index = app->GetTimeIndex();
    switch (key) {
        case VK_END: {
            int count = app->GetSongBuffer().GetEventCount();
            // End goes to the last event, or to position 0 when the song buffer has no events.
            index.SetPos(count > 0 ? count - 1 : 0);
            break;
        }
        case VK_HOME:
            index.Reset();
            break;
        case VK_LEFT:
            // Left stops at index 0 and does not wrap.
            if (index.GetIndex() > 0) index.SetPos(index.GetIndex() - 1);
            break;
        case VK_RIGHT:
            index.Next();
            break;
        default:
            return false;
    }
    app->SetSliderFromMs(index.GetMs());
    // The play start tick is taken after the move, so resuming starts from the new place; the flag
    // records that the position changed during the pause.
    app->SetPlayStartTick(app->GetCurrentTick());
    app->SetMovedWhilePaused(true);
    return true;
}

void TQSMViewerControl::EvKeyDown(UINT key, UINT repeatCount, UINT flags) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    // Only a paused performance diverts the four navigation keys; any other key, or no pause, goes
    // to the view and is then synced.
    if (app && app->IsPerformanceActive() && app->GetMidiManager().IsPaused() && MovePausedPosition(key))
        return;
    TRelNtnIdx previous = GetPosition();
    TStaticScoreView::EvKeyDown(key, repeatCount, flags);
    SyncPlayFromView(previous, false);
}

void TQSMViewerControl::EvHScroll(UINT code, UINT thumbPos, HWND ctl) {
    TRelNtnIdx previous = GetPosition();
    TStaticScoreView::EvHScroll(code, thumbPos, ctl);
    // Only dragging the scroll thumb refreshes the position texts while it moves.
    SyncPlayFromView(previous, code == SB_THUMBTRACK);
}

void TQSMViewerControl::EvMouseMove(UINT modKeys, const TPoint& p) {
    // Without the left button a move cannot change the position, so it goes to the view without
    // syncing.
    if (!(modKeys & MK_LBUTTON)) {
        TStaticScoreView::EvMouseMove(modKeys, p);
        return;
    }
    TRelNtnIdx previous = GetPosition();
    TStaticScoreView::EvMouseMove(modKeys, p);
    SyncPlayFromView(previous, false);
}

LRESULT TQSMViewerControl::EvGesture(WPARAM wp, LPARAM lp) {
    // The view's gesture handling, then the play position follows where the view went.
    TRelNtnIdx previous = GetPosition();
    LRESULT result = TStaticScoreView::EvGesture(wp, lp);
    SyncPlayFromView(previous, false);
    return result;
}

DEFINE_RESPONSE_TABLE1(TQSMViewerControl, TStaticScoreView)
EV_WM_KEYDOWN, EV_WM_HSCROLL, EV_WM_MOUSEMOVE, EV_MESSAGE(WM_GESTURE, EvGesture), END_RESPONSE_TABLE;
