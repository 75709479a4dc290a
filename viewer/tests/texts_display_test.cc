// The viewer on a real desktop (QSM2View on the SDL backend under openbox; CTest runs it under Xvfb) with
// the names, paths and messages a Linux user meets: names in UTF-8 shown as the system spells them (the
// title the window manager reads, the recent views), a long path, an error box that says why and is wide
// enough for its caption, the main window's close request while a dialog is open, a settings folder that
// cannot be written and a web link with no browser. Every wait is for an X event or the program's end, never
// for a time. With QSM_DESKTOP_SHOT_DIR set the screens land there (docs/desktop/viewer_utf8_*.png and
// viewer_error_*.png are made so).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "platform/gdi/gdi.h"
#include "viewer/tests/display_fixture.h"

namespace {

using qsm::viewer_test::kProgramTitle;

class TextsDisplayTest : public qsm::viewer_test::DisplayProcessTest {
protected:
    // Copies a file of the test data to `path` (its folders made); the path.
    static std::string CopyTo(const std::string& testdata, const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(std::string(QSM_TESTDATA_DIR) + "/" + testdata, path);
        return path;
    }
    static bool WaitForTitle(unsigned long frame, const std::string& name) {
        return WaitForXTitle(frame, [&](const std::string& t) { return t == name + kProgramTitle; });
    }
    // A folder below the test's own whose path is at least `length` characters long.
    std::string DeepFolder(size_t length, char letter) const {
        std::string folder = dir_;
        while (folder.size() < length)
            folder += "/" + std::string(60, letter);
        std::filesystem::create_directories(folder);
        return folder;
    }
    // The width a title bar of openbox needs for a caption: the text in its face (bold "sans" of 8 points)
    // beside an icon and three buttons.
    static int TitleBarNeeds(const char* caption) {
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, caption, static_cast<int>(std::strlen(caption)), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return size.cx + 4 * 18;
    }
    std::string StandardError() const {
        std::ifstream in(dir_ + "/viewer-stderr.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// A MIDI file without a title named in UTF-8 (accents and ideographs), opened from the command line, and a
// text score in a UTF-8 folder typed into the Open dialog: the window manager reads each name as it is
// spelled (_NET_WM_NAME in UTF-8, converted once), and the Welcome dialog lists them as recent views, with a
// name that is no UTF-8 handed over by a second start.
TEST_F(TextsDisplayTest, AUtf8NameShowsAsTheSystemSpellsIt) {
    SysInfo.WriteInt("Options", "OpenGrp", 1);
    const std::string first =
        CopyTo("../fuzz/corpus/smf_reader/format0.mid", dir_ + "/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mid");
    const std::string second =
        CopyTo("layout/piano.qsmtxt", dir_ +
                                          "/\xC3\x9Cn\xC3\xAF \xE9\x9F\xB3\xE6\xA5\xBD/"
                                          "\xC3\x96lfeld \xE6\xAD\x8C.qsmtxt");
    unsigned long frame = StartViewer({first});
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    EXPECT_TRUE(WaitForTitle(frame, "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC")) << XWindowTitle(frame);
    // A name that is no UTF-8 (bytes of Latin-1) opens too, and shows a replacement character.
    const std::string latin1 = CopyTo("layout/quartet.qsmtxt", dir_ + "/caf\xE9.qsmtxt");
    EXPECT_EQ(RunSecondInstance({latin1}), 1);
    EXPECT_TRUE(WaitForTitle(frame, "caf\xEF\xBF\xBD")) << XWindowTitle(frame);
    ASSERT_TRUE(WaitUntilActive(frame));

    PressKey("o", true);
    unsigned long dialog = WaitForXWindow([](const std::string& title) { return title == "Open"; });
    ASSERT_NE(dialog, 0u) << "no Open dialog";
    ASSERT_TRUE(WaitUntilActive(dialog));
    TypeText(second);
    PressKey("Return", false);
    EXPECT_TRUE(WaitForTitle(frame, "\xC3\x96lfeld \xE6\xAD\x8C")) << XWindowTitle(frame);
    ASSERT_TRUE(WaitUntilActive(frame));

    // The Welcome dialog's recent views, each name over its folder.
    PressKey("w", true);
    unsigned long welcome = WaitForTitled("Welcome");
    ASSERT_NE(welcome, 0u);
    ASSERT_TRUE(WaitUntilActive(welcome));
    ASSERT_TRUE(WaitDrawn(welcome));
    WindowManagerBarrier();
    SaveShot("viewer_utf8_name");
    PressKey("Escape", false);
    ASSERT_TRUE(WaitUntilActive(frame));
    EXPECT_EQ(CloseViewer(frame), 0);
    EXPECT_EQ(RecentViews(), (std::vector<std::string>{second, latin1, first}));
}

// A score at the end of a path of more than 300 characters opens; an empty file at the end of one of more
// than 1,200 shows the open's error with the whole path and the reason, in a box as wide as its caption
// needs.
TEST_F(TextsDisplayTest, ALongPathOpensAndAFileThatCannotBeReadTellsWhy) {
    const std::string deep = CopyTo("layout/piano.qsmtxt", DeepFolder(300, 'f') + "/piano.qsmtxt");
    unsigned long frame = StartViewer({deep});
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    EXPECT_TRUE(WaitForTitle(frame, "piano")) << XWindowTitle(frame);

    const std::string empty = dir_ + "/empty.mid";
    std::ofstream(empty) << "";
    const std::string longEmpty = DeepFolder(1200, 'g') + "/empty.mid";
    std::ofstream(longEmpty) << "";
    for (const std::string& file : {empty, longEmpty}) {
        EXPECT_EQ(RunSecondInstance({file}, dir_ + "/second.txt"), 1);
        unsigned long box = WaitForTitled("Error - Could not open");
        ASSERT_NE(box, 0u) << file;
        ASSERT_TRUE(WaitUntilActive(box));
        ASSERT_TRUE(WaitDrawn(box));
        WindowManagerBarrier();
        // The caption stands whole beside the desktop's icon and buttons; a long path is broken into lines.
        EXPECT_GE(XFrameBox(box).w, TitleBarNeeds("Error - Could not open")) << file;
        EXPECT_LT(XFrameBox(box).w, XScreenBox().w) << file;
        SaveShot(file == empty ? "viewer_error_box" : "viewer_error_box_long_path");
        PressKey("Return", false);
        ASSERT_TRUE(WaitUntilActive(frame));
        EXPECT_EQ(XWindowTitle(frame), std::string("piano") + kProgramTitle);
    }
    EXPECT_EQ(CloseViewer(frame), 0);
    EXPECT_EQ(RecentViews().front(), deep);
}

// While a modal dialog is open the main window is disabled: the desktop's close request for it is ignored
// (the dialog stays in front), and the program goes on once the dialog is closed.
TEST_F(TextsDisplayTest, AModalDialogKeepsTheMainWindowFromClosing) {
    unsigned long frame = StartViewer();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    PressKey("w", true);
    unsigned long welcome = WaitForTitled("Welcome");
    ASSERT_NE(welcome, 0u);
    ASSERT_TRUE(WaitUntilActive(welcome));
    CloseXWindow(frame);
    // The window manager has sent the request on before the key below reaches the program.
    ASSERT_TRUE(WindowManagerBarrier());
    PressKey("Escape", false);
    EXPECT_TRUE(WaitUntilActive(frame));
    EXPECT_TRUE(WaitForX(frame, [] { return XWindowNamed("Welcome") == 0; }));
    EXPECT_EQ(ProgramState().rfind("still runs", 0), 0u) << ProgramState();
    EXPECT_EQ(CloseViewer(frame), 0);
}

// A settings folder with a file in its place: the first change that cannot be saved is told once, with the
// folder and the reason; a later one is not told again.
TEST_F(TextsDisplayTest, ASettingsFolderThatCannotBeWrittenIsToldOnce) {
    const std::string folder = dir_ + "/quillstave/registry";
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    const std::string piano = CopyTo("layout/piano.qsmtxt", dir_ + "/piano.qsmtxt");
    const std::string quartet = CopyTo("layout/quartet.qsmtxt", dir_ + "/quartet.qsmtxt");
    viewer_ = Spawn({piano}, dir_ + "/viewer-stderr.txt");
    unsigned long box = WaitForTitled("Settings Not Saved");
    ASSERT_NE(box, 0u) << ProgramState();
    ASSERT_TRUE(WaitUntilActive(box));
    ASSERT_TRUE(WaitDrawn(box));
    WindowManagerBarrier();
    SaveShot("viewer_settings_not_saved");
    PressKey("Return", false);
    unsigned long frame =
        WaitForXWindow([](const std::string& t) { return t == std::string("piano") + kProgramTitle; });
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitUntilActive(frame));

    // The next open cannot save its recent view either; the key after it reaches the main window, where a
    // second box would have taken it.
    EXPECT_EQ(RunSecondInstance({quartet}), 1);
    EXPECT_TRUE(WaitForTitle(frame, "quartet")) << XWindowTitle(frame);
    PressKey("w", true);
    unsigned long welcome = WaitForTitled("Welcome");
    ASSERT_NE(welcome, 0u);
    EXPECT_EQ(XWindowNamed("Settings Not Saved"), 0u);
    ASSERT_TRUE(WaitUntilActive(welcome));
    PressKey("Escape", false);
    ASSERT_TRUE(WaitUntilActive(frame));
    EXPECT_EQ(CloseViewer(frame), 0);
    const std::string told = StandardError();
    const std::string line = "Settings folder " + folder + ": Not a directory; settings are not saved\n";
    EXPECT_NE(told.find(line), std::string::npos) << told;
    EXPECT_EQ(told.find(line), told.rfind(line)) << told;
}

// The web site's command with no browser on the system: after the first attempt's note, a box gives the
// address.
TEST_F(TextsDisplayTest, AWebLinkWithNoBrowserShowsItsAddress) {
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", (dir_ + "/no-programs").c_str(), 1);
    unsigned long frame = StartViewer();
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    ASSERT_NE(WaitForOpenedAndDrawn([] {
                  HoldKey("Alt_L", true);
                  HoldKey("h", true);
                  HoldKey("h", false);
                  HoldKey("Alt_L", false);
              }),
              0u)
        << "no Help menu";
    PressKey("w", false);
    for (int box = 0; box < 2; ++box) {
        unsigned long info = WaitForTitled("Information");
        ASSERT_NE(info, 0u) << box;
        ASSERT_TRUE(WaitUntilActive(info));
        if (box == 1) {
            ASSERT_TRUE(WaitDrawn(info));
            WindowManagerBarrier();
            SaveShot("viewer_no_browser");
        }
        PressKey("Return", false);
        ASSERT_TRUE(WaitForX(info, [&] { return XWindowNamed("Information") != info; }));
    }
    ASSERT_TRUE(WaitUntilActive(frame));
    EXPECT_EQ(CloseViewer(frame), 0);
}

}  // namespace
