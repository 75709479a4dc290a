// The touch and gesture functions of the user-interface library and the panning feedback functions of the
// theme library, looked up by name when the program starts and called through wrappers that answer 0 when a
// function is missing.
//
// A table counts for the rest of the program (PublishedTouchApi, PublishedPanningApi point to it) only when
// all its functions were found and no table of its kind was published before. The window system offers the
// seven touch and gesture functions; the theme library offers no panning feedback.
#pragma once

#include "platform/kernel/module.h"
#include "platform/wm/gestures.h"

class TouchApi {
public:
    // Looks the functions up in the already loaded "User32.dll" (never loaded or freed here).
    TouchApi();
    // Looks them up through `lookup` (a module of another name, tests).
    using Lookup = FARPROC (*)(const char* name);
    explicit TouchApi(Lookup lookup);
    ~TouchApi();
    TouchApi(const TouchApi&) = delete;
    TouchApi& operator=(const TouchApi&) = delete;

    // True when every function was found.
    bool IsComplete() const;

    BOOL RegisterTouchWindow(HWND hwnd, ULONG flags) const;
    BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size) const;
    BOOL CloseTouchInputHandle(HTOUCHINPUT input) const;
    BOOL GetGestureConfig(HWND hwnd, DWORD reserved, DWORD flags, UINT* count, GESTURECONFIG* config,
                          UINT size) const;
    BOOL SetGestureConfig(HWND hwnd, DWORD reserved, UINT count, GESTURECONFIG* config, UINT size) const;
    BOOL GetGestureInfo(HGESTUREINFO info, GESTUREINFO* out) const;
    BOOL CloseGestureInfoHandle(HGESTUREINFO info) const;

    // The function names, each zero-terminated, then the module name.
    static const char kNames[];

private:
    void Find(Lookup lookup);
    FARPROC Functions[7] = {};
};

// The table the program uses; null until a complete one was made.
extern TouchApi* PublishedTouchApi;

// Reads the gesture of a WM_GESTURE message into `info` through the published table; false when there is no
// table or no gesture to read (the message then goes to the default processing, which closes its handle).
bool ReadGesture(LPARAM lp, GESTUREINFO& info);
// Closes the handle of a gesture the window handled.
void CloseGesture(LPARAM lp);

class PanningApi {
public:
    // Loads "UxTheme.dll" and looks the three functions up in it.
    PanningApi();
    // Looks them up through `lookup` (tests); no library is loaded.
    explicit PanningApi(TouchApi::Lookup lookup);
    // Frees the library when it was loaded.
    ~PanningApi();
    PanningApi(const PanningApi&) = delete;
    PanningApi& operator=(const PanningApi&) = delete;

    bool IsComplete() const;

    BOOL BeginPanningFeedback(HWND hwnd) const;
    // Always animates the window back.
    BOOL EndPanningFeedback(HWND hwnd) const;
    BOOL UpdatePanningFeedback(HWND hwnd, LONG totalOverpanOffsetX, LONG totalOverpanOffsetY,
                               BOOL inInertia) const;

    // The function names, each zero-terminated, then the module name.
    static const char kNames[];

private:
    void Find(TouchApi::Lookup lookup);
    HMODULE Module = nullptr;
    FARPROC Functions[3] = {};
};

// The panning table the program uses; null until a complete one was made.
extern PanningApi* PublishedPanningApi;
