// The drawing side of windows: each top-level window has a back buffer (a cairo image surface) that its
// windows paint into through device contexts of the drawing layer; the backend shows the buffers. A screen
// overlay takes what is drawn on the screen DC (drag frames).
#include <cairo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_surface.h"
#include "platform/wm/internal.h"
#include "platform/wm/scrollbar.h"
#include "platform/wm/surface.h"

namespace qsm::wm {
namespace {

// One record per DC handed out by MakeWindowDc or by GetDC for the screen, kept until ReleaseDC.
// hwnd is the top-level window whose buffer the DC draws into, not the window it was asked for.
// bounds is the box of its visible clip, which ReleaseDC hands to the backend to show.
struct DcInfo {
    HWND hwnd;    // null for the screen DC
    RECT bounds;  // in the surface's coordinates
};

// Back buffers keyed by top-level handle, filled by TopLevelSurface and dropped by ForgetSurface
// or ResetSurfaces. The map is made on first use and never freed, so no order of static
// destruction can free it while it is still reached.
std::unordered_map<HWND, cairo_surface_t*>& Buffers() {
    static auto* b = new std::unordered_map<HWND, cairo_surface_t*>();
    return *b;
}
// DCs still held: an entry goes in when a DC is made and comes out in ReleaseDC, which ignores any
// DC not found here.
std::unordered_map<HDC, DcInfo>& Dcs() {
    static auto* d = new std::unordered_map<HDC, DcInfo>();
    return *d;
}
// Screen-sized surface behind the screen DC. It is null until the first GetDC(nullptr), and
// Overlay remakes it when the screen size changes.
cairo_surface_t* g_overlay = nullptr;
// One solid brush per system colour index 0 to 30. Each is made on the first GetSysColorBrush for
// that index and deleted by SysColorsChanged, so a brush handed out stays owned by this table.
HBRUSH g_sys_brushes[31] = {};
HFONT g_gui_font = nullptr;

// Gives a wd by ht RGB24 buffer, from a backend block when the backend supplies one and from cairo
// otherwise. The block's release function is attached to the surface as user data, so
// cairo_surface_destroy frees the block with it and callers treat both kinds alike.
cairo_surface_t* NewBuffer(int wd, int ht) {
    // In the backend's memory where it shows that without a copy (blocks it gives are cleared and mapped in).
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, wd);
    // The backend may leave this null, in which case nothing is attached to release the block.
    void (*release)(void*) = nullptr;
    if (void* block = CurrentBackend().NewBufferBlock(
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(ht), &release)) {
        // Only the address of the key matters to cairo, so one static key serves every buffer.
        static cairo_user_data_key_t key;
        cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(block),
                                                                 CAIRO_FORMAT_RGB24, wd, ht, stride);
        // On success cairo calls release(block) when the surface is finally destroyed, so from
        // here the surface owns the block.
        if (cairo_surface_set_user_data(s, &key, block, release) == CAIRO_STATUS_SUCCESS) return s;
        // Attaching failed: the surface still points into the block, so it is destroyed before the
        // block is handed back, and the cairo-allocated path below is taken.
        cairo_surface_destroy(s);
        if (release != nullptr) release(block);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wd, ht);
    // The window paints all of it before it first shows.
    MapInForWriting(
        cairo_image_surface_get_data(s),
        static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * static_cast<std::size_t>(ht));
    return s;
}

// The screen rectangle that holds every bit of the overlay that is not zero (empty: none).
RECT g_overlay_bounds{};

// Returns the overlay, made to match the current screen size. A size change drops the old surface
// and its contents, and clears the bounds, since they described pixels that are gone.
cairo_surface_t* Overlay() {
    SIZE s = CurrentBackend().ScreenSize();
    if (g_overlay != nullptr && (cairo_image_surface_get_width(g_overlay) != s.cx ||
                                 cairo_image_surface_get_height(g_overlay) != s.cy)) {
        cairo_surface_destroy(g_overlay);
        g_overlay = nullptr;
        g_overlay_bounds = RECT{};
    }
    // ARGB32 while the buffers are RGB24; readers of the overlay use only the low 24 colour bits
    // and ignore the alpha byte.
    if (g_overlay == nullptr) g_overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.cx, s.cy);
    return g_overlay;
}

