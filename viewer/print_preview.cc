/*
 * Shows a print preview of the current score in its own frame while the main window waits.
 * CmPrintPreview builds a TQSMPrintData on the default printer's DC, wraps it in a client that
 * holds a TScorePreviewControl, puts the client in a TQSMPrintPreview frame, disables the owner
 * and pumps messages until the frame is gone. The client passes menu, accelerator, wheel and
 * context-menu input on to the control. The frame lays a status line under the client and rewrites
 * its text at idle time, only when the shown values change. Closing stores the placement for the
 * next preview and re-enables the owner.
 */
#include "viewer/print_preview.h"

#include <algorithm>
#include <cstdio>

#include "platform/framework/controls.h"
#include "render/layout/score_draw_info.h"
#include "score/music_score.h"
#include "ui/edit_number.h"
#include "ui/message_box.h"
#include "viewer/app.h"
#include "viewer/print_data.h"
#include "viewer/printer.h"
#include "viewer/viewer_dlg.h"

namespace {

constexpr int kControlId = 101;

// Returns null when the window has no module, and that null instance goes on to LoadAcceleratorsA
// and LoadMenuA.
HINSTANCE ResourceInstance(TWindow* w) {
    return w->GetModule() ? w->GetModule()->GetInstance() : nullptr;
}

// Goto Page: the printed page number, from the score's first one to 30000.
class TGotoPageDlg : public TQSMViewerDlg {
public:
    // The dialog reads and writes the caller's int through Page, and the edit accepts only first
    // to 30000.
    TGotoPageDlg(TWindow* parent, int first, int* page)
        : TQSMViewerDlg(parent, IDD_GOTOPAGE),
          Page(page),
          Edit(new TEditNumber(this, 101, first, 30000, 1)) {}
    void SetupWindow() override {
        TQSMViewerDlg::SetupWindow();
        // This runs after the base setup, when the edit control exists, so it starts at the
        // caller's current page.
        Edit->SetValue(*Page);
    }
    // The page is written back only when the base class lets the dialog close, so a refused close
    // leaves the caller's value as it was.
    bool CanClose() override {
        if (!TQSMViewerDlg::CanClose()) return false;
        *Page = Edit->GetValue();
        return true;
    }

private:
    int* Page;
    TEditNumber* Edit;
};

}  // namespace

// zoomLevel counts from zero and is shown counting from one: page 3, level 0 of 4 gives "Page 3,
// Zoom 1/4".
std::string PreviewStatusText(int displayedPage, int zoomLevel, int zoomCount, bool justifyDisabled) {
    char text[96];
    std::snprintf(text, sizeof text, "Page %d, Zoom %d/%d%s", displayedPage, zoomLevel + 1, zoomCount,
                  justifyDisabled ? ", Justify Disabled" : "");
    return text;
}

// ---- client ----

DEFINE_RESPONSE_TABLE1(TQSMPrintPreviewClient, TWindow)
EV_COMMAND(CM_PREVIEW_REPAINT, CmRepaint), EV_COMMAND(CM_PREVIEW_START, CmStart),
    EV_COMMAND(CM_PREVIEW_LAST, CmLast), EV_COMMAND(CM_PREVIEW_NEXT, CmNext),
    EV_COMMAND_ENABLE(CM_PREVIEW_NEXT, CeNext), EV_COMMAND(CM_PREVIEW_PREVIOUS, CmPrevious),
    EV_COMMAND_ENABLE(CM_PREVIEW_PREVIOUS, CePrevious), EV_COMMAND(CM_PREVIEW_ZOOMIN, CmZoomIn),
    EV_COMMAND(CM_PREVIEW_ZOOMOUT, CmZoomOut), EV_COMMAND(CM_PREVIEW_GOTO, CmGoto),
    EV_COMMAND(CM_PREVIEW_MARGIN, CmMargin), EV_COMMAND_ENABLE(CM_PREVIEW_MARGIN, CeMargin), EV_WM_SIZE,
    EV_MESSAGE(WM_MOUSEWHEEL, EvMouseWheelMsg),
    EV_MESSAGE(WM_CONTEXTMENU, EvContextMenuMsg), END_RESPONSE_TABLE;

