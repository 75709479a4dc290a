/*
 * Lets the user pick which staves are muted in play, then rebuilds the performance from that
 * choice. The dialog lists every staff that is not left out as a row in Parts, selected when
 * muted. It lists each group once in Groups, selected exactly when all its listed parts are.
 * GroupStates keeps each group's last shown state, so a click on a group can be spotted and passed
 * on to its parts. After OK the app writes the bits to the score and renders the song buffer
 * again, pausing a running play around the rebuild.
 */
#include "viewer/mute_list_dlg.h"

#include <vector>

#include "platform/kernel/text.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "ui/controls.h"
#include "viewer/app.h"

namespace {

// The command id sent to the main window as WM_COMMAND, both to pause the play before the rebuild
// and to resume it after.
constexpr UINT kCmPause = 125;

}  // namespace

DEFINE_RESPONSE_TABLE1(TMuteListDlg, TQSMViewerDlg)
EV_CHILD_NOTIFY_ALL_CODES(TMuteListDlg::IdGroups, EvGroupsNotify),
    EV_CHILD_NOTIFY_ALL_CODES(TMuteListDlg::IdParts, EvPartsNotify),
    EV_COMMAND(TMuteListDlg::IdPlayAll, CmPlayAll), EV_COMMAND(TMuteListDlg::IdMuteAll, CmMuteAll),
    EV_COMMAND(TMuteListDlg::IdReverseAll, CmReverseAll), END_RESPONSE_TABLE;

TMuteListDlg::TMuteListDlg(TWindow* parent, const TMusicScore& score, TQSBoolArray& muted,
                           const TQSBoolArray& leftOut, TModule* module)
    : TQSMViewerDlg(parent, IDD_MUTELIST, module), Score(score), Muted(muted), LeftOut(leftOut) {
    Groups = new TQSRMultiSelListBox(this, IdGroups, module);
    Parts = new TQSRMultiSelListBox(this, IdParts, module);
}

// LB_GETSEL returns a positive value for a selected row and LB_ERR for a bad index, so an invalid
// row counts as not selected.
bool TMuteListDlg::IsSelected(TQSRMultiSelListBox* list, int row) const {
    return list->SendMessage(LB_GETSEL, static_cast<WPARAM>(row)) > 0;
}

void TMuteListDlg::Select(TQSRMultiSelListBox* list, int row, bool on) {
    list->SendMessage(LB_SETSEL, on ? TRUE : FALSE, row);
}

void TMuteListDlg::StavesOfGroup(int row, TQSBoolArray& staves) const {
    // The list shows the group's name as the system's text; the score keeps it in code page 1252.
    std::string name = qsm::Utf8To1252(Groups->GetString(row));
    Score.SelectStavesByGroup(name.c_str(), staves);
}

void TMuteListDlg::TransferData(TTransferDirection direction) {
    if (direction == tdSetData) {
        Groups->ClearList();
        Parts->ClearList();
        for (int s = 0; s < Score.GetStaffCount(); ++s) {
            // A left-out staff gets no row, so the tdGetData pass leaves its Muted bit as it was.
            if (LeftOut.Get(s) != 0) continue;
            const TMusicStaff* staff = Score.GetStaff(s);
            // Names of staves and groups are the score's (code page 1252), shown as the system's text.
            int row = Parts->AddString(qsm::Utf8From1252(staff->GetName()).c_str());
            // If the list box fails to add a row, the staff is skipped: it gets no item data, adds
            // no group and has its mute bit left untouched.
            if (row < 0) continue;
            Parts->SetItemData(row, s);
            if (Muted.Get(s) != 0) Select(Parts, row, true);
            const std::string group = qsm::Utf8From1252(staff->GetGroup());
            // Each group name is added only at its first staff; later staves of the same group
            // find it and add nothing.
            if (Groups->SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(group.c_str())) == LB_ERR)
                Groups->AddString(group.c_str());
        }
        UpdateGroupStates();
    } else if (direction == tdGetData) {
        // Each row's item data is the staff index stored when the list was filled, so rows map
        // back to staves whatever their order in the list.
        for (int row = 0; row < Parts->GetCount(); ++row)
            Muted.Set(static_cast<int32_t>(Parts->GetItemData(row)), IsSelected(Parts, row) ? 1 : 0);
    }
}

// A group is selected, and its GroupStates bit set, only when every listed part of it is selected;
// the inner loop stops at the first unselected member. Example: a group of three parts with two
// selected shows unselected.
void TMuteListDlg::UpdateGroupStates() {
    TQSBoolArray staves(255);
    for (int g = Groups->GetCount() - 1; g >= 0; --g) {
        StavesOfGroup(g, staves);
        bool muted = true;
        for (int row = 0; row < Parts->GetCount() && muted; ++row)
            if (staves.Get(static_cast<int32_t>(Parts->GetItemData(row))) != 0 && !IsSelected(Parts, row))
                muted = false;
        Select(Groups, g, muted);
        GroupStates.Set(g, muted ? 1 : 0);
    }
}

