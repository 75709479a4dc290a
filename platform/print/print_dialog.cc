// The print and print set-up dialogs.
#include "platform/print/print_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/wm/dialog_template.h"
#include "platform/wm/file_dialog.h"

namespace qsm::print {
namespace {

// The print dialog's layout as text for ParseDialogTemplate: each control line gives its caption,
// its id (the k* ids of print_dialog.h, -1 for static text and group boxes), then its place and
// size. The radio ids 1010 to 1012 must stay consecutive, since CheckRadioButton checks the range
// from kAllPages to kSelection.
const char kPrintTemplate[] = R"(dialog 0 0 260 160 "Print"
style DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
font 8 "MS Sans Serif"
groupbox "Printer" -1 7 4 246 50
ltext "&Name:" -1 14 18 30 8
combobox 1001 46 16 200 80 CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
ltext "F&ile:" -1 14 36 30 8
edittext 1040 46 34 148 12 ES_AUTOHSCROLL | WS_TABSTOP
pushbutton "&Browse..." 1041 198 33 48 14 WS_TABSTOP
groupbox "Print range" -1 7 58 140 66
autoradiobutton "&All" 1010 14 70 60 10 WS_GROUP | WS_TABSTOP
autoradiobutton "Pa&ges" 1011 14 86 36 10
autoradiobutton "&Selection" 1012 14 102 60 10
ltext "&from:" -1 52 87 18 8
edittext 1013 72 85 28 12 ES_NUMBER | WS_GROUP | WS_TABSTOP
ltext "&to:" -1 104 87 12 8
edittext 1014 116 85 28 12 ES_NUMBER | WS_TABSTOP
groupbox "Copies" -1 153 58 100 66
ltext "Number of &copies:" -1 160 72 60 8
edittext 1020 222 70 24 12 ES_NUMBER | WS_GROUP | WS_TABSTOP
autocheckbox "C&ollate" 1021 160 90 60 10 WS_TABSTOP
defpushbutton "OK" 1 146 140 50 14 WS_GROUP | WS_TABSTOP
pushbutton "Cancel" 2 203 140 50 14 WS_TABSTOP
)";

// The set-up dialog's layout, read the same way; it shares the printer combo id 1001 and the OK
// and Cancel ids 1 and 2 (IDOK, IDCANCEL) with the print dialog, so one DialogProc serves both
// templates.
const char kSetupTemplate[] = R"(dialog 0 0 260 110 "Print Setup"
style DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
font 8 "MS Sans Serif"
groupbox "Printer" -1 7 4 246 32
ltext "&Name:" -1 14 18 30 8
combobox 1001 46 16 200 80 CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
groupbox "Paper" -1 7 40 150 44
ltext "Si&ze:" -1 14 56 24 8
combobox 1030 40 54 110 80 CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
groupbox "Orientation" -1 163 40 90 44
autoradiobutton "P&ortrait" 1031 170 52 70 10 WS_GROUP | WS_TABSTOP
autoradiobutton "L&andscape" 1032 170 66 70 10
defpushbutton "OK" 1 146 90 50 14 WS_GROUP | WS_TABSTOP
pushbutton "Cancel" 2 203 90 50 14 WS_TABSTOP
)";

// One PrintDlgA call's working state: it lives on PrintDlgA's stack, reaches DialogProc through
// WM_INITDIALOG's lparam, and is copied into the caller's PRINTDLGA only by WriteBack, so Cancel
// leaves the caller's structure untouched.
struct State {
    PRINTDLGA* pd = nullptr;
    // True for the set-up dialog and also for PD_RETURNDEFAULT, so WriteBack then skips every page
    // and copy result and ToFile answers false.
    bool setup = false;
    // In the printer combo's order, so a combo index is an index here.
    std::vector<PrinterInfo> printers;
    // Kept in range by PrintDlgA's lookup and by DialogProc's check of the combo selection.
    size_t printer = 0;
    // The device mode shown and answered; a printer change replaces it with that printer's
    // default, carrying over only copies and collation.
    DEVMODEA dm{};
    // Results of the print dialog.
    DWORD range = PD_ALLPAGES;
    // from and to mean something only when range is PD_PAGENUMS.
    int from = 0, to = 0, copies = 1;
    bool collate = false;
    // The file of the "PDF file" printer: as proposed, as chosen, and one whose replacing the user has
    // confirmed already (in the file dialog).
    std::string proposed, output, confirmed;
};

