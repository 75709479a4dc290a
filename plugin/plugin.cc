/*
 * Loads the score files the browser delivers and hosts the player in the browser's window. Each
 * CPlugin finds the viewer's installation, sets up its private font list and reads the autostart
 * parameter; Init wraps the browser's window, and Resize or a delivered file creates the player
 * once a score and a window with a size both exist. Shut tears this down in the reverse order.
 * Until the player exists the wrapped window paints a banner. Loading falls back to a repaired
 * temporary copy of a binary file, and to a placeholder score when nothing can be read.
 */
#include "plugin/plugin.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "core/file_stream.h"
#include "core/file_utils.h"
#include "core/reg_key.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/wm/winuser.h"
#include "plugin/np_entry.h"
#include "plugin/player_client.h"
#include "score/file/score_file.h"
#include "score/file/text_import.h"
#include "score/music_score.h"
#include "score/music_staff.h"
#include "viewer/private_fonts.h"

namespace {

constexpr char kViewerUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuillStave Composer 2 Viewer";
// The viewer program's file in its installation folder.
constexpr char kViewerProgramName[] = "QSM2View";
constexpr char kMakerAddress[] = "www.quillstave.com";

// The viewer's installation folder from its uninstall entry, however long; empty when there is none.
std::string ReadInstallLocation() {
    // Read from the machine-wide uninstall entry, so it is found only for an installation
    // registered under HKEY_LOCAL_MACHINE.
    TKeyReadOnly key(HKEY_LOCAL_MACHINE, kViewerUninstallKey);
    if (!key.IsOpen()) return {};
    // The first query only asks the value's size, so paths of any length fit.
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.GetHandle(), "InstallLocation", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return {};
    std::string text(size, '\0');
    if (RegQueryValueExA(key.GetHandle(), "InstallLocation", nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    // The stored size includes the terminating null, which is cut off here along with anything
    // after an embedded null.
    text.resize(std::strlen(text.c_str()));
    return text;
}

TMusicScore* ReadTextScore(const char* path) {
    TQSRBFStream in(5, path, 1024);
    if (!in.IsOpen()) return nullptr;
    // The busy cursor lasts for the whole import and is restored when the function returns.
    TQSBusyCursor busy;
    return ImportTextScore(in, nullptr, -1);
}

TMusicScore* ReadBinaryScore(const char* path) {
    TScoreFileHeader hdr;
    TMusicScore* score = LoadScoreFile(path, hdr, nullptr);
    // The retry happens only when the file reads as no score or as damaged and its bytes look like
    // they may have altered line ends.
    if ((hdr.Status == StatusNotScoreFile || hdr.Status == StatusDamaged) &&
        qsm::MayHaveLineEndDamage(path)) {
        // A file that went through a text transfer: read it again with its line ends set back.
        delete score;
        score = nullptr;
        char folder[MAX_PATH];
        char copy[MAX_PATH];
        if (GetTempPathA(sizeof folder, folder) != 0 && GetTempFileNameA(folder, "qsm", 0, copy) != 0) {
            // The repaired copy is loaded into the same header, so the status check below judges
            // the copy's result.
            if (RepairCrLfCopy(path, copy)) score = LoadScoreFile(copy, hdr, nullptr);
            // The temporary copy is removed whether or not the repair or load worked.
            unlink(copy);
        }
    }
    // What the viewer would not open is not shown either: an empty file, or one damaged or cut short.
    if (hdr.Status != StatusOk && hdr.Status != StatusOldFormat) {
        delete score;
        score = nullptr;
    }
    return score;
}

TMusicScore* MakePlaceholderScore() {
    // Allocation failure returns null rather than throwing, and ShowScore then keeps the current
    // score.
    std::unique_ptr<TMusicScore> score(new (std::nothrow) TMusicScore());
    if (!score) return nullptr;
    TMusicStaff* staff = new (std::nothrow) TMusicStaff();
    if (!staff) return nullptr;
    score->AddStaff(staff);
    // The placeholder is one empty staff whose title tells the user that loading failed.
    std::strcpy(score->SongInfo.Title, "Error - File failed to load");
    std::strcpy(score->SongInfo.Author, "QuillStave Software, Inc.");
    return score.release();
}

}  // namespace

namespace qsm {

TMusicScore* LoadPluginScoreFile(const char* path, bool textFormat) {
    // The text or binary reader is chosen by the caller's flag, not by the file's contents.
    TMusicScore* score = textFormat ? ReadTextScore(path) : ReadBinaryScore(path);
    // Null is returned only when even the placeholder cannot be allocated.
    return score != nullptr ? score : MakePlaceholderScore();
}

std::string ViewerProgramIn(const char* installFolder) {
    if (installFolder == nullptr || *installFolder == '\0') return {};
    std::string program = NativePath(installFolder);
    if (program.empty()) return {};
    // A folder given with or without a trailing slash gives the same program path.
    if (program.back() != '/') program.push_back('/');
    program += kViewerProgramName;
    // A path is returned only when the program file exists, so callers can test for an empty
    // string.
    return IsPlainFile(program.c_str()) ? program : std::string();
}

}  // namespace qsm

// ---- the browser's window ----

DEFINE_RESPONSE_TABLE1(TPluginParentWindow, TWindow)
EV_WM_PAINT, EV_WM_SIZE, EV_WM_SETFOCUS, END_RESPONSE_TABLE;

// The browser's window is attached rather than created; the destructor detaches it so the browser
// keeps its window.
TPluginParentWindow::TPluginParentWindow(HWND browserWindow, CPlugin* plugin, TModule* module)
    : TWindow(browserWindow, module), Plugin(plugin) {
    // The browser's window keeps its own procedure for everything not handled here.
    Attach(browserWindow);
}

TPluginParentWindow::~TPluginParentWindow() {
    Detach();
}

void TPluginParentWindow::EvPaint() {
    TPaintDC dc(Handle);
    TRect r(dc.Ps.rcPaint);
    Paint(dc, dc.Ps.fErase != 0, r);
}

// The banner shown until the player covers the window: a gradient from blue to black and two shadowed lines.
void TPluginParentWindow::Paint(TDC& dc, bool, TRect& rect) {
    // Once the player exists it covers the window, so nothing is painted underneath.
    if (Plugin != nullptr && Plugin->GetPlayerClient() != nullptr) return;
    const TRect client = GetClientRect();
    const int width = client.Width(), height = client.Height();
    for (int k = 0; k < 64; ++k) {
        // 64 bands, each a 64th of the height: a 256 pixel window gets 4 pixel bands, the blue
        // falling by 4 each band from 255 to 3.
        TRect band(0, 4 * k * height / 256, width, 4 * (k + 1) * height / 256);
        // Bands outside the invalid rectangle are skipped, so a partial repaint fills only what it
        // needs.
        if (!band.Touches(rect)) continue;
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255 - 4 * k));
        ::FillRect(dc, &band, brush);
        // Each band's brush is deleted right after use, so no GDI object outlives a paint.
        DeleteObject(brush);
    }
    // Transparent mode lets the shadow and the text draw over the gradient without boxes.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    auto shadowed = [&dc](int x, int y, const char* text) {
        const int n = static_cast<int>(std::strlen(text));
        SetTextColor(dc, RGB(0, 0, 0));
        // The black copy is drawn 4 pixels down and right first, so the white text on top leaves
        // it as a shadow.
        TextOutA(dc, x + 4, y + 4, text, n);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, x, y, text, n);
    };
    const char* title = "QSM Browser Plugin";
    SIZE size{};
    GetTextExtentPoint32A(dc, title, static_cast<int>(std::strlen(title)), &size);
    const int y = 18;
    shadowed((width - size.cx) / 2 - 2, y, title);
    SIZE second{};
    GetTextExtentPoint32A(dc, kMakerAddress, static_cast<int>(std::strlen(kMakerAddress)), &second);
    // The second line sits 3 pixels below the title's height.
    shadowed((width - second.cx) / 2 - 4, y + size.cy + 3, kMakerAddress);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void TPluginParentWindow::EvSize(UINT sizeType, const TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A resize may be the first time the window has a size, which is when Resize creates the
    // player.
    if (Plugin != nullptr) Plugin->Resize();
}

