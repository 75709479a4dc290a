/*
 * Checks the viewer's main frame window from the outside: its menu, accelerators, toolbar and
 * status bar, the texts it shows, how it opens files, how it queues command lines sent by
 * WM_COPYDATA, and what it stores and restores between runs. Each test in FrameTest starts from
 * default options and a new app, then builds a frame around a TRecordingClient, which records each
 * call the frame makes into the client. Modal loops such as menus, file dialogs and message boxes
 * are driven by a hook set with SetModalHook; the hook posts keys or commands that end the loop,
 * and TearDown clears it. Messages are pumped after each step so that work the frame posts to
 * itself has run before a check.
 */
#include "viewer/frame.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/sys_info.h"
#include "platform/framework/dib.h"
#include "platform/registry/registry.h"
#include "platform/wm/backend.h"
#include "platform/wm/controls.h"
#include "platform/wm/file_dialog.h"
#include "platform/wm/surface.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "ui/status_hooks.h"
#include "viewer/app.h"
#include "viewer/options.h"
#include "viewer/tests/viewer_test_env.h"
#include "viewer/tool_glyphs.h"
#include "viewer/toolbar_list.h"

namespace {

using qsm::viewer_test::StoreTest;

// A client that records what the frame hands it.
class TRecordingClient : public TWindow, public TQSMFrameClient {
public:
    // A top-level window with no parent; the frame takes it as its client and calls the overrides
    // below on it.
    TRecordingClient() : TWindow(static_cast<TWindow*>(nullptr), "Client") {}
    // Keeps every forwarded command line in order, so a test can check both how many arrived and
    // in which order.
    void ProcessCmdLine(const char* cmdLine) override { CmdLines.emplace_back(cmdLine); }
    // Returning true tells the frame that the open succeeded; the path and the recent-list flag
    // are kept for the test.
    bool OpenFile(const char* path, int addToRecent) override {
        Opened.emplace_back(path);
        AddToRecent = addToRecent;
        return true;
    }
    void UpdatePlayPosition() override { ++Updates; }
    // A fixed bar number, so PlayTick must show "Bar 7" in the status bar.
    int GetPositionBar() override { return 7; }
    std::vector<std::string> CmdLines, Opened;
    // Stays -1 unless OpenFile was called.
    int AddToRecent = -1;
    int Updates = 0;
};

class FrameTest : public StoreTest {
protected:
    // The option globals are reset before the app is built, so changes made by an earlier test
    // cannot leak into this one.
    void SetUp() override {
        StoreTest::SetUp();
        SetDefaultOptions(ViewerOptions);
        SessionOptions = TSessionOptions{};
        app_ = std::make_unique<TQSMViewerApp>("QuillStave Composer Viewer");
    }
    void TearDown() override {
        // Cleared before the frame is destroyed, so a hook lambda whose captured locals have
        // already gone out of scope is never called during teardown.
        qsm::wm::SetModalHook(nullptr);
        // The frame goes before the app that holds it as its main window.
        DestroyFrame();
        app_.reset();
        StoreTest::TearDown();
    }
    TQSMViewerFrame* MakeFrame() {
        // The fixture deletes only frame_; client_ is given to the frame and is never deleted
        // here.
        client_ = new TRecordingClient;
        frame_ = new TQSMViewerFrame("QuillStave Composer Viewer", client_);
        // The frame must be visible for the visibility and pixel checks.
        frame_->Attr.Style |= WS_VISIBLE;
        app_->SetMainWindow(frame_);
        // EXPECT rather than ASSERT: a failed Create is reported, but the helper still returns the
        // frame.
        EXPECT_TRUE(frame_->Create());
        // Runs the messages queued during creation, such as layout, before any check.
        qsm::wm::PumpMessages();
        return frame_;
    }
    void DestroyFrame() {
        // Makes a second call harmless: tests that destroy the frame themselves still reach
        // TearDown, which calls this again.
        if (frame_ == nullptr) return;
        delete frame_;
        frame_ = nullptr;
        // Handles messages queued by the destruction before the next frame is made or the app is
        // reset.
        qsm::wm::PumpMessages();
    }
    std::unique_ptr<TQSMViewerApp> app_;
    TQSMViewerFrame* frame_ = nullptr;
    TRecordingClient* client_ = nullptr;
};

TEST_F(FrameTest, BuildsToolbarStatusBarMenuAndKeys) {
    MakeFrame();
    char name[64] = "";
    GetClassNameA(frame_->GetHandle(), name, sizeof(name));
    EXPECT_STREQ(name, "TQSMViewerFrame");
    // The frame is found by its class name alone, with no title.
    EXPECT_EQ(FindWindowA("TQSMViewerFrame", nullptr), frame_->GetHandle());

    HMENU menu = GetMenu(frame_->GetHandle());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    char text[64] = "";
    // Command 110 is the Open item and 20304 the Toolbars item; both are looked up by command, not
    // by position.
    GetMenuStringA(menu, 110, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Open...\tCtrl+O");
    GetMenuStringA(menu, 20304, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Toolbars...");
    ASSERT_NE(frame_->Attr.AccelTable, nullptr);
    // With a null buffer, CopyAcceleratorTableA returns the number of entries in the table.
    EXPECT_EQ(CopyAcceleratorTableA(frame_->Attr.AccelTable, nullptr, 0), 23);

    // Without editors the toolbar has no editor buttons: 8 buttons and 3 separators.
    TToolbar* tools = frame_->GetToolsBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_STREQ(tools->GetTitle(), "Tools");
    // The masks are compared as whole values; only the high byte of Placement is checked.
    EXPECT_EQ(tools->DockMask, 0xf000);
    EXPECT_EQ(tools->Placement & 0xff00, 0x2800);
    // Default SessionOptions install no editor, so the frame never adds the editor button.
    EXPECT_EQ(tools->GadgetWithId(CM_QSM_SENDTOEDITOR1), nullptr);
    for (int id : {110, 111, 114, 113, 118, 119, 122, 54})
        EXPECT_NE(tools->GadgetWithId(id), nullptr) << id;

    TQSMViewerStatus* status = frame_->GetStatusBar();
    ASSERT_NE(status, nullptr);
    for (int id : {IDG_PLAYTIME, IDG_BAR, IDG_TRANSPOSE, IDG_SPEED, IDG_WARNINGS})
        EXPECT_NE(status->GadgetWithId(id), nullptr) << id;
    // The status bar is outermost at the bottom.
    EXPECT_EQ(frame_->GetDecorations(TDecoratedFrame::Bottom).front(), status);
}

TEST_F(FrameTest, TheToolbarStartsARowInAnEightPointFontAndHasNoContextMenu) {
    MakeFrame();
    TToolbar* tools = frame_->GetToolsBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->StartsRow, 1);
    // The screen DC supplies the DPI. At 96 dpi, 8 points becomes MulDiv(8, 96, 72) = 11, so
    // lfHeight is -11, a character height.
    TCreatedDC screen("DISPLAY");
    LOGFONTA font{};
    GetObjectA(tools->GetFont(), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
    EXPECT_EQ(ContextMenuId, 0);
    int menus = 0;
    // Counts every modal loop that starts; a context menu would start one.
    qsm::wm::SetModalHook([&](HWND) { ++menus; });
    // A full right click at client point (6, 6), sent synchronously.
    SendMessageA(tools->GetHandle(), WM_RBUTTONDOWN, 0, MAKELPARAM(6, 6));
    SendMessageA(tools->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(6, 6));
    qsm::wm::PumpMessages();
    EXPECT_EQ(menus, 0);
    // The right click must not hide the toolbar either.
    EXPECT_FALSE(tools->Placement & tpHidden);
    EXPECT_TRUE(IsWindowVisible(tools->GetHandle()));
}

TEST_F(FrameTest, EditorButtonsOnlyWhenInstalledAndEnabledOnlyWithAFile) {
    // Set before MakeFrame, because the buttons are chosen when the frame builds its toolbar.
    SessionOptions.Editor1Installed = 1;
    SessionOptions.Editor2Installed = 1;
    MakeFrame();
    EXPECT_NE(frame_->GetToolsBar()->GadgetWithId(CM_QSM_SENDTOEDITOR1), nullptr);
    EXPECT_NE(frame_->GetToolsBar()->GadgetWithId(CM_QSM_SENDTOEDITOR2), nullptr);
    // The blank score has no path: both commands are off.
    TCommandEnabler one(CM_QSM_SENDTOEDITOR1), two(CM_QSM_SENDTOEDITOR2);
    // The enable handlers are called directly instead of waiting for idle command enabling.
    frame_->CeSendToEditor1(one);
    frame_->CeSendToEditor2(two);
    EXPECT_FALSE(one.GetEnabled());
    EXPECT_FALSE(two.GetEnabled());
}

// A command's hint shows in the message bar while its menu item is selected.
TEST_F(FrameTest, TheHelpCommandsHintOpensHelpContents) {
    MakeFrame();
    // Command 50 gives the hint; -1 selects no command and clears the hint.
    frame_->SetHintCommand(50);
    EXPECT_EQ(frame_->GetStatusBar()->GetHintText(), "Open help contents");
    frame_->SetHintCommand(-1);
    EXPECT_EQ(frame_->GetStatusBar()->GetHintText(), "");
}

// The status texts show in the frame's message bar: the toolbar's drag hint while it is dragged by its
// gripper, the text below it again once it is dropped.
TEST_F(FrameTest, TheToolbarsDragHintShowsInTheMessageBarWhileItIsDragged) {
    // Routes SysInfo's status text to the frame's message bar; the sinks are removed again at the
    // end of the test because they outlive it.
    qsm::InstallStatusAndCursorHooks();
    MakeFrame();
    // Makes sure a base text exists to come back to, whatever earlier tests left on the status
    // stack.
    if (SysInfo.GetStatusDepth() == 0) SysInfo.PushStatus("Ready", false);
    SysInfo.ShowStatus(true);
    const std::string base = SysInfo.GetStatusText();
    TQSMViewerStatus* status = frame_->GetStatusBar();
    EXPECT_EQ(status->GetText(), base);
    TRect r = frame_->GetToolsBar()->GetWindowRect();
    qsm::wm::InputMouseMove(r.left + 4, r.top + r.Height() / 2);  // on the gripper
    qsm::wm::InputMouseButton(0, true);
    qsm::wm::PumpMessages();
    // Moves far from the press point while the button is still down, so the toolbar is being
    // dragged.
    qsm::wm::InputMouseMove(r.left + 40, r.top + 200);
    qsm::wm::PumpMessages();
    EXPECT_EQ(status->GetText(),
              "Drag the toolbar to an edge of the window to dock it there; hold Ctrl to keep it floating");
    // The release drops the toolbar, and the drag hint gives way to the base text.
    qsm::wm::InputMouseButton(0, false);
    qsm::wm::PumpMessages();
    EXPECT_EQ(status->GetText(), base);
    qsm::SetStatusTextSink(nullptr);
    qsm::SetCursorHooks({});
}

TEST_F(FrameTest, StatusTexts) {
    // Zero transposition shows nothing; otherwise the sign, a space and the size, e.g. -5 gives "-
    // 5".
    EXPECT_EQ(TQSMViewerFrame::TranspositionText(0), "");
    EXPECT_EQ(TQSMViewerFrame::TranspositionText(-5), "- 5");
    EXPECT_EQ(TQSMViewerFrame::TranspositionText(12), "+ 12");
    // Speed is in percent: 100 shows nothing, 120 gives "1.2x", and 45 shows with one decimal as
    // "0.5x".
    EXPECT_EQ(TQSMViewerFrame::SpeedText(100), "");
    EXPECT_EQ(TQSMViewerFrame::SpeedText(120), "1.2x");
    EXPECT_EQ(TQSMViewerFrame::SpeedText(45), "0.5x");

    MakeFrame();
    TQSMViewerStatus* status = frame_->GetStatusBar();
    // From the default speed, one CmFaster step shows as "1.2x", as the check below expects.
    app_->CmFaster();
    app_->SetTranspose(-3);
    EXPECT_STREQ(status->GetGadgetText(IDG_SPEED), "1.2x");
    EXPECT_STREQ(status->GetGadgetText(IDG_TRANSPOSE), "- 3");
    // One tick asks the client for its bar (7) and for a single position update.
    frame_->PlayTick();
    EXPECT_STREQ(status->GetGadgetText(IDG_BAR), "Bar 7");
    EXPECT_STREQ(status->GetGadgetText(IDG_PLAYTIME),
                 (std::string("0:00 / ") + app_->GetTotalPlayText()).c_str());
    EXPECT_EQ(client_->Updates, 1);
    // The frame's play length is the player's length plus 600 ms.
    EXPECT_EQ(frame_->GetPlayLength(), app_->GetScorePlayer().GetPlayLengthMs() + 600);

    // The time pane is as wide as a song of hours needs: the whole text fits inside it.
    auto fits = [&](const char* text) {
        status->SetGadgetText(IDG_PLAYTIME, text);
        TGadget* pane = status->GadgetWithId(IDG_PLAYTIME);
        TRect inner;
        pane->GetInnerRect(inner);
        TCreatedDC dc("DISPLAY");
        HGDIOBJ old = ::SelectObject(dc, status->GetFont());
        SIZE extent{};
        ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
        ::SelectObject(dc, old);
        return extent.cx <= inner.Width() - 4;
    };
    EXPECT_TRUE(fits("1:05:03 / 4:26:40"));
    EXPECT_TRUE(fits("12:05:03 / 14:26:40"));
    EXPECT_TRUE(fits("59:59 / 59:59"));
}

// The colour of the main window's pixel under a point of a child's client area.
uint32_t PixelAt(HWND top, HWND child, POINT p) {
    // The point goes from the child's client area to screen coordinates, then becomes an offset
    // from the top-level window's corner.
    ClientToScreen(child, &p);
    RECT wr{};
    GetWindowRect(top, &wr);
    cairo_surface_t* s = qsm::wm::TopLevelSurface(top);
    // Flushed so that drawing still pending is in the surface's memory before it is read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // Reads one 32-bit pixel: the row is (y - window top) times the stride, the column is x -
    // window left; the mask drops the top byte.
    return reinterpret_cast<const uint32_t*>(data + (p.y - wr.top) * stride)[p.x - wr.left] & 0xFFFFFF;
}

TEST_F(FrameTest, LoadWarningsShowInRedOnYellowAndKeysReachTheCommands) {
    MakeFrame();
    TQSMViewerStatus* status = frame_->GetStatusBar();
    TGadget* warnings = status->GadgetWithId(IDG_WARNINGS);
    TRect r = warnings->GetBounds();
    // Three pixels inside the pane's corner keeps the sample off its border.
    POINT corner{r.left + 3, r.top + 3};
    qsm::wm::PumpMessages();
    // Before any warning, the pane shows the normal button-face colour.
    EXPECT_EQ(PixelAt(frame_->GetHandle(), status->GetHandle(), corner),
              GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    app_->GetBlankScore()->GetStaff(0)->Device = 1;  // a second MIDI port: one warning at least
    app_->BuildLoadWarnings();
    ASSERT_FALSE(app_->GetLoadWarnings().empty());
    // The pane's text is the app's warnings text.
    EXPECT_STREQ(status->GetGadgetText(IDG_WARNINGS), app_->GetWarningsText().c_str());
    qsm::wm::PumpMessages();
    EXPECT_EQ(PixelAt(frame_->GetHandle(), status->GetHandle(), corner), 0xFFFF00u);

    // A click on the pane shows the warnings as a menu at the click; elsewhere on the bar it shows nothing.
    // Choosing a warning shows it in the message dialog.
    int menus = 0;
    bool choose = false;
    std::vector<std::string> dialogs;
    // A popup menu has no caption and a message dialog does; that is how the hook tells them
    // apart.
    qsm::wm::SetModalHook([&](HWND modal) {
        char caption[64] = "";
        GetWindowTextA(modal, caption, sizeof caption);
        if (caption[0] != '\0') {
            dialogs.emplace_back(caption);
            PostMessageA(modal, WM_COMMAND, IDOK, 0);
            return;
        }
        ++menus;
        // Down then Return chooses the first warning, which opens the message dialog; Escape alone
        // closes the menu with no choice.
        if (choose) PostMessageA(modal, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(modal, WM_KEYDOWN, choose ? VK_RETURN : VK_ESCAPE, 0);
    });
    TPoint inPane = r.TopLeft().OffsetBy(4, 4);
    status->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inPane.x, inPane.y));
    // Point (2, 4) lies outside the pane, so this click must not open a second menu.
    status->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 4));
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(dialogs.empty());
    choose = true;
    // A right click on the pane opens the same menu.
    status->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(inPane.x, inPane.y));
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(dialogs.size(), 1u);
    qsm::wm::SetModalHook(nullptr);

