/*
 * Runs a private PulseAudio server for a test and records what it plays. The constructor points
 * HOME, the runtime paths and PULSE_SERVER at dir and starts the daemon with a null sink. Record
 * then spawns parecord on that sink's monitor, writing into monitor.raw, and watches the file with
 * inotify. Frames reads progress from the file size, WaitForFrames sleeps on the watch until
 * enough frames arrive, and WaitForStreams polls pactl between frames. The destructor stops the
 * recorder and the daemon and restores the environment.
 */
#include "platform/mm/tests/sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

extern char** environ;

namespace qsm::mm_test {

namespace {

constexpr int kGiveUpMs = 60000;  // only a fault waits this long

// Starts a program with its standard output into the file `out`; its process id, or -1.
pid_t Spawn(std::vector<std::string> args, const std::string& out) {
    std::vector<char*> argv;
    // args is taken by value, so the char pointers placed in argv stay valid through posix_spawnp.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to out, created or truncated, and standard error is discarded to
    // /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH, and environ passes on the variables the constructor set.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a program to its end; its exit code (-1 when it could not run).
int Run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    const pid_t pid = Spawn(args, out);
    int status = 0;
    // A failed start, a failed wait, or an end by signal all give -1.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

bool SoundServerInstalled() {
    // sh exits 0 only when all three programs are found, since && stops at the first one missing.
    return Run({"sh", "-c", "command -v pulseaudio && command -v pactl && command -v parecord"}) == 0;
}

std::vector<int16_t> ReadSamples(const std::string& path, size_t first) {
    std::ifstream in(path, std::ios::binary);
    // first counts frames of 4 bytes each: two channels of 16-bit little-endian samples, as Record
    // asks parecord for.
    in.seekg(static_cast<std::streamoff>(first * 4));
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A trailing partial frame is dropped: 10 bytes give 2 frames, which is 4 samples.
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

// Samples are interleaved, so sample i belongs to frame i / 2. The result is the half-open range
// of frames holding any sample beyond ±level; a loud sample 5 alone gives {2, 3}, and no loud
// sample gives {0, 0}.
std::pair<size_t, size_t> LoudFrames(const std::vector<int16_t>& samples, int level) {
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] > level || samples[i] < -level) {
            first = std::min(first, i / 2);
            last = i / 2 + 1;
        }
    return first == samples.size() ? std::pair<size_t, size_t>{0, 0} : std::pair<size_t, size_t>{first, last};
}

SoundServer::SoundServer(const std::string& dir) : dir_(dir) {
    const std::string socket = dir + "/native";
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"HOME", dir},
                                      {"PULSE_RUNTIME_PATH", dir},
                                      {"XDG_RUNTIME_DIR", dir},
                                      {"PULSE_SERVER", "unix:" + socket}}) {
        const char* old = getenv(name);
        // The old value, or its absence, is kept so that the destructor can restore the variable
        // or unset it.
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    // The daemon's first process ends once the server is ready for clients; the server ends by itself once
    // idle for a while, should the test end before it ends it.
    ok_ = Run({"pulseaudio", "-n", "--daemonize=yes", "--exit-idle-time=30", "--use-pid-file=yes", "-L",
               "module-null-sink", "-L",
               "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"}) == 0;
}

SoundServer::~SoundServer() {
    if (recorder_ > 0) {
        kill(recorder_, SIGTERM);
        waitpid(recorder_, nullptr, 0);
    }
    if (watch_ >= 0) close(watch_);
    std::ifstream pidFile(dir_ + "/pid");
    pid_t pid = 0;
    // The daemon's pid comes from the pid file in dir_; when it cannot be read, the server is left
    // to its idle exit.
    if (pidFile >> pid && pid > 0) kill(pid, SIGTERM);
    for (const auto& [name, value] : saved_)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

int SoundServer::Streams() const {
    const std::string out = dir_ + "/inputs.txt";
    // pactl's list goes to a file in dir_, one line per stream; the result is -1 when pactl fails.
    if (Run({"pactl", "list", "short", "sink-inputs"}, out) != 0) return -1;
    std::ifstream in(out);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.empty() ? 0 : 1;
    return lines;
}

bool SoundServer::Record() {
    const std::string file = dir_ + "/monitor.raw";
    // The file is created before the watch is added, since inotify can watch only an existing
    // path.
    std::ofstream{file};
    watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch_ < 0 || inotify_add_watch(watch_, file.c_str(), IN_MODIFY) < 0) return false;
    // The recorder ends with this process, so that the server's idle end is not held off by it.
    recorder_ = Spawn(
        {"setpriv", "--pdeathsig", "TERM", "--", "parecord", "--latency-msec=20", "--raw", "--format=s16le",
         "--rate=" + std::to_string(kSoundRate), "--channels=2", "--device=null.monitor"},
        file);
    // A failed spawn leaves recorder_ at -1, which the destructor skips.
    return recorder_ > 0;
}

size_t SoundServer::Frames() const {
    struct stat s {};
    // A missing file counts as 0 frames.
    return stat((dir_ + "/monitor.raw").c_str(), &s) == 0 ? static_cast<size_t>(s.st_size) / 4 : 0;
}

bool SoundServer::WaitForFrames(size_t frames) const {
    while (Frames() < frames) {
        pollfd p{watch_, POLLIN, 0};
        // Record must have run so that watch_ is set; the wait gives false after kGiveUpMs with no
        // change to the file.
        if (poll(&p, 1, kGiveUpMs) <= 0) return false;
        char events[4096];
        // The descriptor is non-blocking, so this loop drains every queued notice and stops when
        // none is left, before the size is checked again.
        while (read(watch_, events, sizeof events) > 0) {
        }
    }
    return true;
}

bool SoundServer::WaitForStreams(int count) const {
    // Between checks it waits for at least one more recorded frame, so pactl is asked again only
    // as playback advances; a pactl failure or a stalled recording gives false.
    for (int streams; (streams = Streams()) != count;)
        if (streams < 0 || !WaitForFrames(Frames() + 1)) return false;
    return true;
}

}  // namespace qsm::mm_test