// Builds an HRGN as the union of the region's rectangles. It starts from an empty region, so an
// empty Region gives an empty HRGN. The caller owns the result and must delete it.
HRGN ToHrgn(const Region& r) {
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& x : r.Rects()) {
        HRGN piece = CreateRectRgn(x.left, x.top, x.right, x.bottom);
        CombineRgn(out, out, piece, RGN_OR);
        DeleteObject(piece);
    }
    return out;
}

// A window's rectangle in its top-level window's coordinates.
RECT InTop(const Window* w, bool client) {
    // The buffer belongs to the outermost window reached through IsChild, so every rectangle is
    // measured from that window's screen origin.
    const Window* top = w;
    while (top->IsChild())
        top = top->parent;
    POINT t = ScreenOrigin(top);
    POINT o = client ? ClientOrigin(w) : ScreenOrigin(w);
    int wd = client ? w->client.right - w->client.left : w->rect.right - w->rect.left;
    int ht = client ? w->client.bottom - w->client.top : w->rect.bottom - w->rect.top;
    // Example: a top-level at screen (100, 50) and w's client origin at (130, 90), with client
    // 0,0,200,100, give {30, 40, 230, 140}.
    return RECT{o.x - t.x, o.y - t.y, o.x - t.x + wd, o.y - t.y + ht};
}

// Cuts from r the visible siblings listed ahead of w in its parent's children, which are taken as
// lying above it. It applies only to a child with WS_CLIPSIBLINGS, and the walk stops at w itself.
void SubtractHigherSiblings(Region& r, const Window* w) {
    if (!w->IsChild() || !(w->style & WS_CLIPSIBLINGS)) return;
    for (const Window* s : w->parent->children) {
        if (s == w) break;
        if (s->Visible()) r.Subtract(InTop(s, false));
    }
}

}  // namespace

// Asks the kernel to fault in the block's pages as writable ahead of use. The madvise result is
// not checked, so this is only a hint.
void MapInForWriting(void* block, std::size_t bytes) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    if (block == nullptr || bytes == 0) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Only whole pages of the block: the first and last may be shared with other blocks.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    // The start is rounded up and the end down to whole pages. Example with 4096-byte pages: a
    // block at 0x1010 of 0x3000 bytes gives first 0x2000 and end 0x4000, two pages. A block inside
    // one page gives an end not above first, and no call.
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

// Returns the buffer of hwnd's top-level window, making it on first use at the window's size (at
// least 1 by 1); unknown handles give null. When the window's size has changed, a new buffer is
// made and the old one is painted into it at the top-left. Its pixels then stay until repainted,
// and pixels past the old size are whatever NewBuffer gives.
cairo_surface_t* TopLevelSurface(HWND hwnd) {
    Window* w = W(hwnd);
    if (w == nullptr) return nullptr;
    Window* top = TopLevel(w);
    int wd = std::max(1, static_cast<int>(top->rect.right - top->rect.left));
    int ht = std::max(1, static_cast<int>(top->rect.bottom - top->rect.top));
    // operator[] adds a null entry for a new top-level, and the reference lets the assignments
    // below store straight into the map.
    cairo_surface_t*& s = Buffers()[top->handle];
    // Any size change, larger or smaller, takes this path; cairo_paint clips the copy to the new
    // buffer.
    if (s != nullptr && (cairo_image_surface_get_width(s) != wd || cairo_image_surface_get_height(s) != ht)) {
        cairo_surface_t* bigger = NewBuffer(wd, ht);
        cairo_t* cr = cairo_create(bigger);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = bigger;
    }
    if (s == nullptr) s = NewBuffer(wd, ht);
    return s;
}

