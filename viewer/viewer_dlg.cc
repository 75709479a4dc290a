/*
 * Viewer dialogs share one base that loads a dialog resource and centers on its parent. A
 * countdown counts down in tenths of a second and then closes itself. A song information dialog
 * fills its edits and a rich edit from a TSongInfo block. A help dialog streams RTF from the
 * module's resources. The rich edits in both of these report link clicks to HandleLinkNotify,
 * which selects the link, reads its text and passes it to the shared link opener. Each dialog is
 * run modally by a free function.
 */
#include "viewer/viewer_dlg.h"

#include <cstring>
#include <vector>

#include "core/ram_stream.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/resources.h"
#include "score/music_score.h"
#include "ui/message_box.h"
#include "ui/shell.h"
#include "ui/ui_util.h"

// The information dialog copies the whole TSongInfo into its transfer buffer with memcpy, so the
// block's size must stay fixed.
static_assert(sizeof(TSongInfo) == 1368, "the song information dialog transfers the whole block");

namespace {

// Returns null when there is no application object.
TWindow* MainWindow() {
    TApplication* app = TApplication::Get();
    return app != nullptr ? app->GetMainWindow() : nullptr;
}

// Links in the text are reported to the dialog, and web addresses become links.
void EnableLinks(TQSRTFControl& control) {
    control.SetEventMask(control.GetEventMask() | ENM_LINK);
    control.SetAutoUrlDetect(true);
}

}  // namespace

// ---- base ----

TQSMViewerDlg::TQSMViewerDlg(TWindow* parent, int resId, TModule* module) {
    Init(parent, nullptr, module);
    InitDialog(MAKEINTRESOURCEA(resId));
}

void TQSMViewerDlg::SetupWindow() {
    TDialog::SetupWindow();
    // Centering is skipped when CenterOnSetup is cleared (as the help dialog does) or when the
    // parent has no window yet.
    if (CenterOnSetup != 0 && Parent != nullptr && Parent->GetHandle() != nullptr)
        CenterWindowOver(Handle, Parent->GetHandle(), true);
}

// ---- links ----

TLinkOpener& ViewerLinkOpener() {
    // Function-local static, built on first use; callers get a reference, so the default action of
    // opening the address in the browser can be replaced.
    static TLinkOpener opener = [](const char* address) { OpenInBrowser(address); };
    return opener;
}

LRESULT HandleLinkNotify(TQSRTFControl& control, NMHDR& info) {
    // Only EN_LINK is handled; every other notification returns 0.
    if (info.code != EN_LINK) return 0;
    auto& link = reinterpret_cast<ENLINK&>(info);
    if (link.msg == WM_LBUTTONDOWN) {
        CHARRANGE range = link.chrg;
        // Selecting the link's character range and then reading the selection is how the link's
        // text is obtained.
        control.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        LONG length = range.cpMax > range.cpMin ? range.cpMax - range.cpMin : 0;
        // The buffer is the range length plus 16 spare characters; an empty or reversed range
        // gives length 0.
        std::vector<char> text(static_cast<size_t>(length) + 16, '\0');
        control.SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
        // The last character is forced to a terminator whatever the control wrote.
        text.back() = '\0';
        if (ViewerLinkOpener()) ViewerLinkOpener()(text.data());
        return 1;
    }
    // A button release on a link also returns 1, like the press; other mouse messages return 0.
    return link.msg == WM_LBUTTONUP ? 1 : 0;
}

// ---- countdown ----

DEFINE_RESPONSE_TABLE1(TQSCountDownDlg, TQSMViewerDlg)
EV_WM_TIMER, END_RESPONSE_TABLE;

TQSCountDownDlg::TQSCountDownDlg(TWindow* parent, int seconds, TModule* module)
    : TQSMViewerDlg(parent, IDD_COUNTDOWN, module), TickCount(seconds * 10) {
    Number = new TStatic(this, 101, 15);
    // The number is written directly by the timer, so it takes no part in transfer.
    Number->DisableTransfer();
}

TQSCountDownDlg::~TQSCountDownDlg() {
    if (BigFont != nullptr) DeleteObject(BigFont);
}

void TQSCountDownDlg::SetupWindow() {
    TQSMViewerDlg::SetupWindow();
    TRect r = Number->GetClientRect();
    // The font height equals the static's client height, so the digit fills the control; weight
    // 800 is bold.
    BigFont = CreateFontA(r.Height(), 0, 0, 0, 800, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
    Number->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(BigFont), TRUE);
    SetTimer(1, 100);
}

void TQSCountDownDlg::CleanupWindow() {
    KillTimer(1);
    TQSMViewerDlg::CleanupWindow();
}

void TQSCountDownDlg::EvTimer(UINT) {
    --TickCount;
    // Integer division truncates toward zero: with 30 ticks the counts 29 to 20 show 3, 9 to 0
    // show 1, and -1 also gives 0 + 1 = 1, so the display never reaches 0.
    int32_t shown = TickCount / 10 + 1;
    if (shown != LastShown) {
        LastShown = shown;
        SetDlgItemInt(Handle, 101, static_cast<UINT>(shown), TRUE);
    }
    // The dialog closes with IDCANCEL on the tick that takes the count below zero, which is
    // seconds times 10 plus 1 ticks after start.
    if (TickCount < 0) Destroy(IDCANCEL);
}

