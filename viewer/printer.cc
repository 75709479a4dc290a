/*
 * Prints the current score and keeps the chosen printer between runs. TQSPrinter holds the printer
 * setup, and GetViewerPrinter returns the application's instance. PrintJob is the core loop: it
 * draws pages through TQSMPrintData onto the setup's TPrintDC while a cancel window is up. The
 * cancel window sets printCancelFlag, and the abort procedure reads it while letting waiting
 * messages through. PrintScore, CmPrint and PrintCurrentScore wrap PrintJob with a print dialog,
 * message boxes, standard error and the status bar. CmPrintDirect and PrintDirectAndStay print at
 * most 50 pages without a dialog, to a PDF path that DirectPrintOutput derives from the score's
 * path.
 */
#include "viewer/printer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/file_utils.h"
#include "core/hooks.h"
#include "core/sys_info.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/kernel/files.h"
#include "platform/kernel/text.h"
#include "platform/print/printers.h"
#include "score/music_score.h"
#include "ui/message_box.h"
#include "viewer/app.h"
#include "viewer/print_data.h"

namespace {

// A nonzero value asks the running job to stop. Only the cancel window sets it, and PrintJob sets
// it to 0 at the start and at the end of each job.
int printCancelFlag = 0;
// The folder the last PDF file was printed to (section "Options").
constexpr const char* kPdfFolderValue = "PdfFolder";

TWindow* MainWindowOrNull() {
    TApplication* app = TApplication::Get();
    return app ? app->GetMainWindow() : nullptr;
}

}  // namespace

int GetPrintCancelFlag() {
    return printCancelFlag;
}
void SetPrintCancelFlag(int value) {
    printCancelFlag = value;
}

// GDI calls this during spooling. Pumping messages here lets the cancel button be pressed, and
// returning FALSE once the flag is set tells GDI to stop the job.
BOOL QSMPrintAbortProc(HDC, int) {
    if (TApplication* app = TApplication::Get()) app->PumpWaitingMessages();
    return printCancelFlag == 0 ? TRUE : FALSE;
}

// The palette is the application's own, or null when no application object exists.
TQSMPrintData::TQSMPrintData(TDC* referenceDC, TMusicScore* score, TMusicScore* staffSelection)
    : TQSMPrintData(referenceDC, score, staffSelection,
                    TQSMViewerApp::Get() ? &TQSMViewerApp::Get()->GetPalette() : nullptr) {}

// ---- the printer ----

TQSPrinter::~TQSPrinter() = default;

// Without an application, a printer is created on first use and never freed, so it outlives any
// static destruction.
TQSPrinter& GetViewerPrinter() {
    if (TQSMViewerApp* app = TQSMViewerApp::Get()) return app->GetPrinter();
    // Without an application one printer serves the process.
    static TQSPrinter* printer = new TQSPrinter;
    return *printer;
}

void TQSPrinter::RestoreSavedPrinter() {
    char device[261] = "";
    SysInfo.ReadString("Printer", "Device", "", device, sizeof device);
    if (!device[0]) return;
    // An information context on "winspool" shows whether the saved device can still be opened.
    HDC ic = CreateICA("winspool", device, nullptr, nullptr);
    if (!ic) {
        // A device that cannot be opened has the "Printer" section written with a null key and
        // value, as SaveSelectedPrinter does before storing a new name.
        SysInfo.WriteString("Printer", nullptr, nullptr);
        return;
    }
    DeleteDC(ic);
    // The old device mode is cleared, so the restored printer starts from its own defaults.
    GetSetup().ClearDevMode();
    SetPrinter("winspool", device, "");
}

void TQSPrinter::SaveSelectedPrinter() {
    SysInfo.WriteString("Printer", nullptr, nullptr);
    const char* device = GetSetup().GetDeviceName();
    // An empty device name leaves the "Printer" section without a device entry.
    if (device[0]) SysInfo.WriteString("Printer", "Device", device);
}

TPrintDC* TQSPrinter::CreateDefaultPrintDC() {
    TPrintDialog::TData& d = GetSetup();
    // Returns null when no device is chosen, when the driver or device name is empty, or when the
    // device context has no handle.
    if (!HasDevice() || !d.GetDriverName()[0] || !d.GetDeviceName()[0]) return nullptr;
    auto dc = std::make_unique<TPrintDC>(d.GetDriverName(), d.GetDeviceName(), "", d.GetDevMode());
    // On success the caller owns the returned device context.
    return dc->GetHandle() ? dc.release() : nullptr;
}

