// The start-up shared by the tests that run the real program QSM2View: a store of their own, the window
// manager's finding folder and the headless backend handed to the child through the environment, a stand-in
// viewer window that collects the command lines handed over to it, and the spawning and reaping of the
// program. The test target defines QSM2VIEW_PATH.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "platform/registry/registry.h"
#include "platform/wm/backend.h"
#include "platform/wm/winuser.h"
#include "viewer/app.h"
#include "viewer/tests/viewer_test_env.h"

extern char** environ;

namespace qsm::viewer_test {

// This process's environment with the variables given ("NAME=value" each) in place of its own, in the form
// execve takes.
class TEnvironment {
public:
    explicit TEnvironment(std::vector<std::string> replaced) {
        for (char** e = environ; *e; ++e) {
            bool keep = true;
            for (const std::string& r : replaced)
                keep = keep && std::strncmp(*e, r.c_str(), r.find('=') + 1) != 0;
            if (keep) Vars.emplace_back(*e);
        }
        Vars.insert(Vars.end(), replaced.begin(), replaced.end());
        for (std::string& v : Vars)
            Pointers.push_back(v.data());
        Pointers.push_back(nullptr);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;
    char* const* Get() const { return Pointers.data(); }

private:
    std::vector<std::string> Vars;
    std::vector<char*> Pointers;
};

class ProcessTest : public StoreTest {
protected:
    using TEnvironment = qsm::viewer_test::TEnvironment;
    void SetUp() override {
        StoreTest::SetUp();
        setenv("QSM_WM_IPC_DIR", dir_.c_str(), 1);
        setenv("QSM_BACKEND", "headless", 1);
        qsm::wm::ResetForTests();
        Received().clear();
        Takes() = true;
    }
    void TearDown() override {
        EndChildren();
        if (frame_ != nullptr) DestroyWindow(frame_);
        frame_ = nullptr;
        unsetenv("QSM_WM_IPC_DIR");
        unsetenv("QSM_BACKEND");
        StoreTest::TearDown();
    }

    // The command lines the stand-in viewer window was handed (WM_COPYDATA), oldest first.
    static std::vector<std::string>& Received() {
        static std::vector<std::string> received;
        return received;
    }
    // Whether the stand-in viewer window answers that it took a command line (a viewer that is closing
    // answers that it did not).
    static bool& Takes() {
        static bool takes = true;
        return takes;
    }
    // The lines of a file the program wrote on its standard error stream that are its own.
    static std::vector<std::string> ToldIn(const std::string& errorFile) {
        std::vector<std::string> lines;
        if (FILE* f = std::fopen(errorFile.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, f)) {
                std::string text(line);
                if (!text.empty() && text.back() == '\n') text.pop_back();
                if (text.rfind("QSM2View: ", 0) == 0) lines.push_back(text);
            }
            std::fclose(f);
        }
        return lines;
    }
    // A window of the viewer's class in this process: the program finds a running viewer.
    void HoldViewerWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "TQSMViewerFrame";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "TQSMViewerFrame", "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
    }

    // Starts the program with the arguments (its standard error into the file when one is named, in the
    // environment given, else this process's); its process id, or -1. The program ends with this test's
    // process, whatever ends that (a time-out of the test runner too); one still running when the test ends
    // is ended then, and the test fails.
    static pid_t Spawn(std::vector<std::string> args, const std::string& errorFile = "",
                       char* const* env = nullptr) {
        args.insert(args.begin(), QSM2VIEW_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        char* const* envp = env != nullptr ? env : environ;
        const pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
            if (!errorFile.empty()) {
                int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
            }
            execve(QSM2VIEW_PATH, argv.data(), envp);
            _exit(127);
        }
        if (pid > 0) Children().push_back(pid);
        return pid;
    }
    // A descriptor that reads as ready once the process has ended.
    static int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
    // Serves this process's windows until the process behind pidfd ends; closes pidfd. A process that does
    // not end within the safety net (a program that hangs; never a way to wait) is ended and the test fails.
    static void ServeUntilEnded(int pidfd) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSafetyNetSeconds);
        for (;;) {
            qsm::wm::PumpMessages();
            pollfd p{pidfd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a program the test started did not end within " << kSafetyNetSeconds
                              << " s";
                break;
            }
        }
        close(pidfd);
    }
    // Reaps the process; its exit code, or -2 when it did not exit normally. One that does not end within the
    // safety net is ended (-2) and the test fails.
    static int ExitCode(pid_t pid) {
        int pidfd = OpenPidFd(pid);
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int ended = poll(&p, 1, kSafetyNetSeconds * 1000);
            close(pidfd);
            if (ended <= 0) {
                ADD_FAILURE() << "process " << pid << " did not end within " << kSafetyNetSeconds
                              << " s; it is ended";
                kill(pid, SIGKILL);
            }
        }
        int status = 0;
        pid_t got = waitpid(pid, &status, 0);
        Forget(pid);
        return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    // Runs the program with the arguments and answers its requests until it ends; its exit code.
    static int RunServed(std::vector<std::string> args, const std::string& errorFile = "") {
        pid_t pid = Spawn(std::move(args), errorFile);
        if (pid < 0) return -1;
        int pidfd = OpenPidFd(pid);
        EXPECT_GE(pidfd, 0);
        // Our window answers the program's requests from this thread's queue: run it until the program ends.
        ServeUntilEnded(pidfd);
        return ExitCode(pid);
    }
    // Ends the programs this test started that still run, and says so (the test fails); reaps those that
    // ended.
    static void EndChildren() {
        for (pid_t pid : std::vector<pid_t>(Children())) {
            int status = 0;
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == 0) {
                ADD_FAILURE() << "process " << pid
                              << " that the test started still ran at its end; it is ended";
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        Children().clear();
    }
    // How long a program the tests start may run before it counts as hanging.
    static constexpr int kSafetyNetSeconds = 240;
    // The recent views the program left in the store, newest first.
    static std::vector<std::string> RecentViews() {
        qsm::wm::ResetForTests();
        BYTE data[4096];
        DWORD size = SysInfo.ReadBlob("Options", "z-mru", nullptr, data, sizeof data);
        TQSStringQueue list(16, true, 260);
        qsm::ReadRecentViewsBlob(data, size, list);
        std::vector<std::string> paths;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            paths.emplace_back(list.GetEntry(i));
        return paths;
    }
    // Sets the default value of a key of a store, creating the key.
    static void SetDefaultValue(HKEY root, const std::string& path, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

    HWND frame_ = nullptr;

private:
    // The programs the test started and has not reaped.
    static std::vector<pid_t>& Children() {
        static std::vector<pid_t> children;
        return children;
    }
    static void Forget(pid_t pid) {
        auto& c = Children();
        c.erase(std::remove(c.begin(), c.end(), pid), c.end());
    }
    static LRESULT FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            if (!Takes()) return FALSE;
            Received().emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
            return TRUE;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }
};

}  // namespace qsm::viewer_test
