// The settings dialog's Routing page from the program's form: the
// instrument's channels by bus and speaker, the device channel each one goes
// to, and a choice from the menu under a row changing the host's routing.
#include "app/tests/SettingsPageRig.h"

#include "abframework/ui/ImpHAFRoutingForm.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

namespace settings_routing_page_tests {

using OV::AB::ImpHAFRoutingForm;
using settings_page_rig::PageRig;

class RoutingPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stereo bus and a mono one on a device of two channels each way.
        host.instrument->outputBuses = {{"Main", 2}, {"Aux", 1}};
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), false));
        rig = std::make_unique<PageRig>(resources, page, ImpHAFRoutingForm::kFormId);
        list = dynamic_cast<OV::VUX::ListControl2*>(page.findControl(ImpHAFRoutingForm::kListId));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        rig.reset();
        page.release();
        host.close();
        iface_testing::deliverPostedEvents();
    }
    std::vector<std::string> column(int32_t index) const
    {
        std::vector<std::string> texts;
        for (int32_t row = 0; row < list->getRowCount(); ++row) texts.push_back(list->getCellText(row, index));
        return texts;
    }
    // The menu under a row's second column, item `index` clicked.
    void choose(int32_t row, int32_t index)
    {
        rig->click(rig->cellCentre(*list, row, ImpHAFRoutingForm::kRouteColumn));
        OV::VUX::PopupMenu* menu = OV::VUX::PopupMenu::openRootMenu();
        ASSERT_NE(menu, nullptr) << "the choice menu does not open";
        ASSERT_GT(menu->itemCount(), index);
        rig->ticks(10);
        rig->click(PageRig::itemCentre(*menu, index));
        EXPECT_EQ(OV::VUX::PopupMenu::openRootMenu(), nullptr) << "the menu stays open";
    }

    iface_testing::SettingsFolder settings;
    iface_testing::TestInterface host{0, 3, {{"Test", {{.name = "Card"}}}}};
    OV::VUX::ResourceManager resources;
    ImpHAFRoutingForm page{host};
    std::unique_ptr<PageRig> rig;
    OV::VUX::ListControl2* list = nullptr;
};

TEST_F(RoutingPage, OpensOnTheOutputsByBusAndSpeakerWithTheDeviceChannelOfEach)
{
    EXPECT_FALSE(page.showsInputs());
    EXPECT_EQ(column(ImpHAFRoutingForm::kChannelColumn), (std::vector<std::string>{"Main L", "Main R", "Aux"}));
    // The device's two channels take the first two; the third has none.
    EXPECT_EQ(column(ImpHAFRoutingForm::kRouteColumn),
              (std::vector<std::string>{" 1: Card L", " 2: Card R", " - not connected -"}));
    auto* inputs = dynamic_cast<OV::VUX::SwitchControl*>(page.findControl(ImpHAFRoutingForm::kInputsId));
    ASSERT_NE(inputs, nullptr);
    EXPECT_FALSE(inputs->isEnabled()) << "the instrument has no inputs";
    EXPECT_FALSE(page.findControl(ImpHAFRoutingForm::kDelayEditId)->isVisible());
}

TEST_F(RoutingPage, ARouteShowsTheChoiceAfterItAndNotConnectedBeyondTheList)
{
    const std::vector<std::string> choices = page.getChoices(false);
    EXPECT_EQ(choices, (std::vector<std::string>{"- not connected -", "1: Card L", "2: Card R"}));
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {-1, "- not connected -"}, {0, "1: Card L"}, {1, "2: Card R"}, {2, "- not connected -"},
        {-2, "- not connected -"}, {1000, "- not connected -"}};
    for (const auto& [route, text] : cases) EXPECT_EQ(ImpHAFRoutingForm::choiceFor(choices, route), text) << route;
}

TEST_F(RoutingPage, AChoiceFromTheMenuRoutesTheChannel)
{
    choose(2, 2);
    EXPECT_EQ(host.getOutputMap()[2], 1);
    EXPECT_EQ(list->getCellText(2, ImpHAFRoutingForm::kRouteColumn), " 2: Card R");
    choose(0, 0);
    EXPECT_EQ(host.getOutputMap()[0], -1);
    EXPECT_EQ(list->getCellText(0, ImpHAFRoutingForm::kRouteColumn), " - not connected -");
}

} // namespace settings_routing_page_tests
