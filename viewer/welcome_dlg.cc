/*
 * A welcome dialog that lists files in four groups (recent edits, recent views, built-in samples
 * and further sources) in a two-column list under a header, with radio buttons choosing the group.
 * The group, selection and top row are static, so they persist between openings. CmWelcome reads
 * them after the dialog closes to decide what to open: a recent path through ViewerFileOpener, a
 * sample through ReplaceBlankScore, a web page, or the main window's open-file command. The
 * starting group is read from the stored options on first use and written back on OK.
 */
#include "viewer/welcome_dlg.h"

#include <cstring>
#include <string>

#include "core/file_utils.h"
#include "core/sys_info.h"
#include "platform/framework/controls.h"
#include "platform/kernel/text.h"
#include "score/music_score.h"
#include "ui/column_header.h"
#include "ui/column_list.h"
#include "ui/message_box.h"
#include "viewer/app.h"
#include "viewer/client.h"
#include "viewer/options.h"
#include "viewer/samples.h"

namespace {

constexpr UINT kCmOpenFile = 110;
constexpr const char* kMakerDomain = "www.quillstave.com";
constexpr const char* kProductPage = "https://www.quillstave.com/composer/";
constexpr const char* kUserLinksPage = "https://www.quillstave.com/composer/userlinks.htm";
// Header texts for the first column, indexed by group number 0 to 3.
constexpr const char* kGroupNames[4] = {"Recent Edits", "Recent Views", "Samples", "Find More"};

void OpenPage(const char* address) {
    if (ViewerLinkOpener()) ViewerLinkOpener()(address);
}

}  // namespace

TViewerFileOpener& ViewerFileOpener() {
    // The default opener passes the path to the application's client and returns false when there
    // is no application or no client.
    static TViewerFileOpener opener = [](const char* path, bool addToRecent) {
        TQSMViewerApp* app = TQSMViewerApp::Get();
        TQSMViewerClient* client = app != nullptr ? app->GetClient() : nullptr;
        return client != nullptr && client->OpenFile(path, addToRecent);
    };
    return opener;
}

// -1 means the group has not yet been read from the options.
int32_t TQSOpenSamplesDlg::CurrentGroup = -1;
int32_t TQSOpenSamplesDlg::Selection = 0;
// A top index of -1 means there is no scroll position to restore.
int32_t TQSOpenSamplesDlg::TopIndex = -1;

DEFINE_RESPONSE_TABLE1(TQSOpenSamplesDlg, TQSMViewerDlg)
EV_COMMAND(IDOK, CmOpen), EV_COMMAND(TQSOpenSamplesDlg::IdBrowse, CmBrowse),
    EV_COMMAND_AND_ID(TQSOpenSamplesDlg::IdFirstGroup, CmGroupButton),
    EV_COMMAND_AND_ID(TQSOpenSamplesDlg::IdFirstGroup + 1, CmGroupButton),
    EV_COMMAND_AND_ID(TQSOpenSamplesDlg::IdFirstGroup + 2, CmGroupButton),
    EV_COMMAND_AND_ID(TQSOpenSamplesDlg::IdFirstGroup + 3, CmGroupButton),
    EV_CHILD_NOTIFY(TQSOpenSamplesDlg::IdList, LBN_DBLCLK, EvListDblClk), EV_WM_CONTEXTMENU,
    END_RESPONSE_TABLE;

TQSOpenSamplesDlg::TQSOpenSamplesDlg(TWindow* parent, TModule* module)
    : TQSMViewerDlg(parent, IDD_WELCOME, module) {
    if (CurrentGroup == -1) {
        CurrentGroup = SysInfo.ReadInt("Options", "OpenGrp", GroupSamples);
        // A stored value outside 0 to 3 falls back to the samples group.
        if (CurrentGroup < 0 || CurrentGroup > 3) CurrentGroup = GroupSamples;
    }
    TSongInfo info;
    // Sample ids start at 1; reading stops at the first id with no information, or after 50.
    for (int id = 1; id <= 50; ++id) {
        if (ReadSampleInfo(id, info) == 0) break;
        // The title is the sample's stored text (code page 1252); the list shows the system's text.
        std::string row =
            qsm::Utf8From1252(std::string_view(info.Title, strnlen(info.Title, sizeof(info.Title))));
        // A tab separates the columns, and built-in samples show a marker in place of a folder.
        row += "\t<built-in>";
        SampleRows.InsertAt(SampleRows.GetCount(), row.c_str());
    }
    Header = new TQSColumnHeader(this, 150, module);
    Header->SetOption(TQSColumnHeader::OptionPlaceOverList);
    Header->AddItem(new TQSHdrItem("Name", nullptr, 100));
    Header->AddItem(new TQSHdrItem("Location", nullptr, 100));
    List = new TQSColumnListBox(Header, IdList, module);
}

