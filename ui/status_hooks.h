// The status texts and the wait cursor of the process-wide status object, shown on the display: the top
// status text in the message bar of the application's main window (its child window 32040) and the wait
// cursor as the window system's cursor. A program installs them once at its start, on its window thread;
// calls made on other threads show nothing.
#pragma once

namespace qsm {

void InstallStatusAndCursorHooks();

// What the status hook does with a text: sets it in the main window's message bar, painted at once with
// repaint; nothing without a main window, without such a bar, or on another thread than the hooks'.
void ShowStatusInMainWindow(const char* text, bool repaint);

}  // namespace qsm
