// The installed kind of plug-in in a real browser engine: pages with embedded scores in the page viewer
// (QtWebKit) on the X display under a window manager, driven as a user drives them. Every wait is for an
// event: an answer of the page viewer (a page loaded, a paint of the page put on the screen), a change of
// the recording MIDI device's file or of the sound server's recording, a window the window manager lists or
// activates.
#include <arpa/inet.h>
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sys_info.h"
#include "platform/mm/mmsystem.h"
#include "platform/mm/mmtest.h"
#include "platform/mm/recording_env.h"
#include "platform/mm/tests/sound_server.h"
#include "plugin/tests/test_env.h"

extern char** environ;

// The shared desktop of the display tests.
int StartWindowManager();
void StopWindowManager(int pid);
void ClickAt(int x, int y);
// This suite's own X helpers (page_desktop.cc).
std::string PageXWindowName(unsigned long w);
std::vector<std::string> PageXWindowNames();
int PageXWindowPid(unsigned long w);
unsigned long WaitForPageXWindow(const std::function<bool(const std::string&)>& test);
unsigned long WaitForActivePageXWindow(const std::function<bool(const std::string&)>& test);
void PageButtonAt(int x, int y, bool down);
void PageMovePointer(int fromX, int fromY, int x, int y);
void PageType(const std::string& text);
unsigned long PageXTransientFor(unsigned long w);
bool PageXListHas(unsigned long w, const char* property, const char* atom);
void PageKeys(const std::vector<std::string>& keysyms);
void PageCloseXWindow(unsigned long w);
bool PageMoveXWindow(unsigned long w, int x, int y);
bool WaitForPageXWindowGone(unsigned long gone);
void PageActivateXWindow(unsigned long w);
unsigned long PageMakeXWindow(const char* title, int x, int y);
void DestroyXWindow(unsigned long w);

