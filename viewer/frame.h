// The viewer's main window: a decorated frame around the client with the docked "Tools" toolbar, the
// player gadgets and the status bar. It takes a second instance's command line, dropped files and the
// Open command to the client, hands the current file to an editor program, keeps its placement in the
// settings store and shows the play position, bar, speed, transposition and load warnings.
#pragma once

#include <deque>
#include <string>

#include "platform/framework/gadgets.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"

// Command ids of the frame.
enum : UINT {
    CM_QSM_FILEOPEN = 110,
    CM_QSM_SENDTOEDITOR1 = 116,
    CM_QSM_SENDTOEDITOR2 = 117,
};

// Posted to the main window when the application's outermost work has ended (see TQSMViewerApp::BeginWork).
constexpr UINT kWorkEndedMessage = WM_APP + 0x53;

// Gadget ids of the status bar.
enum : int {
    IDG_PLAYTIME = 101,
    IDG_BAR = 102,
    IDG_TRANSPOSE = 103,
    IDG_SPEED = 104,
    IDG_WARNINGS = 105,
};

// What the frame asks of its client window: the open road and the play position. The viewer's client
// implements it; the frame finds it by casting its client window.
class TQSMFrameClient {
public:
    virtual ~TQSMFrameClient() = default;
    virtual void ProcessCmdLine(const char* cmdLine) = 0;
    virtual bool OpenFile(const char* path, int addToRecent) = 0;
    virtual void UpdatePlayPosition() = 0;
    // The bar number at the play or view position, for the status bar.
    virtual int GetPositionBar() { return 1; }
    // Moves the play slider to the position of ms milliseconds.
    virtual void SetSliderFromMs(DWORD) {}
    // The window that takes the focus when the frame is activated (null: the frame's default).
    virtual HWND GetViewHandle() { return nullptr; }
    // The score view's navigation index (where the print preview opens).
    virtual int GetCurrentIndex() { return 0; }
};

// A text gadget that shows a non-empty text in dark red on yellow.
class TQSErrorTextGadget : public TTextGadget {
public:
    TQSErrorTextGadget(int id, TBorderStyle style, TAlign align, UINT numChars, const char* text = nullptr)
        : TTextGadget(id, style, align, numChars, text) {}
    void Paint(TDC& dc) override;
};

// The time pane: "position / total", as wide as its characters and wider when its text needs it (a song of
// an hour or more: "h:mm:ss / h:mm:ss"), so that it is never shown cut.
class TQSTimeTextGadget : public TTextGadget {
public:
    TQSTimeTextGadget(int id, TBorderStyle style, TAlign align, UINT numChars)
        : TTextGadget(id, style, align, numChars) {}
    void GetDesiredSize(TSize& size) override;
    // Lays the bar out again when the text needs another width than the pane was laid out for.
    void Fit();

private:
    int FittedWidth = -1;
};

// The status bar of the main window: message pane, transposition, speed, bar, time and load warnings.
class TQSMViewerStatus : public TStatusBar95 {
public:
    explicit TQSMViewerStatus(TWindow* parent);
    // Sets the text of gadget id (nothing for an unknown id); repaints only when it changed.
    void SetGadgetText(int id, const char* text);
    const char* GetGadgetText(int id) const;

    void EvLButtonUp(UINT modKeys, const TPoint& p);
    void EvRButtonUp(UINT modKeys, const TPoint& p);
    DECLARE_RESPONSE_TABLE(TQSMViewerStatus);

private:
    void Clicked(const TPoint& p);
    bool InMenu = false;
};

class TQSMViewerFrame : public TDecoratedFrame {
public:
    // playerBar (may be null) goes above the status bar.
    TQSMViewerFrame(const char* title, TWindow* client, TWindow* playerBar = nullptr);
    ~TQSMViewerFrame() override;

    const char* GetClassName() override { return "TQSMViewerFrame"; }
    void GetWindowClass(WNDCLASSA& wc) override;
    void SetupWindow() override;
    void CleanupWindow() override;
    LRESULT EvCommand(UINT id, HWND hWndCtl, UINT notifyCode) override;

    TToolbar* GetToolsBar() const { return Tools; }
    TQSMViewerStatus* GetStatusBar() const { return Status; }
    // The player gadgets' window (the client's player bar), placed above the status bar.
    void InsertPlayerBar(TWindow& bar);
    TQSMFrameClient* GetFrameClient() const;