    // 'r' toggles repeat play through the accelerator table.
    SessionOptions.RepeatPlay = 0;
    // The key reaches the frame's accelerator table only while the frame has focus.
    SetFocus(frame_->GetHandle());
    qsm::wm::PressKey('R', 'r');
    qsm::wm::PumpMessages();
    EXPECT_EQ(SessionOptions.RepeatPlay, 1);
}

TEST_F(FrameTest, StatusBarToggleIsRememberedAndRestored) {
    MakeFrame();
    EXPECT_TRUE(frame_->GetStatusBar()->IsWindowVisible());
    // Each IDW_STATUSBAR command flips the bar; the state is stored under Options/ShowStatusBar.
    frame_->SendMessage(WM_COMMAND, IDW_STATUSBAR, 0);
    EXPECT_FALSE(frame_->GetStatusBar()->IsWindowVisible());
    // The default given to ReadInt is the opposite of the expected value, so a pass proves the
    // value was written.
    EXPECT_EQ(SysInfo.ReadInt("Options", "ShowStatusBar", 1), 0);
    DestroyFrame();
    // The new frame reads the stored setting and starts with the bar hidden.
    MakeFrame();
    EXPECT_FALSE(frame_->GetStatusBar()->IsWindowVisible());
    frame_->SendMessage(WM_COMMAND, IDW_STATUSBAR, 0);
    EXPECT_EQ(SysInfo.ReadInt("Options", "ShowStatusBar", 0), 1);
}

