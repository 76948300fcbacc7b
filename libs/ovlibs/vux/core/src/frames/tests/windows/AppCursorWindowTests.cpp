// The program's cursors in a real window on the test program's X server: the
// six it draws are what the server shows over a form, each with its hot spot;
// they exist from the first creation to the last release.

#include "WindowTestServer.h"
#include "XCursorImage.h"
#include "BesideProgram.h"
#include "GoldenPicture.h"

#include "platform/NativeCursors.h"
#include "vux/core/src/AppCursors.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"

#include <string>

namespace app_cursor_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

class AppCursorWindowTest : public WindowTest {};

// Waits for each cursor by size and hot spot, then compares its pixels with a stored picture. Four
// of the six share the hot spot 15,15, so only the picture tells those apart.
TEST_F(AppCursorWindowTest, TheSixDrawnCursorsShowOverAFormWithTheirHotSpots)
{
    MainFrame frame(nullptr, nullptr, true);
    auto* manager = dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
    ASSERT_NE(manager, nullptr);
    auto* form = new OV::VUX::Form();
    form->setSize({200, 120});
    manager->setOwnsForms(true);
    manager->appendForm(form, true);
    // Parks the pointer outside the window's area, which spans 40 to 240 across and 40 to 160
    // down, so it enters only by the later move.
    server().run({"xdotool", "mousemove", "1200", "1000"});
    frame.create(sizedProperties(40, 40, 200, 120));
    frame.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return frame.isVisible(); }));
    server().run({"xdotool", "mousemove", "--window", std::to_string(xWindowOf(frame)), "50", "50"});
    server().pumpPending();

    EXPECT_EQ(GetCursorForKind(8), kNoCursor) << "not created yet";
    // Called twice on purpose: the second call must add to a count and not make a second set,
    // which the releases at the end check.
    CreateAppCursors();
    CreateAppCursors();
    struct Case {
        int32_t kind;
        int32_t hotX;
        int32_t hotY;
        const char* name;
    };
    const Case cases[] = {
        {8, 15, 15, "cursor-column-splitter"}, {9, 16, 15, "cursor-row-splitter"},
        {12, 0, 0, "cursor-magnifier"},        {13, 15, 15, "cursor-horizontal-stretch"},
        {14, 15, 15, "cursor-edge-move"},      {15, 15, 15, "cursor-vertical-resize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t cursor = GetCursorForKind(c.kind);
        ASSERT_GE(cursor, platform::native_cursors::kFirstDrawnCursor);
        {
            // Holds the cursor for this block only. The block ends before the next read, so that
            // one sees the cursor after it has been given up.
            const BScopedCursor shown(c.kind, form);
            server().pumpPending();
            native_window_test::CursorImage image;
            // The server applies the change in its own time, so the image is read again until it
            // fits. It lives outside the lambda so that a failure can print the last one seen.
            ASSERT_TRUE(server().pumpUntil([&] {
                image = native_window_test::currentCursorImage();
                return image.width == 32 && image.hotX == c.hotX && image.hotY == c.hotY;
            })) << image.width << " " << image.hotX << "," << image.hotY;
            testing_support::expectMatchesGoldenPicture(image.pixels.data(), image.width, image.height,
                                                        testing_support::besideProgramText(OVVUX_CURSOR_TEST_DATA),
                                                        c.name, "ovvux_window_tests");
        }
        server().pumpPending();
        EXPECT_NE(native_window_test::currentCursorImage().width, 0);
    }

    // As many releases as creations forget them; one more changes nothing.
    ReleaseAppCursors();
    // One release against two creations leaves the cursors in place. Kind 12 is third in the
    // table, hence the first index plus 2.
    EXPECT_EQ(GetCursorForKind(12), platform::native_cursors::kFirstDrawnCursor + 2);
    ReleaseAppCursors();
    EXPECT_EQ(GetCursorForKind(12), kNoCursor);
    ReleaseAppCursors();
    EXPECT_EQ(GetCursorForKind(12), kNoCursor);
    CreateAppCursors();
    EXPECT_NE(GetCursorForKind(12), kNoCursor) << "created again after the last release";
    // Balances the creation just above, so no cursors are left for a later test.
    ReleaseAppCursors();
}

} // namespace app_cursor_window_test
