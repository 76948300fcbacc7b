// The instrument options dialog on the program's own forms over a real
// instrument: the tabs switch pages and the last one comes back; each page
// shows the instrument's values and writes a change at once.

#include "engine/patch/BProgram.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/units/BTimeStretchPool.h"
#include "formats/files/BAppSettings.h"
#include "memory/BPoolString.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/InstPropertiesDialog.h"
#include "tessaroui/dialogs/InstPropertyPageInfo.h"
#include "tessaroui/dialogs/InstPropertyPageLibraryInfo.h"
#include "tessaroui/dialogs/ZurIconListSubForm.h"
#include "tessaroui/dialogs/InstPropertyPageSnapshot.h"
#include "tessaroui/dialogs/InstPropertyPages.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "gp/MessageBox.h"
#include "engine/patch/BSnapshot.h"
#include "engine/editing/BSlotOperations.h"
#include "script/ScriptStatusText.h"
#include "formats/files/LibraryFolders.h"
#include "script/ScriptHost.h"
#include "testing/PngFile.h"
#include "uia/NestedLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace inst_properties_dialog_tests {

// Drives the instrument options dialog as a user would and checks the controls, the BProgram in
// slot 0 and the settings against each other. Open builds the dialog over that slot on the page
// kept in tabIdxInstProperties, so a test prepares the instrument and the settings first and opens
// afterwards. A control is then changed and the notice is passed by hand, to the form for a tab
// and to the shown page for the page's own controls. Opening again shows whether a value really
// reached the instrument. InstPageFilesTest builds on this with scripted answers for file dialogs
// and message boxes.
class InstPropertiesDialogTest : public PatchFileTest, protected dialog_test_support::DialogTestWorld {
protected:
    // The bases are set up first because the sample goes into folder_ and the instrument into
    // *engine_. The two settings are put aside before the page number becomes 0, so a test starts
    // on the first page whatever was remembered before.
    void SetUp() override
    {
        PatchFileTest::SetUp();
        SetUpWorld();
        RegisterInstPropertyTypes();
        // A sawtooth repeating after 100 frames with its peak at 99 x 200 = 19800, inside the
        // 16-bit range. 4410 frames at 44100 Hz make a tenth of a second.
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return (i % 100) * 200; }));
        program_ = AddOneZoneInstrument(*engine_, 0, "tone.wav");
        ASSERT_NE(program_, nullptr);
        savedPage_ = BAppSettings::Get().tabIdxInstProperties;
        savedOverride_ = BAppSettings::Get().overrideInstDFD;
        BAppSettings::Get().tabIdxInstProperties = 0;
    }
    // Undoes SetUp in reverse. The dialog goes first because it was built on resources_ and
    // engine_, which must still be there while it is destroyed.
    void TearDown() override
    {
        dialog_.reset();
        BAppSettings::Get().tabIdxInstProperties = savedPage_;
        BAppSettings::Get().overrideInstDFD = savedOverride_;
        TearDownWorld();
        PatchFileTest::TearDown();
    }
    // Builds the dialog anew, so the pages read the instrument and the settings as they are now.
    // The old dialog is destroyed before the new one is made; references and pointers taken from
    // it, the returned form included, must not be used after the next call.
    InstPropertiesDialogForm& Open()
    {
        dialog_.reset();
        dialog_ = std::make_unique<InstPropertiesDialog>(&resources_, engine_.get(), 0);
        EXPECT_TRUE(dialog_->IsReady());
        return dialog_->form();
    }
    // Tabs are looked up on the form itself, while Control searches the page shown inside it. The
    // result is null when the id is absent or belongs to another kind of control.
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
        // The event goes to the form, since switching pages is its work. The state was set
        // beforehand because the form is told of a switch that has already changed.
        dialog_->form().onControlEvent(tabId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    // Asks the form for its page on each call, so the lookup follows tab changes and a new Open.
    // Null stands for no page, no such id or a control of another type, which lets tests assert on
    // the result.
    template <class T> T* Control(int32_t id)
    {
        InstPropertyPage* page = dialog_->form().GetPage();
        return page != nullptr ? dynamic_cast<T*>(page->findControl(id)) : nullptr;
    }
    // The user enters a value: the edit tells the page.
    void Enter(int32_t id, int32_t value)
    {
        // A failed assertion here leaves this helper but not the calling test; the id is printed
        // to tell which field was missing.
        auto* edit = Control<OV::VUX::ValueEditControl>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setValue(OV::VUX::AlphaNumericalValue::fromInt(value), false, 0, nullptr, true);
        // The page reads the number back from the control, so the value has to be in the edit
        // before this notice is sent.
        dialog_->form().GetPage()->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }

    // Slot 0's instrument, as returned by AddOneZoneInstrument; the tests read and write its
    // fields directly to compare them with the page.
    BProgram* program_ = nullptr;
    std::unique_ptr<InstPropertiesDialog> dialog_;
    // The settings are shared by the whole program, so these two hold what SetUp found until
    // TearDown puts it back.
    int32_t savedPage_ = 0;
    bool savedOverride_ = false;
};

// Checks that tab ids and page numbers are separate things: tab 3 shows page 0, tab 5 page 5 and
// tab 6 page 1. The setting stores the page number.
TEST_F(InstPropertiesDialogTest, TheTabsShowTheirPagesAndTheLastOneShownOpensNextTime)
{
    InstPropertiesDialogForm& form = Open();
    EXPECT_EQ(form.GetCurrentPage(), 0);
    EXPECT_NE(dynamic_cast<InstPropertyPageInst*>(form.GetPage()), nullptr);
    EXPECT_EQ(Tab(3)->getState(), 1);
    for (const int32_t id : {3, 4, 5, 6, 8, 9}) EXPECT_TRUE(Tab(id)->isVisible() && Tab(id)->isEnabled()) << id;

    Press(5);
    EXPECT_EQ(form.GetCurrentPage(), 5);
    // Kept to compare addresses later: the same pointer after the second press proves that the
    // page was not replaced.
    InstPropertyPage* voices = form.GetPage();
    EXPECT_NE(dynamic_cast<InstPropertyPageVoiceHandling*>(voices), nullptr);
    // The form has to switch the old tab off itself; Press touches just the tab it is given.
    EXPECT_EQ(Tab(3)->getState(), 0);
    EXPECT_EQ(BAppSettings::Get().tabIdxInstProperties, 5);
    // The tab of the shown page: the page is not built again and its tab stays on.
    Tab(5)->setState(0);
    // Pressing a lit switch would turn it off, which the line above imitates. The form must light
    // it again, or no tab would be lit for the page on view.
    form.onControlEvent(5, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(form.GetPage(), voices);
    EXPECT_EQ(Tab(5)->getState(), 1);

    Press(6);
    EXPECT_NE(dynamic_cast<InstPropertyPageDFD*>(form.GetPage()), nullptr);
    // This destroys the dialog behind form, so the checks go on through the new reference. Tab 6
    // was pressed last and was remembered as page 1.
    InstPropertiesDialogForm& again = Open();
    EXPECT_EQ(again.GetCurrentPage(), 1);
    EXPECT_NE(dynamic_cast<InstPropertyPageDFD*>(again.GetPage()), nullptr);
    EXPECT_EQ(Tab(6)->getState(), 1);

    // A remembered page that is none of the six opens the instrument page.
    for (const int32_t remembered : {6, -1}) {
        // The valid pages are 0 to 5, so 6 and -1 lie just past either end. Both must fall back to
        // page 0 with its tab lit.
        BAppSettings::Get().tabIdxInstProperties = remembered;
        EXPECT_EQ(Open().GetCurrentPage(), 0) << remembered;
        EXPECT_EQ(Tab(3)->getState(), 1) << remembered;
    }
}

TEST_F(InstPropertiesDialogTest, TheInstrumentPageWritesEachValueAloneAndTheTransposeWithItsFlag)
{
    // Set before opening and different from 0, so that an edit of a key which also wrote a default
    // transpose would be noticed.
    program_->transpose = 3;
    Open();
    // Stays usable down to the next Open, which is why its text can be checked again after the key
    // switch was entered.
    auto* keySwitch = Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kKeySwitchId);
    ASSERT_NE(keySwitch, nullptr);
    EXPECT_EQ(keySwitch->shownText(), "???") << "no default key switch";
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kTransposeId)->value().toInt(), 3);
    // The fresh instrument reaches to the top MIDI key, 127; the test has not set this value.
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kHighKeyId)->value().toInt(), 127);

    // The high key goes first and the transpose is checked right after it, before other edits
    // could hide a change to it.
    Enter(InstPropertyPageInst::kHighKeyId, 59);
    EXPECT_EQ(program_->highKey, 59);
    EXPECT_EQ(program_->transpose, 3) << "a key leaves the transpose";
    // The four values all differ, so a field writing to its neighbour's place fails one of the
    // checks below. Each lower bound stays under its upper one: 24 under 59 and 20 under 100.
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
    // A negative number shows that the sign survives the way from the edit to the instrument, and
    // that the low key does not move with the transpose.
    Enter(InstPropertyPageInst::kTransposeId, -12);
    EXPECT_EQ(program_->transpose, -12) << "down as well as up";
    EXPECT_EQ(program_->lowKey, 24);

    // Opened again, the page shows what the instrument holds.
    Open();
    // These numbers now come from a newly built page, so they can stem from nowhere but the
    // instrument.
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kLowKeyId)->value().toInt(), 24);
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageInst::kTransposeId)->value().toInt(), -12);
}

