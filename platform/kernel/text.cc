/*
 * Implements the Windows-style code-page calls and the qsm text helpers on top of one core pair.
 * DecodeBytes and EncodeUnits convert between a resolved code page and UTF-16: page 1252 and the
 * symbol page are handled inline through kHigh1252, and every other page goes to iconv under the
 * name IconvName builds. MultiByteToWideChar and WideCharToMultiByte check their arguments,
 * resolve the pseudo pages with ResolveCodePage, and convert into a temporary string before
 * copying, so a size query and a real call give the same count. The case, letter and comparison
 * helpers fold bytes of page 1252. The UTF-8 helpers all rest on DecodeUtf8, and Utf8From1252 and
 * Utf8To1252 join UTF-8 to page 1252.
 */
#include "platform/kernel/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/system.h"

namespace {

// UTF-16 values of the bytes 0x80-0x9F of code page 1252; the five unassigned bytes map to themselves.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes 0x80-0x9F are looked up in kHigh1252; every other byte becomes the UTF-16 unit of the same
// value, so the result never exceeds 0xFFFF.
char16_t Decode1252(BYTE b) {
    if (b >= 0x80 && b < 0xA0) return kHigh1252[b - 0x80];
    return b;
}

// Byte of code page 1252 for a UTF-16 unit, or -1 when the page lacks it.
int Encode1252(char16_t c) {
    // ASCII and 0xA0-0xFF have the same value on both sides; anything else is searched for
    // linearly among the 32 table entries, and a unit found at index i gives byte 0x80 + i.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh1252[i] == c) return 0x80 + i;
    }
    return -1;
}

// Maps the pseudo pages to the pages GetACP and GetOEMCP report; any other value, CP_SYMBOL
// included, passes through unchanged to the converters.
UINT ResolveCodePage(UINT cp) {
    if (cp == CP_ACP || cp == CP_THREAD_ACP) return 1252;
    if (cp == CP_OEMCP) return 437;
    if (cp == CP_MACCP) return 10000;
    return cp;
}

// Pages 28591-28605 map by offset, so 28592 gives "ISO-8859-2", and any page not listed falls back
// to "CP" plus the number, e.g. 1251 gives "CP1251"; whether iconv knows the name shows up only at
// iconv_open.
std::string IconvName(UINT cp) {
    switch (cp) {
        case 10000:
            return "MACINTOSH";
        case 20127:
            return "ASCII";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 65000:
            return "UTF-7";
        case 65001:
            return "UTF-8";
        case 1200:
            return "UTF-16LE";
        default:
            break;
    }
    if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
    if (cp == 932) return "CP932";
    if (cp == 936) return "CP936";
    if (cp == 949) return "CP949";
    if (cp == 950) return "CP950";
    return "CP" + std::to_string(cp);
}

// Decodes bytes of any code page into UTF-16; false on an unknown page or, when strict, on a bad sequence.
bool DecodeBytes(UINT cp, const char* src, size_t n, bool strict, std::u16string& out) {
    out.clear();
    // Page 1252 never fails and gives exactly one unit per byte, so out ends with n units.
    if (cp == 1252) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i)
            out.push_back(Decode1252(static_cast<BYTE>(src[i])));
        return true;
    }
    // The symbol page puts each byte into U+F000-U+F0FF, one unit per byte; EncodeUnits undoes
    // this by subtracting 0xF000.
    if (cp == CP_SYMBOL) {
        for (size_t i = 0; i < n; ++i)
            out.push_back(static_cast<char16_t>(0xF000 + static_cast<BYTE>(src[i])));
        return true;
    }
    iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
    // A page iconv does not know fails the whole call with no output.
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The size only sets how much one iconv call may write; output that does not fit is handled by
    // looping on E2BIG.
    std::vector<char> buf(n * 4 + 16);
    char* in = const_cast<char*>(src);
    size_t inLeft = n;
    bool ok = true;
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        size_t produced = buf.size() - oLeft;
        // The output is UTF-16LE, so each pair is read low byte first, whatever the host byte
        // order.
        for (size_t i = 0; i + 1 <= produced; i += 2) {
            out.push_back(
                static_cast<char16_t>(static_cast<BYTE>(buf[i]) | (static_cast<BYTE>(buf[i + 1]) << 8)));
        }
        // A return other than -1 means all input was consumed.
        if (r != static_cast<size_t>(-1)) break;
        // E2BIG only means the chunk filled; its units were appended above, and iconv resumes
        // where the input pointer stopped.
        if (errno == E2BIG) continue;
        // A bad or cut sequence: one byte is replaced.
        if (strict) {
            // With MB_ERR_INVALID_CHARS the call fails, and the caller ignores whatever out
            // already holds.
            ok = false;
            break;
        }
        out.push_back(0xFFFD);
        ++in;
        --inLeft;
        // Resets the conversion state so decoding restarts cleanly at the byte after the skipped
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