TEST_F(FrameTest, DroppedFilesOpenOnlyTheFirst) {
    MakeFrame();
    // All fields are set to 1, so a reset to 0 before the open shows in the checks.
    OpenRequest = TOpenRequest{1, 1, 1};
    ViewerOptions.AutoPlay = 0;
    // Two files are dropped at client point (50, 50); only the first is handed to the client.
    qsm::wm::InputDropFiles(frame_->GetHandle(), POINT{50, 50}, {"/tmp/one.qsm", "/tmp/two.mid"});
    qsm::wm::PumpMessages();
    ASSERT_EQ(client_->Opened.size(), 1u);
    EXPECT_EQ(client_->Opened[0], "/tmp/one.qsm");
    EXPECT_EQ(client_->AddToRecent, 1);
    // The open request was reset before the open.
    EXPECT_EQ(OpenRequest.PlayAfterOpen, 0);
    EXPECT_EQ(OpenRequest.CloseAfterPlay, 0);
    EXPECT_EQ(OpenRequest.FromCache, 0);
}

TEST_F(FrameTest, TheOpenCommandOpensTheChosenFile) {
    std::string song = dir_ + "/Chosen Song.qsm";
    // The chosen path names a file that exists.
    std::ofstream(song) << "x";
    MakeFrame();
    OpenRequest = TOpenRequest{1, 1, 1};
    ViewerOptions.AutoPlay = 1;
    bool cancel = true;
    qsm::wm::SetModalHook([&](HWND dlg) {
        // edt1 is the file-name edit box of the common file dialog; the hook types the path and
        // then presses OK or Cancel.
        SetDlgItemTextA(dlg, edt1, song.c_str());
        PostMessageA(dlg, WM_COMMAND, cancel ? IDCANCEL : IDOK, 0);
    });
    frame_->SendMessage(WM_COMMAND, CM_QSM_FILEOPEN, 0);
    EXPECT_TRUE(client_->Opened.empty());
    EXPECT_EQ(OpenRequest.FromCache, 1);  // Cancel touches nothing
    cancel = false;
    frame_->SendMessage(WM_COMMAND, CM_QSM_FILEOPEN, 0);
    ASSERT_EQ(client_->Opened.size(), 1u);
    EXPECT_EQ(client_->Opened[0], song);
    EXPECT_EQ(client_->AddToRecent, 1);
    // With AutoPlay on, the reset request asks for play after the open.
    EXPECT_EQ(OpenRequest.PlayAfterOpen, 1);  // from AutoPlay
    EXPECT_EQ(OpenRequest.FromCache, 0);
}