namespace {

namespace fs = std::filesystem;

// A safety net against a page viewer that never answers, never a way to wait for something.
constexpr int kGiveUpMs = 90000;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the player's controls are in an embedded score's rectangle (the bar's buttons are 22 pixels
// apart, in the order zoom in, zoom out | open in the viewer, save a copy | play, pause, stop, volume |
// song information, about).
constexpr int kBarY = 14;
constexpr int kOpenX = 68, kSaveX = 90, kPlayX = 119, kStopX = 162, kInfoX = 212, kAboutX = 233;
constexpr int kSliderY = 45, kThumbX = 76;

// The page viewer with its command channel.
class PageViewer {
public:
    // `installed`: the page viewer of an installed prefix, which finds the prefix's plug-in by itself; else
    // the one of the sources with the built plug-in.
    bool Start(const std::string& page, const std::string& dir, const char* size,
               const std::string& installed = "") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string v = *e;
            if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("ASAN_OPTIONS=", 0) == 0 ||
                v.rfind("TMPDIR=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("HOME=" + dir);
        // A temporary folder of its own, where the plug-in keeps its copies of the delivered files.
        fs::create_directories(dir + "/tmp");
        env.push_back("TMPDIR=" + dir + "/tmp");
        if (installed.empty())
            env.push_back("QTWEBKIT_PLUGIN_PATH=" + fs::path(QSM_PLUGIN_FILE).parent_path().string());
        env.push_back(std::string("QSM_MIDI_RECORDING=") + dir + "/recording.txt");
        // The engine loads the sanitized plug-in into an interpreter that is not: the run-time comes first.
        if (!Preload.empty()) {
            env.push_back("LD_PRELOAD=" + Preload);
            env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:verify_asan_link_order=0");
        }
        std::vector<char*> envp;
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = Wrapper;
        args.insert(args.end(), {"/usr/bin/python3", installed.empty() ? QSM_PAGEVIEW : installed,
                                 "--control", std::string("--size=") + size, page});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int r = posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        In = in[1];
        Out = out[0];
        return r == 0;
    }
    // The next line it says; "" when it said nothing within the safety net or ended.
    std::string Line() {
        for (;;) {
            size_t nl = Buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = Buffer.substr(0, nl);
                Buffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{Out, POLLIN, 0};
            if (poll(&p, 1, kGiveUpMs) <= 0) return "";
            char chunk[4096];
            ssize_t n = read(Out, chunk, sizeof chunk);
            if (n <= 0) return "";
            Buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    std::string Ask(const std::string& command) {
        std::string line = command + "\n";
        if (write(In, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
        return Line();
    }
    std::vector<Rect> Embeds() {
        std::istringstream words(Ask("embeds"));
        std::string word;
        words >> word;
        std::vector<Rect> rects;
        while (words >> word) {
            Rect r;
            if (std::sscanf(word.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) == 4) rects.push_back(r);
        }
        return rects;
    }
    // Ends it: true when it ended by itself with status 0 after "quit".
    bool Quit() {
        if (Pid <= 0) return false;
        // No answer comes: the viewer ends (a program it started may keep its output open).
        const std::string quit = "quit\n";
        if (write(In, quit.data(), quit.size()) != static_cast<ssize_t>(quit.size())) return false;
        close(In);
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        close(Out);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Waits until it ends by itself: its exit status, or -1 when it was killed.
    int WaitEnd() {
        if (Pid <= 0) return -1;
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t GetPid() const { return Pid; }
    ~PageViewer() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    // The command that starts the page viewer's interpreter (none: started itself), and what it preloads.
    std::vector<std::string> Wrapper;
    std::string Preload = QSM_PAGEVIEW_PRELOAD;

private:
    pid_t Pid = -1;
    int In = -1, Out = -1;
    std::string Buffer;
};

// The pixels of a screenshot of the view.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    int paints = 0;
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? px[static_cast<size_t>(y) * width + x] : 0;
    }
};

bool LoadShot(const std::string& path, Shot* shot) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    shot->width = cairo_image_surface_get_width(s);
    shot->height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    shot->px.resize(static_cast<size_t>(shot->width) * shot->height);
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x)
            shot->px[static_cast<size_t>(y) * shot->width + x] =
                reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return true;
}

int R(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
int G(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
int B(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}
bool Dark(uint32_t p) {
    return R(p) < 96 && G(p) < 96 && B(p) < 96;
}
bool Face(uint32_t p) {
    return R(p) == G(p) && G(p) == B(p) && R(p) >= 176 && R(p) <= 224;
}

int Count(const Shot& s, int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(s.At(x, y))) ++n;
    return n;
}

// What the screen shows in an embed's rectangle.
struct Player {
    bool bar = false;  // the player bar's face across the top
    int barInk = 0;    // dark pixels of the bar's buttons
    int scoreInk = 0;  // dark pixels below the title lines
    int titleInk = 0;  // dark pixels of the title line
    int timeInk = 0;   // dark pixels of the time text beside the slider
};

Player Look(const Shot& s, const Rect& r) {
    Player p;
    const int band = Count(s, r.x + 2, r.y + 3, r.x + r.w - 2, r.y + 25, Face);
    p.bar = band * 2 > (r.w - 4) * 22;
    p.barInk = Count(s, r.x + 2, r.y + 3, r.x + kAboutX + 12, r.y + 25, Dark);
    p.timeInk = Count(s, r.x + 2, r.y + 38, r.x + kThumbX - 8, r.y + 60, Dark);
    p.titleInk = Count(s, r.x + 2, r.y + 62, r.x + r.w - 2, r.y + 94, Dark);
    p.scoreInk = Count(s, r.x + 2, r.y + 112, r.x + r.w - 2, r.y + r.h - 40, Dark);
    return p;
}

// Where the slider's thumb is across an embed's rectangle (-1: nowhere): the middle of the widest run of
// columns with button face across the slider's black track line (every other pixel while it is dragged);
// the track's own end is a single such column.
int ThumbX(const Shot& s, const Rect& r) {
    int best = 0, bestEnd = 0, run = 0;
    for (int x = r.x + kThumbX - 4; x < r.x + r.w - 4; ++x) {
        run = Count(s, x, r.y + kSliderY - 6, x + 1, r.y + kSliderY + 6, Face) >= 5 ? run + 1 : 0;
        if (run > best) best = run, bestEnd = x;
    }
    return best >= 3 ? bestEnd - (best - 1) / 2 - r.x : -1;
}

// The notes started and stopped in a recording: each note-on answered by a note-off (or an end of all
// notes on its channel) before the recording ends.
struct Notes {
    int started = 0;
    int sounding = 0;
};

Notes NotesIn(const std::vector<qsm::mm::RecordedMessage>& log, size_t first, size_t last) {
    Notes n;
    std::set<std::pair<int, int>> on;
    for (size_t i = first; i < last && i < log.size(); ++i) {
        const DWORD m = log[i].msg;
        const int status = static_cast<int>(m & 0xF0), channel = static_cast<int>(m & 0x0F);
        const int key = static_cast<int>((m >> 8) & 0x7F), value = static_cast<int>((m >> 16) & 0x7F);
        if (status == 0x90 && value != 0) {
            ++n.started;
            on.insert({channel, key});
        } else if (status == 0x80 || status == 0x90) {
            on.erase({channel, key});
        } else if (status == 0xB0 && (key == 120 || key == 123)) {
            for (auto it = on.begin(); it != on.end();)
                it = it->first == channel ? on.erase(it) : std::next(it);
        }
    }
    n.sounding = static_cast<int>(on.size());
    return n;
}

// A web server of the test, listening before any page asks it: "/song.qsm" is the song, "/cut.qsm" its first
// half under a length of twice the song's (then the connection closes), any other path is not found.
struct WebServer {
    explicit WebServer(const std::string& songFile) {
        std::ifstream in(songFile, std::ios::binary);
        const std::string song((std::istreambuf_iterator<char>(in)), {});
        sockaddr_in a{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        socklen_t size = sizeof a;
        auto* addr = reinterpret_cast<sockaddr*>(&a);
        if (bind(Listener, addr, size) != 0 || listen(Listener, 16) != 0 ||
            getsockname(Listener, addr, &size) != 0)
            return;
        Port = ntohs(a.sin_port);
        Thread = std::thread([this, song] {
            for (int c; (c = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; close(c)) {
                std::string got(4096, '\0');
                for (size_t n = 0; got.find("\r\n") > n;) {
                    const ssize_t r = read(c, got.data() + n, got.size() - n);
                    if (r <= 0) break;
                    n += static_cast<size_t>(r);
                }
                const bool whole = got.rfind("GET /song.qsm ", 0) == 0,
                           cut = got.rfind("GET /cut.qsm ", 0) == 0;
                std::string reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                if (whole || cut)
                    reply =
                        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(song.size() * (cut ? 2 : 1)) +
                        "\r\n\r\n" + song.substr(0, cut ? song.size() / 2 : song.size());
                (void)!write(c, reply.data(), reply.size());
            }
        });
    }
    ~WebServer() {
        shutdown(Listener, SHUT_RDWR);  // ends the thread's wait for a connection
        if (Thread.joinable()) Thread.join();
        close(Listener);
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(Port) + path; }
    int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Port = 0;
    std::thread Thread;
};

bool ShowsPlayers(const Shot& s, const std::vector<Rect>& rects, size_t count) {
    if (rects.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        const Player p = Look(s, rects[i]);
        if (!p.bar || p.titleInk < 40 || p.scoreInk < 150) return false;
    }
    return true;
}

class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/qsm-pageview-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        Dir = folder;
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        setenv("QSM_SYSTEM_REGISTRY", (Dir + "/system.reg").c_str(), 1);
        setenv("QSM_WM_IPC_DIR", Dir.c_str(), 1);
        setenv("QSM_FONTS_DIR", QSM_FONTS, 1);
        // The plug-in plays on the recording device, which comes last in its list as in this process.
        qsm::plugin_test::PlayOnRecorder();
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        Wm = StartWindowManager();
        if (Wm < 0) GTEST_SKIP() << "no window manager (openbox) on this display";
        Inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(Inotify, Dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    void TearDown() override {
        Viewer.reset();
        if (Wm > 0) StopWindowManager(Wm);
        if (Inotify >= 0) close(Inotify);
        qsm::mm::EnableTestRecorder(false);
        // QSM_KEEP_FAILED keeps the pages, shots and recording of a failed case for a look.
        if (HasFailure() && getenv("QSM_KEEP_FAILED") != nullptr) return;
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    std::string Copy(const std::string& from, const std::string& name) {
        std::error_code ec;
        fs::copy_file(from, Dir + "/" + name, fs::copy_options::overwrite_existing, ec);
        return name;
    }
    std::string Page(const std::string& name, const std::vector<std::pair<std::string, std::string>>& embeds,
                     int w, int h) {
        std::ofstream html(Dir + "/" + name);
        // A drag that begins in a windowless plug-in also selects in the page, whatever the plug-in answers;
        // this page is not selectable, so that the selection's tint does not cover the players.
        html << "<html><body style=\"margin:4px; -webkit-user-select:none\">\n";
        for (const auto& [src, type] : embeds)
            html << "<embed type=\"" << type << "\" src=\"" << src << "\" width=\"" << w << "\" height=\""
                 << h << "\">\n";
        html << "</body></html>\n";
        return Dir + "/" + name;
    }
    // Opens the page; false unless it loaded.
    bool Open(const std::string& page, const char* size = "1000x720", const std::string& installed = "") {
        Viewer = std::make_unique<PageViewer>();
        Viewer->Wrapper = Wrapper;
        Viewer->Preload = Preload;
        if (!Viewer->Start(page, Dir, size, installed)) return false;
        if (Viewer->Line() != "loaded 1") return false;
        // The embeds' places on the screen are asked once the window manager has placed the window (it is
        // then the active one) and the page viewer has taken that place in (a round trip through its loop).
        if (WaitForActivePageXWindow([](const std::string& t) { return t == "QSM Page Viewer"; }) == 0)
            return false;
        return Viewer->Ask("sync") == "synced";
    }
    // A screenshot of the view as it is on the screen now.
    bool TakeShot(Shot* shot) {
        const std::string path = Dir + "/shot.png";
        std::string answer = Viewer->Ask("shot " + path);
        if (answer.rfind("shot ", 0) != 0) return false;
        shot->paints = std::stoi(answer.substr(5));
        if (getenv("QSM_KEEP_FAILED") != nullptr) {
            std::error_code ec;
            fs::copy_file(path, Dir + "/shot-" + std::to_string(++Shots) + ".png", ec);
        }
        return LoadShot(path, shot);
    }
    // Waits, paint by paint of the view, until what it shows passes the test; the last shot in *shot.
    bool WaitForShot(const std::function<bool(const Shot&)>& test, Shot* shot) {
        for (;;) {
            if (!TakeShot(shot)) return false;
            if (test(*shot)) return true;
            if (Viewer->Ask("wait-paint " + std::to_string(shot->paints)).rfind("painted", 0) != 0)
                return false;
        }
    }
    // Waits, change by change of its file, until the recording passes the test.
    bool WaitForRecording(const std::function<bool(const std::vector<qsm::mm::RecordedMessage>&)>& test) {
        for (;;) {
            auto log = qsm::mm::ReadRecordingFile(Dir + "/recording.txt");
            if (test(log)) return true;
            pollfd p{Inotify, POLLIN, 0};
            if (poll(&p, 1, kGiveUpMs) <= 0) return false;
            char events[4096];
            while (read(Inotify, events, sizeof events) > 0) {
            }
        }
    }
    size_t Recorded() { return qsm::mm::ReadRecordingFile(Dir + "/recording.txt").size(); }
    // Opens a page with the song's player and a button of the page that takes the player off it, plays the
    // song and opens its song information: the dialog's window, 0 when it did not open.
    unsigned long PlayWithInfoOpen() {
        std::ofstream(Dir + "/remove.html")
            << "<body style=\"margin:4px\"><embed id=p type=application/x-qsm src="
            << Copy(QSM_SAMPLE_SONG, "song.qsm")
            << " width=480 height=300><button style=\"position:absolute; left:600px; top:400px\" onclick="
               "\"p.parentNode.removeChild(p)\">Remove</button></body>\n";
        const std::vector<Rect> embeds = Open(Dir + "/remove.html") ? Viewer->Embeds() : std::vector<Rect>{};
        Shot shot;
        if (embeds.size() != 1 ||
            !WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot))
            return 0;
        const Rect a = Played = embeds[0];
        ClickAt(a.x + kPlayX, a.y + kBarY);
        // The notes begin when the thumb moves on.
        if (!WaitForShot([&](const Shot& s) { return ThumbX(s, a) > kThumbX + 2; }, &shot)) return 0;
        ClickAt(a.x + kInfoX, a.y + kBarY);
        return WaitForActivePageXWindow([](const std::string& t) { return t == "Song Information"; });
    }
    void ClickRemove() { ClickAt(Played.x - 4 + 620, Played.y - 4 + 410); }
    // The folders of the plug-in's copies in the page viewer's temporary folder, and the copies in them.
    std::vector<std::string> CopyFolders() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(Dir + "/tmp"))
            if (e.path().filename().string().rfind("qsm-plugin-", 0) == 0) found.push_back(e.path().string());
        return found;
    }
    int CopiesKept() const {
        int n = 0;
        for (const std::string& folder : CopyFolders())
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (e.is_regular_file() && e.path().filename() != ".lock") ++n;
        return n;
    }

    std::string Dir;
    // How Open starts the page viewer (PageViewer's members of these names).
    std::vector<std::string> Wrapper;
    std::string Preload = QSM_PAGEVIEW_PRELOAD;
    int Wm = -1;
    int Inotify = -1;
    int Shots = 0;
    Rect Played;
    std::unique_ptr<PageViewer> Viewer;
};

// Runs a program to its end: its exit status, or -1. With `env` it gets that environment only.
int RunToEnd(std::vector<std::string> args, std::vector<std::string>* env = nullptr) {
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (size_t i = 0; env != nullptr && i < env->size(); ++i)
        envp.push_back((*env)[i].data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env != nullptr ? envp.data() : environ) !=
        0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command that starts a program for which the build and source folders are empty: in a mount namespace
// of its own (inside a user namespace, which needs no privilege) with an empty file system over each. Empty
// where this machine lets a test make no such namespace.
std::vector<std::string> HidingTheTrees() {
    const std::string hide =
        "/bin/mount -t tmpfs hidden \"$1\" && /bin/mount -t tmpfs hidden \"$2\" && shift 2 && exec \"$@\"";
    const std::vector<std::string> wrap = {
        "/usr/bin/unshare", "-rm", "--", "/bin/sh", "-c", hide, "hide", QSM_BUILD_DIR, QSM_SOURCE_DIR};
    std::vector<std::string> probe = wrap;
    probe.insert(probe.end(), {"/bin/sh", "-c", "test ! -e \"$0\" && test ! -e \"$1\"",
                               std::string(QSM_BUILD_DIR) + "/CMakeCache.txt",
                               std::string(QSM_SOURCE_DIR) + "/CMakeLists.txt"});
    return access(wrap[0].c_str(), X_OK) == 0 && RunToEnd(probe) == 0 ? wrap : std::vector<std::string>{};
}

TEST_F(PageViewTest, TwoScoresShowAndPlayOneAtATime) {
    const std::string page = Page("two.html",
                                  {{Copy(QSM_SAMPLE_SONG, "song.qsm"), "application/x-qsm"},
                                   {Copy(QSM_TEXT_SCORE, "text.qsmtxt"), "application/x-qsmtxt"}},
                                  480, 300);
    ASSERT_TRUE(Open(page));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 2u);
    // Both rectangles show a player bar, a title and a score, and no banner.
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 2); }, &shot));
    const Rect a = embeds[0], b = embeds[1];

    // Play in the first: its time text appears while it plays.
    ClickAt(a.x + kPlayX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, a).timeInk > 20; }, &shot));
    // Stopped (the thumb back at the start, where it stays), the slider dragged to the middle, played again:
    // the play starts from there.
    const int track = a.w - 11 - kThumbX;
    // Each step of the hand waits until the page viewer has handled the one before.
    ClickAt(a.x + kStopX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) {
            return Look(s, a).timeInk == 0 && ThumbX(s, a) > 0 && ThumbX(s, a) < kThumbX + 20;
        },
        &shot));
    const int from = a.x + ThumbX(shot, a);
    const int to = a.x + kThumbX + track / 2;
    PageButtonAt(from, a.y + kSliderY, true);
    ASSERT_EQ(Viewer->Ask("sync"), "synced");
    for (int step = 1; step <= 4; ++step) {
        PageMovePointer(from, a.y + kSliderY, from + (to - from) * step / 4, a.y + kSliderY);
        ASSERT_EQ(Viewer->Ask("sync"), "synced");
    }
    // The thumb follows the hand before it lets go.
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ThumbX(s, a) > kThumbX + track * 2 / 5; }, &shot));
    PageButtonAt(to, a.y + kSliderY, false);
    ASSERT_EQ(Viewer->Ask("sync"), "synced");
    ClickAt(a.x + kPlayX, a.y + kBarY);
    ASSERT_EQ(Viewer->Ask("sync"), "synced");
    // The thumb goes on from where it was let go, never back to the start: the play began there (and its
    // first notes sounded, after the delay before a play, once the thumb moved on).
    ASSERT_TRUE(TakeShot(&shot));
    const int letGo = ThumbX(shot, a);
    bool back = false;
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) {
            const int x = ThumbX(s, a);
            back = back || x < kThumbX + track * 2 / 5;
            return x > letGo + 2;
        },
        &shot));
    EXPECT_FALSE(back);

    // Play in the second stops the first.
    const uint64_t takeOver = qsm::mm::NowMicros();
    ClickAt(b.x + kPlayX, b.y + kBarY);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, b).timeInk > 20 && Look(s, a).timeInk == 0; },
                            &shot));
    // Stop in the second, once its thumb is a quarter of the way on (its first notes sounded), closes the
    // device, which then has the whole performance: the first's notes all ended before the second's first
    // note, and the second's by its stop.
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ThumbX(s, b) > kThumbX + track / 4; }, &shot));
    ClickAt(b.x + kStopX, b.y + kBarY);
    // The second's first note: the first after the first's end (its "all notes off") once Play was clicked.
    auto secondStart = [&](const std::vector<qsm::mm::RecordedMessage>& log) {
        size_t i = 0;
        while (i < log.size() && !(log[i].time_us > takeOver && (log[i].msg & 0xFFF0) == 0x7BB0))
            ++i;
        while (i < log.size() && !((log[i].msg & 0xF0) == 0x90 && ((log[i].msg >> 16) & 0x7F) != 0))
            ++i;
        return i;
    };
    ASSERT_TRUE(WaitForRecording([&](const auto& log) { return secondStart(log) < log.size(); }));
    const auto log = qsm::mm::ReadRecordingFile(Dir + "/recording.txt");
    const size_t split = secondStart(log);
    const Notes first = NotesIn(log, 0, split), second = NotesIn(log, split, log.size());
    EXPECT_GT(first.started, 0);
    EXPECT_EQ(first.sounding, 0);
    EXPECT_GT(second.started, 0);
    EXPECT_EQ(NotesIn(log, 0, log.size()).sounding, 0);
    EXPECT_TRUE(Viewer->Quit());
}

