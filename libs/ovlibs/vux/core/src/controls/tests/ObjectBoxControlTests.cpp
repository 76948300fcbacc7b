#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/controls/ObjectBoxControl.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include "uia/KeyCodes.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace object_box_control_test {

using namespace container_test;
using OV::VUX::ObjectBoxControl;
namespace Notice = OV::VUX::ControlNotice;

class Heard : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* /*data*/) override
    {
        codes.push_back(code);
        return false;
    }
    int32_t count(int32_t code) const { return static_cast<int32_t>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int32_t> codes;
};

// A 200 x 100 window with one object box over six names.
struct BoxFixture : testing::Test {
    OV::VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{200, 100}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};
    ObjectBoxControl* box = new ObjectBoxControl();
    const std::vector<std::string> names{"Snare", "Kick Soft", "Hat", "Kick Hard", "Kick", "Clap"};
    Heard heard;

    void place(OV::GP::Rect rect)
    {
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        box->setRect(rect);
        box->setObjectList(&names, false);
        box->addListener(&heard);
        form.addControl(box);
        form.initialize();
        manager.appendForm(&form, true);
    }
    void TearDown() override { manager.removeAllForms(); }

    bool click()
    {
        const OV::GP::Rect& r = box->getRect();
        UIA::MouseButtonRecord down{r.left + 4, r.top + 4, 0, UIA::kLeftButton, UIA::kButtonDown};
        UIA::MouseButtonRecord up{r.left + 4, r.top + 4, 0, UIA::kLeftButton, UIA::kButtonUp};
        manager.handleEvent(UIA::WindowEvent::kMouseButton, &down);
        return manager.handleEvent(UIA::WindowEvent::kMouseButton, &up);
    }
    bool key(uint32_t code)
    {
        UIA::KeyRecord record{code, -1, 1};
        return manager.handleEvent(UIA::WindowEvent::kKeyDown, &record);
    }
    void type(const char* text) { manager.handleEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(text)); }
    std::vector<std::string> suggested() const
    {
        std::vector<std::string> shown;
        for (const int32_t object : box->matches()) shown.push_back(names.at(static_cast<size_t>(object)));
        return shown;
    }
};

TEST_F(BoxFixture, TheSuggestionsGoAboveAFieldWithoutRoomBelowAndStayInsideTheWindow)
{
    place({150, 70, 195, 90});
    click();
    ASSERT_EQ(box->state(), 1);
    type("k");
    ASSERT_TRUE(box->isDropDownOpen());
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Kick", "Kick Hard", "Kick Soft"}));
    EXPECT_EQ(box->currentMatch(), 0) << "the whole name";
    const OV::GP::Rect& drop = box->dropDown().getRect();
    EXPECT_EQ(drop.bottom, 70) << "above the field: more room there";
    EXPECT_LE(drop.right, 200);
    EXPECT_GE(drop.left, 0);
    EXPECT_EQ(box->dropDown().levelPage(0)->getRect().height(), drop.height());
}

TEST_F(BoxFixture, AListCutToTheRoomLeftWidensByItsScrollBar)
{
    const std::vector<std::string> many{"Kick 1", "Kick 2", "Kick 3", "Kick 4", "Kick 5", "Kick 6", "Kick 7", "Kick 8"};
    place({20, 40, 120, 60});
    box->setObjectList(&many, true);
    click();
    type("k");
    ASSERT_TRUE(box->isDropDownOpen());
    ASSERT_EQ(box->matches().size(), many.size());
    const OV::GP::Rect& drop = box->dropDown().getRect();
    EXPECT_EQ(drop.top, 0);
    EXPECT_EQ(drop.bottom, 40) << "as much room above as below: above, down to the field";
    OV::VUX::DETAIL::StandardMenuControl* page = box->dropDown().levelPage(0);
    EXPECT_TRUE(page->isVerticalShown());
    EXPECT_GE(page->getView().width(), page->getColumnWidth(0)) << "the labels keep their width beside the bar";
    EXPECT_EQ(page->getRect().width(), drop.width());
}

TEST_F(BoxFixture, PresetMatchesShowInsteadOfASearchUntilTheNextKey)
{
    place({10, 10, 190, 30});
    box->setText("kick s");
    click();
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Kick Soft"}));
    // The owner shows them by asking for the suggestions.
    box->setPresetMatches({5, 99, 2, -1});
    box->updateSuggestions();
    ASSERT_TRUE(box->isDropDownOpen());
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Clap", "Hat"})) << "indices the provider lacks are dropped";
    EXPECT_EQ(box->currentMatch(), 0);
    // A key that changes nothing searches the text again.
    EXPECT_TRUE(key(UIA::kKeyEnd));
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Kick Soft"}));
    EXPECT_EQ(box->terms(), (std::vector<std::string>{"kick", "s"}));
    // A click forgets them before it searches.
    box->setPresetMatches({5});
    click();
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Kick Soft"}));
}

TEST_F(BoxFixture, LosingTheKeyboardEndsTheEditWithoutACommitAndDetachingClosesTheList)
{
    place({10, 10, 190, 30});
    click();
    type("h");
    ASSERT_TRUE(box->isDropDownOpen());
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Hat"}));
    // While the list is open the edit stays: the press may have gone to it.
    box->stopEditing();
    EXPECT_EQ(box->state(), 1);
    EXPECT_TRUE(key(UIA::kKeyEsc));
    EXPECT_FALSE(box->isDropDownOpen());
    EXPECT_FALSE(manager.isPopupShown());
    EXPECT_EQ(box->text(), "h");

    click();
    ASSERT_TRUE(box->isDropDownOpen());
    form.removeControl(box->getId());
    EXPECT_FALSE(manager.isPopupShown());
    form.addControl(box);
    box->stopEditing();
    EXPECT_EQ(box->state(), 0);
    EXPECT_EQ(box->text(), "h");
    EXPECT_EQ(heard.count(Notice::kValueChanged), 0);

    // Enter commits even with nothing suggested.
    box->setText("zzz");
    click();
    EXPECT_FALSE(box->isDropDownOpen());
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_TRUE(key(UIA::kKeyEnter));
    EXPECT_EQ(heard.count(Notice::kValueChanged), 1);
    EXPECT_EQ(box->currentMatch(), -1);
}

} // namespace object_box_control_test