// The control starts at a 100 by 100 placeholder rectangle; SetupWindow lays it over the whole
// client area. The start index reaches the control before either window exists.
TQSMPrintPreviewClient::TQSMPrintPreviewClient(TWindow* parent, TQSMPrintData* data, int startIndex)
    : TWindow(parent, "Preview Cient"), Data(data) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    Control = new TScorePreviewControl(this, kControlId, "qsmpreview", 1, 1, 100, 100, data);
    Control->SetStartIndex(startIndex);
}

// The control gets the frame and the data's pages are reset before the control is sized to the
// client rectangle and given the keyboard.
void TQSMPrintPreviewClient::SetupWindow() {
    TWindow::SetupWindow();
    Control->SetFrame(GetParentO());
    Data->ResetPages();
    Control->MoveWindow(GetClientRect(), false);
    Control->SetFocus();
}

void TQSMPrintPreviewClient::CmRepaint() {
    // Passing false repaints the page view without erasing its background first.
    Control->Invalidate(false);
}
void TQSMPrintPreviewClient::CmStart() {
    Control->GotoStart();
}
void TQSMPrintPreviewClient::CmLast() {
    Control->GotoLastPage();
}
void TQSMPrintPreviewClient::CmNext() {
    Control->NextPage();
}
void TQSMPrintPreviewClient::CeNext(TCommandEnabler& ce) {
    ce.Enable(Control->HasMorePages());
}
void TQSMPrintPreviewClient::CmPrevious() {
    Control->PreviousPage();
}
void TQSMPrintPreviewClient::CePrevious(TCommandEnabler& ce) {
    // Previous is enabled only while the control's page index is 2 or more.
    ce.Enable(Control->GetPageIndex() >= 2);
}
void TQSMPrintPreviewClient::CmZoomIn() {
    Control->ZoomIn();
}
void TQSMPrintPreviewClient::CmZoomOut() {
    Control->ZoomOut();
}
void TQSMPrintPreviewClient::CmMargin() {
    Control->TogglePrintableArea();
}
void TQSMPrintPreviewClient::CeMargin(TCommandEnabler& ce) {
    ce.SetCheck(Control->IsPrintableAreaShown() ? TCommandEnabler::Checked : TCommandEnabler::Unchecked);
}

// The lowest page the dialog accepts is the score's page number base, or 1 when the base is 0.
// With base 5 and page 7 shown, the edit takes 5 to 30000 and starts at 7. Only OK moves the
// control, and the typed number is a displayed page number.
void TQSMPrintPreviewClient::CmGoto() {
    int base = Data->GetPageNumberBase();
    int page = Control->GetDisplayedPage();
    if (TGotoPageDlg(this, base != 0 ? base : 1, &page).Execute() == IDOK) Control->GotoDisplayedPage(page);
}

void TQSMPrintPreviewClient::EvSize(UINT sizeType, const TSize& size) {
    TWindow::EvSize(sizeType, size);
    // The control is moved only once its window exists; afterwards the frame's status line is
    // refreshed for the new size.
    if (Control->GetHandle()) Control->MoveWindow(GetClientRect(), true);
    if (auto* frame = dynamic_cast<TQSMPrintPreview*>(GetParentO())) frame->UpdateStatus();
}

LRESULT TQSMPrintPreviewClient::EvMouseWheelMsg(WPARAM wp, LPARAM lp) {
    // Wheel input reaching the client goes on to the page view, so scrolling works whichever of
    // the two has focus. 0 is returned when the control has no window.
    return Control->GetHandle() ? Control->SendMessage(WM_MOUSEWHEEL, wp, lp) : 0;
}

