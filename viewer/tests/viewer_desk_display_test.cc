// The viewer's everyday handling on a real desktop (QSM2View on the SDL backend under openbox, CTest runs it
// under Xvfb): the print preview, the play slider, the recent views after a restart, relative paths and a
// second instance, a start on another display, the menu bar from the keyboard, a request to end by a signal,
// files that cannot be read and the built-in samples. Every wait is for an X event, a file the program writes
// or the program's end, never for a time. With QSM_DESKTOP_SHOT_DIR set the screens land there
// (docs/desktop/viewer_*.png are made so).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "platform/mm/mmsystem.h"
#include "platform/mm/recording_env.h"
#include "platform/wm/backend.h"
#include "ui/tests/screen_text.h"
#include "viewer/tests/display_fixture.h"
#include "viewer/tests/print_test_util.h"

namespace {

using qsm::viewer_test::EndsWith;
using qsm::viewer_test::kProgramTitle;

// Where the play slider's thumb stands while the position is at the start: at the left end of the player
// bar, which lies on the status bar at the bottom of the main window (from the window's left and bottom).
constexpr int kThumbFromLeft = 10;
constexpr int kSliderFromBottom = 42;
const char* const kBlankTitle = "QuillStave Composer 2 Viewer - QuillStave Composer Viewer";
const std::string kPiano = std::string(QSM_TESTDATA_DIR) + "/layout/piano.qsmtxt";

class ViewerDeskTest : public qsm::viewer_test::DisplayProcessTest {
protected:
    void TearDown() override {
        if (!home_.empty()) {
            EXPECT_EQ(chdir(home_.c_str()), 0);
        }
        if (watch_ >= 0) close(watch_);
        DisplayProcessTest::TearDown();
    }
    static unsigned long MainWindow() {
        return WaitForXWindow([](const std::string& t) { return EndsWith(t, kProgramTitle); });
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Runs the next starts in `folder` (relative paths on their command lines are relative to it).
    void StartIn(const std::string& folder) {
        if (home_.empty()) home_ = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    // Waits until the main window's title is the file's (or the blank score's) title.
    static bool WaitForTitle(unsigned long frame, const std::string& name) {
        return WaitForXTitle(frame, [&](const std::string& t) { return t == name + kProgramTitle; });
    }
    // Opens a menu of the menu bar as a user does: Alt and the menu's letter held until the menu shows.
    static bool OpenMenu(const char* letter) {
        return WaitForOpenedAndDrawn([&] {
                   HoldKey("Alt_L", true);
                   HoldKey(letter, true);
                   HoldKey(letter, false);
                   HoldKey("Alt_L", false);
               }) != 0;
    }
    // Waits until the dialog's list, which begins `left` percent of the dialog's width from its left edge,
    // shows `rows` rows, one of them selected when asked: lines of the list's white face with dark text on
    // them, and lines of the selection's colour with text on them (text is smoothed: any other colour). A
    // row of text takes at least 6 lines; the selection bar (a third of the line or more) at least 8. With a
    // name, the screen as it was then is that shot (the program may be drawing the dialog again a moment
    // later).
    static bool WaitForRows(unsigned long w, int left, int rows, bool selected,
                            const std::string& shot = "") {
        constexpr uint32_t kFace = 0xFFFFFFu, kSelection = 0x000080u;
        auto dark = [](uint32_t p) {
            return (p >> 16 & 0xFF) < 0x80 && (p >> 8 & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
        };
        return WaitForX(w, [&] {
            XBox screen = XScreenBox(), b = XWindowBox(w);
            std::vector<uint32_t> pixels = XPixels(screen);
            int text_lines = 0, selection_lines = 0;
            const int x0 = std::max(0, b.x + b.w * left / 100 + 10), x1 = std::min(screen.w, b.Right() - 20);
            for (int y = std::max(0, b.y + 20); y < std::min(screen.h, b.Bottom() - 20); ++y) {
                int face = 0, ink = 0, bar = 0, on_bar = 0;
                for (int x = x0; x < x1; ++x) {
                    uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(screen.w) +
                                        static_cast<size_t>(x)];
                    face += p == kFace ? 1 : 0;
                    ink += dark(p) ? 1 : 0;
                    bar += p == kSelection ? 1 : 0;
                    on_bar += p != kSelection ? 1 : 0;
                }
                if (2 * face > x1 - x0 && ink >= 3) ++text_lines;
                if (3 * bar > x1 - x0) {
                    ++selection_lines;
                    if (on_bar >= 3) ++text_lines;
                }
            }
            if (text_lines < 6 * rows || (selected && selection_lines < 8)) return false;
            const char* dir = std::getenv("QSM_DESKTOP_SHOT_DIR");
            if (!shot.empty() && dir != nullptr && *dir != '\0') {
                EXPECT_TRUE(SaveXPicture(pixels, screen, std::string(dir) + "/" + shot + ".png"));
            }
            return true;
        });
    }
    // Waits until no window has that title.
    static bool WaitUntilGone(unsigned long w, const char* title) {
        return WaitForX(w, [&] { return XWindowNamed(title) == 0; });
    }

    // Makes the recording MIDI device the program's play device, with no countdown, and watches for its
    // file; the file's path.
    std::string UseRecorder() {
        std::string recording = dir_ + "/recording";
        setenv("QSM_MIDI_RECORDING", recording.c_str(), 1);
        qsm::mm::EnableTestRecorder(true);
        UINT recorder = midiOutGetNumDevs() - 1;
        qsm::mm::EnableTestRecorder(false);
        SysInfo.WriteInt("Options", "PlayDevice", static_cast<int>(recorder) + 1);
        SysInfo.WriteInt("Options", "PlayDelay", 0);
        watch_ = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(watch_, 0);
        EXPECT_GE(inotify_add_watch(watch_, dir_.c_str(), IN_MOVED_TO), 0);
        return recording;
    }
    // Waits until the program writes the recording file, as it does each time a play opens or closes the
    // recorder: each call answers one write, counted in the file itself (the watch only wakes the wait: the
    // kernel merges two renames onto one name that were not read between). False when none comes within the
    // safety net (a minute: only for a program that hangs).
    bool RecordingWritten() {
        const std::string recording = dir_ + "/recording";
        while (qsm::mm::RecordingWrites(recording) <= answered_) {
            pollfd ready{watch_, POLLIN, 0};
            if (poll(&ready, 1, 60000) != 1) return false;
            alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
            if (read(watch_, events, sizeof events) <= 0) return false;
        }
        ++answered_;
        return true;
    }
    // A text score of quarter notes: `low` bars of middle C, then `high` bars of the C above, at `tempo`
    // quarters a minute.
    static std::string Tune(int low, int high, int tempo) {
        std::string text =
            "!QuillStaveComposer(2.51)\n|AddStaff|Name:Tune\n|Clef|Type:Treble\n|Tempo|Tempo:" +
            std::to_string(tempo) + "|Base:Quarter\n";
        for (int bar = 0; bar < low + high; ++bar)
            for (int n = 0; n < 4; ++n)
                text += std::string("|Note|Dur:4th|Pos:") + (bar < low ? "-6" : "1") +
                        (n == 3 ? "\n|Bar\n" : "\n");
        return text;
    }
    static int NotesStruck(const std::vector<qsm::mm::RecordedMessage>& messages) {
        int struck = 0;
        for (const auto& m : messages)
            struck += (m.msg & 0xF0) == 0x90 && ((m.msg >> 16) & 0x7F) != 0 ? 1 : 0;
        return struck;
    }

    std::string home_;
    int watch_ = -1;
    int answered_ = 0;  // writes of the recording that RecordingWritten has answered
};

// Print Preview opens at the system's size for a new window, over the main window, turns its pages with the
// keys, and Esc closes it and gives the main window the activation back.
TEST_F(ViewerDeskTest, PrintPreviewOpensAtItsSizeTurnsPagesAndCloses) {
    std::string score = Write("long.qsmtxt", qsm::printtest::LongScoreText(1, 120));
    unsigned long frame = StartViewer({score});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "long"));
    // Alt+F opens the File menu, V chooses Print Preview.
    ASSERT_TRUE(OpenMenu("f")) << "no File menu";
    PressKey("v", false);
    unsigned long preview = WaitForTitled("Print Preview");
    ASSERT_NE(preview, 0u) << "no preview";
    ASSERT_TRUE(WaitUntilActive(preview));
    XBox box = XWindowBox(preview), screen = XScreenBox();
    EXPECT_GE(box.w, screen.w / 2);
    EXPECT_GE(box.h, screen.h / 2);
    // The first page is drawn: a row through the window's middle is a third white paper (a page still being
    // laid out is grey).
    XBox row{box.x, box.y + box.h / 2, box.w, 1};
    auto paper = [&] {
        int white = 0;
        for (uint32_t p : XPixels(row))
            white += p == 0xFFFFFFu ? 1 : 0;
        return white * 3 > box.w;
    };
    ASSERT_TRUE(WaitForX(preview, paper));
    SaveShot("viewer_preview_page1");
    std::vector<uint32_t> first = XPixels(box);
    PressKey("Next", false);
    EXPECT_TRUE(WaitForX(preview, [&] { return XPixels(box) != first; })) << "the page did not turn";
    SaveShot("viewer_preview_page2");
    PressKey("Escape", false);
    EXPECT_TRUE(WaitUntilActive(frame));
    EXPECT_TRUE(WaitUntilGone(frame, "Print Preview"));
    EXPECT_EQ(CloseViewer(frame), 0);
}

// After the position slider is dragged the score takes the keys again: F5 plays from where the thumb was
// left (on the recording MIDI device: the first key struck is one of the song's second half).
TEST_F(ViewerDeskTest, AfterTheSliderIsDraggedF5PlaysFromThere) {
    std::string recording = UseRecorder();
    std::string score = Write("halves.qsmtxt", Tune(8, 8, 480));
    unsigned long frame = StartViewer({score});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "halves"));
    // The thumb sits at the left end of the slider, at the left of the player bar above the status bar.
    XBox box = XWindowBox(frame);
    int y = box.Bottom() - kSliderFromBottom;
    int x = box.x + kThumbFromLeft;
    PressAt(x, y);
    MoveAndRelease(x + 150, y);
    PressKey("F5", false);
    // The play opens the recorder, and closes it at the song's end.
    ASSERT_TRUE(RecordingWritten()) << "no play";
    ASSERT_TRUE(RecordingWritten()) << "the play did not end";
    EXPECT_EQ(CloseViewer(frame), 0);
    std::vector<qsm::mm::RecordedMessage> messages = qsm::mm::ReadRecordingFile(recording);
    int first = -1;
    for (const auto& m : messages)
        if (first < 0 && (m.msg & 0xF0) == 0x90 && ((m.msg >> 16) & 0x7F) != 0) first = (m.msg >> 8) & 0x7F;
    EXPECT_EQ(first, 72) << "the play did not start in the second half";
}

