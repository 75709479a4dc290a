// The debugger trace, the version text and the clipboard text.
#include "ui/ui_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/kernel/clipboard.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/system.h"
#include "platform/kernel/text.h"
#include "platform/wm/winuser.h"

// Text longer than 511 bytes is cut. An encoding error leaves an empty string.
void DebugPrintf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
    va_end(args);
    OutputDebugStringA(text);
}

// Version 0x0233, kind 2, build 1 gives "2.51.1". Kinds 0 and 1 show build + 1, so build 0 shows
// as 1.
void FormatVersion(char* buffer, int size, WORD version, int releaseKind, int build) {
    if (!buffer || size <= 0) return;
    const size_t n = static_cast<size_t>(size);
    int major = (version >> 8) & 0xFF, minor = version & 0xFF;
    if (releaseKind == 0)
        std::snprintf(buffer, n, "%d.%d Public Preview %d", major, minor, build + 1);
    else if (releaseKind == 1)
        std::snprintf(buffer, n, "%d.%d Beta %d", major, minor, build + 1);
    else if (build != 0)
        std::snprintf(buffer, n, "%d.%d.%d", major, minor, build);
    else
        std::snprintf(buffer, n, "%d.%d", major, minor);
}

namespace {

// The zero-initialised block has one spare byte, which is the terminator. Null text gives an empty
// string. If the lock fails, the block stays all zeros.
HGLOBAL TextBlock(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
    if (!block) return nullptr;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, text, length);
        GlobalUnlock(block);
    }
    return block;
}

}  // namespace

// The clipboard owns the block once SetClipboardData succeeds. On any failure the block is freed
// here.
void CopyTextToClipboard(const char* text) {
    HGLOBAL block = TextBlock(text);
    if (!block) return;
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
}

void PutTextOnClipboard(const char* text) {
    HGLOBAL block = TextBlock(text);
    if (block && !SetClipboardData(CF_TEXT, block)) GlobalFree(block);
}

void ShowStoredText(HWND dialog, int id, const char* field, size_t size) {
    // At most `size` bytes are read, since the field may have no terminator. The limit is `size *
    // 3` because a code page 1252 byte can become three UTF-8 bytes.
    const std::string text = qsm::Utf8From1252(std::string_view(field, strnlen(field, size)));
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(size * 3), 0);
    SetDlgItemTextA(dialog, id, text.c_str());
}