TEST_F(FrameTest, CopyDataIsAnsweredAtOnceAndGoesToTheClientOnceNoDialogIsOpen) {
    MakeFrame();
    std::string line = "/play \"/tmp/a b.qsm\"";
    // cbData counts the bytes without a terminating zero; the frame must not rely on one.
    COPYDATASTRUCT cds{0, static_cast<DWORD>(line.size()), line.data()};
    frame_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    // The frame copies the line and answers; the client receives it later from the message loop.
    EXPECT_TRUE(client_->CmdLines.empty());  // from the message loop, not while the sender waits
    qsm::wm::PumpMessages();
    ASSERT_EQ(client_->CmdLines.size(), 1u);
    EXPECT_EQ(client_->CmdLines[0], line);

    // Bytes past cbData are not read; an oversized block is refused.
    char block[8] = {'/', 'p', 'l', 'a', 'y', 'X', 'X', 'X'};
    // Only the first 5 bytes count, so the client receives "/play" and never "X".
    COPYDATASTRUCT cut{0, 5, block};
    frame_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cut));
    // One byte over the limit: this block is dropped, and the pump delivers only the cut line.
    std::string huge(TQSMViewerFrame::kMaxCopyData + 1, 'a');
    COPYDATASTRUCT big{0, static_cast<DWORD>(huge.size()), huge.data()};
    frame_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&big));
    qsm::wm::PumpMessages();
    ASSERT_EQ(client_->CmdLines.size(), 2u);
    EXPECT_EQ(client_->CmdLines[1], "/play");

    // With the toolbar list open, and a message box over it, the request is answered without a box of its
    // own and waits; it is processed once the dialog has closed.
    std::vector<std::string> modals;
    size_t whileOpen = 0;
    qsm::wm::SetModalHook([&](HWND modal) {
        char caption[64] = "";
        GetWindowTextA(modal, caption, sizeof(caption));
        modals.push_back(caption);
        if (std::string(caption) == "Toolbar List") {
            // MessageBoxA runs its own modal loop, so the hook is entered again for "Box" and
            // sends the cut line before the full line below is sent.
            MessageBoxA(modal, "Over the dialog", "Box", MB_OK);
            frame_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
            qsm::wm::PumpMessages();
            // Still 2 here, which shows that neither line sent while the dialogs were open has
            // been delivered yet.
            whileOpen = client_->CmdLines.size();
            PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
        } else if (std::string(caption) == "Box") {
            frame_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cut));
            PostMessageA(modal, WM_COMMAND, IDOK, 0);
        }
    });
    frame_->SendMessage(WM_COMMAND, CM_TOOLBAR_LIST, 0);
    EXPECT_EQ(modals, (std::vector<std::string>{"Toolbar List", "Box"}));
    EXPECT_EQ(whileOpen, 2u);
    qsm::wm::PumpMessages();
    // Lines queued during the dialogs arrive in the order they were sent: the cut one first, then
    // the full one.
    ASSERT_EQ(client_->CmdLines.size(), 4u);
    EXPECT_EQ(client_->CmdLines[2], "/play");
    EXPECT_EQ(client_->CmdLines[3], line);
}