// Window DCs not yet released whose top-level window still exists, each with the bounds it will
// present on release. Screen DCs are left out.
std::vector<std::pair<HWND, RECT>> HeldWindowDcs() {
    std::vector<std::pair<HWND, RECT>> held;
    for (const auto& [dc, info] : Dcs())
        if (info.hwnd != nullptr && IsWindow(info.hwnd)) held.emplace_back(info.hwnd, info.bounds);
    return held;
}

// Null until a screen DC has been taken; may still hold drawing from screen DCs already released.
cairo_surface_t* ScreenOverlaySurface() {
    return g_overlay;
}

// Updated only when a screen DC is released, so drawing on a DC still held is not in it yet.
RECT ScreenOverlayBounds() {
    return g_overlay_bounds;
}

namespace {

// Which pages of the block from `first` are in memory or swapped out (bit 0 set), from the system's page map;
// every page where that cannot be told.
std::vector<unsigned char> TouchedPages(std::uintptr_t first, std::size_t pages, std::size_t page) {
    // Starts with every page marked touched, so a failed open or short read makes the caller scan
    // every row.
    std::vector<unsigned char> touched(pages, 1);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return touched;
    std::vector<uint64_t> entries(pages);
    const auto bytes = static_cast<ssize_t>(pages * sizeof(uint64_t));
    // The page map holds one 8-byte entry per virtual page, indexed by page number, hence the
    // offset; a partial read keeps the defaults. Bits 62 and 63 are the entry's top two bits, and
    // either one set counts as touched.
    if (pread(fd, entries.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(first / page * 8)) ==
        bytes)
        for (std::size_t i = 0; i < pages; ++i)
            touched[i] = (entries[i] >> 62) != 0 ? 1 : 0;  // present or swapped
    close(fd);
    return touched;
}

// Finds the bounds of what the overlay holds after a drawing on it. Only the pages of the overlay that were
// ever mapped in can hold bits: a screen DC taken only to measure maps in none, and reading the others would
// map each in, which is slow on a loaded machine.
void MeasureOverlay() {
    // Cleared first, so every early return leaves the bounds empty.
    g_overlay_bounds = RECT{};
    if (g_overlay == nullptr) return;
    // Pending cairo drawing must reach the pixel data before it is read directly.
    cairo_surface_flush(g_overlay);
    const unsigned char* data = cairo_image_surface_get_data(g_overlay);
    const int wd = cairo_image_surface_get_width(g_overlay), ht = cairo_image_surface_get_height(g_overlay);
    const int stride = cairo_image_surface_get_stride(g_overlay);
    if (data == nullptr || wd <= 0 || ht <= 0) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounded down to a page, so that page p of any row indexes `in` from zero.
    const auto first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + static_cast<std::size_t>(stride) * ht;
    // Page count rounded up. Example with 4096-byte pages: data at 0x10800 with 0x2000 bytes gives
    // first 0x10000, end 0x12800 and three pages.
    const std::vector<unsigned char> in = TouchedPages(first, (end - first + page - 1) / page, page);
    // Starts inverted (left at wd, right at 0), so the first inked pixel sets every side. With no
    // ink, right stays not above left and the bounds stay empty.
    RECT b{wd, ht, 0, 0};
    for (int y = 0; y < ht; ++y) {
        const auto row = reinterpret_cast<std::uintptr_t>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // The pages holding the row's wd pixels of 4 bytes each, leaving out the padding up to the
        // stride.
        const std::size_t p0 = (row - first) / page,
                          p1 = (row + static_cast<std::size_t>(wd) * 4 - 1 - first) / page;
        bool any = false;
        for (std::size_t p = p0; p <= p1 && !any; ++p)
            any = (in[p] & 1) != 0;
        // A row whose pages were never mapped in can hold no bits, and reading it would map them
        // in.
        if (!any) continue;
        const auto* px = reinterpret_cast<const uint32_t*>(row);
        // Only the colour bits count, the same mask XorScreenOverlay applies; the alpha byte is
        // ignored.
        for (int x = 0; x < wd; ++x)
            if ((px[x] & 0x00FFFFFFu) != 0) {
                b.left = std::min<LONG>(b.left, x);
                b.right = std::max<LONG>(b.right, x + 1);
                b.top = std::min<LONG>(b.top, y);
                // Rows are scanned top down, so the last row with ink sets the bottom.
                b.bottom = y + 1;
            }
    }
    if (b.right > b.left) g_overlay_bounds = b;
}

}  // namespace

