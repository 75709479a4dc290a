// Touch input and gestures of the window system: the records and codes of the gesture messages (WM_GESTURE)
// and of raw touch input (WM_TOUCH), which winuser.h declares the functions of. Kept apart so that code that
// only holds their types (a table of the functions looked up at run time) needs nothing else.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct HTOUCHINPUT__;
using HTOUCHINPUT = HTOUCHINPUT__*;
struct HGESTUREINFO__;
using HGESTUREINFO = HGESTUREINFO__*;

#define WM_GESTURE 0x0119
#define WM_GESTURENOTIFY 0x011A
#define WM_TOUCH 0x0240

// Gesture ids (GESTUREINFO::dwID, the wParam of WM_GESTURE).
#define GID_BEGIN 1
#define GID_END 2
#define GID_ZOOM 3
#define GID_PAN 4
#define GID_ROTATE 5
#define GID_TWOFINGERTAP 6
#define GID_PRESSANDTAP 7

// Gesture flags (GESTUREINFO::dwFlags).
#define GF_BEGIN 0x00000001
#define GF_INERTIA 0x00000002
#define GF_END 0x00000004

// What a window wants (GESTURECONFIG::dwWant, dwBlock).
#define GC_ALLGESTURES 0x00000001
#define GC_ZOOM 0x00000001
#define GC_PAN 0x00000001
#define GC_PAN_WITH_SINGLE_FINGER_VERTICALLY 0x00000002
#define GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY 0x00000004
#define GC_PAN_WITH_GUTTER 0x00000008
#define GC_PAN_WITH_INERTIA 0x00000010
#define GC_ROTATE 0x00000001
#define GC_TWOFINGERTAP 0x00000001
#define GC_PRESSANDTAP 0x00000001

// GetGestureConfig: the configuration as set on the window (0), or as it holds after the default is applied
// (GCF_INCLUDE_ANCESTORS takes the nearest ancestor's).
#define GCF_INCLUDE_ANCESTORS 0x00000001

// Raw touch input.
#define TOUCHEVENTF_MOVE 0x0001
#define TOUCHEVENTF_DOWN 0x0002
#define TOUCHEVENTF_UP 0x0004
#define TOUCHEVENTF_PRIMARY 0x0010
#define TWF_FINETOUCH 0x00000001
#define TWF_WANTPALM 0x00000002

// Mouse messages that touch input made carry this signature in the upper 24 bits of their extra
// information (GetMessageExtraInfo), and 0x80 in the lower 8 bits.
#define MI_WP_SIGNATURE 0xFF515700
#define MI_WP_TOUCH 0xFF515780

struct TOUCHINPUT {
    LONG x, y;  // hundredths of a pixel, on the screen
    HANDLE hSource;
    DWORD dwID, dwFlags, dwMask, dwTime;
    uintptr_t dwExtraInfo;
    DWORD cxContact, cyContact;
};
struct GESTURECONFIG {
    DWORD dwID, dwWant, dwBlock;
};
struct GESTUREINFO {
    UINT cbSize;
    DWORD dwFlags, dwID;
    HWND hwndTarget;
    struct {
        SHORT x, y;
    } ptsLocation;  // on the screen
    DWORD dwInstanceID, dwSequenceID;
    uint64_t ullArguments;  // zoom: the distance between the two contacts; pan: that distance too (0 for one)
    UINT cbExtraArgs;
};
