// The window manager: window classes, the window tree, messages and their queues, timers, input, focus,
// activation, capture, painting bookkeeping, scroll bars, carets, cursors, menus, accelerators, dialogs,
// message boxes and the standard controls. Windows belong to the thread that creates them; PostMessageA and
// SendMessageA work from any thread.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/resources.h"
#include "platform/wm/gestures.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---- messages ----
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
// WM_KEYFIRST and WM_KEYLAST serve as the min and max filter bounds of GetMessageA and
// PeekMessageA. The span 0x0100..0x0108 covers the eight key and char messages named here, plus
// 0x0108, which has no name.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
// WM_MOUSEFIRST is the same value as WM_MOUSEMOVE. Up to WM_MOUSELAST (0x020D) the range covers
// move, the left, right and middle button messages, the wheel and the X buttons.
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
// At 0x02A3, WM_MOUSELEAVE lies above WM_MOUSELAST. A message filter of
// WM_MOUSEFIRST..WM_MOUSELAST therefore does not retrieve it; it is asked for through
// TrackMouseEvent below.
#define WM_MOUSELEAVE 0x02A3
#define WM_MOUSELAST 0x020D
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_DROPFILES 0x0233
#define WM_APPCOMMAND 0x0319
// lParam of WM_APPCOMMAND: the command in the high word's low 12 bits, the device that gave it in its top 4.
#define APPCOMMAND_BROWSER_BACKWARD 1
#define APPCOMMAND_BROWSER_FORWARD 2
#define APPCOMMAND_BROWSER_HOME 7
#define APPCOMMAND_MEDIA_NEXTTRACK 11
#define APPCOMMAND_MEDIA_PREVIOUSTRACK 12
#define APPCOMMAND_MEDIA_STOP 13
#define APPCOMMAND_MEDIA_PLAY_PAUSE 14
#define APPCOMMAND_MEDIA_PLAY 46
#define APPCOMMAND_MEDIA_PAUSE 47
#define APPCOMMAND_MEDIA_FAST_FORWARD 49
#define APPCOMMAND_MEDIA_REWIND 50
// FAPPCOMMAND_KEY is zero, so no device bit marks a key. Read the device as HIWORD(l) &
// FAPPCOMMAND_MASK and compare that with FAPPCOMMAND_MOUSE or FAPPCOMMAND_KEY.
#define FAPPCOMMAND_KEY 0
#define FAPPCOMMAND_MOUSE 0x8000
#define FAPPCOMMAND_MASK 0xF000
// Example: a high word of 0x800E masks to 0x800E & 0x0FFF = 0x000E = 14, which is
// APPCOMMAND_MEDIA_PLAY_PAUSE. Its top bits 0x8000 equal FAPPCOMMAND_MOUSE. The 12-bit result
// always fits a positive short.
#define GET_APPCOMMAND_LPARAM(l) (static_cast<short>(HIWORD(l) & ~FAPPCOMMAND_MASK))
// The two dialog messages below take the first two values of this range: DM_GETDEFID is 0x0400 and
// DM_SETDEFID is 0x0401.
#define WM_USER 0x0400
#define WM_APP 0x8000

// ---- window styles ----
#define WS_OVERLAPPED 0x00000000u
// WS_OVERLAPPED is 0, so a window is overlapped when neither WS_POPUP nor WS_CHILD is set. Test
// (style & (WS_POPUP | WS_CHILD)) == 0, since style & WS_OVERLAPPED is zero for every style.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// WS_CAPTION equals WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A nonzero style &
// WS_CAPTION only shows that one of the two bits is set; test (style & WS_CAPTION) == WS_CAPTION
// for a caption.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// WS_GROUP and WS_TABSTOP have the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX. Each of
// 0x00020000 and 0x00010000 carries both meanings.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
// This works out to 0x00CF0000: the caption 0x00C00000, the system menu 0x00080000, the thick
// frame 0x00040000 and the two box bits 0x00030000.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// The result is 0x80880000. It has WS_BORDER but not WS_DLGFRAME, so it does not contain the full
// WS_CAPTION pair.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// Extended styles go in the ex_style argument of CreateWindowExA and in GWL_EXSTYLE, a separate
// word. Their values may repeat WS_ bits; for example, WS_EX_CONTROLPARENT and WS_TABSTOP are both
// 0x00010000.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_NOACTIVATE 0x08000000u

