// Input routing: activation by click, capture, double clicks, keys and characters, disabled windows under a
// modal one, transparent hit codes, dropped files, the caret, cursors and their pictures.
#include <cstdint>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/wm/tests/wm_test_util.h"

namespace qsm::wm::testing {
namespace {

using Msgs = std::vector<UINT>;
// InputTest adds nothing to WmTest; each test builds its own windows and reads the recorder.
class InputTest : public WmTest {};

TEST_F(InputTest, AClickActivatesTheWindowUnlessItSaysNo) {
    HWND a = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND b = MakeTop(300, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    // b, made last, is the active window before the click.
    ASSERT_EQ(GetActiveWindow(), b);
    PumpMessages();
    Rec().Clear();
    Rec().only = {WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE,  WM_SETCURSOR,
                  WM_LBUTTONDOWN,   WM_LBUTTONUP,  WM_KILLFOCUS, WM_SETFOCUS};
    Click(50, 50);
    PumpMessages();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    std::vector<std::pair<HWND, UINT>> got;
    // WM_SETCURSOR entries are left out of the compared order.
    for (auto& l : Rec().log)
        if (l.msg != WM_SETCURSOR) got.push_back({l.hwnd, l.msg});
    // The expected order: a is asked about activation first, b is deactivated before a is
    // activated, focus moves from b to a, and only then does a see the press and the release.
    std::vector<std::pair<HWND, UINT>> want{{a, WM_MOUSEACTIVATE}, {b, WM_NCACTIVATE},  {b, WM_ACTIVATE},
                                            {a, WM_NCACTIVATE},    {a, WM_ACTIVATE},    {b, WM_KILLFOCUS},
                                            {a, WM_SETFOCUS},      {a, WM_LBUTTONDOWN}, {a, WM_LBUTTONUP}};
    EXPECT_EQ(got, want);
    // log[5] is indexed with the WM_SETCURSOR entries still present; its wparam must be
    // WA_CLICKACTIVE with a zero high word.
    EXPECT_EQ(Rec().log[5].wparam, MAKEWPARAM(WA_CLICKACTIVE, 0));

    // A window answering MA_NOACTIVATEANDEAT neither activates nor sees the press.
    Rec().answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        // Only b's WM_MOUSEACTIVATE is answered; every other message keeps its normal handling.
        if (h != b || m != WM_MOUSEACTIVATE) return false;
        *r = MA_NOACTIVATEANDEAT;
        return true;
    };
    Rec().Clear();
    Click(350, 50);
    PumpMessages();
    EXPECT_EQ(GetActiveWindow(), a);
    // The eaten press never reaches b, yet the release still does, and a stays active.
    EXPECT_EQ(Rec().Count(WM_LBUTTONDOWN, b), 0);
    EXPECT_EQ(Rec().Count(WM_LBUTTONUP, b), 1);
}

TEST_F(InputTest, CaptureSendsEveryPointerMoveToTheCapturingWindow) {
    HWND top = MakeTop(100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
    // top is a popup at (100,100), so the child's client origin lies at screen (110,110).
    HWND child = MakeChild(top, 1, 10, 10, 50, 50);
    PumpMessages();
    SetCapture(child);
    Rec().Clear();
    Rec().only = {WM_MOUSEMOVE, WM_CAPTURECHANGED};
    InputMouseMove(5, 7);  // outside every window
    PumpMessages();
    ASSERT_EQ(Rec().log.size(), 1u);
    EXPECT_EQ(Rec().log[0].hwnd, child);
    // Coordinates are relative to the capturing child even outside it: 5 - 110 = -105 and 7 - 110
    // = -103.
    EXPECT_EQ(GET_X_LPARAM(Rec().log[0].lparam), 5 - 110);
    EXPECT_EQ(GET_Y_LPARAM(Rec().log[0].lparam), 7 - 110);
    HWND other = MakeChild(top, 2, 100, 100, 20, 20);
    Rec().Clear();
    SetCapture(other);
    // Moving the capture sends WM_CAPTURECHANGED to the old holder, child, with the new holder in
    // lparam.
    EXPECT_EQ(Rec().Messages(), (Msgs{WM_CAPTURECHANGED}));
    EXPECT_EQ(Rec().log[0].hwnd, child);
    EXPECT_EQ(Rec().log[0].lparam, reinterpret_cast<LPARAM>(other));
    Rec().Clear();
    ReleaseCapture();
    // Releasing sends WM_CAPTURECHANGED to the holder, other, and leaves no capture.
    EXPECT_EQ(Rec().Messages(other), (Msgs{WM_CAPTURECHANGED}));
    EXPECT_EQ(GetCapture(), nullptr);
    // Destroying the capturing window ends the capture.
    SetCapture(child);
    DestroyWindow(child);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
    // A manual clock starting at 1000 makes the gaps between clicks exact.
    SetManualClock(true, 1000);
    HWND top = MakeTop(0, 0, 300, 100, WS_POPUP | WS_VISIBLE);
    HWND plain = MakeChild(top, 1, 0, 0, 100, 100);
    // dbl's class has CS_DBLCLKS; plain's does not.
    HWND dbl = MakeChild(top, 2, 100, 0, 100, 100, WS_CHILD | WS_VISIBLE, CS_DBLCLKS);
    PumpMessages();
    Rec().Clear();
    Rec().only = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    // Two clicks in plain, 100 ms and one pixel apart, both stay WM_LBUTTONDOWN.
    Click(10, 10);
    AdvanceClock(100);
    Click(11, 10);
    // The same pair in dbl turns its second press into WM_LBUTTONDBLCLK.
    Click(150, 10);
    AdvanceClock(100);
    Click(150, 11);
    // A click 600 ms after the previous one is past the double-click limit, so the limit here lies
    // between 100 and 600 ms.
    AdvanceClock(600);
    Click(150, 11);  // too late: a new first click
    PumpMessages();
    EXPECT_EQ(Rec().Messages(plain), (Msgs{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    EXPECT_EQ(Rec().Messages(dbl), (Msgs{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = MakeChild(top, 1, 0, 0, 50, 50);
    SetFocus(child);
    PumpMessages();
    Rec().Clear();
    Rec().only = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSCHAR};
    // The characters come out as 'a' unshifted, 'B' and '@' with Shift held, and 0x03 for Ctrl+C.
    PressKey('A');
    InputKey(VK_SHIFT, true);
    PressKey('B');
    PressKey('2');
    InputKey(VK_SHIFT, false);
    InputKey(VK_CONTROL, true);
    PressKey('C');
    InputKey(VK_CONTROL, false);
    PumpMessages();
    std::string chars;
    for (auto& l : Rec().log)
        if (l.msg == WM_CHAR) chars += static_cast<char>(l.wparam);
    EXPECT_EQ(chars, std::string("aB@\x03"));
    for (auto& l : Rec().log)
        EXPECT_EQ(l.hwnd, child);
    // Shift has been released, so its down bit, 0x8000, is clear.
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    // Holding a key repeats with the previous-state bit.
    Rec().Clear();
    // Two downs come without an up between them: bit 30 of lparam, the previous key state, is 0 on
    // the first and 1 on the repeat.
    InputKey(VK_RIGHT, true);
    InputKey(VK_RIGHT, true);
    InputKey(VK_RIGHT, false);
    PumpMessages();
    ASSERT_EQ(Rec().log.size(), 3u);
    EXPECT_EQ(Rec().log[0].lparam & (1 << 30), 0);
    EXPECT_NE(Rec().log[1].lparam & (1 << 30), 0);
    // Alt makes system keys.
    Rec().Clear();
    // With Alt held, both the Alt press and the X press arrive as WM_SYSKEYDOWN, and X translates
    // into one WM_SYSCHAR.
    InputKey(VK_MENU, true);
    PressKey('X');
    InputKey(VK_MENU, false);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_SYSKEYDOWN), 2);
    EXPECT_EQ(Rec().Count(WM_SYSCHAR), 1);
    // Keys typed ahead go to the window that has the focus when they are taken.
    HWND other = MakeChild(top, 2, 50, 0, 50, 50);
    Rec().Clear();
    // D is queued while child has the focus, the focus moves to other before the pump, and every
    // key message then goes to other.
    PressKey('D');
    SetFocus(other);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_CHAR), 1);
    for (auto& l : Rec().log)
        EXPECT_EQ(l.hwnd, other);
}

// Keys and text typed while a window that closes before they are taken has the focus (a dialog that the key
// before them ends) reach the window that has the focus then; with no focus, the active window.
TEST_F(InputTest, KeysTypedAheadOfAClosingWindowReachTheNextFocus) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND view = MakeChild(top, 1, 0, 0, 50, 50);
    // The first pass gives view the focus after the dialog closes; the second leaves no focus, so
    // top, the active window, must get the keys.
    for (bool focus : {true, false}) {
        // The dialog is owned by top, and its edit takes the focus.
        HWND dialog = MakeTop(200, 0, 100, 100, WS_POPUP | WS_VISIBLE, 0, top);
        HWND edit = MakeChild(dialog, 2, 0, 0, 50, 50);
        SetFocus(edit);
        PumpMessages();
        Rec().Clear();
        Rec().only = {WM_KEYDOWN, WM_KEYUP, WM_CHAR};
        // A keypress gives WM_KEYDOWN, WM_CHAR and WM_KEYUP, and the text adds one more WM_CHAR;
        // all four are queued while edit has the focus.
        PressKey('M');
        InputText("m");
        // The dialog is destroyed and the focus set before any pump, so the queued messages are
        // taken only once edit is gone.
        DestroyWindow(dialog);
        SetActiveWindow(top);
        SetFocus(focus ? view : nullptr);
        PumpMessages();
        EXPECT_EQ(Rec().Messages(focus ? view : top), (Msgs{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_CHAR}));
    }
}

TEST_F(InputTest, WindowsUnderADisabledOwnerGetNoPressAndBringTheModalForward) {
    HWND owner = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND modal = MakeTop(300, 0, 100, 100, WS_POPUP | WS_VISIBLE, 0, owner);
    // Disabling the owner leaves its owned window as the only one that can be activated.
    EnableWindow(owner, FALSE);
    SetActiveWindow(owner);
    EXPECT_EQ(GetActiveWindow(), modal);  // a disabled window cannot become active
    PumpMessages();
    Rec().Clear();
    Rec().only = {WM_LBUTTONDOWN};
    // A click on the disabled owner delivers no press to it; the owned window stays active and is
    // the owner's last active popup.
    Click(50, 50);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(GetActiveWindow(), modal);
    EXPECT_EQ(GetLastActivePopup(owner), modal);
}

TEST_F(InputTest, TransparentWindowsLetThePointerThroughAndDisabledChildrenToo) {
    HWND top = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND glass = MakeChild(top, 1, 0, 0, 100, 100);
    HWND off = MakeChild(top, 2, 100, 0, 100, 100);
    EnableWindow(off, FALSE);
    Rec().answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        // Only glass's WM_NCHITTEST is answered, and always with HTTRANSPARENT.
        if (h != glass || m != WM_NCHITTEST) return false;
        *r = HTTRANSPARENT;
        return true;
    };
    // Points over glass and over the disabled child off both find top; a point outside every
    // window finds nothing.
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), top);
    EXPECT_EQ(WindowFromPoint(POINT{150, 10}), top);
    EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
}

