// The real program with "/xprint", with no display and nobody to answer a box: a file that cannot be opened
// ends the run with exit code 1 and one line on the standard error stream; a run that printed names the PDF
// file it wrote; at most 50 pages are printed; a print that is ended or cannot be written leaves an older
// PDF of that name as it was.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "midi/tests/smf_builder.h"
#include "platform/print/printers.h"
#include "viewer/tests/print_test_util.h"
#include "viewer/tests/process_fixture.h"

namespace {

class XPrintExitTest : public qsm::viewer_test::ProcessTest {
protected:
    void SetUp() override {
        ProcessTest::SetUp();
        setenv("HOME", dir_.c_str(), 1);
    }
    // Runs the program with the arguments until it ends, with no CUPS tools on its path (so it prints to
    // the PDF file printer) and its standard error stream kept; its exit code.
    int RunViewer(std::vector<std::string> args) {
        pid_t pid = SpawnWithPath(std::move(args));
        return pid < 0 ? -1 : ExitCode(pid);
    }
    // Starts the program as RunViewer runs it.
    pid_t SpawnWithPath(std::vector<std::string> args) {
        TEnvironment env({"PATH=" + dir_ + "/no-programs"});
        return Spawn(std::move(args), dir_ + "/stderr.txt", env.Get());
    }
    // The lines the program wrote on its standard error stream that are its own.
    std::vector<std::string> Told() {
        std::ifstream in(dir_ + "/stderr.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("QSM2View: ", 0) == 0) lines.push_back(line);
        return lines;
    }
    int Pages(const std::string& pdf) {
        std::string info;
        qsm::print::RunProgram({"pdfinfo", pdf}, &info);
        size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    std::string Copy(const char* testdata, const char* name) {
        std::string path = dir_ + "/" + name;
        std::filesystem::copy_file(std::string(QSM_TESTDATA_DIR) + "/" + testdata, path);
        return path;
    }
};

TEST_F(XPrintExitTest, AFileThatCannotBeOpenedEndsTheRunWithOneLine) {
    const std::string missing = dir_ + "/missing.qsm";
    const std::string garbage = dir_ + "/garbage.qsm";
    std::ofstream(garbage) << "not a score at all";
    for (const std::string& file : {missing, garbage}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(RunViewer({"/xprint", file}), 1);
        std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(file), std::string::npos) << told[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/garbage.pdf"));
}

TEST_F(XPrintExitTest, WithNoDisplayAtAllTheRunStillEnds) {
    // A display library that is started without a display may keep blocks of its own: they are not looked
    // for here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string oldAsan = asan ? asan : "";
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    unsetenv("QSM_BACKEND");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(RunViewer({"/xprint", dir_ + "/missing.qsm"}), 1);
    EXPECT_EQ(Told().size(), 1u);
    // "/xprint" with no file names nothing to print.
    EXPECT_EQ(RunViewer({"/xprint"}), 1);
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_NE(Told()[0].find("no file"), std::string::npos) << Told()[0];
    setenv("ASAN_OPTIONS", oldAsan.c_str(), 1);
}

TEST_F(XPrintExitTest, ARunThatPrintedNamesThePdfItWrote) {
    const std::string score = Copy("layout/quartet.qsmtxt", "quartet.qsmtxt");
    EXPECT_EQ(RunViewer({"/XPRINT", score}), 0);
    const std::string pdf = dir_ + "/quartet.pdf";
    ASSERT_EQ(Told(), std::vector<std::string>{"QSM2View: wrote " + pdf});
    EXPECT_EQ(Pages(pdf), 1);
}

TEST_F(XPrintExitTest, AtMostFiftyPagesArePrintedAndTheRunSaysOfHowMany) {
    // Eight parts of 3000 notes, one to a beat, run to about 80 pages.
    std::vector<qsm::test::TrackBuilder> tracks(8);
    tracks[0].Text(0, 0x03, "Long tune").Tempo(0, 500000);
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 3000; ++i) {
            const int key = 36 + t * 6 + (i * 5) % 12, status = 0x90 | t;
            tracks[t].Event(0, {status, key, 90}).Event(192, {status, key, 0});
        }
        tracks[t].End();
    }
    qsm::test::Bytes bytes = qsm::test::MakeFile(1, 192, tracks);
    const std::string midi = dir_ + "/long.mid";
    std::ofstream(midi, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(RunViewer({"/xprint", midi}), 0);
    EXPECT_EQ(Pages(dir_ + "/long.pdf"), 50);
    std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    const std::string head = "QSM2View: wrote " + dir_ + "/long.pdf (50 of its ";
    ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
    const int total = std::atoi(told[0].c_str() + head.size());
    EXPECT_GT(total, 60);
    EXPECT_LT(total, 120);
    EXPECT_EQ(told[0], head + std::to_string(total) + " pages: at most 50 are printed)");
}

// The names in the folder that begin with the prefix.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ended by SIGTERM in the middle of its print, the run leaves the older PDF of that name as it was and no
// part of the new one, says so and ends as a program ended by that signal.
TEST_F(XPrintExitTest, EndedInTheMiddleOfThePrintTheOlderPdfStaysAsItWas) {
    const std::string score = dir_ + "/long.qsmtxt";
    std::ofstream(score) << qsm::printtest::LongScoreText(4, 900);
    const std::string pdf = dir_ + "/long.pdf";
    const std::string older = "%PDF-1.4\n% the PDF printed last time\n%%EOF\n";
    std::ofstream(pdf, std::ios::binary) << older;
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
    pid_t pid = SpawnWithPath({"/xprint", score});
    ASSERT_GT(pid, 0);
    // The print has begun once the new file is made beside the older one: the program is held there, asked
    // to end, and let go on.
    bool begun = false;
    while (!begun) {
        pollfd p{watch, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, kSafetyNetSeconds * 1000), 0) << "the print never began";
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(".long.pdf.", 0) == 0) begun = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    kill(pid, SIGSTOP);
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    EXPECT_EQ(ExitCode(pid), 128 + SIGTERM);
    EXPECT_EQ(ReadAll(pdf), older);
    EXPECT_EQ(NamesStartingWith(dir_, ".long.pdf"), std::vector<std::string>{});
    std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the older file of that name is as it was"), std::string::npos) << told[0];
}

// On a file system that is full, the print fails: the older PDF of that name stays as it was, no part of
// the new one is left, and the run says why and ends with exit code 1.
TEST_F(XPrintExitTest, OnAFullFileSystemTheOlderPdfStaysAsItWas) {
    const std::string small = dir_ + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
        GTEST_SKIP() << "no small file system could be mounted here (" << std::strerror(errno)
                     << "): a full disk is not tried";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string score = small + "/quartet.qsmtxt";
    std::filesystem::copy_file(QSM_TESTDATA_DIR "/layout/quartet.qsmtxt", score);
    const std::string pdf = small + "/quartet.pdf";
    const std::string older = "%PDF-1.4\n% the PDF printed last time\n%%EOF\n";
    std::ofstream(pdf, std::ios::binary) << older;
    {
        // Whatever room is left is taken.
        std::ofstream filler(small + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    EXPECT_EQ(RunViewer({"/xprint", score}), 1);
    EXPECT_EQ(ReadAll(pdf), older);
    EXPECT_EQ(NamesStartingWith(small, ".quartet.pdf"), std::vector<std::string>{});
    EXPECT_EQ(Told(), std::vector<std::string>{"QSM2View: printing \"Quartet study\" to " + pdf +
                                               " failed (" + std::strerror(ENOSPC) +
                                               "); the older file of that name is as it was."});
}

// Names are printed as Linux has them, whatever characters they hold, from paths of any length: the PDF's
// title is the name (a MIDI file without a title takes its file's), and a file that cannot be read tells the
// whole path and the reason.
TEST_F(XPrintExitTest, NamesOfAnyCharacterAndPathsOfAnyLengthPrintOrTellTheirWholeError) {
    qsm::test::TrackBuilder tune;
    for (int i = 0; i < 8; ++i)
        tune.Event(0, {0x90, 60 + i, 90}).Event(192, {0x90, 60 + i, 0});
    tune.End();
    const qsm::test::Bytes bytes = qsm::test::MakeFile(0, 192, {tune});
    const std::string named = dir_ + "/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mid";
    std::ofstream(named, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(RunViewer({"/xprint", named}), 0);
    const std::string pdf = dir_ + "/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.pdf";
    EXPECT_EQ(Told(), std::vector<std::string>{"QSM2View: wrote " + pdf});
    std::string info;
    qsm::print::RunProgram({"pdfinfo", pdf}, &info);
    const size_t title = info.find("Title:");
    ASSERT_NE(title, std::string::npos) << info;
    const size_t value = info.find_first_not_of(' ', title + 6);
    EXPECT_EQ(info.substr(value, info.find('\n', value) - value), "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");

    // Quotes and a backslash are characters of a name.
    const std::string odd = Copy("layout/quartet.qsmtxt", "say \"hi\" a\\b.qsmtxt");
    EXPECT_EQ(RunViewer({"/xprint", odd}), 0);
    EXPECT_EQ(Pages(dir_ + "/say \"hi\" a\\b.pdf"), 1);

    // A path of more than 300 characters prints.
    std::string folder = dir_;
    while (folder.size() < 300)
        folder += "/" + std::string(60, 'f');
    std::filesystem::create_directories(folder);
    const std::string deep = folder + "/quartet.qsmtxt";
    std::filesystem::copy_file(std::string(QSM_TESTDATA_DIR) + "/layout/quartet.qsmtxt", deep);
    EXPECT_EQ(RunViewer({"/xprint", deep}), 0);
    EXPECT_EQ(Pages(folder + "/quartet.pdf"), 1);

    // An empty file at the end of a path of more than 1,200 characters: the whole path and the reason.
    while (folder.size() < 1200)
        folder += "/" + std::string(60, 'g');
    std::filesystem::create_directories(folder);
    const std::string empty = folder + "/empty.mid";
    std::ofstream(empty) << "";
    EXPECT_EQ(RunViewer({"/xprint", empty}), 1);
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(empty + " The file is empty."), std::string::npos) << told[0];
}

}  // namespace