TPrintDC* TQSPrinter::RunPrintDialog(TWindow* parent, int minPage, int maxPage) {
    TPrintDialog::TData& d = GetSetup();
    // Each dialog opens on all pages: the page range, collate, setup and return-default flags are
    // cleared, and selection printing and print-to-file are hidden. The caller's range is 1 to
    // INT_MAX for CmPrint.
    d.Flags |= PD_NOSELECTION | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
    d.Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_COLLATE | PD_PRINTSETUP | PD_RETURNDEFAULT);
    d.MinPage = minPage;
    d.MaxPage = maxPage;
    int answer = TPrintDialog(parent, d).Execute();
    // When the dialog fails with PDERR_DEFAULTDIFFERENT, the stored device is cleared and the
    // dialog runs once more. The output name is copied out before ClearDevice and put back after.
    if (answer != IDOK && d.Error == PDERR_DEFAULTDIFFERENT) {
        // The file proposed for the "PDF file" printer stays.
        const std::string output = d.GetOutputName();
        ClearDevice();
        d.SetOutputName(output.c_str());
        answer = TPrintDialog(parent, d).Execute();
    }
    // On OK the dialog's device context passes to the caller.
    return answer == IDOK ? d.TransferDC() : nullptr;
}

// ---- the cancel window ----

DEFINE_RESPONSE_TABLE1(TPrintCancelDialog, TQSMViewerDlg)
EV_COMMAND(IDCANCEL, CmCancelPrint), END_RESPONSE_TABLE;

TPrintCancelDialog::TPrintCancelDialog(TWindow* parent) : TQSMViewerDlg(parent, IDD_PRINTCANCEL) {}

void TPrintCancelDialog::SetupWindow() {
    TQSMViewerDlg::SetupWindow();
    // Greying Close on the system menu leaves the Cancel button as the only way to end the window.
    // The main window is disabled while it is up, and PrintJob re-enables it.
    if (HMENU menu = GetSystemMenu(GetHandle(), FALSE))
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (TWindow* main = MainWindowOrNull(); main && main->GetHandle())
        ::EnableWindow(main->GetHandle(), FALSE);
}

void TPrintCancelDialog::CmCancelPrint() {
    // This only raises the flag; the page loop and QSMPrintAbortProc act on it.
    printCancelFlag = 1;
}

// ---- the job ----

std::string PrintDocumentName(const char* title) {
    // "Untitled" is used when the title is null or empty, or when ComposePath leaves an empty
    // name.
    std::string name = "Untitled";
    if (title && *title) {
        char parts[MAX_PATH] = "";
        ComposePath(title, parts, 2);
        size_t keep = 0;
        // Whole UTF-8 characters are kept while their end stays within 259 bytes. A 300-byte ASCII
        // name becomes 259 bytes, and a multibyte character is never split.
        for (size_t n = std::strlen(parts), next; keep < n && (next = qsm::NextUtf8(parts, n, keep)) <= 259;)
            keep = next;
        if (parts[0]) name.assign(parts, keep);
    }
    return name;
}

