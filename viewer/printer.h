// The viewer's printer and print job: the printer remembered between runs, the print dialog, printer DCs,
// the job that prints a score's pages through the spooler with a "Score Print" window offering Cancel, and
// the Print, Printer Setup and direct-print commands.
#pragma once

#include <string>

#include "platform/framework/printer.h"
#include "viewer/viewer_dlg.h"

class TQSMPrintData;
class TWindow;

#define IDD_PRINTCANCEL 516

class TQSPrinter : public TPrinter {
public:
    TQSPrinter() = default;
    ~TQSPrinter() override;

    bool HasDevice() { return GetSetup().GetDeviceName()[0] != '\0'; }
    // The printer saved in "Printer"/"Device", when it still exists; else the saved one is forgotten.
    void RestoreSavedPrinter();
    void SaveSelectedPrinter();
    // A DC on the chosen printer, or null when none is chosen. The caller owns it.
    TPrintDC* CreateDefaultPrintDC();
    // The print dialog; the DC it made (the caller owns it) or null when cancelled or failed.
    TPrintDC* RunPrintDialog(TWindow* parent, int minPage, int maxPage);
};

// The application's printer (made on first use, deleted with the application); without an application, one
// printer of the process.
TQSPrinter& GetViewerPrinter();

// The process-wide cancel flag of the print job.
int GetPrintCancelFlag();
void SetPrintCancelFlag(int value);

// Asked by the spooler while pages go out: lets waiting messages be handled, FALSE once Cancel was pressed.
BOOL QSMPrintAbortProc(HDC dc, int code);

class TPrintCancelDialog : public TQSMViewerDlg {
public:
    explicit TPrintCancelDialog(TWindow* parent);
    void SetupWindow() override;
    // Cancel: the job stops after the page it is on.
    void CmCancelPrint();
    DECLARE_RESPONSE_TABLE(TPrintCancelDialog);
};

// What became of a print job.
enum class TPrintResult { Printed, Cancelled, Failed, NothingToPrint };

// What a print job tells beyond its result.
struct TPrintJobInfo {
    int Pages = 0;               // pages printed
    bool MoreAfterLast = false;  // the score goes on after the last page asked for
    bool Replacing = false;      // the job's file existed before it (a file printer's named output)
    std::string Error;           // why it failed, in the system's words (empty: not known)
};

// Prints the pages firstPage..lastPage of the data on its DC under the title, the system's text (UTF-8: see
// TQSMViewerApp::GetDocumentTitle). output names the file of a file printer
// (null: the printer's own choice). Every spooler answer is checked: a failure aborts the job, which is
// then not reported as printed. A file printer writes its file whole or not at all.
TPrintResult PrintJob(TQSMPrintData* data, const char* title, const char* output = nullptr,
                      TPrintJobInfo* info = nullptr);
// The job as the commands run it: true unless cancelled or failed; a failure is told to the user (in a
// message box, or on the standard error stream when quiet).
bool PrintScore(TQSMPrintData* data, const char* title, const char* output = nullptr, bool quiet = false);
// The spooler's document name of a title: its name part (up to an extension; at most 259 bytes, cut between
// two characters), "Untitled" when empty.
std::string PrintDocumentName(const char* title);
// The name of the PDF file the print dialog proposes for a title (the system's text, UTF-8): the whole title
// made safe for a file name, with ".pdf"; and that file in the folder the last PDF file went to, else the
// documents folder.
std::string PrintFileName(const char* title);
std::string ProposedPrintFile(const char* title);

// The commands. Print shows the print dialog; print direct prints at most 50 pages on the chosen printer
// (for a file printer into output, when given), tells on the standard error stream what became of the job
// (the PDF file it wrote, the printer it printed on, how many pages of how many when the score is longer,
// or why nothing was printed) and asks the main window to exit; in a run that only prints, a job that
// printed nothing makes the run fail.
void CmPrint(TWindow* parent);
void CmPrinterSetup(TWindow* parent);
void CmPrintDirect(TWindow* frame, const char* output);
// Print direct for a command line handed over by another start: the same job on the current file (into
// CurrentDirectPrintOutput on a file printer), told on the standard error stream and in the status bar, and
// the program stays.
void PrintDirectAndStay();
// Where direct printing writes on a file printer: the folder "PrintFolder" of the program's configuration
// holds "<name>.pdf"; else the score file's own path with ".pdf" in place of its extension.
std::string DirectPrintOutput(const std::string& scorePath, const std::string& folder);
// DirectPrintOutput of the current file with the configured folder; empty without a file.
std::string CurrentDirectPrintOutput();
