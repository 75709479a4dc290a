// The real program with "/xprint" and no display, on files that are no scores or that hold what no score
// holds: a pipe with no writer, a link to an endless device, 2 GB of zeros under every extension, a text
// score trailed by zeros, MIDI files with nothing to show, compact files with broken staves, numbers beyond
// their fields. A file that cannot be a score ends the run at once with exit code 1 and one line on the
// standard error stream, and leaves no PDF; how much the program read is taken from the system's count of
// its reads, so that a reader that went through a whole file shows even where it was fast. Numbers beyond
// their fields print without fault (the sanitizer build stops at the first). The program is started so that
// it ends with the test whatever happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "midi/tests/smf_builder.h"
#include "platform/print/printers.h"
#include "score/file/score_file.h"
#include "score/file/tests/file_gen.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "viewer/tests/process_fixture.h"

namespace {

namespace gen = qsm::gen;
using qsm::test::Bytes;
using qsm::test::TrackBuilder;

constexpr const char* kExtensions[] = {".qsm", ".qsmtxt", ".mid", ".kar", ".rmi"};
constexpr off_t kHugeFile = off_t{2} << 30;
// What the program reads of its own (fonts, settings: under 1 MB) stays far below this.
constexpr uint64_t kMostRead = uint64_t{32} << 20;

const char kTextScore[] =
    "!QuillStaveComposer(2.51)\n|SongInfo|Title:Short\n|AddStaff|Name:A\n|Clef|Type:Treble\n"
    "|Note|Dur:4th|Pos:0\n|Note|Dur:4th|Pos:2\n";

// How a run ended: its exit code (-1 when it did not exit), the lines it told on its standard error
// stream and the bytes it read.
struct TRun {
    int Code = -1;
    std::vector<std::string> Told;
    uint64_t Read = 0;
};

class HostileInputTest : public qsm::viewer_test::ProcessTest {
protected:
    void SetUp() override {
        ProcessTest::SetUp();
        setenv("HOME", dir_.c_str(), 1);
        // A pipe's writer that finds no reader left is told so by the write, not by a signal.
        oldPipe_ = signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        signal(SIGPIPE, oldPipe_);
        ProcessTest::TearDown();
    }

    // Runs "QSM2View /xprint path" to its end, printing to the PDF file printer (no CUPS tools on the path),
    // with a sanitizer's first finding ending the run. The program is killed should this test end first.
    TRun Print(const std::string& path) {
        std::vector<std::string> args = {QSM2VIEW_PATH, "/xprint", path};
        TEnvironment env(
            {"PATH=" + dir_ + "/no-programs", "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string errors = dir_ + "/stderr.txt";
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
            execve(argv[0], argv.data(), env.Get());
            _exit(127);
        }
        TRun run;
        if (pid < 0) return run;
        // The count of its reads is taken once it has ended, before it is reaped.
        siginfo_t ended{};
        waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        for (std::string line; std::getline(io, line);)
            if (line.rfind("rchar:", 0) == 0) run.Read = std::strtoull(line.c_str() + 6, nullptr, 10);
        const int code = ExitCode(pid);
        run.Code = code == -2 ? -1 : code;
        std::ifstream in(errors);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("QSM2View: ", 0) == 0) run.Told.push_back(line);
        return run;
    }

