/*
 * Provides Win32-style ANSI file functions on top of POSIX calls. Open files and directory
 * searches become kernel objects that are registered with qsm::RegisterKernelObject and later
 * looked up by handle. Failures turn errno into a Win32 code through ErrorFromErrno and
 * SetLastError. Times move between timespec and FILETIME, which counts 100-ns ticks since 1601.
 * Copies and moves across file systems first write a temporary file beside the target through
 * CopyBeside, then rename or link it into place. A mutex-guarded list lets callers register
 * partial files and later remove them all at once.
 */
#include "platform/kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/system.h"
#include "platform/kernel/text.h"

namespace {

// Owns one descriptor and closes it when the kernel object is destroyed, so the handle's lifetime
// bounds the descriptor; a negative descriptor is never closed.
class FileObject : public qsm::KernelObject {
public:
    explicit FileObject(int fd) : fd_(fd) {}
    ~FileObject() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Holds every match that FindFirstFileA collects up front; next is the index of the entry that
// FindNextFileA hands out next.
class FindObject : public qsm::KernelObject {
public:
    std::vector<WIN32_FIND_DATAA> matches;
    size_t next = 0;
};

// 369 years with 89 leap days make 134774 days, and 134774 × 86400 gives this value.
constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970

// Any errno not listed becomes ERROR_INVALID_FUNCTION; EISDIR is reported as access denied, as
// Win32 does for directories.
DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOSPC:
        case EIO:
            return ERROR_WRITE_FAULT;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno; it always returns FALSE so callers can write return Fail().
BOOL Fail() {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
}

// Returns -1 with ERROR_INVALID_HANDLE set when the handle does not resolve to a FileObject, so
// callers return FALSE without setting the error again.
int Fd(HANDLE h) {
    auto* f = qsm::LookupKernelObjectAs<FileObject>(h);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return f->fd();
}

// Joins the two 32-bit halves into one 64-bit tick count.
uint64_t ToTicks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Splits the count into low and high halves, in the field order of FILETIME.
FILETIME FromTicks(uint64_t t) {
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// Example: tv_sec 0 gives 11644473600 × 10^7 = 116444736000000000 ticks. Instants before 1601 are
// clamped to zero, and nanoseconds are cut down to whole 100-ns ticks.
FILETIME FromTimespec(const timespec& ts) {
    int64_t secs = static_cast<int64_t>(ts.tv_sec) + kEpochDifference;
    if (secs < 0) return FILETIME{0, 0};
    return FromTicks(static_cast<uint64_t>(secs) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec / 100));
}

// The inverse of FromTimespec: the remaining ticks times 100 become nanoseconds, so
// 116444736000000005 ticks give tv_sec 0 and tv_nsec 500.
timespec ToTimespec(const FILETIME& ft) {
    uint64_t t = ToTicks(ft);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / 10000000ULL) - kEpochDifference);
    ts.tv_nsec = static_cast<long>((t % 10000000ULL) * 100);  // NOLINT: the system's own field type
    return ts;
}

// Offset of local time from UTC, in seconds, at the given UTC second.
int64_t LocalOffsetAt(time_t utc) {
    tm local;
    // If the conversion fails, the offset is zero and the time is treated as UTC.
    if (!localtime_r(&utc, &local)) return 0;
    return local.tm_gmtoff;
}

// The directory and read-only attributes come from the mode, and NORMAL is used only when neither
// applies. A directory always reports size zero.
void FillFindData(const std::string& path, const char* name, const struct stat& st, WIN32_FIND_DATAA& fd) {
    std::memset(&fd, 0, sizeof(fd));
    (void)path;
    fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) fd.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (fd.dwFileAttributes == 0) fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // st_ctim is the last status change time; it serves here as the creation time.
    fd.ftCreationTime = FromTimespec(st.st_ctim);
    fd.ftLastAccessTime = FromTimespec(st.st_atim);
    fd.ftLastWriteTime = FromTimespec(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    // The bound leaves one byte for the terminator, so a long name is truncated rather than
    // overflowing cFileName.
    size_t n = strnlen(name, sizeof fd.cFileName - 1);
    std::memcpy(fd.cFileName, name, n);
    fd.cFileName[n] = 0;
}