TPrintResult PrintJob(TQSMPrintData* data, const char* title, const char* output, TPrintJobInfo* info) {
    TPrintJobInfo ignored;
    // Callers that do not want the details may pass null; the results then go to a local.
    if (info == nullptr) info = &ignored;
    *info = TPrintJobInfo{};
    const std::string name = PrintDocumentName(title);
    data->ResetPages();
    printCancelFlag = 0;
    // A score with no laid-out staff has no page to print.
    if (!data->HasStaves()) return TPrintResult::NothingToPrint;
    // The data must have been built on a print device context; the reference DC is used as one
    // without a check.
    auto* dc = static_cast<TPrintDC*>(data->GetReferenceDC());
    // A failed abort procedure ends the job before StartDoc, so no document is left open.
    if (dc->SetAbortProc(QSMPrintAbortProc) <= 0) return TPrintResult::Failed;
    // The abort procedure lets waiting messages through: nothing may replace the score or close the window
    // meanwhile.
    std::unique_ptr<TQSMViewerApp::TWork> work;
    if (TQSMViewerApp::Get()) work = std::make_unique<TQSMViewerApp::TWork>();
    // Replacing records whether the output file existed before the job, for the failure messages
    // of PrintScore and PrintCurrentScore.
    if (output != nullptr) info->Replacing = access(output, F_OK) == 0;

    std::unique_ptr<TPrintCancelDialog> dialog;
    TWindow* main = MainWindowOrNull();
    // The cancel window is made only with an application, and the document name goes in its item
    // 101. If Create fails the job still runs, only without a cancel window.
    if (TApplication::Get()) {
        dialog = std::make_unique<TPrintCancelDialog>(main);
        if (dialog->Create())
            SetDlgItemTextA(dialog->GetHandle(), 101, name.c_str());
        else
            dialog.reset();
    }

    // started tells the end of the job whether AbortDoc or EndDoc is needed.
    bool failed = dc->StartDoc(name.c_str(), output) <= 0;
    bool started = !failed;
    bool more = printCancelFlag == 0;
    int page = 1;
    // Pages before firstPage go through DrawPage with false and no StartPage, so the data reaches
    // firstPage without those pages joining the job. With firstPage 3, pages 1 and 2 pass here and
    // printing starts at 3; a score that ends sooner prints nothing.
    while (!failed && more && page < data->firstPage) {
        more = data->DrawPage(dc, page, false);
        data->StartNextPage();
        ++page;
    }
    bool gone = false;  // the spooler already dropped the job
    while (!failed && printCancelFlag == 0 && more && page <= data->lastPage) {
        char status[64];
        std::snprintf(status, sizeof status, "Printing Page %d", page);
        SysInfo.PushStatus(status, true);
        int r = dc->StartPage();
        // A page is drawn only when StartPage succeeded, and the objects selected while drawing
        // are restored before EndPage.
        if (r > 0) {
            more = data->DrawPage(dc, page, true);
            data->StartNextPage();
            dc->RestoreObjects();
            r = dc->EndPage();
        }
        SysInfo.PopStatus();
        // r comes from StartPage, or from EndPage when the page was drawn. A spooler abort counts
        // as a cancel only when the flag is also set; any other nonpositive result is a failure.
        if (r <= 0) {
            gone = r == SP_APPABORT || r == SP_USERABORT;
            if (!(gone && printCancelFlag)) failed = true;
            break;
        }
        // Pages counts only the pages whose EndPage succeeded.
        ++info->Pages;
        ++page;
    }
    // True only when the loop stopped at lastPage with pages left. With lastPage 50 and a 60-page
    // score, page ends at 51 with more still true.
    info->MoreAfterLast = !failed && printCancelFlag == 0 && more && page > data->lastPage;
    const bool cancelled = printCancelFlag != 0 && !failed;
    if (started) {
        if (cancelled || failed) {
            // A job the spooler has already dropped is not aborted again. An EndDoc failure turns
            // a finished job into a failure.
            if (!gone) dc->AbortDoc();
        } else if (dc->EndDoc() <= 0) {
            failed = true;
        }
    }
    if (failed) info->Error = qsm::gdi::GetPrinterJobError(dc->GetHandle());

    // The main window is re-enabled on every outcome, which undoes the cancel window's
    // SetupWindow.
    if (main && main->GetHandle()) {
        EnableWindow(main->GetHandle(), TRUE);
        SetFocus(main->GetHandle());
    }
    if (dialog) dialog->Destroy();
    printCancelFlag = 0;
    if (failed) return TPrintResult::Failed;
    return cancelled ? TPrintResult::Cancelled : TPrintResult::Printed;
}

// A score with nothing to print counts as success. A failure is told on standard error when quiet,
// otherwise in a message box, and says whether an older file was left in place.
bool PrintScore(TQSMPrintData* data, const char* title, const char* output, bool quiet) {
    TPrintJobInfo info;
    TPrintResult r = PrintJob(data, title, output, &info);
    if (r == TPrintResult::Failed) {
        std::string name = PrintDocumentName(title);
        std::string why = info.Error.empty() ? std::string() : " (" + info.Error + ")";
        const char* left =
            info.Replacing ? "the older file of that name is as it was." : "nothing was printed.";
        if (quiet)
            std::fprintf(stderr, "QSM2View: printing \"%s\" failed%s; %s\n", name.c_str(), why.c_str(), left);
        else
            FormatMessageBox(MainWindowOrNull(), MB_OK | MB_ICONEXCLAMATION, "Print Error",
                             "Printing \"%s\" failed%s; %s", name.c_str(), why.c_str(), left);
    }
    return r == TPrintResult::Printed || r == TPrintResult::NothingToPrint;
}