// The note that plays is drawn red in the player's score; Stop takes the mark off, and the score the page
// shows afterwards has none.
TEST_F(PageViewTest, StopTakesThePlayMarkOffTheScore) {
    const std::string page =
        Page("mark.html", {{Copy(QSM_TEXT_SCORE, "text.qsmtxt"), "application/x-qsmtxt"}}, 480, 300);
    ASSERT_TRUE(Open(page));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    const Rect a = embeds[0];
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    auto red = [&](const Shot& s) {
        return Count(s, a.x + 2, a.y + 100, a.x + a.w - 2, a.y + a.h - 2,
                     [](uint32_t p) { return R(p) >= 160 && G(p) <= 96 && B(p) <= 96; });
    };
    ASSERT_EQ(red(shot), 0);
    auto keep = [&](const char* name) {
        if (const char* dir = getenv("QSM_DESKTOP_SHOT_DIR")) {
            std::error_code ec;
            fs::copy_file(Dir + "/shot.png", std::string(dir) + "/" + name + ".png",
                          fs::copy_options::overwrite_existing, ec);
        }
    };
    ClickAt(a.x + kPlayX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, a).timeInk > 20 && red(s) > 0; }, &shot));
    keep("plugin_play_mark_playing");
    ClickAt(a.x + kStopX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, a).timeInk == 0 && red(s) == 0; }, &shot))
        << red(shot) << " red pixels after Stop";
    keep("plugin_play_mark_stopped");
    EXPECT_TRUE(Viewer->Quit());
}