// The keyboard's media keys play and stop: XF86AudioPlay starts the song on the recording device, and once
// the slider's thumb has moved (notes went out), XF86AudioStop ends the play long before the song's end.
TEST_F(ViewerDeskTest, TheMediaKeysPlayAndStop) {
    std::string recording = UseRecorder();
    std::string score = Write("long.qsmtxt", Tune(30, 30, 120));  // two minutes
    unsigned long frame = StartViewer({score});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "long"));
    // The song drawn (its staves in the view), and with it the slider as the open left it. The slider's
    // track right of where the thumb rests: the thumb's caret blinks where it rests, and only a thumb that
    // moved changes the track.
    ASSERT_TRUE(WaitForX(frame, [&] {
        const XBox b = XWindowBox(frame);
        const std::vector<uint32_t> pixels = XPixels(b);
        int lines = 0;
        for (int y = 0; y < b.h && !pixels.empty(); ++y) {
            int dark = 0;
            for (int x = 180; x < b.w - 40; ++x) {
                const uint32_t p =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)];
                dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60 ? 1 : 0;
            }
            lines += dark * 10 > (b.w - 220) * 9 ? 1 : 0;
        }
        return lines >= 5;
    })) << "the song was never drawn";
    XBox box = XWindowBox(frame);
    XBox slider{box.x + kThumbFromLeft + 8, box.Bottom() - kSliderFromBottom - 6, 160, 12};
    std::vector<uint32_t> still = XPixels(slider);
    PressKey("XF86AudioPlay", false);
    ASSERT_TRUE(RecordingWritten()) << "no play";
    ASSERT_TRUE(WaitForX(frame, [&] { return XPixels(slider) != still; })) << "the thumb never moved";
    PressKey("XF86AudioStop", false);
    ASSERT_TRUE(RecordingWritten()) << "the play did not stop";
    std::vector<qsm::mm::RecordedMessage> messages = qsm::mm::ReadRecordingFile(recording);
    EXPECT_GT(NotesStruck(messages), 0);
    EXPECT_LT(NotesStruck(messages), 60 * 4);
    EXPECT_EQ(CloseViewer(frame), 0);
}

