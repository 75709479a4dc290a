// Touch input: the gestures it makes (begin, zoom with the distance of the contacts, pan with one or two
// contacts, two-finger tap, end) on the window under the first contact, as that window's configuration
// wants them; raw touch input for a registered window; mouse input made from touch; the pen service's atom.
#include <vector>

#include "platform/wm/tests/wm_test_util.h"

namespace qsm::wm::testing {
namespace {

class GestureTest : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        Rec().only = {WM_GESTURE, WM_TOUCH};
    }
    // The information of every gesture message logged, read through its handle.
    static std::vector<GESTUREINFO> Infos(HWND hwnd = nullptr) {
        // With a null hwnd every logged gesture is read, otherwise only those sent to that window.
        // Handles are read but never closed here, so Infos can run more than once over the same
        // log, as the child test does.
        std::vector<GESTUREINFO> out;
        for (const Logged& l : Rec().log) {
            if (l.msg != WM_GESTURE || (hwnd != nullptr && l.hwnd != hwnd)) continue;
            GESTUREINFO info{};
            info.cbSize = sizeof info;
            // GetGestureInfo fills info from the handle carried in lparam once cbSize is set, and
            // the id it reports must equal the wparam the message came with.
            EXPECT_TRUE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(l.lparam), &info));
            EXPECT_EQ(info.dwID, l.wparam);
            out.push_back(info);
        }
        return out;
    }
    static std::vector<DWORD> Ids(const std::vector<GESTUREINFO>& infos) {
        std::vector<DWORD> ids;
        for (const GESTUREINFO& i : infos)
            ids.push_back(i.dwID);
        return ids;
    }
    // Pumping after each event delivers every contact change before the next one starts; the
    // two-contact pan below calls InputTouch without a pump so that both contacts move before
    // their gesture is worked out.
    static void Touch(int64_t id, TouchAction action, int x, int y) {
        InputTouch(id, action, x, y);
        PumpMessages();
    }
};

TEST_F(GestureTest, TwoContactsSpreadingApartZoomWithTheirDistanceFromWhereTheyStarted) {
    HWND w = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // Contact 1 stays at (100,100) while contact 2 starts 100 pixels to its right and moves out in
    // 5-pixel steps to x = 240.
    Touch(1, TouchAction::Down, 100, 100);
    Touch(2, TouchAction::Down, 200, 100);
    for (int x = 205; x <= 240; x += 5)
        Touch(2, TouchAction::Move, x, 100);
    Touch(2, TouchAction::Up, 240, 100);
    Touch(1, TouchAction::Up, 100, 100);
    std::vector<GESTUREINFO> infos = Infos(w);
    ASSERT_GE(infos.size(), 5u);
    // GID_BEGIN is located at the first contact, x = 100.
    EXPECT_EQ(infos.front().dwID, static_cast<DWORD>(GID_BEGIN));
    EXPECT_EQ(infos.front().ptsLocation.x, 100);
    EXPECT_EQ(infos.back().dwID, static_cast<DWORD>(GID_END));
    // The zoom starts from the distance the contacts had; the middle moves with them.
    const GESTUREINFO& first = infos[1];
    EXPECT_EQ(first.dwID, static_cast<DWORD>(GID_ZOOM));
    EXPECT_EQ(first.dwFlags, static_cast<DWORD>(GF_BEGIN));
    // The first zoom carries the starting distance, 200 - 100 = 100, and the middle of the
    // contacts, (100 + 200) / 2 = 150.
    EXPECT_EQ(first.ullArguments, 100u);
    EXPECT_EQ(first.ptsLocation.x, 150);
    const GESTUREINFO& last = infos[infos.size() - 2];
    EXPECT_EQ(last.dwID, static_cast<DWORD>(GID_ZOOM));
    EXPECT_EQ(last.dwFlags, static_cast<DWORD>(GF_END));
    // The last zoom, just before GID_END, carries the final distance, 240 - 100 = 140.
    EXPECT_EQ(last.ullArguments, 140u);
    // The loop covers every zoom after the first up to the one before the last: each must grow the
    // distance, keep the instance id and raise the sequence id.
    for (size_t i = 2; i + 2 < infos.size(); ++i) {
        EXPECT_EQ(infos[i].dwID, static_cast<DWORD>(GID_ZOOM));
        EXPECT_GT(infos[i].ullArguments, infos[i - 1].ullArguments);
        EXPECT_EQ(infos[i].dwInstanceID, first.dwInstanceID);
        EXPECT_GT(infos[i].dwSequenceID, infos[i - 1].dwSequenceID);
    }
    // A handle is read until it is closed.
    auto handle = reinterpret_cast<HGESTUREINFO>(Rec().log.front().lparam);
    EXPECT_TRUE(CloseGestureInfoHandle(handle));
    EXPECT_FALSE(CloseGestureInfoHandle(handle));
    GESTUREINFO gone{};
    gone.cbSize = sizeof gone;
    EXPECT_FALSE(GetGestureInfo(handle, &gone));
}