// ---- class styles ----
#define CS_VREDRAW 0x0001u
// Class styles go in WNDCLASSA::style and in GCL_STYLE, a word kept apart from window styles.
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u

// ---- window longs ----
#define GWLP_WNDPROC (-4)
// The negative indexes cannot collide with the nonnegative byte offsets that address a window's
// cbWndExtra bytes, such as the DWLP_ offsets below.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// Each GWL_ name is an alias of its GWLP_ name, so both spellings reach the same slot.
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
// DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER are byte offsets into a dialog's extra window bytes,
// one 8-byte slot each (0, 8 and 16). Three slots of 8 make DLGWINDOWEXTRA 24.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DLGWINDOWEXTRA 24

// Class indexes are negative for the same reason: they stay clear of offsets into the cbClsExtra
// bytes.
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCL_HBRBACKGROUND GCLP_HBRBACKGROUND

// These are the cmd values of GetWindow. The first four walk a window's siblings, GW_OWNER gives
// its owner and GW_CHILD its first child.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
// The GA_ values belong to GetAncestor and are numbered on their own. GA_PARENT (1) equals
// GW_HWNDLAST, so the two sets are not interchangeable.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ---- showing and positioning ----
#define SW_HIDE 0
// SW_NORMAL and SW_SHOWNORMAL are one value (1), and so are SW_MAXIMIZE and SW_SHOWMAXIMIZED (3).
// A switch over show commands can list only one name of each pair.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// These flags combine by OR in SetWindowPos. For example, SWP_NOSIZE | SWP_NOMOVE is 0x0003 and
// keeps the window's position and size.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u

// HWND_TOP is the null handle value, so a null insert_after means the same as HWND_TOP. The other
// markers are small integers (1, -1, -2, -3, 0xFFFF) cast to handles through intptr_t.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF)))
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

// On two's-complement int, 0x80000000 becomes INT_MIN (-2147483648), the most negative int. As a
// position or size it cannot be confused with an ordinary coordinate.
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WA_ values arrive in the low word of WM_ACTIVATE's wParam. SIZE_ values arrive in WM_SIZE's
// wParam.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// These are return values for WM_MOUSEACTIVATE. The two AND EAT variants also discard the click
// that caused the message.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// ---- hit-test codes ----
#define HTERROR (-2)
// These codes are results of WM_NCHITTEST. HTERROR and HTTRANSPARENT are negative, so compare the
// LRESULT as a signed value. HTSIZE is an alias of HTGROWBOX, and 19 has no name.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// HTLEFT through HTBOTTOMRIGHT (10..17) are a contiguous run of sizing edges and corners. A test
// of code >= HTLEFT && code <= HTBOTTOMRIGHT catches any of them; HTBORDER (18) lies outside the
// run.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20

// ---- WM_SYSCOMMAND ----
#define SC_SIZE 0xF000
// Each SC_ value is a multiple of 0x10. The Win32 convention compares wParam & 0xFFF0 against
// them.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// ---- mouse and keys ----
#define MK_LBUTTON 0x0001
// MK_ bits combine in the wParam of mouse messages and report which buttons and modifier keys were
// down.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
// Example: wParam 0x00020040 gives HIWORD 0x0002, which is XBUTTON2. Its low word 0x0040 is
// MK_XBUTTON2 in the button state.
#define GET_XBUTTON_WPARAM(w) (HIWORD(w))
// One wheel notch is 120. A wheel delta of 240 is two notches forward, and -120 is one notch back.
#define WHEEL_DELTA 120

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
// VK_LEFT, VK_UP, VK_RIGHT and VK_DOWN are contiguous (0x25..0x28) in that order.
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_APPS 0x5D
#define VK_BROWSER_BACK 0xA6
#define VK_BROWSER_FORWARD 0xA7
#define VK_BROWSER_HOME 0xAC
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MEDIA_PLAY_PAUSE 0xB3
// The numeric keypad digits run 0x60..0x69 in order, so digit n is VK_NUMPAD0 + n; for example, 7
// gives 0x67. Only the first digit has a name here.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// F1..F12 are contiguous at 0x70..0x7B, so Fn is VK_F1 + n - 1. For example, F5 = 0x70 + 4 = 0x74,
// which matches VK_F5.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
// These codes tell the left and right Shift and Control keys apart. VK_SHIFT and VK_CONTROL stand
// for either side.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_OEM_PLUS 0xBB
#define VK_OEM_MINUS 0xBD