// The note that plays is drawn red while the song plays; Stop takes the mark off the score, and a zoom after
// it (a whole new layout and paint) brings no red back.
TEST_F(ViewerDeskTest, StopTakesThePlayMarkOffTheScore) {
    std::string recording = UseRecorder();
    std::string file = Write("long.qsmtxt", Tune(30, 30, 120));
    unsigned long frame = StartViewer({file});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "long"));
    XBox box = XWindowBox(frame);
    // The score, above the player bar (whose mute button shows a red cross once a play opened the device).
    XBox score{box.x, box.y, box.w, box.h - kSliderFromBottom - 20};
    auto red = [&] {
        int n = 0;
        for (uint32_t p : XPixels(score)) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += r >= 160 && g <= 96 && b <= 96;
        }
        return n;
    };
    const int still = red();
    PressKey("XF86AudioPlay", false);
    ASSERT_TRUE(RecordingWritten()) << "no play";
    ASSERT_TRUE(WaitForX(frame, [&] { return red() > still; })) << "no play mark";
    SaveShot("viewer_play_mark_playing");
    PressKey("XF86AudioStop", false);
    ASSERT_TRUE(RecordingWritten()) << "the play did not stop";
    EXPECT_TRUE(WaitForX(frame, [&] { return red() == still; })) << "the play mark stayed";
    std::vector<uint32_t> stopped = XPixels(box);
    HoldKey("Alt_L", true);
    PressKey("KP_Add", false);
    HoldKey("Alt_L", false);
    EXPECT_TRUE(WaitForX(frame, [&] { return XPixels(box) != stopped; })) << "no zoom";
    EXPECT_EQ(red(), still);
    SaveShot("viewer_play_mark_stopped");
    EXPECT_EQ(CloseViewer(frame), 0);
}

