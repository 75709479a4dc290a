// The viewer's windows as a window manager handles them on the real display (CTest runs this under Xvfb with
// openbox): the main window starts as its stored placement says (maximized unless it says otherwise), is
// decorated, maximized, minimized, restored and sized by the window manager and by the status bar's size
// grip, and the score is laid out anew at each size; the placement is kept at the end; a dialog, the floating
// toolbar and a tip are typed and owned so that the window manager keeps them over the main window; the
// dialogs open centred over the main window after it came back from the task bar. Every wait is for an X
// event (a property, a configure, a drawing of the window) or the program's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/tests/display_fixture.h"

namespace {

using qsm::viewer_test::kProgramTitle;

const std::string kPiano = std::string(QSM_TESTDATA_DIR) + "/layout/piano.qsmtxt";

bool SameBox(const XBox& a, const XBox& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string Show(const XBox& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
           std::to_string(b.h);
}

// A window's frame box, and what it is made of: the client's box and the frame's sides.
std::string ShowFrame(unsigned long w) {
    const XBox e = XFrameExtents(w);
    return Show(XFrameBox(w)) + " (the client " + Show(XWindowBox(w)) + ", the frame " + std::to_string(e.x) +
           " " + std::to_string(e.y) + " " + std::to_string(e.w) + " " + std::to_string(e.h) + ")";
}

bool Dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

// The screen's pixels of a window, taken at once.
struct Picture {
    explicit Picture(const XBox& b) : box(b), pixels(XPixels(b)) {}
    uint32_t At(int x, int y) const {
        if (x < box.x || y < box.y || x >= box.Right() || y >= box.Bottom() || pixels.empty()) return 0;
        return pixels[static_cast<size_t>(y - box.y) * static_cast<size_t>(box.w) +
                      static_cast<size_t>(x - box.x)];
    }
    // The part of row y between x0 and x1 (screen coordinates) that is dark, from 0 to 1.
    double DarkShare(int y, int x0, int x1) const {
        if (x1 <= x0) return 0;
        int dark = 0;
        for (int x = x0; x < x1; ++x)
            dark += Dark(At(x, y)) ? 1 : 0;
        return static_cast<double>(dark) / (x1 - x0);
    }
    XBox box;
    std::vector<uint32_t> pixels;
};

// The rows that a staff line crosses from x0 to x1.
std::vector<int> StaffRows(const Picture& p, int x0, int x1) {
    std::vector<int> rows;
    for (int y = p.box.y; y < p.box.Bottom(); ++y)
        if (p.DarkShare(y, x0, x1) > 0.9) rows.push_back(y);
    return rows;
}

// Whether the staff lines of `rows` run on from x0 to x1 over the white of the page: the score was laid out
// over that width (a part of the window not drawn yet is black).
bool StavesRunOn(const Picture& p, const std::vector<int>& rows, int x0, int x1) {
    if (rows.empty()) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (p.DarkShare(rows[i], x0, x1) < 0.9) return false;
        // Between two lines of a staff the page shows through the notes.
        int gap = i > 0 ? rows[i] - rows[i - 1] : 0;
        if (gap > 3 && gap < 16 && p.DarkShare((rows[i] + rows[i - 1]) / 2, x0, x1) > 0.5) return false;
    }
    return true;
}

// Whether the score view's scroll bar (grey) shows in column x on the staff rows (but for the thumb's edge):
// the view was laid out and drawn with its right edge there (before that the column shows the score, or
// nothing).
bool ScrollBarAt(const Picture& p, int x, const std::vector<int>& rows) {
    size_t grey = 0;
    for (int y : rows) {
        uint32_t c = p.At(x, y);
        uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        grey += r == g && g == b && r >= 0xA0 && r <= 0xF0 ? 1 : 0;
    }
    return !rows.empty() && grey * 5 >= rows.size() * 4;
}

// Waits until the main window is drawn at its present size: the staves across its view and the view's
// scroll bar at its right edge. The staff rows, empty when that never came.
std::vector<int> WaitUntilDrawn(unsigned long frame) {
    std::vector<int> rows;
    bool drawn = WaitForX(frame, [&] {
        Picture p(XWindowBox(frame));
        rows = StaffRows(p, p.box.x + 180, p.box.Right() - 40);
        return rows.size() >= 10 && ScrollBarAt(p, p.box.Right() - 8, rows);
    });
    return drawn ? rows : std::vector<int>{};
}

// Drags the window manager's frame at (x, y) by (dx, dy); true once the window manager sized the window from
// its size `before`. On a loaded machine openbox at times lets such a drag go without sizing anything: after
// the release and a round trip through the window manager the window has a new size, or the drag is made
// again.
bool DragFrameCorner(unsigned long frame, int x, int y, int dx, int dy, const XBox& before) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!BeginWindowManagerDrag(x, y, 20, 0, frame)) return false;
        MoveAndRelease(x + dx, y + dy);
        if (!WindowManagerBarrier()) return false;
        XBox now = XWindowBox(frame);
        if (now.w != before.w || now.h != before.h) return true;
    }
    return false;
}

