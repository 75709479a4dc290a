// Printing from the command line and to a PDF file with the viewer open on a real desktop (QSM2View on the
// SDL backend under openbox; CTest runs these tests under Xvfb): starts that print and starts that hand
// their file to the open viewer, back to back, and the print dialog's "PDF file" printer asking where its
// file goes. Every wait is for an X event, a file the program writes or a program's end, never for a time.
// With QSM_DESKTOP_SHOT_DIR set the screens land there (docs/desktop/viewer_print_*.png are made so).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "platform/print/printers.h"
#include "platform/wm/backend.h"
#include "ui/tests/screen_text.h"
#include "viewer/tests/display_fixture.h"

namespace {

using qsm::viewer_test::kProgramTitle;

class PrintDisplayTest : public qsm::viewer_test::DisplayProcessTest {
protected:
    void SetUp() override {
        DisplayProcessTest::SetUp();
        if (IsSkipped()) return;
        // Programs find no CUPS tools: "PDF file" is the one printer. A PDF file is proposed in the home
        // folder, which has no documents folder.
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "/usr/bin:/bin";
        std::filesystem::create_directories(dir_ + "/no-programs");
        setenv("PATH", (dir_ + "/no-programs").c_str(), 1);
        const char* home = std::getenv("HOME");
        oldHome_ = home ? home : "";
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        watch_ = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch_, 0);
        ASSERT_GE(inotify_add_watch(watch_, dir_.c_str(), IN_MOVED_TO), 0);
    }
    void TearDown() override {
        if (watch_ >= 0) close(watch_);
        if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
        if (!oldHome_.empty()) setenv("HOME", oldHome_.c_str(), 1);
        DisplayProcessTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A score of a few bars with the title given.
    static std::string Score(const std::string& title) {
        std::string text = "!QuillStaveComposer(2.51)\n|SongInfo|Title:\"" + title +
                           "\"\n|AddStaff|Name:Tune\n|Clef|Type:Treble\n|TimeSig|Signature:4/4\n";
        for (int bar = 0; bar < 8; ++bar)
            text += "|Note|Dur:4th|Pos:" + std::to_string(bar % 5) +
                    "\n|Note|Dur:4th|Pos:2\n|Note|Dur:Half|Pos:0\n|Bar\n";
        return text;
    }
    // Waits until a file of that name takes its place in the test's folder (a PDF is written beside its
    // name and renamed to it once whole).
    bool WaitForFile(const std::string& name) {
        for (;;) {
            pollfd p[2] = {{watch_, POLLIN, 0}, {viewer_ > 0 ? OpenPidFd(viewer_) : -1, POLLIN, 0}};
            const int ready = poll(p, 2, kSafetyNetSeconds * 1000);
            if (p[1].fd >= 0) close(p[1].fd);
            if (ready <= 0 || p[1].revents != 0) return false;
            alignas(inotify_event) char buffer[4096];
            ssize_t n = read(watch_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    int Pages(const std::string& pdf) {
        std::string info;
        setenv("PATH", oldPath_.c_str(), 1);
        qsm::print::RunProgram({"pdfinfo", pdf}, &info);
        setenv("PATH", (dir_ + "/no-programs").c_str(), 1);
        size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    // Waits until the main window's title is the file's.
    static bool WaitForTitle(unsigned long frame, const std::string& name) {
        return WaitForXTitle(frame, [&](const std::string& t) { return t == name + kProgramTitle; });
    }
    // Waits until no window has that title.
    static bool WaitUntilGone(unsigned long w, const char* title) {
        return WaitForX(w, [&] { return XWindowNamed(title) == 0; });
    }
    // Waits until the question over the dialog (a window of the same title) is the active one and drawn.
    static unsigned long WaitForBox(unsigned long dialog) {
        unsigned long box = 0;
        if (!WaitForX(dialog, [&] {
                unsigned long active = ActiveXWindow();
                if (active == 0 || active == dialog || XWindowTitle(active) != "Print") return false;
                box = active;
                return true;
            }))
            return 0;
        return WaitDrawn(box) ? box : 0;
    }
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    std::string oldPath_, oldHome_;
    int watch_ = -1;
};

// With a viewer open, twenty starts that print and twenty that open a file, each begun as the one before
// ended: each print start prints by itself and says what it wrote, each other start hands its file to the
// viewer and says so, the viewer takes every file in order and stays open.
TEST_F(PrintDisplayTest, PrintStartsAndHandOversInARowLeaveTheViewerOpen) {
    const std::string quartet = QSM_TESTDATA_DIR "/layout/quartet.qsmtxt";
    unsigned long frame = StartViewer();
    ASSERT_NE(frame, 0u);
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        const std::string printed = dir_ + "/print" + n + ".qsmtxt";
        std::filesystem::copy_file(quartet, printed);
        const std::string shown = Write("show" + n + ".qsmtxt", Score("Shown " + n));
        const std::string told = dir_ + "/start" + n + ".txt";
        EXPECT_EQ(RunSecondInstance({"/xprint", printed}, told), 0);
        EXPECT_EQ(ToldIn(told), std::vector<std::string>{"QSM2View: wrote " + dir_ + "/print" + n + ".pdf"});
        EXPECT_EQ(RunSecondInstance({shown}, told), 1);
        EXPECT_EQ(ToldIn(told),
                  std::vector<std::string>{"QSM2View: the viewer already running took " + shown});
    }
    // The viewer took the files in order: the last one is shown. The recent views, newest first, hold each
    // file opened, by the viewer or by a start that printed it, none lost.
    EXPECT_TRUE(WaitForTitle(frame, "show20")) << XWindowTitle(frame);
    SaveShot("viewer_print_starts");
    std::vector<std::string> recent = RecentViews();
    ASSERT_EQ(recent.size(), 16u);
    for (size_t k = 0; k < recent.size(); ++k) {
        const int i = 20 - static_cast<int>(k / 2);
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_EQ(recent[k], dir_ + (k % 2 == 0 ? "/show" + n : "/print" + n) + ".qsmtxt");
    }
    for (int i = 1; i <= 20; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_EQ(Pages(dir_ + "/print" + n + ".pdf"), 1) << n;
    }
    // Still open, and it answers the desktop: closed through it, it ends as a closed viewer does.
    EXPECT_EQ(CloseViewer(frame), 0);
}

// Print (Ctrl+P) to the "PDF file" printer asks where the file goes: the score's whole title made safe in
// the proposed folder; a file of that name is replaced only when the user says so; the status bar says
// where the file went.
TEST_F(PrintDisplayTest, PrintingToAPdfFileAsksWhereItGoes) {
    const std::string score = Write("live.qsmtxt", Score("AC/DC: Live? *1*"));
    unsigned long frame = StartViewer({score});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "live"));
    const std::string name = "AC_DC: Live? *1*.pdf";
    const std::string pdf = dir_ + "/" + name;

    // The proposal, as it is.
    PressKey("p", true);
    unsigned long dialog = WaitForTitled("Print");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(WaitUntilActive(dialog) && WaitDrawn(dialog));
    SaveShot("viewer_print_pdf_file");
    PressKey("Return", false);
    ASSERT_TRUE(WaitForFile(name)) << "no PDF file was written (the viewer " << ProgramState() << ")";
    EXPECT_GE(Pages(pdf), 1);
    ASSERT_TRUE(WaitUntilGone(frame, "Print") && WaitUntilGone(frame, "Score Print") &&
                WaitUntilActive(frame));
    // The message bar says where the file went.
    const XBox b = XWindowBox(frame);
    const XBox status{b.x, b.Bottom() - 30, b.w * 2 / 3, 30};
    EXPECT_TRUE(WaitForX(frame, [&] { return XBoxShowsText(status, "PDF written: " + pdf); }))
        << "the message bar never said where the PDF went";
    SaveShot("viewer_print_written");
    const ino_t first = Inode(pdf);

    // Again: the question; No leaves the dialog open, which is then cancelled: the file is as it was.
    PressKey("p", true);
    dialog = WaitForTitled("Print");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(WaitUntilActive(dialog));
    PressKey("Return", false);
    unsigned long box = WaitForBox(dialog);
    ASSERT_NE(box, 0u);
    SaveShot("viewer_print_replace");
    PressKey("Return", false);  // No is the default
    ASSERT_TRUE(WaitUntilActive(dialog));
    // The dialog's Cancel button (the template's 203, 140, 50 x 14 of 260 x 160 dialog units).
    const XBox d = XWindowBox(dialog);
    ClickAt(d.x + d.w * 228 / 260, d.y + d.h * 147 / 160);
    ASSERT_TRUE(WaitUntilGone(frame, "Print") && WaitUntilActive(frame));
    EXPECT_EQ(Inode(pdf), first);

    // And once more: Yes, and a new file takes the name.
    PressKey("p", true);
    dialog = WaitForTitled("Print");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(WaitUntilActive(dialog));
    PressKey("Return", false);
    box = WaitForBox(dialog);
    ASSERT_NE(box, 0u);
    PressKey("y", false);
    ASSERT_TRUE(WaitForFile(name));
    EXPECT_NE(Inode(pdf), first);
    EXPECT_GE(Pages(pdf), 1);
    EXPECT_EQ(CloseViewer(frame), 0);
}

}  // namespace
