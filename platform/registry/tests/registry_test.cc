/*
 * Tests the registry's functions and test hooks, each in a fresh private folder: typed values and
 * lookup without regard to case, sharing and locking between forked processes, keeping the old
 * file across a crash in a write, the machine root's system file under the user's overlay, the
 * file form's handling of odd names and damaged lines, failed writes and their single report, and
 * the command-line tool. SetUp points XDG_CONFIG_HOME and QSM_SYSTEM_REGISTRY into a new temporary
 * folder, so no test sees another's files. Helpers create keys, set and read DWORDs, read files
 * whole and list writers' temporary files. Forked children report through their exit status, which
 * the parent checks.
 */
#include "platform/registry/registry.h"
#include "platform/base/compiler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test works in a registry of its own folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qsm-reg-XXXXXX").string();
        // mkdtemp fills in the six X characters of the buffer in place, so each test gets a folder
        // that did not exist before.
        dir_ = mkdtemp(tmpl.data());
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        // The machine root's read-only system file is sought in the test folder, so a test
        // provides its own system values by writing this file.
        setenv("QSM_SYSTEM_REGISTRY", (dir_ + "/system-HKLM.reg").c_str(), 1);
    }
    void TearDown() override {
        // XDG_CONFIG_HOME is left set; the next SetUp sets both variables again.
        unsetenv("QSM_SYSTEM_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Uses EXPECT, not ASSERT: gtest's ASSERT macros can only return from a function that returns
    // void.
    static HKEY Create(HKEY root, const char* path) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    // An ASSERT in a helper ends only the helper, not the test that called it.
    static void SetDword(HKEY k, const char* name, DWORD v) {
        ASSERT_EQ(RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    }
    // Offers 4 bytes and requires REG_DWORD and a size of 4 back, so 4 binary bytes or a longer
    // value read as false.
    static bool GetDword(HKEY k, const char* name, DWORD* v) {
        DWORD type = 0, size = 4;
        return RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD && size == 4;
    }

    // The per-user HKEY_CURRENT_USER file below the folder SetUp chose.
    std::string File() const { return dir_ + "/quillstave/registry/HKCU.reg"; }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Temporary files of writers left in the folder.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/quillstave/registry")) {
            std::string name = e.path().filename().string();
            // rfind from position 0 tests for a prefix: only writers' names count, not the user's
            // own files such as "HKCU.reg.backup".
            if (name.rfind("HKCU.reg.qsm-unfinished-", 0) == 0) out.push_back(name);
        }
        return out;
    }

    std::string dir_;
};