// Only a group whose selection now differs from its GroupStates bit counts as clicked; every
// listed part of that group is then given the group's new selection.
void TMuteListDlg::EvGroupsNotify(UINT) {
    TQSBoolArray staves(255);
    for (int g = Groups->GetCount() - 1; g >= 0; --g) {
        bool selected = IsSelected(Groups, g);
        if (selected == (GroupStates.Get(g) != 0)) continue;
        GroupStates.Set(g, selected ? 1 : 0);
        StavesOfGroup(g, staves);
        for (int row = 0; row < Parts->GetCount(); ++row)
            if (staves.Get(static_cast<int32_t>(Parts->GetItemData(row))) != 0) Select(Parts, row, selected);
    }
}

void TMuteListDlg::EvPartsNotify(UINT) {
    UpdateGroupStates();
}

// Selected means muted, so clearing every row (index -1) lets all parts play.
void TMuteListDlg::CmPlayAll() {
    Parts->SendMessage(LB_SETSEL, FALSE, -1);
    UpdateGroupStates();
}

void TMuteListDlg::CmMuteAll() {
    Parts->SendMessage(LB_SETSEL, TRUE, -1);
    UpdateGroupStates();
}

void TMuteListDlg::CmReverseAll() {
    for (int row = 0; row < Parts->GetCount(); ++row)
        Select(Parts, row, !IsSelected(Parts, row));
    UpdateGroupStates();
}

// ---- the application's side ----

void TQSMViewerApp::CeMuteList(TCommandEnabler& ce) {
    // Disabled for a song from a MIDI file; checked while MuteListState is set, which CmMuteList
    // computes.
    ce.SetCheck(MuteListState != 0 ? 1 : 0);
    ce.Enable(FromMidiFile == 0);
}

void TQSMViewerApp::CmMuteList() {
    FinishSong();
    if (FromMidiFile != 0 || Score == nullptr) return;
    // The dialog starts from the score's flag bits 0 and leaves out of its list the staves set in
    // MuteBits.
    TQSBoolArray muted(255);
    Score->GetStaffFlagBits(0, muted);
    TMuteListDlg dialog(GetMainWindow(), *Score, muted, MuteBits);
    if (dialog.Execute() != IDOK) return;

    // The sequencer must not play from the buffer while it is rebuilt: pause it (through the pause command
    // when the window handles it), and resume the same way.
    TWindow* main = GetMainWindow();
    HWND mainHandle = main != nullptr ? main->GetHandle() : nullptr;
    bool pausedHere = false;
    // Only a running, unpaused play is paused here; if the pause command left it running, the
    // sequencer is toggled directly.
    if (PerformanceActive != 0 && !MidiManager.IsPaused()) {
        if (mainHandle != nullptr) SendMessageA(mainHandle, WM_COMMAND, kCmPause, 0);
        if (!MidiManager.IsPaused()) MidiManager.TogglePause();
        pausedHere = true;
    }
    const bool paused = PerformanceActive != 0 && MidiManager.IsPaused();
    const DWORD pausedTick = paused ? MidiManager.GetPlayTick() : 0;

    Score->SetStaffFlagBits(0, muted);
    SongBuffer.Clear();
    ScorePlayer.SetScore(Score);
    ScorePlayer.RenderToBuffer(SongBuffer);
    SongBuffer.AppendEndPause(3);
    if (Transposition != 0) SongBuffer.Transpose(Transposition, 0xFDFF, 0xFFFF);

    int mutedCount = 0, fileMutedCount = 0;
    for (int s = 0; s < Score->GetStaffCount(); ++s) {
        mutedCount += muted.Get(s) != 0 ? 1 : 0;
        fileMutedCount += MuteBits.Get(s) != 0 ? 1 : 0;
    }
    // Only counts are compared: 2 staves muted against 1 bit set in MuteBits gives 1, while equal
    // counts on different staves give 0.
    MuteListState = mutedCount != fileMutedCount ? 1 : 0;

    // The time index and the paused sequencer pointed into the old performance: both are chased to the paused
    // position in the new one at once, and the resume chases it again.
    TimeIndex.Reset();
    if (paused) {
        TimeIndex.SeekTick(pausedTick);
        MidiManager.SetPausedPosition(pausedTick);
        MovedWhilePaused = 1;
    }
    // The resume mirrors the pause and runs only when this method did the pausing; it also clears
    // the MovedWhilePaused flag set above.
    if (pausedHere) {
        if (mainHandle != nullptr) SendMessageA(mainHandle, WM_COMMAND, kCmPause, 0);
        if (MidiManager.IsPaused()) MidiManager.TogglePause();
        MovedWhilePaused = 0;
    }
}