// Writes defChar for each character the page cannot hold and then sets *usedDefault when it is
// non-null; the flag is only ever set, never cleared, so the caller must start it false. The
// result is false only when iconv does not know the page.
bool EncodeUnits(UINT cp, const char16_t* src, size_t n, char defChar, bool* usedDefault, std::string& out) {
    out.clear();
    if (cp == 1252) {
        for (size_t i = 0; i < n; ++i) {
            int b = Encode1252(src[i]);
            if (b < 0) {
                out.push_back(defChar);
                if (usedDefault) *usedDefault = true;
                // A surrogate pair stands for one character.
                if (src[i] >= 0xD800 && src[i] < 0xDC00 && i + 1 < n && src[i + 1] >= 0xDC00 &&
                    src[i + 1] < 0xE000)
                    ++i;
            } else {
                out.push_back(static_cast<char>(b));
            }
        }
        return true;
    }
    if (cp == CP_SYMBOL) {
        for (size_t i = 0; i < n; ++i) {
            char16_t c = src[i];
            // Units U+F000-U+F0FF go back to their byte, as do units up to 0xFF; every other unit
            // gets one defChar, with no surrogate pairing on this page.
            if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c - 0xF000);
            if (c > 0xFF) {
                out.push_back(defChar);
                if (usedDefault) *usedDefault = true;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        return true;
    }
    iconv_t cd = iconv_open(IconvName(cp).c_str(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // iconv reads the input as UTF-16LE bytes, so each unit is split low byte first, independent
    // of host byte order.
    std::vector<char> inBytes(n * 2);
    for (size_t i = 0; i < n; ++i) {
        inBytes[2 * i] = static_cast<char>(src[i] & 0xFF);
        inBytes[2 * i + 1] = static_cast<char>(src[i] >> 8);
    }
    std::vector<char> buf(n * 4 + 16);
    char* in = inBytes.data();
    size_t inLeft = inBytes.size();
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), buf.size() - oLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character the page lacks (or a lone surrogate): the default character stands for it.
        out.push_back(defChar);
        if (usedDefault) *usedDefault = true;
        // Skips the failing unit, or both units when they form a surrogate pair, so one defChar
        // stands for one character; the cap keeps a lone trailing unit from stepping past the end.
        size_t skip = 2;
        if (inLeft >= 4) {
            char16_t u = static_cast<char16_t>(static_cast<BYTE>(in[0]) | (static_cast<BYTE>(in[1]) << 8));
            char16_t v = static_cast<char16_t>(static_cast<BYTE>(in[2]) | (static_cast<BYTE>(in[3]) << 8));
            if (u >= 0xD800 && u < 0xDC00 && v >= 0xDC00 && v < 0xE000) skip = 4;
        }
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        // Clears the conversion state after the skip so that the next unit starts fresh.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* o = buf.data();
    size_t oLeft = buf.size();
    // A call with no input writes any closing shift sequence of a stateful page into buf, so it
    // must come after all input.
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    iconv_close(cd);
    return true;
}

// ASCII letters, the listed bytes below 0xC0, and every byte from 0xC0 up except 0xD7 and 0xF7
// count as letters; digits do not.
bool IsAlpha1252(BYTE c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case 0x83:
        case 0x8A:
        case 0x8C:
        case 0x8E:
        case 0x9A:
        case 0x9C:
        case 0x9E:
        case 0x9F:
        case 0xAA:
        case 0xB5:
        case 0xBA:
            return true;
        default:
            break;
    }
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

}  // namespace

// Matches ResolveCodePage, so CP_ACP and GetACP() name the same page.
UINT GetACP() {
    return 1252;
}
UINT GetOEMCP() {
    return 437;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    // A null source, cbMultiByte 0, a negative cchWideChar, or a null buffer with a nonzero size
    // is rejected before any conversion.
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted too: "ab" gives n = 3, and the result of 3 units
    // includes the terminating zero.
    size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string out;
    if (!DecodeBytes(ResolveCodePage(CodePage), lpMultiByteStr, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0,
                     out)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // cchWideChar 0 is a size query: the full count is returned and nothing is written.
    if (cchWideChar == 0) return static_cast<int>(out.size());
    // A buffer too small gets nothing copied; there is no partial result.
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    // A negative count measures up to the zero unit and then includes it, as in
    // MultiByteToWideChar.
    if (cchWideChar < 0) {
        while (lpWideCharStr[n] != 0)
            ++n;
        ++n;
    } else {
        n = static_cast<size_t>(cchWideChar);
    }
    bool used = false;
    std::string out;
    // Only the first byte lpDefaultChar points to is used.
    char def = lpDefaultChar ? *lpDefaultChar : '?';
    // EncodeUnits fails only for a page iconv does not know, which is reported as an invalid
    // parameter.
    if (!EncodeUnits(ResolveCodePage(CodePage), lpWideCharStr, n, def, &used, out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The flag is reported even for a size query and before the buffer size is checked.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

// ANSI text is single-byte here, so each step is one byte, and the pointer stays put at the
// terminator.
LPSTR CharNextA(LPCSTR lpsz) {
    if (!lpsz) return nullptr;
    if (*lpsz == 0) return const_cast<LPSTR>(lpsz);
    return const_cast<LPSTR>(lpsz + 1);
}

LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
    // A null current pointer, or one at or before the start, gives the start.
    if (!lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
    return const_cast<LPSTR>(lpszCurrent - 1);
}

// Page 1252 has no lead bytes.
BOOL IsDBCSLeadByte(BYTE) {
    return FALSE;
}

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    // Lead-byte ranges apply only to the double-byte pages named below, after the pseudo pages are
    // resolved; any other page, the ANSI one included, has none.
    switch (ResolveCodePage(CodePage)) {
        case 932:
            return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
        case 936:
        case 949:
        case 950:
            return TestChar >= 0x81 && TestChar <= 0xFE;
        default:
            return FALSE;
    }
}

BOOL IsCharAlphaA(CHAR ch) {
    return IsAlpha1252(static_cast<BYTE>(ch)) ? TRUE : FALSE;
}

BOOL IsCharAlphaNumericA(CHAR ch) {
    BYTE c = static_cast<BYTE>(ch);
    return (IsAlpha1252(c) || (c >= '0' && c <= '9')) ? TRUE : FALSE;
}

BOOL IsCharUpperA(CHAR ch) {
    BYTE c = static_cast<BYTE>(ch);
    // A letter is upper case when lowering changes it; letters that neither fold changes, such as
    // 0xDF, are neither upper nor lower.
    return IsAlpha1252(c) && qsm::ToLower1252(c) != c ? TRUE : FALSE;
}

BOOL IsCharLowerA(CHAR ch) {
    BYTE c = static_cast<BYTE>(ch);
    return IsAlpha1252(c) && qsm::ToUpper1252(c) != c ? TRUE : FALSE;
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
    if (!a) a = "";
    if (!b) b = "";
    int r = std::strcmp(a, b);
    // strcmp's result is narrowed to -1, 0 or 1, and a null string compares as empty.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    return qsm::CompareNoCase(a ? a : "", b ? b : "");
}

namespace qsm {

// Lower-case bytes move down by 32 in the ASCII range and in 0xE0-0xFE (e.g. 0xE9 gives 0xC9), and
// by 16 for three bytes in 0x9A-0x9E; 0xFF pairs with 0x9F. ToLower1252 is the exact inverse on
// these bytes.
BYTE ToUpper1252(BYTE c) {
    if (c >= 'a' && c <= 'z') return static_cast<BYTE>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<BYTE>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<BYTE>(c - 16);
    if (c == 0xFF) return 0x9F;
    return c;
}

BYTE ToLower1252(BYTE c) {
    if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<BYTE>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<BYTE>(c + 16);
    if (c == 0x9F) return 0xFF;
    return c;
}

int CompareNoCase(const char* a, const char* b, int n) {
    // Lowered bytes are compared as unsigned values, so bytes from 0x80 up sort after ASCII. The
    // loop stops at the first difference or when both strings end together: "ABC" against "abd"
    // gives -1 at the third byte, and n = 0 gives 0.
    for (int i = 0; n < 0 || i < n; ++i) {
        BYTE x = ToLower1252(static_cast<BYTE>(a[i]));
        BYTE y = ToLower1252(static_cast<BYTE>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

uint32_t DecodeUtf8(const char* text, size_t n, size_t* length) {
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    *length = 1;
    // Every failure path reports a length of 1, because it is set before any check.
    unsigned c = b[0];
    if (c < 0x80) return c;
    size_t need = 0;
    uint32_t cp = 0, least = 0;
    // 0xC0 and 0xC1 are left out because they only start overlong two-byte forms; least is the
    // smallest code point that needs this length, and the check below uses it to reject the other
    // overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, cp = c & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    // A sequence cut short by n fails before any byte past n is read.
    if (n < need + 1) return 0xFFFD;
    for (size_t k = 1; k <= need; ++k) {
        if ((b[k] & 0xC0) != 0x80) return 0xFFFD;
        // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, with length 3.
        cp = (cp << 6) | (b[k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below least 0x800, and F4 90 80 80 to 0x110000, so both fail as a
    // single byte.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
    *length = need + 1;
    return cp;
}

size_t NextUtf8(const char* text, size_t n, size_t i) {
    if (i >= n) return n;
    size_t length = 1;
    // A byte that starts no valid sequence advances by one.
    DecodeUtf8(text + i, n - i, &length);
    return i + length;
}

size_t PrevUtf8(const char* text, size_t i) {
    if (i == 0) return 0;
    // The sequence that ends right at i, when there is one; else the byte before i alone.
    for (size_t k = 2; k <= 4 && k <= i; ++k) {
        size_t length = 1;
        // Decoding exactly k bytes before i and getting length k means a whole k-byte sequence
        // ends at i; for bytes 61 C3 A9 and i = 3, k = 2 succeeds and gives 1.
        DecodeUtf8(text + i - k, k, &length);
        if (length == k) return i - k;
    }
    return i - 1;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    // Values out of range and surrogates are written as U+FFFD, which is EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // Example: 0xE9 gives C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        uint32_t cp = DecodeUtf8(text.data() + i, text.size() - i, &length);
        // Only a one-byte U+FFFD marks an invalid byte; a U+FFFD the text really holds comes back
        // with length 3 and is copied as is. Each invalid byte grows to three bytes, so the output
        // can be longer than the input.
        if (cp == 0xFFFD && length == 1)
            AppendUtf8(out, cp);
        else
            out.append(text.data() + i, length);
        i += length;
    }
    return out;
}

std::string Utf8From1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Decode1252(static_cast<BYTE>(c)));
    return out;
}

std::string Utf8To1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        uint32_t cp = DecodeUtf8(text.data() + i, text.size() - i, &length);
        // Each UTF-8 character becomes exactly one byte; code points above 0xFFFF never fit page
        // 1252.
        int b = cp < 0x10000 ? Encode1252(static_cast<char16_t>(cp)) : -1;
        // An invalid byte becomes '?', and so does a U+FFFD that the text really holds.
        if (cp == 0xFFFD || b < 0) b = '?';
        out.push_back(static_cast<char>(b));
        i += length;
    }
    return out;
}

}  // namespace qsm