// ---- PeekMessage ----
#define PM_NOREMOVE 0x0000u
// PM_NOREMOVE is 0, so a remove argument without PM_REMOVE leaves the message in the queue.
// PM_NOYIELD can be ORed with either.
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// These flags are for GetQueueStatus. QS_INPUT is 0x07, QS_ALLEVENTS is 0x3F, and QS_ALLINPUT adds
// sent messages to make 0x7F.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_INPUT (QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

// SMTO_NORMAL is 0 and so stands for no option in SendMessageTimeoutA's flags.
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u

// ---- painting ----
#define RDW_INVALIDATE 0x0001u
// RedrawWindow's flags come in opposing pairs: INVALIDATE/VALIDATE, INTERNALPAINT/NOINTERNALPAINT,
// ERASE/NOERASE, ALLCHILDREN/NOCHILDREN and FRAME/NOFRAME. A call names one side of each pair it
// cares about.
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// These are ScrollWindowEx flags. SW_SCROLLCHILDREN has the value 1, like SW_SHOWNORMAL, but the
// two go to different parameters.
#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

// ---- scroll bars ----
#define SB_HORZ 0
// SB_HORZ and SB_VERT pick a window's own scroll bars, and SB_CTL picks a scroll-bar control.
// SB_BOTH suits calls such as ShowScrollBar that act on both bars at once.
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// Each vertical request code equals its horizontal twin (LINEUP/LINELEFT 0 through BOTTOM/RIGHT
// 7). One handler can therefore serve both WM_VSCROLL and WM_HSCROLL.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// fMask selects which SCROLLINFO fields are read or written. SIF_ALL is 0x17 and leaves out
// SIF_DISABLENOSCROLL (0x08), which has to be ORed in separately.
#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u

// SBS_HORZ is 0, so a scroll-bar control is horizontal unless SBS_VERT is set.
#define SBS_HORZ 0x0000u
#define SBS_VERT 0x0001u

// These messages go to a scroll-bar control itself. SBM_SETRANGEREDRAW (0xE6) appears out of
// numeric order.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// ---- system metrics ----
#define SM_CXSCREEN 0
// These are GetSystemMetrics indexes. They are not contiguous (18 and 19 have no name), and
// SM_CMOUSEBUTTONS (43) appears out of order.
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CMOUSEBUTTONS 43
#define SM_MOUSEWHEELPRESENT 75
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// ---- system colours ----
#define COLOR_SCROLLBAR 0
// These are indexes for GetSysColor, GetSysColorBrush and SetSysColors. 25 has no name, and each
// COLOR_3D name is an alias of its COLOR_BTN name.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

// ---- cursors and icons ----
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// IDC_ARROW and IDI_APPLICATION are both 32512, and the next four ids pair up the same way.
// MAKEINTRESOURCEA packs only the number, so whether LoadCursorA or LoadIconA receives it decides
// what is loaded.
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)

// ---- dialog codes and ids ----
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// WM_GETDLGCODE answers with these bits ORed together. DLGC_WANTALLKEYS and DLGC_WANTMESSAGE share
// 0x0004, so the two names test the same bit.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// DM_GETDEFID reports DC_HASDEFID in the high word and the default button's id in the low word.
// For IDOK this gives 0x534B0001.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// DS_ styles all fit below 0x10000, and every WS_ style bit lies above it, so the two sets do not
// overlap in one style word.
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CENTERMOUSE 0x1000u