TEST_F(PageViewTest, SaveACopyAndOpenInTheViewer) {
    ASSERT_TRUE(qsm::plugin_test::RegisterViewerFolder(fs::path(QSM2VIEW_PATH).parent_path().string()));
    // The page names the file as "my%20song%20(1).qsmtxt".
    const std::string page =
        Page("save.html", {{Copy(QSM_TEXT_SCORE, "my song (1).qsmtxt"), "application/x-qsmtxt"}}, 480, 300);
    // New files are made for the group and others to read.
    const mode_t old = umask(022);
    const bool opened = Open(page);
    umask(old);
    ASSERT_TRUE(opened);
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    const Rect a = embeds[0];

    // Save a copy: the save dialog comes up active; a full path typed there without an extension gets the
    // cached file's bytes as a text score, as a new file follows the umask.
    ClickAt(a.x + kSaveX, a.y + kBarY);
    ASSERT_NE(WaitForActivePageXWindow([](const std::string& t) { return t == "Save As"; }), 0u);
    const std::string copy = Dir + "/saved/copy.qsmtxt";
    fs::create_directories(Dir + "/saved");
    // The copy is written beside its name and takes the name once whole; the page goes on meanwhile.
    const int saves = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(saves, 0);
    inotify_add_watch(saves, (Dir + "/saved").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    PageType(Dir + "/saved/copy\n");
    while (!fs::exists(copy)) {
        pollfd p{saves, POLLIN, 0};
        char events[4096];
        if (poll(&p, 1, kGiveUpMs) <= 0 || read(saves, events, sizeof events) <= 0) break;
    }
    close(saves);
    ASSERT_EQ(Viewer->Embeds().size(), 1u);
    std::ifstream original(QSM_TEXT_SCORE, std::ios::binary), saved(copy, std::ios::binary);
    ASSERT_TRUE(saved.good());
    std::string want((std::istreambuf_iterator<char>(original)), {});
    std::string got((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(got, want);
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0644));

    // Open in the viewer: QSM2View comes up with the cached file.
    ClickAt(a.x + kOpenX, a.y + kBarY);
    // Its caption names the file: the copy the plug-in keeps under the name of the page's file.
    const unsigned long viewer = WaitForPageXWindow(
        [](const std::string& t) { return t == "my song (1) - QuillStave Composer Viewer"; });
    ASSERT_NE(viewer, 0u);
    const int pid = PageXWindowPid(viewer);
    if (pid > 0) kill(pid, SIGKILL);
    EXPECT_TRUE(Viewer->Quit());
}

TEST_F(PageViewTest, DamagedFileShowsThePlaceholderAndReloadEndsEveryNote) {
    const std::string page = Page("damaged.html",
                                  {{Copy(QSM_DAMAGED, "damaged.qsm"), "application/x-qsm"},
                                   {Copy(QSM_SAMPLE_SONG, "song.qsm"), "application/x-qsm"},
                                   {"missing.qsm", "application/x-qsm"}},
                                  480, 300);
    ASSERT_TRUE(Open(page));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 3u);
    Shot shot;
    // The damaged file and the missing one: the player with the placeholder's title over an empty staff.
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) {
            const Player bad = Look(s, embeds[0]), good = Look(s, embeds[1]), missing = Look(s, embeds[2]);
            return bad.bar && bad.titleInk > 40 && good.bar && good.scoreInk > 150 && missing.bar &&
                   missing.titleInk == bad.titleInk;
        },
        &shot));
    EXPECT_LT(Look(shot, embeds[0]).scoreInk * 3, Look(shot, embeds[1]).scoreInk);
    EXPECT_EQ(Look(shot, embeds[2]).scoreInk, Look(shot, embeds[0]).scoreInk);

    // Reloading while the good one plays: the instances go, and every note started has ended.
    const Rect b = embeds[1];
    ClickAt(b.x + kPlayX, b.y + kBarY);
    // The time shows at once; the notes begin after the delay before a play, when the thumb moves on.
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) { return Look(s, b).timeInk > 20 && ThumbX(s, b) > kThumbX + 2; }, &shot));
    ASSERT_EQ(Viewer->Ask("reload"), "loaded 1");
    ASSERT_TRUE(WaitForRecording([](const auto& log) { return NotesIn(log, 0, log.size()).started > 0; }));
    const auto log = qsm::mm::ReadRecordingFile(Dir + "/recording.txt");
    EXPECT_EQ(NotesIn(log, 0, log.size()).sounding, 0);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, embeds[1]).bar; }, &shot));
    EXPECT_TRUE(Viewer->Quit());
}