TEST_F(InstPropertiesDialogTest, TheDfdSliderStoresSizesFrom6kBTo240kBAndShowsTheOptionsSizeWhenItRules)
{
    // One slider position with the byte count and the label text that belong to it.
    struct Case {
        float position;
        int32_t size;
        const char* text;
    };
    // The sizes fit 40 steps of 6144 bytes: step n of 0 to 39 gives (n + 1) x 6144. Position 9/39
    // is step 9 and gives 10 x 6144 = 61440; 20/39 gives 21 x 6144 = 129024, which is 126 x 1024.
    for (const Case& c : {Case{0.0f, 6144, "6.00 kB"}, Case{1.0f, 245760, "240.00 kB"},
                          Case{9.0f / 39.0f, 61440, "60.00 kB"}, Case{20.0f / 39.0f, 129024, "126.00 kB"}}) {
        EXPECT_EQ(InstPropertyPageDFD::SizeOfPosition(c.position), c.size) << c.position;
        // The way back may be off by half a step, since sizes come in whole steps while positions
        // are fractions.
        EXPECT_NEAR(InstPropertyPageDFD::PositionOfSize(c.size), c.position, 0.5f / 39.0f) << c.size;
    }

    // Page 1 is the DFD page; setting it before Open saves pressing its tab.
    BAppSettings::Get().tabIdxInstProperties = 1;
    Open();
    auto* slider = Control<OV::VUX::SelectorControl>(InstPropertyPageDFD::kSliderId);
    auto* size = Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kSizeLabelId);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getText(), "60.00 kB") << "the instrument's own 61440 bytes";
    EXPECT_FALSE(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kOverrideLabelId)->isVisible());
    for (const Case& c : {Case{0.0f, 6144, "6.00 kB"}, Case{1.0f, 245760, "240.00 kB"}}) {
        // This call sends the notice itself, so unlike the edits and switches no event is passed
        // to the page by hand. The two ends of the slider must give exactly the smallest and
        // largest size.
        slider->setValueAndNotify(c.position, 0, nullptr);
        EXPECT_EQ(program_->dfdChannelPreloadSize, c.size);
        EXPECT_EQ(size->getText(), c.text);
    }

    // With the override on, the size of the options counts instead of the instrument's own. The
    // page is opened again below so that it is built under the new setting.
    BAppSettings::Get().overrideInstDFD = true;
    // Read rather than set: the test holds for whatever size the options contain.
    const int32_t options = BAppSettings::Get().overrideInstPreloadSize;
    Open();
    EXPECT_FALSE(Control<OV::VUX::SelectorControl>(InstPropertyPageDFD::kSliderId)->isVisible());
    EXPECT_TRUE(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kOverrideLabelId)->isVisible());
    BPoolString shown;
    // Formatted with the pool string's own routine, so the expected text follows the options value
    // instead of being fixed here.
    shown.FormatByteSize(options);
    EXPECT_EQ(Control<OV::VUX::LabelControl>(InstPropertyPageDFD::kSizeLabelId)->getText(), shown.c_str());
}

TEST_F(InstPropertiesDialogTest, TheVoicePageChoosesTheStealingModeAndTheFadeTime)
{
    // Chosen before opening so that the menu has to show a mode read from the instrument;
    // kKillNewest appears as the caption at index 2.
    program_->GetVoiceLimit(0).mode = BVoiceLimit::kKillNewest;
    BAppSettings::Get().tabIdxInstProperties = 5;
    Open();
    auto* menu = Control<ButtonMenuControlWrapper>(InstPropertyPageVoiceHandling::kStealingMenuId);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getText(), "newest");
    // Menu index, stored mode and position in this array are the same number, which the loop uses
    // for all three.
    const char* captions[] = {"any", "oldest", "newest", "highest", "lowest"};
    // Mode 2 was covered by the opening state. The order makes each pass a real change and ends at
    // 1, the value the last check of this test relies on.
    for (int32_t mode : {3, 0, 4, 1}) {
        // Selecting the item is not enough here: the page stores the mode when the notice below
        // arrives, and the caption is compared after that.
        menu->GetPopupMenu().setSelectedIndex(mode);
        dialog_->form().GetPage()->onControlEvent(InstPropertyPageVoiceHandling::kStealingMenuId,
                                                  OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(program_->GetVoiceLimit(0).mode, mode);
        EXPECT_EQ(menu->getText(), captions[mode]);
    }
    // Taken from the instrument, so the test does not depend on which fade time a new one starts
    // with.
    const int32_t fadeBefore = program_->GetVoiceLimit(0).msFadeTime;
    EXPECT_EQ(Control<OV::VUX::ValueEditControl>(InstPropertyPageVoiceHandling::kFadeTimeId)->value().toInt(),
              fadeBefore);
    // Mode and fade time sit in the same voice limit, so writing one must not reset the other.
    Enter(InstPropertyPageVoiceHandling::kFadeTimeId, 250);
    EXPECT_EQ(program_->GetVoiceLimit(0).msFadeTime, 250);
    EXPECT_EQ(program_->GetVoiceLimit(0).mode, 1) << "the fade time leaves the mode";
}