class DesktopDisplayTest : public qsm::viewer_test::DisplayProcessTest {
protected:
    // The placement the main window restores at its start; show 0 stores only the left edge (the rest takes
    // its defaults).
    static void StorePlacement(int show, const XBox& normal) {
        SysInfo.WriteInt("Options", "RecallSizePos", 1);
        SysInfo.WriteInt("Placement", "x1", normal.x);
        if (show == 0) return;
        SysInfo.WriteInt("Placement", "showCmd", show);
        SysInfo.WriteInt("Placement", "y1", normal.y);
        SysInfo.WriteInt("Placement", "x2", normal.Right());
        SysInfo.WriteInt("Placement", "y2", normal.Bottom());
    }
    // The placement the viewer kept when it closed, as a box, and its show command.
    static XBox StoredPlacement(int* show) {
        qsm::wm::ResetForTests();
        *show = SysInfo.ReadInt("Placement", "showCmd", -1);
        int x1 = SysInfo.ReadInt("Placement", "x1", -1), y1 = SysInfo.ReadInt("Placement", "y1", -1);
        return XBox{x1, y1, SysInfo.ReadInt("Placement", "x2", -1) - x1,
                    SysInfo.ReadInt("Placement", "y2", -1) - y1};
    }
    unsigned long StartOnPiano() {
        unsigned long frame = StartViewer({kPiano});
        if (frame == 0 || !WaitForXTitle(frame, [](const std::string& t) {
                return t == "piano" + std::string(kProgramTitle);
            }))
            return 0;
        return frame;
    }
};

