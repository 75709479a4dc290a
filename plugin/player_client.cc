/*
 * Builds and runs the player window the plug-in shows: a button bar, a position slider with a time
 * text, the song's title lines and a static score view, all placed by layout constraints set in
 * the constructor. The bar's buttons send their commands up to the player, whose response table
 * routes them to the Cm handlers, while the Ce handlers set each button's enabled and checked
 * state. Playing goes through a controller made on the first play, which drives the score player
 * the view follows. A timer moves the slider and refreshes the time text and the buttons, and
 * SetScore can swap the score and rebuild the title fonts at any time.
 */
#include "plugin/player_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/reg_key.h"
#include "core/sys_info.h"
#include "midi/view_play_source.h"
#include "platform/kernel/shell.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry.h"
#include "plugin/gadgets.h"
#include "plugin/play_control.h"
#include "plugin/plugin.h"
#include "plugin/save_copy.h"
#include "render/view/score_view.h"
#include "score/base/fonts_data.h"
#include "score/music_score.h"
#include "ui/controls.h"
#include "ui/slider.h"
#include "ui/ui_util.h"

namespace {

constexpr char kStaffColorsKey[] = "Software\\QuillStave Software\\QuillStave Composer 2\\StaffColors";
// The slider runs from 0 to 256, so one slider step is 1/256 of the song's play time; SliderToMs
// and MsToSlider shift by 8 to match.
constexpr int kSliderRange = 256;
constexpr int kThumbBitmap = 32000;
// Used both for the bar's layout height and as the bar's least desired height, so the two agree.
constexpr int kBarHeight = 27;

// The screen's resolution.
int ScreenDpi() {
    // A failed screen DC falls back to 96 dpi, which makes Px return its input unchanged.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi;
}

// A length the player's layout gives in pixels at 96 dpi, on the screen.
int Px(int pixels) {
    // At 144 dpi, Px(27) is MulDiv(27, 144, 96) = 40 pixels.
    return MulDiv(pixels, ScreenDpi(), 96);
}

// The player bar: commands its buttons post go on to the player.
class TPlayerBar : public TControlBar {
public:
    TPlayerBar(TWindow* parent, TFont* font, TModule* module)
        : TControlBar(parent, Horizontal, font, module) {}
    // The bar keeps its 27 pixels (at 96 dpi) whatever its buttons ask for.
    void GetDesiredSize(TSize& size) override {
        TControlBar::GetDesiredSize(size);
        // The base size is kept when it is taller than the scaled bar height.
        size.cy = std::max<int>(size.cy, Px(kBarHeight));
    }
    LRESULT EvCommand(UINT id, HWND hWndCtl, UINT notifyCode) override {
        // Gadget buttons post commands with no control handle; these go to the player window, so
        // its response table handles them rather than the bar's.
        if (hWndCtl == nullptr && GetParentH() != nullptr)
            return ::SendMessageA(GetParentH(), WM_COMMAND, MAKEWPARAM(id, notifyCode), 0);
        return TControlBar::EvCommand(id, hWndCtl, notifyCode);
    }
};

// The bar's font: 10 points on the screen.
TFont* MakeBarFont() {
    // A negative height asks for the character height: 10 points at 96 dpi gives MulDiv(10, 96,
    // 72) = 13 pixels.
    return new TFont("MS Sans Serif", -MulDiv(10, ScreenDpi(), 72));
}

TQSRStatic* MakeText(TWindow* parent, int id, UINT limit, DWORD align, TModule* module) {
    // The 10 x 10 size is a placeholder; the player's layout metrics size each text.
    auto* text = new TQSRStatic(parent, id, "", 0, 0, 10, 10, limit, module);
    // SS_NOPREFIX keeps an ampersand in a song's title from being shown as an underline.
    text->Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | SS_NOPREFIX | align;
    return text;
}

// The width of the longest time text in the time font, plus 4.
int TimeTextWidth(HFONT font) {
    // A memory DC compatible with the screen is enough to measure text; the old object is selected
    // back before the DC is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // Sets how much room the time text gets to the left of the slider; a longer time string would
    // be clipped.
    const char* widest = "99:99 / 99:99";
    SIZE size{};
    GetTextExtentPoint32A(dc, widest, static_cast<int>(std::strlen(widest)), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx + 4;
}

// The name offered for a copy: the title, with the characters that would make it a path written as dashes.
// The name a copy is offered under: the song's title (code page 1252) as a file name of the system (UTF-8).
std::string CopyNameOf(const char* title) {
    // A null title gives an empty name.
    std::string name = qsm::Utf8From1252(title != nullptr ? title : "");
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), '\\', '-');
    return name;
}

}  // namespace

