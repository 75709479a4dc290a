// Opening documents and starting programs through the launcher, shell verbs from the registry, and the
// special folders.
#include "platform/kernel/shell.h"
#include "platform/kernel/process_env.h"

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/kernel/files.h"
#include "platform/kernel/system.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry.h"

namespace {

// Reaps a started program whenever it ends, so that it never lingers as a zombie.
void ReapLater(pid_t pid) {
    // The detached thread holds only the pid and blocks in waitpid until the child ends, retrying
    // when a signal interrupts the wait.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts argv[0], looked up on PATH when it has no '/', with the environment from
// ProcessEnvironment and, when a directory is given, that directory as the child's working folder.
// Returns the child's pid, or -1 for an empty program name or a failed start. The caller must reap
// the pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& directory) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    // posix_spawnp reports a program that cannot be executed (missing, not executable) as an error.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), qsm::ProcessEnvironment());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs an opener (xdg-open, gio) and waits for its answer. An opener that has not ended after a while is
// running the program itself (some desktops open that way): that counts as opened.
bool RunOpener(const std::vector<std::string>& argv) {
    pid_t pid = Spawn(argv, std::string());
    if (pid < 0) return false;
    // A pidfd becomes readable when the process ends, which lets poll put a limit on the wait.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        // The wait lasts up to 5000 ms. A timeout or a poll error is taken as the opener having
        // handed over to a program, and the child is then reaped in the background.
        int ready = poll(&p, 1, 5000);
        close(fd);
        if (ready <= 0) {
            ReapLater(pid);
            return true;
        }
    }
    // This is reached when the opener ended in time, or when no pidfd could be had, in which case
    // the wait has no limit; only an exit code of 0 counts as opened.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopLauncher : public qsm::Launcher {
public:
    bool Open(const std::string& target) override {
        // gio is tried only when xdg-open cannot be started or reports failure.
        return RunOpener({"xdg-open", target}) || RunOpener({"gio", "open", target});
    }
    bool Run(const std::vector<std::string>& argv, const std::string& directory) override {
        // The program is not waited for, so success means only that it started.
        pid_t pid = Spawn(argv, directory);
        if (pid < 0) return false;
        ReapLater(pid);
        return true;
    }
};

// SetLauncher swaps this atomically; null selects the built-in DesktopLauncher.
std::atomic<qsm::Launcher*> g_launcher{nullptr};

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsProgram(const std::string& path) {
    return IsFile(path) && access(path.c_str(), X_OK) == 0;
}

// A program named without a folder is looked for on PATH.
bool NamesProgram(const std::string& file) {
    if (file.find('/') != std::string::npos) return IsProgram(file);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The <= also visits the piece after the last ':', so /bin:/usr/bin tries /bin and then
    // /usr/bin. Empty pieces are skipped, so with PATH unset nothing is found.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && IsProgram(dir + "/" + file)) return true;
        start = end + 1;
    }
    return false;
}

std::string ReadString(HKEY root, const std::string& key) {
    HKEY k = nullptr;
    // Reads the key's default value; any failure or a type other than a string gives an empty
    // string.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string();
    char buf[2048] = {};
    // One byte less than the buffer is offered, so a value without a terminator still ends in a
    // zero; strnlen then drops any stored terminator.
    DWORD size = sizeof buf - 1, type = 0;
    std::string out;
    if (RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        out.assign(buf, strnlen(buf, size));
    RegCloseKey(k);
    return out;
}

std::string ClassesValue(const std::string& key) {
    std::string v = ReadString(HKEY_CURRENT_USER, "Software\\Classes\\" + key);
    // The user's classes win over the machine's, and an empty user value counts as missing.
    return v.empty() ? ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + key) : v;
}

std::string Extension(const std::string& file) {
    size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    // A dot in a folder name does not count, so dir.d/file has no extension, while a.txt gives
    // .txt with its dot, the form ClassesValue looks up.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return file.substr(dot);
}

// The arguments of a registered command with the file and the parameters put in.
std::vector<std::string> Expand(const std::string& command, const std::string& file,
                                const std::string& params) {
    std::vector<std::string> out;
    bool placed = false;
    for (std::string token : qsm::SplitCommandLine(command)) {
        // %* stands for all the parameters, each split into its own argument.
        if (token == "%*") {
            for (const std::string& p : qsm::SplitCommandLine(params))
                out.push_back(p);
            continue;
        }
        for (const char* mark : {"%1", "%L", "%l"}) {
            size_t at;
            while ((at = token.find(mark)) != std::string::npos) {
                // Every %1, %L or %l in a token becomes the file, even inside a longer token:
                // -f=%1 with /a.txt gives -f=/a.txt.
                token.replace(at, 2, file);
                placed = true;
            }
        }
        out.push_back(token);
    }
    // A command with no mark still gets the file as its last argument, so viewer with /a.txt gives
    // viewer and /a.txt.
    if (!placed && !file.empty()) out.push_back(file);
    return out;
}