LRESULT TQSMPrintPreviewClient::EvContextMenuMsg(WPARAM wp, LPARAM lp) {
    auto* frame = dynamic_cast<TQSMPrintPreview*>(GetParentO());
    // Only a context menu asked for on the page view itself is shown. The coordinates are cast to
    // SHORT so that positions left of or above the primary screen stay negative.
    if (frame && reinterpret_cast<HWND>(wp) == Control->GetHandle())
        frame->ShowPreviewMenu(POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
    return 0;
}

// ---- frame ----

DEFINE_RESPONSE_TABLE1(TQSMPrintPreview, TFrameWindow)
EV_WM_SIZE, EV_WM_CLOSE, EV_MESSAGE(WM_APPCOMMAND, EvAppCommand), EV_COMMAND(CM_PREVIEW_MENU, CmMenu),
    EV_COMMAND(IDCANCEL, CmCancel), END_RESPONSE_TABLE;

// The virtual TWindow base is built explicitly. The frame keeps the client to lay it out and to
// read the status values from its control.
TQSMPrintPreview::TQSMPrintPreview(TWindow* parent, const char* title, TQSMPrintPreviewClient* client)
    : TWindow(parent, title), TFrameWindow(parent, title, client), Client(client) {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // A top-level window of the system's default size and place, though it has an owner.
    Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
    if (TQSMViewerApp* app = TQSMViewerApp::Get()) SetIcon(app, MAKEINTRESOURCEA(1));
}

void TQSMPrintPreview::SetupWindow() {
    TFrameWindow::SetupWindow();
    // The accelerator table named "PrintPreview" holds the preview's keys. The status line is a
    // STATIC child with no id, and SS_NOPREFIX keeps any '&' literal.
    SetAcceleratorTable(LoadAcceleratorsA(ResourceInstance(this), "PrintPreview"));
    Status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10,
                             GetHandle(), nullptr, nullptr, nullptr);
    TRect r = GetClientRect();
    // EvSize is run once by hand so that the status line and the client are laid out before the
    // first real WM_SIZE arrives.
    EvSize(SIZE_RESTORED, TSize(r.Width(), r.Height()));
}

void TQSMPrintPreview::EvClose() {
    // The placement is kept for the next preview, and the window that waited takes the activation back
    // before this one goes.
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement needs length set first, and the placement is stored only when that call
    // succeeds.
    wp.length = sizeof wp;
    if (TQSMViewerApp* app = TQSMViewerApp::Get(); app && GetWindowPlacement(GetHandle(), &wp))
        app->SetPreviewPlacement(wp);
    if (HWND owner = ::GetWindow(GetHandle(), GW_OWNER)) ::EnableWindow(owner, TRUE);
    TFrameWindow::EvClose();
}

void TQSMPrintPreview::CmCancel() {
    // Posting WM_CLOSE sends Esc down the same path as the close box, so EvClose still stores the
    // placement and re-enables the owner.
    PostMessage(WM_CLOSE);
}

void TQSMPrintPreview::EvSize(UINT sizeType, const TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A minimised frame reports a zero size, and laying out to it would shrink the children.
    if (sizeType == SIZE_MINIMIZED) return;
    // The status line takes a fixed 20 pixel strip at the bottom and the client gets the rest,
    // never less than zero. A frame 600 high puts the status at y 580 and makes the client 580
    // high.
    const int statusHeight = Status ? 20 : 0;
    if (Status) ::MoveWindow(Status, 0, size.cy - statusHeight, size.cx, statusHeight, TRUE);
    if (Client && Client->GetHandle())
        Client->MoveWindow(0, 0, size.cx, std::max(0, size.cy - statusHeight), true);
}

bool TQSMPrintPreview::IdleAction(LONG idleCount) {
    // The status line is refreshed on every idle pass, and CmPrintPreview's wait loop calls this
    // directly as well.
    UpdateStatus();
    return TFrameWindow::IdleAction(idleCount);
}

void TQSMPrintPreview::UpdateStatus() {
    TScorePreviewControl* c = Client ? Client->GetControl() : nullptr;
    if (!c) return;
    // The fourth value comes from IsPrinterMarginShown and becomes the ", Justify Disabled"
    // suffix.
    int values[4] = {c->GetDisplayedPage(), c->GetZoomLevel(), c->GetZoomCount(),
                     c->IsPrinterMarginShown() ? 1 : 0};
    // LastValues starts at -1, so the first call always writes the text. After that, unchanged
    // values skip the formatting and SetWindowTextA.
    if (std::equal(values, values + 4, LastValues)) return;
    std::copy(values, values + 4, LastValues);
    StatusText = PreviewStatusText(values[0], values[1], values[2], values[3] != 0);
    if (Status) SetWindowTextA(Status, StatusText.c_str());
}

void TQSMPrintPreview::ShowPreviewMenu(POINT screen) {
    // The menu bar resource is loaded on each call and only its first submenu is shown. Destroying
    // the bar frees the popup with it.
    HMENU bar = LoadMenuA(ResourceInstance(this), "PrintPreviewMenu");
    if (!bar) return;
    HMENU popup = GetSubMenu(bar, 0);
    if (Client && Client->GetControl())
        CheckMenuItem(
            popup, CM_PREVIEW_MARGIN,
            MF_BYCOMMAND | (Client->GetControl()->IsPrintableAreaShown() ? MF_CHECKED : MF_UNCHECKED));
    // The frame owns the popup, so a chosen item arrives as a WM_COMMAND on the frame's response
    // table.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, GetHandle(), nullptr);
    DestroyMenu(bar);
}