// The printer of this state writes a file.
bool ToFile(const State& s) {
    // The set-up dialog never writes to a file, even with "PDF file" chosen, so its file field is
    // never enabled.
    return !s.setup && s.printers[s.printer].isPdf;
}

// The file named in the field, as a whole path: "~/" is the home folder, a name without a folder lies in the
// proposed file's folder, and a name without an extension gets ".pdf".
std::string OutputPath(const State& s, std::string typed) {
    // Blanks at both ends are cut first. Example: "  report " with proposed
    // "/home/u/Documents/Untitled.pdf" becomes "report", then "/home/u/Documents/report", then
    // "/home/u/Documents/report.pdf".
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t'))
        typed.pop_back();
    size_t start = typed.find_first_not_of(" \t");
    typed = start == std::string::npos ? std::string() : typed.substr(start);
    if (typed.empty()) return typed;
    // substr(1) keeps the slash, so "~/a" becomes HOME + "/a"; without HOME it becomes "/a".
    if (typed.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        typed = std::string(home ? home : "") + typed.substr(1);
    } else if (typed[0] != '/') {
        size_t slash = s.proposed.rfind('/');
        typed = (slash == std::string::npos ? DocumentsFolder() : s.proposed.substr(0, slash)) + "/" + typed;
    }
    // Every path has a slash by now, so nameAt is just past the last one and the search cannot
    // give npos.
    size_t nameAt = typed.rfind('/') + 1;
    // The dot is searched only in the file name, so "/x/v1.2/notes" gets ".pdf" while
    // "/x/notes.txt" stays; a path ending in '/' gets nothing.
    if (nameAt < typed.size() && typed.find('.', nameAt) == std::string::npos) typed += ".pdf";
    return typed;
}

