// The plug-in's copies of delivered files: their names from the URL, their mode, their removal with the
// instance and with the process, and the removal of the folders that ended processes left behind.
#include "plugin/delivered_copies.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qsm::TDeliveredCopies;

TEST(DeliveredCopies, TakeTheNameTheUrlGivesDecoded) {
    EXPECT_EQ(TDeliveredCopies::NameOfUrl("file:///tmp/my%20song%20(1).qsm"), "my song (1).qsm");
    EXPECT_EQ(TDeliveredCopies::NameOfUrl("http://example.org/a/b.qsmtxt?x=1#top"), "b.qsmtxt");
    EXPECT_EQ(TDeliveredCopies::NameOfUrl("http://example.org/100%25%zz%4"), "100%%zz%4");
    // No name, or one that would be a path or no file's name.
    for (const char* url : {"http://example.org/", "a/%2E%2E", "x%2Fy.qsm", "x%00.qsm", "."})
        EXPECT_EQ(TDeliveredCopies::NameOfUrl(url), "") << url;
    EXPECT_EQ(TDeliveredCopies::NameOfUrl(nullptr), "");
}

class DeliveredCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/qsm-copies-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        Temp = folder;
        Delivered = Temp + "/delivered.tmp";
        std::ofstream(Delivered) << "score bytes";
    }
    void TearDown() override {
        for (pid_t pid : Children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(Temp, ec);
    }
    // The process folders in the temporary folder.
    std::vector<std::string> Folders() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(Temp))
            if (e.path().filename().string().rfind("qsm-plugin-", 0) == 0) found.push_back(e.path().string());
        return found;
    }
    // A process that keeps a copy and says so; it then ends at once (`end`) without removing its folder, as
    // a killed one would, or runs until the test ends. Its folder.
    std::string Child(bool end) {
        int said[2];
        if (pipe(said) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(said[0]);
            auto* copies = new TDeliveredCopies(Temp);  // never deleted: the folder stays
            copies->Keep(Delivered.c_str(), "file:///x/song.qsm");
            const std::string folder = copies->GetFolder() + "\n";
            (void)!write(said[1], folder.data(), folder.size());
            if (!end) pause();
            _exit(0);
        }
        close(said[1]);
        Children.push_back(pid);
        std::string folder;
        char c = 0;
        while (read(said[0], &c, 1) == 1 && c != '\n')
            folder.push_back(c);
        close(said[0]);
        if (end) {
            waitpid(pid, nullptr, 0);
            Children.pop_back();
        }
        return folder;
    }

    std::string Temp, Delivered;
    std::vector<pid_t> Children;
};

TEST_F(DeliveredCopiesTest, ACopyIsANewFileThatGoesWithItsInstanceAndTheFolderWithTheProcess) {
    const mode_t old = umask(027);
    std::string copy, folder;
    {
        TDeliveredCopies copies(Temp);
        copy = copies.Keep(Delivered.c_str(), "file:///pages/my%20song.qsm");
        umask(old);
        folder = copies.GetFolder();
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(fs::path(copy).filename(), "my song.qsm");
        std::ifstream in(copy);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "score bytes");
        struct stat st {};
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // A second copy of the same name lies apart; a removed copy leaves nothing of its own behind.
        const std::string second = copies.Keep(Delivered.c_str(), "file:///pages/my%20song.qsm");
        ASSERT_FALSE(second.empty());
        EXPECT_NE(second, copy);
        copies.Remove(copy);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
        EXPECT_TRUE(fs::exists(second));
        // Nothing outside its folder is removed.
        copies.Remove(Delivered);
        EXPECT_TRUE(fs::exists(Delivered));
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Folders().empty());
}

TEST_F(DeliveredCopiesTest, TheFolderOfAProcessThatEndedGoesWithTheNextProcessesFirstCopy) {
    // (Each process's first copy removes what ended processes left: the running one comes first.)
    const std::string running = Child(false);
    const std::string ended = Child(true);
    ASSERT_TRUE(fs::exists(ended));
    ASSERT_TRUE(fs::exists(running));
    // A folder without a lock is no process's that this can judge.
    const std::string unknown = Temp + "/qsm-plugin-abcdef";
    fs::create_directories(unknown);
    TDeliveredCopies copies(Temp);
    ASSERT_FALSE(copies.Keep(Delivered.c_str(), nullptr).empty());
    EXPECT_EQ(fs::path(copies.GetFolder()).parent_path(), fs::path(Temp));
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(unknown));
    EXPECT_EQ(Folders().size(), 3u);
}

}  // namespace
