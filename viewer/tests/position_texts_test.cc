// The status bar's bar and time texts of the whole viewer (its own frame, client and view) on the headless
// window system with the recording MIDI device and the manual clock: each moving key of the score view, idle
// or paused, and the play timer leave a bar and a time that belong together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "midi/midi_manager.h"
#include "platform/mm/mmtest.h"
#include "platform/wm/backend.h"
#include "viewer/app.h"
#include "viewer/client.h"
#include "viewer/frame.h"
#include "viewer/options.h"
#include "viewer/player_gadgets.h"
#include "viewer/tests/viewer_test_env.h"

namespace {

class PositionTextsTest : public qsm::viewer_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        SetDefaultOptions(ViewerOptions);
        ViewerOptions.PlayDelay = 0;
        ViewerOptions.AutoWelcome = 0;
        qsm::mm::SetSynthAudio(false);
        qsm::mm::EnableTestRecorder(true);
        qsm::mm::UseManualClock(100000);
        qsm::mm::SetClockStepHook([] { qsm::wm::PumpMessages(); });
        qsm::wm::SetManualClock(true, 100000);
        app_ = std::make_unique<TQSMViewerApp>("QuillStave Composer Viewer");
        const char* names[] = {"Test Recorder"};
        app_->GetMidiManager().SetOutPortNames(names, 1);
        app_->GetMidiManager().SetStartDelay(0);
        app_->InitInstance();
        frame_ = dynamic_cast<TQSMViewerFrame*>(app_->GetMainWindow());
        client_ = app_->GetClient();
        // Four bars of four quarters at 60 a minute: bar n begins 4 (n - 1) seconds in.
        std::string text =
            "!QuillStaveComposer(2.51)\n|AddStaff|Name:Tune\n|Clef|Type:Treble\n"
            "|Tempo|Tempo:60|Base:Quarter\n";
        for (int n = 0; n < 16; ++n)
            text += n % 4 == 3 ? "|Note|Dur:4th|Pos:-6\n|Bar\n" : "|Note|Dur:4th|Pos:-6\n";
        std::ofstream(dir_ + "/tune.qsmtxt") << text;
        ASSERT_TRUE(client_->OpenFile((dir_ + "/tune.qsmtxt").c_str(), 0));
    }
    void TearDown() override {
        if (app_ && app_->IsPerformanceActive()) client_->StopPlay();
        app_.reset();
        qsm::mm::SetClockStepHook(nullptr);
        qsm::mm::UseRealClock();
        qsm::mm::EnableTestRecorder(false);
        StoreTest::TearDown();
    }
    // A key pressed on the score view (with Ctrl when asked), then the idle pass that shows the texts.
    void Key(UINT key, bool ctrl = false) {
        if (ctrl) qsm::wm::InputKey(VK_CONTROL, true, 0);
        qsm::wm::PressKey(static_cast<int>(key), 0);
        if (ctrl) qsm::wm::InputKey(VK_CONTROL, false, 0);
        qsm::wm::PumpMessages();
        app_->IdleAction(0);
    }
    // Both clocks on by the milliseconds, 10 at a time, with the messages that come meanwhile.
    void Run(int ms) {
        for (; ms > 0; ms -= 10) {
            qsm::mm::AdvanceClock(10);
            qsm::wm::AdvanceClock(10);
            qsm::wm::PumpMessages();
        }
    }
    std::string Shown() {
        TQSMViewerStatus* status = frame_->GetStatusBar();
        return std::string(status->GetGadgetText(IDG_BAR)) + " " + status->GetGadgetText(IDG_PLAYTIME);
    }

    std::unique_ptr<TQSMViewerApp> app_;
    TQSMViewerFrame* frame_ = nullptr;
    TQSMViewerClient* client_ = nullptr;
};

// Whether the bar shown is the bar of the time shown: bar n takes the seconds 4 (n - 1) to 4 n, the end of
// the last bar its own.
::testing::AssertionResult Agree(const std::string& shown) {
    int bar = 0, minutes = 0, seconds = 0;
    if (std::sscanf(shown.c_str(), "Bar %d %d:%d", &bar, &minutes, &seconds) != 3)
        return ::testing::AssertionFailure() << "\"" << shown << "\" is no bar and time";
    if (bar == std::min(4, (60 * minutes + seconds) / 4 + 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << shown << "\": the bar is not the time's";
}

// Right and Left go a bar on and back (back to the start of the bar the position is in), with Ctrl a time
// step; Home and End to the start and the end; the page keys only scroll the staves.
TEST_F(PositionTextsTest, EachKeyMovesWhatItSaysAndTheBarShownIsTheTimes) {
    const struct {
        UINT key;
        bool ctrl;
        const char* shown;
    } steps[] = {
        {VK_RIGHT, false, "Bar 2 0:04"}, {VK_RIGHT, false, "Bar 3 0:08"}, {VK_LEFT, false, "Bar 2 0:04"},
        {VK_LEFT, true, "Bar 1 0:03"},   {VK_RIGHT, true, "Bar 2 0:04"},  {VK_RIGHT, true, "Bar 2 0:05"},
        {VK_LEFT, false, "Bar 2 0:04"},  {VK_NEXT, false, "Bar 2 0:04"},  {VK_END, false, "Bar 4 0:16"},
        {VK_LEFT, false, "Bar 4 0:12"},  {VK_RIGHT, false, "Bar 4 0:16"}, {VK_HOME, false, "Bar 1 0:00"}};
    for (const auto& step : steps) {
        Key(step.key, step.ctrl);
        EXPECT_EQ(Shown(), step.shown + std::string(" / 0:16"))
            << "key " << step.key << " ctrl " << step.ctrl;
    }
}

// Playing, the texts the play timer shows agree at every tick; paused, the keys move the play position by
// events and the texts agree after them too, also at the end, which is the song's time, not its closing
// pause's.
TEST_F(PositionTextsTest, PlayingAndPausedTheBarShownIsTheTimes) {
    SendMessageA(client_->GetHandle(), WM_COMMAND, CM_QSM_PLAY, 0);
    for (int ms = 0; ms < 15000; ms += 70) {
        Run(70);
        ASSERT_TRUE(Agree(Shown())) << ms;
    }
    SendMessageA(client_->GetHandle(), WM_COMMAND, CM_QSM_PAUSE, 0);
    for (UINT key : {VK_LEFT, VK_LEFT, VK_LEFT, VK_HOME, VK_RIGHT, VK_END, VK_LEFT, VK_RIGHT}) {
        Key(key);
        Run(70);
        EXPECT_TRUE(Agree(Shown())) << key;
    }
    EXPECT_EQ(Shown(), "Bar 4 0:16 / 0:16");
}

// The minuet repeats its first eight bars, the second time to its sixth and on in bar 9: on the repeat's
// bar line the position is at bar 9 and at the time bar 9 sounds after the repeat, where a play starts.
TEST_F(PositionTextsTest, OnARepeatsEndTheBarAndTheTimeAreThoseOfTheBarAfterIt) {
    ASSERT_TRUE(client_->OpenFile(QSM_TESTDATA_DIR "/../resources/samples/minuet_in_g.qsmtxt", 0));
    for (int i = 0; i < 8; ++i)
        Key(VK_RIGHT);
    EXPECT_EQ(Shown(), "Bar 9 0:21 / 1:15");
    SendMessageA(client_->GetHandle(), WM_COMMAND, CM_QSM_PLAY, 0);
    Run(70);
    EXPECT_EQ(Shown(), "Bar 9 0:21 / 1:15");
}

}  // namespace
