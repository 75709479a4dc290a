// Painting: update regions, the paint cycle, background erasing into the back buffer, clipping of
// children, scrolling window contents, the screen DC.
#include <cairo.h>

#include <string>

#include "platform/wm/surface.h"
#include "platform/wm/tests/wm_test_util.h"

namespace qsm::wm::testing {
namespace {

// Empty subclass so these tests run as their own suite while reusing the WmTest fixture.
class PaintTest : public WmTest {};

// Reads one client-coordinate pixel through a DC taken and released for this call alone, so it
// shows what the window's surface holds at that moment.
COLORREF PixelAt(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

TEST_F(PaintTest, InvalidAreasAccumulateUntilPainted) {
    HWND top = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    // Drains the creation paint so the update region holds only the two rectangles below.
    PumpMessages();
    RECT r{10, 10, 20, 20};
    InvalidateRect(top, &r, FALSE);
    RECT s{50, 60, 70, 80};
    InvalidateRect(top, &s, FALSE);
    RECT u;
    // The update rectangle bounds both invalid areas: left 10 from the first, bottom 80 from the
    // second.
    EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.bottom, 80);
    PAINTSTRUCT ps;
    // ps is captured by reference so the test can read the paint rectangle after the pump;
    // BeginPaint and EndPaint validate the region.
    Rec().answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* res) {
        if (m != WM_PAINT) return false;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        *res = 0;
        return true;
    };
    PumpMessages();
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.right, 70);
    // fErase stays false because both invalidations passed FALSE.
    EXPECT_FALSE(ps.fErase);
    EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
    // Validated areas are not painted.
    InvalidateRect(top, nullptr, FALSE);
    // Validating everything empties the region, so the pump sends no WM_PAINT.
    ValidateRect(top, nullptr);
    Rec().Clear();
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_PAINT), 0);
    // Hidden windows keep no update region.
    ShowWindow(top, SW_HIDE);
    InvalidateRect(top, nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
}

TEST_F(PaintTest, ErasingFillsTheClassBackgroundAndParentsPaintBeforeChildren) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = MakeChild(top, 1, 10, 10, 30, 30);
    Rec().Clear();
    Rec().only = {WM_PAINT};
    PumpMessages();
    // Exactly two paints, the parent before its child.
    ASSERT_EQ(Rec().log.size(), 2u);
    EXPECT_EQ(Rec().log[0].hwnd, top);
    EXPECT_EQ(Rec().log[1].hwnd, child);
    // Both windows are erased to COLOR_WINDOW.
    EXPECT_EQ(PixelAt(top, 5, 5), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelAt(child, 5, 5), GetSysColor(COLOR_WINDOW));
}

TEST_F(PaintTest, ChildrenAreClippedOutOfAParentWithClipChildren) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    MakeChild(top, 1, 10, 10, 30, 30);
    PumpMessages();
    HDC dc = GetDC(top);
    RECT all{0, 0, 100, 100};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The fill covers all of top, but WS_CLIPCHILDREN keeps it out of the child at 10..40, so (20,
    // 20) keeps the child's background.
    FillRect(dc, &all, red);
    ReleaseDC(top, dc);
    DeleteObject(red);
    EXPECT_EQ(PixelAt(top, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(top, 20, 20), GetSysColor(COLOR_WINDOW));  // the child's pixels stay
    // A child placed over its parent's border shows only inside the parent's client area: the border
    // under it is the parent's to draw.
    HWND bar = MakeChild(top, 2, 40, 50, 50, 30, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN);
    // The grandchild sits at (-1, -1), overlapping bar's border.
    MakeChild(bar, 3, -1, -1, 20, 20);
    PumpMessages();
    // A window DC covers bar's border as well as its client area, so the fill reaches the whole
    // 50x30.
    dc = GetWindowDC(bar);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT whole{0, 0, 50, 30};
    FillRect(dc, &whole, blue);
    ReleaseDC(bar, dc);
    DeleteObject(blue);
    // Row 50 is bar's top border; the grandchild overlaps it but does not clip it, so the blue
    // shows.
    EXPECT_EQ(PixelAt(top, 45, 50), RGB(0, 0, 255));
    // (45, 55) is inside bar's client area under the grandchild, so bar's WS_CLIPCHILDREN keeps
    // the blue out.
    EXPECT_EQ(PixelAt(top, 45, 55), GetSysColor(COLOR_WINDOW));
}

TEST_F(PaintTest, ScrollingMovesPixelsAndInvalidatesTheUncoveredStrip) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    PumpMessages();
    HDC dc = GetDC(top);
    // A blue band across rows 40..49.
    RECT band{0, 40, 100, 50};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &band, blue);
    ReleaseDC(top, dc);
    DeleteObject(blue);
    RECT updated;
    // Scrolls the client area up 10 pixels; SW_INVALIDATE adds the uncovered strip to the update
    // region and its bounds come back in updated.
    ScrollWindowEx(top, 0, -10, nullptr, nullptr, nullptr, &updated, SW_INVALIDATE);
    // The band moves up to rows 30..39; row 45 now holds what was at row 55, the background.
    EXPECT_EQ(PixelAt(top, 50, 35), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(top, 50, 45), GetSysColor(COLOR_WINDOW));
    // The strip uncovered at the bottom is rows 90..100.
    EXPECT_EQ(updated.top, 90);
    EXPECT_EQ(updated.bottom, 100);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
    EXPECT_EQ(u.top, 90);
}

