// Modal runs of the front end's dialogs in SDL's headless video, the modal
// loop's passes run by the test; and the text a dialog hands the engine.

#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptionalAnsiString.h"

#include "uia/Application.h"
#include "uia/NestedLoop.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace modal_dialogs_test {

// Runs a dialog's modal loop inside one test without a screen. SetUp opens the application on
// SDL's dummy video driver. A test then installs a nested loop runner that stands in for the user
// and decides how the run ends. The runner is shared state outside the fixture, so TearDown takes
// it out again.
class HeadlessModalRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before open(), because SDL reads the variable when its video starts. The last
        // argument 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
    }
    void TearDown() override
    {
        // The runner may hold references to locals of the test body, which are gone by now, so it
        // must not stay installed.
        OV::UIA::setNestedLoopRunner({});
        application_.close();
    }

    OV::UIA::Application application_;
};

TEST_F(HeadlessModalRun, ACountedRunIsCountedWhileItRunsAndGivesTheDialogsResult)
{
    OV::VUX::Dialog dialog(nullptr, nullptr, true);
    // -1 cannot be a count, so it would show that the runner was never called.
    int32_t countDuringRun = -1;
    OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
        countDuringRun = ModalDialogCount;
        // The end is requested from inside the run; the passes that follow let the loop notice it
        // and return the dialog's result.
        dialog.endDialog();
        while (!done()) application_.runPass(std::chrono::milliseconds(0));
    });
    EXPECT_EQ(RunDialogModalCounted(dialog, OV::UIA::WindowProperties{}), 1);
    EXPECT_EQ(countDuringRun, 1);
    EXPECT_EQ(ModalDialogCount, 0);
}

TEST_F(HeadlessModalRun, AnExceptionInsideACountedRunLeavesTheCountAsItWas)
{
    OV::VUX::Dialog dialog(nullptr, nullptr, true);
    // Throws instead of looping, so the exception travels out through RunDialogModalCounted, which
    // has to restore the count while unwinding.
    OV::UIA::setNestedLoopRunner([](const OV::UIA::LoopCondition&) { throw std::runtime_error("in the run"); });
    EXPECT_THROW(RunDialogModalCounted(dialog, OV::UIA::WindowProperties{}), std::runtime_error);
    EXPECT_EQ(ModalDialogCount, 0);
}

// The scroll parts a dialog's list draws: thumbs from the browser's pictures,
// tracks in the list's colour, 15 pixels thick.
struct PaneLook {
    uint32_t verticalThumb, horizontalThumb, verticalTrack, horizontalTrack;
    int32_t thumbFill, trackFill, thickness;
    // Compares all seven fields, so a single EXPECT_EQ checks the whole look.
    bool operator==(const PaneLook&) const = default;
};

PaneLook LookOf(const OV::VUX::ListControl2& list)
{
    using Pane = OV::VUX::DETAIL::ScrollablePane;
    // The fill modes and the thickness are sampled from the vertical parts. The vertical track's
    // width is the thickness, since its length runs downwards.
    return {list.part(Pane::kVerticalThumb).item.pictureId(), list.part(Pane::kHorizontalThumb).item.pictureId(),
            list.part(Pane::kVerticalTrack).item.colour(),    list.part(Pane::kHorizontalTrack).item.colour(),
            list.part(Pane::kVerticalThumb).item.fillMode(),  list.part(Pane::kVerticalTrack).item.fillMode(),
            list.part(Pane::kVerticalTrack).rect.width()};
}

TEST(DialogList, TakesTheBrowsersScrollLookInItsColourOrTheDefaultAndStartsAtTheTop)
{
    struct Case {
        // The colour handed in and the track colour expected: 0 selects the default 0xff2f2f2f,
        // while 0xff1a1a1a comes back unchanged.
        uint32_t colour, track;
    };
    for (const Case c : {Case{0, 0xff2f2f2f}, Case{0xff1a1a1a, 0xff1a1a1a}, Case{0xffffffff, 0xffffffff}}) {
        OV::VUX::ListControl2 list;
        list.setRect({0, 0, 200, 60});
        list.setColumnCount(1);
        list.setColumn(0, "items", 180);
        // Forty rows in a list 60 pixels high leave something to scroll, so the offset of 200 set
        // below can show the return to the top.
        for (int32_t row = 0; row < 40; ++row) list.setCellText(list.addRow(), 0, "row " + std::to_string(row));
        list.dataChanged();
        list.setScrollPosition({0, 200}, true);
        SetUpDialogList(&list, true, c.colour);
        const PaneLook look = LookOf(list);
        EXPECT_EQ(look, (PaneLook{1037, 1039, c.track, c.track, 3, 1, 15})) << std::hex << c.colour;
        EXPECT_EQ(list.getScrollOffset().y, 0) << std::hex << c.colour;
        // A second time changes nothing.
        SetUpDialogList(&list, true, c.colour);
        EXPECT_EQ(LookOf(list), look);
    }
    // A null list has to be tolerated; the check is that the call returns.
    SetUpDialogList(nullptr, true, 0);
}

TEST(OptionalAnsiString, NullEmptyAndConvertedTexts)
{
    // A null pointer and an empty text are different values: null comes back as null, "" as a real
    // pointer to an empty text.
    const OptionalAnsiString null(nullptr);
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.GetText(), nullptr);

    const OptionalAnsiString empty("");
    EXPECT_FALSE(empty.IsNull());
    ASSERT_NE(empty.GetText(), nullptr);
    EXPECT_STREQ(empty.GetText(), "");

    // Characters the code page lacks become '_'.
    const OptionalAnsiString converted("caf\xC3\xA9 \xE6\x97\xA5");
    EXPECT_FALSE(converted.IsNull());
    // The two UTF-8 bytes C3 A9 become the one byte E9, and the three bytes E6 97 A5 become a
    // single '_', not three.
    EXPECT_EQ(converted.GetString(), "caf\xE9 _");
}

} // namespace modal_dialogs_test