TEST_F(PageViewTest, TwentyScoresOpenAndClose) {
    std::vector<std::pair<std::string, std::string>> embeds;
    const std::string song = Copy(QSM_SAMPLE_SONG, "song.qsm"), text = Copy(QSM_TEXT_SCORE, "text.qsmtxt");
    for (int i = 0; i < 20; ++i)
        embeds.push_back(i % 2 == 0 ? std::pair{song, std::string("application/x-qsm")}
                                    : std::pair{text, std::string("application/x-qsmtxt")});
    ASSERT_TRUE(Open(Page("twenty.html", embeds, 190, 160)));
    const std::vector<Rect> rects = Viewer->Embeds();
    ASSERT_EQ(rects.size(), 20u);
    // Every one on the screen shows its bar.
    Shot shot;
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) {
            for (const Rect& r : rects)
                if (r.y + r.h <= s.height && !Look(s, r).bar) return false;
            return true;
        },
        &shot));
    // Another page: all twenty instances go; the viewer then ends cleanly.
    ASSERT_EQ(Viewer->Ask("load about:blank"), "loaded 1");
    EXPECT_TRUE(Viewer->Quit());
}

// Streams that end without the whole file (a 404, a transfer cut short) and an empty "src": each player shows
// what a damaged file shows, the placeholder score, while the song from the same server shows.
TEST_F(PageViewTest, AFileThatDoesNotArriveShowsThePlaceholder) {
    WebServer web(QSM_SAMPLE_SONG);
    ASSERT_NE(web.Port, 0);
    const char* type = "application/x-qsm";
    ASSERT_TRUE(Open(Page("streams.html",
                          {{web.Url("/missing.qsm"), type},
                           {web.Url("/cut.qsm"), type},
                           {"", type},
                           {Copy(QSM_DAMAGED, "damaged.qsm"), type},
                           {web.Url("/song.qsm"), type}},
                          320, 220)));
    const std::vector<Rect> e = Viewer->Embeds();
    ASSERT_EQ(e.size(), 5u);
    // The bar, the title line and the score drawn as the damaged file's.
    const auto asDamaged = [&e](const Shot& s, const Rect& r) {
        for (int y = 3; y < r.h - 40; ++y)
            for (int x = 2; x < r.w - 2; ++x)
                if (s.At(r.x + x, r.y + y) != s.At(e[3].x + x, e[3].y + y)) return false;
        return Look(s, r).bar && Look(s, r).titleInk > 40;
    };
    Shot shot;
    EXPECT_TRUE(WaitForShot(
        [&](const Shot& s) {
            return ShowsPlayers(s, {e[4]}, 1) && asDamaged(s, e[0]) && asDamaged(s, e[1]) &&
                   asDamaged(s, e[2]);
        },
        &shot));
    EXPECT_TRUE(Viewer->Quit());
}