    // Status texts.
    void PlayTick();
    void ShowPositionTexts();
    void ShowTransposition();
    void ShowSpeed();
    void ShowWarnings();
    static std::string TranspositionText(int semitones);
    static std::string SpeedText(int percent);
    DWORD GetPlayLength() const;

    // Placement in section "Placement".
    static void SavePlacement(const WINDOWPLACEMENT& placement);
    bool RestorePlacement();

    // Message handlers. A command line handed over by another start is answered at once (TRUE: taken; FALSE
    // once the frame is closing, or for a block that is too long) and processed from the message loop, one
    // at a time and in the order they came, once the viewer can take it: no work under way (an open, a
    // print, the preview), no modal window and no dialog box open.
    bool EvCopyData(HWND sender, COPYDATASTRUCT* data);
    LRESULT EvHandedOver(WPARAM, LPARAM);
    LRESULT EvEnableMsg(WPARAM enabled, LPARAM);
    LRESULT EvWorkEnded(WPARAM, LPARAM);
    bool IdleAction(LONG idleCount) override;
    void EvDropFiles(HDROP drop);
    void EvActivate(UINT active, bool minimized, HWND other);
    // A close waits while work runs or a modal window is open. Once it goes ahead the frame takes no more
    // command lines; those it took before are carried out first (unless a signal asked for the close).
    void EvClose();
    // A signal asked the program to close: the placement is saved at once, work under way is cancelled where
    // it can be (a print, a MIDI file's conversion), the modal window that is open is closed, and then the
    // frame as by its Close command.
    LRESULT EvCloseSignal(WPARAM signal, LPARAM);
    // Closes the program as the end of a play asked for ("/close"), unless a command line was handed over
    // since: the new request keeps the viewer open.
    void CloseAfterPlay();
    LRESULT EvAutoClose(WPARAM takenBefore, LPARAM);
    // Keeps a message for later while work runs or a modal window is open; it is posted again, in order,
    // once both are over. False when it can run now.
    bool Postpone(HWND target, UINT msg, WPARAM wp, LPARAM lp);
    // How many command lines the frame has taken from other starts.
    unsigned long GetTakenCount() const { return TakenCount; }

    // Commands.
    void CmFileOpen();
    void CmSendToEditor1();
    void CmSendToEditor2();
    void CeSendToEditor1(TCommandEnabler& ce);
    void CeSendToEditor2(TCommandEnabler& ce);
    void CmToolbarList();
    void CmExit();
    void CmRepeatPlay();
    void CeRepeatPlay(TCommandEnabler& ce);
    void CmFaster();
    void CeFaster(TCommandEnabler& ce);
    void CmSlower();
    void CeSlower(TCommandEnabler& ce);
    void CmTransposeMenu();
    void CeTranspose(TCommandEnabler& ce);
    void CmTranspose();
    void CmHelp();
    void CmAbout();
    void CmCheckForUpdates();
    void CmWebSite();
    void CmOptions();
    void CmMidiMapperVolume();
    void CmPlaySpeed();
    // The Welcome dialog, the font usage and the mute list.
    void CmWelcome();
    void CmFontUsage();
    void CmMuteList();
    void CeMuteList(TCommandEnabler& ce);
    // Printing: the print dialog (113), the preview (114), printer set-up (115) and printing without a
    // dialog followed by Exit (199, "/xprint").
    void CmPrint();
    void CmPrintPreview();
    void CmPrinterSetup();
    void CmPrintDirect();
    DECLARE_RESPONSE_TABLE(TQSMViewerFrame);

    // The longest command line a second instance may hand over.
    static constexpr DWORD kMaxCopyData = 32 * 1024;

private:
    // Whether a dialog box (or another popup of the frame) is open.
    bool DialogOpen() const;
    // Whether the viewer can take a command line handed over now.
    bool CanTakeHandOver() const;
    // Whether messages must wait: work runs or a modal window is open.
    bool MustWait() const;
    // Posts again what waited, once nothing holds it any more.
    void Resume();
    // Saves the placement when RecallSizePos asks for it.
    void SaveClosingPlacement();

    TToolbar* Tools = nullptr;
    TQSMViewerStatus* Status = nullptr;
    // Command lines handed over and not yet processed, oldest first.
    std::deque<std::string> HandedOver;
    unsigned long TakenCount = 0;
    // Messages that wait for work or a modal window, oldest first.
    struct TWaiting {
        HWND Target;
        UINT Msg;
        WPARAM Wp;
        LPARAM Lp;
    };
    std::deque<TWaiting> Waiting;
    bool Closing = false;
    bool ClosingOnSignal = false;
    HWND SignalledPopup = nullptr;
};