// ---- message boxes ----
#define MB_OK 0x00000000u
// Three fields share one word: the button set in bits 0-3, the icon in bits 4-7 and the default
// button in bits 8-11. Example: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 = 0x124, which masks
// back to 4, 0x20 and 0x100.
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
// MB_APPLMODAL is 0, so it is the modality used when no other modality flag is set.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// ---- structures ----
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // time is in milliseconds on the GetTickCount clock, and pt is in screen coordinates.
    // GetMessageTime and GetMessagePos report these two fields for the message last retrieved.
    DWORD time;
    POINT pt;
    // Layer-private: the character a key press yields (TranslateMessage posts it), 0 for none.
    DWORD lPrivate;
};
using LPMSG = MSG*;

// cbClsExtra and cbWndExtra give the byte counts of the extra storage kept for the class and for
// each window. A dialog class reserves DLGWINDOWEXTRA bytes for the DWLP_ slots.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
// This is WNDCLASSA with cbSize in front, set to sizeof(WNDCLASSEXA), and hIconSm at the end for
// the small icon.
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// The fields run cy, cx, y, x, the reverse of CreateWindowExA's x, y, w, h. A positional aggregate
// initializer has to follow this order. lpCreateParams carries CreateWindowExA's param.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED point at this struct. Its flags are SWP_ bits and
// hwndInsertAfter takes the HWND_ markers.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// This is filled in answer to WM_GETMINMAXINFO. The POINTs other than ptReserved and ptMaxPosition
// hold a width in x and a height in y.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

#define WPF_RESTORETOMAXIMIZED 0x0002

// length is set to sizeof(WINDOWPLACEMENT), and showCmd takes SW_ values. WPF_RESTORETOMAXIMIZED
// in flags makes a restore from minimized go back to maximized.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

// BeginPaint fills this struct and EndPaint takes it back, so one call of each frames every paint.
// rcPaint bounds the area to draw, and fErase reports whether the background still needs erasing.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// cbSize is set to sizeof(SCROLLINFO). Only the fields named by fMask's SIF_ bits are read or
// written.
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;
// This is carried by WM_COPYDATA's lParam. cbData counts the bytes at lpData, and dwData holds a
// value of the sender's choosing.
struct COPYDATASTRUCT {
    DWORD_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// NMHDR heads every WM_NOTIFY payload, so lParam cast to NMHDR* yields the sender, its id and the
// code before anything else in the payload is read.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// This is the lParam of WM_DRAWITEM. CtlType takes ODT_ values, itemAction ODA_ bits and itemState
// ODS_ bits.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    DWORD_PTR itemData;
};
// The owner answers WM_MEASUREITEM by writing itemWidth and itemHeight.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    DWORD_PTR itemData;
};
struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    DWORD_PTR itemData;
};
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u

// Example: Ctrl+S is {FVIRTKEY | FCONTROL, 'S', cmd}, so fVirt is 0x09 and cmd arrives as the
// WM_COMMAND id.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;
// With FVIRTKEY, key is a virtual-key code; without it, key is a character code. The shift flags
// are ORed alongside.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// ---- classes and windows ----
ATOM RegisterClassA(const WNDCLASSA* wc);
// The returned atom names the class and can take the place of its name through MAKEINTATOM.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out);
int GetClassNameA(HWND hwnd, LPSTR buf, int size);
// The DWORD and LONG forms are 32 bits wide. Pointer-sized values such as GCLP_WNDPROC,
// GCLP_HCURSOR and GCLP_HBRBACKGROUND need the LongPtr forms to survive on 64-bit builds.
DWORD GetClassLongA(HWND hwnd, int index);
DWORD SetClassLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetClassLongPtrA(HWND hwnd, int index);
LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);

// param reaches CREATESTRUCTA::lpCreateParams. CW_USEDEFAULT may stand for x or w.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int w, int h,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int w, int h,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // CreateWindowA passes 0 as ex_style, so a window made through it never gets WS_EX_ bits at
    // creation.
    return CreateWindowExA(0, class_name, title, style, x, y, w, h, parent, menu, instance, param);
}
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
// SetParent returns the child's previous parent.
HWND SetParent(HWND child, HWND new_parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
HWND GetLastActivePopup(HWND hwnd);
// Returning FALSE from the callback stops the enumeration.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param);
HWND FindWindowA(LPCSTR class_name, LPCSTR title);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);
DWORD GetCurrentThreadId();