// The programs that stand for a Windows program of the same task on a Linux desktop, in the order they are
// tried: the volume control is the sound server's mixer, else the desktop's own.
const std::vector<std::vector<std::string>>* StandIns(const std::string& file) {
    static const std::vector<std::vector<std::string>> mixers = {
        {"pavucontrol"},         {"pavucontrol-qt"}, {"gnome-control-center", "sound"},
        {"mate-volume-control"}, {"xfce4-mixer"},    {"kmix"},
    };
    size_t slash = file.find_last_of("/\\");
    // Both separators count, so a Windows path such as C:\Windows\sndvol.exe also matches.
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    for (const char* volume : {"sndvol.exe", "sndvol32.exe"})
        if (qsm::CompareNoCase(name.c_str(), volume) == 0) return &mixers;
    return nullptr;
}

int Execute(const SHELLEXECUTEINFOA& info) {
    const std::string verb = info.lpVerb && *info.lpVerb ? info.lpVerb : "open";
    const std::string file = info.lpFile ? info.lpFile : "";
    const std::string params = info.lpParameters ? info.lpParameters : "";
    const std::string directory = info.lpDirectory ? qsm::NativePath(info.lpDirectory) : std::string();
    const bool isOpen = qsm::CompareNoCase(verb.c_str(), "open") == 0;
    if (file.empty()) return SE_ERR_FNF;
    std::string fileClass;
    // A class given in lpClass under SEE_MASK_CLASSNAME takes the place of the one registered for
    // the extension.
    if ((info.fMask & SEE_MASK_CLASSNAME) && info.lpClass)
        fileClass = info.lpClass;
    else if (!Extension(file).empty())
        fileClass = ClassesValue(Extension(file));
    std::string command = fileClass.empty() ? std::string() : qsm::ShellVerbCommand(fileClass, verb);
    qsm::Launcher& launcher = qsm::GetLauncher();
    // The file is the system's path (or an address) and goes on as it is.
    const std::string& native = file;
    // A registered command is used for any verb, and its failure to start is reported as not
    // found; 42 is above 32, the line ShellExecuteExA draws for success.
    if (!command.empty()) return launcher.Run(Expand(command, native, params), directory) ? 42 : SE_ERR_FNF;
    // Without a registered command, only the open verb has a fallback.
    if (!isOpen) return SE_ERR_NOASSOC;
    // A volume control name runs the first mixer in the list that starts.
    if (const auto* standIns = StandIns(file)) {
        for (const std::vector<std::string>& argv : *standIns)
            if (launcher.Run(argv, directory)) return 42;
        return SE_ERR_FNF;
    }
    // A runnable program, named by path or found on PATH, is started directly with the parameters
    // split like a command line. Anything else, such as a document or an address, goes to the
    // launcher's Open, where the parameters and the folder play no part.
    if (NamesProgram(native)) {
        std::vector<std::string> argv{native};
        for (const std::string& p : qsm::SplitCommandLine(params))
            argv.push_back(p);
        return launcher.Run(argv, directory) ? 42 : SE_ERR_FNF;
    }
    return launcher.Open(native) ? 42 : SE_ERR_FNF;
}

}  // namespace

qsm::Launcher* qsm::SetLauncher(Launcher* launcher) {
    // Returns the launcher set before, or null, so that a caller can put it back.
    return g_launcher.exchange(launcher);
}

qsm::Launcher& qsm::GetLauncher() {
    // Built on first use and kept for the life of the program; it is returned whenever no launcher
    // is set.
    static DesktopLauncher desktop;
    Launcher* l = g_launcher.load();
    return l ? *l : desktop;
}

std::vector<std::string> qsm::SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Quotes only group and are not kept. For example, a "b c" "" gives three arguments: a, b
        // c and an empty one, because a pair of quotes marks an argument even when it is empty.
        if (c == '"' && inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
            // Two double quotes within quotes stand for one.
            current += c;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(current);
    return out;
}