TEST_F(InputTest, AClickOnAGroupBoxGoesToTheControlBeneathIt) {
    // A group box is made before the buttons it frames, so it lies above them.
    HWND dlg = MakeTop(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    // The group box spans (10,10) to (160,110) in dlg, a popup at the screen origin, so these
    // positions serve directly as screen points below.
    HWND group = CreateWindowExA(0, "BUTTON", "Side", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 150, 100,
                                 dlg, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND check = CreateWindowExA(0, "BUTTON", "Loud", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 30, 100,
                                 20, dlg, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    ASSERT_NE(group, nullptr);
    // Although the group box lies above it, the point over the check box finds the check box.
    EXPECT_EQ(WindowFromPoint(POINT{30, 40}), check);
    EXPECT_EQ(WindowFromPoint(POINT{30, 80}), dlg);  // inside the frame, over no control
    Click(30, 40);
    PumpMessages();
    // The click reaches the check box, and BS_AUTOCHECKBOX toggles it to checked.
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(InputTest, DroppedFilesReachAWindowThatAcceptsThem) {
    HWND top = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = MakeChild(top, 1, 10, 10, 50, 50);
    // Only top accepts files, while the drop below is aimed at its child.
    DragAcceptFiles(top, TRUE);
    std::vector<std::string> got;
    POINT at{};
    Rec().answer = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_DROPFILES) return false;
        auto drop = reinterpret_cast<HDROP>(w);
        // 0xFFFFFFFF as the index asks for the number of files instead of a name.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            char buf[8];
            UINT len = DragQueryFileA(drop, i, nullptr, 0);
            // An 8-byte buffer takes at most 7 characters plus the terminator: '/tmp/a.qsm', 10
            // long, returns 7 and reads '/tmp/a.', while 'b.mid' fits whole.
            EXPECT_EQ(DragQueryFileA(drop, i, buf, sizeof buf), std::min<UINT>(len, 7));
            got.push_back(buf);
        }
        DragQueryPoint(drop, &at);
        // DragFinish releases the drop once its files and point have been read.
        DragFinish(drop);
        *r = 0;
        return true;
    };
    // (5,6) is in child's client area; child sits at (10,10) in top, so the handler reads (15,16),
    // a point in top's client area.
    InputDropFiles(child, POINT{5, 6}, {"/tmp/a.qsm", "b.mid"});
    PumpMessages();
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a.", "b.mid"}));
    EXPECT_EQ(at.x, 15);
    EXPECT_EQ(at.y, 16);
}

TEST_F(InputTest, TheCaretFollowsItsOwnerAndBlinksOnTheClock) {
    // The clock is manual from 0, so only AdvanceClock moves the blinking on.
    SetManualClock(true, 0);
    HWND top = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    PumpMessages();  // painting hides the caret meanwhile and restarts its blinking
    // A 2 by 14 caret is made for top and starts hidden.
    EXPECT_TRUE(CreateCaret(top, nullptr, 2, 14));
    EXPECT_TRUE(SetCaretPos(10, 20));
    POINT p;
    EXPECT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 10);
    HWND owner = nullptr;
    bool on = true;
    ASSERT_TRUE(GetCaretState(&owner, nullptr, &on));
    EXPECT_EQ(owner, top);
    EXPECT_FALSE(on);  // created hidden
    ShowCaret(top);
    GetCaretState(nullptr, nullptr, &on);
    EXPECT_TRUE(on);
    // One blink period later, the pump turns the caret off.
    AdvanceClock(GetCaretBlinkTime());
    PumpMessages();
    GetCaretState(nullptr, nullptr, &on);
    EXPECT_FALSE(on);
    DestroyWindow(top);
    // Destroying its owner removes the caret, so GetCaretState fails.
    EXPECT_FALSE(GetCaretState(nullptr, nullptr, nullptr));
}