// Play pressed in the silence after the song's last note, where the play button is still down: the song
// plays again from the start.
TEST_F(PageViewTest, PlayInTheSilenceAfterTheSongPlaysItAgain) {
    ASSERT_TRUE(
        Open(Page("again.html", {{Copy(QSM_TEXT_SCORE, "short.qsmtxt"), "application/x-qsmtxt"}}, 480, 300)));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    const Rect a = embeds[0];
    const int end = a.w - 11;  // the thumb at the end of its track (a step before, it is 10 pixels short)
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    const auto playDown = [&a](const Shot& s) {
        return Count(s, a.x + kPlayX - 11, a.y + 3, a.x + kPlayX + 11, a.y + 5, Dark) > 10;
    };
    ClickAt(a.x + kPlayX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ThumbX(s, a) >= end - 3 && playDown(s); }, &shot));
    const uint64_t again = qsm::mm::NowMicros();
    ClickAt(a.x + kPlayX, a.y + kBarY);
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) { return ThumbX(s, a) > kThumbX + 2 && ThumbX(s, a) < end - 30 && playDown(s); },
        &shot));
    ClickAt(a.x + kStopX, a.y + kBarY);
    EXPECT_TRUE(WaitForRecording([again](const auto& log) {
        return std::any_of(log.begin(), log.end(), [again](const auto& m) {
            return m.time_us > again && (m.msg & 0xF0) == 0x90 && ((m.msg >> 16) & 0x7F) != 0;
        });
    }));
    EXPECT_TRUE(Viewer->Quit());
}