// Every control asks the player for its colours: the slider as a scroll bar, the texts as statics.
#define QSP_EV_CTLCOLOR(msg)                      \
    QSM_EV(msg, return reinterpret_cast<LRESULT>( \
                    self_.EvCtlColor(reinterpret_cast<HDC>(wp_), reinterpret_cast<HWND>(lp_), msg));)

// ---- dialogs ----

TPlayerDialog::TPlayerDialog(TWindow* parent, int resId, TModule* module) : TDialog(parent, resId, module) {}

// ---- the player ----

DEFINE_RESPONSE_TABLE1(TQSPlayerClient, TLayoutWindow)
EV_REGISTERED("QSINIT", EvQsInit), EV_REGISTERED("QSMMidiSeq", EvMidiSeq), EV_WM_TIMER,
    QSP_EV_CTLCOLOR(WM_CTLCOLORMSGBOX), QSP_EV_CTLCOLOR(WM_CTLCOLOREDIT), QSP_EV_CTLCOLOR(WM_CTLCOLORLISTBOX),
    QSP_EV_CTLCOLOR(WM_CTLCOLORBTN), QSP_EV_CTLCOLOR(WM_CTLCOLORDLG), QSP_EV_CTLCOLOR(WM_CTLCOLORSCROLLBAR),
    QSP_EV_CTLCOLOR(WM_CTLCOLORSTATIC), EV_WM_SETFOCUS, EV_WM_HSCROLL, EV_COMMAND(CM_QSP_ABOUT, CmAbout),
    EV_COMMAND(CM_QSP_INFO, CmInfo), EV_COMMAND(CM_QSP_ZOOMIN, CmZoomIn),
    EV_COMMAND(CM_QSP_ZOOMOUT, CmZoomOut), EV_COMMAND(CM_QSP_PLAY, CmPlay), EV_COMMAND(CM_QSP_STOP, CmStop),
    EV_COMMAND(CM_QSP_VIEWER, CmViewer), EV_COMMAND(CM_QSP_PAUSE, CmPause),
    EV_COMMAND(CM_QSP_VOLUME, CmVolume), EV_COMMAND(CM_QSP_SAVECOPY, CmSaveCopy),
    EV_COMMAND_ENABLE(CM_QSP_PLAY, CePlay), EV_COMMAND_ENABLE(CM_QSP_STOP, CeStop),
    EV_COMMAND_ENABLE(CM_QSP_VIEWER, CeNotPlaying), EV_COMMAND_ENABLE(CM_QSP_SAVECOPY, CeNotPlaying),
    EV_COMMAND_ENABLE(CM_QSP_PAUSE, CePause), END_RESPONSE_TABLE;