TEST_F(GestureTest, OneContactPansOnlyTheWaysTheWindowWants) {
    HWND w = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // The window wants one-finger pans only when they run vertically, and blocks the gutter.
    GESTURECONFIG config[] = {{GID_PAN, GC_PAN_WITH_SINGLE_FINGER_VERTICALLY, GC_PAN_WITH_GUTTER}};
    ASSERT_TRUE(SetGestureConfig(w, 0, 1, config, sizeof(GESTURECONFIG)));
    // Two entries are read back: the pan entry shows the config just set, while the zoom entry,
    // never set, comes back wanting GC_ZOOM.
    GESTURECONFIG read[] = {{GID_PAN, 0, 0}, {GID_ZOOM, 0, 0}};
    UINT count = 2;
    ASSERT_TRUE(GetGestureConfig(w, 0, 0, &count, read, sizeof(GESTURECONFIG)));
    EXPECT_EQ(read[0].dwWant, static_cast<DWORD>(GC_PAN_WITH_SINGLE_FINGER_VERTICALLY));
    EXPECT_EQ(read[0].dwBlock, static_cast<DWORD>(GC_PAN_WITH_GUTTER));
    EXPECT_EQ(read[1].dwWant, static_cast<DWORD>(GC_ZOOM));  // left as it was

    // Across: no pan.
    Touch(1, TouchAction::Down, 100, 100);
    for (int x = 110; x <= 200; x += 10)
        Touch(1, TouchAction::Move, x, 100);
    Touch(1, TouchAction::Up, 200, 100);
    EXPECT_EQ(Ids(Infos(w)), (std::vector<DWORD>{GID_BEGIN, GID_END}));
    // Down: a pan from its start to its end, at the contact.
    Rec().Clear();
    Touch(1, TouchAction::Down, 100, 100);
    // Five moves, y = 110 to 150, give one pan each, from infos[1] (y 110, GF_BEGIN) to infos[5]
    // (y 150); lifting the contact adds the GF_END pan at infos[6], still at y 150.
    for (int y = 110; y <= 150; y += 10)
        Touch(1, TouchAction::Move, 100, y);
    Touch(1, TouchAction::Up, 100, 150);
    std::vector<GESTUREINFO> infos = Infos(w);
    ASSERT_EQ(Ids(infos),
              (std::vector<DWORD>{GID_BEGIN, GID_PAN, GID_PAN, GID_PAN, GID_PAN, GID_PAN, GID_PAN, GID_END}));
    EXPECT_EQ(infos[1].dwFlags, static_cast<DWORD>(GF_BEGIN));
    EXPECT_EQ(infos[1].ptsLocation.y, 110);
    EXPECT_EQ(infos[4].ptsLocation.y, 140);
    EXPECT_EQ(infos[6].dwFlags, static_cast<DWORD>(GF_END));
    EXPECT_EQ(infos[6].ptsLocation.y, 150);
}

TEST_F(GestureTest, TwoContactsThatDoNotMoveTapAndTwoThatMoveTogetherPan) {
    HWND w = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // Two contacts go down and up without moving: their distance is the square root of 60 squared
    // plus 80 squared, 100, and their middle is (130,140).
    Touch(1, TouchAction::Down, 100, 100);
    Touch(2, TouchAction::Down, 160, 180);
    Touch(1, TouchAction::Up, 100, 100);
    Touch(2, TouchAction::Up, 160, 180);
    std::vector<GESTUREINFO> infos = Infos(w);
    ASSERT_EQ(Ids(infos), (std::vector<DWORD>{GID_BEGIN, GID_TWOFINGERTAP, GID_END}));
    EXPECT_EQ(infos[1].ullArguments, 100u);
    EXPECT_EQ(infos[1].ptsLocation.x, 130);
    EXPECT_EQ(infos[1].ptsLocation.y, 140);

    Rec().Clear();
    Touch(1, TouchAction::Down, 100, 100);
    Touch(2, TouchAction::Down, 200, 100);
    for (int y = 110; y <= 130; y += 10) {
        // Contact 1 moves without a pump, so both contacts have moved 10 pixels down before the
        // next pump; their distance stays 100 throughout.
        InputTouch(1, TouchAction::Move, 100, y);
        Touch(2, TouchAction::Move, 200, y);
    }
    Touch(1, TouchAction::Up, 100, 130);
    Touch(2, TouchAction::Up, 200, 130);
    infos = Infos(w);
    ASSERT_GE(infos.size(), 4u);
    EXPECT_EQ(infos[1].dwID, static_cast<DWORD>(GID_PAN));
    EXPECT_EQ(infos[1].ullArguments, 100u);  // the distance of the two contacts
    // The last pan ends at the final y, 130.
    EXPECT_EQ(infos[infos.size() - 2].dwFlags, static_cast<DWORD>(GF_END));
    EXPECT_EQ(infos[infos.size() - 2].ptsLocation.y, 130);
    // Because the distance never changes, no GID_ZOOM appears anywhere in the run.
    for (const GESTUREINFO& i : infos)
        EXPECT_NE(i.dwID, static_cast<DWORD>(GID_ZOOM));
}

