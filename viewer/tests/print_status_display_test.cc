// The status text and the wait cursor of a print job on a real desktop: the viewer's main window in this
// process on the SDL backend under openbox (CTest runs it under Xvfb) prints a score; while its first page
// prints, the X server shows "Printing Page 1" in the message bar and the wait cursor over the window. The
// job is looked at from inside: the status object's text goes through the program's own status hook and
// then, at that page, to the check, which waits for the X server to show it while the job stands still.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/print/printers.h"
#include "ui/status_hooks.h"
#include "ui/tests/screen_text.h"
#include "viewer/app.h"
#include "viewer/client.h"
#include "viewer/frame.h"
#include "viewer/tests/in_process_desktop.h"
#include "viewer/tests/print_test_util.h"

namespace {

constexpr UINT kCmPrintDirect = 199;

// What the check saw while the first page printed.
struct TPageOne {
    unsigned long frame = 0;  // the main window's X window
    bool seen = false;        // the status text came
    bool shown = false;       // the X server showed it in the message bar
    bool waitCursor = false;  // and the wait cursor over the window
    XCursorWatch* cursor = nullptr;
} g_pageOne;

XBox StatusStrip(unsigned long frame) {
    XBox b = XWindowBox(frame);
    return XBox{b.x, b.Bottom() - 30, b.w / 2, 30};
}

void WatchStatus(const char* text, bool repaint) {
    qsm::ShowStatusInMainWindow(text, repaint);
    if (g_pageOne.seen || text == nullptr || std::string(text) != "Printing Page 1") return;
    g_pageOne.seen = true;
    g_pageOne.shown = WaitForX(g_pageOne.frame,
                               [] { return XBoxShowsText(StatusStrip(g_pageOne.frame), "Printing Page 1"); });
    // The request for the wait cursor went to the X server before the text: it shows it in turn.
    XCursorPicture shown = g_pageOne.cursor->Now();
    while (shown.read && !XCursorIsWait(shown))
        shown = g_pageOne.cursor->Next();
    g_pageOne.waitCursor = XCursorIsWait(shown);
}

using qsm::viewertest::RunUntil;

class PrintStatusOnADesktop : public qsm::viewertest::ViewerInProcessOnADesktop {
protected:
    void SetUp() override {
        ViewerInProcessOnADesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The job goes to the PDF printer, chosen before.
        SysInfo.WriteString("Printer", "Device", qsm::print::kPdfPrinterName);
    }
};

TEST_F(PrintStatusOnADesktop, PrintingPage1ShowsInTheMessageBarWithTheWaitCursorWhileThePagePrints) {
    const std::string score = dir_ + "/long.qsmtxt";
    std::ofstream(score) << qsm::printtest::LongScoreText(1, 120);
    app_ = std::make_unique<TQSMViewerApp>("QuillStave Composer Viewer");
    app_->InitInstance();
    auto* frame = dynamic_cast<TQSMViewerFrame*>(app_->GetMainWindow());
    ASSERT_NE(frame, nullptr);
    auto* client = dynamic_cast<TQSMViewerClient*>(frame->GetClientWindow());
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->OpenFile(score.c_str(), 0));
    bool ready = RunUntil(*app_, frame->GetHandle(), [] {
        g_pageOne.frame = XWindowNamed("long - QuillStave Composer Viewer");
        return g_pageOne.frame != 0 && XBoxShowsText(StatusStrip(g_pageOne.frame), "Ready");
    });
    ASSERT_TRUE(ready);
    // The pointer rests over the score, away from where the print window comes.
    XBox box = XWindowBox(g_pageOne.frame);
    MovePointer(box.x + 40, box.y + box.h / 2);

    XCursorWatch cursor;
    g_pageOne.cursor = &cursor;
    qsm::SetStatusTextSink(WatchStatus);
    SendMessageA(frame->GetHandle(), WM_COMMAND, kCmPrintDirect, 0);
    qsm::SetStatusTextSink(qsm::ShowStatusInMainWindow);
    g_pageOne.cursor = nullptr;
    EXPECT_TRUE(g_pageOne.seen);
    EXPECT_TRUE(g_pageOne.shown) << "the message bar never showed \"Printing Page 1\"";
    EXPECT_TRUE(g_pageOne.waitCursor);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/long.pdf"));
    // After the job the base text is back.
    EXPECT_TRUE(
        WaitForX(g_pageOne.frame, [] { return XBoxShowsText(StatusStrip(g_pageOne.frame), "Ready"); }));
}

}  // namespace