TEST_F(DesktopDisplayTest, TheMainWindowStartsMaximizedAndComesBackToItsNormalRectangle) {
    // Only the left edge stored: maximized, over a normal rectangle from the screen's size.
    StorePlacement(0, XBox{100, 0, 0, 0});
    unsigned long frame = StartOnPiano();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    XBox screen = XScreenBox();
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowMaximized(frame) && SameBox(XFrameBox(frame), screen); }))
        << Show(XFrameBox(frame));
    // A normal window of the desktop, decorated, with the program's icon and no owner.
    EXPECT_EQ(XWindowType(frame), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_GT(XFrameExtents(frame).y, 0) << "no caption from the window manager";
    EXPECT_EQ(XTransientFor(frame), 0u);
    int icon_w = 0, icon_h = 0;
    EXPECT_TRUE(XWindowIcon(frame, &icon_w, &icon_h));
    EXPECT_EQ(icon_w, 32);
    XSizeLimits limits = XWindowSizeLimits(frame);
    EXPECT_GT(limits.min_w, 0);
    EXPECT_EQ(limits.max_w, 0) << "the window procedure sets no maximum";
    EXPECT_FALSE(WaitUntilDrawn(frame).empty()) << "not drawn maximized";
    SaveShot("viewer-maximized");

    // Restored by the window manager: the normal rectangle (top at a fifth of the screen, as wide as the
    // left edge leaves on both sides).
    const int top = screen.h / 5;
    const XBox normal{100, top, screen.w - 200, screen.h - 2 * top};
    RequestMaximize(frame, false);
    EXPECT_TRUE(
        WaitForX(frame, [&] { return !XWindowMaximized(frame) && SameBox(XFrameBox(frame), normal); }))
        << ShowFrame(frame) << ProgramState();
    EXPECT_FALSE(WaitUntilDrawn(frame).empty()) << "not drawn at the normal size";
    SaveShot("viewer-restored");

    // Minimized and brought back.
    RequestMinimize(frame);
    EXPECT_TRUE(WaitForX(frame, [&] { return XHasState(frame, "_NET_WM_STATE_HIDDEN"); }));
    RequestActivate(frame);
    EXPECT_TRUE(WaitForX(frame, [&] { return !XHasState(frame, "_NET_WM_STATE_HIDDEN"); }));
    EXPECT_FALSE(WaitUntilDrawn(frame).empty()) << "not drawn when brought back";
    // Back at its normal size; where it comes back is the window manager's choice (openbox at times places
    // it anew), and that place is the one the program keeps.
    XBox back = XFrameBox(frame);
    EXPECT_EQ(back.w, normal.w);
    EXPECT_EQ(back.h, normal.h);

    // Maximized again; closing keeps the state and the normal rectangle.
    RequestMaximize(frame, true);
    EXPECT_TRUE(
        WaitForX(frame, [&] { return XWindowMaximized(frame) && SameBox(XFrameBox(frame), screen); }));
    EXPECT_FALSE(WaitUntilDrawn(frame).empty()) << "not drawn maximized";
    EXPECT_EQ(CloseViewer(frame), 0);
    int show = 0;
    XBox kept = StoredPlacement(&show);
    EXPECT_EQ(show, 3);
    // The normal size is kept; the place is wherever openbox put the window last, which it may still change
    // after the window is drawn again (there is no event that says it is done).
    EXPECT_EQ(kept.w, back.w) << Show(kept) << " kept, the window was " << Show(back);
    EXPECT_EQ(kept.h, back.h) << Show(kept) << " kept, the window was " << Show(back);
}

TEST_F(DesktopDisplayTest, SizedByTheWindowManagerAndByTheSizeGripTheScoreIsLaidOutAnew) {
    const XBox normal{40, 30, 620, 480};
    StorePlacement(1, normal);
    unsigned long frame = StartOnPiano();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    ASSERT_TRUE(WaitForX(frame, [&] { return SameBox(XFrameBox(frame), normal); }))
        << ShowFrame(frame) << ProgramState();
    EXPECT_FALSE(XWindowMaximized(frame));
    // The staves as first drawn.
    XBox client = XWindowBox(frame);
    std::vector<int> rows = WaitUntilDrawn(frame);
    ASSERT_FALSE(rows.empty()) << "no staves drawn";

    // The window manager's frame corner dragged 300 to the right and 60 down.
    XBox outer = XFrameBox(frame);
    ASSERT_TRUE(DragFrameCorner(frame, outer.Right() - 2, outer.Bottom() - 2, 300, 60, client))
        << "the window manager did not take the drag of its frame";
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowBox(frame).w == client.w + 300; }))
        << Show(XWindowBox(frame));
    XBox wide = XWindowBox(frame);
    EXPECT_EQ(wide.h, client.h + 60);
    // The score laid out over the new width: its staves run on to the view's new scroll bar.
    EXPECT_EQ(WaitUntilDrawn(frame), rows);
    EXPECT_TRUE(StavesRunOn(Picture(wide), rows, client.Right() - 40, wide.Right() - 40));
    SaveShot("viewer-sized-by-window-manager");

    // The status bar's size grip dragged 200 to the left and 100 up: the window manager sizes the window.
    ASSERT_TRUE(BeginWindowManagerDrag(wide.Right() - 4, wide.Bottom() - 4, 0, 0, frame))
        << "the window manager did not take the pointer from the size grip";
    MoveAndRelease(wide.Right() - 204, wide.Bottom() - 104);
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowBox(frame).w == wide.w - 200; }))
        << Show(XWindowBox(frame));
    XBox narrow = XWindowBox(frame);
    EXPECT_EQ(narrow.h, wide.h - 100);
    EXPECT_EQ(WaitUntilDrawn(frame), rows);
    SaveShot("viewer-sized-by-grip");

    // Maximized and restored by the window manager: back to the size the grip gave.
    RequestMaximize(frame, true);
    EXPECT_TRUE(WaitForX(frame, [&] { return XWindowMaximized(frame) && XWindowBox(frame).w > narrow.w; }));
    EXPECT_FALSE(WaitUntilDrawn(frame).empty()) << "not drawn maximized";
    RequestMaximize(frame, false);
    EXPECT_TRUE(WaitForX(frame, [&] {
        return !XWindowMaximized(frame) && SameBox(XWindowBox(frame), narrow);
    })) << Show(XWindowBox(frame));
    EXPECT_EQ(WaitUntilDrawn(frame), rows);
    XBox last = XFrameBox(frame);
    EXPECT_EQ(CloseViewer(frame), 0);
    int show = 0;
    XBox kept = StoredPlacement(&show);
    EXPECT_EQ(show, 1);
    EXPECT_TRUE(SameBox(kept, last)) << Show(kept) << " kept, the window was " << Show(last);
}