void RunCountDown(int seconds) {
    TQSCountDownDlg dialog(MainWindow(), seconds);
    dialog.Execute();
}

// ---- song information ----

DEFINE_RESPONSE_TABLE1(TQSScoreInfoDlg, TQSMViewerDlg)
EV_NOTIFY(104, EvCommentsNotify), END_RESPONSE_TABLE;

TQSScoreInfoDlg::TQSScoreInfoDlg(TWindow* parent, const TSongInfo& info, TModule* module)
    : TQSMViewerDlg(parent, IDD_SONGINFO, module) {
    // Controls take part in transfer in the order they are created, so the creation order below is
    // tied to the layout of the copied block; each edit's length limit is its field's size.
    std::memcpy(Buffer, &info, sizeof Buffer);
    new TEdit(this, 100, sizeof info.Title);
    new TEdit(this, 101, sizeof info.Author);
    new TEdit(this, 105, sizeof info.Lyricist);
    new TEdit(this, 102, sizeof info.Copyright1);
    new TEdit(this, 103, sizeof info.Copyright2);
    Comments = new TQSRTFControl(this, 104, sizeof info.Comments);
    SetTransferBuffer(Buffer);
}

void TQSScoreInfoDlg::TransferData(TTransferDirection direction) {
    // Links are enabled before the base transfer puts the comments into the rich edit.
    if (direction == tdSetData) EnableLinks(*Comments);
    TQSMViewerDlg::TransferData(direction);
    // Only when data is set are the five edits rewritten with converted text; reading back uses
    // the base transfer alone.
    if (direction != tdSetData) return;
    // The fields are the score's texts in code page 1252, which the comments' rich edit keeps as they are;
    // the edits show the system's text.
    TSongInfo info;
    std::memcpy(&info, Buffer, sizeof info);
    ShowStoredText(GetHandle(), 100, info.Title, sizeof info.Title);
    ShowStoredText(GetHandle(), 101, info.Author, sizeof info.Author);
    ShowStoredText(GetHandle(), 105, info.Lyricist, sizeof info.Lyricist);
    ShowStoredText(GetHandle(), 102, info.Copyright1, sizeof info.Copyright1);
    ShowStoredText(GetHandle(), 103, info.Copyright2, sizeof info.Copyright2);
}

LRESULT TQSScoreInfoDlg::EvCommentsNotify(NMHDR& info) {
    return HandleLinkNotify(*Comments, info);
}

int ShowScoreInfo(TWindow* parent, const TSongInfo& info) {
    TQSScoreInfoDlg dialog(parent, info);
    return dialog.Execute();
}

// ---- help ----

DEFINE_RESPONSE_TABLE1(TQSHelpDlg, TQSMViewerDlg)
EV_WM_SIZE, EV_NOTIFY(101, EvTextNotify), END_RESPONSE_TABLE;

TQSHelpDlg::TQSHelpDlg(TWindow* parent, TModule* module) : TQSMViewerDlg(parent, IDD_HELP, module) {
    CenterOnSetup = 0;
    // The largest limit is used so that a help text of any length fits.
    Text = new TQSRTFControl(this, 101, 2147483647u);
    // The text comes from the program's resource, not from a buffer.
    Text->DisableTransfer();
}

void TQSHelpDlg::SetupWindow() {
    TQSMViewerDlg::SetupWindow();
    // The help dialog is placed over the main window; without a parent window it keeps its
    // resource placement.
    HWND main = Parent != nullptr ? Parent->GetHandle() : nullptr;
    if (main == nullptr) return;
    RECT r;
    ::GetWindowRect(main, &r);
    // The rectangle is inset by one scroll bar width on the left and one caption height at the
    // top, and is 5 pixels shorter at the bottom.
    r.left += GetSystemMetrics(SM_CXHSCROLL);
    r.top += GetSystemMetrics(SM_CYCAPTION);
    r.bottom -= 5;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOW;
    wp.rcNormalPosition = r;
    SetWindowPlacement(Handle, &wp);
}

void TQSHelpDlg::TransferData(TTransferDirection direction) {
    if (direction == tdSetData) {
        EnableLinks(*Text);
        TQSRResourceStream rtf(GetModule() != nullptr ? GetModule()->GetInstance() : nullptr,
                               MAKEINTRESOURCEA(1), "RTF");
        // If the RTF resource cannot be opened, the text stays empty.
        if (rtf.GetError() == 0) Text->StreamIn(rtf, 1);
        int margin = GetSystemMetrics(SM_CXHSCROLL);
        // Left margin is one scroll bar width and right margin half of it; for example, a width of
        // 17 gives 17 and 8.
        Text->PostMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(margin, margin / 2));
    }
    TQSMViewerDlg::TransferData(direction);
}

void TQSHelpDlg::EvSize(UINT sizeType, const TSize& size) {
    TQSMViewerDlg::EvSize(sizeType, size);
    // The rich edit fills the whole client area; the handle check skips sizes that arrive before
    // the control exists.
    if (Text->GetHandle() != nullptr) Text->MoveWindow(GetClientRect(), true);
}

LRESULT TQSHelpDlg::EvTextNotify(NMHDR& info) {
    return HandleLinkNotify(*Text, info);
}

void CmHelp() {
    TQSHelpDlg dialog(MainWindow());
    dialog.Execute();
}
