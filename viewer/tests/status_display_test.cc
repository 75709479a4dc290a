// The status texts and the wait cursor of the real program on a real desktop (QSM2View on the SDL backend
// under openbox, CTest runs it under Xvfb): the text in the message bar as the X server shows it, and the
// cursor as the X server shows it over the score (XFixes). Every wait is for an X event or the program's
// end, never for a time.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bench/layout_score_file.h"
#include "ui/tests/screen_text.h"
#include "viewer/tests/display_fixture.h"

namespace {

using qsm::viewer_test::kProgramTitle;

// The glyphs of the X cursor font that the display's wait cursor and arrow are.
constexpr unsigned kWatchGlyph = 150, kArrowGlyph = 68;

class StatusDisplayTest : public qsm::viewer_test::DisplayProcessTest {
protected:
    // The strip of the main window that holds the status bar.
    static XBox StatusStrip(unsigned long frame) {
        XBox b = XWindowBox(frame);
        return XBox{b.x, b.Bottom() - 30, b.w / 2, 30};
    }
};

TEST_F(StatusDisplayTest, ReadyShowsInTheMessageBarOnceTheViewerHasStarted) {
    unsigned long frame = StartViewer({QSM_TESTDATA_DIR "/layout/piano.qsmtxt"});
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(WaitForX(frame, [&] { return XBoxShowsText(StatusStrip(frame), "Ready"); }))
        << "the message bar never showed \"Ready\"";
    SaveShot("viewer_status_ready");
    EXPECT_EQ(CloseViewer(frame), 0);
}

// While a large score opens, the pointer over the score shows the wait cursor from the first request to
// the last; then the cursor from before comes back.
TEST_F(StatusDisplayTest, TheWaitCursorShowsWhileALargeScoreOpensAndTheArrowAfter) {
    // The display's own cursors of those kinds fit the tests below.
    ASSERT_TRUE(XCursorIsWait(XFontCursorPicture(kWatchGlyph)));
    ASSERT_TRUE(XCursorIsArrow(XFontCursorPicture(kArrowGlyph)));
    std::map<int, std::string> made;
    const std::string large = qsm::bench::LayoutScoreFile(made, dir_, 8000);
    ASSERT_FALSE(large.empty());

    unsigned long frame = StartViewer();
    ASSERT_NE(frame, 0u);
    XCursorWatch watch;
    XBox box = XWindowBox(frame);
    MovePointer(box.x + box.w / 2, box.y + box.h / 2);
    XCursorPicture shown = watch.Now();
    while (shown.read && !XCursorIsArrow(shown))
        shown = watch.Next();
    ASSERT_TRUE(XCursorIsArrow(shown)) << "the pointer over the score never showed the arrow";

    ASSERT_EQ(RunSecondInstance({large}), 1);
    // The changes come in order: the wait cursor (perhaps in frames), then the arrow again.
    shown = watch.Next();
    EXPECT_TRUE(XCursorIsWait(shown)) << "the first change after the open began was not the wait cursor";
    // (A theme's cursor may show an empty picture for a moment between its frames.)
    while (XCursorIsWait(shown) || (shown.read && shown.serial == 0))
        shown = watch.Next();
    EXPECT_TRUE(XCursorIsArrow(shown)) << "the cursor after the wait cursor was not the arrow";
    EXPECT_TRUE(WaitForXTitle(frame, [](const std::string& t) {
        return t == "score8000" + std::string(kProgramTitle);
    })) << XWindowTitle(frame);
    EXPECT_TRUE(XCursorIsArrow(watch.Now()));
    EXPECT_EQ(CloseViewer(frame), 0);
}

}  // namespace