TEST_F(DesktopDisplayTest, ADialogTheFloatingToolbarAndATipAreTypedAndOwned) {
    // The toolbar stored floating (placement word with the floating bit) at 300, 320.
    const unsigned char floating[10] = {0x10, 0x28, 0x2C, 0x01, 0x40, 0x01, 0, 0, 0, 0};
    SysInfo.WriteBlob("Toolbars", "Tools", floating, sizeof floating);
    unsigned long frame = StartOnPiano();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";

    // The floating toolbar: a utility window of the main window, with its own small caption.
    unsigned long tools = WaitForTitled("Tools");
    ASSERT_NE(tools, 0u) << "no floating toolbar";
    EXPECT_EQ(XWindowType(tools), "_NET_WM_WINDOW_TYPE_UTILITY");
    EXPECT_EQ(XTransientFor(tools), frame);
    // Shown before the main window, it stays over it: the screen shows its grey face, not the score.
    const XBox face = XWindowBox(tools);
    EXPECT_TRUE(WaitForX(tools, [&] {
        size_t grey = 0;
        const std::vector<uint32_t> pixels = XPixels(face);
        for (uint32_t p : pixels) {
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            grey += r == g && g == b && r >= 0xA0 && r <= 0xE0;
        }
        return grey * 2 > pixels.size();
    })) << "the floating toolbar is not seen";
    // Its first button's tip: a tooltip window, owned by nobody.
    XBox bar = XWindowBox(tools);
    MovePointer(bar.x + 14, bar.Bottom() - 12);
    unsigned long tip = WaitForMappedXWindow("Open a file (Ctrl+O)");
    ASSERT_NE(tip, 0u) << "no tip over the Open button";
    EXPECT_EQ(XWindowType(tip), "_NET_WM_WINDOW_TYPE_TOOLTIP");
    SaveShot("viewer-floating-toolbar-and-tip");

    // A dialog (Transpose, key T) belongs to the main window and shows over it.
    ASSERT_TRUE(WaitUntilActive(frame));
    MovePointer(0, 0);
    PressKey("t", false);
    unsigned long dialog = WaitForTitled("Transpose");
    ASSERT_NE(dialog, 0u) << "no Transpose dialog";
    EXPECT_EQ(XWindowType(dialog), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(XTransientFor(dialog), frame);
    ASSERT_TRUE(WaitUntilActive(dialog));
    XBox over = XFrameBox(frame), box = XFrameBox(dialog);
    EXPECT_TRUE(box.x >= over.x && box.y >= over.y && box.Right() <= over.Right() &&
                box.Bottom() <= over.Bottom())
        << Show(box) << " not over " << Show(over);
    EXPECT_GT(XFrameExtents(dialog).y, 0) << "the dialog has no caption from the window manager";
    // Drawn: mostly the dialog's grey face, with its buttons' dark edges in the lower half.
    EXPECT_TRUE(WaitForX(dialog, [&] {
        Picture p(XWindowBox(dialog));
        size_t face = 0, dark_below = 0;
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            face += p.pixels[i] == 0xC0C0C0 ? 1 : 0;
            dark_below += i >= p.pixels.size() / 2 && Dark(p.pixels[i]) ? 1 : 0;
        }
        return face * 5 > p.pixels.size() * 3 && dark_below > 100;
    }));
    SaveShot("viewer-dialog");
    PressKey("Escape", false);
    EXPECT_TRUE(WaitUntilActive(frame));
    EXPECT_EQ(CloseViewer(frame), 0);
}