TEST_F(InputTest, TheCursorIsTheClassCursorInTheClientAreaAndASizingOneOnTheFrame) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // The class cursor is the I-beam.
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = "CursorTest";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND top = CreateWindowExA(0, "CursorTest", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND bare = MakeChild(top, 1, 0, 0, 50, 50);  // a class without a cursor
    PumpMessages();
    RECT r{};
    // r is top's window rectangle in screen coordinates, frame included.
    GetWindowRect(top, &r);
    // (200,200) is inside top's client area and clear of bare, so the class cursor shows.
    InputMouseMove(200, 200);
    PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    // The last column of the right frame gives the horizontal sizing cursor; the bottom-right
    // corner below gives the diagonal one.
    InputMouseMove(r.right - 1, 200);
    PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
    InputMouseMove(r.right - 1, r.bottom - 1);
    PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZENWSE));
    // A window that sets its own cursor in WM_SETCURSOR keeps it.
    POINT in_bare{10, 10};
    ClientToScreen(bare, &in_bare);
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    // bare's class has no cursor; calling SetCursor and answering WM_SETCURSOR with TRUE keeps the
    // hand.
    Rec().answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* res) {
        if (h != bare || m != WM_SETCURSOR) return false;
        SetCursor(hand);
        *res = TRUE;
        return true;
    };
    InputMouseMove(in_bare.x, in_bare.y);
    PumpMessages();
    EXPECT_EQ(GetCursor(), hand);
    // A child with a class cursor of its own shows it, not its parent's.
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    wc.lpszClassName = "CursorChild";
    ASSERT_TRUE(RegisterClassA(&wc));
    // cross lies at (100,100) in top's client area, away from bare.
    HWND cross = CreateWindowExA(0, "CursorChild", "c", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top, nullptr,
                                 nullptr, nullptr);
    POINT in_cross{10, 10};
    ClientToScreen(cross, &in_cross);
    InputMouseMove(in_cross.x, in_cross.y);
    PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
    DestroyWindow(top);
    // Unregistering both classes frees their names for other tests.
    UnregisterClassA("CursorTest", nullptr);
    UnregisterClassA("CursorChild", nullptr);
}