void TPluginParentWindow::EvSetFocus(HWND) {
    // Focus given to the browser's window moves on to the player, so its controls take keyboard
    // input.
    if (Plugin != nullptr && Plugin->GetPlayerClient() != nullptr && Plugin->GetPlayerClient()->GetHandle())
        ::SetFocus(Plugin->GetPlayerClient()->GetHandle());
}

// ---- the instance ----

CPlugin::CPlugin(TApplication* app, HINSTANCE instance, NPP npp, uint16 mode, int16 argc, char* argn[],
                 char* argv[])
    : Npp(npp), Instance(instance), App(app) {
    // Room for a full path is reserved up front.
    CacheFile.reserve(MAX_PATH);
    Gdi32 = LoadLibraryA("gdi32.dll");
    // The private font calls are looked up at run time; when gdi32 or either entry is missing the
    // procedures are null.
    auto add = reinterpret_cast<TPrivateFonts::TAddProc>(Gdi32 ? GetProcAddress(Gdi32, "AddFontResourceExA")
                                                               : nullptr);
    auto remove = reinterpret_cast<TPrivateFonts::TRemoveProc>(
        Gdi32 ? GetProcAddress(Gdi32, "RemoveFontResourceExA") : nullptr);

    // The plug-in's own folder, unless the viewer is installed: then the viewer's.
    char own[MAX_PATH] = "";
    GetModuleFileNameA(instance, own, sizeof own);
    // Cuts the module's path down to its folder, so the font list is looked for next to the
    // plug-in.
    StripFileName(own, true);
    std::string folder = own;
    const std::string location = ReadInstallLocation();
    if (!location.empty()) {
        folder = qsm::NativePath(location.c_str());
        // The viewer's program is looked for only in the registered installation folder; otherwise
        // it stays empty and CmViewer reports it missing.
        ViewerProgram = qsm::ViewerProgramIn(location.c_str());
    }
    FontListFile = folder;
    // A slash is added only when missing, so the font list path has exactly one between folder and
    // file.
    if (FontListFile.empty() || FontListFile.back() != '/') FontListFile.push_back('/');
    FontListFile += "Fonts/fonts.ini";
    PrivateFonts = std::make_unique<TPrivateFonts>(FontListFile, add, remove);

    // Only an embedded instance reads the page's parameters; other modes never start by
    // themselves.
    if (mode != NP_EMBED) return;
    Embedded = true;
    if (argn == nullptr || argv == nullptr) return;
    for (int i = 0; i < argc; ++i) {
        // Both name and value compare case-insensitively, so AUTOSTART=True counts; a repeated
        // parameter with any other value leaves an earlier true in place.
        if (argn[i] != nullptr && argv[i] != nullptr && strcasecmp(argn[i], "autostart") == 0 &&
            strcasecmp(argv[i], "true") == 0)
            AutoStart = true;
    }
}

