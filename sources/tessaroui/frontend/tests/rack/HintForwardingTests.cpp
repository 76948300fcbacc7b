// The form manager of a second window hands its controls' hints to the main
// window's: the pointer resting on a control there shows its hint in the
// main window's info bar at the next tick, and leaving the window clears it.

#include "tessaroui/frontend/HintForwardingFormManager.h"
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

} // namespace
} // namespace hint_forwarding_test
