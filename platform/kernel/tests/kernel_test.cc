/*
 * Exercises the kernel layer's Win32 calls against the real Linux system: code-page and UTF-8 text
 * conversion, character tests, files and folders, movable memory blocks, embedded resources,
 * modules, the clipboard and the version and token queries. Each test stands alone and works in
 * its own temporary folder where it touches the disk. The helpers below create and remove that
 * folder and read or write whole files, so results can be checked with plain std::filesystem and
 * stream calls instead of the calls under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/kernel.h"

namespace {

// A unique folder under the system temporary directory that lives as long as the object and is
// removed with everything in it when the object is destroyed.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qsm-kernel-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable
        // std::string rather than a literal.
        path_ = mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when the folder is already
        // gone or cannot be fully removed.
        std::filesystem::remove_all(path_, ec);
    }
    // Joins with a forward slash, so dir / "f.bin" gives an absolute path inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The stream is a temporary, so the bytes are flushed and the file closed at the end of this
// statement, before the test goes on to read it.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Code page 1252 must be the active one, because the CP_ACP conversions below rely on its byte
// values.
TEST(KernelText, CodePagesConvertBothWays) {
    EXPECT_EQ(GetACP(), 1252u);
    WCHAR wide[16];
    // 0x80 is the euro sign in 1252; 0x81 has no character and keeps its value.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\x81\xE9", 3, wide, 16), 3);
    EXPECT_EQ(wide[0], 0x20AC);
    EXPECT_EQ(wide[1], 0x0081);
    EXPECT_EQ(wide[2], 0x00E9);
    char back[8];
    BOOL usedDefault = TRUE;
    // Converting back gives the same three bytes, and usedDefault is set to FALSE because every
    // character had a byte in the page.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 3, back, 8, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(back, 3), "\x80\x81\xE9");
    EXPECT_FALSE(usedDefault);

    // Sizes with the terminator, and a buffer too small.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC!", -1, nullptr, 0), 3);
    SetLastError(0);
    // "abc" with its terminator needs 4 wide characters; a buffer of 2 returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A bad UTF-8 byte: replaced, or refused when asked to be strict.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                  "a\xFF"
                                  "b",
                                  3, wide, 16),
              3);
    EXPECT_EQ(wide[1], 0xFFFD);
    // With MB_ERR_INVALID_CHARS the same input fails as a whole, returning 0 instead of a count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                  "a\xFF"
                                  "b",
                                  3, wide, 16),
              0);
    // A double-byte code page through iconv.
    ASSERT_EQ(MultiByteToWideChar(932, 0,
                                  "\x82\xA0"
                                  "A",
                                  3, wide, 16),
              2);
    EXPECT_EQ(wide[0], 0x3042);
    char sjis[8];
    ASSERT_EQ(WideCharToMultiByte(932, 0, wide, 2, sjis, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(sjis, 3),
              "\x82\xA0"
              "A");
    // Characters the page lacks become the default character.
    const WCHAR greek[] = {0x03A9, 'x'};
    // Omega has no byte in 1252, so the "#" passed as the default character stands in for it and
    // usedDefault turns TRUE.
    ASSERT_EQ(WideCharToMultiByte(1252, 0, greek, 2, back, 8, "#", &usedDefault), 2);
    EXPECT_EQ(std::string(back, 2), "#x");
    EXPECT_TRUE(usedDefault);
    // 0x82 starts a two-byte character in 932 but is a single character in 1252.
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x82));
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x82));
}

TEST(KernelText, CharactersAndComparisons) {
    const char* s = "ab";
    EXPECT_EQ(CharNextA(s), s + 1);
    // At the terminator CharNextA stays put, and CharPrevA at the start of the string returns the
    // start.
    EXPECT_EQ(CharNextA(s + 2), s + 2);
    EXPECT_EQ(CharPrevA(s, s), s);
    EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
    // Letter tests follow code page 1252, so accented bytes count as letters while 0xD7 and digits
    // do not.
    EXPECT_TRUE(IsCharAlphaA('\xE9'));
    EXPECT_TRUE(IsCharAlphaA('\x8A'));
    EXPECT_FALSE(IsCharAlphaA('\xD7'));
    EXPECT_FALSE(IsCharAlphaA('1'));
    EXPECT_TRUE(IsCharAlphaNumericA('1'));
    EXPECT_FALSE(IsCharAlphaNumericA('-'));
    EXPECT_TRUE(IsCharUpperA('\xC9'));
    EXPECT_TRUE(IsCharLowerA('\xE9'));
    // Compared without regard to case, the upper- and lower-case accented bytes of 1252 match as
    // well as the ASCII letters.
    EXPECT_EQ(lstrcmpiA("\xC9t\xC9", "\xE9T\xE9"), 0);
    EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
    EXPECT_NE(lstrcmpA("abc", "ABC"), 0);
    // Only the first 6 characters are compared, so the backslash and what follows do not count.
    EXPECT_EQ(qsm::CompareNoCase("Folder\\x", "FOLDER", 6), 0);

    char number[32];
    // The width of 2 is smaller than the output, so the whole number with its 8 decimals is
    // written.
    qsm::FormatC(number, sizeof(number), "%2.8f", 0.5);
    EXPECT_STREQ(number, "0.50000000");
    float f = 0;
    EXPECT_EQ(qsm::ScanC("1.25", "%f", &f), 1);
    EXPECT_FLOAT_EQ(f, 1.25f);
}

// The system's texts are UTF-8 and the stored ones code page 1252: each converts to the other once, and a
// byte that starts no UTF-8 character stands as one replacement character wherever it is stepped or shown.
TEST(KernelText, Utf8StepsConvertsAndReplacesWhatIsNotUtf8) {
    // Byte offsets: 'a' at 0, a 2-byte character at 1, a 3-byte one at 3, a 4-byte one at 6, the
    // stray 0xFF at 10, and a 3-byte sequence cut after 2 bytes at 11.
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5\xFF\xE6\x97";  // a é 日 🎵, a stray, a cut
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i = qsm::NextUtf8(text.data(), text.size(), i))
        starts.push_back(i);
    // Each byte of the cut sequence counts as a character of its own, so 11 and 12 are both
    // starts, and a stray byte advances by one.
    EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 3, 6, 10, 11, 12}));
    std::vector<size_t> back;
    // Steps backward from the end, putting each start found in front, so the list ends up
    // ascending and must match the forward one.
    for (size_t i = text.size(); i > 0; i = qsm::PrevUtf8(text.data(), i))
        back.insert(back.begin(), qsm::PrevUtf8(text.data(), i));
    EXPECT_EQ(back, starts);
    size_t length = 0;
    EXPECT_EQ(qsm::DecodeUtf8("\xF0\x9F\x8E\xB5", 4, &length), 0x1F3B5u);
    EXPECT_EQ(length, 4u);
    // Overlong forms, surrogates and values beyond U+10FFFF are no characters.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        // A rejected form reports a length of 1, so a caller stepping through the text moves past
        // just one byte and tries again from the next.
        EXPECT_EQ(qsm::DecodeUtf8(bad, std::strlen(bad), &length), 0xFFFDu) << bad;
        EXPECT_EQ(length, 1u) << bad;
    }
    // The stray byte and each of the two bytes of the cut sequence become their own replacement
    // character, three in all.
    EXPECT_EQ(qsm::ValidUtf8(text),
              "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(qsm::Utf8From1252("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    // A character 1252 lacks and a byte that is not UTF-8 each become one question mark.
    EXPECT_EQ(qsm::Utf8To1252("caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xFF"), "caf\xE9 \x80 ??");
}

TEST(KernelFiles, OpenReadWriteSeekAndTimes) {
    TempFolder dir;
    std::string path = dir / "f.bin";
    // A missing file opened with OPEN_EXISTING fails and sets ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    // Reading from offset 6 of the 11 bytes returns the remaining 5.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "world");
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);  // at the end: success with nothing
    // 3 before the end of 11 bytes is offset 8; going 20 back from there would fall before the
    // start, so the move fails and leaves the pointer at 8, where SetEndOfFile cuts the file.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 8u);

    FILETIME wanted, got;
    // The DOS date keeps years after 1980 in the top 7 bits, then month and day: year 40, February
    // 29. The time keeps hours, minutes and seconds in 2-second units: 23:59 and 29 units, which
    // is 58 seconds.
    ASSERT_TRUE(DosDateTimeToFileTime(static_cast<WORD>(((2020 - 1980) << 9) | (2 << 5) | 29),
                                      static_cast<WORD>((23 << 11) | (59 << 5) | 29), &wanted));
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &wanted));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
    EXPECT_EQ(CompareFileTime(&wanted, &got), 0);
    WORD date = 0, time = 0;
    // The time set is read back, and converting to DOS form again gives the same fields.
    ASSERT_TRUE(FileTimeToDosDateTime(&got, &date, &time));
    EXPECT_EQ(date >> 9, 40);
    EXPECT_EQ((date >> 5) & 15, 2);
    EXPECT_EQ(date & 31, 29);
    EXPECT_EQ(time, static_cast<WORD>((23 << 11) | (59 << 5) | 29));
    FILETIME local, utc;
    // A round trip through local time must give the original UTC time back.
    ASSERT_TRUE(FileTimeToLocalFileTime(&got, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(CompareFileTime(&utc, &got), 0);
    EXPECT_TRUE(CloseHandle(h));
    // A handle already closed is refused the second time.
    EXPECT_FALSE(CloseHandle(h));

    // A folder is not a file; a backslash is a character of a name, as Linux has it.
    EXPECT_EQ(CreateFileA(dir.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    std::string backslashed = dir.path() + "/sub\\f.bin";
    EXPECT_EQ(GetFileAttributesA(backslashed.c_str()), INVALID_FILE_ATTRIBUTES);
    // CREATE_NEW makes one file named "sub\f.bin" in the folder; no folder "sub" is created, as
    // the check below shows.
    HANDLE own = CreateFileA(backslashed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(own, INVALID_HANDLE_VALUE);
    CloseHandle(own);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(dir.path()) / "sub\\f.bin"));
    // The attributes are compared whole: a folder reports only FILE_ATTRIBUTE_DIRECTORY, and a
    // file with mode 0444 only FILE_ATTRIBUTE_READONLY.
    EXPECT_EQ(GetFileAttributesA(dir.path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    chmod(path.c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA((dir / "none").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(KernelFiles, OnlyPlainFilesAreOpenedForReading) {
    TempFolder dir;
    // A pipe with no writer is refused at once, not waited on; so are devices, also behind a link.
    const std::string fifo = dir / "song.qsm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir / "zero.mid";
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : {fifo, zero, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Opening for reading and writing is refused just as reading alone, each time with
        // ERROR_BAD_FILE_TYPE.
        for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
            EXPECT_EQ(CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                      INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
        }
        EXPECT_FALSE(CopyFileA(path.c_str(), (dir / "copy").c_str(), FALSE));
    }
    // No failed copy leaves a partial target file behind.
    EXPECT_EQ(GetFileAttributesA((dir / "copy").c_str()), INVALID_FILE_ATTRIBUTES);
    // Writing to a device stays possible; a pipe with no reader refuses the writer at once.
    HANDLE null = CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(null, "abc", 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    CloseHandle(null);
    EXPECT_EQ(CreateFileA(fifo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(KernelFiles, FindCopyMoveAndFolders) {
    TempFolder dir;
    Put(dir / "Song.QSM", "one");
    Put(dir / "other.qsm", "two");
    Put(dir / "notes.txt", "three");
    WIN32_FIND_DATAA fd;
    // The pattern matches without regard to case, so "Song.QSM" is found by "*.qsm" and
    // "notes.txt" is not.
    HANDLE f = FindFirstFileA((dir / "*.qsm").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // "other.qsm" comes before "Song.QSM", so the listing is not in plain byte order, where the
    // capital S would come first.
    EXPECT_STREQ(fd.cFileName, "other.qsm");
    ASSERT_TRUE(FindNextFileA(f, &fd));
    EXPECT_STREQ(fd.cFileName, "Song.QSM");
    EXPECT_EQ(fd.nFileSizeLow, 3u);
    EXPECT_FALSE(FindNextFileA(f, &fd));
    // After the last match FindNextFileA fails with ERROR_NO_MORE_FILES; the handle is still
    // closed with FindClose.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(f));
    // The name as stored on disk, found without regard to case.
    f = FindFirstFileA((dir / "song.qsm").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fd.cFileName, "Song.QSM");
    FindClose(f);
    // A pattern with no match returns INVALID_HANDLE_VALUE and no handle to close.
    EXPECT_EQ(FindFirstFileA((dir / "*.mid").c_str(), &fd), INVALID_HANDLE_VALUE);

    // Copying a file onto itself is refused and leaves it whole.
    std::string dotted = dir.path() + "/./notes.txt";
    EXPECT_FALSE(CopyFileA((dir / "notes.txt").c_str(), dotted.c_str(), FALSE));
    EXPECT_EQ(Get(dir / "notes.txt"), "three");
    EXPECT_TRUE(CopyFileA((dir / "notes.txt").c_str(), (dir / "copy.txt").c_str(), FALSE));
    // With bFailIfExists TRUE the copy is refused because the target exists, and the earlier copy
    // stays as it was.
    EXPECT_FALSE(CopyFileA((dir / "notes.txt").c_str(), (dir / "copy.txt").c_str(), TRUE));
    EXPECT_EQ(Get(dir / "copy.txt"), "three");

    // MoveFileA does not replace an existing file; the target keeps its contents.
    EXPECT_FALSE(MoveFileA((dir / "copy.txt").c_str(), (dir / "other.qsm").c_str()));
    EXPECT_EQ(Get(dir / "other.qsm"), "two");
    EXPECT_TRUE(
        MoveFileExA((dir / "copy.txt").c_str(), (dir / "other.qsm").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get(dir / "other.qsm"), "three");
    EXPECT_EQ(GetFileAttributesA((dir / "copy.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // A failed replacing move leaves the target.
    EXPECT_FALSE(
        MoveFileExA((dir / "gone.txt").c_str(), (dir / "other.qsm").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get(dir / "other.qsm"), "three");

    EXPECT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
    // Creating an existing folder fails, and DeleteFileA does not remove folders.
    EXPECT_FALSE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
    EXPECT_FALSE(DeleteFileA((dir / "sub").c_str()));
    EXPECT_TRUE(RemoveDirectoryA((dir / "sub").c_str()));
    EXPECT_TRUE(DeleteFileA((dir / "notes.txt").c_str()));

    char cwd[MAX_PATH];
    DWORD len = GetCurrentDirectoryA(MAX_PATH, cwd);
    ASSERT_GT(len, 0u);
    EXPECT_GT(GetCurrentDirectoryA(1, cwd), 1u);  // the size needed
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, tmp), 0u);
    // The temporary path always ends with a slash, so a name can be appended directly.
    EXPECT_EQ(tmp[std::strlen(tmp) - 1], '/');
    char name[MAX_PATH];
    // With a unique number of 0 the call picks a name and creates an empty file under it, which is
    // why its attributes can be read right after.
    UINT number = GetTempFileNameA(dir.path().c_str(), "qsmtest", 0, name);
    ASSERT_NE(number, 0u);
    // Only requires that the file name begins with "qsm" right after a slash.
    EXPECT_NE(std::string(name).find("/qsm"), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(name), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    char second[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(dir.path().c_str(), "qsm", 0, second), 0u);
    // A second call in the same folder gets a different name.
    EXPECT_STRNE(name, second);
}

TEST(KernelMemory, GlobalBlocksKeepTheirHandle) {
    // GHND includes zero-filling, so the last of the 10 bytes reads 0.
    HGLOBAL h = GlobalAlloc(GHND, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 10u);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[9], 0);
    p[0] = 42;
    // The lock count drops to zero, for which GlobalUnlock returns FALSE.
    EXPECT_FALSE(GlobalUnlock(h));
    // A movable block keeps its handle when it grows; the old byte survives and the new bytes are
    // zeroed because of GMEM_ZEROINIT.
    EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[0], 42);
    EXPECT_EQ(p[99999], 0);
    GlobalUnlock(h);
    // GlobalFree returns null on success; a second free fails and returns the handle itself, and
    // locking a freed handle gives null.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST(KernelResources, EmbeddedFilesAndStringTables) {
    // The resource of type "KernelTestData" and ID 3 must hold the same bytes as the sample file
    // in the source tree, whose folder the build passes in QSM_SOURCE_DIR.
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(3), "KernelTestData");
    ASSERT_NE(r, nullptr);
    std::string expected = Get(std::string(QSM_SOURCE_DIR) + "/platform/kernel/tests/data/sample.bin");
    ASSERT_EQ(SizeofResource(nullptr, r), expected.size());
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, r)));
    EXPECT_EQ(std::string(data, expected.size()), expected);
    // By name, and by "#number".
    EXPECT_NE(FindResourceA(GetModuleHandleA(nullptr), "Named", MAKEINTRESOURCEA(10)), nullptr);
    // A string "#3" finds the resource of ID 3, and the type name is matched without regard to
    // case.
    EXPECT_NE(FindResourceA(nullptr, "#3", "KERNELTESTDATA"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4), "KernelTestData"), nullptr);
    // A missing ID sets ERROR_RESOURCE_NAME_NOT_FOUND; a missing type also returns null.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(3), "NoType"), nullptr);

    char text[64];
    EXPECT_EQ(LoadStringA(nullptr, 100, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "Ready");
    // A buffer of 12 holds 11 characters and the terminator, so the longer string is cut and 11 is
    // returned.
    EXPECT_EQ(LoadStringA(nullptr, 20303, text, 12), 11);
    EXPECT_STREQ(text, "Moving the ");
    LoadStringA(nullptr, 7, text, sizeof(text));
    EXPECT_STREQ(text, "Tab\there \"quoted\"");
    // A missing string returns 0 and leaves an empty string in the buffer.
    EXPECT_EQ(LoadStringA(nullptr, 101, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
}

void LocalFunction() {}

TEST(KernelModules, HandlesNamesAndLibraries) {
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    // The address of a function defined in this file must map to the module of the test program
    // itself.
    EXPECT_EQ(qsm::ModuleOfAddress(reinterpret_cast<const void*>(&LocalFunction)), self);
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(path).find("platform_kernel_tests"), std::string::npos);

    // A real shared library is loaded; asking for it by the same name afterwards returns the same
    // handle.
    HMODULE z = LoadLibraryA("libz.so.1");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(GetModuleHandleA("libz.so.1"), z);
    auto version = reinterpret_cast<const char* (*)()>(GetProcAddress(z, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version()[0], '1');
    // A lookup by ordinal, and one by an unknown name, both give null.
    EXPECT_EQ(GetProcAddress(z, MAKEINTRESOURCEA(680)), nullptr);
    EXPECT_EQ(GetProcAddress(z, "NoSuchFunction"), nullptr);
    EXPECT_TRUE(FreeLibrary(z));
    // A Windows library that is neither a file on the system nor one of the built-in modules
    // cannot be loaded.
    EXPECT_EQ(LoadLibraryA("shell32.dll"), nullptr);
}

// A clipboard backend that keeps its text in a member, so the test can set what the desktop offers
// and see what the program hands over.
class FakeDesktop : public qsm::ClipboardBackend {
public:
    bool HasText() override { return !text.empty(); }
    std::string GetText() override { return text; }
    void SetText(const std::string& t) override { text = t; }
    std::string text;
};

TEST(KernelClipboard, StoreFormatsAndBackend) {
    UINT f1 = RegisterClipboardFormatA("QSM Clip");
    // Registered formats are numbered from 0xC000 up, and registering the same name in another
    // case returns the same number.
    EXPECT_GE(f1, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("qsm clip"), f1);
    // Data cannot be set while the clipboard is not open; a second open while it is already open
    // fails too.
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(h), "ab", 3);
    GlobalUnlock(h);
    SetClipboardData(f1, h);
    EXPECT_TRUE(IsClipboardFormatAvailable(f1));
    EXPECT_EQ(GetClipboardData(f1), h);
    // Only the private format was set and no backend text is offered here, so CF_TEXT is not
    // available.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();

    FakeDesktop desktop;
    desktop.text = "from the desktop";
    qsm::SetClipboardBackend(&desktop);
    // Once the backend has text, CF_TEXT is reported available even without opening the clipboard.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE t = GetClipboardData(CF_TEXT);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(t)), "from the desktop");
    GlobalUnlock(t);
    HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(mine), "ours", 5);
    GlobalUnlock(mine);
    SetClipboardData(CF_TEXT, mine);
    // The backend receives the text without the terminator that was copied into the block.
    EXPECT_EQ(desktop.text, "ours");
    EmptyClipboard();
    CloseClipboard();
    // The fake is a local object, so it is uninstalled before it goes out of scope.
    qsm::SetClipboardBackend(nullptr);
}

TEST(KernelSystem, VersionAndToken) {
    DWORD v = GetVersion();
    // The low byte holds the major version, and the top bit is clear.
    EXPECT_EQ(v & 0xFF, 6u);
    EXPECT_EQ(v & 0x80000000u, 0u);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD type = 0, size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size));
    EXPECT_EQ(type, static_cast<DWORD>(TokenElevationTypeDefault));
    EXPECT_TRUE(CloseHandle(token));
    // After the token handle is closed, queries on it fail.
    EXPECT_FALSE(GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size));
}

}  // namespace