TEST_F(PaintTest, FocusRectangleAndScreenFramesUndoThemselves) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    PumpMessages();
    HDC dc = GetDC(top);
    RECT r{10, 10, 50, 30};
    DrawFocusRect(dc, &r);
    COLORREF once = GetPixel(dc, 10, 10);
    // The focus rectangle inverts what it covers, so drawing it twice restores the pixel.
    DrawFocusRect(dc, &r);
    COLORREF twice = GetPixel(dc, 10, 10);
    ReleaseDC(top, dc);
    EXPECT_NE(once, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(twice, GetSysColor(COLOR_WINDOW));
    // Drawing on the screen DC goes to the overlay above every window.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // The test only checks that inverting drawing on the screen DC can be done and the DC
    // released.
    SetROP2(screen, R2_NOT);
    MoveToEx(screen, 0, 5, nullptr);
    LineTo(screen, 50, 5);
    ReleaseDC(nullptr, screen);
}

TEST_F(PaintTest, TheScreenDcXorsOverTheWindowsAndAFrameDrawnTwiceLeavesNoTrace) {
    HWND top = MakeTop(20, 30, 100, 100, WS_POPUP | WS_VISIBLE);
    PumpMessages();
    COLORREF under = PixelAt(top, 10, 10);
    // Turns the COLORREF (0x00BBGGRR) into 0x00RRGGBB, the order of the 32-bit pixels the overlay
    // and the screenshot are compared in.
    uint32_t xrgb = (GetRValue(under) << 16) | (GetGValue(under) << 8) | GetBValue(under);
    // A screen DC taken only to measure leaves the overlay empty.
    HDC screen = GetDC(nullptr);
    EXPECT_GT(GetDeviceCaps(screen, LOGPIXELSY), 0);
    ReleaseDC(nullptr, screen);
    RECT bounds = ScreenOverlayBounds();
    EXPECT_TRUE(IsRectEmpty(&bounds));
    screen = GetDC(nullptr);
    RECT r{30, 40, 80, 70};  // window point (10, 10) is its top-left corner
    DrawFocusRect(screen, &r);
    ReleaseDC(nullptr, screen);
    // The dotted focus frame inverts its corner pixel at screen (30, 40) in the overlay.
    EXPECT_EQ(XorScreenOverlay(xrgb, 30, 40), ~xrgb & 0xFFFFFFu);
    EXPECT_EQ(XorScreenOverlay(xrgb, 31, 40), xrgb);  // the dots skip every other pixel
    bounds = ScreenOverlayBounds();
    EXPECT_TRUE(EqualRect(&bounds, &r));
    screen = GetDC(nullptr);
    DrawFocusRect(screen, &r);
    ReleaseDC(nullptr, screen);
    // The second frame cancels the first, so the overlay is empty again.
    EXPECT_EQ(XorScreenOverlay(xrgb, 30, 40), xrgb);
    bounds = ScreenOverlayBounds();
    EXPECT_TRUE(IsRectEmpty(&bounds));
    // The screen as shown: the window's own pixels again.
    std::string png = ::testing::TempDir() + "xor_screen.png";
    ASSERT_TRUE(SaveScreenPng(png.c_str()));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
    // Row 40, column 30 of the screenshot is the frame corner, and it shows the window's own
    // pixel.
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                            40 * cairo_image_surface_get_stride(shot));
    EXPECT_EQ(row[30] & 0xFFFFFFu, xrgb);
    cairo_surface_destroy(shot);
}

TEST_F(PaintTest, AWidenedChildRepaintsAllOfItselfOnlyWhenItsClassAsks) {
    HWND top = MakeTop(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    HWND plain = MakeChild(top, 1, 0, 0, 100, 50);
    // The last argument gives this child's class CS_HREDRAW | CS_VREDRAW.
    HWND redraw = MakeChild(top, 2, 0, 100, 100, 50, WS_CHILD | WS_VISIBLE, CS_HREDRAW | CS_VREDRAW);
    PumpMessages();
    RECT u{};
    SetWindowPos(plain, nullptr, 0, 0, 150, 50, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(redraw, nullptr, 0, 0, 150, 50, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(GetUpdateRect(plain, &u, FALSE));
    // Widening from 100 to 150 invalidates only columns 100..150 of the class without redraw
    // styles.
    EXPECT_EQ(u.left, 100);  // only the new strip
    EXPECT_EQ(u.right, 150);
    ASSERT_TRUE(GetUpdateRect(redraw, &u, FALSE));
    // With the redraw styles the whole new width 0..150 is invalid.
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.right, 150);
    PumpMessages();
    // A taller window of a class with CS_HREDRAW only keeps its pixels above the new strip.
    HWND wide_only = MakeChild(top, 3, 200, 0, 50, 50, WS_CHILD | WS_VISIBLE, CS_HREDRAW);
    // Drains the new child's first paint so its update region starts empty.
    PumpMessages();
    SetWindowPos(wide_only, nullptr, 0, 0, 50, 80, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(GetUpdateRect(wide_only, &u, FALSE));
    // Growing from 50 to 80 high under CS_HREDRAW alone invalidates only the new rows 50..80.
    EXPECT_EQ(u.top, 50);
    EXPECT_EQ(u.bottom, 80);
}

}  // namespace
}  // namespace qsm::wm::testing
