/*
 * Keeps copies of delivered files in one folder per process under the temporary folder. MakeFolder
 * creates that folder on the first Keep, after first removing the folders of processes that no
 * longer run, and holds an exclusive flock on the folder's lock file for the object's lifetime.
 * Keep puts each copy in its own numbered subfolder, so two copies with the same name never clash,
 * and Remove deletes a copy together with its subfolder. The destructor removes the whole folder
 * before it releases the lock.
 */
#include "plugin/delivered_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/kernel/files.h"

namespace {

constexpr char kPrefix[] = "qsm-plugin-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// The lock of a running process's folder; made under another name and renamed once locked, so that a folder
// never shows a lock that nobody holds while its process runs.
constexpr char kLock[] = ".lock";
constexpr char kNewLock[] = ".lock-new";
constexpr size_t kLongestName = 255;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Loops over short writes and retries after EINTR; a zero-byte write counts as failure so the loop
// cannot spin forever.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of `from` into the new file `to`, made as any new file is (its mode from the umask).
bool CopyAsNewFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the open fail if `to` already exists, so an existing file is never overwritten.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0) ok = false;
    // On any failure the partial copy is deleted, so no truncated file is left behind.
    if (!ok) unlink(to.c_str());
    return ok;
}

}  // namespace

namespace qsm {

TDeliveredCopies::TDeliveredCopies(std::string tempFolder) : Temp(std::move(tempFolder)) {}

TDeliveredCopies::~TDeliveredCopies() {
    if (!Folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    if (LockFd >= 0) close(LockFd);
}

std::string TDeliveredCopies::NameOfUrl(const char* url) {
    if (url == nullptr) return {};
    std::string part = url;
    part = part.substr(0, part.find_first_of("?#"));
    part = part.substr(part.find_last_of('/') + 1);
    std::string name;
    for (size_t i = 0; i < part.size(); ++i) {
        // A '%' needs two more characters after it; otherwise, as with a trailing "%4" or with
        // "%zz", it is kept literally.
        const int hi = part[i] == '%' && i + 2 < part.size() ? HexValue(part[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(part[i + 2]) : -1;
        if (lo >= 0) {
            name.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            name.push_back(part[i]);
        }
    }
    // A '/' from "%2F" or a NUL from "%00", along with "." and "..", is refused, so the name
    // cannot leave its subfolder.
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestName ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return {};
    return name;
}

std::string TDeliveredCopies::Keep(const char* file, const char* url) {
    if (file == nullptr || *file == '\0' || !MakeFolder()) return {};
    std::string name = NameOfUrl(url);
    if (name.empty()) name = std::filesystem::path(file).filename().string();
    if (name.empty()) return {};
    // The pre-increment numbers subfolders from 1: the first copy goes in Folder/1 and the second
    // in Folder/2.
    const std::string folder = Folder + "/" + std::to_string(++Copies);
    if (mkdir(folder.c_str(), 0700) != 0) return {};
    const std::string copy = folder + "/" + name;
    if (!CopyAsNewFile(file, copy)) {
        // Removes the empty subfolder made for a copy that failed.
        rmdir(folder.c_str());
        return {};
    }
    return copy;
}

void TDeliveredCopies::Remove(const std::string& copy) {
    // Ignores any path not under Folder/.
    if (Folder.empty() || copy.compare(0, Folder.size() + 1, Folder + "/") != 0) return;
    unlink(copy.c_str());
    const size_t slash = copy.find_last_of('/');
    // For Folder/3/a.qsm, the slash lies past Folder, so Folder/3 is removed; rmdir leaves a
    // subfolder that is not empty.
    if (slash > Folder.size()) rmdir(copy.substr(0, slash).c_str());
}

bool TDeliveredCopies::MakeFolder() {
    if (!Folder.empty()) return true;
    if (Temp.empty()) {
        char temp[MAX_PATH];
        if (GetTempPathA(sizeof temp, temp) == 0) return false;
        Temp = temp;
    }
    // Trims trailing slashes but keeps a lone "/".
    while (Temp.size() > 1 && Temp.back() == '/')
        Temp.pop_back();
    // Runs before this process's folder exists, so that folder can never be among the ones swept.
    RemoveStaleFolders();
    std::string pattern = Temp + "/" + kPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    const std::string newLock = pattern + "/" + kNewLock;
    const int fd = open(newLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // On any failure Folder stays empty, so the next Keep tries again from the start.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        rename(newLock.c_str(), (pattern + "/" + kLock).c_str()) != 0) {
        if (fd >= 0) close(fd);
        std::error_code ec;
        std::filesystem::remove_all(pattern, ec);
        return false;
    }
    LockFd = fd;
    Folder = pattern;
    return true;
}

void TDeliveredCopies::RemoveStaleFolders() const {
    DIR* dir = opendir(Temp.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* e = readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        // The length check matches the six characters that mkdtemp puts in place of "XXXXXX".
        if (length == kPrefixLength + 6 && std::strncmp(e->d_name, kPrefix, kPrefixLength) == 0)
            found.push_back(Temp + "/" + e->d_name);
    }
    closedir(dir);
    for (const std::string& folder : found) {
        struct stat st {};
        // lstat does not follow symlinks; only directories owned by the effective user are
        // considered.
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        const int fd = open((folder + "/" + kLock).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Taken only when no process holds it: the folder's process no longer runs.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        close(fd);
    }
}

}  // namespace qsm
