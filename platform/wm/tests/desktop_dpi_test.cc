// The desktop's resolution: how it is read from the X resources and the screen's size, and what follows it on
// the screen (device capabilities, stock fonts, dialog units, the sizes of the system's parts).
#include "platform/wm/desktop_dpi.h"

#include <cstring>
#include <string>

#include "platform/gdi/gdi_surface.h"
#include "platform/wm/dialog_template.h"
#include "platform/wm/tests/wm_test_util.h"

namespace qsm::wm::testing {
namespace {

TEST(DesktopDpiTest, XftDpiIsReadFromTheResources) {
    EXPECT_EQ(XftDpi("Xft.dpi:\t192\n"), 192);
    EXPECT_EQ(XftDpi("Xft.antialias:\t1\nXft.dpi: 120.4\r\nXft.hinting:\t0\n"), 120);
    EXPECT_EQ(XftDpi("Xft.dpi: 96\nXft.dpi: 144"), 144) << "the last line holds";
    EXPECT_EQ(XftDpi("Xft.dpi: 110.59"), 111);
    // Nothing set, or nothing that can be used.
    EXPECT_EQ(XftDpi(""), 0);
    EXPECT_EQ(XftDpi("Xft.antialias: 1\n*background: grey"), 0);
    EXPECT_EQ(XftDpi("Xft.dpi: big\nXft.dpi:\nXft.dpi: -96\nXft.dpi: 96x"), 0);
    EXPECT_EQ(XftDpi("Xft.dpix: 192\nmy.Xft.dpi: 192"), 0);
    // Kept to what a screen can be drawn at.
    EXPECT_EQ(XftDpi("Xft.dpi: 20"), 96);
    EXPECT_EQ(XftDpi("Xft.dpi: 1e300"), 480);
}

TEST(DesktopDpiTest, ThePhysicalSizeGivesTheNearestStep) {
    EXPECT_EQ(PhysicalDpi(768, 195), 96);    // Xvfb's 100 dpi
    EXPECT_EQ(PhysicalDpi(1080, 340), 96);   // a 27-inch 1080p monitor, 81 dpi
    EXPECT_EQ(PhysicalDpi(2160, 340), 168);  // the same size at 4K, 161 dpi
    EXPECT_EQ(PhysicalDpi(1800, 230), 192);  // a laptop of 199 dpi
    EXPECT_EQ(PhysicalDpi(768, 0), 96);      // size unknown
    EXPECT_EQ(PhysicalDpi(0, 0), 96);
}

class ScreenDpiTest : public WmTest {
protected:
    void TearDown() override {
        qsm::gdi::SetScreenDpi(96);
        WmTest::TearDown();
    }
    static int Caps(HWND hwnd, int index) {
        HDC dc = GetDC(hwnd);
        const int v = GetDeviceCaps(dc, index);
        ReleaseDC(hwnd, dc);
        return v;
    }
    static LONG StockHeight(int index) {
        LOGFONTA lf{};
        GetObjectA(GetStockObject(index), sizeof lf, &lf);
        return lf.lfHeight;
    }
    // The client size of a dialog made from a template of 100 x 50 dialog units.
    static SIZE DialogClient() {
        const char text[] =
            "dialog 0 0 100 50 \"Units\"\nstyle WS_POPUP | WS_CAPTION\nfont 8 \"MS Sans Serif\"\n";
        DialogTemplate t;
        std::string error;
        EXPECT_TRUE(ParseDialogTemplate(text, std::strlen(text), &t, &error)) << error;
        HWND dlg = CreateDialogFromTemplate(t, nullptr, nullptr, 0);
        RECT r{};
        GetClientRect(dlg, &r);
        DestroyWindow(dlg);
        return SIZE{r.right, r.bottom};
    }
};

TEST_F(ScreenDpiTest, TheScreenAndWhatItDrawsFollowTheDesktopsResolution) {
    HWND top = MakeTop(0, 0, 200, 100);
    EXPECT_EQ(Caps(nullptr, LOGPIXELSY), 96);
    EXPECT_EQ(StockHeight(DEFAULT_GUI_FONT), -11);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
    const SIZE at96 = DialogClient();
    const LONG units96 = GetDialogBaseUnits();

    qsm::gdi::SetScreenDpi(192);
    EXPECT_EQ(Caps(nullptr, LOGPIXELSX), 192);
    EXPECT_EQ(Caps(top, LOGPIXELSY), 192) << "a window's DC";
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 192);
    DeleteDC(mem);
    EXPECT_EQ(StockHeight(DEFAULT_GUI_FONT), -22);
    EXPECT_EQ(StockHeight(SYSTEM_FONT), -26);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 38);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1) << "lines stay lines";
    // Dialog units grow with the text they are measured on: twice the size, but for the rounding of the
    // font's height to pixels (8 points are 11 pixels at 96 dpi, 21 at 192).
    const SIZE at192 = DialogClient();
    EXPECT_NEAR(at192.cx, 2 * at96.cx, at96.cx / 5);
    EXPECT_NEAR(at192.cy, 2 * at96.cy, at96.cy / 5);
    EXPECT_NEAR(HIWORD(GetDialogBaseUnits()), 2 * HIWORD(units96), HIWORD(units96) / 5);

    // Back at 96 dpi everything is as before.
    qsm::gdi::SetScreenDpi(96);
    EXPECT_EQ(StockHeight(DEFAULT_GUI_FONT), -11);
    EXPECT_EQ(DialogClient().cx, at96.cx);
    EXPECT_EQ(GetDialogBaseUnits(), units96);
    DestroyWindow(top);
}

}  // namespace
}  // namespace qsm::wm::testing