// The time-stretch limits: one edit writes both counts, the other as shown;
// a standard-mode group then keeps kits for its voices plus two spare.
TEST_F(InstPropertiesDialogTest, TheVoicePageSetsBothTimeStretchVoiceLimits)
{
    BTimeStretchPool* pool = program_->GetTimeStretchResources();
    ASSERT_NE(pool, nullptr);
    // The group's mode and channel count are set up front because they decide how many kits the
    // pool makes. With one channel, a limit of 3 voices leads to the 5 checked below.
    program_->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    program_->GetGroup(0)->sampleChannelCount = 1;
    BAppSettings::Get().tabIdxInstProperties = 5;
    Open();
    // Looks the edit up afresh each time, so it still works after the second Open. It does not
    // test for null, which is why the next line asserts on one of the edits.
    const auto shown = [&](int32_t id) { return Control<OV::VUX::ValueEditControl>(id)->value().toInt(); };
    ASSERT_NE(Control<OV::VUX::ValueEditControl>(InstPropertyPageVoiceHandling::kHqStretchVoicesId), nullptr);
    EXPECT_EQ(shown(InstPropertyPageVoiceHandling::kStandardStretchVoicesId),
              pool->GetVoiceCount(BTimeStretchPool::kEfficientKind));
    EXPECT_EQ(shown(InstPropertyPageVoiceHandling::kHqStretchVoicesId), pool->GetVoiceCount(BTimeStretchPool::kProKind));
    // Remembered because an edit of the standard limit writes both counts: the HQ count must come
    // out as it was shown, not as zero or a default.
    const int32_t hq = shown(InstPropertyPageVoiceHandling::kHqStretchVoicesId);
    Enter(InstPropertyPageVoiceHandling::kStandardStretchVoicesId, 3);
    EXPECT_EQ(pool->GetVoiceCount(BTimeStretchPool::kEfficientKind), 3);
    EXPECT_EQ(pool->GetVoiceCount(BTimeStretchPool::kProKind), hq);
    // The return value is the number of kits that exist afterwards: 3 for the voices plus 2 spare.
    EXPECT_EQ(pool->SetInstanceCount(BTimeStretchPool::kEfficientKind, 3), 5) << "3 voices and 2 spare made";
    // Zero is a valid limit and must be stored as such; the standard count of 3 has to survive
    // this edit in turn.
    Enter(InstPropertyPageVoiceHandling::kHqStretchVoicesId, 0);
    EXPECT_EQ(pool->GetVoiceCount(BTimeStretchPool::kEfficientKind), 3);
    EXPECT_EQ(pool->GetVoiceCount(BTimeStretchPool::kProKind), 0);
    // Opened again, the page shows the counts kept.
    Open();
    EXPECT_EQ(shown(InstPropertyPageVoiceHandling::kStandardStretchVoicesId), 3);
    EXPECT_EQ(shown(InstPropertyPageVoiceHandling::kHqStretchVoicesId), 0);
}

TEST_F(InstPropertiesDialogTest, TheDfdPagesBoxSwitchesBackgroundLoadingAlsoUnderTheOptionsSize)
{
    // The override replaces the preload size and hides its slider, but it must not take the
    // background loading box with it.
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden);
        BAppSettings::Get().overrideInstDFD = overridden;
        // Set again in each pass, because the pass before left it at 0 and the box would otherwise
        // start switched off.
        program_->autoLoadMode = 1;
        BAppSettings::Get().tabIdxInstProperties = 1;
        Open();
        auto* box = Control<OV::VUX::SwitchControl>(InstPropertyPageDFD::kBackgroundLoadingId);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->getState(), 1);
        box->setState(0);
        dialog_->form().GetPage()->onControlEvent(InstPropertyPageDFD::kBackgroundLoadingId,
                                                  OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(program_->autoLoadMode, 0);
        // A new page must show the box off, which proves it reads autoLoadMode and did not merely
        // keep its own state.
        Open();
        EXPECT_EQ(Control<OV::VUX::SwitchControl>(InstPropertyPageDFD::kBackgroundLoadingId)->getState(), 0);
    }
}

