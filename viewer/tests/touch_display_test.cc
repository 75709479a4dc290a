// Touch gestures on the real SDL backend: the viewer's main window in this process under openbox (CTest runs
// it under Xvfb) is given the finger events SDL reports of a touch screen; the score view zooms by a spread
// of two fingers and by a two-finger tap, and a finger dragged across it moves through the score, the play
// position with it. Every wait is for the view's answer to the events, with a safety timer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/touch_api.h"
#include "viewer/app.h"
#include "viewer/client.h"
#include "viewer/frame.h"
#include "viewer/play_slider.h"
#include "viewer/tests/in_process_desktop.h"
#include "viewer/tests/print_test_util.h"
#include "viewer/view_control.h"

namespace {

class TouchOnADesktop : public qsm::viewertest::ViewerInProcessOnADesktop {
protected:
    // A finger of the touch screen goes down, moves or goes up at a point of the view (client coordinates),
    // as SDL reports it: in the window's own coordinates from 0 to 1.
    void Finger(Uint32 type, SDL_FingerID finger, int x, int y) {
        HWND top = GetAncestor(view_->GetHandle(), GA_ROOT);
        SDL_Window* win = nullptr;
        for (Uint32 id = 1; id < 64 && win == nullptr; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id);
                w != nullptr && SDL_GetWindowData(w, "qsm.hwnd") == top)
                win = w;
        ASSERT_NE(win, nullptr);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(win, &wx, &wy);
        SDL_GetWindowSize(win, &ww, &wh);
        POINT p{x, y};
        ClientToScreen(view_->GetHandle(), &p);
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 77;
        e.tfinger.fingerId = finger;
        e.tfinger.windowID = SDL_GetWindowID(win);
        e.tfinger.x = static_cast<float>(p.x - wx) / static_cast<float>(ww);
        e.tfinger.y = static_cast<float>(p.y - wy) / static_cast<float>(wh);
        e.tfinger.pressure = 1;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    bool RunUntil(const std::function<bool()>& done) {
        return qsm::viewertest::RunUntil(*app_, view_->GetHandle(), done);
    }

    TQSMViewerControl* view_ = nullptr;
};

TEST_F(TouchOnADesktop, TwoFingersZoomTheScoreAndOneFingerMovesThroughIt) {
    const std::string score = dir_ + "/long.qsmtxt";
    std::ofstream(score) << qsm::printtest::LongScoreText(2, 120);
    app_ = std::make_unique<TQSMViewerApp>("QuillStave Composer Viewer");
    ASSERT_NE(PublishedTouchApi, nullptr);
    app_->InitInstance();
    auto* frame = dynamic_cast<TQSMViewerFrame*>(app_->GetMainWindow());
    ASSERT_NE(frame, nullptr);
    auto* client = dynamic_cast<TQSMViewerClient*>(frame->GetClientWindow());
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->OpenFile(score.c_str(), 0));
    view_ = client->GetView();
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(RunUntil([] { return XWindowNamed("long - QuillStave Composer Viewer") != 0; }));

    // Two fingers spread apart: the staves grow.
    const int size = view_->GetStaffSize();
    Finger(SDL_FINGERDOWN, 1, 200, 100);
    Finger(SDL_FINGERDOWN, 2, 300, 100);
    for (int x = 310; x <= 400; x += 10)
        Finger(SDL_FINGERMOTION, 2, x, 100);
    Finger(SDL_FINGERUP, 2, 400, 100);
    Finger(SDL_FINGERUP, 1, 200, 100);
    EXPECT_TRUE(RunUntil([&] { return view_->GetStaffSize() >= size + 4; })) << view_->GetStaffSize();
    // Two fingers tapped together: two sizes larger.
    const int spread = view_->GetStaffSize();
    Finger(SDL_FINGERDOWN, 3, 200, 100);
    Finger(SDL_FINGERDOWN, 4, 260, 100);
    Finger(SDL_FINGERUP, 4, 260, 100);
    Finger(SDL_FINGERUP, 3, 200, 100);
    EXPECT_TRUE(RunUntil([&] { return view_->GetStaffSize() == spread + 2; })) << view_->GetStaffSize();

    // One finger dragged to the left: on through the score, and the play position with it.
    ASSERT_EQ(view_->GetCurrentIndex(), 0);
    Finger(SDL_FINGERDOWN, 5, 500, 120);
    for (int x = 480; x >= 100; x -= 20)
        Finger(SDL_FINGERMOTION, 5, x, 120);
    Finger(SDL_FINGERUP, 5, 100, 120);
    EXPECT_TRUE(RunUntil([&] { return view_->GetCurrentIndex() > 0 && !view_->IsDragging(); }));
    TQSMPlaySlider* slider = app_->GetPlaySlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_GT(slider->GetPosition(), 0);
}

}  // namespace
