/*
 * Connects the core's cursor and status hooks to the window system: the wait cursor through
 * SetCursor, status texts into the main window's message bar. InstallStatusAndCursorHooks must run
 * first, on the window thread. It records that thread, and the hooks return at once on any other
 * thread.
 */
#include "ui/status_hooks.h"

#include <atomic>

#include "core/hooks.h"
#include "platform/framework/frame.h"
#include "platform/framework/gadgets.h"
#include "platform/framework/window.h"
#include "platform/wm/winuser.h"

namespace {

// The thread the hooks were installed on: the one that owns the windows.
std::atomic<DWORD> g_windowThread{0};

bool OnWindowThread() {
    return GetCurrentThreadId() == g_windowThread.load(std::memory_order_relaxed);
}

HCURSOR ShowWait() {
    if (!OnWindowThread()) return nullptr;
    // Returns the cursor it replaced, so Restore can put it back.
    return SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void Restore(HCURSOR cursor) {
    if (!OnWindowThread()) return;
    // Before anything set a cursor the pointer showed the arrow.
    SetCursor(cursor != nullptr ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

}  // namespace

namespace qsm {

void ShowStatusInMainWindow(const char* text, bool repaint) {
    if (!OnWindowThread()) return;
    TApplication* app = TApplication::Get();
    TWindow* main = app != nullptr ? app->GetMainWindow() : nullptr;
    if (main == nullptr || main->GetHandle() == nullptr) return;
    auto* bar = dynamic_cast<TMessageBar*>(main->ChildWithId(IDW_STATUSBAR));
    if (bar == nullptr) return;
    bar->SetText(text);
    if (repaint && bar->GetHandle() != nullptr) UpdateWindow(bar->GetHandle());
}

void InstallStatusAndCursorHooks() {
    // The thread is stored before the hooks are registered, so a hook called right away already
    // sees it.
    g_windowThread = GetCurrentThreadId();
    SetCursorHooks({ShowWait, Restore});
    SetStatusTextSink(ShowStatusInMainWindow);
}

}  // namespace qsm