void TQSOpenSamplesDlg::SetupWindow() {
    TQSMViewerDlg::SetupWindow();
    ShowGroup(CurrentGroup, -1);
    // The radio button for a group has the id IdFirstGroup plus the group number.
    CheckRadioButton(Handle, IdFirstGroup, IdFirstGroup + 3, IdFirstGroup + CurrentGroup);
    // The list takes the keyboard once the dialog shows (the dialog manager gives it to the first control
    // when it activates the dialog).
    PostMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(List->GetHandle()), TRUE);
}

// Fills the list for a group. A selectIndex of 0 or more selects that row. Otherwise the
// remembered row is kept when the same group is shown again (except recent views), and any other
// group starts at row 0. The static state is updated to match.
void TQSOpenSamplesDlg::ShowGroup(int group, int selectIndex) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    List->ClearList();
    bool adjustFirstColumn = true;
    int selection = Selection;
    int top = TopIndex;

    RecentList = nullptr;
    if (app != nullptr && group == GroupRecentEdits) {
        app->LoadEditorMru();
        // Without the editor installed, RecentList stays null, so the placeholder row below is
        // shown instead.
        if (SessionOptions.Editor2Installed) RecentList = app->GetRecentEdits();
    } else if (app != nullptr && group == GroupRecentViews) {
        RecentList = &app->GetRecentViews();
    }
    if (RecentList != nullptr) {
        for (int32_t i = 0; i < RecentList->GetCount(); ++i) {
            std::string path = RecentList->GetEntry(i);
            // A path is split at its last slash: "dir/sub/x" gives name "x" and folder "dir/sub",
            // while a path with no slash gives an empty folder.
            size_t slash = path.find_last_of('/');
            std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
            // Listing stops at the first entry with an empty name, such as an empty path or one
            // ending in a slash.
            if (name.empty()) break;
            List->AddString((name + "\t" + folder).c_str());
        }
    } else if (group == GroupRecentEdits && !SessionOptions.Editor2Installed) {
        List->AddString("QuillStave Composer 2.5 not found\t<Browse Web>");
        // The single placeholder row is selected and scrolled to the top.
        selection = top = 0;
        adjustFirstColumn = false;
    }
    if (group == GroupSamples)
        for (int32_t i = 0; i < SampleRows.GetCount(); ++i)
            List->AddString(SampleRows.GetEntry(i));
    if (group == GroupFindMore) {
        List->AddString("Browse for a file on your computer\t<Browse Local>");
        List->AddString((std::string("Visit ") + kMakerDomain + "\t<Browse Web>").c_str());
        adjustFirstColumn = false;
    }

    if (selectIndex >= 0) {
        selection = selectIndex;
        top = -1;
    } else if (group == CurrentGroup && group != GroupRecentViews) {
        // The top row is clamped so the selection stays in view; for example, top 7 with selection
        // 3 becomes top 3.
        if (top > selection) top = selection;
    } else {
        selection = top = 0;
    }
    CurrentGroup = group;
    Selection = selection;
    TopIndex = top;

    List->AutoSizeColumns(2);
    if (adjustFirstColumn) {
        RECT client;
        ::GetClientRect(List->GetHandle(), &client);
        // The first column is kept to at most half the list's width; for example, a 400-pixel list
        // caps it at 200.
        int half = (client.right - client.left) / 2;
        if (Header->GetColumnWidth(0) > half) Header->SetColumnWidth(0, half);
    }
    List->SetSelIndex(selection);
    // With -1 the list keeps its own scroll position.
    if (top >= 0) List->SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(top));
}

