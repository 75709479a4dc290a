/*
 * Decides whether a box of the screen shows a text by drawing that text itself with GDI and
 * searching the box's pixels for an exact copy. XBoxShowsText takes the box's most common colour
 * from Ground and has Drawn render the text in black on that colour. It then keeps only the pixels
 * that differ from that colour and tests every offset at which the rendering fits in the box.
 * Colours are compared as 0xRRGGBB values.
 */
#include "ui/tests/screen_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// The colour most pixels have.
uint32_t Ground(const std::vector<uint32_t>& pixels) {
    // The caller must pass a non-empty vector, because max_element on an empty map would return
    // end. On a tie the lowest colour value wins, since the map is ordered and max_element keeps
    // the first maximum.
    std::map<uint32_t, int> count;
    for (uint32_t p : pixels)
        ++count[p];
    return std::max_element(count.begin(), count.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// The text drawn at (kMargin, kMargin) on the ground: its pixels, w x h, rows from the top.
constexpr int kMargin = 2;
std::vector<uint32_t> Drawn(const std::string& text, uint32_t ground, int* w, int* h) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    *w = size.cx + 2 * kMargin;
    *h = size.cy + 2 * kMargin;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = *w;
    // A negative height makes the section top-down, so row 0 of bits is the top row, as the
    // caller's y * w + x indexing expects.
    info.bmiHeader.biHeight = -*h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // ground is read as 0xRRGGBB. For example, 0xC0C0C0 gives RGB(192, 192, 192), and the 32-bit
    // section then holds it as 0x00C0C0C0 again.
    const COLORREF colour = RGB(ground >> 16 & 0xFF, ground >> 8 & 0xFF, ground & 0xFF);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, *w, *h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // Transparent mode leaves the filled ground behind the glyphs, so every pixel that is not ink
    // equals ground.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, kMargin, kMargin, text.c_str(), static_cast<int>(text.size()));
    // Pending drawing must be finished before the section's bits are read directly.
    GdiFlush();
    std::vector<uint32_t> out(static_cast<size_t>(*w) * static_cast<size_t>(*h));
    const auto* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = p[i] & 0xFFFFFFu;
    // The bitmap and font are deselected before they are deleted, since GDI objects should not be
    // deleted while selected into a DC.
    SelectObject(dc, old);
    SelectObject(dc, font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

}  // namespace

bool XBoxShowsText(const XBox& box, const std::string& text) {
    std::vector<uint32_t> screen = XPixels(box);
    if (screen.empty() || text.empty()) return false;
    const uint32_t ground = Ground(screen);
    int w = 0, h = 0;
    std::vector<uint32_t> drawn = Drawn(text, ground, &w, &h);
    // The text's own pixels: those that differ from the ground.
    std::vector<std::pair<int, int>> ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (drawn[static_cast<size_t>(y * w + x)] != ground) ink.emplace_back(x, y);
    // A text with no pixel apart from the ground, such as only spaces, can never be found.
    if (ink.empty()) return false;
    // Offsets run only while the rendering fits, so a box smaller than it gives false. For
    // example, a 100 x 20 box and a 40 x 18 rendering try oy 0 to 2 and ox 0 to 60.
    for (int oy = 0; oy + h <= box.h; ++oy)
        for (int ox = 0; ox + w <= box.w; ++ox) {
            bool all = true;
            // Only ink pixels must match, so the screen may differ from the ground around the
            // glyphs.
            for (const auto& [x, y] : ink) {
                const size_t at = static_cast<size_t>((oy + y) * box.w + ox + x);
                if (screen[at] != drawn[static_cast<size_t>(y * w + x)]) {
                    all = false;
                    break;
                }
            }
            if (all) return true;
        }
    return false;
}
