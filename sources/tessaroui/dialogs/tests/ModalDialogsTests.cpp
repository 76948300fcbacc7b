// Modal runs of the front end's dialogs in SDL's headless video, the modal
// loop's passes run by the test; and the text a dialog hands the engine.

#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptionalAnsiString.h"

#include "uia/Application.h"
#include "uia/NestedLoop.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/frames/Dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace modal_dialogs_test {

class HeadlessModalRun : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
    }
    void TearDown() override
    {
        OV::UIA::setNestedLoopRunner({});
        application_.close();
    }

    OV::UIA::Application application_;
};

TEST_F(HeadlessModalRun, ACountedRunIsCountedWhileItRunsAndGivesTheDialogsResult)
{
    OV::VUX::Dialog dialog(nullptr, nullptr, true);
    int32_t countDuringRun = -1;
    OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
        countDuringRun = ModalDialogCount;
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
    OV::UIA::setNestedLoopRunner([](const OV::UIA::LoopCondition&) { throw std::runtime_error("in the run"); });
    EXPECT_THROW(RunDialogModalCounted(dialog, OV::UIA::WindowProperties{}), std::runtime_error);
    EXPECT_EQ(ModalDialogCount, 0);
}

TEST(OptionalAnsiString, NullEmptyAndConvertedTexts)
{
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
    EXPECT_EQ(converted.GetString(), "caf\xE9 _");
}

} // namespace modal_dialogs_test
