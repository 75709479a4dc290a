// Printers, their DCs and the hand-over of finished jobs.
#include "platform/print/printers.h"
#include "platform/kernel/process_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/kernel/lazy_library.h"
#include "platform/kernel/text.h"

namespace qsm::print {
namespace {

// The CUPS library and the network and security libraries it pulls in are loaded for the first job that
// goes to a CUPS printer.
#define QSM_CUPS_FUNCTIONS(X) \
    X(cupsAddOption)          \
    X(cupsCancelJob2)         \
    X(cupsCreateJob)          \
    X(cupsEncryption)         \
    X(cupsFinishDocument)     \
    X(cupsFreeOptions)        \
    X(cupsServer)             \
    X(cupsSetPasswordCB2)     \
    X(cupsSetServer)          \
    X(cupsStartDocument)      \
    X(cupsWriteRequestData)   \
    X(httpClose)              \
    X(httpConnect2)           \
    X(ippPort)
// CupsApi::Get() answers null when the library cannot be loaded, which SubmitToCups counts as a
// failed job.
QSM_LAZY_LIBRARY(CupsApi, "libcups.so.2", QSM_CUPS_FUNCTIONS)

bool IsDirectory(const std::string& path) {
    struct stat st {};
    // An empty path is false without a stat call.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Splits text into lines, cutting trailing CR, spaces and tabs and dropping blank lines, so an
// empty result means output with nothing but blanks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Case-insensitive match against Papers(): "a4" gives DMPAPER_A4; 0 for a name not in the list.
short PaperByName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const PaperSize& p : Papers()) {
        std::string n = p.name;
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
        if (n == name) return p.id;
    }
    return 0;
}

// The paper of the system: $PAPERSIZE or /etc/papersize, else A4.
short SystemPaper() {
    std::string name;
    // An empty PAPERSIZE counts as unset and falls through to the file.
    if (const char* env = std::getenv("PAPERSIZE")) name = env;
    if (name.empty()) {
        std::ifstream f("/etc/papersize");
        std::getline(f, name);
    }
    // Only the first word counts; an unknown or missing name gives A4.
    short id = PaperByName(Words(name).empty() ? "" : Words(name)[0]);
    return id ? id : static_cast<short>(DMPAPER_A4);
}

// "PDF file" is always there and is never a CUPS destination: its entry needs no look at CUPS.
PrinterInfo PdfPrinter() {
    PrinterInfo pdf;
    pdf.name = kPdfPrinterName;
    pdf.isPdf = true;
    pdf.paper = SystemPaper();
    return pdf;
}

// The default choice (marked '*') of an option in `lpoptions -l` output.
std::string DefaultChoice(const std::vector<std::string>& lines, const char* option) {
    // A line matches only when the option name is followed by '/', ':' or the line's end, so
    // "PageSize" does not match "PageSizeX". Example: "PageSize/Media Size: Letter *A4 Legal"
    // gives "A4"; a lone "*" is skipped.
    size_t n = std::strlen(option);
    for (const std::string& line : lines) {
        if (line.compare(0, n, option) != 0 || (line.size() > n && line[n] != '/' && line[n] != ':'))
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        for (const std::string& w : Words(line.substr(colon + 1)))
            if (w.size() > 1 && w[0] == '*') return w.substr(1);
    }
    return {};
}

void CupsDetails(PrinterInfo& p) {
    std::string out;
    // Without lpoptions, or when it fails, the printer keeps the system paper and its default
    // resolution.
    if (RunProgram({"lpoptions", "-p", p.name, "-l"}, &out) != 0) return;
    std::vector<std::string> lines = Lines(out);
    if (short id = PaperByName(DefaultChoice(lines, "PageSize"))) p.paper = id;
    std::string res = DefaultChoice(lines, "Resolution");
    int dpi = std::atoi(res.c_str());  // "600dpi" or "600x600dpi"
    // Resolutions outside 72 to 2400 dpi keep the default, the same bounds MakePrinterDC puts on a
    // caller's print quality.
    if (dpi >= 72 && dpi <= 2400) p.dpi = dpi;
}

// Example: "Report.pdf", then "Report (2).pdf", "Report (3).pdf" and so on; at 9999 the last name
// tried is answered even if it exists.
std::string UniquePath(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name + ".pdf";
    for (int n = 2; Exists(path) && n < 10000; ++n)
        path = folder + "/" + name + " (" + std::to_string(n) + ").pdf";
    return path;
}

// Empty until SetCupsSubmitter sets it; an empty submitter sends jobs through SubmitToCups.
CupsSubmitter& Submitter() {
    static CupsSubmitter submitter;
    return submitter;
}

// Shared by the three hook lambdas, so it lives as long as the hooks do; outputPath fills title,
// and finished reads it.
struct Job {
    PrinterInfo printer;
    std::string output;  // the DC's output name
    int copies = 1;
    bool collate = false;
    std::string title;
};

// The factory behind CreateDCA and CreateICA for printers: null for another driver name or an
// unknown device.
HDC MakePrinterDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode, bool infoOnly) {
    (void)infoOnly;
    if (driver && *driver && strcasecmp(driver, kDriverName) != 0) return nullptr;
    PrinterInfo p;
    if (device && strcmp(device, kPdfPrinterName) == 0) {
        // Always there and never a CUPS destination: no need to ask CUPS (whether it is the default does
        // not matter to its DC).
        p = PdfPrinter();
    } else if (device && *device) {
        if (!FindPrinter(device, &p)) return nullptr;
    } else {
        // One look at the printers answers both which is the default and what it is.
        std::vector<PrinterInfo> list = ListPrinters();
        // ListPrinters always includes "PDF file", so the list is never empty and the index is in
        // range.
        p = list[DefaultPrinterIndex(list)];
    }
    DEVMODEA dm = DefaultDevMode(p);
    // A field of the caller's device mode is taken only when its dmFields bit is set and its value
    // is valid; otherwise the printer's default stays.
    if (const auto* in = static_cast<const DEVMODEA*>(devmode)) {
        if ((in->dmFields & DM_PAPERSIZE) && FindPaper(in->dmPaperSize)) dm.dmPaperSize = in->dmPaperSize;
        if ((in->dmFields & DM_ORIENTATION) &&
            (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
            dm.dmOrientation = in->dmOrientation;
        if ((in->dmFields & DM_COPIES) && in->dmCopies > 0) dm.dmCopies = in->dmCopies;
        if ((in->dmFields & DM_PRINTQUALITY) && in->dmPrintQuality >= 72 && in->dmPrintQuality <= 2400)
            dm.dmPrintQuality = in->dmPrintQuality;
        if (in->dmFields & DM_COLLATE) dm.dmCollate = in->dmCollate;
    }
    const PaperSize* paper = FindPaper(dm.dmPaperSize);
    double w = paper->widthPt, h = paper->heightPt;
    // Sizes are in points; landscape swaps them, so A4's 595.28 x 841.89 becomes 841.89 x 595.28.
    if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
    int dpi = dm.dmPrintQuality;
    HDC hdc = gdi::CreatePdfDC(nullptr, w, h, dpi);
    if (!hdc) return nullptr;
    int pw = GetDeviceCaps(hdc, PHYSICALWIDTH), ph = GetDeviceCaps(hdc, PHYSICALHEIGHT);
    // The printable area is inset by m device pixels on each side: 1/6 inch at 600 dpi gives m =
    // 100.
    int m = static_cast<int>(std::lround(p.marginInch * dpi));
    if (m > 0) gdi::SetPrinterArea(hdc, {m, m, pw - 2 * m, ph - 2 * m});

    auto job = std::make_shared<Job>();
    job->printer = p;
    job->output = output ? output : "";
    job->copies = dm.dmCopies;
    job->collate = dm.dmCollate == DMCOLLATE_TRUE;
    gdi::PrinterJobHooks hooks;
    // For "PDF file" the DOCINFO's output wins, then the dialog's file unless it is a folder, then
    // a new name in the documents folder, which DocumentsFolder takes from the output itself when
    // that is a folder.
    hooks.outputPath = [job](const DOCINFOA* info) -> std::string {
        job->title = info && info->lpszDocName ? info->lpszDocName : "";
        if (job->printer.isPdf) {
            if (info && info->lpszOutput && *info->lpszOutput) return info->lpszOutput;
            // The file the print dialog asked for, else a new one in a folder.
            if (!job->output.empty() && !IsDirectory(job->output)) return job->output;
            return UniquePath(DocumentsFolder(job->output), SafeFileName(info ? info->lpszDocName : nullptr));
        }
        const char* tmp = std::getenv("TMPDIR");
        // Other printers write a temporary file: mkstemps keeps the 4-byte ".pdf" suffix and makes
        // the file under a unique name, which the DC then writes; empty when no file could be
        // made.
        std::string path = std::string(tmp && IsDirectory(tmp) ? tmp : "/tmp") + "/qsm-print-XXXXXX.pdf";
        int fd = mkstemps(path.data(), 4);
        if (fd < 0) return {};
        close(fd);
        return path;
    };
    // A "PDF file" job is done once written; a CUPS job's temporary file is removed whether the
    // submission succeeded or not.
    hooks.finished = [job](const std::string& path) {
        if (job->printer.isPdf) return true;
        CupsJob j{job->printer.name, path, job->title.empty() ? "Untitled" : job->title, job->copies,
                  job->copies > 1 && job->collate};
        bool ok = Submitter() ? Submitter()(j) : SubmitToCups(j);
        std::remove(path.c_str());
        return ok;
    };
    // A CUPS job dropped before it went to the spooler leaves no file in the temporary folder; a PDF file of
    // the user's is never removed.
    hooks.aborted = [job](const std::string& path) {
        if (!job->printer.isPdf) std::remove(path.c_str());
    };
    gdi::SetPrinterJobHooks(hdc, std::move(hooks));
    return hdc;
}

}  // namespace

// '/' and control bytes become '_', so "a/b" gives "a_b" and a name cannot reach another folder.
std::string SafeFileName(const char* name) {
    std::string safe = name ? name : "";
    for (char& c : safe)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // At most 200 bytes, cut between two characters of the name (UTF-8).
    if (safe.size() > 200) {
        size_t keep = 0;
        // keep grows, one character boundary at a time from NextUtf8, while it stays within 200
        // bytes.
        for (size_t next = 0; (next = qsm::NextUtf8(safe.data(), safe.size(), keep)) <= 200;)
            keep = next;
        safe.resize(keep);
    }
    // "." and ".." would name folders, so they become "Untitled" like an empty name.
    if (safe.empty() || safe == "." || safe == "..") safe = "Untitled";
    return safe;
}

std::string DocumentsFolder(const std::string& output) {
    // Tried in order: the given folder, XDG_DOCUMENTS_DIR, ~/Documents, the home folder, then the
    // current folder.
    if (IsDirectory(output)) return output;
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && IsDirectory(d)) return d;
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (IsDirectory(home + "/Documents")) return home + "/Documents";
    if (IsDirectory(home)) return home;
    return ".";
}