void TQSOpenSamplesDlg::CmGroupButton(UINT id) {
    int group = static_cast<int>(id) - IdFirstGroup;
    // An id outside the four buttons falls back to the last group.
    if (group < 0 || group > 3) group = GroupFindMore;
    ShowGroup(group, -1);
    if (TQSHdrItem* item = Header->GetItem(0)) item->SetText(kGroupNames[group]);
    ::InvalidateRect(Header->GetHandle(), nullptr, TRUE);
}

void TQSOpenSamplesDlg::EvListDblClk() {
    // A double click acts as OK; posting lets the notification finish first.
    PostMessageA(Handle, WM_COMMAND, IDOK, 0);
}

void TQSOpenSamplesDlg::CmOpen() {
    // Top row and selection are saved before any check, so reopening the dialog restores them even
    // if it stays open.
    TopIndex = List->GetTopIndex();
    Selection = List->GetSelIndex();
    // Nothing chosen: nothing to open, the dialog stays.
    if (Selection < 0) return;
    if (RecentList != nullptr) {
        // A selection beyond the recent list is checked as an empty path, so it reports not found.
        const char* path = Selection < RecentList->GetCount() ? RecentList->GetEntry(Selection) : "";
        if (!IsPlainFile(path)) {
            // Recent views offer to remove the missing entry; recent edits only report it.
            if (CurrentGroup == GroupRecentViews) {
                if (FormatMessageBox(
                        this, MB_OKCANCEL | MB_ICONINFORMATION, "File Not Found", "%s",
                        "This file could not be found.\n\nShould it be removed from this list?") == IDOK)
                    RemoveRecentView(Selection);
            } else {
                InfoBox(this, "%s", "This file could not be found, so it cannot be viewed.");
            }
            return;
        }
    }
    CloseWindow(IDOK);
}

void TQSOpenSamplesDlg::CmBrowse() {
    // CmWelcome treats the IdBrowse result as a request for the open-file command.
    CloseWindow(IdBrowse);
}

void TQSOpenSamplesDlg::RemoveRecentView(int index) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    // Indexes outside the recent views list are ignored.
    if (app == nullptr || index < 0 || index >= app->GetRecentViews().GetCount()) return;
    std::string path = app->GetRecentViews().GetEntry(index);
    app->AddRecentView(path.c_str(), false);
    // After removal the row above is selected, or row 0 when the first row was removed.
    ShowGroup(GroupRecentViews, index > 0 ? index - 1 : 0);
}

void TQSOpenSamplesDlg::EvContextMenu(HWND wnd, const TPoint& p) {
    // The menu is shown only for the list, from the first submenu of the FileHistoryCmds resource.
    if (wnd != List->GetHandle()) return;
    HMENU menu = LoadMenuA(GetModule() != nullptr ? GetModule()->GetInstance() : nullptr, "FileHistoryCmds");
    if (menu == nullptr) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup == nullptr) {
        DestroyMenu(menu);
        return;
    }
    // Command 2 removes an entry, so it is greyed outside recent views.
    if (CurrentGroup != GroupRecentViews) EnableMenuItem(popup, 2, MF_BYCOMMAND | MF_GRAYED);

    POINT at = {p.x, p.y};
    RECT listRect;
    ::GetWindowRect(List->GetHandle(), &listRect);
    bool inside =
        at.x >= listRect.left && at.x < listRect.right && at.y >= listRect.top && at.y < listRect.bottom;
    // A negative x comes from a keyboard-invoked menu; that case, or a point outside the list,
    // places the menu 5 pixels into the selected row, or at the cursor when no row rect is
    // available.
    if (p.x < 0 || !inside) {
        RECT item;
        int selection = List->GetSelIndex();
        if (selection >= 0 && List->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(selection),
                                                reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
            at = {5, (item.top + item.bottom) / 2};
            ::ClientToScreen(List->GetHandle(), &at);
        } else {
            GetCursorPos(&at);
        }
    } else {
        POINT client = at;
        ::ScreenToClient(List->GetHandle(), &client);
        LRESULT hit = List->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(5, client.y));
        // A mouse-invoked menu first selects the row under the pointer; a nonzero high word means
        // the point is not on any item.
        if (HIWORD(hit) == 0) List->SetSelIndex(LOWORD(hit));
    }
    int selection = List->GetSelIndex();
    if (selection >= 0) {
        int command = TrackPopupMenu(popup, TPM_NONOTIFY | TPM_RETURNCMD, at.x, at.y, 0, Handle, nullptr);
        // Command 1 opens as OK does; command 2 removes the row, but only in recent views and
        // within the list.
        if (command == 1) {
            PostMessageA(Handle, WM_COMMAND, IDOK, 0);
        } else if (command == 2 && CurrentGroup == GroupRecentViews && selection < List->GetCount()) {
            RemoveRecentView(selection);
        }
    }
    // Once loaded, the menu is destroyed on every path from here on.
    DestroyMenu(menu);
}

