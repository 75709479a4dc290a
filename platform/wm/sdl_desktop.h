// What the SDL backend asks of and tells the X desktop beyond what SDL says: whether a window manager runs,
// the frame it draws around each kind of window, and the hints that make it treat a window as the kind it is
// (its type, the window it belongs to, the actions it offers on it). Everything goes through a connection of
// its own to the X server; Xlib is loaded when the first window is made. Without X (or without a window
// manager) every answer is "no" and the backend draws its windows' frames itself.
#pragma once

#include <SDL.h>

#include "platform/base/wintypes.h"

namespace qsm::wm::desktop {

// Closes the connection; the next question opens it again.
void Unbind();

// True when a window manager runs on the display; asked once.
bool ManagerRuns();

// The rectangle of the display SDL counts first, as the X server has it: the primary output of the screen
// (else its first output that shows anything) where XRandR runs, else the whole screen; asked once. False
// without X. Answers the program's first questions while SDL is still starting.
bool ScreenBounds(RECT* bounds);
// The resolution the desktop sets for its programs: "Xft.dpi" of the X resources, else the screen's
// physical size (rounded to a step of 24 dpi); 96 without X. Asked once.
int DesktopDpi();
// The part of the screen that the window manager leaves to windows (_NET_WORKAREA) now; false when it
// names none.
bool WorkArea(RECT* area);

// The kinds of window the window manager frames.
enum class Kind { Normal, Dialog };
// The frame the window manager gives a window of that kind (left, top, right, bottom), as it answers for a
// window of the kind that is never shown; asked once per kind, and only of a window manager that names the
// request among what it supports. False when it does not answer.
bool FrameOfKind(Kind kind, bool resizable, RECT* frame);

// Hints of a framed window, set before it is first shown: its kind and the actions the window manager
// offers on it (the close action always).
void SetFramedHints(SDL_Window* win, Kind kind, bool resizable, bool minimize, bool maximize);
// The window `win` belongs to (WM_TRANSIENT_FOR): the window manager keeps it above that one and places it
// over it.
void SetOwner(SDL_Window* win, SDL_Window* owner);
// The same for a window of another program on the display (its X window); `modal`: the window is modal for
// that one (the window manager keeps the input in it while it is open), set before it is first shown.
void SetOwnerWindow(SDL_Window* win, unsigned long owner, bool modal);
// Asks the window manager to put a window that belongs to another back over it, after that one was shown
// above it (a floating toolbar shown before its frame).
void RaiseOwned(SDL_Window* win);
// The frame the window manager draws around the window now (_NET_FRAME_EXTENTS); false when it has not said.
bool CurrentFrame(SDL_Window* win, RECT* frame);
// Where the window is on the screen now, as the X server has it: SDL's own record of the place is only
// updated when the place it is told of changes, so after a move SDL asked for with a frame it no longer knows
// (the window manager changed it since) it keeps the place it asked for. False without X.
bool CurrentPlace(SDL_Window* win, int* x, int* y);
// The window's state as the window manager has it now (_NET_WM_STATE): minimized (hidden) and maximized both
// ways. False when it has not said. SDL's own record may be behind: it drops the maximized state when the
// window is minimized and does not take it up again when the window comes back.
bool CurrentState(SDL_Window* win, bool* minimized, bool* maximized);
// Whether the X server gives the keyboard to the window now. SDL's own record comes later: it takes the
// focus in when it reads the event, which a busy program may not have done yet.
bool HasKeyboard(SDL_Window* win);
// Stops watching the frame of a window that is going (see FrameChangedIn).
void ForgetFrame(SDL_Window* win);
// The X window of an SDL window (0 without X).
unsigned long XWindowOf(SDL_Window* win);
// The socket of the display connection SDL shows the window on (-1 without X).
int ConnectionOf(SDL_Window* win);
// The X window whose frame the window manager changed, moved or sized, or put it into anew, when that is what
// the display's event `msg` says (SDL reports no such change itself); else 0. The windows the window manager
// puts around a window of SDL's (its frame) are watched from then on: a move of any of them moves the window
// on the screen without a word to the window itself (a window manager animates the frame as it minimizes and
// restores the window, and the window's last place is where the frame ends).
unsigned long FrameChangedIn(const SDL_SysWMmsg* msg);
// Whether the display's event `msg` says that another program took the pointer from a window (a window
// manager that moves the window on a press with Alt held).
bool PointerTakenIn(const SDL_SysWMmsg* msg);
// Whether the display's event `msg` is a key's press or release.
bool KeyEventIn(const SDL_SysWMmsg* msg);
// Whether the display's event `msg` moves the keyboard focus to or from a window.
bool FocusChangeIn(const SDL_SysWMmsg* msg);

}  // namespace qsm::wm::desktop
