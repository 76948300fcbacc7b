// The instrument options dialog on the program's own forms over a real
// instrument: the tabs switch pages and the last one comes back; each page
// shows the instrument's values and writes a change at once.

#include "engine/patch/BProgram.h"
#include "engine/patch/BVoiceLimit.h"
#include "formats/files/BAppSettings.h"
#include "memory/BPoolString.h"
#include "tessaroui/dialogs/InstPropertiesDialog.h"
#include "tessaroui/dialogs/InstPropertyPages.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace inst_properties_dialog_tests {

class InstPropertiesDialogTest : public PatchFileTest, protected dialog_test_support::DialogTestWorld {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        SetUpWorld();
        RegisterInstPropertyTypes();
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return (i % 100) * 200; }));
        program_ = AddOneZoneInstrument(*engine_, 0, "tone.wav");
        ASSERT_NE(program_, nullptr);
        savedPage_ = BAppSettings::Get().tabIdxInstProperties;
        savedOverride_ = BAppSettings::Get().overrideInstDFD;
        BAppSettings::Get().tabIdxInstProperties = 0;
    }
    void TearDown() override
    {
        dialog_.reset();
        BAppSettings::Get().tabIdxInstProperties = savedPage_;
        BAppSettings::Get().overrideInstDFD = savedOverride_;
        TearDownWorld();
        PatchFileTest::TearDown();
    }
    InstPropertiesDialogForm& Open()
    {
        dialog_.reset();
        dialog_ = std::make_unique<InstPropertiesDialog>(&resources_, engine_.get(), 0);
        EXPECT_TRUE(dialog_->IsReady());
        return dialog_->form();
    }
    OV::VUX::SwitchControl* Tab(int32_t id)
    {
        return dynamic_cast<OV::VUX::SwitchControl*>(dialog_->form().findControl(id));
    }
    // The user presses a tab: it turns on and tells the form.
    void Press(int32_t tabId)
    {
        OV::VUX::SwitchControl* tab = Tab(tabId);
        ASSERT_NE(tab, nullptr);
        tab->setState(1);
        dialog_->form().onControlEvent(tabId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    template <class T> T* Control(int32_t id)
    {
        InstPropertyPage* page = dialog_->form().GetPage();
        return page != nullptr ? dynamic_cast<T*>(page->findControl(id)) : nullptr;
    }
    // The user enters a value: the edit tells the page.
    void Enter(int32_t id, int32_t value)
    {
        auto* edit = Control<OV::VUX::ValueEditControl>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setValue(OV::VUX::AlphaNumericalValue::fromInt(value), false, 0, nullptr, true);
        dialog_->form().GetPage()->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }

    BProgram* program_ = nullptr;
    std::unique_ptr<InstPropertiesDialog> dialog_;
    int32_t savedPage_ = 0;
    bool savedOverride_ = false;
};

TEST_F(InstPropertiesDialogTest, TheTabsShowTheirPagesAndTheLastOneShownOpensNextTime)
{
    InstPropertiesDialogForm& form = Open();
    EXPECT_EQ(form.GetCurrentPage(), 0);
    EXPECT_NE(dynamic_cast<InstPropertyPageInst*>(form.GetPage()), nullptr);
    EXPECT_EQ(Tab(3)->getState(), 1);
    // The controller, infos and snapshots pages do not exist here.
    for (const int32_t id : {4, 8, 9}) EXPECT_FALSE(Tab(id)->isVisible() || Tab(id)->isEnabled()) << id;
    for (const int32_t id : {3, 5, 6}) EXPECT_TRUE(Tab(id)->isVisible() && Tab(id)->isEnabled()) << id;

    Press(5);
    EXPECT_EQ(form.GetCurrentPage(), 5);
    InstPropertyPage* voices = form.GetPage();
    EXPECT_NE(dynamic_cast<InstPropertyPageVoiceHandling*>(voices), nullptr);
    EXPECT_EQ(Tab(3)->getState(), 0);
    EXPECT_EQ(BAppSettings::Get().tabIdxInstProperties, 5);
    // The tab of the shown page: the page is not built again and its tab stays on.
    Tab(5)->setState(0);
    form.onControlEvent(5, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(form.GetPage(), voices);
    EXPECT_EQ(Tab(5)->getState(), 1);

    Press(6);
    EXPECT_NE(dynamic_cast<InstPropertyPageDFD*>(form.GetPage()), nullptr);
    InstPropertiesDialogForm& again = Open();
    EXPECT_EQ(again.GetCurrentPage(), 1);
    EXPECT_NE(dynamic_cast<InstPropertyPageDFD*>(again.GetPage()), nullptr);
    EXPECT_EQ(Tab(6)->getState(), 1);

    // A remembered page this program lacks, or none of the six, opens the instrument page.
    for (const int32_t remembered : {2, 4, 6, -1}) {
        BAppSettings::Get().tabIdxInstProperties = remembered;
        EXPECT_EQ(Open().GetCurrentPage(), 0) << remembered;
        EXPECT_EQ(Tab(3)->getState(), 1) << remembered;
    }
}

TEST_F(InstPropertiesDialogTest, TheInstrumentPageWritesEachValueAloneAndTheTransposeWithItsFlag)
{
    program_->transpose = 3;
    Open();
    auto* keySwitch = Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kKeySwitchId);
    ASSERT_NE(keySwitch, nullptr);
    EXPECT_EQ(keySwitch->shownText(), "???") << "no default key switch";
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kTransposeId)->value().toInt(), 3);
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kHighKeyId)->value().toInt(), 127);

    Enter(InstPropertyPageInst::kHighKeyId, 59);
    EXPECT_EQ(program_->highKey, 59);
    EXPECT_EQ(program_->transpose, 3) << "a key leaves the transpose";
    Enter(InstPropertyPageInst::kLowKeyId, 24);
    Enter(InstPropertyPageInst::kLowVelocityId, 20);
    Enter(InstPropertyPageInst::kHighVelocityId, 100);
    Enter(InstPropertyPageInst::kKeySwitchId, 12);
    EXPECT_EQ(program_->lowKey, 24);
    EXPECT_EQ(program_->highKey, 59);
    EXPECT_EQ(program_->lowVelocity, 20);
    EXPECT_EQ(program_->highVelocity, 100);
    EXPECT_EQ(program_->defaultKeyKeySwitch, 12);
    EXPECT_EQ(keySwitch->shownText(), "12");
    Enter(InstPropertyPageInst::kTransposeId, -12);
    EXPECT_EQ(program_->transpose, -12) << "down as well as up";
    EXPECT_EQ(program_->lowKey, 24);

    // Opened again, the page shows what the instrument holds.
    Open();
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kLowKeyId)->value().toInt(), 24);
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kTransposeId)->value().toInt(), -12);
}