CPlugin::~CPlugin() {
    Shut();
    delete Score;  // a file delivered before any window
    PrivateFonts.reset();
    if (Gdi32) FreeLibrary(Gdi32);
}

const char* CPlugin::GetUserAgent() const {
    return NPN_UserAgent(Npp);
}

bool CPlugin::Init(HWND browserWindow, const char* windowName) {
    // A null window leaves the instance uninitialised, so Shut does nothing later.
    if (browserWindow == nullptr) return false;
    ParentWindow = new TPluginParentWindow(browserWindow, this, App);
    // A null window name is stored as an empty string.
    WindowName = windowName != nullptr ? windowName : "";
    Initialised = true;
    return true;
}

void CPlugin::Shut() {
    // Shut is safe to call twice: the flag makes the second call return at once.
    if (!Initialised) return;
    if (PlayerClient != nullptr) {
        // The player's window is destroyed before the object is deleted, and both go before the
        // score the player shows.
        if (PlayerClient->IsWindow()) PlayerClient->Destroy();
        delete PlayerClient;
        PlayerClient = nullptr;
    }
    delete Score;
    Score = nullptr;
    // Private fonts are removed only after the player, which may still be using them, has gone.
    PrivateFonts->RemoveAll();
    delete ParentWindow;
    ParentWindow = nullptr;
    Initialised = false;
}

void CPlugin::Resize() {
    if (ParentWindow == nullptr || !ParentWindow->IsWindow()) return;
    const TRect r = ParentWindow->GetClientRect();
    // Only a real size change does any work, so repeated size messages with the same size are
    // ignored.
    if (r.Width() == Width && r.Height() == Height) return;
    Width = r.Width();
    Height = r.Height();
    if (PlayerClient != nullptr)
        PlayerClient->FitToParent();
    else
        CreatePlayerClient();
}

void CPlugin::CreatePlayerClient() {
    // The player is created at most once, and only when a score and a live parent window both
    // exist.
    if (Score == nullptr || ParentWindow == nullptr || PlayerClient != nullptr || !ParentWindow->IsWindow())
        return;
    const TRect r = ParentWindow->GetClientRect();
    // A window of zero width or height waits for a later Resize.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    PlayerClient = new TQSPlayerClient(this, ParentWindow, Score, App);
    // A failed Create leaves PlayerClient null, so a later Resize or score delivery tries again.
    if (!PlayerClient->Create()) {
        delete PlayerClient;
        PlayerClient = nullptr;
        return;
    }
    PlayerClient->FitToParent();
}

void CPlugin::OnStreamAsFile(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return;
    CacheFile = fileName;
    // The format is chosen from the file's guessed extension; a .qsmtxt file is read as text,
    // anything else as binary.
    TextFormat = std::strcmp(GuessScoreFileExtension(fileName), ".qsmtxt") == 0;
    ShowScore(LoadStreamFile());
}

void CPlugin::OnStreamFailed() {
    // A failure after a score has arrived keeps that score; otherwise the placeholder tells the
    // user.
    if (Score == nullptr) ShowScore(MakePlaceholderScore());
}

void CPlugin::ShowScore(TMusicScore* loaded) {
    // Out of memory: the player keeps showing the score it has.
    if (loaded == nullptr) return;
    TMusicScore* previous = Score;
    Score = loaded;
    // The score's fonts are checked against the private fonts before the player shows it.
    PrivateFonts->CheckScoreFonts(*Score);
    if (PlayerClient != nullptr)
        PlayerClient->SetScore(Score);
    else
        CreatePlayerClient();
    // The previous score is deleted only after the player has switched to the new one, because the
    // player's view and controller still pointed to it until then.
    delete previous;
}

TMusicScore* CPlugin::LoadStreamFile() {
    return qsm::LoadPluginScoreFile(CacheFile.c_str(), TextFormat);
}

void CPlugin::LeavePage() {
    if (PlayerClient == nullptr) return;
    // Play is stopped before the window goes; the player object stays until Shut deletes it.
    PlayerClient->CmStop();
    if (PlayerClient->IsWindow()) PlayerClient->Destroy();
}

// Printing does nothing.
void CPlugin::Print(NPPrint*) {}