// The two messages are registered here so their ids exist before the response table or SetupWindow
// uses them.
TQSPlayerClient::TQSPlayerClient(CPlugin* plugin, TWindow* parent, TMusicScore* score, TModule* module)
    : TWindow(parent, nullptr, module), TLayoutWindow(parent, nullptr, module), Plugin(plugin), Score(score) {
    RegisterWindowMessageA("QSINIT");
    RegisterWindowMessageA("QSMMidiSeq");
    // The player's white background is never painted over its children: a child that paints before the
    // player's first paint (the bar's buttons when play starts at once) keeps what it drew.
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN;

    // The bar owns its font object; the player never deletes it.
    PlayerBar = new TPlayerBar(this, MakeBarFont(), module);
    PlayerBar->SetHintMode(TGadgetWindow::NoHints);
    // Each button's command id also serves as its bitmap id, so the ids here must match the
    // module's bitmaps.
    auto button = [this](int id) { PlayerBar->Insert(*new TQSCommandButtonGadget(id, id, 0, true)); };
    auto separator = [this] { PlayerBar->Insert(*new TQSFlatBtnSeparatorGadget); };
    button(CM_QSP_ZOOMIN);
    button(CM_QSP_ZOOMOUT);
    separator();
    button(CM_QSP_VIEWER);
    button(CM_QSP_SAVECOPY);
    separator();
    button(CM_QSP_PLAY);
    button(CM_QSP_PAUSE);
    button(CM_QSP_STOP);
    button(CM_QSP_VOLUME);
    separator();
    button(CM_QSP_INFO);
    button(CM_QSP_ABOUT);

    // The initial 100 pixel width is replaced by the layout metrics below.
    Slider = new TQSHSlider(this, IDC_QSP_SLIDER, 0, 0, 100, Px(25), kThumbBitmap, module);
    Slider->SetChannelThickness(7);
    TimeText = MakeText(this, IDC_QSP_TIME, 20, SS_RIGHT, module);
    Title = MakeText(this, IDC_QSP_TITLE, 60, SS_CENTER, module);
    Author = MakeText(this, IDC_QSP_AUTHOR, 50, SS_RIGHT, module);
    Lyricist = MakeText(this, IDC_QSP_LYRICIST, 50, SS_LEFT, module);
    Copyright1 = MakeText(this, IDC_QSP_COPYRIGHT1, 80, SS_CENTER, module);
    Copyright2 = MakeText(this, IDC_QSP_COPYRIGHT2, 80, SS_CENTER, module);

    Palette = std::make_unique<TColorPalette>();
    // When the staff colour key is missing, the palette keeps whatever its constructor set.
    TKeyReadOnly colours(HKEY_CURRENT_USER, kStaffColorsKey);
    if (colours.IsOpen()) Palette->Load(colours);
    View = new TStaticScoreView(score, Palette.get(), this, IDC_QSP_VIEW, "Standard", 0, 0, 100, 100, module);
    // Layout mode is turned on before any score is set, so the first SetScore lays the score out
    // for the view's width.
    View->SetLayoutOption(true);

    // The time text's own font; SetupWindow hands it to the text once its window exists, and the
    // destructor deletes it.
    TimeFont = CreateFontA(-Px(11), 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Times New Roman");

    const int border = GetSystemMetrics(SM_CXBORDER);
    // The slider begins to the right of the widest time text, so the time text and slider never
    // overlap.
    const int timeWidth = TimeTextWidth(TimeFont);
    TLayoutMetrics m;
    // The bar spans the parent's full width at the top, with a fixed height.
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 0);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, 0);
    m.Y.Set(lmTop, lmSameAs, lmParent, lmTop, 0);
    m.Height.Absolute(Px(kBarHeight));
    SetChildLayoutMetrics(*PlayerBar, m);

    m = TLayoutMetrics();
    // The slider starts after the time text's width and stops 4 pixels short of the parent's right
    // edge; its top is 8 pixels below the bar and its bottom 35.
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, timeWidth + Px(3));
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, Px(-4));
    m.Y.Set(lmTop, lmSameAs, PlayerBar, lmBottom, Px(8));
    m.Height.Set(lmBottom, lmSameAs, PlayerBar, lmBottom, Px(35));
    SetChildLayoutMetrics(*Slider, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, Px(1));
    // The time text ends 3 pixels before the slider starts and sits 3 pixels lower than the
    // slider's top.
    m.Width.Set(lmRight, lmSameAs, Slider, lmLeft, Px(-3));
    m.Y.Set(lmTop, lmSameAs, PlayerBar, lmBottom, Px(11));
    m.Height.Set(lmBottom, lmSameAs, PlayerBar, lmBottom, Px(32));
    SetChildLayoutMetrics(*TimeText, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 0);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, 0);
    // The title takes the full width in a 32 pixel band just under the slider.
    m.Y.Set(lmTop, lmSameAs, Slider, lmBottom, 0);
    m.Height.Set(lmBottom, lmSameAs, Slider, lmBottom, Px(32));
    SetChildLayoutMetrics(*Title, m);

    m = TLayoutMetrics();
    // The author fills the right half below the title and the lyricist the left half, each inset
    // by ten border widths from the outer edge.
    m.X.Set(lmLeft, lmSameAs, lmParent, lmCenter, 0);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, -10 * border);
    m.Y.Set(lmTop, lmSameAs, Title, lmBottom, 0);
    m.Height.Set(lmBottom, lmSameAs, Title, lmBottom, Px(18));
    SetChildLayoutMetrics(*Author, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 10 * border);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmCenter, 0);
    m.Y.Set(lmTop, lmSameAs, Title, lmBottom, 0);
    m.Height.Set(lmBottom, lmSameAs, Title, lmBottom, Px(18));
    SetChildLayoutMetrics(*Lyricist, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 0);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, 0);
    m.Y.Set(lmTop, lmSameAs, lmParent, lmBottom, Px(-14));
    m.Height.Set(lmBottom, lmSameAs, lmParent, lmBottom, 0);
    SetChildLayoutMetrics(*Copyright2, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 0);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, 0);
    m.Y.Set(lmTop, lmSameAs, Copyright2, lmTop, Px(-14));
    m.Height.Set(lmBottom, lmSameAs, Copyright2, lmTop, Px(-1));
    SetChildLayoutMetrics(*Copyright1, m);

    m = TLayoutMetrics();
    m.X.Set(lmLeft, lmSameAs, lmParent, lmLeft, 10 * border);
    m.Width.Set(lmRight, lmSameAs, lmParent, lmRight, 0);
    m.Y.Set(lmTop, lmSameAs, Author, lmBottom, 0);
    m.Height.Set(lmBottom, lmSameAs, Copyright1, lmTop, 0);
    SetChildLayoutMetrics(*View, m);
}