std::string qsm::ShellVerbCommand(const std::string& fileClass, const std::string& verb) {
    if (fileClass.empty() || verb.empty()) return std::string();
    // For example, the class txtfile with the verb open reads
    // Software\Classes\txtfile\shell\open\command.
    return ClassesValue(fileClass + "\\shell\\" + verb + "\\command");
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* pExecInfo) {
    if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int result = Execute(*pExecInfo);
    // hInstApp carries the result code, not a module handle.
    pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
    if (result > 32) return TRUE;
    // Every failure, a missing association included, sets ERROR_FILE_NOT_FOUND; the exact reason
    // is only in hInstApp.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd;
    info.lpVerb = lpOperation;
    info.lpFile = lpFile;
    info.lpParameters = lpParameters;
    info.lpDirectory = lpDirectory;
    info.nShow = nShowCmd;
    ShellExecuteExA(&info);
    return info.hInstApp;
}

// Returns 33 on success and ERROR_FILE_NOT_FOUND otherwise, and does not wait for the program.
UINT WinExec(LPCSTR lpCmdLine, UINT) {
    std::string line = lpCmdLine ? lpCmdLine : "";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return ERROR_FILE_NOT_FOUND;
    line = line.substr(start);
    std::vector<std::string> argv = qsm::SplitCommandLine(line);
    if (line[0] != '"') {
        // An unquoted program path may hold blanks: the shortest start of the line that names a file wins.
        for (size_t end = line.find(' '); end != std::string::npos; end = line.find(' ', end + 1)) {
            std::string candidate = qsm::NativePath(line.substr(0, end).c_str());
            if (IsFile(candidate)) {
                argv = qsm::SplitCommandLine(line.substr(end + 1));
                argv.insert(argv.begin(), candidate);
                break;
            }
        }
    }
    if (argv.empty()) return ERROR_FILE_NOT_FOUND;
    // Backslashes in the program path become '/' before the program is started.
    argv[0] = qsm::NativePath(argv[0].c_str());
    return qsm::GetLauncher().Run(argv, std::string()) ? 33 : ERROR_FILE_NOT_FOUND;
}

// ---- special folders ----

// An item is the path's bytes with their terminator.
struct ITEMIDLIST {};

namespace {

class ShellAllocator : public IMalloc {
public:
    // A request for zero bytes still gets a real block, which Free accepts.
    void* Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
    void Free(void* block) override { std::free(block); }
    // The allocator is a single static object, so its counts are fixed and Release never frees it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

ShellAllocator g_allocator;

std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ConfigHome() {
    const char* c = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config.
    return c && *c == '/' ? c : Home() + "/.config";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::string DocumentsFolder() {
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // XDG_DOCUMENTS_DIR="$HOME/Docs" gives the home folder followed by /Docs; only a leading
        // $HOME is expanded.
        if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
        // A documents folder that is the home folder itself means "not set".
        if (!v.empty() && v[0] == '/' && v != Home() && v != Home() + "/") return v;
    }
    // Without a usable entry, ~/Documents is used when it exists, else the home folder.
    return IsFolder(Home() + "/Documents") ? Home() + "/Documents" : Home();
}

std::string DataHome() {
    const char* d = std::getenv("XDG_DATA_HOME");
    return d && *d == '/' ? d : Home() + "/.local/share";
}

}  // namespace

HRESULT SHGetMalloc(LPMALLOC* ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    *ppMalloc = &g_allocator;
    return S_OK;
}

LPITEMIDLIST ILCreateFromPathA(LPCSTR path) {
    // The item is a copy of the path with its terminator, taken from the shell allocator, so it is
    // released with the Free of the allocator from SHGetMalloc.
    if (!path) return nullptr;
    size_t n = std::strlen(path);
    void* item = g_allocator.Alloc(n + 1);
    if (item) std::memcpy(item, path, n + 1);
    return static_cast<LPITEMIDLIST>(item);
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    std::string path;
    // Only the documents folder and the local application data folder are known; any other id is
    // an invalid argument, and *ppidl stays null.
    if (csidl == CSIDL_PERSONAL)
        path = DocumentsFolder();
    else if (csidl == CSIDL_LOCAL_APPDATA)
        path = DataHome();
    else
        return E_INVALIDARG;
    *ppidl = ILCreateFromPathA(path.c_str());
    // E_FAIL comes only from a failed allocation.
    return *ppidl ? S_OK : E_FAIL;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
    if (!pidl || !pszPath) return FALSE;
    const char* path = reinterpret_cast<const char*>(pidl);
    size_t n = std::strlen(path);
    // A path that does not fit in MAX_PATH with its terminator fails and leaves an empty string,
    // so pszPath must hold MAX_PATH bytes.
    if (n >= MAX_PATH) {
        pszPath[0] = 0;
        return FALSE;
    }
    std::memcpy(pszPath, path, n + 1);
    return TRUE;
}