    // The run refused the file: exit code 1, one line naming it, no PDF beside it, little read.
    void ExpectRefused(const std::string& path, const TRun& run) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run.Code, 1);
        ASSERT_EQ(run.Told.size(), 1u);
        EXPECT_EQ(run.Told[0].rfind("QSM2View: " + path + ": ", 0), 0u) << run.Told[0];
        EXPECT_LT(run.Read, kMostRead);
        EXPECT_FALSE(std::filesystem::exists(PdfOf(path)));
    }
    void ExpectPrinted(const std::string& path, const TRun& run) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run.Code, 0);
        EXPECT_EQ(run.Told, std::vector<std::string>{"QSM2View: wrote " + PdfOf(path)});
        EXPECT_TRUE(std::filesystem::exists(PdfOf(path)));
    }
    static std::string PdfOf(const std::string& path) {
        return std::filesystem::path(path).replace_extension(".pdf").string();
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // A score of the kind the extension names, as its reader would take it.
    static std::string ScoreBytes(const std::string& extension) {
        if (extension == ".qsm") {
            const std::vector<uint8_t> bytes = gen::Compress(gen::SampleFile(32).Encode().data);
            return std::string(bytes.begin(), bytes.end());
        }
        if (extension == ".qsmtxt") return kTextScore;
        TrackBuilder t;
        t.Event(0, {0x90, 60, 100}).Event(192, {0x80, 60, 0}).End();
        const Bytes bytes = qsm::test::MakeFile(0, 192, {t});
        return std::string(bytes.begin(), bytes.end());
    }

    void (*oldPipe_)(int) = SIG_DFL;
};

TEST_F(HostileInputTest, APipeIsRefusedWithoutWaitingForAWriter) {
    for (const char* extension : kExtensions) {
        const std::string fifo = dir_ + "/pipe" + extension;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Should the program take the pipe as its file after all, it is given a score there and would print
        // it: its open does not wait for ever and its read ends.
        const std::string score = ScoreBytes(extension);
        std::thread writer([&fifo, &score] {
            const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            if (write(fd, score.data(), score.size()) < 0) {
                // The reader is gone: nothing took the score.
            }
            close(fd);
        });
        const TRun run = Print(fifo);
        // The writer still waiting for a reader is given one.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        if (reader >= 0) close(reader);
        ExpectRefused(fifo, run);
    }
}

TEST_F(HostileInputTest, ALinkToAnEndlessDeviceOrAFolderIsRefused) {
    for (const char* extension : kExtensions) {
        const std::string link = dir_ + "/zero" + extension;
        ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
        ExpectRefused(link, Print(link));
        const std::string folder = dir_ + "/folder" + extension;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ExpectRefused(folder, Print(folder));
    }
}

TEST_F(HostileInputTest, TwoGigabytesOfZerosAreRefusedWithoutBeingRead) {
    for (const char* extension : kExtensions) {
        const std::string path = dir_ + "/zeros" + extension;
        // A file of holes: no disk space is taken.
        ASSERT_EQ(truncate(Write(std::string("zeros") + extension, "").c_str(), kHugeFile), 0);
        ExpectRefused(path, Print(path));
        std::filesystem::remove(path);
    }
    // The compressed envelope's first bytes before the zeros: the reader and the search for damaged line
    // ends give up alike.
    const std::string packed = Write("packed.qsm", std::string("[QSZ]\0", 6));
    ASSERT_EQ(truncate(packed.c_str(), kHugeFile), 0);
    ExpectRefused(packed, Print(packed));
    std::filesystem::remove(packed);
    // A MIDI header and a track of zeros: the reader gives up on the track.
    Bytes midi = qsm::test::MakeHeader(1, 1, 96);
    midi.insert(midi.end(), {'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF});
    const std::string track = Write("track.mid", midi);
    ASSERT_EQ(truncate(track.c_str(), kHugeFile), 0);
    ExpectRefused(track, Print(track));
}

TEST_F(HostileInputTest, ATextScoreTrailedByZerosPrintsWhole) {
    // Zero bytes end lines: the score goes on after 256 MB of them, to the line that follows.
    const std::string path = Write("trailed.qsmtxt", kTextScore);
    ASSERT_EQ(truncate(path.c_str(), off_t{256} << 20), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "After the zeros\n";
    ExpectPrinted(path, Print(path));
    std::string text;
    qsm::print::RunProgram({"pdftotext", PdfOf(path), "-"}, &text);
    EXPECT_NE(text.find("Short"), std::string::npos) << text;
    EXPECT_NE(text.find("After the zeros"), std::string::npos) << text;
    // A score that ends with its end line is read to there; what follows is not looked at.
    const std::string ended = Write("ended.qsmtxt", std::string(kTextScore) + "!QuillStaveComposer-End\n");
    ASSERT_EQ(truncate(ended.c_str(), off_t{256} << 20), 0);
    const TRun run = Print(ended);
    ExpectPrinted(ended, run);
    EXPECT_LT(run.Read, kMostRead);
}

TEST_F(HostileInputTest, MidiFilesWithNothingToShowAreRefused) {
    TrackBuilder empty, tempo;
    empty.End();
    tempo.Tempo(0, 500000).Text(0, 3, "Name").End();
    Bytes riff = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 4, 0, 0, 0};
    riff.insert(riff.end(), {'M', 'T', 'h', 'd'});
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"header.mid", {'M', 'T', 'h', 'd'}},
        {"header.kar", {'M', 'T', 'h', 'd'}},
        {"header.rmi", riff},
        {"no-track.mid", qsm::test::MakeHeader(1, 0, 192)},
        {"empty-track.mid", qsm::test::MakeFile(1, 192, {empty})},
        {"no-note.kar", qsm::test::MakeFile(1, 192, {tempo, empty})},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = Write(name, bytes);
        const TRun run = Print(path);
        ExpectRefused(path, run);
        if (!run.Told.empty()) {
            EXPECT_NE(run.Told[0].find(": Error - Could not open: "), std::string::npos);
        }
    }
}