// Starts from values that differ from one another, then changes each control and looks at the
// field behind it.
TEST_F(InstPropertiesDialogTest, TheControllerPageSetsThePedalModeTheVolumeRangeAndWhichControllersCount)
{
    program_->cc64Mode = 3;
    program_->cc7MaxVolume = -6;
    // The two flags start opposite and are later swapped, so switches wired to each other's field
    // could not pass.
    program_->useStdCC_7_10 = 0;
    program_->useStdCC_120_123 = 1;
    BAppSettings::Get().tabIdxInstProperties = 2;
    Open();
    EXPECT_NE(dynamic_cast<InstPropertyPageController*>(dialog_->form().GetPage()), nullptr);
    auto* pedal = Control<ButtonMenuControlWrapper>(InstPropertyPageController::kSustainMenuId);
    auto* range = Control<ButtonMenuControlWrapper>(InstPropertyPageController::kVolumeRangeMenuId);
    auto* volumePan = Control<OV::VUX::SwitchControl>(InstPropertyPageController::kVolumePanId);
    auto* notesOff = Control<OV::VUX::SwitchControl>(InstPropertyPageController::kAllNotesOffId);
    ASSERT_TRUE(pedal != nullptr && range != nullptr && volumePan != nullptr && notesOff != nullptr);
    EXPECT_EQ(pedal->getText(), "CC only");
    // A cc7MaxVolume of -6 is the upper end of the range shown; the lower end is written as minus
    // infinity.
    EXPECT_EQ(range->getText(), "-oo .. -6 dB");
    EXPECT_EQ(volumePan->getState(), 0);
    EXPECT_EQ(notesOff->getState(), 1);

    // Items by position: mode 2 has none, so the third item is mode 3.
    struct Choice {
        // The menu position and the stored value are kept apart because they differ. The volume
        // loop below reuses the struct with decibels in the mode field.
        int32_t index;
        int32_t mode;
        const char* shown;
    };
    // Position 2 stores 3, so a page that wrote the bare index would leave 2 here. Starting from
    // 3, each choice is a change.
    for (const Choice& c : {Choice{1, 1, "Pedal w/o CC"}, Choice{0, 0, "Pedal + CC"}, Choice{2, 3, "CC only"}}) {
        pedal->GetPopupMenu().setSelectedIndex(c.index);
        dialog_->form().GetPage()->onControlEvent(InstPropertyPageController::kSustainMenuId,
                                                  OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(program_->cc64Mode, c.mode);
        EXPECT_EQ(pedal->getText(), c.shown);
    }
    // The items lie 6 dB apart around 0: position i stands for (i - 2) x 6, so 0 gives -12, 2
    // gives 0 and 4 gives 12.
    for (const Choice& c : {Choice{0, -12, "-oo .. -12 dB"}, Choice{4, 12, "-oo .. 12 dB"}, Choice{2, 0, "-oo .. 0 dB"}}) {
        range->GetPopupMenu().setSelectedIndex(c.index);
        dialog_->form().GetPage()->onControlEvent(InstPropertyPageController::kVolumeRangeMenuId,
                                                  OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(program_->cc7MaxVolume, c.mode);
        EXPECT_EQ(range->getText(), c.shown);
    }
    // Each switch gets its own notice under its own id, since the page learns from the id which
    // field to write.
    volumePan->setState(1);
    dialog_->form().GetPage()->onControlEvent(InstPropertyPageController::kVolumePanId,
                                              OV::VUX::ControlNotice::kValueChanged, nullptr);
    notesOff->setState(0);
    dialog_->form().GetPage()->onControlEvent(InstPropertyPageController::kAllNotesOffId,
                                              OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(program_->useStdCC_7_10, 1);
    EXPECT_EQ(program_->useStdCC_120_123, 0);

    // Opened again, the page shows what the instrument now holds.
    Open();
    // The range loop ended on position 2, so 0 dB is what the instrument holds now.
    EXPECT_EQ(Control<ButtonMenuControlWrapper>(InstPropertyPageController::kVolumeRangeMenuId)->getText(),
              "-oo .. 0 dB");
    EXPECT_EQ(Control<OV::VUX::SwitchControl>(InstPropertyPageController::kVolumePanId)->getState(), 1);
    EXPECT_EQ(Control<OV::VUX::SwitchControl>(InstPropertyPageController::kAllNotesOffId)->getState(), 0);
}

// Follows the snapshot page from an instrument outside a library with no user folder yet, through
// refusing and accepting that folder, to developer mode.
TEST_F(InstPropertiesDialogTest, TheSnapshotPageShowsTheFoldersMakesTheUserOneOnYesAndSwitchesTheFactoryList)
{
    FolderTestEnvironment home;
    // Collects the questions in order, so both their number and their wording can be checked.
    std::vector<std::string> asked;
    int32_t answer = OV::GP::kButtonNo;
    // Replaces the message box that would otherwise wait for a user. The handler refers to asked
    // and answer in this function, so changing answer changes the next reply, and the handler has
    // to be removed before the function ends.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        asked.emplace_back(text);
        return answer;
    });
    // The fixture does not keep this setting, so the test puts it aside and restores it at the
    // end.
    const bool savedDeveloper = BAppSettings::Get().SnapshotDeveloperMode;
    BAppSettings::Get().SnapshotDeveloperMode = false;
    program_->factorySnapshots = 1;
    BAppSettings::Get().tabIdxInstProperties = 4;
    Open();
    auto* page = dynamic_cast<InstPropertyPageSnapshot*>(dialog_->form().GetPage());
    ASSERT_NE(page, nullptr);
    // Fetches the label by id on each call and so can also be used after the page is opened again.
    auto text = [&](int32_t id) { return Control<OV::VUX::LabelControl>(id)->getText(); };
    // Outside a library: the user folder under the product's name, no factory folder, no Reset.
    const std::filesystem::path user = program_->GetSnapshot().GetUserFolder().ToFileSystemPath();
    EXPECT_NE(user.string().find("Tessaro"), std::string::npos) << user;
    // A path may be spread over two labels. Joined in this order they must give the whole folder
    // text, with nothing lost or added at the break.
    EXPECT_EQ(text(11) + text(8), program_->GetSnapshot().GetUserFolder().ToString());
    EXPECT_EQ(text(9), "No factory snapshots available for unencoded instruments.");
    EXPECT_EQ(text(12), "");
    EXPECT_FALSE(Control<OV::VUX::SwitchControl>(InstPropertyPageSnapshot::kResetId)->isVisible());
    auto* factory = Control<OV::VUX::SwitchControl>(InstPropertyPageSnapshot::kShowFactoryId);
    // The switch reflects factorySnapshots = 1, although this instrument has no factory folder to
    // show.
    EXPECT_EQ(factory->getState(), 1);
    factory->setState(0);
    page->onControlEvent(InstPropertyPageSnapshot::kShowFactoryId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(program_->factorySnapshots, 0);

    // Show: the missing folder is made only on Yes.
    ASSERT_FALSE(std::filesystem::exists(user));
    // The first press is answered with No, so it must ask once and leave the disk alone.
    page->onControlEvent(InstPropertyPageSnapshot::kShowUserFolderId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "There are no User snapshots saved yet. Do you want to create a path?");
    EXPECT_FALSE(std::filesystem::exists(user)) << "No keeps the disk as it was";
    // The handler reads this variable when it is called, so the next question gets Yes without a
    // new handler.
    answer = OV::GP::kButtonYes;
    page->onControlEvent(InstPropertyPageSnapshot::kShowUserFolderId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(asked.size(), 2u);
    // The question comes again after a No; Yes then makes the folder.
    EXPECT_TRUE(std::filesystem::is_directory(user));

    // In developer mode the missing factory folder is named as missing.
    BAppSettings::Get().SnapshotDeveloperMode = true;
    // From here page and factory belong to a destroyed dialog, so the switch is looked up again
    // below.
    Open();
    EXPECT_EQ(text(9), "No factory snapshots available.");
    // Off because the press earlier stored 0 in the instrument, and a new page reads it from
    // there.
    EXPECT_EQ(Control<OV::VUX::SwitchControl>(InstPropertyPageSnapshot::kShowFactoryId)->getState(), 0);
    BAppSettings::Get().SnapshotDeveloperMode = savedDeveloper;
    // The handler's captured locals end with this function, so it must not stay installed.
    OV::GP::setMessageBoxHandler({});
}

// Covers the texts first, then the three categories. Author and link have length limits, and the
// edit has to show the shortened text just as it is stored.
TEST_F(InstPropertiesDialogTest, TheInfosPageStoresTheTextsCutOnCharactersClearsEmptiedOnesAndKeepsTheCategories)
{
    program_->instrumentCredits = "Felt piano";
    program_->instrumentAuthor = "Someone";
    // The first and third categories get values while the second stays as the new instrument has
    // it, which shows as "Other".
    program_->instrumentZur1 = 1;
    program_->instrumentZur3 = 17;
    // Typing an author also changes the default for new instruments, a setting the fixture does
    // not restore.
    const std::string savedAuthor = BAppSettings::Get().defInstAuthor;
    BAppSettings::Get().tabIdxInstProperties = 3;
    Open();
    InstPropertyPage* page = dialog_->form().GetPage();
    ASSERT_NE(dynamic_cast<InstPropertyPageInfo*>(page), nullptr);
    auto* description = Control<OV::VUX::TextEditControl>(InstPropertyPageInfo::kDescriptionId);
    auto* author = Control<OV::VUX::TextEditControl>(InstPropertyPageInfo::kAuthorId);
    auto* link = Control<OV::VUX::TextEditControl>(InstPropertyPageInfo::kWebLinkId);
    ASSERT_TRUE(description != nullptr && author != nullptr && link != nullptr);
    EXPECT_EQ(description->getText(), "Felt piano");
    EXPECT_EQ(author->getText(), "Someone");
    EXPECT_TRUE(description->multiLine());
    const char* shown[3] = {"Piano", "Other", "Soft"};
    for (int32_t position = 0; position < 3; ++position)
        EXPECT_EQ(Control<ButtonMenuControlWrapper>(InstPropertyPageInfo::kCategoryMenuIds[position])->getText(),
                  shown[position]);

    // The user types: each change is stored at once.
    auto type = [&](OV::VUX::TextEditControl* edit, int32_t id, const std::string& text) {
        // The text is placed first because the page reads it from the edit when told. Text edits
        // report kTextChanged, not the kValueChanged used by switches and menus.
        edit->setText(text);
        page->onControlEvent(id, OV::VUX::TextEditControl::kTextChanged, nullptr);
    };
    type(description, InstPropertyPageInfo::kDescriptionId, "Felt piano\nrecorded close");
    EXPECT_EQ(program_->instrumentCredits, "Felt piano\nrecorded close");
    // Ten characters go in and the first eight remain, in the instrument, in the edit and in the
    // settings alike.
    type(author, InstPropertyPageInfo::kAuthorId, "Anna Maria");
    EXPECT_EQ(program_->instrumentAuthor, "Anna Mar") << "eight characters";
    EXPECT_EQ(author->getText(), "Anna Mar");
    EXPECT_EQ(BAppSettings::Get().defInstAuthor, "Anna Mar") << "the author of new instruments too";
    // 20 characters and 100 more make 120, well past the limit of 85.
    const std::string longLink = "https://example.org/" + std::string(100, 'x');
    type(link, InstPropertyPageInfo::kWebLinkId, longLink);
    EXPECT_EQ(program_->instrumentURL, longLink.substr(0, 85));
    EXPECT_EQ(link->getText(), longLink.substr(0, 85)) << "the field shows what was stored";
    // A character across either limit is left out whole.
    const std::string accented = "https://example.org/" + std::string(64, 'a') + "\xC3\xA9";
    type(link, InstPropertyPageInfo::kWebLinkId, accented);
    EXPECT_EQ(program_->instrumentURL, accented.substr(0, 84));
    EXPECT_EQ(link->getText(), accented.substr(0, 84));
    // The same at the shorter limit: 7 bytes and a two-byte letter make 9, and byte 8 falls inside
    // the letter, so 7 remain.
    type(author, InstPropertyPageInfo::kAuthorId, "Ferdina\xC3\xA9");
    EXPECT_EQ(program_->instrumentAuthor, "Ferdina");
    EXPECT_EQ(author->getText(), "Ferdina");
    // Emptied fields clear the stored texts; new instruments keep the last author named.
    type(description, InstPropertyPageInfo::kDescriptionId, "");
    // An empty author clears the instrument's field but is not passed on as the default, which
    // stays at the last name typed.
    type(author, InstPropertyPageInfo::kAuthorId, "");
    type(link, InstPropertyPageInfo::kWebLinkId, "");
    EXPECT_EQ(program_->instrumentCredits, "");
    EXPECT_EQ(program_->instrumentAuthor, "");
    EXPECT_EQ(program_->instrumentURL, "");
    EXPECT_EQ(BAppSettings::Get().defInstAuthor, "Ferdina");

    // A category changes only its own value.
    auto* second = Control<ButtonMenuControlWrapper>(InstPropertyPageInfo::kCategoryMenuIds[1]);
    // The neighbours hold 1 and 17, so a write to the wrong category would change one of them or
    // leave the second without 11.
    second->GetPopupMenu().setSelectedIndex(11);
    page->onControlEvent(InstPropertyPageInfo::kCategoryMenuIds[1], OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(program_->instrumentZur1, 1);
    EXPECT_EQ(program_->instrumentZur2, 11);
    EXPECT_EQ(program_->instrumentZur3, 17);
    EXPECT_EQ(second->getText(), "Surround");
    BAppSettings::Get().defInstAuthor = savedAuthor;
}

// The icon strip lights the instrument's icon and brings one far to the right
// into view; a click makes the clicked icon the instrument's, and an icon
// outside the set lights none.
TEST_F(InstPropertiesDialogTest, TheInfosPagesIconStripShowsAndSetsTheInstrumentsIcon)
{
    BAppSettings::Get().tabIdxInstProperties = 3;
    // Goes through the form each time, since Open replaces the strip along with its page. It gives
    // null when the infos page is not the one shown.
    auto strip = [&] {
        auto* info = dynamic_cast<InstPropertyPageInfo*>(dialog_->form().GetPage());
        return info != nullptr ? info->GetIconStrip() : nullptr;
    };
    // Collects all lit icons instead of testing the expected one, so a second icon left lit is
    // caught as well.
    auto lit = [&] {
        std::vector<int32_t> on;
        for (int32_t icon = 0; icon < ZurIconListSubForm::kIconCount; ++icon) {
            auto* button = dynamic_cast<OV::VUX::SwitchControl*>(strip()->findControl(ZurIconListSubForm::IconSwitchId(icon)));
            EXPECT_NE(button, nullptr) << icon;
            if (button != nullptr && button->getState() != 0) on.push_back(icon);
        }
        return on;
    };
    struct Case {
        // An instrument's icon with the icons that must be lit for it and whether the strip has to
        // be scrolled; an empty list means none.
        int32_t icon;
        std::vector<int32_t> lit;
        bool scrolled;
    };
    // Icon 3 fits without scrolling, 26 and 28 lie far to the right, and 29 and -1 are just past
    // either end of the set.
    const Case cases[] = {{3, {3}, false}, {28, {28}, true}, {26, {26}, true}, {29, {}, false}, {-1, {}, false}};
    for (const Case& c : cases) {
        program_->zurIconIdx = c.icon;
        Open();
        ASSERT_NE(strip(), nullptr);
        EXPECT_EQ(lit(), c.lit) << c.icon;
        // Refers into the current strip, so it is good for this pass alone; the next Open destroys
        // what it points to.
        const OV::GP::Rect& view = strip()->getViewRect();
        EXPECT_EQ(view.width(), 412) << "as wide as its host";
        EXPECT_EQ(strip()->ContentWidth(), 1159) << "up to the last icon's frame";
        // The offset is added to a position in the content to get one in the view, so scrolling to
        // the right makes it negative. With 1159 of content in 412 of view, -747 brings the right
        // end into sight.
        const int32_t offset = strip()->getScrollOffset().x;
        EXPECT_EQ(offset != 0, c.scrolled) << c.icon;
        // Without a lit icon there is no button to look for, and IconSwitchId would be asked about
        // an icon outside the set.
        if (!c.lit.empty()) {
            const OV::GP::Rect& button = strip()->findControl(ZurIconListSubForm::IconSwitchId(c.icon))->getRect();
            // Both edges are tested, so an icon cut off at one side does not count as in view.
            EXPECT_GE(button.left + offset, 0) << c.icon;
            EXPECT_LE(button.right + offset, view.width()) << c.icon << " is in view";
        }
    }

    // The user clicks icon 5, then the last one (id 57).
    program_->zurIconIdx = 3;
    Open();
    // Taken after opening, so the count covers just the two clicks.
    const int32_t before = program_->changeCounter;
    for (const int32_t icon : {5, 28}) {
        const int32_t id = ZurIconListSubForm::IconSwitchId(icon);
        // The event goes to the strip, not to the page; true means that it took the click as its
        // own.
        EXPECT_TRUE(strip()->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr));
        EXPECT_EQ(program_->zurIconIdx, icon);
        // The icon lit before must have gone out, since the list has to hold the clicked one
        // alone.
        EXPECT_EQ(lit(), std::vector<int32_t>{icon});
    }
    EXPECT_EQ(ZurIconListSubForm::IconSwitchId(28), 57);
    EXPECT_EQ(program_->changeCounter, before + 2) << "each choice counts as a change";
}

// A picture of two halves, red at the left and blue at the right.
testing_support::PngImage TwoHalves(int width, int height)
{
    // Pixels are appended row by row from the top left, with alpha in the highest byte, then red,
    // green and blue. For an odd width the middle column would be blue, as width / 2 rounds down.
    testing_support::PngImage picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return picture;
}

// An instrument of an installed library gets the library's page on the
// infos tab: the library's name, the instrument's folder, the library's
// texts (an ANSI copyright, a UTF-16 description) and its picture one scaled
// into the label; the instrument's own texts and pictures come first, an own
// picture that does not load is told. Without a library the plain infos page.
TEST_F(InstPropertiesDialogTest, AnInstrumentOfALibraryShowsTheLibrarysNameTextsAndPictures)
{
    FolderTestEnvironment folders;
    // The library's folder lies inside the test's own folder, and its directories are made first
    // so that the pictures can be written into them.
    const std::filesystem::path content = folder_.path() / "Test Keys";
    std::filesystem::create_directories(content / "Info" / "pictures");
    folder_.write("Test Keys/Info/LibCopyright.txt", std::string("\xA9 2026 Keys"));
    // FF FE marks UTF-16 with the low byte first. The literal is split because F would otherwise
    // be read as one more hex digit of the escape. The length is given since the text contains
    // zero bytes: 2 for the mark and 4 x 2 for the letters make 10.
    folder_.write("Test Keys/Info/LibDescription.txt", std::string("\xFF\xFE" "F\0e\0l\0t\0", 10));
    ASSERT_TRUE(testing_support::writePng((content / "Info" / "pictures" / "AboutIconLibrary.png").string(),
                                          TwoHalves(240, 160)));
    ASSERT_TRUE(testing_support::writePng((folder_.path() / "own.png").string(), TwoHalves(200, 100)));
    ASSERT_TRUE(AddUserLibrary(0x140, "Test Keys", "Test Keys", BPath::FromFileSystemPath(content, true)));
    // The id ties the instrument to the library just added; the source file supplies the folder
    // that the page shows.
    program_->libraryID = 0x140;
    program_->sourceFile = PathOf("keys.qzi");
    BAppSettings::Get().tabIdxInstProperties = 3;

    const auto text = [&](int32_t id) {
        // The texts sit partly in edits and partly in labels, so both kinds are tried. A missing
        // control gives "-", which fails the comparison instead of crashing.
        if (auto* edit = Control<OV::VUX::TextEditControl>(id)) return edit->getText();
        auto* label = Control<OV::VUX::LabelControl>(id);
        return label != nullptr ? label->getText() : std::string("-");
    };
    const auto picture = [&](int32_t id) { return Control<OV::VUX::LabelControl>(id)->getPicture(); };
    Open();
    ASSERT_NE(dynamic_cast<InstPropertyPageLibraryInfo*>(dialog_->form().GetPage()), nullptr);
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kLibraryNameId), "Test Keys");
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kFolderId), PathOf("keys.qzi").GetFolder().ToString());
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kCopyrightId), "\xC2\xA9 2026 Keys");
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kDescriptionId), "Felt");
    EXPECT_TRUE(Control<OV::VUX::TextEditControl>(InstPropertyPageLibraryInfo::kDescriptionId)->multiLine());
    EXPECT_FALSE(Control<OV::VUX::SwitchControl>(InstPropertyPageLibraryInfo::kShowReadmeId)->isVisible());
    const OV::UIA::Picture* one = picture(InstPropertyPageLibraryInfo::kPictureOneId);
    ASSERT_NE(one, nullptr);
    // The library's picture of 240 x 160 is halved on both sides to the label's 120 x 80.
    EXPECT_EQ(one->width(), 120);
    EXPECT_EQ(one->height(), 80);
    // Row 40, column 30, thus index 4830, lies in the middle of the left half; column 90 lies in
    // the right one. The mask drops alpha, so just the colour is compared.
    EXPECT_EQ(one->pixels()[40 * 120 + 30] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(one->pixels()[40 * 120 + 90] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(picture(InstPropertyPageLibraryInfo::kPictureTwoId), nullptr) << "the library has none";

    // The instrument's own: its texts, a picture beside its file, one that is missing.
    auto& own = program_->scriptInstrumentTexts;
    own[ScriptHost::kLibraryCopyright] = "Own copyright";
    own[ScriptHost::kLibraryPictureOne] = "missing.png";
    own[ScriptHost::kLibraryPictureTwo] = "own.png";
    Open();
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kCopyrightId), "Own copyright");
    // No description of its own was set, so the library's text still stands: the choice is made
    // text by text.
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kDescriptionId), "Felt");
    // missing.png does not exist beside the instrument, and the page reports that through the
    // engine's status text while it opens.
    EXPECT_EQ(engine_->SlotOperations().Status().GetStatusText(), "Library Picture One not found or not loadable");
    const OV::UIA::Picture* two = picture(InstPropertyPageLibraryInfo::kPictureTwoId);
    ASSERT_NE(two, nullptr);
    // 200 x 100 becomes 120 x 80: width and height are fitted separately, so the proportions of
    // the source are not kept.
    EXPECT_EQ(two->width(), 120) << "narrowed";
    EXPECT_EQ(two->height(), 80) << "lowered";
    EXPECT_EQ(Control<OV::VUX::LabelControl>(InstPropertyPageLibraryInfo::kPictureTwoId)->getRect().width(), 120);

    // Texts of its own make an instrument without a library one of this page too.
    program_->libraryID = 0;
    Open();
    ASSERT_NE(dynamic_cast<InstPropertyPageLibraryInfo*>(dialog_->form().GetPage()), nullptr);
    // The page is chosen because of the texts still set, but with library id 0 there is no name to
    // give, so a fixed text takes its place.
    EXPECT_EQ(text(InstPropertyPageLibraryInfo::kLibraryNameId), InstPropertyPageLibraryInfo::kNoLibraryText);
    // Empties the instrument's texts through the reference. Together with the cleared source file
    // and the id of 0, nothing is left that asks for the library page.
    own = {};
    program_->sourceFile = BPath();
    // The map's empty library, there after every refresh, is no library.
    RefreshLibraryRegistry(true);
    Open();
    EXPECT_NE(dynamic_cast<InstPropertyPageInfo*>(dialog_->form().GetPage()), nullptr);
    // Takes the library added by this test out of the registry again.
    ClearLibraryRegistry();
}