// A file named relatively opens from the folder the program started in; a second instance started in
// another folder hands its relative file to the running viewer, which opens it; both join the recent views
// with their whole paths, and after a restart the Welcome dialog lists them.
TEST_F(ViewerDeskTest, RelativePathsASecondInstanceAndTheRecentViewsAfterARestart) {
    std::string piano = Write("piano.qsmtxt", "");
    std::filesystem::copy_file(std::string(QSM_TESTDATA_DIR) + "/layout/piano.qsmtxt", piano,
                               std::filesystem::copy_options::overwrite_existing);
    std::string song = Write("other/song.qsmtxt", qsm::printtest::LongScoreText(2, 8));
    StartIn(dir_);
    unsigned long frame = StartViewer({"piano.qsmtxt"});
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(WaitForTitle(frame, "piano")) << XWindowTitle(frame);
    StartIn(dir_ + "/other");
    EXPECT_EQ(RunSecondInstance({"song.qsmtxt"}), 1);
    EXPECT_TRUE(WaitForTitle(frame, "song")) << XWindowTitle(frame);
    EXPECT_EQ(CloseViewer(frame), 0);
    EXPECT_EQ(RecentViews(), (std::vector<std::string>{dir_ + "/other/song.qsmtxt", piano}));

    // A new start lists them in the Welcome dialog's Recent Views; Open takes the first.
    SysInfo.WriteInt("Options", "AutoWelcome", 1);
    SysInfo.WriteInt("Options", "OpenGrp", 1);
    viewer_ = Spawn({}, dir_ + "/viewer-stderr.txt");
    frame = MainWindow();
    ASSERT_NE(frame, 0u);
    unsigned long welcome = WaitForTitled("Welcome");
    ASSERT_NE(welcome, 0u);
    ASSERT_TRUE(WaitUntilActive(welcome));
    // Its rows and the selection show with no further input.
    EXPECT_TRUE(WaitForRows(welcome, 30, 2, true, "viewer_welcome_recent_views"));
    PressKey("Return", false);
    EXPECT_TRUE(WaitForTitle(frame, "song")) << XWindowTitle(frame);
    EXPECT_EQ(CloseViewer(frame), 0);
}