// What the main window shows at a resolution: the rows of the menu bar's text (from the first dark row below
// the window's top to the last of that run), the pixels of the toolbar's folder glyph (its yellow) and the
// distance of the first staff's lines.
struct Sizes {
    int menuText = 0;
    size_t folder = 0;
    int staffSpace = 0;
    XBox dialog{};  // the Transpose dialog's client area
};

Sizes Measure(const Picture& p, const std::vector<int>& rows) {
    Sizes s;
    int y = p.box.y;
    while (y < p.box.Bottom() && p.DarkShare(y, p.box.x, p.box.x + 300) == 0)
        ++y;
    const int top = y;
    while (y < p.box.Bottom() && p.DarkShare(y, p.box.x, p.box.x + 300) > 0)
        ++y;
    s.menuText = y - top;
    for (uint32_t c : p.pixels)
        s.folder += c == 0xFFFF00 ? 1 : 0;
    // A line of the staff may take more than one row.
    std::vector<int> lines;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1) lines.push_back(rows[i]);
    if (lines.size() >= 2) s.staffSpace = lines[1] - lines[0];
    return s;
}

// Whether what the main window shows at 192 dpi is twice (its areas four times) what it shows at 96: text as
// tall, within the rounding of a font's height to pixels; the glyph stretched to twice its width and height;
// the score's zoom (a staff space of 8 pixels at 96 dpi) at the screen's resolution.
bool TwiceOf(const Sizes& at192, const Sizes& at96) {
    return std::abs(at192.menuText - 2 * at96.menuText) <= at96.menuText / 5 + 1 &&
           std::abs(static_cast<double>(at192.folder) - 4.0 * static_cast<double>(at96.folder)) <=
               0.4 * static_cast<double>(at96.folder) &&
           at192.staffSpace == 2 * at96.staffSpace;
}