// The instrument page's file rows: each file dialog is answered with the
// next path typed (empty: Cancel), each question with the next answer; the
// page's buttons are pressed as a click on them tells the page.
class InstPageFilesTest : public InstPropertiesDialogTest {
protected:
    // The two hooks are installed after the base is ready, as they stand in for the user whenever
    // a button opens a file dialog or a message box.
    void SetUp() override
    {
        InstPropertiesDialogTest::SetUp();
        // Runs in place of the loop that would wait on the dialog. It notes what the dialog shows,
        // enters the next path and finishes it before returning, so the caller goes on as if the
        // user had answered.
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition&) {
            CustomFileDialog* dialog = CustomFileDialog::Showing();
            ASSERT_NE(dialog, nullptr);
            ASSERT_FALSE(typed_.empty()) << "a dialog no test case expected";
            // Recorded before the answer, so a cancelled dialog is counted too.
            kinds_.push_back(dialog->GetKind());
            if (auto* folder = dynamic_cast<OV::VUX::LabelControl*>(
                    dialog->form().findControl(CustomFileDialog::kFolderLabelId)))
                startFolders_.push_back(folder->getText());
            // Copied before the entry is removed, since a reference to the front would be left
            // dangling.
            const std::string typed = typed_.front();
            typed_.pop_front();
            if (typed.empty()) return dialog->finish(false);
            dialog->pathEdit()->setText(typed);
            dialog->finish(true);
        });
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t buttons, int32_t, int32_t, const char*) {
            // Messages that are not a Yes/No question are kept as reports and answered with OK, so
            // they use up none of the prepared answers.
            if (buttons != OV::GP::kButtonsYesNo) {
                reports_.emplace_back(text);
                return int32_t(OV::GP::kButtonOK);
            }
            asked_.emplace_back(text);
            // A question without a prepared answer gets No, and it still appears in asked_, where
            // a comparison will find it.
            if (answers_.empty()) return int32_t(OV::GP::kButtonNo);
            const int32_t answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        // Both hooks captured this fixture, so they are removed before the base takes it apart.
        OV::GP::setMessageBoxHandler({});
        OV::UIA::setNestedLoopRunner({});
        InstPropertiesDialogTest::TearDown();
    }
    void Click(int32_t id)
    {
        auto* button = Control<OV::VUX::SwitchControl>(id);
        ASSERT_NE(button, nullptr) << id;
        // The event is handed straight to the page and would get through even for a hidden or
        // disabled button, which a user could not press. Hence this check first.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        EXPECT_TRUE(dialog_->form().GetPage()->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr));
    }
    std::string Shown(int32_t id) { return Control<OV::VUX::TextEditControl>(id)->getText(); }
    std::string Typed(const char* relative) const { return (folder_.path() / relative).string(); }
    // Converts through BPath so that the expected text is written the same way as the folder label
    // and the stored resource folders.
    static std::string FolderText(const std::filesystem::path& folder)
    {
        return BPath::FromFileSystemPath(folder, true).ToString();
    }
    void Write(const char* relative, const std::string& content)
    {
        // Makes the missing parent folders first, as opening a file for writing does not create
        // them.
        std::filesystem::create_directories((folder_.path() / relative).parent_path());
        std::ofstream(folder_.path() / relative, std::ios::binary) << content;
    }
    static std::string Content(const std::filesystem::path& file)
    {
        // A file that cannot be opened reads as an empty text; callers that need it to exist check
        // that separately.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Taken from the front, one entry for each file dialog that appears.
    std::deque<std::string> typed_;
    std::deque<int32_t> answers_;
    std::vector<int32_t> kinds_;
    // The folder each dialog showed when it appeared, in the order of kinds_.
    std::vector<std::string> startFolders_;
    std::vector<std::string> asked_;
    std::vector<std::string> reports_;
};