// A second X server of the test's own: started with a pipe on which it says its display's number once it
// accepts connections.
class SecondXServer {
public:
    SecondXServer() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(127);
            fcntl(fds[1], F_SETFD, 0);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number comes once the server answers (a safety net of a minute for one that never starts).
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~SecondXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A start on another X display of the user opens its own window there, with its file, rather than handing
// the file to the viewer on the first display (where the user is not).
TEST_F(ViewerDeskTest, AStartOnAnotherDisplayOpensItsOwnWindowThere) {
    if (!ProgramOnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string song = Write("song.qsmtxt", qsm::printtest::LongScoreText(2, 8));
    unsigned long frame = StartViewer({kPiano});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "piano"));
    SecondXServer other;
    ASSERT_FALSE(other.Name().empty()) << "the second X server did not start";
    TEnvironment there({"DISPLAY=" + other.Name()});
    pid_t second = Spawn({song}, dir_ + "/second-stderr.txt", there.Get());
    ASSERT_GT(second, 0);
    EXPECT_TRUE(WaitForXWindowOnDisplay(other.Name(), [](const std::string& t) {
        return t == std::string("song") + kProgramTitle;
    })) << "no window on the second display";
    ASSERT_EQ(kill(second, SIGTERM), 0);
    EXPECT_EQ(ExitCode(second), 128 + SIGTERM);
    EXPECT_EQ(XWindowTitle(frame), std::string("piano") + kProgramTitle);
    EXPECT_EQ(CloseViewer(frame), 0);
}

// The keyboard alone reaches the menus: F10 selects the menu bar and Return opens "File" below its left end;
// Esc closes the menu back to the bar, where Right and Return open "View"; Esc twice leaves, and keys go to
// the window again, also after Alt was held for a drag of the window manager. A lone Alt selects the bar as
// F10 does.
TEST_F(ViewerDeskTest, F10OrALoneAltSelectsTheMenuBarAndReturnOpensTheFileMenu) {
    unsigned long frame = StartViewer({kPiano});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "piano"));
    const XBox client = XWindowBox(frame);
    auto gone = [&](unsigned long w) { return WaitForX(w, [&] { return XWindowBox(w).w == 0; }); };
    unsigned long file = WaitForOpenedAndDrawn([] {
        PressKey("F10", false);
        PressKey("Return", false);
    });
    ASSERT_NE(file, 0u) << "F10 and Return opened no menu";
    const XBox fileBox = XWindowBox(file);
    EXPECT_LT(fileBox.x, client.x + 10);
    EXPECT_GT(fileBox.y, client.y);
    SaveShot("viewer_f10_file_menu");
    PressKey("Escape", false);
    ASSERT_TRUE(gone(file));
    unsigned long view = WaitForOpenedAndDrawn([] {
        PressKey("Right", false);
        PressKey("Return", false);
    });
    ASSERT_NE(view, 0u) << "the bar was left with the menu";
    EXPECT_GT(XWindowBox(view).x, fileBox.x + 10) << "not the View menu";
    PressKey("Escape", false);
    PressKey("Escape", false);
    ASSERT_TRUE(gone(view));
    // Alt held over a drag of the window manager (it moves the window) selects nothing: "t" opens the
    // Transpose dialog, not the Tools menu.
    HoldKey("Alt_L", true);
    ASSERT_TRUE(BeginWindowManagerDrag(client.x + 300, client.y + 200, 0, 0, frame));
    MoveAndRelease(client.x + 320, client.y + 210);
    // Alt goes up once the window manager has ended its move and let the keyboard go.
    ASSERT_TRUE(WindowManagerBarrier());
    HoldKey("Alt_L", false);
    PressKey("t", false);
    unsigned long dialog = WaitForTitled("Transpose");
    ASSERT_NE(dialog, 0u) << "the key did not reach the window after the menu bar was left";
    ASSERT_TRUE(WaitUntilActive(dialog));
    PressKey("Escape", false);
    ASSERT_TRUE(WaitUntilActive(frame));
    file = WaitForOpenedAndDrawn([] {
        HoldKey("Alt_L", true);
        HoldKey("Alt_L", false);
        PressKey("Return", false);
    });
    ASSERT_NE(file, 0u) << "a lone Alt and Return opened no menu";
    EXPECT_LT(XWindowBox(file).x, XWindowBox(frame).x + 10) << "not the File menu";
    PressKey("Escape", false);
    PressKey("Escape", false);
    ASSERT_TRUE(gone(file));
    EXPECT_EQ(CloseViewer(frame), 0);
}