// Each of the player's dialogs over a page whose player stands at its lower right, apart from where the
// dialogs come up.
TEST_F(PageViewTest, DialogsAreModalForTheBrowserWhichGoesOnUnderThem) {
    {
        std::ofstream html(Dir + "/side.html");
        html << "<html><body style=\"margin:4px; -webkit-user-select:none\"><p>Page text</p>\n"
             << "<embed style=\"position:absolute; left:500px; top:380px\" type=\"application/x-qsm\" src=\""
             << Copy(QSM_SAMPLE_SONG, "song.qsm") << "\" width=\"480\" height=\"300\">\n</body></html>\n";
    }
    ASSERT_TRUE(Open(Dir + "/side.html"));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    const Rect a = embeds[0];
    const unsigned long browser =
        WaitForPageXWindow([](const std::string& t) { return t == "QSM Page Viewer"; });
    ASSERT_NE(browser, 0u);
    const std::pair<int, std::string> dialogs[] = {
        {kInfoX, "Song Information"}, {kAboutX, "About"}, {kSaveX, "Save As"}};
    for (const auto& [x, title] : dialogs) {
        SCOPED_TRACE(title);
        const auto named = [&title](const std::string& t) { return t == title; };
        ClickAt(a.x + x, a.y + kBarY);
        const unsigned long dialog = WaitForActivePageXWindow(named);
        ASSERT_NE(dialog, 0u);
        // It belongs to the browser's window, is modal for it, and is a dialog that task switchers list.
        EXPECT_EQ(PageXTransientFor(dialog), browser);
        EXPECT_TRUE(PageXListHas(dialog, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
        EXPECT_FALSE(PageXListHas(dialog, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_TRUE(PageXListHas(dialog, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
        // A click on the page: the browser takes it and answers, and the dialog keeps the input.
        ClickAt(a.x - 400, a.y + 250);
        ASSERT_EQ(Viewer->Ask("sync"), "synced");
        EXPECT_NE(WaitForActivePageXWindow(named), 0u);
        // From another window, the browser chosen in the task switcher gives the input to the dialog.
        const unsigned long other = PageMakeXWindow("Another program", 600, 60);
        PageActivateXWindow(other);
        EXPECT_NE(WaitForActivePageXWindow([](const std::string& t) { return t == "Another program"; }), 0u);
        PageActivateXWindow(browser);
        EXPECT_NE(WaitForActivePageXWindow(named), 0u);
        DestroyXWindow(other);
        // Moved aside, the dialog uncovers the page, which the browser shows again once it has taken the
        // display's news.
        ASSERT_TRUE(PageMoveXWindow(dialog, 0, 0));
        ASSERT_EQ(Viewer->Ask("sync"), "synced");
        EXPECT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
        // Escape closes it; the page answers as before.
        PageKeys({"Escape"});
        ASSERT_TRUE(WaitForPageXWindowGone(dialog));
        ASSERT_EQ(Viewer->Embeds().size(), 1u);
    }
    EXPECT_TRUE(Viewer->Quit());
}

// The browser closed by the window manager (its close button, Alt+F4 while it has the input) while a dialog
// of the player is open: the dialog ends with it and the browser ends by itself.
TEST_F(PageViewTest, ClosingTheBrowserEndsAnOpenDialog) {
    ASSERT_TRUE(
        Open(Page("close.html", {{Copy(QSM_SAMPLE_SONG, "song.qsm"), "application/x-qsm"}}, 480, 300)));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    const unsigned long browser =
        WaitForPageXWindow([](const std::string& t) { return t == "QSM Page Viewer"; });
    ASSERT_NE(browser, 0u);
    ClickAt(embeds[0].x + kInfoX, embeds[0].y + kBarY);
    const unsigned long dialog =
        WaitForActivePageXWindow([](const std::string& t) { return t == "Song Information"; });
    ASSERT_NE(dialog, 0u);
    const uint64_t asked = qsm::mm::NowMicros();
    PageCloseXWindow(browser);
    EXPECT_EQ(Viewer->WaitEnd(), 0);
    std::printf("The browser ended %llu ms after it was asked to close with a dialog open\n",
                static_cast<unsigned long long>((qsm::mm::NowMicros() - asked) / 1000));
    EXPECT_TRUE(WaitForPageXWindowGone(dialog));
}

// Another page loaded while one player's dialog is open: both players end at once, the playing one's notes
// too, and the dialog goes with its player.
TEST_F(PageViewTest, AnotherPageWhileADialogIsOpen) {
    const std::string song = Copy(QSM_SAMPLE_SONG, "song.qsm");
    ASSERT_TRUE(
        Open(Page("pair.html", {{song, "application/x-qsm"}, {song, "application/x-qsm"}}, 480, 300)));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 2u);
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 2); }, &shot));
    const Rect a = embeds[0], b = embeds[1];
    ClickAt(b.x + kPlayX, b.y + kBarY);
    // The notes begin when the thumb moves on.
    ASSERT_TRUE(WaitForShot(
        [&](const Shot& s) { return Look(s, b).timeInk > 20 && ThumbX(s, b) > kThumbX + 2; }, &shot));
    ClickAt(a.x + kInfoX, a.y + kBarY);
    const auto named = [](const std::string& t) { return t == "Song Information"; };
    const unsigned long dialog = WaitForActivePageXWindow(named);
    ASSERT_NE(dialog, 0u);
    ASSERT_EQ(Viewer->Ask("load about:blank"), "loaded 1");
    // The recording device has the performance once it is closed: every note started has ended.
    ASSERT_TRUE(WaitForRecording([](const auto& log) {
        const Notes n = NotesIn(log, 0, log.size());
        return n.started > 0 && n.sounding == 0;
    }));
    EXPECT_TRUE(WaitForPageXWindowGone(dialog));
    EXPECT_TRUE(Viewer->Embeds().empty());
    EXPECT_TRUE(Viewer->Quit());
}

// A script of the page takes a playing player off the page while its song information is open: its sound
// ends and the dialog goes at once.
TEST_F(PageViewTest, APlayerTakenOffThePageEndsItsSoundAndDialog) {
    const unsigned long dialog = PlayWithInfoOpen();
    ASSERT_NE(dialog, 0u);
    ClickRemove();
    EXPECT_TRUE(WaitForPageXWindowGone(dialog));
    // The device has the performance once it is closed: every note started has ended.
    EXPECT_TRUE(WaitForRecording([](const auto& log) {
        const Notes n = NotesIn(log, 0, log.size());
        return n.started > 0 && n.sounding == 0;
    }));
    EXPECT_TRUE(Viewer->Embeds().empty());
    EXPECT_TRUE(Viewer->Quit());
}

// The same as heard: the built-in synthesizer plays into a sound server of the test's own, whose sink is
// recorded. The sound fades out as the player leaves the page, and nothing sounds once the synthesizer's
// stream has left the server.
TEST_F(PageViewTest, APlayerTakenOffThePageFallsSilent) {
    using namespace qsm::mm_test;
    if (!SoundServerInstalled()) GTEST_SKIP() << "pulseaudio is not installed";
    fs::create_directories(Dir + "/pulse");
    SoundServer server(Dir + "/pulse");
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.Record());
    SysInfo.WriteInt("Options", "PlayDevice", 1);  // the built-in synthesizer
    const unsigned long dialog = PlayWithInfoOpen();
    ASSERT_NE(dialog, 0u);
    // The song is heard for half a second.
    for (std::pair<size_t, size_t> loud;
         (loud = LoudFrames(server.Samples(), 1000)).second < loud.first + kSoundRate / 2;)
        ASSERT_TRUE(server.WaitForFrames(server.Frames() + 1));
    ClickRemove();
    while (!Viewer->Embeds().empty()) {  // each a round trip of the page viewer
    }
    const size_t left = server.Frames();
    ASSERT_TRUE(server.WaitForStreams(0));
    const size_t settled = server.Frames();
    // A quarter of a second of the sink after that, for the recorder's latency.
    ASSERT_TRUE(server.WaitForFrames(settled + kSoundRate / 4));
    const size_t fade = LoudFrames(server.Samples(left), 328).second;  // -40 dB
    std::printf("The sound faded out %zu ms of recording after the player left the page, its stream %zu ms\n",
                fade * 1000 / kSoundRate, (settled - left) * 1000 / kSoundRate);
    // It fades within tenths of a second; a player left to play would go on with the song.
    EXPECT_LT(fade, static_cast<size_t>(kSoundRate * 3 / 2));
    EXPECT_EQ(LoudFrames(server.Samples(settled), 1).second, 0u);
    EXPECT_TRUE(WaitForPageXWindowGone(dialog));
    EXPECT_TRUE(Viewer->Quit());
}

// A score that plays as the page opens: its whole player bar shows while it plays, the play button down.
TEST_F(PageViewTest, AutostartShowsTheWholeBarWhileItPlays) {
    {
        std::ofstream html(Dir + "/auto.html");
        html << "<html><body style=\"margin:4px\">\n<embed type=\"application/x-qsm\" src=\""
             << Copy(QSM_SAMPLE_SONG, "song.qsm") << "\" width=\"480\" height=\"300\" autostart=\"true\">\n"
             << "</body></html>\n";
    }
    ASSERT_TRUE(Open(Dir + "/auto.html"));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    const Rect a = embeds[0];
    Shot shot;
    // Playing: the time shows; the bar has its face and every button's picture.
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return Look(s, a).timeInk > 20; }, &shot));
    const Player p = Look(shot, a);
    EXPECT_TRUE(p.bar);
    EXPECT_GT(p.barInk, 300);
    // The play button is shown down: its sunken frame's dark edge above and left of the glyph.
    EXPECT_GT(Count(shot, a.x + kPlayX - 11, a.y + 3, a.x + kPlayX + 11, a.y + 5, Dark), 10);
    EXPECT_TRUE(Viewer->Quit());
}