void TQSOpenSamplesDlg::OpenSample(int index) {
    if (index < 0 || index >= SampleRows.GetCount()) return;
    // List rows count from 0 but sample ids from 1.
    TMusicScore* score = ReadSampleScore(index + 1);
    if (score == nullptr) return;
    TQSMViewerApp* app = TQSMViewerApp::Get();
    // Without an application nothing takes the score, so it is deleted here.
    if (app == nullptr) {
        delete score;
        return;
    }
    app->ReplaceBlankScore(score);
    // The opener is called with a null path after the sample has become the blank score.
    if (ViewerFileOpener()) ViewerFileOpener()(nullptr, false);
}

void TQSOpenSamplesDlg::OpenRecent(int index) {
    if (RecentList != nullptr) {
        if (index >= 0 && index < RecentList->GetCount() && ViewerFileOpener()) {
            std::string path = RecentList->GetEntry(index);
            ViewerFileOpener()(path.c_str(), true);
        }
    } else if (CurrentGroup == GroupRecentEdits && !SessionOptions.Editor2Installed) {
        // The placeholder row shown when the editor is missing opens the product page.
        OpenPage(kProductPage);
    }
}

// ---- the application's side ----

void TQSMViewerApp::ReplaceBlankScore(TMusicScore* score) {
    // A null score is ignored, and so is the current blank score, which would otherwise be deleted
    // while it is kept.
    if (score == nullptr || score == BlankScore) return;
    FinishSong();
    // The old blank goes at once unless it is shown: then it is an ordinary current score, which the open
    // routine deletes when it replaces it (or the application at its end).
    if (BlankScore != nullptr && BlankScore != Score) delete BlankScore;
    BlankScore = score;
}

void TQSMViewerApp::CmWelcome() {
    TQSOpenSamplesDlg dialog(GetMainWindow());
    int result = dialog.Execute();
    // LoadCount is increased whatever the dialog returns.
    ++LoadCount;
    TWindow* main = GetMainWindow();
    HWND mainHandle = main != nullptr ? main->GetHandle() : nullptr;
    int group = TQSOpenSamplesDlg::CurrentGroup;
    int selection = TQSOpenSamplesDlg::Selection;
    if (result == IDOK) {
        // The group is stored only when OK closes the dialog.
        SysInfo.WriteInt("Options", "OpenGrp", group);
        if (group == TQSOpenSamplesDlg::GroupRecentEdits || group == TQSOpenSamplesDlg::GroupRecentViews)
            dialog.OpenRecent(selection);
        else if (group == TQSOpenSamplesDlg::GroupSamples)
            dialog.OpenSample(selection);
        else if (selection == 1)
            OpenPage(kUserLinksPage);
        else if (mainHandle != nullptr)
            SendMessageA(mainHandle, WM_COMMAND, kCmOpenFile, 0);
    } else if (result == TQSOpenSamplesDlg::IdBrowse) {
        if (mainHandle != nullptr) SendMessageA(mainHandle, WM_COMMAND, kCmOpenFile, 0);
    }
}
