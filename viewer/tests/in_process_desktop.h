// The viewer's main window in the test's own process on the SDL backend under openbox (CTest runs such tests
// under Xvfb): a fixture that starts the window manager and the backend with the viewer's hooks and default
// options in a folder of its own, and a message loop that runs until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/hooks.h"
#include "core/sys_info.h"
#include "platform/wm/backend.h"
#include "platform/wm/sdl_backend.h"
#include "render/hooks.h"
#include "ui/status_hooks.h"
#include "ui/tests/x11_desktop.h"
#include "viewer/app.h"
#include "viewer/options.h"

namespace qsm::viewertest {

// Runs the application's message loop, idle passes included, until done() holds; false when the safety
// timer (30 s) ran out first.
template <typename Done>
bool RunUntil(TApplication& app, HWND timerOwner, Done done) {
    constexpr UINT_PTR kGiveUp = 0x5AFE;
    SetTimer(timerOwner, kGiveUp, 30000, nullptr);
    bool ok = true;
    LONG idle = 0;
    while (!done()) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!app.IdleAction(idle++)) WaitMessage();
            continue;
        }
        idle = 0;
        if (m.message == WM_TIMER && m.wParam == kGiveUp) {
            ok = false;
            break;
        }
        if (!app.ProcessAppMsg(m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    KillTimer(timerOwner, kGiveUp);
    return ok && done();
}

class ViewerInProcessOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under xvfb-run";
        if (!ProgramOnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
        char dir[] = "/tmp/qsm-in-process-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("QSM_WM_IPC_DIR", dir, 1);
        wm_ = StartWindowManager();
        ASSERT_GT(wm_, 0) << "openbox did not start";
        qsm::wm::ResetForTests();
        ASSERT_TRUE(qsm::wm::InstallSdlBackend());
        qsm::InstallScoreHooks();
        qsm::InstallStatusAndCursorHooks();
        SysInfo.SetNames("QuillStave Software", "QuillStave Composer 2 Viewer");
        SetDefaultOptions(ViewerOptions);
        ViewerOptions.RecallSizePos = 0;
        ViewerOptions.AutoWelcome = 0;
    }
    void TearDown() override {
        qsm::SetStatusTextSink(qsm::ShowStatusInMainWindow);
        app_.reset();
        if (qsm::wm::SdlBackendActive()) {
            qsm::wm::ResetForTests();
            qsm::wm::RemoveSdlBackend();
        }
        if (wm_ > 0) StopWindowManager(wm_);
        SysInfo.SetNames(nullptr, nullptr);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        unsetenv("QSM_WM_IPC_DIR");
    }

    std::string dir_;
    int wm_ = -1;
    std::unique_ptr<TQSMViewerApp> app_;
};

}  // namespace qsm::viewertest
