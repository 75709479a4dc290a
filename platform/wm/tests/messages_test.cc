// Messages and their order: creation, showing, activation, focus, destruction, posting from other threads,
// sending across threads, registered messages, timers, quitting.
#include <atomic>
#include <thread>

#include "platform/wm/tests/wm_test_util.h"

namespace qsm::wm::testing {
namespace {

using Msgs = std::vector<UINT>;

// Empty subclass so these tests run as their own suite while reusing the WmTest fixture unchanged.
class MessagesTest : public WmTest {};

TEST_F(MessagesTest, CreationAndShowingSendTheirMessagesInOrder) {
    // The recorder logs only messages in this set, so other traffic cannot break the exact
    // sequence comparisons below; WM_NCPAINT, WM_ERASEBKGND and WM_PAINT are included so the first
    // check also proves no painting happens during creation.
    Rec().only = {WM_GETMINMAXINFO, WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,           WM_SIZE,
                  WM_MOVE,          WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATEAPP,
                  WM_NCACTIVATE,    WM_ACTIVATE,   WM_SETFOCUS,          WM_NCPAINT,          WM_ERASEBKGND,
                  WM_PAINT};
    HWND top = MakeTop(10, 20, 300, 200);
    ASSERT_NE(top, nullptr);
    // Everything up to WM_WINDOWPOSCHANGED is sent synchronously inside creation; activation and
    // focus arrive between WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, and no paint message
    // appears because painting waits for the queue.
    EXPECT_EQ(Rec().Messages(), (Msgs{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                      WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP,
                                      WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    Rec().Clear();
    // WM_PAINT is logged before WM_NCPAINT and WM_ERASEBKGND, so those two are sent while the
    // paint is being handled, not queued on their own.
    PumpMessages();
    EXPECT_EQ(Rec().Messages(), (Msgs{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}));

    // The client area is the window less its frame and caption.
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    EXPECT_EQ(wr.right - wr.left, 300);
    // The client width loses one frame on each side; with a 4-pixel frame, 300 - 8 = 292.
    EXPECT_EQ(cr.right, 300 - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(cr.bottom, 200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
    POINT p{0, 0};
    ClientToScreen(top, &p);
    // The client origin in screen coordinates is the window origin pushed right by the frame and
    // down by the frame plus the caption.
    EXPECT_EQ(p.x, 10 + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(p.y, 20 + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
}

TEST_F(MessagesTest, SizeAndMoveComeFromTheDefaultPositionChangeHandling) {
    HWND top = MakeTop(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND child = MakeChild(top, 5, 10, 10, 50, 40);
    Rec().Clear();
    Rec().only = {WM_SIZE, WM_MOVE, WM_WINDOWPOSCHANGED};
    // Same 50x40 size at a new position, so only WM_MOVE follows WM_WINDOWPOSCHANGED and no
    // WM_SIZE is produced.
    MoveWindow(child, 20, 10, 50, 40, TRUE);
    EXPECT_EQ(Rec().Messages(child), (Msgs{WM_WINDOWPOSCHANGED, WM_MOVE}));
    Rec().Clear();
    // SWP_NOMOVE keeps the position, so only WM_SIZE follows this time.
    SetWindowPos(child, nullptr, 0, 0, 70, 40, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(Rec().Messages(child), (Msgs{WM_WINDOWPOSCHANGED, WM_SIZE}));
    // log[1] is the WM_SIZE, whose lparam packs the new client width 70 in the low word and height
    // 40 in the high word.
    EXPECT_EQ(Rec().log[1].lparam, MAKELPARAM(70, 40));
    // A window that handles the change itself gets neither.
    Rec().Clear();
    // The answer hook claims a message by returning true with *r as its result; claiming
    // WM_WINDOWPOSCHANGED skips its default handling, which is where WM_SIZE and WM_MOVE come
    // from.
    Rec().answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return m == WM_WINDOWPOSCHANGED;
    };
    MoveWindow(child, 0, 0, 10, 10, TRUE);
    EXPECT_EQ(Rec().Messages(child), (Msgs{WM_WINDOWPOSCHANGED}));
}

TEST_F(MessagesTest, DestroyingGoesParentFirstThenReleasesChildrenFirst) {
    HWND top = MakeTop(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND owned = MakeTop(10, 10, 50, 50, WS_POPUP | WS_VISIBLE, 0, top);
    HWND child = MakeChild(top, 1, 0, 0, 10, 10);
    HWND grandchild = MakeChild(child, 2, 0, 0, 5, 5);
    Rec().Clear();
    Rec().only = {WM_DESTROY, WM_NCDESTROY};
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (auto& l : Rec().log)
        got.push_back({l.hwnd, l.msg});
    // The owned window goes first and completely; then top, child and grandchild get WM_DESTROY
    // parent-first, and WM_NCDESTROY runs back up grandchild-first so a parent is released last.
    std::vector<std::pair<HWND, UINT>> want{
        {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
        {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(grandchild));
    // Destroying the active window leaves neither an active window nor a focus window.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(MessagesTest, CreateFailsWhenTheWindowRefusesAndForUnknownClasses) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // A WS_CHILD window with no parent is refused.
    EXPECT_EQ(
        CreateWindowExA(0, RecorderClass(), "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // A WM_CREATE result of -1 makes creation fail; the expected log shows the half-made window
    // still gets WM_DESTROY and WM_NCDESTROY.
    Rec().answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CREATE) return false;
        *r = -1;
        return true;
    };
    Rec().only = {WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(MakeTop(0, 0, 10, 10), nullptr);
    EXPECT_EQ(Rec().Messages(), (Msgs{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(MessagesTest, RetrievalOrderIsPostedThenInputThenPaintThenTimers) {
    // The manual clock starts at 1000 ms and moves only through AdvanceClock, so timer expiry is
    // decided by the test.
    SetManualClock(true, 1000);
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    // Drains the creation paint so the only pending paint is the InvalidateRect below.
    PumpMessages();
    SetTimer(top, 1, 10, nullptr);
    // 10 ms equals the timer's interval, so it is due; all four kinds are now pending at once.
    AdvanceClock(10);
    InvalidateRect(top, nullptr, FALSE);
    InputMouseMove(5, 5);
    PostMessageA(top, WM_USER, 0, 0);
    Rec().Clear();
    Rec().only = {WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER};
    PumpMessages();
    // Retrieval follows the kind, not the queuing order: the timer was set first and the post made
    // last, yet the post comes first and the timer last.
    EXPECT_EQ(Rec().Messages(), (Msgs{WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
}

TEST_F(MessagesTest, TimersFireOnTheManualClockWithoutPilingUp) {
    SetManualClock(true, 5000);
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
    Rec().only = {WM_TIMER};
    Rec().Clear();
    EXPECT_NE(SetTimer(top, 1, 70, nullptr), 0u);
    // At 69 of 70 ms the timer is not yet due.
    AdvanceClock(69);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_TIMER), 0);
    AdvanceClock(1);
    PumpMessages();
    ASSERT_EQ(Rec().Count(WM_TIMER), 1);
    EXPECT_EQ(Rec().log[0].wparam, 1u);
    // 700 ms covers ten intervals, but the count rises only from 1 to 2.
    AdvanceClock(700);  // a late queue sees one timer message, not ten
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_TIMER), 2);
    // 5000 + 69 + 1 + 700 = 5770: the tick count follows the manual clock.
    EXPECT_EQ(GetTickCount(), 5770u);
    // Setting the same id again restarts it; killing stops it.
    SetTimer(top, 1, 100, nullptr);
    // Had the old 70 ms period survived, a message would have come by now; 99 of the new 100 ms
    // gives none.
    AdvanceClock(99);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_TIMER), 2);
    EXPECT_TRUE(KillTimer(top, 1));
    // The second kill fails because no timer with that id is left.
    EXPECT_FALSE(KillTimer(top, 1));
    AdvanceClock(1000);
    PumpMessages();
    EXPECT_EQ(Rec().Count(WM_TIMER), 2);
}

TEST_F(MessagesTest, TimersDieWithTheirWindow) {
    SetManualClock(true, 0);
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
    SetTimer(top, 7, 10, nullptr);
    DestroyWindow(top);
    AdvanceClock(50);
    // A zero return means the pump found nothing, not even a message from the destroyed window's
    // timer.
    EXPECT_EQ(PumpMessages(), 0);
}

// Global because a TIMERPROC gets no context pointer; each test that uses it resets it first.
int g_proc_calls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    ++g_proc_calls;
}

TEST_F(MessagesTest, ThreadTimersCallTheirProcedure) {
    SetManualClock(true, 0);
    g_proc_calls = 0;
    // With no window and id 0 a new id is chosen and returned; zero would mean failure.
    UINT_PTR id = SetTimer(nullptr, 0, 20, CountingTimerProc);
    ASSERT_NE(id, 0u);
    AdvanceClock(20);
    PumpMessages();
    // A timer with a procedure calls it once when it comes due.
    EXPECT_EQ(g_proc_calls, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessagesTest, QuitEndsGetMessageAfterThePostedMessages) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
    PumpMessages();
    PostMessageA(top, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    // WM_QUIT comes only after the WM_USER posted before it; GetMessageA returns FALSE for it and
    // passes the PostQuitMessage code in wParam.
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessagesTest, PeekFiltersByWindowAndRange) {
    HWND a = MakeTop(0, 0, 100, 100, WS_POPUP);
    HWND b = MakeTop(0, 0, 100, 100, WS_POPUP);
    // Drains creation traffic so the queue holds only the two posts.
    PumpMessages();
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    MSG m;
    // Filtering on b skips a's earlier message; PM_NOREMOVE leaves b's in the queue for the next
    // call.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    // A range filter with no window picks b's message even though a's was posted first.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    // Both posts are gone, so the queue is empty.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, MessagesForDestroyedWindowsAreDropped) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
    PumpMessages();
    PostMessageA(top, WM_USER, 0, 0);
    DestroyWindow(top);
    MSG m;
    // The post was queued before the window died, yet it is never retrieved.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, WindowTextAndLongs) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
    EXPECT_TRUE(SetWindowTextA(top, "Hello"));
    char buf[4];
    // A 4-byte buffer holds 3 characters and the terminator, so "Hello" comes back as "Hel" with a
    // return of 3, while the length stays 5.
    EXPECT_EQ(GetWindowTextA(top, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Hel");
    EXPECT_EQ(GetWindowTextLengthA(top), 5);
    // Offset 8 into the class's extra bytes; the previous value returned is 0.
    EXPECT_EQ(SetWindowLongPtrA(top, 8, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(top, 8), 1234);
    EXPECT_EQ(GetWindowLongPtrA(top, 64), 0);  // past the extra bytes
    EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & static_cast<LONG>(WS_POPUP));
    char name[32];
    EXPECT_GT(GetClassNameA(top, name, sizeof name), 0);
    EXPECT_STREQ(name, RecorderClass());
    // The property holds the handle value 7; RemovePropA returns it, and afterwards the name finds
    // nothing.
    EXPECT_TRUE(SetPropA(top, "k", reinterpret_cast<HANDLE>(7)));
    EXPECT_EQ(GetPropA(top, "k"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemovePropA(top, "k"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropA(top, "k"), nullptr);
}

TEST_F(MessagesTest, PlacementRemembersTheNormalRectangleOfAMaximizedWindow) {
    HWND top = MakeTop(40, 30, 300, 200);
    PumpMessages();
    ShowWindow(top, SW_MAXIMIZE);
    PumpMessages();
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 40);
    // The normal rectangle is the one before maximizing: right = 40 + 300 = 340.
    EXPECT_EQ(wp.rcNormalPosition.right, 340);
    // Minimized from there, it says it restores to maximized.
    ShowWindow(top, SW_MINIMIZE);
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_EQ(wp.flags, static_cast<UINT>(WPF_RESTORETOMAXIMIZED));
    ShowWindow(top, SW_RESTORE);
    PumpMessages();
    RECT r{};
    GetWindowRect(top, &r);
    // Restoring from minimized returns to maximized, wider than the 300-pixel normal width.
    EXPECT_GT(r.right - r.left, 300);
    // Restored through a placement: the rectangle given, not the maximized one.
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT{10, 20, 210, 170};
    // SW_SHOWNORMAL applies the given rectangle at once: left 10, bottom 170.
    ASSERT_TRUE(SetWindowPlacement(top, &wp));
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 170);
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));

    // A hidden window given a maximized placement (a frame starting as it was left) shows maximized and
    // later restores to the saved rectangle.
    HWND other = MakeTop(0, 0, 100, 100, WS_OVERLAPPEDWINDOW);
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.rcNormalPosition = RECT{50, 60, 250, 210};
    ASSERT_TRUE(SetWindowPlacement(other, &wp));
    EXPECT_TRUE(IsWindowVisible(other));
    EXPECT_TRUE(IsZoomed(other));
    ShowWindow(other, SW_RESTORE);
    GetWindowRect(other, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right, 250);
}

TEST_F(MessagesTest, SetParentMovesAWindowBetweenParentsAndRefusesLoops) {
    HWND top = MakeTop(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    HWND left = MakeChild(top, 1, 0, 0, 100, 200);
    HWND right = MakeChild(top, 2, 200, 0, 100, 200);
    HWND bar = MakeChild(left, 3, 5, 5, 50, 20);
    PumpMessages();
    // SetParent returns the previous parent.
    EXPECT_EQ(SetParent(bar, right), left);
    EXPECT_EQ(GetParent(bar), right);
    EXPECT_TRUE(IsChild(right, bar));
    EXPECT_FALSE(IsChild(left, bar));
    EXPECT_TRUE(IsWindowVisible(bar));
    // The same place in the new parent's client area.
    RECT r{};
    GetWindowRect(bar, &r);
    // bar keeps its (5, 5) offset, now in right's client area, which starts at x = 200 inside top
    // at the screen origin, giving 205.
    EXPECT_EQ(r.left, 205);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(WindowFromPoint(POINT{210, 10}), bar);
    // left has no children left.
    EXPECT_EQ(GetWindow(left, GW_CHILD), nullptr);
    // A window cannot become a child of its own descendant.
    EXPECT_EQ(SetParent(right, bar), nullptr);
    EXPECT_EQ(GetParent(right), top);
    // Destroying the new parent takes the window with it.
    DestroyWindow(right);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_TRUE(IsWindow(left));
}

}  // namespace
}  // namespace qsm::wm::testing