std::string PrintFileName(const char* title) {
    // The title is the system's text already (GetDocumentTitle), as names of files are.
    return qsm::print::SafeFileName(title != nullptr ? title : "") + ".pdf";
}

std::string ProposedPrintFile(const char* title) {
    char folder[MAX_PATH] = "";
    SysInfo.ReadString("Options", kPdfFolderValue, "", folder, sizeof folder);
    struct stat info {};
    // A stored folder is used only if it is an absolute path to an existing directory; otherwise
    // the documents folder is proposed.
    std::string where = folder[0] == '/' && stat(folder, &info) == 0 && S_ISDIR(info.st_mode)
                            ? std::string(folder)
                            : qsm::print::DocumentsFolder();
    return where + "/" + PrintFileName(title);
}

// ---- the commands ----

void CmPrint(TWindow* parent) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    if (!app || !app->GetScore()) return;
    TQSPrinter& printer = GetViewerPrinter();
    // The "PDF file" printer asks for its file: it proposes one named after the score.
    printer.GetSetup().SetOutputName(ProposedPrintFile(app->GetDocumentTitle().c_str()).c_str());
    TPrintDC* dc = printer.RunPrintDialog(parent, 1, INT_MAX);
    if (!dc) return;
    TMusicScore* score = app->GetScore();
    // The print dialog uses printed page numbers, starting at base, and these become page indices
    // counted from 1. With PageNumbers 5, a request for 6 to 8 gives firstPage 2 and lastPage 4.
    int base = std::max<int>(1, score->PageNumbers);
    TQSMPrintData data(dc, score, score);
    data.firstPage = 1;
    data.lastPage = INT_MAX;
    const TPrintDialog::TData& d = printer.GetSetup();
    if (d.Flags & PD_PAGENUMS) {
        data.firstPage = d.FromPage - base + 1;
        data.lastPage = d.ToPage - base + 1;
    }
    // The device and output names are copied before printing.
    const std::string device = d.GetDeviceName();
    const std::string file = d.GetOutputName();
    if (!PrintScore(&data, app->GetDocumentTitle().c_str())) return;
    // Only a PDF printed to a named file updates the status bar and the stored folder, which is
    // the text before the file's last '/'.
    if (device == qsm::print::kPdfPrinterName && !file.empty()) {
        // Where the file went, and the folder the next one is proposed in.
        const std::string text = "PDF written: " + file;
        qsm::ShowStatusText(text.c_str(), true);
        SysInfo.WriteString("Options", kPdfFolderValue, file.substr(0, file.rfind('/')).c_str());
    }
}

void CmPrinterSetup(TWindow* parent) {
    TQSPrinter& printer = GetViewerPrinter();
    // The choice is stored only when the setup dialog reports success.
    if (printer.Setup(parent)) printer.SaveSelectedPrinter();
}

