// A switch and a slider on a form in a real window, worked by xdotool: the
// pointer's road from the server through the frame and form to the controls.

#include "WindowTestServer.h"
#include "SteppedTimers.h"

#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/tests/StockResources.h"

#include <string>
#include <vector>

namespace control_window_test {

using namespace window_tests;
namespace Notice = OV::VUX::ControlNotice;

using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

// Keeps each notice as a pair of control id and code, in order of arrival, so one listener can
// serve both controls and the test can count them apart.
class NoticeCount : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t id, int32_t code, void* /*data*/) override
    {
        heard.emplace_back(id, code);
        return false;
    }
    int32_t count(int32_t id, int32_t code) const
    {
        int32_t n = 0;
        for (const auto& [who, what] : heard) n += who == id && what == code ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int32_t, int32_t>> heard;
};

class ControlWindowTest : public WindowTest {
protected:
    void run(const std::vector<std::string>& command) { server().run(command); }

    testing_support::SteppedTimers timers;
};

// Each xdotool command acts through the server, so the test waits for its effect on the control
// before it sends the next one.
TEST_F(ControlWindowTest, ClicksAndDragsReachTheSwitchAndTheSlider)
{
    // Declared before the frame and so destroyed after it: the slider takes its handle picture
    // from here.
    OV::VUX::TESTS::StockResources resources;
    auto handle = std::make_unique<OV::UIA::Picture>();
    ASSERT_TRUE(handle->setSize(10, 20, true));
    handle->clear(0xFF3C64A0);
    ASSERT_TRUE(resources.pictures()->add(1, std::move(handle)));

    // Out of the way until the window is up, so that no stray pointer event comes before the first
    // planned move.
    run({"xdotool", "mousemove", "1200", "1000"});
    MainFrame frame(nullptr, nullptr, true);
    auto* form = new OV::VUX::Form();
    form->setSize({200, 80});
    form->setResourceManager(&resources);
    auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
    manager.setOwnsForms(true);
    manager.appendForm(form, true);

    NoticeCount notices;
    auto* button = new OV::VUX::SwitchControl();
    button->setId(1);
    button->setRect({10, 10, 50, 30});
    button->addListener(&notices);
    form->addControl(button);
    auto* slider = new OV::VUX::SelectorControl();
    slider->setId(2);
    slider->setVertical(false);
    // Four steps put the resting places at quarters: 0, 0.25, 0.5, 0.75 and 1.
    slider->setSteps(4);
    slider->setRect({10, 40, 120, 60});
    slider->getTrack().setFillMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    // This is the number of the picture added above, not a control id; that it equals the button's
    // id has no effect.
    slider->getHandle().setId(1);
    slider->addListener(&notices);
    form->addControl(slider);
    form->initialize();

    frame.create(sizedProperties(40, 40, 200, 80));
    frame.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return frame.isVisible(); }));
    const std::string id = std::to_string(xWindowOf(frame));

    // The handle sits at the track's start; drag it 40 pixels right.
    run({"xdotool", "mousemove", "--window", id, "15", "50"});
    run({"xdotool", "mousedown", "1"});
    // The capture shows that the press has arrived. Only then is the next move a drag.
    ASSERT_TRUE(server().pumpUntil([&] { return slider->hasCapture(); }));
    run({"xdotool", "mousemove", "--window", id, "55", "50"});
    // 40 / 109 is about 0.37, above 0.3. The snapped 0.25 would not pass, so this also shows that
    // the handle follows the pointer freely until the release.
    ASSERT_TRUE(server().pumpUntil([&] { return slider->getPosition() > 0.3f; }));
    run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return notices.count(2, Notice::kGestureEnded) == 1; }));
    // 40 / 109 of the track, snapped to the nearest quarter.
    EXPECT_FLOAT_EQ(slider->getPosition(), 0.25f);
    EXPECT_EQ(notices.count(2, Notice::kGestureBegan), 1);
    EXPECT_FALSE(slider->hasCapture());

    // Soon after the release this press may come as a double click: the
    // switch takes that as a press too.
    run({"xdotool", "mousemove", "--window", id, "20", "20"});
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return notices.count(1, Notice::kGestureEnded) == 1; }));
    EXPECT_EQ(button->getState(), 1);
    // One click, one change: were press and release both to toggle, the state would be back at 0
    // and the count 2.
    EXPECT_EQ(notices.count(1, Notice::kValueChanged), 1);
}

} // namespace control_window_test