// SIGTERM closes the viewer as its Close command does, also while a dialog is open: the placement is saved.
TEST_F(ViewerDeskTest, SigtermClosesTheViewerAndSavesThePlacement) {
    SysInfo.WriteInt("Options", "RecallSizePos", 1);
    unsigned long frame = StartViewer();
    ASSERT_NE(frame, 0u);
    PressKey("w", true);  // the Welcome dialog
    unsigned long welcome = WaitForTitled("Welcome");
    ASSERT_NE(welcome, 0u);
    ASSERT_TRUE(WaitUntilActive(welcome));
    ASSERT_EQ(kill(viewer_, SIGTERM), 0);
    EXPECT_EQ(EndOfViewer(), 128 + SIGTERM);
    qsm::wm::ResetForTests();
    EXPECT_NE(SysInfo.ReadInt("Placement", "x1", -99), -99);
    EXPECT_GT(SysInfo.ReadInt("Placement", "x2", 0), SysInfo.ReadInt("Placement", "x1", 0));
    EXPECT_GT(SysInfo.ReadInt("Placement", "y2", 0), SysInfo.ReadInt("Placement", "y1", 0));
}

// Files the readers cannot read show the open's error, the first at the start, the others handed over by
// second instances; the blank score stays. Among them files no reader could have finished on the window
// thread, which would have left the window frozen: a pipe with no writer, a link to an endless device,
// 2 GB of zeros; and MIDI and compact files with nothing to show. A text score of its header alone and one
// trailed by 256 MB of zeros open.
TEST_F(ViewerDeskTest, EachFileThatCannotBeReadShowsItsMessage) {
    std::string random(3000, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    std::string midi;
    {
        std::ifstream in(std::string(QSM_TESTDATA_DIR) + "/../fuzz/corpus/smf_reader/format1.mid",
                         std::ios::binary);
        midi.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> files = {
        Write("random.mid", random),
        Write("empty.mid", ""),
        Write("cut.mid", midi.substr(0, midi.size() / 2)),
        Write("empty.qsmtxt", ""),
        Write("header.mid", "MThd"),
        Write("zeros.mid", ""),
        dir_ + "/pipe.qsm",
        dir_ + "/zero.qsm",
    };
    ASSERT_EQ(truncate(files[5].c_str(), off_t{2} << 30), 0);
    ASSERT_EQ(mkfifo(files[6].c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", files[7].c_str()), 0);
    const std::string header = Write("header.qsmtxt", "!QuillStaveComposer(2.51)\n");
    const std::string trailed =
        Write("trailed.qsmtxt", "!QuillStaveComposer(2.51)\n|AddStaff|Name:A\n|Note|Dur:4th|Pos:0\n");
    ASSERT_EQ(truncate(trailed.c_str(), off_t{256} << 20), 0);
    // A compact score saved plain, with bytes after its last staff that no count covers.
    std::string piano, quartet;
    MakePianoAndQuartet(&piano, &quartet);
    {
        TQSRFStream in(TQSRFStream::kRead, quartet.c_str());
        std::unique_ptr<TMusicScore> score(ImportTextScore(in, nullptr, -1));
        ASSERT_TRUE(score);
        const std::string broken = dir_ + "/broken.qsm";
        ASSERT_TRUE(SaveScoreFile(broken.c_str(), false, *score));
        std::ofstream(broken, std::ios::binary | std::ios::app) << "left over";
        files.push_back(broken);
    }
    viewer_ = Spawn({files[0]}, dir_ + "/viewer-stderr.txt");
    unsigned long frame = MainWindow();
    ASSERT_NE(frame, 0u);
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(RunSecondInstance({files[i]}, dir_ + "/second-" + std::to_string(i) + ".txt"), 1);
        }
        unsigned long box = WaitForTitled("Error - Could not open");
        ASSERT_NE(box, 0u) << files[i];
        ASSERT_TRUE(WaitUntilActive(box)) << files[i];
        if (i == 1 && WaitDrawn(box)) SaveShot("viewer_bad_file");
        if (files[i] == dir_ + "/pipe.qsm" && WaitDrawn(box)) SaveShot("viewer_pipe_file");
        PressKey("Return", false);
        ASSERT_TRUE(WaitUntilActive(frame)) << files[i];
        EXPECT_EQ(XWindowTitle(frame), kBlankTitle) << files[i];
    }
    for (const std::string& opened : {header, trailed}) {
        EXPECT_EQ(RunSecondInstance({opened}, dir_ + "/second.txt"), 1);
        EXPECT_TRUE(WaitForTitle(frame, std::filesystem::path(opened).stem().string())) << opened;
    }
    EXPECT_EQ(CloseViewer(frame), 0);
}

// The seven built-in samples open from the Welcome dialog without a load warning. Before each, a file that
// names a face the system lacks is handed over and its warning pane shows (yellow in the status bar); the
// sample's open then draws the status bar without it.
TEST_F(ViewerDeskTest, TheSevenSamplesOpenWithoutALoadWarning) {
    std::string missing =
        Write("missing.qsmtxt",
              "!QuillStaveComposer(2.51)\n|Font|Style:pagetitletext|Typeface:Nowhere Sans|"
              "Size:24\n|SongInfo|Title:Missing\n|AddStaff|Name:A\n|Note|Dur:4th|Pos:0\n|Bar\n");
    SysInfo.WriteInt("Options", "OpenGrp", 2);
    unsigned long frame = StartViewer({missing});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "missing"));
    XBox box = XWindowBox(frame);
    XBox bar{box.x, box.Bottom() - 26, box.w, 26};
    auto warns = [&] {
        for (uint32_t p : XPixels(bar))
            if (p == 0xFFFF00u) return true;
        return false;
    };
    ASSERT_TRUE(WaitForX(frame, warns)) << "the missing face gave no warning";
    // Font Usage tells which face is missing, which stands in and which the program brought.
    ASSERT_TRUE(OpenMenu("t")) << "no Tools menu";
    PressKey("f", false);
    unsigned long usage = WaitForTitled("Font Usage");
    ASSERT_NE(usage, 0u);
    ASSERT_TRUE(WaitUntilActive(usage));
    EXPECT_TRUE(WaitForRows(usage, 1, 3, false, "viewer_font_usage"));
    PressKey("Return", false);
    ASSERT_TRUE(WaitUntilActive(frame));
    for (int i = 0; i < 7; ++i) {
        if (i > 0) {
            EXPECT_EQ(RunSecondInstance({missing}), 1);
            ASSERT_TRUE(WaitForTitle(frame, "missing"));
            ASSERT_TRUE(WaitForX(frame, warns));
        }
        PressKey("w", true);
        unsigned long welcome = WaitForTitled("Welcome");
        ASSERT_NE(welcome, 0u);
        ASSERT_TRUE(WaitUntilActive(welcome));
        if (i == 0) {
            EXPECT_TRUE(WaitForRows(welcome, 30, 7, true, "viewer_welcome_samples"));
        }
        // The dialog comes back on the sample opened last.
        if (i > 0) PressKey("Down", false);
        PressKey("Return", false);
        bool opened = WaitForXTitle(frame, [](const std::string& t) {
            return t != std::string("missing") + kProgramTitle && EndsWith(t, kProgramTitle);
        });
        ASSERT_TRUE(opened) << i;
        EXPECT_TRUE(WaitForX(frame, [&] { return !warns(); }))
            << "sample " << i + 1 << ": " << XWindowTitle(frame);
        if (i == 0) SaveShot("viewer_sample_1");
    }
    EXPECT_EQ(CloseViewer(frame), 0);
}