TEST_F(InstPageFilesTest, TheWallpaperIsChosenFromItsFolderKeptOnCancelAndCleared)
{
    std::filesystem::create_directories(folder_.path() / "Pictures");
    ASSERT_TRUE(testing_support::writePng(Typed("Pictures/wood.png"), TwoHalves(8, 4)));
    Open();
    EXPECT_EQ(Shown(InstPropertyPageInst::kWallpaperTextId), "<none>");

    // The first press picks the picture and the second is cancelled by the empty entry.
    typed_ = {Typed("Pictures/wood.png"), ""};
    Click(InstPropertyPageInst::kChooseWallpaperId);
    EXPECT_EQ(program_->wallpaperFile.ToFileSystemPath(), folder_.path() / "Pictures" / "wood.png");
    // The choice reaches two fields, the file the instrument keeps and the one shown; clearing
    // must later empty both.
    EXPECT_EQ(program_->wallpaperShown.ToFileSystemPath(), folder_.path() / "Pictures" / "wood.png")
        << "the performance view shows it";
    EXPECT_EQ(Shown(InstPropertyPageInst::kWallpaperTextId), "wood.png");
    // Next time the dialog opens in the picture's folder; Cancel keeps it.
    Click(InstPropertyPageInst::kChooseWallpaperId);
    EXPECT_EQ(kinds_, (std::vector<int32_t>{CustomFileDialog::kKindLocatePictureFile, CustomFileDialog::kKindLocatePictureFile}));
    ASSERT_EQ(startFolders_.size(), 2u);
    // Just the second dialog is compared, as it is the first one that can know the picture's
    // folder.
    EXPECT_EQ(startFolders_[1], FolderText(folder_.path() / "Pictures"));
    EXPECT_EQ(Shown(InstPropertyPageInst::kWallpaperTextId), "wood.png");
    EXPECT_FALSE(program_->wallpaperFile.IsEmpty());

    const int32_t changes = program_->changeCounter;
    Click(InstPropertyPageInst::kClearWallpaperId);
    EXPECT_TRUE(program_->wallpaperFile.IsEmpty());
    EXPECT_TRUE(program_->wallpaperShown.IsEmpty());
    // Two paths are emptied, yet clearing counts as a single change.
    EXPECT_EQ(program_->changeCounter, changes + 1);
    EXPECT_EQ(Shown(InstPropertyPageInst::kWallpaperTextId), "<none>");
    Open();
    EXPECT_EQ(Shown(InstPropertyPageInst::kWallpaperTextId), "<none>");
}