void TQSMPrintPreview::CmMenu() {
    // A menu opened by command appears at the mouse pointer, wherever that is.
    POINT p;
    GetCursorPos(&p);
    ShowPreviewMenu(p);
}

LRESULT TQSMPrintPreview::EvAppCommand(WPARAM, LPARAM lp) {
    TScorePreviewControl* c = Client ? Client->GetControl() : nullptr;
    // The low twelve bits of the high word hold the command; the masked-off bits are not used.
    // Command 1 goes back a page, 2 goes forward and 7 goes to page 1. Returning 1 marks the
    // message handled, and anything else goes on to default processing.
    int cmd = static_cast<int>((HIWORD(lp)) & 0x0FFF);
    if (!c) return DefaultProcessing();
    switch (cmd) {
        case 1:
            c->PreviousPage();
            return 1;
        case 2:
            c->NextPage();
            return 1;
        case 7:
            c->GotoPage(1);
            return 1;
        default:
            return DefaultProcessing();
    }
}

// ---- the command ----

void TQSMPrintPreview::CmPrintPreview(TWindow* parent, int startIndex) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    TMusicScore* score = app ? app->GetScore() : nullptr;
    if (!score) return;
    // No default printer means no device context, and no preview is made.
    TPrintDC* dc = GetViewerPrinter().CreateDefaultPrintDC();
    if (!dc) {
        FormatMessageBox(parent, MB_OK | MB_ICONINFORMATION, "Print Error", "%s",
                         "There is no default printer.\n\nA printer must be installed before this operation "
                         "can be performed.");
        return;
    }
    // The preview borrows the score and runs a message loop of its own: nothing may replace the score or
    // close the main window until it has closed.
    TQSMViewerApp::TWork work;
    // The data is a local object that the client and the control point at. The function therefore
    // does not return while the preview window exists.
    TQSMPrintData data(dc, score, score);
    data.firstPage = 0;
    data.lastPage = 20000;
    data.StartNextPage();
    // The client is made without a parent; the frame's constructor takes it as its client window.
    auto* client = new TQSMPrintPreviewClient(nullptr, &data, startIndex);
    auto frame = std::make_unique<TQSMPrintPreview>(parent, "Print Preview", client);
    // A failed Create returns before the owner is disabled, so there is nothing to undo.
    if (!frame->Create()) return;
    HWND owner = parent ? parent->GetHandle() : nullptr;
    // Disabling the owner makes the preview act as a modal window for the main window.
    if (owner) ::EnableWindow(owner, FALSE);
    WINDOWPLACEMENT placement{};
    // A placement stored by an earlier EvClose brings back that size and place; otherwise the
    // frame opens at the system's default.
    if (app->GetPreviewPlacement(placement)) {
        // A preview closed while minimised opens again as a normal window.
        if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE)
            placement.showCmd = SW_SHOWNORMAL;
        SetWindowPlacement(frame->GetHandle(), &placement);
    } else {
        frame->Show(SW_SHOWNORMAL);
    }
    // The preview takes the keyboard, its page view first, however it was shown.
    ::SetActiveWindow(frame->GetHandle());
    client->GetControl()->SetFocus();
    // The main window waits until the preview is closed.
    while (frame->GetHandle() && ::IsWindow(frame->GetHandle())) {
        // When pumping reports false, the wait ends and a quit with code 0 is posted so the
        // application's own loop ends as well.
        if (!app->PumpWaitingMessages()) {
            PostQuitMessage(0);
            break;
        }
        // The pumped messages may have destroyed the frame, so it is checked again before idle
        // work and before WaitMessage sleeps until new input comes.
        if (frame->GetHandle() && ::IsWindow(frame->GetHandle())) {
            frame->IdleAction(0);
            WaitMessage();
        }
    }
    // EvClose has already re-enabled the owner when the window was closed normally. This also
    // covers a wait ended by a quit, and gives the owner the keyboard back.
    if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
    }
}