// M opens the mute list also when it is typed right behind the key that ends a dialog, before the program
// has read that key: behind the Esc that ends the countdown before a play at another speed and pitch (the
// play goes on), and behind the Esc that closes the mute list. The M goes to the window that has the
// keyboard once the dialog has gone.
TEST_F(ViewerDeskTest, MOpensTheMuteListAlsoTypedRightBehindTheKeyThatEndsADialog) {
    UseRecorder();
    SysInfo.WriteInt("Options", "PlayDelay", 60);  // a countdown that only the Esc ends
    unsigned long frame = StartViewer({Write("tune.qsmtxt", Tune(1, 1, 480))});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "tune"));
    // A new mute list, active: the M typed ahead reached the main window.
    unsigned long mute = 0;
    auto opened = [&](int round, const char* behind) {
        unsigned long before = mute;
        bool ok = WaitForX(frame, [&] {
            mute = XWindowNamed("Mute List");
            return mute != 0 && mute != before && ActiveXWindow() == mute;
        });
        EXPECT_TRUE(ok) << "round " << round << ": the M typed behind " << behind << " was lost";
        return ok;
    };
    for (int round = 0; round < 4; ++round) {
        TypeText("+");
        PressKey("t", false);
        ASSERT_TRUE(WaitUntilActive(WaitForTitled("Transpose")));
        TypeText(std::to_string(round + 1));
        PressKey("Return", false);
        ASSERT_TRUE(WaitUntilActive(frame));
        PressKey("F5", false);
        const unsigned long countdown = WaitForTitled("Starting Play in...");
        ASSERT_NE(countdown, 0u) << "round " << round << ": F5 started no countdown";
        ASSERT_TRUE(WaitUntilActive(countdown)) << "round " << round << ": the countdown never became active";
        PressKeys({"Escape", "m"});
        ASSERT_TRUE(opened(round, "the countdown's Esc"));
        PressKeys({"Escape", "m"});
        ASSERT_TRUE(opened(round, "the mute list's Esc"));
        PressKey("Escape", false);
        ASSERT_TRUE(WaitUntilActive(frame));
        PressKey("Escape", false);  // the play stops (or has ended)
        ASSERT_TRUE(RecordingWritten() && RecordingWritten()) << "the play did not start and end";
    }
    EXPECT_EQ(CloseViewer(frame), 0);
}