// XORs the overlay's colour bits at screen point (x, y) into pixel. With no overlay, or a point
// outside it, pixel is returned as is. The top byte of pixel is never changed, and a zero overlay
// pixel leaves pixel unchanged.
uint32_t XorScreenOverlay(uint32_t pixel, int x, int y) {
    if (g_overlay == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(g_overlay) ||
        y >= cairo_image_surface_get_height(g_overlay))
        return pixel;
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(g_overlay) +
                                                        y * cairo_image_surface_get_stride(g_overlay));
    return pixel ^ (row[x] & 0x00FFFFFFu);
}

// Destroys the buffer of top-level `top` if there is one, so the next TopLevelSurface call for it
// makes a fresh buffer. DC records are left as they are.
void ForgetSurface(HWND top) {
    auto it = Buffers().find(top);
    if (it == Buffers().end()) return;
    cairo_surface_destroy(it->second);
    Buffers().erase(it);
}

// Makes a DC on the top-level buffer, with its origin at w's client or window rectangle. It is
// clipped to `clip` (given in that rectangle's coordinates, or the whole rectangle when null), to
// every ancestor's client area, and to higher siblings and children where the styles ask. The DC
// is recorded in Dcs, and ReleaseDC must be called to show what was drawn.
HDC MakeWindowDc(Window* w, bool client, const Region* clip) {
    // A window that is not shown gets a DC that draws nowhere but measures text as any other.
    bool shown = ReallyVisible(w);
    // The buffer is made or resized even for a hidden window, so the DC always has a real surface
    // to measure on.
    cairo_surface_t* surface = TopLevelSurface(w->handle);
    HDC dc = qsm::gdi::CreateSurfaceDC(surface);
    if (dc == nullptr) return nullptr;
    RECT area = InTop(w, client);
    Region vis;
    if (!shown) {
        // Nothing is visible: the clip stays empty.
    } else if (clip != nullptr) {
        vis = *clip;
        vis.Offset(area.left, area.top);
        // Example: clip {0,0,50,20} with area {30,40,230,140} becomes {30,40,80,60}; the
        // intersection keeps any clip larger than the window inside it.
        vis.Intersect(area);
    } else {
        vis.Add(area);
    }
    // Clipped by every ancestor's client area, by higher siblings where asked, and by children for windows
    // with WS_CLIPCHILDREN.
    for (const Window* a = w; a->IsChild(); a = a->parent) {
        vis.Intersect(InTop(a->parent, true));
        SubtractHigherSiblings(vis, a);
    }
    if (w->style & WS_CLIPCHILDREN) {
        // A child shows only inside this window's client area: what it reaches of the frame around (a
        // toolbar placed a little over the border of the bar that holds it) stays this window's to draw.
        const RECT inner = InTop(w, true);
        for (const Window* c : w->children)
            if (c->Visible()) vis.Subtract(RectIntersect(InTop(c, false), inner));
    }
    // Drawing at (0, 0) on the DC lands at the top-left of the client or window rectangle in the
    // buffer.
    qsm::gdi::SetDCOrigin(dc, area.left, area.top);
    HRGN rgn = ToHrgn(vis);
    qsm::gdi::SetDCSystemClip(dc, rgn);
    DeleteObject(rgn);
    // Stored under the top-level handle, since the buffer and Present work per top-level. The
    // bounds of the clip are what ReleaseDC presents, and they are empty for a hidden window.
    Dcs()[dc] = DcInfo{TopLevel(w)->handle, vis.Bounds()};
    return dc;
}