TEST_F(FrameTest, PlacementIsSavedAndRestoredUnlessOffScreen) {
    MakeFrame();
    // False because the store holds no placement yet.
    EXPECT_FALSE(frame_->RestorePlacement());  // nothing stored
    WINDOWPLACEMENT wp{};
    // 44 is the size of WINDOWPLACEMENT.
    wp.length = 44;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT{40, 30, 540, 430};
    TQSMViewerFrame::SavePlacement(wp);
    // The normal rectangle is stored as x1, y1, x2, y2 under Placement.
    EXPECT_EQ(SysInfo.ReadInt("Placement", "x2", 0), 540);
    ASSERT_TRUE(frame_->RestorePlacement());
    RECT r{};
    GetWindowRect(frame_->GetHandle(), &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 540);
    EXPECT_EQ(r.bottom, 430);

    // A left edge beyond the screen width less two icons is ignored.
    int cx = GetSystemMetrics(SM_CXSCREEN);
    // One pixel past the limit; for example, with a 1920-pixel screen and 32-pixel icons the left
    // edge is 1857 and the limit is 1856.
    wp.rcNormalPosition = RECT{cx - 2 * GetSystemMetrics(SM_CXICON) + 1, 30, cx + 400, 430};
    TQSMViewerFrame::SavePlacement(wp);
    EXPECT_FALSE(frame_->RestorePlacement());
    GetWindowRect(frame_->GetHandle(), &r);
    // The refused placement leaves the window where the previous restore put it.
    EXPECT_EQ(r.left, 40);

    // Closing with RecallSizePos stores the window's placement; closed while minimized, the state it
    // restores to.
    ViewerOptions.RecallSizePos = 1;
    // A value the close must overwrite, so reading 40 proves that it wrote.
    SysInfo.WriteInt("Placement", "x1", -99);
    // Minimized first: the stored rectangle and showCmd must be the normal ones.
    ShowWindow(frame_->GetHandle(), SW_MINIMIZE);
    frame_->SendMessage(WM_CLOSE);
    qsm::wm::PumpMessages();
    EXPECT_EQ(SysInfo.ReadInt("Placement", "x1", -99), 40);
    EXPECT_EQ(SysInfo.ReadInt("Placement", "y2", 0), 430);
    EXPECT_EQ(SysInfo.ReadInt("Placement", "showCmd", 0), SW_SHOWNORMAL);
}