// A page of five scores reloaded 50 times keeps no more copies of delivered files than the page shows; a
// browser that ends normally leaves none, and the folder of one that was killed goes with the next one's
// first copy.
TEST_F(PageViewTest, DeliveredFilesGoWithTheirPlayers) {
    std::vector<std::pair<std::string, std::string>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({Copy(QSM_SAMPLE_SONG, "song" + std::to_string(i) + ".qsm"), "application/x-qsm"});
    const std::string page = Page("five.html", five, 190, 160);
    ASSERT_TRUE(Open(page));
    const std::vector<Rect> rects = Viewer->Embeds();
    ASSERT_EQ(rects.size(), 5u);
    Shot shot;
    const auto allShown = [&](const Shot& s) {
        for (const Rect& r : rects)
            if (!Look(s, r).bar) return false;
        return true;
    };
    ASSERT_TRUE(WaitForShot(allShown, &shot));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(Viewer->Ask("reload"), "loaded 1");
    ASSERT_TRUE(WaitForShot(allShown, &shot));
    const int kept = CopiesKept();
    std::printf("After 50 reloads of a page of 5 scores the plug-in keeps %d copies\n", kept);
    EXPECT_LE(kept, 5);
    EXPECT_TRUE(Viewer->Quit());
    EXPECT_TRUE(CopyFolders().empty());

    // Killed, the browser leaves its folder; the next one removes it.
    ASSERT_TRUE(Open(page));
    ASSERT_TRUE(WaitForShot(allShown, &shot));
    const std::vector<std::string> left = CopyFolders();
    ASSERT_EQ(left.size(), 1u);
    Viewer.reset();
    ASSERT_TRUE(fs::exists(left[0]));
    ASSERT_TRUE(Open(page));
    ASSERT_TRUE(WaitForShot(allShown, &shot));
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_EQ(CopyFolders().size(), 1u);
    EXPECT_TRUE(Viewer->Quit());
}

// Installed as the README says, the plug-in finds the viewer of its installation.
TEST_F(PageViewTest, OpenInTheViewerAfterTheInstall) {
    const std::string prefix = Dir + "/prefix";
    const std::string install = std::string("'") + QSM_CMAKE_COMMAND + "' --install '" + QSM_BUILD_DIR +
                                "' --prefix '" + prefix + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const std::string page = Page(
        "installed.html", {{Copy(QSM_TEXT_SCORE, "installed.qsmtxt"), "application/x-qsmtxt"}}, 480, 300);
    ASSERT_TRUE(Open(page, "1000x720", prefix + "/bin/qsm-pageview"));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 1u);
    Shot shot;
    ASSERT_TRUE(WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 1); }, &shot));
    ClickAt(embeds[0].x + kOpenX, embeds[0].y + kBarY);
    const unsigned long viewer = WaitForPageXWindow(
        [](const std::string& t) { return t == "installed - QuillStave Composer Viewer"; });
    ASSERT_NE(viewer, 0u);
    const int pid = PageXWindowPid(viewer);
    if (pid > 0) kill(pid, SIGKILL);
    EXPECT_TRUE(Viewer->Quit());
}

// Installed, the programs need nothing of the folders they were built from: with those out of sight, the
// viewer prints a score with its music font, and a page's two players show their scores, with no message.
TEST_F(PageViewTest, TheInstallationStandsOnItsOwn) {
    unsetenv("QSM_FONTS_DIR");
    std::string prefix = Dir + "/prefix";
    const std::string install = std::string("'") + QSM_CMAKE_COMMAND + "' --install '" + QSM_BUILD_DIR +
                                "' --prefix '" + prefix + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    Wrapper = HidingTheTrees();
    if (Wrapper.empty()) {
        // The folders stay in sight; the installation at least works under another name.
        std::printf("No mount namespace for the test: the build and source folders stay in sight\n");
        fs::rename(prefix, Dir + "/moved");
        prefix = Dir + "/moved";
    }
    // Whatever the page viewer preloads from the build comes from a copy.
    std::string preload;
    for (std::istringstream list(Preload); std::getline(list, preload, ':');) {
        if (preload.rfind(QSM_BUILD_DIR, 0) == 0) {
            const std::string copy = Dir + "/" + fs::path(preload).filename().string();
            fs::copy_file(preload, copy);
            Preload.replace(Preload.find(preload), preload.size(), copy);
        }
    }

    const std::string p = Dir + "/print";
    fs::create_directories(p + "/ipc");
    fs::permissions(p + "/ipc", fs::perms::owner_all);
    Copy(QSM_TEXT_SCORE, "print/score.qsmtxt");
    std::vector<std::string> env = {"QSM_BACKEND=headless",
                                    "QSM_WM_IPC_DIR=" + p + "/ipc",
                                    "HOME=" + p,
                                    "QSM_SYSTEM_REGISTRY=" + p + "/system.reg",
                                    "PATH=" + p + "/no-programs",
                                    "QSM_MODAL_LOG=" + p + "/messages.txt"};
    for (const char* v : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (getenv(v) != nullptr) env.push_back(std::string(v) + "=" + getenv(v));
    std::vector<std::string> print = Wrapper;
    print.insert(print.end(), {prefix + "/bin/QSM2View", "/xprint", p + "/score.qsmtxt"});
    EXPECT_EQ(RunToEnd(print, &env), 0);
    std::ifstream pdf(p + "/score.pdf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(pdf)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::regex_search(bytes, std::regex("/BaseFont/[A-Z]{6}\\+QSM2STDA/")));
    EXPECT_FALSE(fs::exists(p + "/messages.txt"));

    const std::string page = Page("alone.html",
                                  {{Copy(QSM_SAMPLE_SONG, "song.qsm"), "application/x-qsm"},
                                   {Copy(QSM_TEXT_SCORE, "text.qsmtxt"), "application/x-qsmtxt"}},
                                  480, 300);
    ASSERT_TRUE(Open(page, "1000x720", prefix + "/bin/qsm-pageview"));
    const std::vector<Rect> embeds = Viewer->Embeds();
    ASSERT_EQ(embeds.size(), 2u);
    const auto boxes = [] {
        std::vector<std::string> titles = PageXWindowNames();
        titles.erase(std::remove(titles.begin(), titles.end(), "QSM Page Viewer"), titles.end());
        return titles;
    };
    Shot shot;
    ASSERT_TRUE(
        WaitForShot([&](const Shot& s) { return ShowsPlayers(s, embeds, 2) || !boxes().empty(); }, &shot));
    ASSERT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_TRUE(ShowsPlayers(shot, embeds, 2));
    EXPECT_TRUE(Viewer->Quit());
}

}  // namespace