// A client DC clipped to `clip`, given in client coordinates.
HDC MakePaintDc(Window* w, const Region& clip) {
    return MakeWindowDc(w, true, &clip);
}

// Shows client_rect of w after moving it from w's client coordinates to its top-level's. Example:
// client origin (130, 90) and top-level origin (100, 50) move {0,0,10,10} to {30,40,40,50}.
void PresentClientRect(Window* w, const RECT& client_rect) {
    Window* top = TopLevel(w);
    POINT o = ClientOrigin(w);
    POINT t = ScreenOrigin(top);
    RECT r = client_rect;
    OffsetRect(&r, o.x - t.x, o.y - t.y);
    CurrentBackend().Present(top->handle, r);
}

// Moves the pixels of client_rect by (dx, dy) within the top-level buffer: each pixel takes the
// one dx, dy back from it, so dy = -10 shifts the content up 10 rows. Source and destination
// overlap in the same surface, hence the copy through a temporary.
void ScrollPixels(Window* w, const RECT& client_rect, int dx, int dy) {
    cairo_surface_t* s = TopLevelSurface(w->handle);
    RECT area = InTop(w, true);
    RECT dst = client_rect;
    OffsetRect(&dst, area.left, area.top);
    int wd = dst.right - dst.left, ht = dst.bottom - dst.top;
    if (wd <= 0 || ht <= 0) return;
    cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wd, ht);
    cairo_t* cr = cairo_create(tmp);
    // With the source placed at -(dst.left - dx), -(dst.top - dy), pixel (0,0) of tmp comes from
    // (dst.left - dx, dst.top - dy) of the buffer.
    cairo_set_source_surface(cr, s, -(dst.left - dx), -(dst.top - dy));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, dst.left, dst.top, wd, ht);
    // Only the destination rectangle is written; the rest of the buffer is untouched.
    cairo_clip(cr);
    cairo_set_source_surface(cr, tmp, dst.left, dst.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(tmp);
    cairo_surface_mark_dirty(s);
    // Only the destination rectangle is shown again.
    CurrentBackend().Present(TopLevel(w)->handle, dst);
}

// Values 1 to 31 are taken as a system colour index plus one, the window-class convention for
// background brushes, and swapped for the cached brush; for example, 6 gives the brush of index 5.
// Any other value is returned as a real brush.
HBRUSH RealBrush(HBRUSH brush) {
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
    return brush;
}

// A no-op for a null DC, so callers can pass whatever MakeWindowDc returned.
void FillRectWithBrush(HDC dc, const RECT& r, HBRUSH brush) {
    if (dc == nullptr) return;
    FillRect(dc, &r, RealBrush(brush));
}