TEST_F(FrameTest, TheToolbarKeepsItsSideAcrossARestart) {
    MakeFrame();
    TToolbar* tools = frame_->GetToolsBar();
    // Moves the toolbar to the left side and keeps its current tpNewLook bit.
    tools->ShowToolbar(static_cast<uint16_t>(tpLeft | 0x0100 | (tools->Placement & tpNewLook)), 1);
    qsm::wm::PumpMessages();
    ASSERT_EQ(tools->Placement & tpSideMask, tpLeft);
    DestroyFrame();
    // Destroying the frame empties the global toolbar list, so the next frame builds its toolbar
    // again from what was stored.
    EXPECT_TRUE(TToolbar::Toolbars().empty());
    MakeFrame();
    EXPECT_EQ(frame_->GetToolsBar()->Placement & tpSideMask, tpLeft);
    // The station must match the restored side.
    EXPECT_EQ(frame_->GetToolsBar()->Station, TToolbar::StationOfSide(tpLeft));
}

TEST_F(FrameTest, AClosingThatChangesNothingWritesNothing) {
    ViewerOptions.RecallSizePos = 1;
    const std::string store = std::string(qsm::RegistryFolder()) + "/HKCU.reg";
    // The file's inode and nanosecond modification time; a write replaces the file, so either one
    // changes. A missing file gives a zero pair.
    auto stamp = [&store] {
        struct stat st {};
        return stat(store.c_str(), &st) == 0 ? std::make_pair(st.st_ino, st.st_mtim.tv_nsec)
                                             : std::make_pair(ino_t{}, 0L);
    };
    // The first close may store toolbars and placement; only the second close, with nothing
    // changed, is compared.
    for (int run = 0; run < 2; ++run) {
        MakeFrame();
        const auto before = stamp();
        frame_->SendMessage(WM_CLOSE);
        qsm::wm::PumpMessages();
        DestroyFrame();
        // The first close stores the toolbars and the placement; closing again as they were writes nothing
        // (a write replaces the file).
        if (run == 1) {
            EXPECT_EQ(stamp(), before);
        }
    }
}