TEST_F(DesktopDisplayTest, AtTwiceTheDesktopsResolutionTextToolbarAndScoreAreTwiceTheSize) {
    // The viewer started with the desktop at a resolution (the X resources, as a desktop sets them). The
    // menu bar, the toolbar and the score are painted one after the other: at 96 dpi the sizes are taken
    // once all are there (and again after a dialog came and went, the larger), at 192 dpi once they are
    // twice those, or what they are when that never comes.
    // The display goes back to the resolution the other tests draw at, however this test ends.
    struct TAt96 {
        ~TAt96() { SetXResources("Xft.antialias:\t1\nXft.dpi:\t96\n"); }
    } at96Afterwards;
    auto run = [&](int dpi, const Sizes* at96) {
        SetXResources("Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(dpi) + "\n");
        Sizes s;
        // Maximized, where the screen's 1024 x 768 pixels leave the most room at 192 dpi.
        StorePlacement(0, XBox{0, 0, 0, 0});
        unsigned long frame = StartOnPiano();
        if (frame == 0) return s;
        const XBox screen = XScreenBox();
        EXPECT_TRUE(WaitForX(frame, [&] { return SameBox(XFrameBox(frame), screen); }));
        std::vector<int> rows = WaitUntilDrawn(frame);
        auto drawn = [&](Sizes* m) {
            *m = Measure(Picture(XWindowBox(frame)), rows);
            return at96 != nullptr ? TwiceOf(*m, *at96)
                                   : m->menuText > 0 && m->folder > 0 && m->staffSpace > 0;
        };
        WaitForX(frame, [&] { return drawn(&s); });
        SaveShot("viewer-at-" + std::to_string(dpi) + "-dpi");
        // A dialog (Transpose, key T), laid out in dialog units.
        EXPECT_TRUE(WaitUntilActive(frame));
        PressKey("t", false);
        const unsigned long dialog = WaitForTitled("Transpose");
        if (dialog != 0 && WaitUntilActive(dialog)) {
            s.dialog = XWindowBox(dialog);
            EXPECT_TRUE(WaitForX(dialog, [&] {
                const Picture p(XWindowBox(dialog));
                size_t face = 0;
                for (uint32_t c : p.pixels)
                    face += c == 0xC0C0C0 ? 1 : 0;
                return face * 2 > p.pixels.size();
            }));
            SaveShot("viewer-dialog-at-" + std::to_string(dpi) + "-dpi");
            PressKey("Escape", false);
            EXPECT_TRUE(WaitUntilActive(frame));
        }
        if (at96 == nullptr) {
            Sizes again;
            WaitForX(frame, [&] { return drawn(&again); });
            s.menuText = std::max(s.menuText, again.menuText);
            s.folder = std::max(s.folder, again.folder);
        }
        EXPECT_EQ(CloseViewer(frame), 0);
        return s;
    };
    const Sizes at96 = run(96, nullptr);
    ASSERT_GT(at96.menuText, 0);
    ASSERT_GT(at96.folder, 0u);
    ASSERT_GT(at96.staffSpace, 0);
    const Sizes at192 = run(192, &at96);
    EXPECT_TRUE(TwiceOf(at192, at96))
        << "menu text " << at96.menuText << " and " << at192.menuText << " rows, the folder " << at96.folder
        << " and " << at192.folder << " pixels, the staff space " << at96.staffSpace << " and "
        << at192.staffSpace;
    // A dialog's size follows its font (8 points are 11 pixels at 96 dpi, 21 at 192).
    ASSERT_GT(at96.dialog.w, 0);
    EXPECT_NEAR(at192.dialog.w, 2 * at96.dialog.w, at96.dialog.w / 5);
    EXPECT_NEAR(at192.dialog.h, 2 * at96.dialog.h, at96.dialog.h / 5);
}

// Each dialog opens centred over the main window however the window came back from the task bar: restored by
// the window manager, by a second start of the program (which restores it from within), from the maximized
// state; and the placement kept at the end is where the window is.
TEST_F(DesktopDisplayTest, AfterMinimizeAndRestoreEachDialogIsCentredAndThePlacementKeptIsReal) {
    const XBox normal{100, 60, 760, 600};
    StorePlacement(1, normal);
    unsigned long frame = StartOnPiano();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    ASSERT_TRUE(WaitForX(frame, [&] { return SameBox(XFrameBox(frame), normal); })) << ShowFrame(frame);
    auto minimize = [&] {
        RequestMinimize(frame);
        ASSERT_TRUE(WaitForX(frame, [&] { return XHasState(frame, "_NET_WM_STATE_HIDDEN"); }));
    };
    // The dialogs the keys open, each centred over the main window (the frames' centres within a pixel).
    auto dialogsCentred = [&](const char* after) {
        ASSERT_TRUE(WaitForX(frame, [&] { return !XHasState(frame, "_NET_WM_STATE_HIDDEN"); })) << after;
        ASSERT_FALSE(WaitUntilDrawn(frame).empty()) << after;
        const struct {
            const char* key;
            bool control;
            const char* title;
        } dialogs[] = {{"t", false, "Transpose"},
                       {"equal", false, "Play Speed"},
                       {"i", true, "Song Information"},
                       {"w", true, "Welcome"}};
        for (const auto& d : dialogs) {
            ASSERT_TRUE(WaitUntilActive(frame)) << after;
            PressKey(d.key, d.control);
            const unsigned long dialog = WaitForTitled(d.title);
            ASSERT_NE(dialog, 0u) << d.title << " " << after;
            ASSERT_TRUE(WaitUntilActive(dialog)) << d.title << " " << after;
            const XBox f = XFrameBox(frame), b = XFrameBox(dialog);
            EXPECT_NEAR(b.x + b.w / 2, f.x + f.w / 2, 1)
                << d.title << " " << after << ": " << Show(b) << " over " << Show(f);
            EXPECT_NEAR(b.y + b.h / 2, f.y + f.h / 2, 1)
                << d.title << " " << after << ": " << Show(b) << " over " << Show(f);
            PressKey("Escape", false);
            ASSERT_TRUE(WaitUntilActive(frame)) << d.title << " " << after;
        }
    };
    minimize();
    RequestActivate(frame);
    dialogsCentred("restored by the window manager");
    minimize();
    EXPECT_EQ(RunSecondInstance({}), 1);
    dialogsCentred("restored by a second start");
    RequestMaximize(frame, true);
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowMaximized(frame); }));
    minimize();
    EXPECT_EQ(RunSecondInstance({}), 1);
    EXPECT_TRUE(WaitForX(frame, [&] { return XWindowMaximized(frame); }));
    dialogsCentred("maximized, restored by a second start");
    RequestMaximize(frame, false);
    ASSERT_TRUE(WaitForX(frame, [&] { return !XWindowMaximized(frame); }));
    ASSERT_FALSE(WaitUntilDrawn(frame).empty());
    minimize();
    EXPECT_EQ(RunSecondInstance({}), 1);
    dialogsCentred("restored by a second start again");
    const XBox last = XFrameBox(frame);
    EXPECT_EQ(CloseViewer(frame), 0);
    int show = 0;
    XBox kept = StoredPlacement(&show);
    EXPECT_EQ(show, 1);
    EXPECT_TRUE(SameBox(kept, last)) << Show(kept) << " kept, the window was " << Show(last);
}

