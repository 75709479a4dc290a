// The time "QSM2View /xprint FILE" takes, as a whole process from its start to its end, to refuse files that
// are no scores or hold nothing to show: a pipe with no writer, a link to /dev/zero, 2 GB of zeros (a file of
// holes) under each extension, the compressed envelope's first bytes or a MIDI header before 2 GB of zeros, a
// MIDI file of its four header letters. Beside them the prints of a text score trailed by 256 MB of zeros and
// a line (read through, as zero bytes end lines) and of a small real score, the time of the program's own
// start and end. The program prints to the PDF file printer
// on the headless backend with a settings store of its own.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_util.h"
#include "bench/viewer_process.h"

namespace {

struct Scratch {
    Scratch() {
        char tmpl[] = "/tmp/qsm-hostile-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir = tmpl;
        qsm::bench::UsePrivateViewerSettings(dir + "/store");
        const std::string text =
            "!QuillStaveComposer(2.51)\n|AddStaff|Name:A\n|Clef|Type:Treble\n|Note|Dur:4th|Pos:0\n";
        for (const char* extension : {".qsm", ".qsmtxt", ".mid", ".kar", ".rmi"}) {
            mkfifo((dir + "/pipe" + extension).c_str(), 0600);
            std::filesystem::create_symlink("/dev/zero", dir + "/zero" + extension);
            Sized("zeros" + std::string(extension), "", off_t{2} << 30);
        }
        Sized("packed.qsm", std::string("[QSZ]\0", 6), off_t{2} << 30);
        Sized("track.mid", std::string("MThd\0\0\0\6\0\1\0\1\0\140MTrk\177\377\377\377", 22), off_t{2} << 30);
        Sized("trailed.qsmtxt", text, off_t{256} << 20);
        std::ofstream(dir + "/trailed.qsmtxt", std::ios::binary | std::ios::app) << "|Rest\n";
        Sized("header.mid", "MThd", 4);
        std::filesystem::copy_file(std::string(QSM_TESTDATA_DIR) + "/layout/quartet.qsmtxt",
                                   dir + "/quartet.qsmtxt");
    }
    ~Scratch() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    void Sized(const std::string& name, const std::string& start, off_t size) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << start;
        if (truncate(path.c_str(), size) != 0) std::filesystem::remove(path);
    }
    std::string dir;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

void BM_XPrint(benchmark::State& state, const std::string& name) {
    Scratch& scratch = TheScratch();
    const std::string file = scratch.dir + "/" + name;
    if (scratch.dir.empty() || !std::filesystem::exists(std::filesystem::symlink_status(file))) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::vector<std::string> env =
        qsm::bench::Environment({"PATH=" + scratch.dir + "/no-programs", "HOME=" + scratch.dir}, {"DISPLAY"});
    int code = -1;
    for (auto _ : state) {
        const pid_t pid = qsm::bench::Spawn({QSM2VIEW_PATH, "/xprint", file}, env);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    state.counters["exit"] = code;
}

void Register() {
    std::vector<std::string> names;
    for (const char* kind : {"pipe", "zero", "zeros"})
        for (const char* extension : {".qsm", ".qsmtxt", ".mid", ".kar", ".rmi"})
            names.push_back(std::string(kind) + extension);
    names.insert(names.end(), {"packed.qsm", "track.mid", "trailed.qsmtxt", "header.mid", "quartet.qsmtxt"});
    for (const std::string& name : names) {
        benchmark::RegisterBenchmark(("BM_XPrint/" + name).c_str(), BM_XPrint, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(std::getenv("QSM_BENCH_SMOKE") != nullptr ? 1 : 5);
    }
}

[[maybe_unused]] const int kRegistered = (Register(), 0);

}  // namespace