const std::vector<PaperSize>& Papers() {
    // Sizes in points (1/72 inch): Letter's 8.5 x 11 inches is 612 x 792.
    static const std::vector<PaperSize> papers = {
        {DMPAPER_LETTER, "Letter", 612, 792},   {DMPAPER_LEGAL, "Legal", 612, 1008},
        {DMPAPER_A4, "A4", 595.2756, 841.8898}, {DMPAPER_A3, "A3", 841.8898, 1190.5512},
        {DMPAPER_A5, "A5", 419.5276, 595.2756},
    };
    return papers;
}

const PaperSize* FindPaper(short id) {
    for (const PaperSize& p : Papers())
        if (p.id == id) return &p;
    return nullptr;
}

namespace {

// The look that StartPrinterLookup starts, kept for the first ListPrinters.
struct EarlyLookup {
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    // Once true, every ListPrinters does its own lookup.
    bool taken = false;
    std::vector<PrinterInfo> list;
    // A process that ends before it asks lets the look finish rather than end under it.
    ~EarlyLookup() {
        std::lock_guard lock(mutex);
        if (thread.joinable()) thread.join();
    }
};
EarlyLookup g_early;

std::vector<PrinterInfo> LookAtPrinters();

}  // namespace

void StartPrinterLookup() {
    // Only the first call starts a thread; later calls do nothing.
    std::lock_guard lock(g_early.mutex);
    if (g_early.started) return;
    // Without a thread to be had (std::system_error), the first ListPrinters looks itself.
    try {
        // The thread writes list without the mutex; ListPrinters reads it only after joining the
        // thread.
        g_early.thread = std::thread([] { g_early.list = LookAtPrinters(); });
        g_early.started = true;
    } catch (const std::system_error&) {
    }
}