TEST_F(FrameTest, ToolbarListShowsAndHidesOnlyOnOk) {
    MakeFrame();
    TToolbar* tools = frame_->GetToolsBar();
    ASSERT_EQ(tools->Placement & tpHidden, 0);
    int rowsSeen = -1, selectedSeen = -1;
    bool ok = false;
    qsm::wm::SetModalHook([&](HWND modal) {
        // 101 is the dialog's list box. A selected row is a shown toolbar; clearing row 0 asks for
        // it to be hidden.
        HWND list = GetDlgItem(modal, 101);
        rowsSeen = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        selectedSeen = static_cast<int>(SendMessageA(list, LB_GETSEL, 0, 0));
        SendMessageA(list, LB_SETSEL, FALSE, 0);
        PostMessageA(modal, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    frame_->SendMessage(WM_COMMAND, CM_TOOLBAR_LIST, 0);
    // One row, for the only toolbar.
    EXPECT_EQ(rowsSeen, 1);
    EXPECT_GT(selectedSeen, 0);
    // With Cancel, the cleared selection has no effect.
    EXPECT_EQ(tools->Placement & tpHidden, 0);  // Cancel changes nothing
    ok = true;
    frame_->SendMessage(WM_COMMAND, CM_TOOLBAR_LIST, 0);
    EXPECT_NE(tools->Placement & tpHidden, 0);
}

TEST(ToolGlyphTest, CharactersAndBitmaps) {
    // Commands map to glyph characters; 124 maps to 0, meaning it has no character.
    EXPECT_EQ(TQSMViewToolbarBtn::CommandToGlyphChar(110), 'L');
    EXPECT_EQ(TQSMViewToolbarBtn::CommandToGlyphChar(133), '<');
    EXPECT_EQ(TQSMViewToolbarBtn::CommandToGlyphChar(209), 'Z');
    EXPECT_EQ(TQSMViewToolbarBtn::CommandToGlyphChar(124), 0);
    // Without the symbol font every tool button has its bitmap.
    for (int id : {54,  110, 111, 113, 114, 116, 117, 118, 119, 120,
                   121, 122, 123, 125, 128, 129, 132, 133, 134, 136}) {
        // The caller owns the returned bitmap; the unique_ptr frees it.
        std::unique_ptr<TDib> dib(TQSMViewToolbarBtn::GetGlyph(MAKEINTRESOURCEA(id)));
        ASSERT_NE(dib, nullptr);
        EXPECT_TRUE(dib->IsOK()) << id;
        // Every tool bitmap is 16 pixels wide.
        EXPECT_EQ(dib->Width(), 16);
    }
}

}  // namespace
