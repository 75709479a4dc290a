// The status texts and the wait cursor of the process-wide status object, shown on the display: the top
// status text in the message bar of the application's main window (its child window 32040) and the wait
// cursor as the window system's cursor. A program installs them once at its start, on its window thread;
// calls made on other threads show nothing.
#pragma once

namespace qsm {

void InstallStatusAndCursorHooks();

}  // namespace qsm