// As with the class forms, LONG is 32 bits. Use the LongPtr pair for GWLP_WNDPROC, GWLP_USERDATA
// and other pointer-sized values.
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// A child window's id is the value passed as CreateWindowExA's menu argument. GetDlgItem looks up
// a child by that id.
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buf, int size);
int GetWindowTextLengthA(HWND hwnd);
// A property name may be a MAKEINTATOM atom instead of a string.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);
// An atom in the place of a name.
#define MAKEINTATOM(atom) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(atom))))
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);

// ---- touch and gestures (gestures.h) ----
// Touch input on a window goes to it as gestures (WM_GESTURE, each with its information behind a handle
// that GetGestureInfo reads and CloseGestureInfoHandle frees; unclosed handles are freed in time), or, once
// it is registered with RegisterTouchWindow, as raw touch input (WM_TOUCH).
BOOL SetGestureConfig(HWND hwnd, DWORD reserved, UINT count, GESTURECONFIG* config, UINT size);
BOOL GetGestureConfig(HWND hwnd, DWORD reserved, DWORD flags, UINT* count, GESTURECONFIG* config, UINT size);
BOOL GetGestureInfo(HGESTUREINFO info, GESTUREINFO* out);
BOOL CloseGestureInfoHandle(HGESTUREINFO info);
BOOL RegisterTouchWindow(HWND hwnd, ULONG flags);
BOOL UnregisterTouchWindow(HWND hwnd);
BOOL IsTouchWindow(HWND hwnd, ULONG* flags);
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);

// ---- geometry ----
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// The client rectangle is in the window's own client coordinates, so left and top are 0.
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// A null from or to means screen coordinates. The int result packs the horizontal offset in its
// low word and the vertical offset in its high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count);
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
// WindowFromPoint takes screen coordinates, while ChildWindowFromPoint takes coordinates in the
// parent's client area.
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
// This grows a client-area rectangle, in place, into the window rectangle that the given styles
// and menu would need.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
inline BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    // AdjustWindowRect passes ex_style 0, so edges such as WS_EX_CLIENTEDGE are not counted. Use
    // the Ex form when they apply.
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// ---- rectangles (the others come with the drawing layer) ----
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);

// ---- messages ----
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// The window procedure's answer comes back through result. The return value only reports whether
// the send completed.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result);
// PostMessageA queues the message and returns at once. SendMessageA waits for the window
// procedure's answer.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageA(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
// GetMessageA returns zero when it retrieves WM_QUIT, which ends the usual loop; PostQuitMessage's
// exit_code arrives in that message's wParam. A min and max of 0 and 0 disable filtering.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove);
// In a message loop, TranslateMessage comes before DispatchMessageA for each message, so the
// characters it queues follow the key message that produced them.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL WaitMessage();
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();
LONG GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();
UINT RegisterWindowMessageA(LPCSTR name);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// After SetWindowLongPtrA replaces GWLP_WNDPROC, the old procedure that call returned is invoked
// through CallWindowProcA.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// ---- timers and time ----
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
// KillTimer takes the same hwnd and id pair that was given to SetTimer. With a null hwnd, the id
// to use is the one SetTimer returned.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The count is in milliseconds and wraps after 2^32 ms, about 49.7 days. Compare two readings by
// unsigned subtraction rather than by <.
DWORD GetTickCount();
UINT GetDoubleClickTime();

// ---- input, focus, activation, capture ----
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// SetCapture returns the window that held the capture before it, or null.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();