// The first call after StartPrinterLookup takes the thread's list, waiting for it if it is still
// running; every other call runs lpstat again.
std::vector<PrinterInfo> ListPrinters() {
    {
        std::lock_guard lock(g_early.mutex);
        if (g_early.started && !g_early.taken) {
            g_early.taken = true;
            g_early.thread.join();
            return std::move(g_early.list);
        }
    }
    return LookAtPrinters();
}

namespace {

// "PDF file" comes first, then each destination that lpstat -e lists, with one lpoptions run
// apiece. Without lpstat, or with no default set, "PDF file" becomes the default.
std::vector<PrinterInfo> LookAtPrinters() {
    std::vector<PrinterInfo> out;
    PrinterInfo pdf = PdfPrinter();
    out.push_back(pdf);
    std::string text;
    if (RunProgram({"lpstat", "-e"}, &text) == 0) {
        std::string def;
        std::string d;
        // The default only matters when there are destinations to be the default.
        if (!Lines(text).empty() && RunProgram({"lpstat", "-d"}, &d) == 0) {
            // The default is the first word after the colon of lpstat -d; output without a colon
            // leaves no default.
            size_t colon = d.find(':');
            std::vector<std::string> w = Words(colon == std::string::npos ? "" : d.substr(colon + 1));
            if (!w.empty()) def = w[0];
        }
        for (const std::string& line : Lines(text)) {
            std::vector<std::string> w = Words(line);
            // A destination with the PDF printer's name is skipped, so every name in the list
            // stays unique.
            if (w.empty() || w[0] == kPdfPrinterName) continue;
            PrinterInfo p;
            p.name = w[0];
            // Starts from the system paper until lpoptions names another.
            p.paper = pdf.paper;
            p.marginInch = 1.0 / 6;
            p.isDefault = p.name == def;
            CupsDetails(p);
            out.push_back(p);
        }
    }
    bool any = std::any_of(out.begin(), out.end(), [](const PrinterInfo& p) { return p.isDefault; });
    // out[0] is always the PDF printer.
    if (!any) out[0].isDefault = true;
    return out;
}

}  // namespace