// "*" and "?" pattern matching without regard to case.
bool Matches(const char* pattern, const char* name) {
    // The match backtracks: starP and starN remember the last '*' and the name position where it
    // began. On a mismatch the star takes one more character and matching resumes after it.
    // Example: "*.t?t" against "a.txt" first fails at 'a', retries from ".txt" and succeeds, with
    // '?' taking 'x'. A '?' always takes exactly one character.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = pattern++;
            starN = name;
        } else if (*pattern == '?' || (*pattern && qsm::ToLower1252(static_cast<BYTE>(*pattern)) ==
                                                       qsm::ToLower1252(static_cast<BYTE>(*name)))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Copies through a 64 KiB buffer until read returns 0. The inner loop finishes short writes, and
// EINTR is retried. On a false result, errno is left from the call that failed.
bool CopyContents(int in, int out) {
    std::vector<char> buf(65536);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Copies a file into a new temporary file beside the target and returns its path (empty on failure).
std::string CopyBeside(const std::string& src, const std::string& dst, struct stat& st) {
    // Only a plain file is copied; opening a pipe does not wait for its writer.
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // On failure, errno is the one set by open.
    if (in < 0) return std::string();
    // st is filled from the opened descriptor, not from the path, so the mode and times applied
    // later belong to the file that was actually read.
    const bool known = fstat(in, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // A directory gives EISDIR and any other non-regular file gives EINVAL, which callers map
        // to access denied or invalid function.
        int e = !known ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(in);
        errno = e;
        return std::string();
    }
    // mkstemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated
    // buffer; the new file is created next to dst, on the same file system.
    std::string tmp = dst + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    int out = mkstemp(name.data());
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return std::string();
    }
    bool ok = CopyContents(in, out);
    // errno is saved before close can change it.
    int e = errno;
    ::close(in);
    if (ok) {
        // The copy takes the source's permission bits and access and modification times; only the
        // fsync result decides success.
        fchmod(out, st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        ok = ::fsync(out) == 0;
        e = errno;
    }
    // A close failure counts only when everything before it succeeded, so the first error is the
    // one reported.
    if (::close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    // On any failure the temporary file is unlinked, so nothing is left beside the target.
    if (!ok) {
        ::unlink(name.data());
        errno = e;
        return std::string();
    }
    return std::string(name.data());
}

// Compares device and inode, so two different paths to one file compare equal; if either stat
// fails, the result is false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A path as the file functions take it: as Linux has it (a null one is empty).
std::string RawPath(const char* path) {
    // Unlike NativePath, backslashes are kept as they are.
    return path ? path : "";
}

// Follows the Win32 buffer rule. A null or too small buffer returns the size needed, including the
// terminator. On success it returns the length without it. Example: "/tmp/" with n 5 returns 6 and
// writes nothing, and with n 6 it copies 6 bytes and returns 5.
DWORD CopyOut(const std::string& s, DWORD n, LPSTR buf) {
    if (!buf || s.size() + 1 > n) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

}  // namespace

namespace qsm {

// Turns every backslash into a slash; a null path becomes empty.
std::string NativePath(const char* path) {
    std::string p(path ? path : "");
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Unlike Fd, this leaves the last error untouched.
int FileDescriptorOf(HANDLE file) {
    auto* f = LookupKernelObjectAs<FileObject>(file);
    return f ? f->fd() : -1;
}

namespace {

// Paths of files that are still being written, guarded by the mutex.
struct PartialFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
};

PartialFiles& Partial() {
    static PartialFiles* partial = new PartialFiles;  // read by a thread that may outlive static destruction
    return *partial;
}

}  // namespace

// Duplicates are kept, so each add needs its own ForgetPartialFile.
void AddPartialFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(Partial().mutex);
    Partial().paths.push_back(path);
}

void ForgetPartialFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(Partial().mutex);
    auto& paths = Partial().paths;
    // Only the first equal entry is removed.
    if (auto it = std::find(paths.begin(), paths.end(), path); it != paths.end()) paths.erase(it);
}

// Returns how many unlinks succeeded. The list is cleared either way, so a path that could not be
// removed is not tried again.
int RemovePartialFiles() {
    std::lock_guard<std::mutex> lock(Partial().mutex);
    int removed = 0;
    for (const std::string& path : Partial().paths)
        removed += ::unlink(path.c_str()) == 0 ? 1 : 0;
    Partial().paths.clear();
    return removed;
}

// Creates an empty hidden sibling named folder + "." + name + "." + 8 hex digits, for example
// "/data/.out.bin.1a2b3c4d" for "/data/out.bin", and returns its path, or an empty string on
// failure. The created file stays on disk and belongs to the caller.
std::string MakeFileBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name stays within the system's limit with the part added.
    if (name.size() > 200) name.resize(200);
    // One generator is shared by all callers, and the mutex serializes access to it because
    // mt19937_64 is not thread-safe.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t n;
        {
            std::lock_guard<std::mutex> lock(mutex);
            n = random();
        }
        char tail[24];
        // Only the low 32 bits are used, which always gives 8 hex digits; with a 200-byte name
        // that is 210 bytes.
        std::snprintf(tail, sizeof tail, ".%08llx", static_cast<unsigned long long>(n & 0xFFFFFFFFull));
        std::string candidate = folder + "." + name + tail;
        // Created as any new file of the user is (the mode that the umask leaves), never over another one.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Any error other than a name collision stops at once; after 100 collisions the result is
        // empty.
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace qsm

// The share mode, flags and template are ignored.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD access, DWORD /*share*/, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD /*flags*/, HANDLE) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool rd = (access & GENERIC_READ) != 0;
    bool wr = (access & GENERIC_WRITE) != 0;
    // Access with neither read nor write opens the file read-only.
    flags |= (rd && wr) ? O_RDWR : (wr ? O_WRONLY : O_RDONLY);
    // Each Win32 creation mode maps onto O_CREAT, O_EXCL and O_TRUNC; any other value fails with
    // ERROR_INVALID_PARAMETER before anything is opened.
    switch (creation) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    std::string path = RawPath(lpFileName);
    struct stat st {};
    // A directory is refused before open, since a read-only open of a directory would succeed.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A file name of the system names a file on a disk: what is read is a plain file, never a pipe, a
    // device or a socket, which could deliver without end or wait for a writer. The open itself never
    // waits (a pipe with no writer would hold it), and the file is then read and written as usual.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        // EEXIST only comes from CREATE_NEW and is reported as ERROR_FILE_EXISTS, as Win32 does.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The regular-file check applies only when read access is asked for; a write-only handle to
    // another kind of file is kept.
    if (rd && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK is cleared again, so later reads and writes block as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // The last error is cleared on success.
    SetLastError(ERROR_SUCCESS);
    return qsm::RegisterKernelObject(new FileObject(fd));
}

// Loops until n bytes are read or end of file is reached, so a short count means end of file.
// EINTR is retried, and on an error *lpRead holds the bytes read so far.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPVOID) {
    if (lpRead) *lpRead = 0;
    int fd = Fd(hFile);
    if (fd < 0) return FALSE;
    DWORD total = 0;
    while (total < n) {
        ssize_t r = ::read(fd, static_cast<char*>(lpBuffer) + total, n - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (lpRead) *lpRead = total;
            return Fail();
        }
        if (r == 0) break;
        total += static_cast<DWORD>(r);
    }
    if (lpRead) *lpRead = total;
    return TRUE;
}

// Loops over partial writes until all n bytes are written; on an error *lpWritten holds the bytes
// written before it.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPVOID) {
    if (lpWritten) *lpWritten = 0;
    int fd = Fd(hFile);
    if (fd < 0) return FALSE;
    DWORD total = 0;
    while (total < n) {
        ssize_t w = ::write(fd, static_cast<const char*>(lpBuffer) + total, n - total);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (lpWritten) *lpWritten = total;
            return Fail();
        }
        total += static_cast<DWORD>(w);
    }
    if (lpWritten) *lpWritten = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistance, LONG* lpDistanceHigh, DWORD method) {
    int fd = Fd(hFile);
    if (fd < 0) return INVALID_SET_FILE_POINTER;
    // With a high part, the distance is high << 32 | low, so high 1 and low 0 mean 4 GiB. Without
    // it, lDistance is sign-extended, so a negative value moves backward.
    int64_t dist =
        lpDistanceHigh
            ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(*lpDistanceHigh)) << 32) |
                                   static_cast<DWORD>(lDistance))
            : static_cast<int64_t>(lDistance);
    // Any method other than FILE_CURRENT or FILE_END is treated as FILE_BEGIN.
    int whence = method == FILE_CURRENT ? SEEK_CUR : (method == FILE_END ? SEEK_END : SEEK_SET);
    off_t r = ::lseek(fd, static_cast<off_t>(dist), whence);
    if (r < 0) {
        Fail();
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceHigh) *lpDistanceHigh = static_cast<LONG>(static_cast<uint64_t>(r) >> 32);
    // The low half can itself equal INVALID_SET_FILE_POINTER, so success clears the last error to
    // tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(r) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpHigh) {
    int fd = Fd(hFile);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // When the handle is bad, Fd has already set the error.
        if (fd >= 0) Fail();
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (lpHigh) *lpHigh = static_cast<DWORD>(size >> 32);
    // As in SetFilePointer, the cleared error tells a real size with low half 0xFFFFFFFF apart
    // from failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE hFile) {
    int fd = Fd(hFile);
    if (fd < 0) return FALSE;
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    // Cuts or extends the file to the current position; ftruncate fills any extension with zeros.
    if (pos < 0 || ::ftruncate(fd, pos) != 0) return Fail();
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    int fd = Fd(hFile);
    if (fd < 0) return FALSE;
    return ::fsync(fd) == 0 ? TRUE : Fail();
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME c, LPFILETIME a, LPFILETIME w) {
    int fd = Fd(hFile);
    struct stat st;
    if (fd < 0) return FALSE;
    if (::fstat(fd, &st) != 0) return Fail();
    if (c) *c = FromTimespec(st.st_ctim);
    if (a) *a = FromTimespec(st.st_atim);
    if (w) *w = FromTimespec(st.st_mtim);
    return TRUE;
}