TEST_F(InstPropertiesDialogTest, TheDfdSliderStoresSizesFrom6kBTo240kBAndShowsTheOptionsSizeWhenItRules)
{
    struct Case {
        float position;
        int32_t size;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, 6144, "6.00 kB"}, Case{1.0f, 245760, "240.00 kB"},
                          Case{9.0f / 39.0f, 61440, "60.00 kB"}, Case{20.0f / 39.0f, 129024, "126.00 kB"}}) {
        EXPECT_EQ(InstPropertyPageDFD::SizeOfPosition(c.position), c.size) << c.position;
        EXPECT_NEAR(InstPropertyPageDFD::PositionOfSize(c.size), c.position, 0.5f / 39.0f) << c.size;
    }

    BAppSettings::Get().tabIdxInstProperties = 1;
    Open();
    auto* slider = Control<OV::VUX::SelectorControl>(InstPropertyPageDFD::kSliderId);
    auto* size = Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kSizeLabelId);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getText(), "60.00 kB") << "the instrument's own 61440 bytes";
    EXPECT_FALSE(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kOverrideLabelId)->isVisible());
    for (const Case& c : {Case{0.0f, 6144, "6.00 kB"}, Case{1.0f, 245760, "240.00 kB"}}) {
        slider->setValueAndNotify(c.position, 0, nullptr);
        EXPECT_EQ(program_->dfdChannelPreloadSize, c.size);
        EXPECT_EQ(size->getText(), c.text);
    }

    BAppSettings::Get().overrideInstDFD = true;
    const int32_t options = BAppSettings::Get().overrideInstPreloadSize;
    Open();
    EXPECT_FALSE(Control<OV::VUX::SelectorControl>(InstPropertyPageDFD::kSliderId)->isVisible());
    EXPECT_TRUE(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kOverrideLabelId)->isVisible());
    BPoolString shown;
    shown.FormatByteSize(options);
    EXPECT_EQ(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kSizeLabelId)->getText(), shown.c_str());
}

TEST_F(InstPropertiesDialogTest, TheVoicePageChoosesTheStealingModeAndTheFadeTime)
{
    program_->GetVoiceLimit(0).mode = BVoiceLimit::kKillNewest;
    BAppSettings::Get().tabIdxInstProperties = 5;
    Open();
    auto* menu = Control<ButtonMenuControlWrapper>(InstPropertyPageVoiceHandling::kStealingMenuId);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getText(), "newest");
    const char* captions[] = {"any", "oldest", "newest", "highest", "lowest"};
    for (int32_t mode : {3, 0, 4, 1}) {
        menu->GetPopupMenu().setSelectedIndex(mode);
        dialog_->form().GetPage()->onControlEvent(InstPropertyPageVoiceHandling::kStealingMenuId,
                                                  OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(program_->GetVoiceLimit(0).mode, mode);
        EXPECT_EQ(menu->getText(), captions[mode]);
    }
    const int32_t fadeBefore = program_->GetVoiceLimit(0).msFadeTime;
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageVoiceHandling::kFadeTimeId)->value().toInt(),
              fadeBefore);
    Enter(InstPropertyPageVoiceHandling::kFadeTimeId, 250);
    EXPECT_EQ(program_->GetVoiceLimit(0).msFadeTime, 250);
    EXPECT_EQ(program_->GetVoiceLimit(0).mode, 1) << "the fade time leaves the mode";
}

} // namespace inst_properties_dialog_tests
