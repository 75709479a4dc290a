// The score-file information exports in-process: the information text and its bounds, and play times of
// files the loader has to mend or cannot read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "plugin/file_info.h"
#include "plugin/plugin.h"
#include "plugin/tests/score_files.h"
#include "score/music_score.h"

namespace {

using qsm::plugin_test::MakeScoreFile;
using qsm::plugin_test::ScoreFileCases;

// Each test gets a fresh folder from mkdtemp, which TearDown removes with everything in it. Make
// writes the score of one ScoreFileCases entry from the test data into that folder and returns its
// path. The tests hand these files, or damaged copies made from them, to the exported info,
// play-time and loader calls, and check both the results and the bytes the info call writes.
class FileInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // literal.
        char folder[] = "/tmp/qsm-file-info-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Make(int index) {
        std::string path = MakeScoreFile(ScoreFileCases()[index], QSM_TESTDATA_DIR, dir_);
        // EXPECT rather than ASSERT because a fatal assertion cannot return a std::string; an
        // empty path means the case could not be built.
        EXPECT_FALSE(path.empty());
        return path;
    }
    std::string dir_;
};

TEST_F(FileInfoTest, TextIsCrLfLinesAlwaysTerminatedAndBounded) {
    const std::string plain = Make(0);
    char buf[600];
    // Bytes still 0x55 afterwards show where the call wrote nothing.
    std::memset(buf, 0x55, sizeof buf);
    // A 10-byte buffer gets 0 and no write at all, while 40 bytes below gets cut text, so the
    // smallest usable size lies between them.
    EXPECT_EQ(GetQSMFileInfo(plain.c_str(), buf, 10), 0);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(GetQSMFileInfo(plain.c_str(), nullptr, 100), 0);

    EXPECT_EQ(GetQSMFileInfo(plain.c_str(), buf, sizeof buf), 0);
    EXPECT_STREQ(
        buf, "Title:\tLayout study\r\nAuthor:\tTest\r\nCopyright1:\t(c) 2026 plain.qsm\r\nCopyright2:\t\r\n");

    const std::string comments = Make(1);
    // The result is 1 here and 0 for the plain file, so it tells whether a Comments block was
    // written. Inside the block a bare \n and the bytes 0xE9 pass through unchanged.
    EXPECT_EQ(GetQSMFileInfo(comments.c_str(), buf, sizeof buf), 1);
    EXPECT_NE(std::strstr(buf, "\r\nComments:\r\nFirst line\r\nSecond line\n\xE9t\xE9\r\n\r\n"), nullptr)
        << buf;

    // A title longer than the buffer: cut, terminated in the last byte, nothing written beyond.
    const std::string longTitle = Make(3);
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(GetQSMFileInfo(longTitle.c_str(), buf, 40), 0);
    // "Title:\t" is 7 bytes, plus 32 T's makes 39, plus the terminator fills all 40 bytes.
    EXPECT_EQ(std::string(buf), "Title:\t" + std::string(32, 'T'));
    for (size_t i = 40; i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], 0x55) << i;
}

TEST_F(FileInfoTest, PlayTimesCountPausesOnlyForTheScore) {
    const std::string pauses = Make(2);
    const unsigned withPauses = GetQSMFilePlayTime(pauses.c_str());
    const unsigned smf = GetQSMFileSMFPlayTime(pauses.c_str());
    EXPECT_GT(smf, 0u);
    // Both times are read from the same file, and only the score time is expected to grow with its
    // pauses.
    EXPECT_GT(withPauses, smf);
}

TEST_F(FileInfoTest, AFileWithCrLfLineEndsIsReadFromARepairedCopy) {
    const std::string plain = Make(0);
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(bytes.find('\n'), std::string::npos);
    std::string crlf;
    // Each \n becomes \r\n, so the copy differs from the original only in its line ends.
    for (char c : bytes) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::string mangled = dir_ + "/mangled.qsm";
    std::ofstream(mangled, std::ios::binary) << crlf;
    EXPECT_GT(GetQSMFilePlayTime(plain.c_str()), 0u);
    // An equal time shows the CR bytes were removed before the score was read.
    EXPECT_EQ(GetQSMFilePlayTime(mangled.c_str()), GetQSMFilePlayTime(plain.c_str()));
}

// What the viewer would not open the player does not show either: an empty file, one cut short, a pipe.
TEST_F(FileInfoTest, TheLoaderGivesThePlaceholderForWhatTheViewerRefuses) {
    const std::string plain = Make(0);
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string empty = dir_ + "/empty.qsm", cut = dir_ + "/cut.qsm", fifo = dir_ + "/pipe.qsm";
    std::ofstream(empty, std::ios::binary).flush();
    // Two thirds of the bytes, so the file ends part way through its content.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {plain, empty, cut, fifo}) {
        std::unique_ptr<TMusicScore> score(qsm::LoadPluginScoreFile(path.c_str(), false));
        ASSERT_TRUE(score) << path;
        // The placeholder title is expected exactly when the path is not the intact file.
        EXPECT_EQ(std::string(score->SongInfo.Title) == "Error - File failed to load", path != plain) << path;
    }
}

// Text scores load as the viewer opens them: a zero byte ends a line, a header alone is an empty score.
TEST_F(FileInfoTest, TheLoaderTakesTextScoresWithZeroBytesAndOfAHeaderAlone) {
    const std::string zero = dir_ + "/zero.qsmtxt", header = dir_ + "/header.qsmtxt";
    // Past the first zero, the 70000 zeros are skipped, and the Author line after them still
    // counts, so Title and Author join as "ZeroAfter".
    std::ofstream(zero, std::ios::binary) << "!QuillStaveComposer(2.51)\n|SongInfo|Title:Zero" << '\0'
                                          << std::string(70000, '\0') << "|SongInfo|Author:After\n";
    std::ofstream(header, std::ios::binary) << "!QuillStaveComposer(2.51)\n";
    std::unique_ptr<TMusicScore> score(qsm::LoadPluginScoreFile(zero.c_str(), true));
    EXPECT_EQ(std::string(score->SongInfo.Title) + score->SongInfo.Author, "ZeroAfter");
    score.reset(qsm::LoadPluginScoreFile(header.c_str(), true));
    EXPECT_STREQ(score->SongInfo.Title, "");  // no placeholder
}

TEST_F(FileInfoTest, UnreadableFilesAnswerZero) {
    char buf[64];
    std::memset(buf, 0x55, sizeof buf);
    const std::string text = QSM_TESTDATA_DIR "/textscore/sample.qsmtxt";
    // A text score gets 0 from the info call and leaves the buffer untouched.
    EXPECT_EQ(GetQSMFileInfo(text.c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(GetQSMFilePlayTime(text.c_str()), 0u);
    // A folder, a missing path and a null path also answer 0 rather than failing.
    EXPECT_EQ(GetQSMFileInfo(dir_.c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(GetQSMFilePlayTime("/nonexistent/file.qsm"), 0u);
    EXPECT_EQ(GetQSMFilePlayTime(nullptr), 0u);
    EXPECT_EQ(GetQSMFileInfo(nullptr, buf, sizeof buf), 0);
}

}  // namespace