TEST_F(InstPageFilesTest, AChosenContainerIsTheInstrumentsAndItsResourcesFolderIsNamedAndSearched)
{
    // An empty file is enough here, since choosing a container stores its path and does not need
    // readable content.
    Write("Keys/keys.qzr", "");
    Open();
    EXPECT_EQ(Shown(InstPropertyPageInst::kContainerTextId), "<none>");
    // Reset so that the 1 checked after the click can come from the choice alone.
    program_->modified = 0;
    typed_ = {Typed("Keys/keys.qzr")};
    Click(InstPropertyPageInst::kChooseContainerId);
    EXPECT_EQ(kinds_.back(), CustomFileDialog::kKindLocateResourceContainer);
    EXPECT_EQ(program_->sourceFile.ToFileSystemPath(), folder_.path() / "Keys" / "keys.qzr");
    EXPECT_EQ(program_->modified, 1);
    EXPECT_EQ(Shown(InstPropertyPageInst::kContainerTextId), "keys.qzr");

    // A "Resources" folder made beside it is noted, and searched, when the page shows it again.
    std::filesystem::create_directories(folder_.path() / "Keys" / "Resources");
    // The folder was made after the container had been chosen, so the page has to notice it while
    // opening.
    Open();
    EXPECT_EQ(Shown(InstPropertyPageInst::kContainerTextId), "keys.qzr  (read from the \"Resources\" folder)");
    ASSERT_EQ(program_->resourceFolders.size(), 1u);
    EXPECT_EQ(program_->resourceFolders[0].ToString(), FolderText(folder_.path() / "Keys" / "Resources"));
    // The dialog opens in the container's folder; Cancel keeps it.
    typed_ = {""};
    Click(InstPropertyPageInst::kChooseContainerId);
    // Start folders are read before the dialog is cancelled, so this one is recorded although
    // nothing was chosen.
    EXPECT_EQ(startFolders_.back(), FolderText(folder_.path() / "Keys"));
    EXPECT_FALSE(program_->sourceFile.IsEmpty());

    program_->modified = 0;
    Click(InstPropertyPageInst::kClearContainerId);
    EXPECT_TRUE(program_->sourceFile.IsEmpty());
    // The resource folder was found through the container and must go with it, or it would still
    // be searched.
    EXPECT_TRUE(program_->resourceFolders.empty());
    EXPECT_EQ(program_->modified, 1);
    EXPECT_EQ(Shown(InstPropertyPageInst::kContainerTextId), "<none>");
}