// Edit and list box colour requests get window colours, and all others get button-face colours;
// the text and background colours are set on dc when one is given. The returned brush belongs to
// the cache, so the caller must not delete it.
HBRUSH DefaultControlColor(HDC dc, UINT msg) {
    bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    if (dc != nullptr) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

// Deletes every cached system brush, so the next GetSysColorBrush makes one with the current
// colour. Brushes handed out before become invalid, so their holders must ask again.
void SysColorsChanged() {
    for (HBRUSH& b : g_sys_brushes) {
        if (b != nullptr) DeleteObject(b);
        b = nullptr;
    }
}

// Fetched once and kept; it is a stock object and is never deleted here.
HFONT DefaultGuiFont() {
    if (g_gui_font == nullptr) g_gui_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return g_gui_font;
}

// A bold caption font, smaller for tool windows. The negative heights ask for that character
// height rather than cell height. The caller owns and deletes the font.
HFONT CreateCaptionFont(bool tool) {
    LOGFONTA lf{};
    lf.lfHeight = tool ? -9 : -11;
    lf.lfWeight = 700;
    lf.lfCharSet = DEFAULT_CHARSET;  // window titles are UTF-8
    strcpy(lf.lfFaceName, "Microsoft Sans Serif");
    return CreateFontIndirectA(&lf);
}

namespace {

// `band` rings of FrameRect inside `r`, which then lies inside them: four strips where every ring is a ring
// (four fills cost less than a frame's outline), the rings one by one otherwise.
void FrameBand(HDC dc, RECT& r, int band, HBRUSH brush) {
    // Leaves r unchanged when there is no band.
    if (band <= 0) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Strips are used when the innermost ring still encloses more than 2 pixels each way. Example:
    // r 100 by 50 with band 3 gives 96 and 46, so four strips are filled and r shrinks to 94 by
    // 44. An r 5 wide with band 3 gives 1 and is framed ring by ring.
    if (w - 2 * (band - 1) > 2 && h - 2 * (band - 1) > 2) {
        // Top and bottom span the full width, and the sides fit between them, so no corner is
        // filled twice.
        const RECT strips[4] = {{r.left, r.top, r.right, r.top + band},
                                {r.left, r.bottom - band, r.right, r.bottom},
                                {r.left, r.top + band, r.left + band, r.bottom - band},
                                {r.right - band, r.top + band, r.right, r.bottom - band}};
        for (const RECT& s : strips)
            FillRect(dc, &s, brush);
        InflateRect(&r, -band, -band);
        return;
    }
    for (int i = 0; i < band; ++i) {
        FrameRect(dc, &r, brush);
        InflateRect(&r, -1, -1);
    }
}

}  // namespace

// Paints frame, caption, menu bar, edges, scroll bars and size grip in that order, each step
// moving r inward so the next starts inside it. The DC is clipped to the window rectangle minus
// the client area, so nothing reaches the client area. Releasing the DC at the end shows the
// result.
void PaintNonClient(Window* w) {
    RECT wr{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (EqualRect(&wr, &w->client)) return;  // no frame at all
    Region nc;
    nc.Add(wr);
    nc.Subtract(w->client);
    HDC dc = MakeWindowDc(w, false, &nc);
    if (dc == nullptr) return;
    RECT r = wr;
    bool thick = (w->style & WS_THICKFRAME) != 0;
    bool dlg = (w->style & WS_DLGFRAME) || (w->ex_style & WS_EX_DLGMODALFRAME);
    // Nothing is drawn for the frame here: r only moves in by the desktop's frame widths, so the
    // menu bar and edges below start inside them.
    if (w->desktop_framed) {
        // The desktop draws the frame and the caption.
        r.left += w->desktop_frame.left;
        r.top += w->desktop_frame.top;
        r.right -= w->desktop_frame.right;
        r.bottom -= w->desktop_frame.bottom;
    } else if (thick || dlg) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The raised edge takes 2 pixels of the frame metric and the band takes the rest; for
        // example, a metric of 4 leaves a band of 2.
        int band = (thick ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME)) - 2;
        FrameBand(dc, r, band,
                  GetSysColorBrush(thick ? (w->nc_active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                                         : COLOR_BTNFACE));
    } else if (w->style & WS_BORDER) {
        FrameBand(dc, r, 1, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    // WS_CAPTION is two style bits, border and dialog frame, so both must be set; a desktop-framed
    // window's caption is the desktop's to draw.
    if ((w->style & WS_CAPTION) == WS_CAPTION && !w->desktop_framed) {
        bool tool = (w->ex_style & WS_EX_TOOLWINDOW) != 0;
        int ch = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
        // The caption fill is one pixel short of ch, and a one-pixel button-face line sits under
        // it, so together they take the ch rows that r.top moves past below.
        RECT cap{r.left, r.top, r.right, r.top + ch - 1};
        FillRect(dc, &cap, GetSysColorBrush(w->nc_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, cap.bottom, r.right, cap.bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        RECT text = cap;
        text.left += 4;
        if (w->style & WS_SYSMENU) {
            // The close box is a square of side ch - 5, 2 pixels below the caption top and 3 from
            // its right, and the title stops 2 pixels left of it. Example: ch 18 gives a 13-pixel
            // square.
            int bs = ch - 5;
            RECT close{cap.right - bs - 3, cap.top + 2, cap.right - 3, cap.top + 2 + bs};
            DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
            text.right = close.left - 2;
        }
        // Made per paint, and deleted only after the previous font is selected back.
        HFONT font = CreateCaptionFont(tool);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(w->nc_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        DrawTextA(dc, w->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        DeleteObject(font);
        r.top += ch;
    }
    // Only windows without WS_CHILD show a menu bar.
    if (!(w->style & WS_CHILD) && w->menu != nullptr) {
        RECT bar{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYMENU)};
        DrawMenuBar(w, dc, bar);
        r.top = bar.bottom;
    }
    if (w->ex_style & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->ex_style & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    RECT bar;
    if (w->style & WS_VSCROLL) {
        ScrollBarRects(w, SB_VERT, &bar);
        // Arrows and thumb are drawn enabled unless both arrows are disabled.
        DrawScrollBar(dc, bar, w->vscroll, true, w->vscroll.disabled_arrows != ESB_DISABLE_BOTH);
    }
    if (w->style & WS_HSCROLL) {
        ScrollBarRects(w, SB_HORZ, &bar);
        DrawScrollBar(dc, bar, w->hscroll, false, w->hscroll.disabled_arrows != ESB_DISABLE_BOTH);
    }
    // The square at the client area's bottom-right corner, between the two bars.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
        RECT grip{w->client.right, w->client.bottom, w->client.right + GetSystemMetrics(SM_CXVSCROLL),
                  w->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(dc, &grip, GetSysColorBrush(COLOR_BTNFACE));
    }
    // Releasing the DC presents the bounds of the non-client clip.
    ReleaseDC(w->handle, dc);
}

// Draws a bar in r: arrows of length g.arrow at both ends, the track between them, and a raised
// thumb only when enabled and of non-zero size. part maps a span along the length, measured from
// the bar's start, to a rectangle. Example: vertical r {0,0,16,100} with arrow 16 gives arrows
// {0,0,16,16} and {0,84,16,100} and track {0,16,16,84}.
void DrawScrollBar(HDC dc, const RECT& r, const ScrollState& s, bool vertical, bool enabled) {
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    ScrollGeometry g = ComputeScrollGeometry(s, length, thick);
    auto part = [&](int from, int to) {
        return vertical ? RECT{r.left, r.top + from, r.right, r.top + to}
                        : RECT{r.left + from, r.top, r.left + to, r.bottom};
    };
    RECT a1 = part(0, g.arrow), a2 = part(length - g.arrow, length), track = part(g.arrow, length - g.arrow);
    UINT dis = enabled ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &a1, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | dis);
    DrawFrameControl(dc, &a2, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | dis);
    FillRect(dc, &track, GetSysColorBrush(COLOR_3DLIGHT));
    if (enabled && g.thumb_size > 0) {
        RECT t = part(g.thumb_start, g.thumb_start + g.thumb_size);
        DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

// Renders the screen to a PNG: the background colour, then each visible top-level buffer at its
// screen position, then the overlay XORed in. Returns false when cairo fails to write the file.
bool SaveScreenPng(const char* path) {
    SIZE size = CurrentBackend().ScreenSize();
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    cairo_t* cr = cairo_create(screen);
    COLORREF bg = GetSysColor(COLOR_BACKGROUND);
    cairo_set_source_rgb(cr, GetRValue(bg) / 255.0, GetGValue(bg) / 255.0, GetBValue(bg) / 255.0);
    cairo_paint(cr);
    std::vector<Window*> tops = S().toplevels;
    // Walked back to front, so the window listed first is painted last and ends on top.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* t = *it;
        if (!t->Visible()) continue;
        // This also makes or resizes the buffer of a visible window whose buffer is missing or out
        // of size.
        cairo_set_source_surface(cr, TopLevelSurface(t->handle), t->rect.left, t->rect.top);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    if (g_overlay != nullptr) {
        // Both surfaces are flushed before their pixel data is read directly, and the screen is
        // marked dirty after it is written.
        cairo_surface_flush(g_overlay);
        cairo_surface_flush(screen);
        unsigned char* data = cairo_image_surface_get_data(screen);
        int stride = cairo_image_surface_get_stride(screen);
        for (int y = 0; y < size.cy; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < size.cx; ++x)
                row[x] = XorScreenOverlay(row[x], x, y);
        }
        cairo_surface_mark_dirty(screen);
    }
    bool ok = cairo_surface_write_to_png(screen, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(screen);
    return ok;
}

// Frees all buffers and the overlay and clears the overlay bounds; DC records and cached brushes
// and fonts are kept.
void ResetSurfaces() {
    for (auto& [h, s] : Buffers())
        cairo_surface_destroy(s);
    Buffers().clear();
    if (g_overlay != nullptr) cairo_surface_destroy(g_overlay);
    g_overlay = nullptr;
    g_overlay_bounds = RECT{};
}

}  // namespace qsm::wm

using namespace qsm::wm;

// The cached solid brush for system colour index 0 to 30, made on first request; other indices
// give null. The cache owns the brush until SysColorsChanged.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 31) return nullptr;
    HBRUSH& b = g_sys_brushes[index];
    if (b == nullptr) b = CreateSolidBrush(GetSysColor(index));
    return b;
}

// A null hwnd gives a screen DC that draws on the overlay, recorded with the whole screen as its
// bounds; window buffers are not touched. Otherwise it gives a client DC of the window with no
// clip beyond its visibility, and unknown handles give null.
HDC GetDC(HWND hwnd) {
    if (hwnd == nullptr) {
        HDC dc = qsm::gdi::CreateSurfaceDC(Overlay());
        SIZE s = CurrentBackend().ScreenSize();
        Dcs()[dc] = DcInfo{nullptr, RECT{0, 0, s.cx, s.cy}};
        return dc;
    }
    Window* w = W(hwnd);
    return w != nullptr ? MakeWindowDc(w, true, nullptr) : nullptr;
}

// Covers the whole window rectangle, frame included.
HDC GetWindowDC(HWND hwnd) {
    if (hwnd == nullptr) return GetDC(nullptr);
    Window* w = W(hwnd);
    return w != nullptr ? MakeWindowDc(w, false, nullptr) : nullptr;
}

// The region and flags are not used, so the result is the same as GetDC.
HDC GetDCEx(HWND hwnd, HRGN, DWORD) {
    return GetDC(hwnd);
}

// Deletes a DC made here and shows what it may have changed; null or unknown DCs return 0 and are
// left alone. A window DC shows its clip bounds if its top-level still exists, and a screen DC
// shows only what the overlay changed.
int ReleaseDC(HWND, HDC dc) {
    if (dc == nullptr) return 0;
    auto it = Dcs().find(dc);
    if (it == Dcs().end()) return 0;
    DcInfo info = it->second;
    // The record is erased before presenting, so HeldWindowDcs no longer lists this DC while the
    // backend shows it.
    Dcs().erase(it);
    DeleteDC(dc);
    if (info.hwnd != nullptr && IsWindow(info.hwnd)) {
        cairo_surface_mark_dirty(TopLevelSurface(info.hwnd));
        CurrentBackend().Present(info.hwnd, info.bounds);
    } else if (info.hwnd == nullptr) {
        // Only what changed on the screen is shown again: the pixels the overlay held before or holds now
        // (a DC taken only to measure or to make others leaves both empty).
        const RECT before = g_overlay_bounds;
        MeasureOverlay();
        RECT changed;
        // Example: a drag frame that held {10,10,50,50} and was erased leaves empty bounds after
        // measuring, so the union {10,10,50,50} is shown again. An empty result makes
        // IntersectRect return false, and nothing is presented.
        UnionRect(&changed, &before, &g_overlay_bounds);
        if (IntersectRect(&changed, &changed, &info.bounds)) CurrentBackend().Present(nullptr, changed);
    }
    return 1;
}