namespace {

// Prints the current score without a dialog on the chosen printer, for a file printer into output when
// given, at most `limit` pages. What became of the job is told on the standard error stream, and in the
// status bar when asked.
TPrintResult PrintCurrentScore(const char* output, int limit, bool inStatusBar) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    if (!app || !app->GetScore()) return TPrintResult::Failed;
    // Nothing may replace the score or close the window while it prints.
    TQSMViewerApp::TWork work;
    TQSPrinter& printer = GetViewerPrinter();
    // The device name is read before the device context is made, and the messages use it.
    const std::string device = printer.GetSetup().GetDeviceName();
    TPrintDC* dc = printer.CreateDefaultPrintDC();
    std::string told;
    // Each message goes to standard error and is kept in told for the status bar.
    auto tell = [&told](std::string text) {
        told = std::move(text);
        TQSMViewerApp::TellOnStderr("%s", told.c_str());
    };
    if (dc == nullptr) {
        tell("there is no printer to print on; nothing was printed.");
        return TPrintResult::Failed;
    }
    TMusicScore* score = app->GetScore();
    TQSMPrintData data(dc, score, score);
    data.firstPage = 1;
    data.lastPage = limit;
    TPrintJobInfo info;
    const std::string title = app->GetDocumentTitle();
    const TPrintResult result = PrintJob(&data, title.c_str(), output, &info);
    const std::string name = "\"" + PrintDocumentName(title.c_str()) + "\"";
    const bool toFile = device == qsm::print::kPdfPrinterName && output != nullptr;
    const std::string older =
        info.Replacing ? "the older file of that name is as it was." : "no file was written.";
    if (result == TPrintResult::Failed) {
        if (toFile && !info.Error.empty())
            tell("printing " + name + " to " + output + " failed (" + info.Error + "); " + older);
        else
            tell("printing " + name + " failed; nothing was printed.");
    } else if (result == TPrintResult::Cancelled) {
        tell("printing " + name + " was ended before it was through; " +
             (toFile ? older : std::string("nothing was printed.")));
    } else if (result == TPrintResult::NothingToPrint) {
        tell(name + " has no staff to print; nothing was printed.");
    } else {
        // A score longer than the limit: how far the print went, and how long the score is.
        int total = info.Pages;
        if (info.MoreAfterLast) {
            data.lastPage = INT_MAX;
            for (bool more = true; more; data.StartNextPage())
                more = data.DrawPage(nullptr, ++total, false);
        }
        std::string pages;
        if (total > info.Pages)
            pages = " (" + std::to_string(info.Pages) + " of its " + std::to_string(total) +
                    " pages: at most " + std::to_string(limit) + " are printed)";
        if (toFile)
            tell(std::string("wrote ") + output + pages);
        else
            tell("printed " + name + " on " + device + pages);
    }
    // For a written PDF, the text up to and including the path becomes "PDF written: " and the
    // path, and the page note stays. The first letter is made upper case.
    if (inStatusBar) {
        // The status bar says it as the print dialog's road does.
        std::string status =
            result == TPrintResult::Printed && toFile
                ? "PDF written: " + std::string(output) + told.substr(told.find(output) + std::strlen(output))
                : told;
        if (!status.empty())
            status[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(status[0])));
        qsm::ShowStatusText(status.c_str(), true);
    }
    return result;
}

}  // namespace

void CmPrintDirect(TWindow* frame, const char* output) {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    // The program ends after this: the status bar is not told.
    const TPrintResult result = PrintCurrentScore(output, 50, false);
    // In a print-only run any result other than Printed marks the run as failed, including a
    // cancel and a score with nothing to print.
    if (app && app->IsPrintOnlyRun() && result != TPrintResult::Printed) app->SetRunFailed();
    // WM_COMMAND 112 is posted to the frame once the printing has returned.
    if (frame && frame->GetHandle()) PostMessageA(frame->GetHandle(), WM_COMMAND, 112, 0);
}

void PrintDirectAndStay() {
    const std::string output = CurrentDirectPrintOutput();
    // An empty path gives null, and the printer's own setup decides where the output goes.
    PrintCurrentScore(output.empty() ? nullptr : output.c_str(), 50, true);
}

std::string CurrentDirectPrintOutput() {
    TQSMViewerApp* app = TQSMViewerApp::Get();
    if (app == nullptr) return {};
    char folder[MAX_PATH] = "";
    // A configured "PrintFolder" replaces the score's own folder.
    app->GetConfigString("PrintFolder", folder, sizeof folder, "");
    return DirectPrintOutput(app->GetCurrentPath(), folder);
}

std::string DirectPrintOutput(const std::string& scorePath, const std::string& folder) {
    // Builds the PDF path from the score's name without its extension. "/home/x/song.qsm" gives
    // "/home/x/song.pdf", and "song" gives "./song.pdf". A leading dot is not taken as an
    // extension, so ".hidden" gives "./.hidden.pdf". A folder of "/out" gives "/out/song.pdf", and
    // an empty score path gives an empty string.
    if (scorePath.empty()) return {};
    size_t slash = scorePath.rfind('/');
    std::string base = slash == std::string::npos ? scorePath : scorePath.substr(slash + 1);
    std::string dir = slash == std::string::npos ? std::string(".") : scorePath.substr(0, slash);
    if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    if (!folder.empty()) dir = folder;
    return dir + "/" + base + ".pdf";
}
