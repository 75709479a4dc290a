/*
 * Connects the test MIDI recorder to a file named by the environment. Installing stores the path,
 * turns the recorder on, and registers WriteRecording both as the recorder's open/close hook and
 * as an exit handler, so the file is rewritten with the whole recording at each of those moments.
 * ReadRecordingFile parses the message lines that WriteRecording writes, and RecordingWrites
 * parses the count in its first line.
 */
#include "platform/mm/recording_env.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qsm::mm {

namespace {

std::string& RecordingPath() {
    static std::string* path = new std::string;  // read at the process's end
    return *path;
}

void WriteRecording() {
    const std::string& path = RecordingPath();
    if (path.empty()) return;
    static std::mutex* busy = new std::mutex;  // used at the process's end
    // The lock keeps a hook call and the exit handler from writing or renaming the same temporary
    // file at the same time.
    std::lock_guard<std::mutex> lock(*busy);
    static int writes = 0;
    // The counter advances on every call that gets this far, so the number in the file can skip
    // one when an earlier call could not open its temporary file.
    std::string text = "# " + std::to_string(++writes) + "\n";
    char line[96];
    for (const RecordedMessage& m : GetRecording()) {
        std::snprintf(line, sizeof line, "%" PRIu64 " %08x %" PRIxPTR " %" PRIu64 "\n", m.time_us,
                      static_cast<unsigned>(m.msg), reinterpret_cast<uintptr_t>(m.handle), m.thread);
        text += line;
    }
    // Written beside the file and renamed over it, so that a reader sees the old or the new whole.
    std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) == 0 && written) std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

bool InstallTestRecorderFromEnvironment() {
    const char* path = std::getenv("QSM_MIDI_RECORDING");
    if (path == nullptr || *path == '\0') return false;
    RecordingPath() = path;
    EnableTestRecorder(true);
    SetRecorderOpenCloseHook(WriteRecording);
    std::atexit(WriteRecording);
    return true;
}

std::vector<RecordedMessage> ReadRecordingFile(const std::string& path) {
    std::vector<RecordedMessage> messages;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        RecordedMessage m{};
        uintptr_t handle = 0;
        // The "#" header line fails to parse and is skipped like any unreadable line; msg and
        // handle are read in hex, as the writer formats them.
        if (!(fields >> m.time_us >> std::hex >> m.msg >> handle >> std::dec >> m.thread)) continue;
        m.handle = reinterpret_cast<HMIDIOUT>(handle);
        messages.push_back(m);
    }
    return messages;
}

int RecordingWrites(const std::string& path) {
    std::ifstream in(path);
    std::string mark;
    int writes = 0;
    return in >> mark >> writes && mark == "#" ? writes : 0;
}

}  // namespace qsm::mm
