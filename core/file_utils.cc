/*
 * Path strings are taken apart by byte offsets found in one walk with CharNextA, where only
 * single-byte '/' and '.' count. They are rebuilt in a std::string and copied back into the
 * caller's MAX_PATH buffer by Store. File queries and moves go through the platform's Win32-style
 * calls, and stat tells when two names are one file, so a copy or move never targets its own
 * source. ReplaceFileWithBackup rotates a fixed number of backup names by their file times, and
 * the CR LF helpers scan or rewrite a file byte by byte. Two guard classes put back the current
 * folder and the cursor when they go out of scope.
 */
#include "core/file_utils.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_stream.h"
#include "core/hooks.h"
#include "core/text_utils.h"
#include "platform/kernel/system.h"
#include "platform/kernel/text.h"

namespace {

bool IsSeparator(char c) {
    return c == '/';
}

// Returns the byte offset of the last single-byte separator, or -1 when there is none. Because the
// walk uses CharNextA, a '/' byte inside a multibyte character is never taken, and every caller
// can use offset + 1 as the start of the name.
int LastSeparator(const char* path) {
    int last = -1;
    for (const char* p = path; *p;) {
        const char* next = CharNextA(p);
        if (next == p + 1 && IsSeparator(*p)) last = static_cast<int>(p - path);
        p = next;
    }
    return last;
}

// Every in-place edit writes back through this copy, which is bounded by MAX_PATH, the buffer size
// the callers must provide.
void Store(char* path, const std::string& s) {
    SafeStrCopy(path, s.c_str(), MAX_PATH);
}

// Compares device and inode, so two spellings of one file, or a link to it, count as the same.
// When either name cannot be stat'ed, as with a target that does not exist yet, the answer is
// false.
bool SameFile(const char* a, const char* b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// A separator resets the extension, so a dot in a folder name is not taken. "/a.b/c" gives folder
// 4 and extension 6 (its length), while "x.tar.gz" gives extension 5, the last dot. A null path
// gives -1 and 0.
void SplitPath(const char* path, int* folderEnd, int* extensionStart) {
    int folder = -1, ext = -1, len = 0;
    if (path) {
        for (const char* p = path; *p;) {
            const char* next = CharNextA(p);
            if (next == p + 1) {
                if (IsSeparator(*p)) {
                    folder = static_cast<int>(p - path);
                    ext = -1;
                } else if (*p == '.') {
                    ext = static_cast<int>(p - path);
                }
            }
            p = next;
        }
        len = static_cast<int>(std::strlen(path));
    }
    if (folderEnd) *folderEnd = folder;
    if (extensionStart) *extensionStart = ext < 0 ? len : ext;
}

int GetExtensionPos(const char* path) {
    int ext = 0;
    SplitPath(path, nullptr, &ext);
    return ext;
}

const char* GetExtensionPart(const char* path) {
    return path ? path + GetExtensionPos(path) : "";
}

const char* GetFileNamePart(const char* path) {
    if (!path) return "";
    return path + LastSeparator(path) + 1;
}

void ReplaceExtension(char* path, const char* extension) {
    if (!path) return;
    // Keeps everything before the extension's '.', so a null or empty extension just cuts the old
    // one; "song.mid" with "qsm" becomes "song.qsm".
    std::string s(path, static_cast<size_t>(GetExtensionPos(path)));
    if (extension && *extension) {
        if (*extension != '.') s.push_back('.');
        s += extension;
    }
    Store(path, s);
}

void AppendExtensionIfNone(char* path, const char* extension) {
    // A name ending in a bare '.' already has an extension (the part is "."), so nothing is
    // appended to it.
    if (!path || !extension || *GetExtensionPart(path)) return;
    std::string s(path);
    if (*extension != '.') s.push_back('.');
    s += extension;
    Store(path, s);
}

void StripFileName(char* path, bool cutName) {
    if (!path) return;
    // With no separator, LastSeparator is -1 and the whole string is cut to empty. "/home/a/x.qsm"
    // becomes "/home/a/" here and "/home/a" below.
    if (cutName) path[LastSeparator(path) + 1] = 0;
    size_t len = std::strlen(path);
    if (len == 0 || !IsSeparator(path[len - 1])) return;
    // A root keeps its separator.
    if (len == 1 || (len == 3 && path[1] == ':')) return;
    path[len - 1] = 0;
}

void AppendPath(char* path, const char* part) {
    if (!path || !part) return;
    std::string s(path);
    // Trailing separators are dropped, but the size check keeps a lone "/", so joining onto the
    // root gives "/x". An empty path also gains a leading '/', giving "/x".
    while (!s.empty() && IsSeparator(s.back()) && s.size() > 1)
        s.pop_back();
    while (IsSeparator(*part))
        ++part;
    if (s.empty() || !IsSeparator(s.back())) s.push_back('/');
    s += part;
    Store(path, s);
}

void ComposePath(const char* path, char* out, int parts) {
    if (!out) return;
    if (!path) path = "";
    int folder = 0, ext = 0;
    SplitPath(path, &folder, &ext);
    std::string s;
    // For "/a/b.txt" the folder end is 2 and the extension 4, so bit 1 copies "/a/", bit 2 copies
    // "b" and bit 4 copies ".txt". With no folder, folder + 1 is 0 and bit 1 adds nothing.
    if (parts & 1) s.append(path, static_cast<size_t>(folder + 1));
    if (parts & 2) s.append(path + folder + 1, static_cast<size_t>(ext - folder - 1));
    if (parts & 4) s += path[ext] ? path + ext : ".";
    Store(out, s);
}

void MakeAbsolutePath(char* path) {
    // The path is left unchanged when it is null or empty, has any separator, or has a drive
    // prefix "X:". For a one-character path, path[1] is the terminator, so the check stays in
    // bounds.
    if (!path || !*path || LastSeparator(path) >= 0 || (path[1] == ':' && path[0] != 0)) return;
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    // A return of MAX_PATH or more means the folder did not fit in the buffer, so the path is left
    // as it was.
    if (n == 0 || n >= MAX_PATH) return;
    std::string name(path);
    Store(path, cwd);
    AppendPath(path, name.c_str());
}

const char* GetPathBelowFolder(const char* path, const char* folder) {
    if (!path || !folder || !*folder) return nullptr;
    size_t n = std::strlen(folder);
    // Folder "/home/a" matches "/home/a/x", giving "x", but not "/home/ab" or "/home/a" itself,
    // because the byte after the folder must be a separator. A folder given with its trailing '/'
    // needs no such byte.
    if (std::strlen(path) < n || qsm::CompareNoCase(path, folder, static_cast<int>(n)) != 0) return nullptr;
    if (IsSeparator(folder[n - 1])) return path + n;
    return IsSeparator(path[n]) ? path + n + 1 : nullptr;
}

void GetShortPath(const char* path, char* out) {
    if (!out) return;
    DWORD n = path ? GetShortPathNameA(path, out, MAX_PATH) : 0;
    if (n == 0 || n >= MAX_PATH) SafeStrCopy(out, path, MAX_PATH);
}

void GetTrueFileName(const char* path, char* out) {
    if (!out) return;
    // Copied first, so out holds the given path whenever the lookup fails.
    SafeStrCopy(out, path, MAX_PATH);
    if (!path) return;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    FindClose(h);
    // The name found on disk replaces only the last component; the folder part stays as the caller
    // spelled it.
    std::string s(path, static_cast<size_t>(LastSeparator(path) + 1));
    s += fd.cFileName;
    Store(out, s);
}

bool GetFileTimeByName(const char* path, FILETIME* time) {
    if (!time) return false;
    *time = FILETIME{0, 0};
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileTime(h, nullptr, nullptr, time) != FALSE;
    CloseHandle(h);
    if (!ok) *time = FILETIME{0, 0};
    return ok;
}

bool IsFolder(const char* path) {
    DWORD a = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsPlainFile(const char* path) {
    DWORD a = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnlyFile(const char* path) {
    DWORD a = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool CreateFolder(const char* path) {
    return CreateDirectoryA(path, nullptr) != FALSE;
}
bool RemoveFolder(const char* path) {
    return RemoveDirectoryA(path) != FALSE;
}
bool RemoveFile(const char* path) {
    return DeleteFileA(path) != FALSE;
}

bool CopyFileUnlessSame(const char* source, const char* target) {
    // A target that does not exist yet is never the same file. An existing target is overwritten,
    // because CopyFileA is told not to fail on it.
    if (!source || !target || SameFile(source, target)) return false;
    return CopyFileA(source, target, FALSE) != FALSE;
}

bool MoveFileReplacing(const char* source, const char* target) {
    if (!source || !target || SameFile(source, target)) return false;
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool MakeUniqueFileName(char* out, const char* folder, const char* baseName, const char* extension) {
    if (!out) return false;
    char base[MAX_PATH];
    SafeStrCopy(base, folder ? folder : "", MAX_PATH);
    // With no folder the base name is used as given, since AppendPath onto an empty string would
    // add a leading '/'.
    if (*base) {
        AppendPath(base, baseName ? baseName : "");
    } else {
        SafeStrCopy(base, baseName, MAX_PATH);
    }
    for (int n = 1; n < 12000; ++n) {
        char name[MAX_PATH];
        // The format adds the '.' itself, so the extension is passed without one. Folder "/t",
        // base "new" and "qsm" try "/t/new1.qsm", then "/t/new2.qsm", and so on. A name too long
        // for MAX_PATH ends the search with false.
        int len = std::snprintf(name, sizeof(name), "%s%d.%s", base, n, extension ? extension : "");
        if (len < 0 || len >= MAX_PATH) return false;
        if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
            SafeStrCopy(out, name, MAX_PATH);
            return true;
        }
    }
    return false;
}

bool ReplaceFileWithBackup(const char* path, const char* backupFolder, const char* backupExtension,
                           int copies) {
    if (!path) return false;
    // A missing path or a folder needs no backup, so the call succeeds without moving anything.
    if (!IsPlainFile(path)) return true;
    // The backup extension is appended exactly as given; no '.' is added to it.
    const char* bakExt = backupExtension && *backupExtension ? backupExtension : ".bak";
    char folder[MAX_PATH];
    if (backupFolder && *backupFolder) {
        SafeStrCopy(folder, backupFolder, MAX_PATH);
    } else {
        SafeStrCopy(folder, path, MAX_PATH);
        StripFileName(folder, true);
    }
    std::string name = GetFileNamePart(path);
    std::string stem(name, 0, static_cast<size_t>(GetExtensionPos(name.c_str())));
    std::string ext = GetExtensionPart(name.c_str());
    if (copies < 1) copies = 1;
    std::string chosen;
    FILETIME oldest{0xFFFFFFFFu, 0xFFFFFFFFu};
    // With "a.qsm", ".bak" and three copies, the candidates are "a.qsm.bak", "a.q1.qsm.bak" and
    // "a.q2.qsm.bak". The first one whose time cannot be read is taken at once; otherwise the one
    // with the smallest last-write time is overwritten.
    for (int k = 0; k < copies; ++k) {
        char file[MAX_PATH];
        if (k == 0) {
            std::snprintf(file, sizeof(file), "%s%s", name.c_str(), bakExt);
        } else {
            std::snprintf(file, sizeof(file), "%s.q%d%s%s", stem.c_str(), k, ext.c_str(), bakExt);
        }
        char full[MAX_PATH];
        SafeStrCopy(full, folder, MAX_PATH);
        AppendPath(full, file);
        FILETIME t;
        if (!GetFileTimeByName(full, &t)) {
            chosen = full;
            break;
        }
        if (CompareFileTime(&t, &oldest) < 0) {
            oldest = t;
            chosen = full;
        }
    }
    // The file is moved, not copied, so after success its path is free for the new version.
    return MoveFileExA(path, chosen.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

int HasCrLfLineEnds(const char* path, int defaultAnswer) {
    TQSRFStream in(TQSRFStream::kRead | TQSRFStream::kShareRead, path);
    if (in.GetError()) return 0;
    // The file is looked through in large blocks, from one LF to the next.
    std::vector<char> block(1 << 16);
    bool sawLf = false;
    // prev carries the last byte of the previous block, so a CR that ends one block still pairs
    // with an LF that starts the next. It starts at 0, so an LF as the file's first byte gives 0.
    char prev = 0;
    for (;;) {
        const DWORD n = in.ReadBlock(block.data(), static_cast<DWORD>(block.size()));
        if (n == 0) break;
        const char* start = block.data();
        const char* end = start + n;
        for (const char* lf = start;
             (lf = static_cast<const char*>(std::memchr(lf, 10, end - lf))) != nullptr; ++lf) {
            if ((lf == start ? prev : lf[-1]) != 13) return 0;
            sawLf = true;
        }
        prev = end[-1];
    }
    return sawLf ? 1 : defaultAnswer;
}

bool RepairCrLfCopy(const char* source, const char* target) {
    TQSRBFStream in(TQSRFStream::kRead | TQSRFStream::kShareRead, source, 30000);
    if (in.GetError()) return false;
    TQSRBFStream out(TQSRFStream::kWrite, target, 30000);
    if (out.GetError()) return false;
    // A CR is held back until the next byte shows whether it starts a CR LF pair. For example,
    // "a\r\r\nb" becomes "a\r\nb": the first CR is written when the second arrives, and the second
    // is dropped when the LF comes.
    bool pendingCr = false;
    for (;;) {
        BYTE b = in.Get();
        // The loop ends at the first read that sets the stream's error; what was already written
        // stays in the target.
        if (in.GetError()) break;
        if (pendingCr) {
            pendingCr = false;
            if (b == 10) {
                out.Put(10);
                continue;
            }
            out.Put(13);
        } else if (b == 10) {
            // An LF without its CR makes the copy fail at once.
            return false;
        }
        if (b == 13) {
            pendingCr = true;
        } else {
            out.Put(b);
        }
    }
    // A CR that ends the file has no byte after it and is written as it is.
    if (pendingCr) out.Put(13);
    out.Close();
    // Success is judged after Close, so an error Close reports also fails the copy.
    return out.GetError() == 0;
}

// The buffer holds an empty string when the folder cannot be read or does not fit, and the
// destructor takes that as nothing to restore.
TSavedCurrentDir::TSavedCurrentDir() : folder_(new char[MAX_PATH]) {
    DWORD n = GetCurrentDirectoryA(MAX_PATH, folder_);
    if (n == 0 || n >= MAX_PATH) folder_[0] = 0;
}

TSavedCurrentDir::~TSavedCurrentDir() {
    if (folder_[0]) SetCurrentDirectoryA(folder_);
    delete[] folder_;
}

TQSBusyCursor::TQSBusyCursor(bool on) {
    Set(on);
}

TQSBusyCursor::~TQSBusyCursor() {
    Set(false);
}

// A call with the current state does nothing. So saved_ is never overwritten by a second wait
// cursor, and the destructor's Set(false) restores the cursor only when the wait cursor is
// showing.
void TQSBusyCursor::Set(bool on) {
    if (on == on_) return;
    if (on) {
        saved_ = qsm::ShowWaitCursor();
    } else {
        qsm::RestoreCursor(saved_);
    }
    on_ = on;
}