// Each call runs a whole lookup, lpstat included.
bool FindPrinter(const std::string& name, PrinterInfo* out) {
    for (PrinterInfo& p : ListPrinters())
        if (p.name == name) {
            if (out) *out = p;
            return true;
        }
    return false;
}

// 0, the PDF printer in a list from ListPrinters, when no entry is marked.
size_t DefaultPrinterIndex(const std::vector<PrinterInfo>& printers) {
    for (size_t i = 0; i < printers.size(); ++i)
        if (printers[i].isDefault) return i;
    return 0;
}

std::string DefaultPrinterName() {
    std::vector<PrinterInfo> list = ListPrinters();
    return list[DefaultPrinterIndex(list)].name;
}

DEVMODEA DefaultDevMode(const PrinterInfo& printer) {
    DEVMODEA dm{};
    // At most one byte less than the field, so the zero-initialised last byte ends the name.
    size_t n = std::min(printer.name.size(), sizeof dm.dmDeviceName - 1);
    std::memcpy(dm.dmDeviceName, printer.name.data(), n);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEA);
    // All five fields are marked valid, so MakePrinterDC takes each of them.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLLATE;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = printer.paper;
    dm.dmCopies = 1;
    dm.dmPrintQuality = static_cast<short>(printer.dpi);
    dm.dmCollate = DMCOLLATE_FALSE;
    return dm;
}

// Must run before a printer DC is made; PrintDlgA calls it each time.
void InstallPrinters() {
    gdi::SetPrinterDCFactory(MakePrinterDC);
}