// Right goes a bar on and Left a bar back, and the status bar shows the bar with the time at which it
// begins, as the X server shows them (four bars of four quarters at 60 a minute).
TEST_F(ViewerDeskTest, RightAndLeftGoByBarsAndTheStatusBarShowsTheBarWithItsTime) {
    unsigned long frame = StartViewer({Write("bars.qsmtxt", Tune(2, 2, 60))});
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WaitForTitle(frame, "bars"));
    const XBox b = XWindowBox(frame);
    const XBox strip{b.x, b.Bottom() - 30, b.w, 30};
    auto shows = [&](const char* bar, const char* time) {
        return WaitForX(frame, [&] { return XBoxShowsText(strip, bar) && XBoxShowsText(strip, time); });
    };
    ASSERT_TRUE(shows("Bar 1", "0:00 / 0:16"));
    PressKey("Right", false);
    EXPECT_TRUE(shows("Bar 2", "0:04 / 0:16"));
    PressKey("Right", false);
    EXPECT_TRUE(shows("Bar 3", "0:08 / 0:16"));
    SaveShot("viewer_status_bar_3");
    PressKey("Left", false);
    EXPECT_TRUE(shows("Bar 2", "0:04 / 0:16"));
    EXPECT_EQ(CloseViewer(frame), 0);
}

}  // namespace