TQSPlayerClient::~TQSPlayerClient() {
    // The controller is deleted first because it holds a pointer to ScorePlayer and to the score.
    delete Controller;
    Controller = nullptr;
    ScorePlayer.SetScore(nullptr);
    delete View;
    View = nullptr;
    Palette.reset();
    DeleteScoreFonts();
    // The font is taken off the time text before it is deleted, so the control never holds a
    // deleted font handle.
    if (TimeText->GetHandle()) TimeText->SendMessage(WM_SETFONT, 0, 0);
    if (TimeFont) DeleteObject(TimeFont);
}

void TQSPlayerClient::GetWindowClass(WNDCLASSA& wc) {
    TLayoutWindow::GetWindowClass(wc);
    // A stock brush, which the system owns, so nothing deletes it.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

void TQSPlayerClient::SetupWindow() {
    TLayoutWindow::SetupWindow();
    // Fonts are given here rather than in the constructor because the texts have no window handles
    // until now.
    TimeText->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(TimeFont), TRUE);
    // Re-applies the constructor's score now that the children exist: the texts get their strings
    // and fonts, and Layout runs.
    SetScore(nullptr);
    Slider->SetRuler(8, false);
    Slider->SetRange(0, kSliderRange);
    // Posting defers the timer start and any automatic play until window creation has finished.
    PostMessage(RegisterWindowMessageA("QSINIT"));
}

void TQSPlayerClient::CleanupWindow() {
    // Killing the timer before the base cleanup stops timer ticks from reaching a window that is
    // going away.
    if (TimerId != 0) KillTimer(kPlayerTimerId);
    TimerId = 0;
    TLayoutWindow::CleanupWindow();
}

void TQSPlayerClient::FitToParent() {
    if (!GetHandle() || !GetParentH()) return;
    RECT r{};
    ::GetClientRect(GetParentH(), &r);
    // A tiny parent still gets a player of at least 100 x 50; a 60 x 30 parent gives a 100 x 50
    // player.
    MoveWindow(0, 0, std::max<int>(r.right - r.left, 100), std::max<int>(r.bottom - r.top, 50), true);
}