// An 8 x 2 cursor resource: row 0 black, white, transparent, inverting, then transparent; row 1 all black.
std::vector<unsigned char> SmallCursor() {
    // The first two 16-bit words are the hot spot, x 3 and y 1, which the test reads back.
    std::vector<unsigned char> d = {3, 0, 1, 0};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // Next comes the 40-byte bitmap header: width 8 and height 4, twice the 2 rows, since both the
    // colour rows and the transparency rows are counted.
    for (uint32_t v : {40u, 8u, 4u})
        put32(v);
    // One plane, at one bit a pixel.
    d.insert(d.end(), {1, 0, 1, 0});
    // No compression, 16 bytes of rows, no resolution and two palette colours.
    for (uint32_t v : {0u, 16u, 0u, 0u, 2u, 0u})
        put32(v);
    // The palette: black for bit 0 and white for bit 1, each stored as blue, green, red and a
    // spare byte.
    d.insert(d.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // Colour rows bottom-up (row 1, row 0), then the transparency rows.
    for (unsigned char b : {0x00, 0x50})
        d.insert(d.end(), {b, 0, 0, 0});
    // Each row is padded to four bytes. Row 0's colour byte 0x50 and mask byte 0x3F, read from the
    // top bit, give mask 0 colour 0 black, mask 0 colour 1 white, mask 1 colour 0 transparent,
    // mask 1 colour 1 inverting, then transparent.
    for (unsigned char b : {0x00, 0x3F})
        d.insert(d.end(), {b, 0, 0, 0});
    return d;
}

TEST_F(InputTest, ACursorResourceGivesItsPictureAndHotSpot) {
    // The data is static, so it outlives the test.
    static const std::vector<unsigned char> data = SmallCursor();
    HMODULE program = GetModuleHandleA(nullptr);
    // The bytes become cursor 4711 of the running program, which LoadCursorA then finds.
    qsm::RegisterResource(program, RT_CURSOR, MAKEINTRESOURCEA(4711), data.data(),
                          static_cast<DWORD>(data.size()));
    HCURSOR c = LoadCursorA(program, MAKEINTRESOURCEA(4711));
    ASSERT_NE(c, nullptr);
    CursorImage image;
    ASSERT_TRUE(GetCursorImage(c, &image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hot_x, 3);
    EXPECT_EQ(image.hot_y, 1);
    std::vector<uint32_t> row0(image.pixels.begin(), image.pixels.begin() + 8);
    // Row 0 comes out as black, white, transparent, the inverting pixel as opaque black, then
    // transparent, each as a 0xAARRGGBB word.
    std::vector<uint32_t> want = {0xFF000000u, 0xFFFFFFFFu, 0u, 0xFF000000u, 0u, 0u, 0u, 0u};
    EXPECT_EQ(row0, want);
    // Row 1's first pixel, at index 8, is opaque black.
    EXPECT_EQ(image.pixels[8], 0xFF000000u);
    // System cursors have no picture; cut or foreign data give none either.
    EXPECT_FALSE(GetCursorImage(LoadCursorA(nullptr, IDC_ARROW), nullptr));
    // Cuts at 0 bytes, at 20 (inside the header) and one byte short of the end are each refused.
    for (size_t cut : {size_t{0}, size_t{20}, data.size() - 1})
        EXPECT_FALSE(ParseCursorResource(data.data(), cut, &image)) << cut;
    std::vector<unsigned char> colour = data;
    // Offset 4 skips the hot spot, and 14 reaches the bit-count field of the header.
    colour[4 + 14] = 4;  // four bits a pixel
    EXPECT_FALSE(ParseCursorResource(colour.data(), colour.size(), &image));
}

// A 2 x 2 icon resource, bottom-up: row 1 opaque red and half-transparent green, row 0 transparent and
// opaque blue.
std::vector<unsigned char> SmallIcon() {
    std::vector<unsigned char> d;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // The header starts at byte 0 with no hot spot before it; its height, 2, is the row count
    // itself, and no mask rows follow the pixels.
    for (uint32_t v : {40u, 2u, 2u})
        put32(v);
    // One plane, at 32 bits a pixel.
    d.insert(d.end(), {1, 0, 32, 0});
    for (int i = 0; i < 6; ++i)
        put32(0);
    // Pixels are 0xAARRGGBB words, bottom row first: red and half-transparent green, then
    // transparent and blue.
    for (uint32_t v : {0xFFFF0000u, 0x8000FF00u, 0x00000000u, 0xFF0000FFu})
        put32(v);
    return d;
}

TEST_F(InputTest, AnIconResourceGivesItsPictureAndAnIconButtonDrawsIt) {
    static const std::vector<unsigned char> data = SmallIcon();
    HMODULE program = GetModuleHandleA(nullptr);
    qsm::RegisterResource(program, RT_ICON, MAKEINTRESOURCEA(4712), data.data(),
                          static_cast<DWORD>(data.size()));
    HICON icon = LoadIconA(program, MAKEINTRESOURCEA(4712));
    CursorImage image;
    ASSERT_TRUE(GetCursorImage(reinterpret_cast<HCURSOR>(icon), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    // The picture comes out top row first, so the stored rows are flipped.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x00000000u, 0xFF0000FFu, 0xFFFF0000u, 0x8000FF00u}));
    // Cuts at 0 bytes, at 39 (one short of the header) and one byte short of the last pixel are
    // each refused.
    for (size_t cut : {size_t{0}, size_t{39}, data.size() - 1})
        EXPECT_FALSE(ParseIconResource(data.data(), cut, &image)) << cut;
    std::vector<unsigned char> eight = data;
    // Byte 14 is the bit-count field of the header.
    eight[14] = 8;  // eight bits a pixel
    EXPECT_FALSE(ParseIconResource(eight.data(), eight.size(), &image));

    // A push button with the icon style shows the picture in its middle instead of its text.
    HWND top = CreateWindowExA(0, "BUTTON", "top", WS_POPUP | WS_VISIBLE, 10, 10, 40, 40, nullptr, nullptr,
                               nullptr, nullptr);
    // A 22 by 22 button centres the 2 by 2 icon at (10,10), since (22 - 2) / 2 = 10.
    HWND button = CreateWindowExA(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_ICON, 0, 0,
                                  22, 22, top, nullptr, nullptr, nullptr);
    SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    PumpMessages();
    HDC dc = GetDC(button);
    // In the top row, (10,10) is transparent and shows the button face while (11,10) is blue; in
    // the bottom row, (10,11) is red.
    EXPECT_EQ(GetPixel(dc, 11, 10), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 11), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 10), GetSysColor(COLOR_BTNFACE));
    COLORREF half = GetPixel(dc, 11, 11);
    // The green pixel, with alpha 0x80, blends about halfway with the button face, so its green
    // lies within 2 of (255 + the face's green) / 2.
    EXPECT_NEAR(GetGValue(half), (255 + GetGValue(GetSysColor(COLOR_BTNFACE))) / 2, 2);
    ReleaseDC(button, dc);
    DestroyWindow(top);
}

}  // namespace
}  // namespace qsm::wm::testing
