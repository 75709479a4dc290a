// Opening in the browser with a fake launcher (the box between the two attempts answered through the
// window manager), shortcut files and special folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wm/backend.h"
#include "platform/wm/controls.h"
#include "platform/wm/folder_dialog.h"
#include "ui/shell.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the launcher. The nth Open call returns answers[n - 1], or false once the answers
// run out, and opened keeps every target in call order. Run always fails.
struct ScriptedLauncher : qsm::Launcher {
    std::vector<bool> answers;  // one per attempt, in order
    std::vector<std::string> opened;
    bool Open(const std::string& target) override {
        opened.push_back(target);
        bool a = opened.size() <= answers.size() && answers[opened.size() - 1];
        return a;
    }
    bool Run(const std::vector<std::string>&, const std::string&) override { return false; }
};

class ShellHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        qsm::wm::ResetForTests();
        std::string tmpl = (fs::temp_directory_path() / "qsm-uishell-XXXXXX").string();
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder, so each test
        // writes to a place of its own.
        dir = mkdtemp(tmpl.data());
        // The config home and the system registry file both point into that folder, so the code
        // under test touches nothing outside it.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("QSM_SYSTEM_REGISTRY", (dir + "/system-HKLM.reg").c_str(), 1);
        // The previous launcher is kept so that TearDown can put it back.
        old = qsm::SetLauncher(&launcher);
        // Every modal box is recorded by the text of its item 0xFFFF and answered with Return, so
        // the call under test goes on without a user.
        qsm::wm::SetModalHook([this](HWND box) {
            char text[512] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            boxes.push_back(text);
            qsm::wm::PressKey(VK_RETURN);
        });
    }
    void TearDown() override {
        qsm::wm::SetModalHook(nullptr);
        qsm::SetLauncher(old);
        unsetenv("QSM_SYSTEM_REGISTRY");
        qsm::wm::ResetForTests();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        fs::remove_all(dir, ec);
    }
    std::string dir;
    ScriptedLauncher launcher;
    qsm::Launcher* old = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(ShellHelpersTest, TheUserHearsOfTheSecondAttemptOnlyWhenTheFirstFails) {
    const char* page = "https://www.example.org/vercheck.php?app=qsm2vwr&ver=2.51a";
    // The first attempt succeeds, so no box appears and the launcher is called once.
    launcher.answers = {true};
    EXPECT_EQ(OpenInBrowser(page), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{page});

    launcher.opened.clear();
    // The first attempt fails and the second succeeds: exactly one box, the notice between the
    // attempts, and both attempts reach the launcher.
    launcher.answers = {false, true};
    EXPECT_EQ(OpenInBrowser(page), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "First try failed, probably due to a system setup problem with your default browser.\n"
              "Now trying a different approach...");
    EXPECT_EQ(launcher.opened.size(), 2u);

    boxes.clear();
    launcher.opened.clear();
    // Both attempts fail: OpenInBrowser returns 0, and a second box with the address follows the
    // notice.
    launcher.answers = {false, false};
    EXPECT_EQ(OpenInBrowser(page), 0);
    // No browser at all: the address is shown.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], std::string("No web browser could be started to show this address:\n\n") + page);
}

TEST_F(ShellHelpersTest, SpecialFoldersAndShortcuts) {
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    fs::create_directories(dir + "/Documents");
    char path[MAX_PATH] = "unchanged";
    // An id the function does not resolve returns false and leaves the buffer as it was.
    EXPECT_FALSE(GetSpecialFolderPath(0x26, path));
    EXPECT_STREQ(path, "unchanged");
    // With HOME redirected, CSIDL_PERSONAL resolves to the Documents folder under it.
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_PERSONAL, path));
    EXPECT_EQ(std::string(path), dir + "/Documents");
    setenv("HOME", savedHome.c_str(), 1);

    std::string link = dir + "/QSM2 Viewer.desktop";
    // Arguments are split at spaces outside quotes and each is quoted in Exec. A % is doubled, a
    // newline in the comment becomes a space, and Name is the file name without .desktop.
    EXPECT_TRUE(CreateShortcut(link.c_str(), "/opt/qsm/QSM2View", "/play \"/home/u/100% fun.qsm\"",
                               "Views \"scores\"\nand plays them"));
    std::ifstream in(link);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "[Desktop Entry]\nType=Application\nName=QSM2 Viewer\n"
              "Exec=\"/opt/qsm/QSM2View\" \"/play\" \"/home/u/100%% fun.qsm\"\n"
              "Comment=Views \"scores\" and plays them\n");
    // A folder that does not exist, or a null target, makes CreateShortcut fail.
    EXPECT_FALSE(CreateShortcut((dir + "/missing/x.desktop").c_str(), "/bin/true", "", ""));
    EXPECT_FALSE(CreateShortcut(link.c_str(), nullptr, "", ""));
}

TEST_F(ShellHelpersTest, TheFolderPickerStartsAtThePathsFolderAndLeavesThePathAloneOnCancel) {
    fs::create_directories(dir + "/Songs/Old");
    TWindow frame(static_cast<TWindow*>(nullptr), "frame");
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.W = 300;
    frame.Attr.H = 200;
    auto* control = new TWindow(&frame, "control");
    ASSERT_TRUE(frame.Create());
    std::string shownAtStart;
    HWND owner = nullptr;
    auto pick = [&](const char* typed) {
        // typed is copied into the hook, while shownAtStart and owner are written through
        // references to the test's locals. A null typed cancels with Escape; otherwise the name
        // goes into the edit and Return accepts it.
        qsm::wm::SetModalHook([&, typed](HWND dlg) {
            char buf[512] = {};
            GetDlgItemTextA(dlg, kFolderShownId, buf, sizeof buf);
            shownAtStart = buf;
            owner = GetWindow(dlg, GW_OWNER);
            if (!typed) {
                qsm::wm::PressKey(VK_ESCAPE);
                return;
            }
            SetDlgItemTextA(dlg, kFolderEditId, typed);
            qsm::wm::PressKey(VK_RETURN);
        });
    };

    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s/Songs/song.qsm", dir.c_str());
    pick("Old");
    EXPECT_TRUE(BrowseForFolder(control, path));
    // The picker opens at the path's folder, with the file name cut off.
    EXPECT_EQ(shownAtStart, dir + "/Songs");
    // The box is owned by the control's top-level frame, not by the control itself.
    EXPECT_EQ(owner, frame.GetHandle());
    // The typed name is taken relative to the shown folder, and the result replaces the whole
    // path.
    EXPECT_EQ(std::string(path), dir + "/Songs/Old");

    // Cancelled: the path is left as it was, not cut to its folder.
    std::snprintf(path, sizeof path, "%s/Songs/song.qsm", dir.c_str());
    pick(nullptr);
    EXPECT_FALSE(BrowseForFolder(control, path));
    EXPECT_EQ(std::string(path), dir + "/Songs/song.qsm");

    // A missing folder: the picker opens at its own start, the home folder.
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    std::snprintf(path, sizeof path, "%s/Gone/song.qsm", dir.c_str());
    pick(nullptr);
    // A null owner is allowed, and the start falls back to HOME because dir/Gone does not exist.
    EXPECT_FALSE(BrowseForFolder(nullptr, path));
    EXPECT_EQ(shownAtStart, dir);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