// Asks for one WM_MOUSELEAVE to hwndTrack when the pointer next leaves its client area (to another window,
// the non-client area or off every window), whether or not a window holds the capture; posted at once when
// the pointer is not over it now. TME_CANCEL stops the tracking; TME_HOVER is not offered.
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
HWND GetCapture();
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
// The high bit, which makes the SHORT negative, is set while the key is down. The low bit reports
// a toggle key's state.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL MessageBeep(UINT type);

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// ShowCursor moves a display counter up or down by one and returns the new count. The cursor shows
// while the count is at least 0.
int ShowCursor(BOOL show);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);

// DestroyCaret, SetCaretPos and GetCaretPos take no window, so they act on the caret made by
// CreateCaret.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
UINT GetCaretBlinkTime();

// ---- painting ----
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
BOOL LockWindowUpdate(HWND hwnd);
// Call BeginPaint and EndPaint only while handling WM_PAINT. Outside painting, pair GetDC or
// GetWindowDC with ReleaseDC instead.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// flags takes SW_SCROLLCHILDREN, SW_INVALIDATE and SW_ERASE. The area that the scroll uncovers is
// returned in update and updated.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updated, UINT flags);

// ---- system metrics and colours ----
int GetSystemMetrics(int index);
// The DWORD result is a COLORREF for the COLOR_ index.
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours);

// ---- scroll bars ----
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// SetScrollPos returns the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// arrows takes the ESB_ values.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- dropped files ----
void DragAcceptFiles(HWND hwnd, BOOL accept);
// An index of 0xFFFFFFFF returns the number of dropped files. A null buf returns the length that
// file's name needs.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size);
BOOL DragQueryPoint(HDROP drop, LPPOINT pt);
// DragFinish releases the HDROP received with WM_DROPFILES once its names have been read.
void DragFinish(HDROP drop);

// ---- drawing helpers of the window system ----
#define DT_TOP 0x00000000u
// DT_TOP and DT_LEFT are 0, so they are defaults and cannot be detected with &.
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
// DT_CALCRECT measures the text into rect without drawing it.
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_EDITCONTROL 0x00002000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_HIDEPREFIX 0x00100000u

#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
// Each edge pairs one outer and one inner bit: EDGE_RAISED is 0x5, EDGE_SUNKEN 0xA, EDGE_ETCHED
// 0x6 and EDGE_BUMP 0x9.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
// BF_RECT is 0x000F, meaning all four sides.
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800u
#define BF_SOFT 0x1000u
// With BF_ADJUST, DrawEdge shrinks rect by the edge it drew, which is why the rect argument is not
// const.
#define BF_ADJUST 0x2000u
#define BF_FLAT 0x4000u
#define BF_MONO 0x8000u

// type chooses which DFCS_ set applies. The low values repeat across sets (0 is CAPTIONCLOSE,
// MENUARROW, SCROLLUP and BUTTONCHECK), while the bits from 0x0100 up are state flags shared by
// all types.
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_CAPTIONCLOSE 0x0000u
#define DFCS_MENUCHECK 0x0001u
#define DFCS_MENUARROW 0x0000u
#define DFCS_SCROLLUP 0x0000u
#define DFCS_SCROLLDOWN 0x0001u
#define DFCS_SCROLLLEFT 0x0002u
#define DFCS_SCROLLRIGHT 0x0003u
#define DFCS_SCROLLCOMBOBOX 0x0005u
#define DFCS_SCROLLSIZEGRIP 0x0008u
#define DFCS_BUTTONCHECK 0x0000u
#define DFCS_BUTTONRADIO 0x0004u
#define DFCS_BUTTON3STATE 0x0008u
#define DFCS_BUTTONPUSH 0x0010u
#define DFCS_INACTIVE 0x0100u
#define DFCS_PUSHED 0x0200u
#define DFCS_CHECKED 0x0400u
#define DFCS_FLAT 0x4000u
#define DFCS_MONO 0x8000u

// A count of -1 means the text runs to its terminating NUL.
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
// DrawFocusRect draws by XOR, so drawing the same rectangle a second time removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
BOOL InvertRect(HDC dc, const RECT* rect);
#include "platform/wm/controls.h"

// ---- help ----
// There is no help viewer: every request is accepted and does nothing.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
inline BOOL WinHelpA(HWND, LPCSTR, UINT, ULONG_PTR) {
    return TRUE;
}
