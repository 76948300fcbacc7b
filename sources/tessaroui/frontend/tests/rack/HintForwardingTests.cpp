// Help texts: the main form manager shows the text of a help tag in the info
// bar while the bar is shown, and the form manager of a second window hands
// its controls' tags to it: the pointer resting on a control there shows its
// help text in the main window's info bar at the next tick, and leaving the
// window clears it.

#include "tessaroui/editor/HintForwardingFormManager.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/forms/Form.h"

#include <gtest/gtest.h>

namespace hint_forwarding_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

class HintForwardingTest : public rack_test::RackEditorTest {
protected:
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        SaveInstrument(scratch, *program, "Plain.qzi");
    }

    std::string HelpLine() const { return manager->GetInfoBar()->GetHelpText()->getText(); }
};

TEST_F(HintForwardingTest, APointerRestingInTheSecondWindowShowsTheHintInTheMainInfoBar)
{
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    ASSERT_NE(manager->GetInfoBar()->GetHelpText(), nullptr);
    HintForwardingFormManager second(manager.get());
    ASSERT_TRUE(second.hintsEnabled());
    ASSERT_TRUE(second.helpTagsEnabled());
    second.setOwnsForms(true);
    auto* form = new VUX::Form();
    form->setSize({200, 100});
    second.appendForm(form, true);
    auto* lock = new VUX::LabelControl();
    lock->setRect({10, 10, 110, 30});
    lock->setHint("Keeps the zones where they are");
    form->addControl(lock);
    auto* plain = new VUX::LabelControl();
    plain->setRect({10, 50, 110, 70});
    form->addControl(plain);

    const auto moveTo = [&](int32_t x, int32_t y) {
        UIA::MouseMoveRecord move{x, y, 0};
        second.handleEvent(UIA::WindowEvent::kMouseMove, &move);
    };
    const auto tick = [&] {
        for (int32_t i = 0; i < VUX::FormManager::hintShowDelay; ++i)
            second.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    };
    moveTo(20, 20);
    EXPECT_TRUE(HelpLine().empty()) << "not before the tick";
    tick();
    EXPECT_EQ(HelpLine(), "Keeps the zones where they are");

    // A control without a hint clears it, as in the main window.
    moveTo(20, 60);
    tick();
    EXPECT_TRUE(HelpLine().empty());

    moveTo(20, 20);
    tick();
    ASSERT_EQ(HelpLine(), "Keeps the zones where they are");
    second.handleEvent(UIA::WindowEvent::kMouseLeave, nullptr);
    EXPECT_TRUE(HelpLine().empty());
}

// A tag with no entry in the catalogue shows as itself: the tags the forms
// carry are English texts.
TEST_F(HintForwardingTest, AHelpTagShowsInTheShownInfoBarUntilClearedOrSwitchedOff)
{
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    ASSERT_NE(manager->GetInfoBar()->GetHelpText(), nullptr);
    ASSERT_TRUE(manager->helpTagsEnabled()) << "on once the main frame is built";
    const std::string tag = "Shows the installed libraries";
    manager->showHelpTag(tag, {0, 0}, true);
    EXPECT_EQ(HelpLine(), tag);
    manager->clearHelpTag();
    EXPECT_TRUE(HelpLine().empty());

    // Off clears what shows, and nothing shows until it is on again.
    manager->showHelpTag(tag, {0, 0}, true);
    manager->setHelpTagsEnabled(false);
    EXPECT_TRUE(HelpLine().empty());
    manager->showHelpTag(tag, {0, 0}, true);
    EXPECT_TRUE(HelpLine().empty());
    manager->setHelpTagsEnabled(true);
    manager->showHelpTag(tag, {0, 0}, true);
    ASSERT_EQ(HelpLine(), tag);

    // The info bar hidden (F9): its line is cleared, and nothing shows in it.
    manager->SetInfoBarShown(false);
    EXPECT_FALSE(manager->helpTagsEnabled());
    EXPECT_TRUE(HelpLine().empty());
    manager->showHelpTag(tag, {0, 0}, true);
    EXPECT_TRUE(HelpLine().empty());
    manager->SetInfoBarShown(true);
    EXPECT_TRUE(manager->helpTagsEnabled());
    manager->showHelpTag(tag, {0, 0}, true);
    EXPECT_EQ(HelpLine(), tag);
}

} // namespace
} // namespace hint_forwarding_test