TEST_F(HostileInputTest, CompactFilesWithBrokenStavesAreRefusedAndAnEmptyScorePrints) {
    // Counts damaged to smaller ones leave the rest of the file unread: staves or items the file holds.
    gen::File noStaff = gen::SampleFile(32), fewerItems = gen::SampleFile(32);
    noStaff.staffCount = 0;
    fewerItems.staves[0].count = 2;
    const std::string a = Write("no-staff.qsm", gen::Compress(noStaff.Encode().data));
    const std::string b = Write("fewer-items.qsm", fewerItems.Encode().data);
    for (const std::string& path : {a, b}) {
        const TRun run = Print(path);
        ExpectRefused(path, run);
        if (!run.Told.empty()) {
            EXPECT_NE(run.Told[0].find(": Error - Could not open: "), std::string::npos);
        }
    }
    // An empty score as the editor saves one: a staff with nothing but its bar lines.
    TMusicScore empty(nullptr);
    empty.AddStaff(new TMusicStaff());
    const std::string saved = dir_ + "/empty.qsm";
    ASSERT_TRUE(SaveScoreFile(saved.c_str(), true, empty));
    ExpectPrinted(saved, Print(saved));
}

TEST_F(HostileInputTest, NumbersBeyondTheirFieldsPrint) {
    const std::string text =
        Write("numbers.qsmtxt",
              std::string(
                  "!QuillStaveComposer(2.51)\n"
                  "|PgSetup|StaffSize:4294967295|PageNumbers:4294967295|StartingBar:4294967295\n"
                  "|AddStaff|Name:A\n|Lyrics|Offset:4294967295\n|Lyric1|Text:\"la la\"\n"
                  "|MPC|Controller:vol|Style:Linear Sweep|SweepRes:1|Pt1:0,-5|Pt2:4,4294967295|"
                  "Pt3:4,-4294967295|Pt4:4,4294967295\n"
                  "|MPC|Controller:pitch|Style:Linear Sweep|SweepRes:-4294967295|Pt1:4294967295,-4294967295|"
                  "Pt2:-4294967295,4294967295\n"
                  "|TempoVariance|Style:Fermata|Pause:4294967295\n"
                  "|Note|Dur:4th|Pos:0\n|Note|Dur:4th|Pos:-4294967295\n"));
    ExpectPrinted(text, Print(text));
    // The largest numbers a compact file holds in the same fields.
    gen::File f = gen::ExtremeNumbersFile(32, 0x7FFF);
    const std::string compact = Write("numbers.qsm", gen::Compress(f.Encode().data));
    ExpectPrinted(compact, Print(compact));
}

}  // namespace