void SetCupsSubmitter(CupsSubmitter submitter) {
    Submitter() = std::move(submitter);
}

bool SubmitToCups(const CupsJob& job) {
    const CupsApi* cups = CupsApi::Get();
    if (cups == nullptr) return false;  // no CUPS library: no server can take the job
    // Forget the server of an earlier job, so that a changed CUPS_SERVER is read again. A server that
    // asks for a password gets none: there is no terminal to ask on.
    cups->cupsSetServer(nullptr);
    cups->cupsSetPasswordCB2(
        [](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
        nullptr);
    cups_option_t* options = nullptr;
    // Fewer than one copy is sent as 1.
    int n = cups->cupsAddOption("copies", std::to_string(std::max(job.copies, 1)).c_str(), 0, &options);
    if (job.collate) n = cups->cupsAddOption("collate", "true", n, &options);
    // A blocking connection to the configured server and port, with a 30-second timeout.
    http_t* http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC,
                                      cups->cupsEncryption(), 1, 30000, nullptr);
    bool ok = false;
    if (http) {
        int id = cups->cupsCreateJob(http, job.printer.c_str(), job.title.c_str(), n, options);
        if (id > 0) {
            // The last argument marks this as the job's only document.
            ok = cups->cupsStartDocument(http, job.printer.c_str(), id, job.file.c_str(), CUPS_FORMAT_PDF,
                                         1) == HTTP_STATUS_CONTINUE;
            if (ok) {
                std::ifstream in(job.file, std::ios::binary);
                char buf[65536];
                // Sends 64 KiB at a time and stops at the first failed write.
                while (ok && in) {
                    in.read(buf, sizeof buf);
                    std::streamsize got = in.gcount();
                    if (got > 0)
                        ok = cups->cupsWriteRequestData(http, buf, static_cast<size_t>(got)) ==
                             HTTP_STATUS_CONTINUE;
                }
                // The stream must have reached its end, so a read error counts as a failure.
                ok = ok && in.eof();
                // Finishing the document also ends a broken transfer; the server's answer decides.
                ok =
                    cups->cupsFinishDocument(http, job.printer.c_str()) < IPP_STATUS_REDIRECTION_OTHER_SITE &&
                    ok;
            }
            // A created job is cancelled on any failure, so nothing partial prints.
            if (!ok) cups->cupsCancelJob2(http, job.printer.c_str(), id, 0);
        }
        cups->httpClose(http);
    }
    // Options are freed on every path.
    cups->cupsFreeOptions(n, options);
    return ok;
}

namespace {

// The executable file `name` names, searched on PATH as posix_spawnp does; empty when there is none. Looked
// up here, so that a program that is not installed costs no new process.
std::string FindProgram(const std::string& name) {
    auto runnable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    // A name holding a slash is used as it is, without PATH.
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    // An unset PATH searches /bin and /usr/bin.
    std::string path = env ? env : "/bin:/usr/bin";
    // The loop runs up to start == size, so an empty entry means the current folder: "/usr/bin:"
    // tries "/usr/bin/x", then "./x".
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        std::string file = (dir.empty() ? "." : dir) + "/" + name;
        if (runnable(file)) return file;
        start = end + 1;
    }
    return {};
}

}  // namespace

// Runs a program with stdin and stderr on /dev/null, gathers its stdout into output when given,
// and answers its exit status; -1 when it cannot be found or spawned, or was ended by a signal.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    std::string program = FindProgram(argv[0]);
    if (program.empty()) return -1;
    int pipefd[2];
    // O_CLOEXEC keeps both ends out of the child's other descriptors; the dup2 copy on fd 1 does
    // not inherit the flag, so the child still writes there.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), qsm::ProcessEnvironment());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so read sees the end of the file once the child exits.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    char buf[4096];
    ssize_t got;
    // Reads to the end, retrying on EINTR; a null output drains the pipe and discards the text.
    while ((got = read(pipefd[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0 && output) output->append(buf, static_cast<size_t>(got));
    close(pipefd[0]);
    int status = 0;
    // Retried on EINTR; any other failure answers -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A program that could not be found exits 127 from the spawned child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qsm::print