// The toolbar's frame is drawn whole after the window was shrunk to nothing and grown again: back at the
// maximized size it started at, the menu bar and toolbar show the same pixels as at the start.
TEST_F(DesktopDisplayTest, TheToolbarIsDrawnWholeAfterTheWindowShrinksToNothingAndGrowsAgain) {
    StorePlacement(0, XBox{100, 0, 0, 0});
    unsigned long frame = StartOnPiano();
    ASSERT_NE(frame, 0u) << "the viewer's main window did not show";
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowMaximized(frame); }));
    ASSERT_FALSE(WaitUntilDrawn(frame).empty());
    const XBox client = XWindowBox(frame);
    const XBox bars{client.x, client.y, 400, 60};
    const std::vector<uint32_t> fresh = XPixels(bars);
    // Restored to the normal rectangle (see above), then dragged smaller than it can be, and back.
    const XBox screen = XScreenBox();
    const XBox restored{100, screen.h / 5, screen.w - 200, screen.h - 2 * (screen.h / 5)};
    RequestMaximize(frame, false);
    ASSERT_TRUE(WaitForX(frame, [&] { return SameBox(XFrameBox(frame), restored); })) << ShowFrame(frame);
    const XBox normal = XWindowBox(frame);
    XBox outer = XFrameBox(frame);
    ASSERT_TRUE(DragFrameCorner(frame, outer.Right() - 2, outer.Bottom() - 2, -1000, -1000, normal));
    ASSERT_TRUE(WaitForX(frame, [&] { return XWindowBox(frame).h < 10; })) << Show(XWindowBox(frame));
    const XBox small = XWindowBox(frame);
    outer = XFrameBox(frame);
    ASSERT_TRUE(DragFrameCorner(frame, outer.Right() - 2, outer.Bottom() - 2, normal.w - small.w,
                                normal.h - small.h, small));
    RequestMaximize(frame, true);
    EXPECT_TRUE(WaitForX(frame, [&] { return XPixels(bars) == fresh; }))
        << "the menu bar and toolbar differ from the start";
    SaveShot("viewer-toolbar-after-shrink-and-grow");
    EXPECT_EQ(CloseViewer(frame), 0);
}

}  // namespace