TEST_F(GestureTest, AGestureAChildLeavesGoesToItsParent) {
    HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // The child, at (50,50) and 200 by 200 inside top, lies under both contacts at (100,100) and
    // (120,100).
    HWND child = MakeChild(top, 5, 50, 50, 200, 200);
    Touch(1, TouchAction::Down, 100, 100);
    Touch(2, TouchAction::Down, 120, 100);
    Touch(2, TouchAction::Up, 120, 100);
    Touch(1, TouchAction::Up, 100, 100);
    EXPECT_EQ(Ids(Infos(child)), (std::vector<DWORD>{GID_BEGIN, GID_TWOFINGERTAP, GID_END}));
    // The parent logs the same gesture ids, and its copy of the tap names the child as hwndTarget.
    EXPECT_EQ(Ids(Infos(top)), (std::vector<DWORD>{GID_BEGIN, GID_TWOFINGERTAP, GID_END}));
    EXPECT_EQ(Infos(top)[1].hwndTarget, child);
}

TEST_F(GestureTest, AWindowRegisteredForTouchGetsTheContactsThemselves) {
    HWND w = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // The TWF_FINETOUCH flag is stored and read back through IsTouchWindow.
    ASSERT_TRUE(RegisterTouchWindow(w, TWF_FINETOUCH));
    ULONG flags = 0;
    EXPECT_TRUE(IsTouchWindow(w, &flags));
    EXPECT_EQ(flags, static_cast<ULONG>(TWF_FINETOUCH));
    Touch(7, TouchAction::Down, 30, 40);
    Touch(7, TouchAction::Move, 35, 40);
    Touch(7, TouchAction::Up, 35, 40);
    // A registered window gets one WM_TOUCH for each down, move and up, and no WM_GESTURE at all.
    ASSERT_EQ(Rec().Messages(w), (std::vector<UINT>{WM_TOUCH, WM_TOUCH, WM_TOUCH}));
    std::vector<DWORD> events;
    for (const Logged& l : Rec().log) {
        TOUCHINPUT input{};
        auto handle = reinterpret_cast<HTOUCHINPUT>(l.lparam);
        // Each message carries one TOUCHINPUT whose coordinates are in hundredths of a pixel, so y
        // = 40 reads as 4000.
        ASSERT_TRUE(GetTouchInputInfo(handle, 1, &input, sizeof input));
        EXPECT_EQ(input.dwID, 7u);
        EXPECT_EQ(input.y, 4000);
        events.push_back(input.dwFlags);
        // Each touch handle is closed once it has been read.
        EXPECT_TRUE(CloseTouchInputHandle(handle));
    }
    // A lone contact is marked primary on every event.
    EXPECT_EQ(events, (std::vector<DWORD>{TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY,
                                          TOUCHEVENTF_MOVE | TOUCHEVENTF_PRIMARY,
                                          TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY}));
    EXPECT_TRUE(UnregisterTouchWindow(w));
    // Once the window is unregistered, IsTouchWindow returns false.
    EXPECT_FALSE(IsTouchWindow(w, nullptr));
}

TEST_F(GestureTest, MouseInputMadeFromTouchCarriesTheTouchSignature) {
    HWND w = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    std::vector<LPARAM> extra;
    // Only WM_LBUTTONDOWN is logged here, replacing the fixture's gesture and touch filter.
    Rec().only = {WM_LBUTTONDOWN};
    Rec().answer = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        // The extra info is read while the press is being handled; returning false leaves the
        // message to its normal handling.
        if (m == WM_LBUTTONDOWN) extra.push_back(GetMessageExtraInfo());
        return false;
    };
    InputMouseFromTouch(true);
    Click(50, 50);
    PumpMessages();
    InputMouseFromTouch(false);
    Click(60, 50);
    PumpMessages();
    ASSERT_EQ(Rec().Count(WM_LBUTTONDOWN, w), 2);
    // The click made with InputMouseFromTouch on carries MI_WP_TOUCH; the one made after turning
    // it off carries 0.
    EXPECT_EQ(extra, (std::vector<LPARAM>{static_cast<LPARAM>(MI_WP_TOUCH), 0}));
}

TEST_F(GestureTest, ThePenServicesAtomNamesAWindowPropertyByNameOrNumber) {
    HWND w = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    // The atom is found in the global table without the test adding it.
    const ATOM atom = GlobalFindAtomA("MicrosoftTabletPenServiceProperty");
    ASSERT_NE(atom, 0);
    EXPECT_TRUE(SetPropA(w, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(0x10019)));
    // A property set through the atom's number is found again by the atom's name.
    EXPECT_EQ(GetPropA(w, "MicrosoftTabletPenServiceProperty"), reinterpret_cast<HANDLE>(0x10019));
    // The name is matched without regard to case.
    EXPECT_EQ(GetPropA(w, "microsofttabletpenserviceproperty"), reinterpret_cast<HANDLE>(0x10019));
}

}  // namespace
}  // namespace qsm::wm::testing