TEST_F(RegistryTest, TypedValuesKeysAndCase) {
    HKEY soft = nullptr;
    // "Software" exists under the user root before anything has been written.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &soft), ERROR_SUCCESS);
    RegCloseKey(soft);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    // A failed open leaves the result null.
    EXPECT_EQ(missing, nullptr);

    DWORD disp = 0;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\App\\Options", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    SetDword(k, "Count", 42);
    const char text[] = "hello";
    // 6 bytes: the five letters and the terminator, stored as given.
    ASSERT_EQ(RegSetValueExA(k, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 6), ERROR_SUCCESS);
    const BYTE blob[4] = {1, 2, 0, 4};
    ASSERT_EQ(RegSetValueExA(k, "Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
    RegCloseKey(k);

    // Every part of the path is in another case than at creation, and the key is still found.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\MAKER\\app\\options", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(k, "COUNT", &v));
    EXPECT_EQ(v, 42u);
    EXPECT_FALSE(GetDword(k, "Blob", &v));  // 4 binary bytes are not a DWORD
    DWORD type = 0, size = 0;
    // With no buffer the call answers the size: 6.
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 6u);
    char small[3];
    // A 3-byte buffer is too small, so the answer is ERROR_MORE_DATA with the 6 bytes needed.
    size = 3;
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(k, "None", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A key opened for reading refuses writes.
    EXPECT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, blob, 4), ERROR_ACCESS_DENIED);

    char name[32];
    DWORD cch = sizeof(name);
    // Values come in name order without regard to case (Blob, Count, Name), so index 0 is Blob and
    // index 3 is past the last of three.
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Blob");
    cch = sizeof(name);
    EXPECT_EQ(RegEnumValueA(k, 3, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);

    HKEY app = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\App", 0, KEY_ALL_ACCESS, &app),
              ERROR_SUCCESS);
    cch = sizeof(name);
    EXPECT_EQ(RegEnumKeyExA(app, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Options");
    // The size out counts characters without the terminator: "Options" is 7.
    EXPECT_EQ(cch, 7u);
    HKEY maker = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker", 0, KEY_ALL_ACCESS, &maker), ERROR_SUCCESS);
    // Refused while App still holds Options; it goes through after Options is deleted.
    EXPECT_EQ(RegDeleteKeyA(maker, "App"), ERROR_ACCESS_DENIED);  // it has a subkey
    ASSERT_EQ(RegDeleteKeyA(app, "Options"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(app, "Options", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(maker, "App"), ERROR_SUCCESS);
    // A handle to a deleted key answers so.
    EXPECT_EQ(RegQueryValueExA(app, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(app);
    RegCloseKey(maker);
    // The address of a local variable is no handle the store gave out.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&disp)), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ValuesAreSeenByOtherProcesses) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Shared");
    SetDword(k, "Parent", 1);
    // The child inherits the open handle, reads the parent's value and writes its own. The parent
    // then reads it, so the value went through the shared file.
    pid_t pid = fork();
    if (pid == 0) {
        DWORD v = 0;
        bool ok = GetDword(k, "Parent", &v) && v == 1;
        DWORD two = 2;
        ok =
            ok && RegSetValueExA(k, "Child", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4) == ERROR_SUCCESS;
        // _exit ends the child without running atexit handlers or static destructors, which belong
        // to the parent's test run.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(k, "Child", &v));
    EXPECT_EQ(v, 2u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    // Each writer later opens this key by path, so it must exist before the fork.
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Race");
    RegCloseKey(k);
    // Three processes write 60 names each at the same time. Because each write is a locked
    // read-modify-write of the whole file, all 180 must survive.
    const int kWriters = 3, kValues = 60;
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = fork();
        if (pids[w] == 0) {
            HKEY mine = nullptr;
            bool ok =
                RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_ALL_ACCESS, &mine) == ERROR_SUCCESS;
            // The loop stops at the first failed write, and the exit status reports it.
            for (int i = 0; ok && i < kValues; ++i) {
                // gcc 12 reports the inlined string copy as overlapping; it is not (a known false report).
                QSM_GCC_FALSE_REPORT_BEGIN("-Wrestrict")
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                QSM_GCC_FALSE_REPORT_END
                DWORD v = static_cast<DWORD>(w * 1000 + i);
                ok = RegSetValueExA(mine, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ==
                     ERROR_SUCCESS;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w";
            name += std::to_string(w);
            name += '_';
            name += std::to_string(i);
            DWORD v = 0;
            ASSERT_TRUE(GetDword(k, name.c_str(), &v)) << name;
            EXPECT_EQ(v, static_cast<DWORD>(w * 1000 + i));
        }
    }
    RegCloseKey(k);
}

// Status 7 tells a death in the hook apart from the child's ordinary _exit(0).
void CrashNow() {
    _exit(7);
}

TEST_F(RegistryTest, CrashInTheMiddleOfAWriteKeepsTheOldFile) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Crash");
    SetDword(k, "Old", 1);
    // A 5000-character value makes the file long enough to stop halfway through writing it.
    std::string big(5000, 'x');
    // 5001 bytes: the characters and their terminator.
    ASSERT_EQ(RegSetValueExA(k, "Big", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.c_str()), 5001),
              ERROR_SUCCESS);
    std::string file = dir_ + "/quillstave/registry/HKCU.reg";
    std::ifstream before(file, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    pid_t pid = fork();
    if (pid == 0) {
        // The hook is set only in the child, so the parent's later writes run to the end.
        qsm::registry_internal::SetMidWriteHook(CrashNow);
        DWORD v = 2;
        RegSetValueExA(k, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7);  // it died in the middle of the write
    // The child died before the rename, so the settings file still has its old bytes.
    EXPECT_EQ(Slurp(file), old);
    EXPECT_EQ(Temporaries().size(), 1u);  // the dead writer's half file
    // Files of the user's own named like the settings file are not the writer's.
    for (const char* mine : {"HKCU.reg.backup", "HKCU.reg.a1B2c3"})
        std::ofstream(dir_ + "/quillstave/registry/" + mine) << old;
    DWORD v = 0;
    EXPECT_TRUE(GetDword(k, "Old", &v));
    // The unfinished write's value never reached the file.
    EXPECT_FALSE(GetDword(k, "New", &v));
    // The lock died with the writer: the next write goes through and removes what the writer left.
    SetDword(k, "After", 3);
    EXPECT_TRUE(GetDword(k, "After", &v));
    EXPECT_EQ(v, 3u);
    EXPECT_TRUE(Temporaries().empty());
    // The lock file stays in place after the write.
    EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
    // The user's files are unchanged.
    EXPECT_EQ(Slurp(file + ".backup"), old);
    EXPECT_EQ(Slurp(file + ".a1B2c3"), old);
    RegCloseKey(k);
}

TEST_F(RegistryTest, MachineRootReadsTheSystemFileUnderTheOverlay) {
    {
        std::ofstream sys(dir_ + "/system-HKLM.reg");
        // A header line, a key line, and two value lines giving the type and the data in hex; the
        // checks below show what the reader must make of them.
        sys << "QSMREG 1\nK Software%5CVendor\nV 4 Level 07000000\nV 1 Path 2F6F707400\n";
    }
    HKEY k = nullptr;
    // Found though the path's case differs from the file's key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\vendor", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(k, "Level", &v));
    EXPECT_EQ(v, 7u);
    // The write goes to the user's overlay, and reading it back gives 9, so the overlay is read
    // over the system file.
    SetDword(k, "Level", 9);
    EXPECT_TRUE(GetDword(k, "Level", &v));
    EXPECT_EQ(v, 9u);
    char path[8];
    DWORD size = sizeof(path);
    // The value name also matches in another case; the 8-byte buffer takes the string and its
    // terminator.
    EXPECT_EQ(RegQueryValueExA(k, "path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(path, "/opt");
    RegCloseKey(k);
}

TEST_F(RegistryTest, SettingWhatIsStoredAlreadyLeavesTheFileAlone) {
    // Answers 0 when the file is missing. A write that renames a new file into place gives the
    // name a new inode, so an unchanged inode shows nothing was written.
    auto inode = [this] {
        struct stat st {};
        return stat(File().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Same");
    SetDword(k, "Level", 3);
    const ino_t written = inode();
    ASSERT_NE(written, 0u);
    SetDword(k, "Level", 3);
    // The same type and bytes again: no file is written.
    EXPECT_EQ(inode(), written);
    // Another type of the same bytes, or the name in other case, is a change and is written.
    DWORD three = 3;
    ASSERT_EQ(RegSetValueExA(k, "Level", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&three), 4),
              ERROR_SUCCESS);
    const ino_t binary = inode();
    // Same bytes but another type is a change, so a new file is written.
    EXPECT_NE(binary, written);
    ASSERT_EQ(RegSetValueExA(k, "LEVEL", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&three), 4),
              ERROR_SUCCESS);
    // Only the name's case differs, yet this also writes, and the stored name takes the new case,
    // as the enumeration shows.
    EXPECT_NE(inode(), binary);
    char name[8];
    DWORD cch = sizeof name;
    ASSERT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "LEVEL");
    RegCloseKey(k);

    // A machine value that only the system file holds is still stored in the overlay when set.
    {
        std::ofstream sys(dir_ + "/system-HKLM.reg");
        sys << "QSMREG 1\nK Software%5CVendor\nV 4 Level 07000000\n";
    }
    HKEY m = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &m), ERROR_SUCCESS);
    // The value set equals the system file's, and it is still written into the overlay, as the
    // next check shows.
    SetDword(m, "Level", 7);
    RegCloseKey(m);
    EXPECT_NE(Slurp(dir_ + "/quillstave/registry/HKLM.reg").find("V 4 Level 07000000"), std::string::npos);
}

TEST(RegistryFileForm, OddNamesRoundTripAndDamageIsKeptUnread) {
    // Escaped names, an empty value name, an empty key line, a value with no data, an unknown
    // type, bad hex and a bad escape in a key line, all in one text.
    std::string text =
        "QSMREG 1\nK Software%5CA%20B\nV 1 na%25me%0A 6869\nV 3 %20 \nK \nV 4 Top 01000000\n"
        "V 4 orphan\nK Software%5CA%20B%5CC\nV x bad 00\nV 4 badhex 0Z\nK %ZZ\nV 4 lost 00\n";
    std::string once = qsm::registry_internal::ReparseForTest(text);
    // Reading the output again gives it back unchanged: the written form is a fixed point.
    EXPECT_EQ(qsm::registry_internal::ReparseForTest(once), once);
    EXPECT_NE(once.find("V 1 na%25me%0A 6869"), std::string::npos);
    // A value whose name is an escaped space and whose data is empty.
    EXPECT_NE(once.find("V 3 %20 "), std::string::npos);
    EXPECT_NE(once.find("V 4 Top 01000000"), std::string::npos);
    // Damaged lines, and the values of a damaged key line, are kept as they were but not read.
    EXPECT_NE(once.find("\n!V 4 badhex 0Z\n"), std::string::npos);
    EXPECT_NE(once.find("\n!K %ZZ\n!V 4 lost 00\n"), std::string::npos);
    // The value under the damaged key line does not stay as a plain, readable line.
    EXPECT_EQ(once.find("\nV 4 lost"), std::string::npos);
    // Stray backslashes, empty lines, lone percent signs and cut escapes must be got through; the
    // result is not checked.
    qsm::registry_internal::ReparseForTest("K \\\\\\\nV 1 a %\n\n\n%%%\nK a%\nK b%4");
}

TEST_F(RegistryTest, TheDefaultValueOfAKeyIsKeptInTheFile) {
    // Two spaces after the type give an empty name, which is the key's default value; "x" has
    // empty data.
    std::string once = qsm::registry_internal::ReparseForTest("QSMREG 1\nK .qsm\nV 1  514100\nV 1 x \n");
    EXPECT_NE(once.find("V 1  514100"), std::string::npos);
    EXPECT_NE(once.find("V 1 x "), std::string::npos);
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Classes\\.qsm");
    // A null name sets the default value; 14 bytes are 13 characters and the terminator.
    ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("QSM2.Document"), 14),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\.qsm", 0, KEY_READ, &k), ERROR_SUCCESS);
    char text[32] = {};
    DWORD size = sizeof text;
    // An empty name reads the same default value that the null name set.
    EXPECT_EQ(RegQueryValueExA(k, "", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "QSM2.Document");
    RegCloseKey(k);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Locked");
    SetDword(k, "Mine", 1);
    const std::string old = Slurp(File());
    DWORD v = 2;
    // Root ignores file modes, so with root the test instead runs a child as the unprivileged user
    // 65534.
    if (geteuid() != 0) {
        // With mode 0 the file cannot be read. Both writes must be refused, the second as well as
        // the first.
        ASSERT_EQ(chmod(File().c_str(), 0), 0);
        EXPECT_EQ(RegSetValueExA(k, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegSetValueExA(k, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  ERROR_ACCESS_DENIED);
        // Gives the file its mode back so the later reads and TearDown work.
        chmod(File().c_str(), 0600);
    } else {
        // As root: the file stays root's while another user owns the folder and writes.
        const uid_t nobody = 65534;
        // The folders and the lock file go to the other user, so only the settings file stays
        // root's.
        for (const std::string& p :
             {dir_, dir_ + "/quillstave", dir_ + "/quillstave/registry", File() + ".lock"})
            ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // The group is dropped first; once the user is no longer root, setgid would be
            // refused.
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
            bool ok =
                RegSetValueExA(k, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ==
                    ERROR_ACCESS_DENIED &&
                RegSetValueExA(k, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) == ERROR_ACCESS_DENIED;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The refused writes left the file byte for byte as it was, and its values still read.
    EXPECT_EQ(Slurp(File()), old);
    EXPECT_TRUE(GetDword(k, "Mine", &v));
    RegCloseKey(k);
}

TEST_F(RegistryTest, DamagedLinesSurviveUnrelatedWritesAndCutValuesAreNotRead) {
    std::filesystem::create_directories(dir_ + "/quillstave/registry");
    {
        std::ofstream f(File(), std::ios::binary);
        // The first key line has a bad escape, so it and its value A are damaged. The last line
        // ends without a line end, so C is cut.
        f << "QSMREG 1\nK Software%5CApp%5COpt%Z1ons\nV 4 A 01000000\nK Software%5CApp\nV 4 B 02000000\n"
             "V 1 C 68656C6C";  // cut short: no line end
    }
    HKEY app = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\App", 0, KEY_ALL_ACCESS, &app), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(app, "B", &v));
    // The cut value is not read.
    EXPECT_EQ(RegQueryValueExA(app, "C", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    HKEY other = Create(HKEY_CURRENT_USER, "Software\\Other");
    SetDword(other, "X", 5);
    // One write to an unrelated key and one to the key that sits next to the damage; both rewrite
    // the whole file.
    SetDword(app, "D", 6);
    const std::string now = Slurp(File());
    // Damaged lines come back marked with "!", in their place and with their bytes, and the cut
    // line now has a line end.
    EXPECT_NE(now.find("!K Software%5CApp%5COpt%Z1ons\n!V 4 A 01000000\n"), std::string::npos) << now;
    EXPECT_NE(now.find("!V 1 C 68656C6C\n"), std::string::npos) << now;
    EXPECT_TRUE(GetDword(app, "B", &v));
    EXPECT_EQ(v, 2u);
    EXPECT_TRUE(GetDword(other, "X", &v));
    RegCloseKey(other);
    RegCloseKey(app);
}

TEST_F(RegistryTest, ValuesUnderADamagedKeyLineStayWithIt) {
    std::filesystem::create_directories(dir_ + "/quillstave/registry");
    // The key line of "Two" has lost its first byte, and "Four" has a zero byte in its name; each key holds
    // a "Zoom".
    const std::string damaged =
        "!X Software%5CApp%5CTwo\n!V 4 Zoom 32000000\n!V 1 Only 6100\n"
        "!K Software%5CApp%5CFo%00ur\n!V 4 Zoom 0B000000\n";
    {
        std::ofstream f(File(), std::ios::binary);
        // One and Three are sound. Two's key line starts with X instead of K, and Four's name
        // holds an escaped zero byte.
        f << "QSMREG 1\nK Software%5CApp%5COne\nV 4 Zoom 64000000\nX Software%5CApp%5CTwo\n"
             "V 4 Zoom 32000000\nV 1 Only 6100\nK Software%5CApp%5CThree\nV 4 Zoom 0A000000\n"
             "K Software%5CApp%5CFo%00ur\nV 4 Zoom 0B000000\n";
    }
    // The standard error stream is captured to count how often the damage is told.
    testing::internal::CaptureStderr();
    HKEY one = nullptr, three = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\App\\One", 0, KEY_ALL_ACCESS, &one), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\App\\Three", 0, KEY_ALL_ACCESS, &three),
              ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(one, "Zoom", &v));
    EXPECT_EQ(v, 100u);
    // Only sits under the damaged line of Two; it must not be taken as One's value.
    EXPECT_EQ(RegQueryValueExA(one, "Only", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    // These writes rewrite the file with the damaged part in it.
    SetDword(one, "Other", 1);
    SetDword(three, "Other", 2);
    EXPECT_TRUE(GetDword(one, "Zoom", &v));
    EXPECT_EQ(v, 100u);
    EXPECT_TRUE(GetDword(three, "Zoom", &v));
    EXPECT_EQ(v, 10u);
    HKEY app = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\App", 0, KEY_READ, &app), ERROR_SUCCESS);
    char name[16];
    DWORD cch = sizeof name;
    // Only One and Three are readable under App, so index 2 is past the last.
    EXPECT_EQ(RegEnumKeyExA(app, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(app);
    const std::string err = testing::internal::GetCapturedStderr();
    // The first and last places of "damaged" are the same only if it appears at most once; the
    // next check requires that it appears at all.
    EXPECT_EQ(err.find("damaged"), err.rfind("damaged")) << err;  // told once
    EXPECT_NE(err.find("damaged"), std::string::npos);
    const std::string now = Slurp(File());
    EXPECT_NE(now.find(damaged), std::string::npos) << now;
    // Two's Zoom survives only in its marked form.
    EXPECT_EQ(now.find("\nV 4 Zoom 32000000"), std::string::npos) << now;
    RegCloseKey(one);
    RegCloseKey(three);
}

TEST_F(RegistryTest, KeysThousandsOfLevelsDeepAreWrittenOnceEach) {
    const int kLevels = 30000;
    std::string path = "Software";
    for (int i = 0; i < kLevels; ++i)
        path += "\\L";
    // Creates all 30000 levels at once.
    HKEY deep = Create(HKEY_CURRENT_USER, path.c_str());
    SetDword(deep, "Bottom", 1);
    HKEY other = Create(HKEY_CURRENT_USER, "Software\\Other");
    SetDword(other, "X", 2);
    // Each write rewrites the whole file, deep key and all.
    SetDword(other, "X", 3);
    // A line per level, not the whole path again on each.
    EXPECT_LT(std::filesystem::file_size(File()), 16u * kLevels);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(deep, "Bottom", &v));
    RegCloseKey(deep);
    // Opening by the full path again finds the bottom key and its value.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_TRUE(GetDword(deep, "Bottom", &v));
    EXPECT_EQ(v, 1u);
    RegCloseKey(deep);
    RegCloseKey(other);
}

// The command-line tool enters, shows and removes a value as the functions see it; a machine value goes to
// the user's layer.
TEST_F(RegistryTest, TheCommandLineToolAddsQueriesAndDeletes) {
    // Runs the tool through the shell, with each argument in single quotes so spaces and
    // backslashes arrive whole, and discards its error output. Answers the exit status, or -1 when
    // the tool could not be run or did not exit.
    const auto run = [](std::vector<std::string> args, std::string* out = nullptr) {
        // QSM_REG_TOOL gives the start of the command line.
        std::string line = QSM_REG_TOOL;
        for (const std::string& a : args)
            line += " '" + a + "'";
        line += " 2>/dev/null";
        FILE* p = popen(line.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[4096];
        size_t n = 0;
        // The whole output is read so the tool can finish; it is kept only when out is given.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            if (out != nullptr) out->append(buf, n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string key = "HKLM\\Software\\Test Vendor\\Program";
    // No /t given; the checks below find the value stored as REG_SZ.
    EXPECT_EQ(run({"add", key, "/v", "InstallLocation", "/d", "/opt/my program/bin"}), 0);
    // The hex text 0x10 is stored as the DWORD 16.
    EXPECT_EQ(run({"add", key, "/v", "Level", "/t", "REG_DWORD", "/d", "0x10"}), 0);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test Vendor\\Program", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    char text[64] = {};
    DWORD size = sizeof text, type = 0;
    EXPECT_EQ(RegQueryValueExA(k, "InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(text, "/opt/my program/bin");
    DWORD v = 0;
    EXPECT_TRUE(GetDword(k, "Level", &v));
    EXPECT_EQ(v, 16u);
    RegCloseKey(k);
    std::string shown;
    EXPECT_EQ(run({"query", key, "/v", "InstallLocation"}, &shown), 0);
    // The tool shows name, type and data separated by four spaces.
    EXPECT_NE(shown.find("InstallLocation    REG_SZ    /opt/my program/bin"), std::string::npos) << shown;
    EXPECT_EQ(run({"delete", key, "/v", "InstallLocation"}), 0);
    // Exit status 1 once the value is gone.
    EXPECT_EQ(run({"query", key, "/v", "InstallLocation"}), 1);
    // A key of no root, or a wrong type, is refused.
    EXPECT_EQ(run({"add", "HKXY\\Software", "/d", "x"}), 2);
    EXPECT_EQ(run({"add", key, "/t", "REG_DWORD", "/d", "twelve"}), 2);
}

}  // namespace

// Settings files edited elsewhere: lines ending in CR LF read as the same values; a file kept as a symbolic
// link (dotfiles kept in a repository) stays a link and its target takes the writes.
TEST_F(RegistryTest, AFileWithCrLfLinesReadsAndALinkedFileIsWrittenThroughItsLink) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Edited");
    for (DWORD i = 0; i < 5; ++i)
        SetDword(k, ("V" + std::to_string(i)).c_str(), i + 10);
    // Rewrites the file with a CR before each LF.
    std::string text = Slurp(File()), crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << crlf;
    for (DWORD i = 0; i < 5; ++i) {
        DWORD v = 0;
        EXPECT_TRUE(GetDword(k, ("V" + std::to_string(i)).c_str(), &v)) << i;
        EXPECT_EQ(v, i + 10);
    }

    std::filesystem::create_directories(dir_ + "/dotfiles");
    std::filesystem::rename(File(), dir_ + "/dotfiles/HKCU.reg");
    // The relative target is resolved from the link's folder: up from registry and quillstave to
    // the test folder, then into dotfiles.
    std::filesystem::create_symlink("../../dotfiles/HKCU.reg", File());
    SetDword(k, "Linked", 7);
    // After the write the settings path is still a link, and the new value is in its target.
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_NE(Slurp(dir_ + "/dotfiles/HKCU.reg").find("Linked"), std::string::npos);
    DWORD v = 0;
    // Values written before the move still read through the link.
    EXPECT_TRUE(GetDword(k, "V3", &v));
    EXPECT_EQ(v, 13u);
    // Only HKCU.reg is in the target's folder: the write left no file of its own beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/dotfiles"))
        EXPECT_EQ(e.path().filename(), "HKCU.reg");
    RegCloseKey(k);
}

// A static inside a function, so the handler, a lambda that captures nothing and thus converts to
// the plain function pointer the handler type needs, can reach it.
std::vector<std::string>& Told() {
    static std::vector<std::string> told;
    return told;
}

// A folder that cannot take the settings (a file in its place, or one the user may not write) fails each
// write; the first failure of the run is told with the folder and the system's reason, and only that one.
TEST_F(RegistryTest, AFailedWriteIsToldOnceWithTheFolderAndTheReason) {
    // Without the reset, a failure told earlier in the run would keep this one from being told.
    qsm::registry_internal::ResetWriteFailureForTest();
    qsm::SetSettingsWriteFailureHandler([](const std::string& folder, const std::string& reason) {
        Told().push_back(folder + ": " + reason);
    });
    Told().clear();
    std::filesystem::create_directories(dir_ + "/quillstave");
    // A plain file stands where the folder should be.
    std::ofstream(dir_ + "/quillstave/registry") << "not a folder";
    HKEY k = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Lost", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    // The second failure is not told again.
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Lost", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Told(), (std::vector<std::string>{dir_ + "/quillstave/registry: Not a directory"}));

    // A folder the user may not write (as root: a folder of root's, written by another user).
    qsm::registry_internal::ResetWriteFailureForTest();
    Told().clear();
    std::filesystem::remove(dir_ + "/quillstave/registry");
    std::filesystem::create_directories(dir_ + "/quillstave/registry");
    // The folder exists but cannot be written.
    ASSERT_EQ(chmod((dir_ + "/quillstave/registry").c_str(), 0555), 0);
    // Requires the write to fail and exactly one report: the folder under XDG_CONFIG_HOME with the
    // permission error.
    auto tryWrite = [] {
        HKEY key = nullptr;
        return RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Lost", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr) != ERROR_SUCCESS &&
               Told() == std::vector<std::string>{std::string(std::getenv("XDG_CONFIG_HOME")) +
                                                  "/quillstave/registry: Permission denied"};
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(tryWrite());
    } else {
        // The outer folders go to user 65534, while the registry folder stays root's with mode
        // 0555.
        for (const std::string& p : {dir_, dir_ + "/quillstave"})
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(tryWrite() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Restores writing so TearDown can empty the folder.
    chmod((dir_ + "/quillstave/registry").c_str(), 0700);
    // Clears the handler so later tests do not push into Told.
    qsm::SetSettingsWriteFailureHandler(nullptr);
}
