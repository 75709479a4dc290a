// The real program with "/xprint" and no display: it opens the file, prints it on the default printer (the
// "PDF file" printer, as no CUPS tools are on the path) beside the file as <name>.pdf, and ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/tests/smf_builder.h"
#include "platform/print/printers.h"
#include "viewer/tests/print_test_util.h"
#include "viewer/tests/process_fixture.h"

namespace {

class XPrintTest : public qsm::viewer_test::ProcessTest {
protected:
    void SetUp() override {
        ProcessTest::SetUp();
        setenv("HOME", dir_.c_str(), 1);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "/usr/bin:/bin";
    }
    // Runs the program with the arguments until it ends (without the CUPS tools on its path); its exit code.
    int RunViewer(std::vector<std::string> args, const std::string& errorFile = "") {
        setenv("PATH", (dir_ + "/no-programs").c_str(), 1);
        pid_t pid = Spawn(std::move(args), errorFile);
        setenv("PATH", oldPath_.c_str(), 1);
        if (pid < 0) return -1;
        const int code = ExitCode(pid);
        return code == -2 ? -1 : code;
    }
    std::string Run(const std::vector<std::string>& argv) {
        std::string out;
        qsm::print::RunProgram(argv, &out);
        return out;
    }
    int Pages(const std::string& pdf) {
        std::string info = Run({"pdfinfo", pdf});
        size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    std::string oldPath_;
};

TEST_F(XPrintTest, TextScorePrintsBesideTheFileAndTheProgramEnds) {
    std::string score = dir_ + "/quartet.qsmtxt";
    std::filesystem::copy_file(QSM_TESTDATA_DIR "/layout/quartet.qsmtxt", score);
    EXPECT_EQ(RunViewer({"/xprint", score}), 0);
    std::string pdf = dir_ + "/quartet.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(Pages(pdf), 1);
    EXPECT_NE(Run({"pdftotext", pdf, "-"}).find("Quartet study"), std::string::npos);
}

// A zero byte ends a line as an LF does: what follows it is the next line and prints. A text score of its
// header alone prints its empty score.
TEST_F(XPrintTest, ATextScoreWithAZeroByteAndOneOfItsHeaderAlonePrint) {
    const std::string zero = dir_ + "/zero.qsmtxt", header = dir_ + "/header.qsmtxt";
    std::ofstream(zero, std::ios::binary) << "!QuillStaveComposer(2.51)\n|SongInfo|Title:Zero" << '\0'
                                          << "Inside the line\n|AddStaff|Name:A\n|Note|Dur:4th|Pos:0\n";
    std::ofstream(header, std::ios::binary) << "!QuillStaveComposer(2.51)\n";
    for (const std::string& score : {zero, header}) {
        const std::string errors = dir_ + "/stderr.txt", pdf = score.substr(0, score.size() - 7) + ".pdf";
        EXPECT_EQ(RunViewer({"/xprint", score}, errors), 0) << score;
        EXPECT_EQ(ToldIn(errors), std::vector<std::string>{"QSM2View: wrote " + pdf});
        EXPECT_EQ(Pages(pdf), 1) << score;
    }
    const std::string text = Run({"pdftotext", dir_ + "/zero.pdf", "-"});
    EXPECT_NE(text.find("Zero"), std::string::npos) << text;
    EXPECT_NE(text.find("Inside the line"), std::string::npos) << text;
}

// A start that prints never hands its file to a running viewer: it does not even ask for one (nothing
// connects to the viewer's socket), prints by itself and says what it wrote.
TEST_F(XPrintTest, APrintStartNeverHandsOverAndPrintsByItself) {
    int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s/tqsmviewerframe.sock", dir_.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    std::string score = dir_ + "/quartet.qsmtxt";
    std::filesystem::copy_file(QSM_TESTDATA_DIR "/layout/quartet.qsmtxt", score);
    EXPECT_EQ(RunViewer({"/xprint", score}, dir_ + "/stderr.txt"), 0);
    EXPECT_LT(accept(listening, nullptr, nullptr), 0) << "the start asked for a running viewer";
    close(listening);
    EXPECT_EQ(Pages(dir_ + "/quartet.pdf"), 1);
    std::ifstream err(dir_ + "/stderr.txt");
    std::vector<std::string> told;
    for (std::string line; std::getline(err, line);)
        if (line.rfind("QSM2View: ", 0) == 0) told.push_back(line);
    EXPECT_EQ(told, std::vector<std::string>{"QSM2View: wrote " + dir_ + "/quartet.pdf"});
}

// A score of forty staves, whose system is taller than the page: every page holds every staff, named and
// drawn, and page 1's footer line stands below the lowest staff line.
TEST_F(XPrintTest, ASystemTallerThanThePagePrintsEveryStaffAboveTheFooter) {
    using namespace qsm::printtest;
    std::string score = dir_ + "/tall_system.qsmtxt";
    std::filesystem::copy_file(QSM_TESTDATA_DIR "/print/tall_system.qsmtxt", score);
    ASSERT_EQ(RunViewer({"/xprint", score}), 0);
    const std::string pdf = dir_ + "/tall_system.pdf";
    const std::vector<PdfWord> words = Words(pdf);
    const PdfWord* footer = Find(words, 1, "Copyright");
    ASSERT_TRUE(footer && Pages(pdf) >= 2);
    for (int p = 1; p <= Pages(pdf); ++p) {
        for (int staff = 1; staff <= 40; ++staff)
            EXPECT_EQ(CountOn(words, p, "Part" + std::to_string(staff)), 1) << staff << " on page " << p;
        const std::vector<int> lines = PdfLineRows(pdf, p);
        EXPECT_EQ(StaffCount(lines, 4), 40) << "page " << p;
        EXPECT_TRUE(p > 1 || (!lines.empty() && lines.back() < footer->y0));
    }
}

TEST_F(XPrintTest, ImportedMidiFilePrints) {
    qsm::test::TrackBuilder track;
    track.Text(0, 0x03, "Tune").Tempo(0, 500000);
    for (int i = 0; i < 400; ++i)
        track.Event(0, {0x90, 60 + (i * 7) % 12, 90}).Event(96, {0x80, 60 + (i * 7) % 12, 0});
    track.End();
    qsm::test::Bytes bytes = qsm::test::MakeFile(0, 192, {track});
    std::string midi = dir_ + "/tune.mid";
    std::ofstream(midi, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(RunViewer({"/xprint", midi}), 0);
    std::string pdf = dir_ + "/tune.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GE(Pages(pdf), 1);
}

// A run that only prints starts no display, even where there is one: no SDL, and none of the graphics
// libraries behind it, is loaded (the dynamic loader lists what it loads).
TEST_F(XPrintTest, PrintingLoadsNoDisplayLibrary) {
    std::string score = dir_ + "/quartet.qsmtxt";
    std::filesystem::copy_file(QSM_TESTDATA_DIR "/layout/quartet.qsmtxt", score);
    unsetenv("QSM_BACKEND");
    setenv("DISPLAY", ":9999", 1);
    setenv("LD_DEBUG", "libs", 1);
    setenv("LD_DEBUG_OUTPUT", (dir_ + "/loaded").c_str(), 1);
    const int code = RunViewer({"/xprint", score});
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    unsetenv("DISPLAY");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/quartet.pdf"));
    std::string loaded;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename().string().rfind("loaded", 0) == 0) {
            std::ifstream in(entry.path());
            loaded.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(loaded.find("libcairo"), std::string::npos) << "the loader's list is missing";
    for (const char* library : {"libSDL2", "libGL", "libEGL", "libgbm", "libLLVM"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " was loaded";
}

}  // namespace