// The text is cut to fit the 4096-byte buffer, and an empty field gives "".
std::string FieldText(HWND dlg, int id) {
    char text[4096] = "";
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// The file field and its Browse button take input only for the "PDF file" printer.
void EnableOutput(HWND dlg, const State& s) {
    // Called at start and on each printer change, so the field follows the printer chosen.
    EnableWindow(GetDlgItem(dlg, kOutputFile), ToFile(s));
    EnableWindow(GetDlgItem(dlg, kBrowseOutput), ToFile(s));
}

// Browse: the file dialog, in the folder of the file named now; it asks itself before a file is replaced.
void BrowseOutput(HWND dlg, State& s) {
    // Starts from what the field would resolve to, so a typed relative name opens in the proposed
    // folder; an empty field falls back to the proposed file.
    std::string current = OutputPath(s, FieldText(dlg, kOutputFile));
    if (current.empty()) current = s.proposed;
    size_t slash = current.rfind('/');
    std::string folder = slash == std::string::npos ? DocumentsFolder() : current.substr(0, slash);
    char file[4096] = "";
    // The file name alone goes into the writable buffer that the file dialog edits; a longer name
    // is cut at 4095 bytes.
    std::snprintf(file, sizeof file, "%s",
                  slash == std::string::npos ? current.c_str() : current.c_str() + slash + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dlg;
    // Pairs of description and pattern, each ended by a NUL, the list by an extra one.
    ofn.lpstrFilter = "PDF Files (*.pdf)\0*.pdf\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = "Print to File";
    ofn.lpstrDefExt = "pdf";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
    if (!GetSaveFileNameA(&ofn)) return;
    SetDlgItemTextA(dlg, kOutputFile, file);
    // The file dialog already asked about replacing this file, so ReadOutput skips its own
    // question for exactly this path; editing the field afterwards makes the question come back.
    s.confirmed = file;
}

// Reads the file of the "PDF file" printer; false (after saying why) when it cannot be written. A file of
// that name is replaced only once the user has said so.
bool ReadOutput(HWND dlg, State& s) {
    std::string path = OutputPath(s, FieldText(dlg, kOutputFile));
    // Each refusal explains itself, puts the focus back on the file field and answers false, which
    // keeps the dialog open.
    auto refuse = [dlg](const std::string& text) {
        MessageBoxA(dlg, text.c_str(), "Print", MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dlg, kOutputFile));
        return false;
    };
    if (path.empty()) return refuse("Enter the name of the PDF file to print to.");
    // The path always begins with '/', so for "/x.pdf" the folder is empty (the root) and the
    // folder check is skipped.
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat info {};
    // The folder must exist and be a folder; the file itself is never made here.
    if (!folder.empty() && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return refuse(path + "\nThe folder does not exist.\nCheck the path and try again.");
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return refuse(path + "\nThis is a folder.\nEnter the name of a file.");
        // MB_DEFBUTTON2 makes No the default, so Enter does not replace a file.
        if (path != s.confirmed &&
            MessageBoxA(dlg, (path + " already exists.\nDo you want to replace it?").c_str(), "Print",
                        MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
            SetFocus(GetDlgItem(dlg, kOutputFile));
            return false;
        }
    }
    // output changes only on success, so a refused name never reaches WriteBack.
    s.output = path;
    return true;
}

// Reads the device name and, when asked, the output name of a DEVNAMES block, whose offsets count
// bytes from the block's start. Each string's strnlen stops at the block's end. isDefault stays 0
// on every failing path, and the device is empty when the block is null or no larger than its
// header.
std::string DevNamesDevice(HGLOBAL h, WORD* isDefault, std::string* output = nullptr) {
    std::string device;
    if (isDefault) *isDefault = 0;
    if (!h) return device;
    SIZE_T size = GlobalSize(h);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    if (p && size > sizeof(DEVNAMES)) {
        DEVNAMES dn;
        std::memcpy(&dn, p, sizeof dn);
        if (dn.wDeviceOffset < size)
            device.assign(p + dn.wDeviceOffset, strnlen(p + dn.wDeviceOffset, size - dn.wDeviceOffset));
        if (output && dn.wOutputOffset < size)
            output->assign(p + dn.wOutputOffset, strnlen(p + dn.wOutputOffset, size - dn.wOutputOffset));
        if (isDefault) *isDefault = dn.wDefault;
    }
    GlobalUnlock(h);
    return device;
}

// False when the handle is null, the block is smaller than DEVMODEA or cannot be locked; PrintDlgA
// then uses the printer's default device mode.
bool ReadDevMode(HGLOBAL h, DEVMODEA* out) {
    if (!h || GlobalSize(h) < sizeof(DEVMODEA)) return false;
    const void* p = GlobalLock(h);
    if (p) std::memcpy(out, p, sizeof(DEVMODEA));
    GlobalUnlock(h);
    return p != nullptr;
}

// The name field has a fixed size and need not hold a terminator, so strnlen stops at its end.
std::string DevModeDevice(const DEVMODEA& dm) {
    return std::string(reinterpret_cast<const char*>(dm.dmDeviceName),
                       strnlen(reinterpret_cast<const char*>(dm.dmDeviceName), sizeof dm.dmDeviceName));
}

// Resizes the caller's block when its size differs, else allocates a new zeroed movable one, then
// copies the data in; null when no block could be had.
HGLOBAL Store(HGLOBAL h, const void* data, size_t size) {
    if (h && GlobalSize(h) != size) h = GlobalReAlloc(h, size, GMEM_MOVEABLE) ? h : nullptr;
    if (!h) h = GlobalAlloc(GHND, size);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (p) std::memcpy(p, data, size);
    GlobalUnlock(h);
    return h;
}

// Fills the caller's structure from the state; false with the extended error set when memory or
// the DC could not be had.
bool WriteBack(State& s) {
    PRINTDLGA* pd = s.pd;
    const PrinterInfo& p = s.printers[s.printer];
    HGLOBAL dm = Store(pd->hDevMode, &s.dm, sizeof s.dm);
    // DEVNAMES is the header followed by three NUL-ended strings (driver, device, output). The
    // header's space is reserved as zeros and filled at the end, once the offsets are known: with
    // an 8-byte header and a driver name of L bytes, the driver is at 8 and the device at 9 + L.
    std::string names(sizeof(DEVNAMES), '\0');
    DEVNAMES dn{};
    dn.wDriverOffset = static_cast<WORD>(names.size());
    names += std::string(kDriverName) + '\0';
    dn.wDeviceOffset = static_cast<WORD>(names.size());
    names += p.name + '\0';
    dn.wOutputOffset = static_cast<WORD>(names.size());
    // The output string is empty for every printer but "PDF file", and in the set-up dialog.
    names += (ToFile(s) ? s.output : std::string()) + '\0';
    dn.wDefault = p.isDefault ? DN_DEFAULTPRN : 0;
    std::memcpy(names.data(), &dn, sizeof dn);
    HGLOBAL nm = Store(pd->hDevNames, names.data(), names.size());
    // The handles in pd are replaced only when both blocks were had.
    if (!dm || !nm) {
        qsm::wm::SetCommDlgExtendedError(CDERR_MEMALLOCFAILURE);
        return false;
    }
    pd->hDevMode = dm;
    pd->hDevNames = nm;
    if (!s.setup) {
        // The old range and collation flags are cleared first; PD_ALLPAGES is 0, so clearing alone
        // answers all pages.
        pd->Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
        pd->Flags |= s.range;
        if (s.range == PD_PAGENUMS) {
            pd->nFromPage = static_cast<WORD>(s.from);
            pd->nToPage = static_cast<WORD>(s.to);
        }
        // With this flag copies and collation went into the device mode in ReadChoices, and
        // nCopies answers 1.
        if (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
            pd->nCopies = 1;
        } else {
            pd->nCopies = static_cast<WORD>(s.copies);
            if (s.collate) pd->Flags |= PD_COLLATE;
        }
    }
    // Cleared first, so a DC that was not asked for, or one that failed, never leaves an old
    // value.
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        const std::string output = ToFile(s) ? s.output : std::string();
        // With both flags set, PD_RETURNDC wins. The DC goes through the factory that
        // InstallPrinters registered.
        pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCA(kDriverName, p.name.c_str(), output.c_str(), &s.dm)
                                            : CreateICA(kDriverName, p.name.c_str(), output.c_str(), &s.dm);
        if (!pd->hDC) {
            qsm::wm::SetCommDlgExtendedError(PDERR_CREATEICFAILURE);
            return false;
        }
    }
    return true;
}

// keepDevMode is true at start, keeping the device mode PrintDlgA chose, and false on a combo
// change. The print dialog only updates its file field; the set-up dialog shows the paper and
// orientation of the device mode.
void SelectPrinter(HWND dlg, State& s, size_t index, bool keepDevMode) {
    s.printer = index;
    if (!keepDevMode) {
        DEVMODEA fresh = DefaultDevMode(s.printers[index]);
        // The choices of copies and collation stay when the printer changes.
        fresh.dmCopies = s.dm.dmCopies > 0 ? s.dm.dmCopies : 1;
        fresh.dmCollate = s.dm.dmCollate;
        s.dm = fresh;
    }
    if (dlg && !s.setup) EnableOutput(dlg, s);
    if (!dlg || !s.setup) return;
    const auto& papers = Papers();
    // A paper size missing from the list leaves the paper combo's selection as it was.
    for (size_t i = 0; i < papers.size(); ++i)
        if (papers[i].id == s.dm.dmPaperSize) SendDlgItemMessageA(dlg, kPaperCombo, CB_SETCURSEL, i, 0);
    // Any orientation but landscape shows as portrait.
    CheckRadioButton(dlg, kPortrait, kLandscape,
                     s.dm.dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
}

void EnableRange(HWND dlg, bool pages) {
    EnableWindow(GetDlgItem(dlg, kFromPage), pages);
    EnableWindow(GetDlgItem(dlg, kToPage), pages);
}

void InitDialog(HWND dlg, State& s) {
    for (const PrinterInfo& p : s.printers)
        SendDlgItemMessageA(dlg, kPrinterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    // s.printer is in combo order, so it selects the starting printer directly.
    SendDlgItemMessageA(dlg, kPrinterCombo, CB_SETCURSEL, s.printer, 0);
    const PRINTDLGA* pd = s.pd;
    if (s.setup) {
        for (const PaperSize& p : Papers())
            SendDlgItemMessageA(dlg, kPaperCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
        SelectPrinter(dlg, s, s.printer, true);
        return;
    }
    // Page numbers are offered unless the caller forbids them or nMinPage exceeds nMaxPage.
    bool pagesAllowed = !(pd->Flags & PD_NOPAGENUMS) && pd->nMinPage <= pd->nMaxPage;
    EnableWindow(GetDlgItem(dlg, kPageRange), pagesAllowed);
    EnableWindow(GetDlgItem(dlg, kSelection), !(pd->Flags & PD_NOSELECTION));
    // The starting range takes the caller's flag only when that range is allowed, else all pages.
    int range = (pd->Flags & PD_PAGENUMS) && pagesAllowed                     ? kPageRange
                : (pd->Flags & PD_SELECTION) && !(pd->Flags & PD_NOSELECTION) ? kSelection
                                                                              : kAllPages;
    CheckRadioButton(dlg, kAllPages, kSelection, range);
    if (pagesAllowed) {
        // Example with nMinPage 1 and nMaxPage 10: nFromPage 0 shows 1, and nToPage 0 shows 10.
        SetDlgItemInt(dlg, kFromPage, std::max(pd->nFromPage, pd->nMinPage), FALSE);
        SetDlgItemInt(dlg, kToPage, pd->nToPage >= pd->nMinPage ? pd->nToPage : pd->nMaxPage, FALSE);
    }
    EnableRange(dlg, range == kPageRange);
    bool devCopies = pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE;
    // With PD_USEDEVMODECOPIESANDCOLLATE copies and collation are read from the device mode, else
    // from nCopies and PD_COLLATE.
    int copies = devCopies ? s.dm.dmCopies : pd->nCopies;
    SetDlgItemInt(dlg, kCopies, copies > 0 ? copies : 1, FALSE);
    // At most four digits, matching the 1 to 9999 that ReadChoices accepts.
    SendDlgItemMessageA(dlg, kCopies, EM_LIMITTEXT, 4, 0);
    bool collate = devCopies ? s.dm.dmCollate == DMCOLLATE_TRUE : (pd->Flags & PD_COLLATE) != 0;
    CheckDlgButton(dlg, kCollate, collate ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dlg, kOutputFile, s.proposed.c_str());
    EnableOutput(dlg, s);
}

// Reads the print dialog's choices; false (after saying why) when they cannot be taken.
bool ReadChoices(HWND dlg, State& s) {
    const PRINTDLGA* pd = s.pd;
    if (s.setup) {
        // CB_GETCURSEL answers a negative value with nothing selected; the paper is then kept.
        LRESULT paper = SendDlgItemMessageA(dlg, kPaperCombo, CB_GETCURSEL, 0, 0);
        if (paper >= 0 && static_cast<size_t>(paper) < Papers().size())
            s.dm.dmPaperSize = Papers()[static_cast<size_t>(paper)].id;
        s.dm.dmOrientation =
            IsDlgButtonChecked(dlg, kLandscape) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        return true;
    }
    BOOL okCopies = FALSE;
    int copies = static_cast<int>(GetDlgItemInt(dlg, kCopies, &okCopies, FALSE));
    // GetDlgItemInt reads unsigned, so a huge value turned negative by the cast is refused too.
    if (!okCopies || copies < 1 || copies > 9999) {
        MessageBoxA(dlg, "The number of copies must lie between 1 and 9999.", "Print",
                    MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dlg, kCopies));
        return false;
    }
    s.copies = copies;
    s.collate = IsDlgButtonChecked(dlg, kCollate) == BST_CHECKED;
    s.range = PD_ALLPAGES;
    // The radio buttons form one group, so only one is checked; the page range, checked last,
    // would win.
    if (IsDlgButtonChecked(dlg, kSelection) == BST_CHECKED) s.range = PD_SELECTION;
    if (IsDlgButtonChecked(dlg, kPageRange) == BST_CHECKED) {
        BOOL okFrom = FALSE, okTo = FALSE;
        int from = static_cast<int>(GetDlgItemInt(dlg, kFromPage, &okFrom, FALSE));
        int to = static_cast<int>(GetDlgItemInt(dlg, kToPage, &okTo, FALSE));
        // An empty "to" takes the "from" value, so "3" and a blank give pages 3 to 3.
        if (!okTo && okFrom) to = from, okTo = TRUE;
        // Example with nMinPage 1 and nMaxPage 10: 4 to 2, 0 to 5 or 3 to 11 are refused.
        if (!okFrom || !okTo || from < pd->nMinPage || to > pd->nMaxPage || from > to) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "The pages must lie between %u and %u, the first not after the last.", pd->nMinPage,
                          pd->nMaxPage);
            MessageBoxA(dlg, text, "Print", MB_OK | MB_ICONEXCLAMATION);
            // The focus goes to "to" when "from" is valid, else to "from".
            SetFocus(GetDlgItem(dlg, okFrom && from >= pd->nMinPage ? kToPage : kFromPage));
            return false;
        }
        s.range = PD_PAGENUMS;
        s.from = from;
        s.to = to;
    }
    if (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
        s.dm.dmCopies = static_cast<short>(copies);
        s.dm.dmCollate = s.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    }
    // The file is checked last, so copy and page errors are reported first, and only the "PDF
    // file" printer has one.
    return !ToFile(s) || ReadOutput(dlg, s);
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The State pointer is stored only at WM_INITDIALOG, so earlier messages see null, which the
    // WM_COMMAND branch checks.
    auto* s = reinterpret_cast<State*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dlg, DWLP_USER, lparam);
            InitDialog(dlg, *reinterpret_cast<State*>(lparam));
            return TRUE;
        case WM_COMMAND: {
            if (!s) return FALSE;
            int id = LOWORD(wparam), code = HIWORD(wparam);
            if (id == kPrinterCombo && code == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessageA(dlg, kPrinterCombo, CB_GETCURSEL, 0, 0);
                if (sel >= 0 && static_cast<size_t>(sel) < s->printers.size())
                    SelectPrinter(dlg, *s, static_cast<size_t>(sel), false);
                return TRUE;
            }
            if (id == kBrowseOutput && code == BN_CLICKED) {
                BrowseOutput(dlg, *s);
                return TRUE;
            }
            // Any radio click re-enables the page fields only when the page range is the one
            // checked.
            if ((id == kAllPages || id == kPageRange || id == kSelection) && code == BN_CLICKED) {
                EnableRange(dlg, IsDlgButtonChecked(dlg, kPageRange) == BST_CHECKED);
                return TRUE;
            }
            if (id == IDOK) {
                // A refusal by ReadChoices keeps the dialog open.
                if (ReadChoices(dlg, *s)) EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace qsm::print

using namespace qsm::print;

BOOL PrintDlgA(PRINTDLGA* pd) {
    // Reset first, so Cancel answers FALSE with error 0.
    qsm::wm::SetCommDlgExtendedError(0);
    if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
        qsm::wm::SetCommDlgExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // Registers MakePrinterDC, so the DC made in WriteBack comes from this module's printers.
    InstallPrinters();
    State s;
    s.pd = pd;
    s.setup = (pd->Flags & PD_PRINTSETUP) != 0;
    s.printers = ListPrinters();
    if (s.printers.empty()) {
        qsm::wm::SetCommDlgExtendedError(PDERR_NODEVICES);
        return FALSE;
    }
    auto indexOf = [&](const std::string& name) -> int {
        for (size_t i = 0; i < s.printers.size(); ++i)
            if (s.printers[i].name == name) return static_cast<int>(i);
        return -1;
    };
    int def = static_cast<int>(DefaultPrinterIndex(s.printers));
    // PD_RETURNDEFAULT needs both handles null; it shows nothing and answers the default printer's
    // defaults.
    if (pd->Flags & PD_RETURNDEFAULT) {
        if (pd->hDevMode || pd->hDevNames) {
            qsm::wm::SetCommDlgExtendedError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
        s.printer = static_cast<size_t>(std::max(def, 0));
        s.dm = DefaultDevMode(s.printers[s.printer]);
        s.setup = true;  // no page or copy results
        return WriteBack(s) ? TRUE : FALSE;
    }
    WORD isDefault = 0;
    // The output name of the given DEVNAMES becomes the proposed file.
    std::string device = DevNamesDevice(pd->hDevNames, &isDefault, &s.proposed);
    // Only a whole path is kept: "out.pdf" or an empty name gives "Untitled.pdf" in the documents
    // folder.
    if (s.proposed.empty() || s.proposed[0] != '/') s.proposed = DocumentsFolder() + "/Untitled.pdf";
    DEVMODEA given{};
    bool haveDevMode = ReadDevMode(pd->hDevMode, &given);
    // The DEVNAMES device wins; the device mode's name is used only without it.
    if (device.empty() && haveDevMode) device = DevModeDevice(given);
    int index = device.empty() ? def : indexOf(device);
    // A caller that said this printer was the default fails when the default has changed since.
    if (!device.empty() && (isDefault & DN_DEFAULTPRN) && index != def) {
        qsm::wm::SetCommDlgExtendedError(PDERR_DEFAULTDIFFERENT);
        return FALSE;
    }
    if (index < 0) {
        qsm::wm::SetCommDlgExtendedError(PDERR_PRINTERNOTFOUND);
        return FALSE;
    }
    s.printer = static_cast<size_t>(index);
    // The caller's device mode is used only when it names the printer chosen.
    s.dm = haveDevMode && DevModeDevice(given) == s.printers[s.printer].name
               ? given
               : DefaultDevMode(s.printers[s.printer]);
    qsm::wm::DialogTemplate t;
    std::string error;
    const char* text = s.setup ? kSetupTemplate : kPrintTemplate;
    if (!qsm::wm::ParseDialogTemplate(text, std::strlen(text), &t, &error)) {
        qsm::wm::SetCommDlgExtendedError(PDERR_SETUPFAILURE);
        return FALSE;
    }
    // Runs modally, so s stays alive on this stack for the dialog's whole life.
    INT_PTR r = qsm::wm::DialogBoxFromTemplate(t, pd->hwndOwner, DialogProc, reinterpret_cast<LPARAM>(&s));
    // -1 means the dialog could not be made; Cancel leaves the error at 0.
    if (r == -1) qsm::wm::SetCommDlgExtendedError(CDERR_DIALOGFAILURE);
    if (r != IDOK) return FALSE;
    return WriteBack(s) ? TRUE : FALSE;
}
