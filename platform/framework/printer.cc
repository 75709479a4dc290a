// Printers, print dialog data and printer DCs of the class library.
#include "platform/framework/printer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/framework/window.h"
#include "platform/kernel/memory.h"

namespace {

// Fits an int page number or count into a WORD field of PRINTDLGA. For example, -3 becomes 0 and
// 2147483647 becomes 65535, so a huge maximum does not wrap.
WORD PageWord(int page) {
    return static_cast<WORD>(std::clamp(page, 0, 0xFFFF));
}

// Copies size bytes into a new movable, zero-filled global block, as the dialog's hDevMode and
// hDevNames need. It returns null when allocation fails, and the caller frees the block.
HGLOBAL NewBlock(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

// Each offset counts bytes from the block's start. For example, with the 8-byte header and driver
// "winspool", the driver sits at 8 and the device at 17 (8 + 8 characters + NUL).
HGLOBAL DevNamesBlock(const std::string& driver, const std::string& device, const std::string& output,
                      bool isDefault) {
    // The block starts with room for the header, so the first string lands right after it.
    std::vector<char> block(sizeof(DEVNAMES));
    DEVNAMES dn{};
    auto add = [&](const std::string& s) {
        auto at = static_cast<WORD>(block.size());
        block.insert(block.end(), s.begin(), s.end());
        block.push_back('\0');
        return at;
    };
    dn.wDriverOffset = add(driver);
    dn.wDeviceOffset = add(device);
    dn.wOutputOffset = add(output);
    dn.wDefault = isDefault ? DN_DEFAULTPRN : 0;
    // The header is copied in last, once all three offsets are known.
    std::memcpy(block.data(), &dn, sizeof dn);
    return NewBlock(block.data(), block.size());
}

// Reads names and device mode back from the dialog's blocks.
void ReadBlocks(const PRINTDLGA& pd, TPrintDialog::TData& data, std::string* driver, std::string* device,
                std::string* output, bool* isDefault) {
    if (pd.hDevNames) {
        // The block's size bounds every read. An offset past the end gives an empty name, and
        // strnlen stops at the end when a name lacks its NUL.
        SIZE_T size = GlobalSize(pd.hDevNames);
        const auto* p = static_cast<const char*>(GlobalLock(pd.hDevNames));
        DEVNAMES dn{};
        std::memcpy(&dn, p, sizeof dn);
        auto at = [&](WORD off) {
            return off < size ? std::string(p + off, strnlen(p + off, size - off)) : "";
        };
        *driver = at(dn.wDriverOffset);
        *device = at(dn.wDeviceOffset);
        *output = at(dn.wOutputOffset);
        *isDefault = dn.wDefault & DN_DEFAULTPRN;
        GlobalUnlock(pd.hDevNames);
    }
    // Only the fixed DEVMODEA part is copied, so bytes beyond it are not kept.
    if (pd.hDevMode && GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA)) {
        DEVMODEA dm;
        std::memcpy(&dm, GlobalLock(pd.hDevMode), sizeof dm);
        GlobalUnlock(pd.hDevMode);
        data.SetDevMode(&dm);
    }
}

}  // namespace

TPrintDC::TPrintDC(const char* driver, const char* device, const char* output, const DEVMODEA* devmode)
    : TDC(CreateDCA(driver, device, output, devmode)) {}

// Objects selected into the DC are put back before the handle is deleted. The handle is then
// cleared so nothing uses the deleted DC.
TPrintDC::~TPrintDC() {
    RestoreObjects();
    if (Handle) ::DeleteDC(Handle);
    Handle = nullptr;
}

int TPrintDC::StartDoc(const char* docName, const char* output) const {
    DOCINFOA di{sizeof(DOCINFOA), docName, output, nullptr, 0};
    return ::StartDocA(Handle, &di);
}

// A DC the dialog made and nobody took through TransferDC is deleted here.
TPrintDialog::TData::~TData() {
    if (Dc) ::DeleteDC(Dc);
}

void TPrintDialog::TData::SetDevNames(const char* driver, const char* device, const char* output) {
    Driver = driver ? driver : "";
    Device = device ? device : "";
    Output = output ? output : "";
    // Names set by hand never count as the default printer; Execute sets the flag again after
    // reading the dialog.
    IsDefault = false;
}