// The creation time is ignored. UTIME_OMIT leaves the access or write time unchanged when its
// pointer is null.
BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* a, const FILETIME* w) {
    int fd = Fd(hFile);
    if (fd < 0) return FALSE;
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (a) times[0] = ToTimespec(*a);
    if (w) times[1] = ToTimespec(*w);
    return ::futimens(fd, times) == 0 ? TRUE : Fail();
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
    timespec ts;
    // CLOCK_REALTIME gives wall-clock time since 1970, which FromTimespec moves to 1601.
    clock_gettime(CLOCK_REALTIME, &ts);
    *ft = FromTimespec(ts);
}

BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) return FALSE;
    time_t utc = ToTimespec(*in).tv_sec;
    // The offset is taken at that UTC instant, so daylight saving follows the date. For UTC+2,
    // 7200 × 10^7 ticks are added. A result below zero is clamped.
    int64_t ticks = static_cast<int64_t>(ToTicks(*in)) + LocalOffsetAt(utc) * 10000000LL;
    *out = FromTicks(static_cast<uint64_t>(ticks < 0 ? 0 : ticks));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) return FALSE;
    // The local wall-clock second taken apart as if it were UTC, then put together in local time.
    time_t wall = ToTimespec(*in).tv_sec;
    tm parts;
    if (!gmtime_r(&wall, &parts)) return FALSE;
    // -1 lets mktime decide whether daylight saving applies. Example: local 12:00 in UTC+2 gives
    // UTC 10:00 from mktime, so offset is 7200 seconds and that many ticks are subtracted.
    parts.tm_isdst = -1;
    time_t utc = mktime(&parts);
    int64_t offset = static_cast<int64_t>(wall) - static_cast<int64_t>(utc);
    int64_t ticks = static_cast<int64_t>(ToTicks(*in)) - offset * 10000000LL;
    *out = FromTicks(static_cast<uint64_t>(ticks < 0 ? 0 : ticks));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* date, WORD* time) {
    if (!ft || !date || !time) return FALSE;
    time_t secs = ToTimespec(*ft).tv_sec;
    tm p;
    // The fields come from the UTC breakdown, so no local offset is applied.
    if (!gmtime_r(&secs, &p)) return FALSE;
    int year = p.tm_year + 1900;
    // The year sits in 7 bits counted from 1980, which allows 1980 to 2107.
    if (year < 1980 || year > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *date = static_cast<WORD>(((year - 1980) << 9) | ((p.tm_mon + 1) << 5) | p.tm_mday);
    *time = static_cast<WORD>((p.tm_hour << 11) | (p.tm_min << 5) | (p.tm_sec / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD date, WORD time, LPFILETIME ft) {
    if (!ft) return FALSE;
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    int year = (date >> 9) + 1980;
    int sec = (time & 0x1F) * 2;
    int min = (time >> 5) & 0x3F;
    int hour = time >> 11;
    // Month 0 or 13 to 15, hour 24 to 31, minute 60 to 63 and a seconds field of 30 or 31 (60 or
    // 62 seconds) are rejected.
    if (day < 1 || month < 1 || month > 12 || hour > 23 || min > 59 || sec > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm p{};
    p.tm_year = year - 1900;
    p.tm_mon = month - 1;
    p.tm_mday = day;
    p.tm_hour = hour;
    p.tm_min = min;
    p.tm_sec = sec;
    time_t secs = timegm(&p);
    *ft = FromTimespec(timespec{secs, 0});
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    uint64_t x = ToTicks(*a), y = ToTicks(*b);
    // Returns -1, 0 or 1 by comparing the tick counts.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Uses the same attribute rules as FillFindData, and stat follows symbolic links.
DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!lpFileName) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(RawPath(lpFileName).c_str(), &st) != 0) {
        Fail();
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA data) {
    if (!lpFileName || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = RawPath(lpFileName);
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in '/' leaves no pattern and reports ERROR_FILE_NOT_FOUND.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new FindObject();
    // "." and ".." are kept when the pattern matches them. An entry whose stat fails is skipped.
    while (dirent* e = ::readdir(d)) {
        if (!Matches(pattern.c_str(), e->d_name)) continue;
        struct stat st;
        std::string full = dir + "/" + e->d_name;
        if (::stat(full.c_str(), &st) != 0) continue;
        WIN32_FIND_DATAA fd;
        FillFindData(full, e->d_name, st, fd);
        find->matches.push_back(fd);
    }
    ::closedir(d);
    // An exact match comes first, the rest by name.
    std::sort(find->matches.begin(), find->matches.end(),
              [&](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
                  bool ea = pattern == a.cFileName, eb = pattern == b.cFileName;
                  if (ea != eb) return ea;
                  int c = qsm::CompareNoCase(a.cFileName, b.cFileName);
                  // Ties in the case-insensitive order are broken by bytes, so the order is total.
                  return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
              });
    // With no matches the object is deleted directly and never registered.
    if (find->matches.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->matches[0];
    // Entry 0 is returned here, so FindNextFileA starts at 1.
    find->next = 1;
    return qsm::RegisterKernelObject(find);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
    auto* find = qsm::LookupKernelObjectAs<FindObject>(h);
    if (!find || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After the last entry every call reports ERROR_NO_MORE_FILES.
    if (find->next >= find->matches.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->matches[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE h) {
    // Checking the type keeps FindClose from closing a file handle; CloseHandle then releases the
    // FindObject.
    if (!qsm::LookupKernelObjectAs<FindObject>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) return FALSE;
    // The 0777 mode is reduced by the umask. A null path returns FALSE without setting an error.
    return ::mkdir(RawPath(path).c_str(), 0777) == 0 ? TRUE : Fail();
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (!path) return FALSE;
    return ::rmdir(RawPath(path).c_str()) == 0 ? TRUE : Fail();
}

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return FALSE;
    std::string p = RawPath(path);
    struct stat st;
    // lstat lets a symbolic link to a directory be unlinked itself, while a real directory is
    // refused with access denied.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::unlink(p.c_str()) == 0 ? TRUE : Fail();
}

BOOL CopyFileA(LPCSTR src, LPCSTR dst, BOOL failIfExists) {
    if (!src || !dst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string s = RawPath(src), d = RawPath(dst);
    struct stat st;
    bool exists = ::stat(d.c_str(), &st) == 0;
    if (exists && failIfExists) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // Copying a file onto itself is refused before the target could be replaced.
    if (exists && SameFile(s, d)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // The copy is made beside the target and renamed over it, so that a failed copy leaves the old target.
    std::string tmp = CopyBeside(s, d, st);
    if (tmp.empty()) return Fail();
    // With failIfExists, link refuses a target that appeared after the earlier check (EEXIST
    // becomes ERROR_FILE_EXISTS), and the temporary name is then dropped. Otherwise rename
    // replaces the target in one step.
    if (failIfExists ? ::link(tmp.c_str(), d.c_str()) != 0 : ::rename(tmp.c_str(), d.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(e));
        return FALSE;
    }
    if (failIfExists) ::unlink(tmp.c_str());
    return TRUE;
}

BOOL MoveFileExA(LPCSTR src, LPCSTR dst, DWORD flags) {
    if (!src || !dst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string s = RawPath(src), d = RawPath(dst);
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat st;
    // lstat means a symbolic link is moved as a link, and a missing source fails here.
    if (::lstat(s.c_str(), &st) != 0) return Fail();
    if (!replace && ::lstat(d.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (replace) {
        if (::rename(s.c_str(), d.c_str()) == 0) return TRUE;
    } else {
        // RENAME_NOREPLACE checks and renames in one step, so a target created after the lstat
        // above still is not replaced.
        if (::renameat2(AT_FDCWD, s.c_str(), AT_FDCWD, d.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
        if (errno == EINVAL || errno == ENOSYS) {
            // File systems without the no-replace rename: a hard link cannot replace either.
            if (::link(s.c_str(), d.c_str()) == 0) return ::unlink(s.c_str()) == 0 ? TRUE : Fail();
        }
    }
    // errno is from the last call that failed; only EXDEV with MOVEFILE_COPY_ALLOWED goes on to
    // copy.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    // Across file systems: copy beside the target, then put it in place and remove the source.
    std::string tmp = CopyBeside(s, d, st);
    if (tmp.empty()) return Fail();
    int r = replace ? ::rename(tmp.c_str(), d.c_str()) : ::link(tmp.c_str(), d.c_str());
    if (r != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(e));
        return FALSE;
    }
    // The source is removed only once the target is in place.
    if (!replace) ::unlink(tmp.c_str());
    ::unlink(s.c_str());
    return TRUE;
}

BOOL MoveFileA(LPCSTR src, LPCSTR dst) {
    // Copying across file systems is allowed, and an existing target is never replaced.
    return MoveFileExA(src, dst, MOVEFILE_COPY_ALLOWED);
}

DWORD GetCurrentDirectoryA(DWORD n, LPSTR buf) {
    std::vector<char> cwd(4096);
    // A working directory longer than 4096 bytes fails here.
    if (!::getcwd(cwd.data(), cwd.size())) {
        Fail();
        return 0;
    }
    return CopyOut(std::string(cwd.data()), n, buf);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path) return FALSE;
    return ::chdir(RawPath(path).c_str()) == 0 ? TRUE : Fail();
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD n) {
    if (!longPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (::stat(RawPath(longPath).c_str(), &st) != 0) {
        Fail();
        return 0;
    }
    // No short names exist, so the long path is returned unchanged once stat confirms it exists.
    return CopyOut(std::string(longPath), n, shortPath);
}

DWORD GetTempPathA(DWORD n, LPSTR buf) {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; a slash is always appended, as Win32 returns it.
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return CopyOut(dir, n, buf);
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = RawPath(path);
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    // Only the first three characters of the prefix are used. Example: dir "/tmp/", prefix "abcd"
    // and number 0x1F give "/tmp/abc1F.tmp".
    std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%X", number & 0xFFFF);
        return dir + pre + hex + ".tmp";
    };
    auto finish = [&](const std::string& name, UINT number) -> UINT {
        // out must hold MAX_PATH bytes; a longer name fails with ERROR_INSUFFICIENT_BUFFER.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(out, name.c_str(), name.size() + 1);
        return number;
    };
    // With a given number, only the name is built and no file is created.
    if (unique != 0) return finish(nameFor(unique), unique & 0xFFFF);
    UINT start = static_cast<UINT>(getpid() ^ time(nullptr)) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        // Zero is never used, because a zero return means failure; for example start 0xFFFF with i
        // 1 wraps to 0 and becomes 1.
        UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        std::string name = nameFor(number);
        // O_EXCL claims the name at once, and the file is left on disk with mode 0600.
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return finish(name, number);
        }
        if (errno != EEXIST) {
            Fail();
            return 0;
        }
    }
    // All 65536 numbers were taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