void TQSPlayerClient::DeleteScoreFonts() {
    // Nothing to detach when no score fonts were made, as before the first SetScore.
    if (TitleFont == nullptr && TextFont == nullptr && SmallFont == nullptr) return;
    for (TQSRStatic* text : {Title, Author, Lyricist, Copyright1, Copyright2})
        if (text->GetHandle()) text->SendMessage(WM_SETFONT, 0, 0);
    for (HFONT* font : {&TitleFont, &TextFont, &SmallFont}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

void TQSPlayerClient::SetScore(TMusicScore* score) {
    // A null score or the same score keeps the current one but still refreshes everything below;
    // SetupWindow relies on this.
    if (score != nullptr && score != Score) {
        // The controller holds the performance of the score that goes.
        if (Controller != nullptr) {
            // The old controller plays the old score, so it is deleted and the slider and time
            // text are reset before the score changes.
            delete Controller;
            Controller = nullptr;
            if (Slider->GetHandle()) Slider->SetPosition(0);
            if (TimeText->GetHandle()) TimeText->SetText(" ");
        }
        Score = score;
    }
    // With no score ever set the view, texts and fonts are left as they are.
    if (Score == nullptr) return;
    View->SetScore(Score);
    View->HideHiddenGroupStaves();
    View->EnableCaret(false);
    ScorePlayer.SetScore(Score);
    const TSongInfo& info = Score->SongInfo;
    Title->SetText(info.Title);
    Author->SetText(info.Author);
    Lyricist->SetText(info.Lyricist);
    Copyright1->SetText(info.Copyright1);
    Copyright2->SetText(info.Copyright2);

    // Old fonts go before new ones are made, so each SetScore leaves exactly one set of score
    // fonts.
    DeleteScoreFonts();
    if (TMusicFontsData* data = Score->GetFontData()) {
        auto make = [data](int slot, int height) {
            LOGFONTA font{};
            // The slot's font is read at 96 dpi only for its face and style; the height is
            // replaced with a scaled pixel height.
            data->Fonts[slot].ToLogFont(&font, 96);
            font.lfHeight = height;
            return CreateFontIndirectA(&font);
        };
        TitleFont = make(FONTSLOT_PAGE_TITLE, -Px(28));
        TextFont = make(FONTSLOT_PAGE_TEXT, -Px(12));
        SmallFont = make(FONTSLOT_PAGE_SMALL, -Px(11));
        auto give = [](TQSRStatic* text, HFONT font) {
            // Texts without a window get no font here; SetupWindow's SetScore call gives them one
            // later.
            if (text->GetHandle()) text->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        };
        give(Title, TitleFont);
        give(Author, TextFont);
        give(Lyricist, TextFont);
        give(Copyright1, SmallFont);
        give(Copyright2, SmallFont);
    }
    // Layout runs only once the window exists, because it works on the children's windows.
    if (GetHandle()) Layout();
}

// ---- time and position ----

DWORD TQSPlayerClient::SliderToMs(int position, DWORD total) {
    // Out-of-range positions are clamped first: position 300 is treated as 256.
    position = std::clamp(position, 0, kSliderRange);
    // Above 65535 ms, multiplying first could pass 32 bits, so the total is shifted first: total
    // 200000, position 128 gives 128 * 781 = 99968 ms.
    if (total > 65535) return static_cast<DWORD>(position) * (total >> 8);
    // Small totals multiply first for precision: total 60000, position 128 gives 7680000 >> 8 =
    // 30000 ms.
    return (total * static_cast<DWORD>(position)) >> 8;
}

int TQSPlayerClient::MsToSlider(DWORD ms, DWORD total) {
    // A song with no length has only position 0.
    if (total == 0) return 0;
    DWORD position = 0;
    // Long times divide by a 256th of the total: ms 100000 of 200000 gives 100000 / 781 = 128. A
    // total under 256 with ms over 32767 is past its end, so it maps to 256.
    if (ms > 32767)
        position = (total >> 8) != 0 ? ms / (total >> 8) : kSliderRange;
    else
        position = static_cast<DWORD>(static_cast<uint64_t>(ms) * kSliderRange / total);
    // Times past the total are capped at the slider's end.
    return static_cast<int>(std::min<DWORD>(position, kSliderRange));
}

void TQSPlayerClient::FormatPlayTime(DWORD ms, char* text, size_t size) {
    // 3725000 ms gives 3725 s, 1 hour, 2 minutes and 5 s, shown as "1:02:05"; 95000 ms gives
    // "1:35".
    const unsigned seconds = ms / 1000, hours = seconds / 3600, minutes = seconds / 60 % 60;
    if (hours != 0)
        std::snprintf(text, size, "%u:%02u:%02u", hours, minutes, seconds % 60);
    else
        std::snprintf(text, size, "%u:%02u", minutes, seconds % 60);
}

void TQSPlayerClient::ShowTime(DWORD ms) {
    char position[32], total[32];
    FormatPlayTime(ms, position, sizeof position);
    // Without a controller the total shows as "0:00".
    FormatPlayTime(Controller != nullptr ? Controller->GetLength() : 0, total, sizeof total);
    TimeText->Printf("%s / %s", position, total);
}

bool TQSPlayerClient::IsPlaying() const {
    return Controller != nullptr && Controller->IsPlaying();
}

bool TQSPlayerClient::IsPaused() const {
    return Controller != nullptr && Controller->IsPaused();
}

bool TQSPlayerClient::InEndPause() const {
    // The controller's current tick can pass the song's end tick while the silence after the song
    // plays.
    return IsPlaying() && Controller->GetCurrentTick() >= Controller->GetEndTick();
}

void TQSPlayerClient::FollowController() {
    // The view moves only when the score player reports that seeking reached a new position.
    if (ScorePlayer.SeekTick(Controller->GetCurrentTick()))
        View->FollowPlayPosition(TScoreMidiPlayerPositions(ScorePlayer));
}

void TQSPlayerClient::EnableButtons() {
    // Each gadget calls back into the Ce handlers through the bar's command enabling, updating its
    // enabled and checked state.
    for (TGadget* gadget : PlayerBar->GetGadgets())
        gadget->CommandEnable();
}

// ---- messages ----

LRESULT TQSPlayerClient::EvQsInit(WPARAM, LPARAM) {
    // The timer period is kPlayerTimerMs; TickCount counts its ticks for the slower refreshes in
    // EvTimer.
    TimerId = SetTimer(kPlayerTimerId, kPlayerTimerMs);
    TimeText->SetText(" ");
    // Automatic play starts only after the window is fully created, since CmPlay needs the
    // player's handle.
    if (Plugin != nullptr && Plugin->GetAutoStart()) CmPlay();
    return 0;
}

LRESULT TQSPlayerClient::EvMidiSeq(WPARAM wp, LPARAM) {
    // A sequencer message of 2 stops play the same way the Stop button does; every other value
    // goes to the controller.
    if (wp == 2)
        CmStop();
    else if (Controller != nullptr)
        Controller->OnSequencerMessage(wp);
    return 1;
}

void TQSPlayerClient::EvTimer(UINT id) {
    // Other timers go to the base class.
    if (id != kPlayerTimerId) {
        TLayoutWindow::EvTimer(id);
        return;
    }
    ++TickCount;
    if (IsPlaying() && !IsPaused()) {
        FollowController();
        const DWORD total = Controller->GetLength();
        if (total != 0) {
            // The silence after the last note shows the song's end.
            const DWORD ms = std::min(Controller->GetCurrentMs(), total);
            Slider->SetPosition(MsToSlider(ms, total));
            // The time text is redrawn on every fifth tick, the buttons on every third, to keep
            // the redraw load below the slider's.
            if (TickCount % 5 == 0) ShowTime(ms);
        }
    }
    if (TickCount % 3 == 0) EnableButtons();
}

HBRUSH TQSPlayerClient::EvCtlColor(HDC dc, HWND, UINT) {
    // All of the player's controls draw black text on white, matching the class background brush.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// Only a drag's track and a position move the play position: the start and end of a drag and the page and
// line codes carry no position of their own.
void TQSPlayerClient::EvHScroll(UINT code, UINT thumbPos, HWND) {
    // With nothing ever played there is no performance to move.
    if (Controller == nullptr) return;
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) return;
    bool wasPlaying = IsPlaying() && !IsPaused();
    const int position = std::clamp(static_cast<int>(thumbPos), 0, kSliderRange);
    Slider->SetPosition(position);
    const DWORD ms = SliderToMs(position, Controller->GetLength());
    // The controller is paused while seeking and resumed afterwards only when it was playing.
    if (wasPlaying) Controller->Pause();
    bool resume = false;
    // A position code ends a drag: play resumes when it played as the drag began.
    if (Dragging && code != SB_THUMBTRACK) {
        Dragging = false;
        resume = PlayingBeforeDrag;
    } else if (!Dragging && code == SB_THUMBTRACK) {
        Dragging = true;
        PlayingBeforeDrag = wasPlaying;
        wasPlaying = false;
    }
    ShowTime(ms);
    // The seek uses the same slider-to-time mapping as CmPlay's seek, so a position set while
    // stopped is where play starts.
    Controller->SeekMs(ms);
    FollowController();
    if (resume || wasPlaying) Controller->Resume();
}

// ---- commands ----

void TQSPlayerClient::CmAbout() {
    TPlayerDialog dialog(this, IDD_QSP_ABOUT, GetModule());
    char built[100];
    std::snprintf(built, sizeof built, "Built on: %s %s", __DATE__, __TIME__);
    // The control with id 110 gets its text from the transfer buffer; its limit matches the
    // buffer's size.
    new TStatic(&dialog, 110, sizeof built, GetModule());
    dialog.SetTransferBuffer(built);
    dialog.Execute();
    // The player's window may have gone with the instance meanwhile.
    if (IsWindow()) Invalidate();
}

namespace {

// The song information: the score's texts, in code page 1252, shown in the edits as the system's text.
class TSongInfoDialog : public TPlayerDialog {
public:
    TSongInfoDialog(TWindow* parent, const TSongInfo& info, TModule* module)
        : TPlayerDialog(parent, IDD_QSP_SONGINFO, module), Info(info) {}
    // The base transfer fills the edits first; then, when setting data, each edit's text is set
    // again through ShowStoredText from the stored code page 1252 text.
    void TransferData(TTransferDirection direction) override {
        TPlayerDialog::TransferData(direction);
        if (direction != tdSetData) return;
        ShowStoredText(GetHandle(), 100, Info.Title, sizeof Info.Title);
        ShowStoredText(GetHandle(), 101, Info.Author, sizeof Info.Author);
        ShowStoredText(GetHandle(), 105, Info.Lyricist, sizeof Info.Lyricist);
        ShowStoredText(GetHandle(), 102, Info.Copyright1, sizeof Info.Copyright1);
        ShowStoredText(GetHandle(), 103, Info.Copyright2, sizeof Info.Copyright2);
        ShowStoredText(GetHandle(), 104, Info.Comments, sizeof Info.Comments);
    }

private:
    // A reference to CmInfo's local copy, which outlives the dialog.
    const TSongInfo& Info;
};

}  // namespace

void TQSPlayerClient::CmInfo() {
    if (Score == nullptr) return;
    // The dialog works on a copy, so nothing typed in the edits changes the score.
    TSongInfo info = Score->SongInfo;
    TSongInfoDialog dialog(this, info, GetModule());
    // Each edit's id is the one TransferData writes to, and its limit is its field's size.
    new TEdit(&dialog, 100, sizeof info.Title, GetModule());
    new TEdit(&dialog, 101, sizeof info.Author, GetModule());
    new TEdit(&dialog, 105, sizeof info.Lyricist, GetModule());
    new TEdit(&dialog, 102, sizeof info.Copyright1, GetModule());
    new TEdit(&dialog, 103, sizeof info.Copyright2, GetModule());
    new TEdit(&dialog, 104, sizeof info.Comments, GetModule());
    dialog.SetTransferBuffer(&info);
    dialog.Execute();
    // The player's window may have gone with the instance meanwhile.
    if (IsWindow()) Invalidate();
}

void TQSPlayerClient::CmZoomIn() {
    // Zooms in steps of 2 in whatever units the view's ZoomBy uses; CmZoomOut undoes one step.
    View->ZoomBy(2);
}

void TQSPlayerClient::CmZoomOut() {
    View->ZoomBy(-2);
}

void TQSPlayerClient::CmPlay() {
    if (Score == nullptr) return;
    if (Controller == nullptr) {
        // The first play makes the controller, which lives until the score changes or the player
        // goes.
        Controller = new TQSMMCIPlayer(&ScorePlayer, Score);
    } else if (InEndPause()) {
        // The song has played to its end, and only the silence after it is left (paused or not): the song
        // ends there as it does after that silence, and plays again from the start.
        CmStop();
    } else if (IsPlaying()) {
        // Play while playing and not at the end toggles pause instead of restarting.
        CmPause();
        return;
    }
    if (Controller->Open()) {
        // After CmStop the slider is at 0, so a replay starts from the beginning; otherwise play
        // starts where the slider was left.
        Controller->SeekMs(SliderToMs(Slider->GetPosition(), Controller->GetLength()));
        // The view is moved to the start position only when play actually began.
        if (Controller->Play(GetHandle())) FollowController();
    }
    EnableButtons();
}

void TQSPlayerClient::CmPause() {
    // Pause does nothing when the song is stopped.
    if (!IsPlaying()) return;
    if (IsPaused())
        Controller->Resume();
    else
        Controller->Pause();
    EnableButtons();
}

void TQSPlayerClient::CmStop() {
    // Stop with nothing playing still refreshes the buttons and clears the view's play marks.
    const bool stopping = IsPlaying();
    if (stopping) {
        Controller->Stop();
        // Closing after stopping lets the next CmPlay open the controller again.
        Controller->Close();
        Slider->SetPosition(0);
        TimeText->SetText(" ");
    }
    // The buttons draw their new states at once; the repaint comes after them, so that the player's
    // background, painted first, does not cover what they drew.
    EnableButtons();
    // The play marks belong to a running performance, also one that ran to its end by itself.
    if (View) View->ClearPlayPosition();
    if (stopping) Invalidate();
}

void TQSPlayerClient::CmViewer() {
    // Without a plug-in there is no cache file, which shows the same message as a missing one.
    const std::string cache = Plugin != nullptr ? Plugin->GetCacheFile() : std::string();
    if (cache.empty() || !IsPlainFile(cache.c_str())) {
        // The message box has no owner and is task modal, so it blocks the browser's thread until
        // closed.
        MessageBoxA(nullptr, "The file no longer exists in the browser cache.", "Not Available",
                    MB_TASKMODAL | MB_ICONINFORMATION);
        return;
    }
    const std::string& viewer = Plugin->GetViewerProgram();
    if (viewer.empty() || !IsPlainFile(viewer.c_str())) {
        MessageBoxA(nullptr,
                    "The folder containing the QSM Viewer program could not be found in the system registry.",
                    "Viewer Not Available", MB_TASKMODAL | MB_ICONINFORMATION);
        return;
    }
    // The viewer is started with the /cached switch and the cache file's path as separate
    // arguments.
    qsm::GetLauncher().Run({viewer, "/cached", cache}, "");
}

void TQSPlayerClient::CmVolume() {
    // The mixer program's name depends on the system version.
    const char* program = SysInfo.IsNT6OrLater() ? "sndvol.exe" : "Sndvol32.exe";
    ShellExecuteA(GetHandle(), "Open", program, nullptr, nullptr, SW_SHOW);
}

void TQSPlayerClient::CmSaveCopy() {
    if (Plugin == nullptr) return;
    // Without a score the copy is offered under an empty name.
    const std::string name = CopyNameOf(Score != nullptr ? Score->SongInfo.Title : "");
    qsm::SaveCopyOfCacheFile(this, Plugin->GetCacheFile(), name.c_str(), Plugin->IsTextFormat());
    if (IsWindow()) Invalidate();
}

void TQSPlayerClient::CePlay(TCommandEnabler& ce) {
    ce.Enable(true);
    // Play is always enabled and shows down only while sound is running.
    ce.SetCheck(IsPlaying() && !IsPaused() ? 1 : 0);
}

void TQSPlayerClient::CeStop(TCommandEnabler& ce) {
    ce.Enable(true);
    // Stop shows down whenever nothing is playing, including before the first play.
    ce.SetCheck(IsPlaying() ? 0 : 1);
}

void TQSPlayerClient::CeNotPlaying(TCommandEnabler& ce) {
    // Opening the viewer and saving a copy are blocked during play.
    ce.Enable(!IsPlaying());
}

void TQSPlayerClient::CePause(TCommandEnabler& ce) {
    ce.Enable(IsPlaying());
    // Pause is usable only during play and shows down while paused.
    ce.SetCheck(IsPaused() ? 1 : 0);
}