TEST_F(InstPageFilesTest, CreateAsksWhatItMustMakesTheFoldersAndPacksTheContainer)
{
    // The questions are taken from the page's own constants, so rewording them does not break the
    // comparison.
    const char* noFolders = InstPropertyPageInst::kNoResourceFolderQuestion;
    const char* overwrite = InstPropertyPageInst::kOverwriteQuestion;
    struct Case {
        const char* name;
        const char* typed;        // in its own folder of the same name
        bool resourcesExist;      // with one script in it
        bool containerExists;
        // Used from the front; the order of the replies must match the questions listed in asked.
        std::deque<int32_t> answers;
        std::vector<std::string> asked;
        const char* container;    // the file made and stored; null: nothing
    };
    const int32_t yes = OV::GP::kButtonYes;
    const int32_t no = OV::GP::kButtonNo;
    // The extension is added unless the name already ends in it, in either case of letters, and it
    // never replaces another: pack.txt becomes pack.txt.qzr. The question about folders comes
    // before the one about overwriting, and a No to either ends the work.
    const Case cases[] = {
        {"no extension", "new", false, false, {yes}, {noFolders}, "new.qzr"},
        {"upper case kept", "Keys.QZR", true, false, {}, {}, "Keys.QZR"},
        {"another extension", "pack.txt", true, false, {}, {}, "pack.txt.qzr"},
        {"no folders wanted", "stop", false, false, {no}, {noFolders}, nullptr},
        {"new folders over a container", "old.qzr", false, true, {yes, yes}, {noFolders, overwrite}, "old.qzr"},
        {"container kept", "kept.qzr", true, true, {no}, {overwrite}, nullptr},
        {"container replaced", "again.qzr", true, true, {yes}, {overwrite}, "again.qzr"},
        {"cancelled", "", false, false, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder named after it, so files of earlier cases cannot raise a
        // question in later ones.
        const std::filesystem::path folder = folder_.path() / c.name;
        std::filesystem::create_directories(folder);
        if (c.resourcesExist) Write((std::string(c.name) + "/Resources/scripts/main.txt").c_str(), "on init\nend on\n");
        const std::filesystem::path existing = folder / (c.typed[0] != '\0' ? c.typed : "none");
        if (c.containerExists) Write((std::string(c.name) + "/" + c.typed).c_str(), "before");
        // Earlier cases leave a container and a set flag in the instrument, which would hide a
        // case that stores nothing.
        program_->sourceFile = BPath();
        program_->modified = 0;
        Open();
        // Emptied after opening, so what is collected stems from the click alone.
        asked_.clear();
        reports_.clear();
        answers_ = c.answers;
        typed_ = {c.typed[0] != '\0' ? (folder / c.typed).string() : std::string()};
        Click(InstPropertyPageInst::kCreateContainerId);
        EXPECT_EQ(kinds_.back(), CustomFileDialog::kKindCreateResourceContainer);
        EXPECT_EQ(asked_, c.asked);
        // The dialog did appear, since its entry was used up; a second one would have failed for
        // want of an entry.
        EXPECT_TRUE(typed_.empty());
        if (c.container == nullptr) {
            EXPECT_TRUE(program_->sourceFile.IsEmpty());
            EXPECT_EQ(program_->modified, 0);
            EXPECT_TRUE(reports_.empty());
            // Whatever the reason for stopping, Resources exists afterwards exactly if it existed
            // before.
            EXPECT_EQ(std::filesystem::exists(folder / "Resources"), c.resourcesExist) << "no folders made";
            if (c.containerExists) EXPECT_EQ(Content(existing), "before");
            continue;
        }
        const std::filesystem::path container = folder / c.container;
        EXPECT_EQ(program_->sourceFile.ToFileSystemPath(), container);
        EXPECT_EQ(program_->modified, 1);
        EXPECT_EQ(Shown(InstPropertyPageInst::kContainerTextId),
                  std::string(c.container) + "  (read from the \"Resources\" folder)");
        // The folder structure is made when Resources was missing. Where it was there already,
        // nothing is added to it, so those cases pass by the second condition.
        for (const char* made : InstPropertyPageInst::kResourceStructure)
            EXPECT_TRUE(std::filesystem::is_directory(folder / made) || c.resourcesExist) << made;
        ASSERT_EQ(reports_.size(), 1u) << "what was packed is told";
        if (c.resourcesExist) {
            ASSERT_TRUE(std::filesystem::is_regular_file(container));
            // The old content was "before", so a different one proves that the container was
            // really written anew.
            EXPECT_NE(Content(container), "before");
            EXPECT_NE(reports_[0].find("Packed script files:\t\t1"), std::string::npos) << reports_[0];
        } else {
            // An empty structure packs to nothing readable: no container is written, an old one stays.
            EXPECT_EQ(std::filesystem::exists(container), c.containerExists);
            if (c.containerExists) EXPECT_EQ(Content(container), "before");
            EXPECT_NE(reports_[0].find("no container was written"), std::string::npos) << reports_[0];
        }
    }
}

TEST_F(InstPageFilesTest, AnInstrumentOfALibraryHasNoCreateButton)
{
    // The id alone decides; no library is registered under 0x140 here. Zero means that the
    // instrument belongs to none.
    for (const uint32_t library : {0x140u, 0u}) {
        SCOPED_TRACE(library);
        program_->libraryID = library;
        Open();
        auto* create = Control<OV::VUX::SwitchControl>(InstPropertyPageInst::kCreateContainerId);
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->isVisible(), library == 0);
        EXPECT_EQ(create->isEnabled(), library == 0);
        // Choosing an existing container remains possible in both cases.
        EXPECT_TRUE(Control<OV::VUX::SwitchControl>(InstPropertyPageInst::kChooseContainerId)->isVisible());
    }
}

// SplitPath is called directly on widths given as numbers, so this test needs neither dialog nor
// engine.
TEST(InstPropertyPageSnapshotLines, ALongPathIsSplitAtNineTenthsOfTheCharactersThatFit)
{
    struct Case {
        int32_t textWidth;
        int32_t lineWidth;
        size_t firstLength;
    };
    const std::string path(100, 'a');
    // Fits: one line. Twice as wide: 100 x 1/2 x 0.9 = 45 characters first.
    for (const Case& c : {Case{300, 300, 100}, Case{200, 300, 100}, Case{600, 300, 45}, Case{1000, 300, 27}}) {
        const auto [first, second] = InstPropertyPageSnapshot::SplitPath(path, c.textWidth, c.lineWidth);
        EXPECT_EQ(first.size(), c.firstLength) << c.textWidth;
        // The rest goes to the second part unshortened, and where the path fits, that part is
        // empty.
        EXPECT_EQ(first + second, path);
    }
}

} // namespace inst_properties_dialog_tests