void TPrintDialog::TData::ClearDevNames() {
    Driver.clear();
    Device.clear();
    Output.clear();
    IsDefault = false;
}

void TPrintDialog::TData::SetDevMode(const DEVMODEA* devMode) {
    if (devMode)
        DevMode = *devMode;
    else
        DevMode.reset();
}

// The new TPrintDC owns the handle, and Dc is cleared so this destructor does not delete it too. A
// second call returns null.
TPrintDC* TPrintDialog::TData::TransferDC() {
    if (!Dc) return nullptr;
    auto* dc = new TPrintDC(Dc);
    Dc = nullptr;
    return dc;
}

int TPrintDialog::Execute() {
    qsm::print::InstallPrinters();
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    pd.Flags = Data.Flags;
    pd.nFromPage = PageWord(Data.FromPage);
    pd.nToPage = PageWord(Data.ToPage);
    pd.nMinPage = PageWord(Data.MinPage);
    pd.nMaxPage = PageWord(Data.MaxPage);
    pd.nCopies = PageWord(Data.Copies);
    if (Data.DevMode) pd.hDevMode = NewBlock(&*Data.DevMode, sizeof(DEVMODEA));
    // Names go to the dialog only when a device or an output is set; with neither, the dialog
    // picks its own printer.
    if (!Data.Device.empty() || !Data.Output.empty())
        pd.hDevNames = DevNamesBlock(Data.Driver, Data.Device, Data.Output, Data.IsDefault);
    BOOL ok = PrintDlgA(&pd);
    // A cancel also makes CommDlgExtendedError answer 0, so a nonzero Error marks a real failure.
    Data.Error = ok ? 0 : CommDlgExtendedError();
    if (ok) {
        std::string driver, device, output;
        bool isDefault = false;
        ReadBlocks(pd, Data, &driver, &device, &output, &isDefault);
        // SetDevNames clears IsDefault, so the dialog's flag is restored on the next line.
        Data.SetDevNames(driver.c_str(), device.c_str(), output.c_str());
        Data.IsDefault = isDefault;
        Data.Flags = pd.Flags;
        // Set-up and return-default runs bring no pages or copies back.
        if (!(pd.Flags & (PD_PRINTSETUP | PD_RETURNDEFAULT))) {
            Data.FromPage = pd.nFromPage;
            Data.ToPage = pd.nToPage;
            Data.Copies = pd.nCopies;
        }
        // hDC is null when PD_RETURNDC was not asked. An earlier DC that was never transferred is
        // deleted before it is replaced.
        if (Data.Dc) ::DeleteDC(Data.Dc);
        Data.Dc = pd.hDC;
    }
    // Both blocks are freed after every run, including any the dialog put in their place.
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    return ok ? IDOK : IDCANCEL;
}

TPrinter::TPrinter() {
    qsm::print::InstallPrinters();
    GetDefaultPrinter();
}

TPrinter::~TPrinter() = default;

void TPrinter::ClearDevice() {
    Data.ClearDevNames();
    Data.ClearDevMode();
}

void TPrinter::SetPrinter(const char* driver, const char* device, const char* output) {
    Data.SetDevNames(driver, device, output);
}

// The old names and device mode are cleared first so the dialog is not handed them. Flags are
// PD_RETURNDEFAULT alone, so no DC is made and no pages are written back. The caller's flags come
// back afterwards.
void TPrinter::GetDefaultPrinter() {
    ClearDevice();
    DWORD flags = Data.Flags;
    Data.Flags = PD_RETURNDEFAULT;
    TPrintDialog(nullptr, Data).Execute();
    Data.Flags = flags;
}

bool TPrinter::Setup(TWindow* parent) {
    DWORD flags = Data.Flags;
    // Flags that would skip the dialog or make a DC are removed and set-up is added. For example,
    // PD_RETURNDC|PD_PAGENUMS becomes PD_PAGENUMS|PD_PRINTSETUP for the run.
    Data.Flags = (flags & ~static_cast<DWORD>(PD_RETURNDEFAULT | PD_RETURNDC | PD_RETURNIC)) | PD_PRINTSETUP;
    bool ok = TPrintDialog(parent, Data).Execute() == IDOK;
    // The flags are restored whether or not the user confirmed, replacing the flags Execute copied
    // from the dialog.
    Data.Flags = flags;
    return ok;
}
