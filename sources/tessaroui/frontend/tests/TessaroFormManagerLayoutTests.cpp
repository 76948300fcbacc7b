// The main frame's view settings as the registry holds them, the window size
// they give, the rack area's width from the instruments of the page, the
// status bar grip's sizes and the view modes, on a settings store of the
// test's own.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tessaro_frame_layout_test {
namespace {

constexpr const char* kKey = TessaroFormManager::kViewSettingsKey;

class FrameSettingsStore : public testing::Test {
protected:
    void SetUp() override { useStore(folder_.path().string()); }
    void TearDown() override
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
    }
    // The registry is closed before the folders change and its stores are reset afterwards, so
    // that no value of the previous store stays in memory. Tests may call it again midway to begin
    // with an empty store.
    static void useStore(const std::string& base)
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(base + "/user", base + "/machine");
        OV::GP::DETAIL::resetRegistryStores();
    }
    // Must run before the manager under test is constructed, because the settings are read in the
    // constructor. A failing ASSERT leaves only this function, not the test that called it.
    static void store(const char* name, uint32_t value)
    {
        OV::GP::Registry key;
        ASSERT_TRUE(key.open(kKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate |
                                       OV::GP::Registry::KeyCurrentUser));
        ASSERT_TRUE(key.writeDWord(name, value));
    }
    // Opens the key without the flag that creates it, so looking leaves the store as it was. A
    // missing key and a missing value both give nothing, which differs from a stored 0.
    static std::optional<uint32_t> stored(const char* name)
    {
        OV::GP::Registry key;
        uint32_t value = 0;
        if (!key.open(kKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) || !key.readDWord(name, value))
            return std::nullopt;
        return value;
    }

    testing_support::TempFolder folder_;
};

TEST_F(FrameSettingsStore, TheStoredBrowserWidthIsKeptWithin326And549)
{
    // Each limit is tested on both sides and exactly. 0xFFFFFFFF must give 549: taken as a signed
    // number it would be -1 and end at 326, so the value has to be limited while still unsigned.
    const struct {
        std::optional<uint32_t> stored;
        int32_t read;
    } cases[] = {{1000, 549}, {100, 326}, {std::nullopt, 326}, {549, 549}, {550, 549}, {325, 326}, {400, 400},
                 {0xFFFFFFFF, 549}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        // A folder for each case, named after its value; in a shared store the missing case would
        // find the width of the case before it.
        useStore(folder_.file(c.stored ? std::to_string(*c.stored) : "missing"));
        if (c.stored) store("browserWidth", *c.stored);
        TessaroFormManager manager;
        EXPECT_EQ(manager.GetBrowserWidth(), c.read);
    }
}

TEST_F(FrameSettingsStore, FlagsThatExistOverrideTheDefaultsAndTheOthersKeepThem)
{
    // Any value but 0 counts as shown, so 7 is read as 1. Settings that are not stored here show
    // the defaults: the info bar on, the master, keyboard and quick-load panels off.
    store("outputsVisible", 7);
    store("insertsVisible", 0);
    store("showBrowser", 0);
    store("totalGUIHeight", 2000);
    TessaroFormManager manager;
    EXPECT_EQ(manager.outputsVisible, 1);
    EXPECT_EQ(manager.insertsVisible, 0);
    EXPECT_EQ(manager.masterVisible, 0);
    EXPECT_EQ(manager.keyboardVisible, 0);
    EXPECT_EQ(manager.quickloadVisible, 0);
    EXPECT_EQ(manager.showBrowser, 0);
    EXPECT_EQ(manager.showInfoBar, 1);
    // The height is read as it is; the window size caps it.
    EXPECT_EQ(manager.GetTotalGuiHeight(), 2000);
    manager.ComputeWindowSize();
    EXPECT_EQ(manager.GetComputedWindowSize().height, 1200);
}

// Values changed here and values left at their defaults are both written, so the stored set is
// complete and does not depend on later defaults.
TEST_F(FrameSettingsStore, WritingStoresTheNineValuesAsDWords)
{
    TessaroFormManager manager;
    manager.masterVisible = 1;
    manager.showInfoBar = 0;
    manager.SetBrowserWidth(411);
    manager.SetTotalGuiHeight(777);
    manager.WriteViewSettings();
    EXPECT_EQ(stored("outputsVisible"), 0u);
    EXPECT_EQ(stored("insertsVisible"), 1u);
    EXPECT_EQ(stored("masterVisible"), 1u);
    EXPECT_EQ(stored("keyboardVisible"), 0u);
    EXPECT_EQ(stored("quickloadVisible"), 0u);
    EXPECT_EQ(stored("showBrowser"), 1u);
    EXPECT_EQ(stored("showInfoBar"), 0u);
    EXPECT_EQ(stored("browserWidth"), 411u);
    EXPECT_EQ(stored("totalGUIHeight"), 777u);
    // Resets only the manager's own sizes, to the smallest browser width and the smallest height.
    manager.ResetViewSizes();
    EXPECT_EQ(manager.GetBrowserWidth(), 326);
    EXPECT_EQ(manager.GetTotalGuiHeight(), 640);
}

TEST_F(FrameSettingsStore, AManagerThatNeverBuiltItsFrameLeavesTheStoredSettingsAlone)
{
    store("browserWidth", 500);
    {
        // The inner block ends the manager's life before the store is read. If its destructor
        // wrote regardless, the 326 set here would replace the stored 500.
        TessaroFormManager manager;
        manager.SetBrowserWidth(326);
    }
    EXPECT_EQ(stored("browserWidth"), 500u);
}

TEST_F(FrameSettingsStore, TheWindowHeightFollowsTheShownPanelsBetween640And1200)
{
    // The asked height is raised to what the shown panels need, then kept within the limits. All
    // five need 852, so 640 becomes 852 while 900 stays and 1300 is cut to 1200. Without the
    // master panel the need is 792, 60 less.
    const struct {
        bool outputs, inserts, master, keyboard, info;
        int32_t total;
        int32_t height;
    } cases[] = {
        {true, true, true, true, true, 640, 852},    {true, true, true, true, true, 900, 900},
        {true, true, true, true, true, 1300, 1200},  {false, false, false, false, false, 640, 640},
        {true, false, false, false, false, 0, 640},  {true, false, true, true, true, 0, 640},
        {true, true, false, false, false, 0, 652},   {true, true, false, true, true, 0, 792},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputs << c.inserts << c.master << c.keyboard << c.info << " " << c.total);
        // A new manager for each case, since computing writes the resulting height back as the
        // total: a total of 0 reads as 640 afterwards.
        TessaroFormManager manager;
        manager.outputsVisible = c.outputs;
        manager.insertsVisible = c.inserts;
        manager.masterVisible = c.master;
        manager.keyboardVisible = c.keyboard;
        manager.showInfoBar = c.info;
        manager.SetTotalGuiHeight(c.total);
        manager.ComputeWindowSize();
        EXPECT_EQ(manager.GetComputedWindowSize().height, c.height);
        EXPECT_EQ(manager.GetTotalGuiHeight(), c.height);
    }
}

// An engine with an empty rack; its form manager has no forms yet.
class FrameOfAnEngine : public EngineTest {
protected:
    // The settings store is moved before the manager is made, because its constructor reads it and
    // the widths below rely on the defaults.
    void SetUp() override
    {
        EngineTest::SetUp();
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(folder_.file("user"), folder_.file("machine"));
        OV::GP::DETAIL::resetRegistryStores();
        engine_ = std::make_unique<BInstrument>(nullptr);
        manager_ = std::make_unique<TessaroFormManager>();
        manager_->SetEngine(engine_.get());
    }
    // The manager holds a plain pointer to the engine and therefore goes first.
    void TearDown() override
    {
        manager_.reset();
        engine_.reset();
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
        EngineTest::TearDown();
    }
    // An instrument whose shown performance view declares the width.
    BProgram* Instrument(int32_t slot, int16_t width)
    {
        BProgram* program = engine_->GetRack()->CreateProgram(slot * BBank::kProgramsPerSlot);
        if (program != nullptr && width > 0) {
            program->SetPerfViewScriptIndex(2);
            program->perfViewWidths[2] = width;
        }
        return program;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<BInstrument> engine_;
    std::unique_ptr<TessaroFormManager> manager_;
};

TEST_F(FrameOfAnEngine, TheRackAreaIsTheSlotWidthAndTheWidestPanelOfThePageOnly)
{
    // No form yet: the rack's minimum is the bare slot.
    EXPECT_EQ(manager_->GetRackAreaWidth(), 633 + 15);
    manager_->showBrowser = 0;
    manager_->ComputeWindowSize();
    // The rack area alone would give 648; without the browser the window is still 664 wide. With
    // it, the width is the plain sum, 974.
    EXPECT_EQ(manager_->GetComputedWindowSize().width, 664);
    manager_->showBrowser = 1;
    manager_->ComputeWindowSize();
    EXPECT_EQ(manager_->GetComputedWindowSize().width, 648 + 326);

    ASSERT_NE(Instrument(3, 800), nullptr);
    ASSERT_NE(Instrument(4, 500), nullptr);
    // A wider panel on another page does not count.
    ASSERT_NE(Instrument(20, 1200), nullptr);
    // A panel wider than the standard slot counts with its own width, while 500 is raised to 633,
    // the same as for the empty slot 5.
    EXPECT_EQ(manager_->GetSlotWidth(3), 800);
    EXPECT_EQ(manager_->GetSlotWidth(4), 633);
    EXPECT_EQ(manager_->GetSlotWidth(5), 633);
    EXPECT_EQ(manager_->GetPageWidth(), 800);
    EXPECT_EQ(manager_->GetRackAreaWidth(), 800 + 15);
    // A panel without a shown performance view is the standard slot.
    engine_->GetRack()->GetProgram(3 * BBank::kProgramsPerSlot)->SetPerfViewScriptIndex(-1);
    EXPECT_EQ(manager_->GetRackAreaWidth(), 648);
    // The page with slot 20 is shown now, so its 1200 counts. Wide slots then ignore the panels'
    // widths and give the standard 633 + 15.
    engine_->GetRack()->rackPage = 1;
    EXPECT_EQ(manager_->GetPageWidth(), 1200);
    manager_->SetWideSlots(true);
    EXPECT_EQ(manager_->GetRackAreaWidth(), 648);
    // Wide enough to be capped.
    manager_->SetWideSlots(false);
    // 1200 + 15 for the rack and 549 for the browser make 1764, which is cut to 1600.
    manager_->SetBrowserWidth(549);
    manager_->ComputeWindowSize();
    EXPECT_EQ(manager_->GetComputedWindowSize().width, 1600);
}

TEST_F(FrameOfAnEngine, TheGripsSizeGivesTheBrowserTheRestClampedAndTheHeightAsItIs)
{
    const int32_t area = manager_->GetRackAreaWidth();
    // With an area of 648, a width of 1048 leaves 400 for the browser. A width of 10 leaves less
    // than nothing, so the rest has to be worked out with a sign to end at 326. The heights 500
    // and 1300 lie outside the window's limits and are still kept unchanged.
    const struct {
        int32_t width, height;
        int32_t browser;
    } cases[] = {{area + 400, 700, 400}, {area + 325, 640, 326}, {area + 100, 500, 326}, {area + 549, 900, 549},
                 {area + 550, 900, 549}, {area + 2000, 1300, 549}, {10, 10, 326}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width - area);
        // Height in the upper 32 bits, width in the lower. Going through uint32_t first keeps a
        // width's sign from spreading into the height.
        const uint64_t packed = uint64_t(uint32_t(c.height)) << 32 | uint32_t(c.width);
        EXPECT_EQ(manager_->SetSizesFromWindow(packed), c.height);
        EXPECT_EQ(manager_->GetBrowserWidth(), c.browser);
        EXPECT_EQ(manager_->GetTotalGuiHeight(), c.height);
    }
}

TEST_F(FrameOfAnEngine, TheMiniViewCountsOnlyTheSingleViewSlotAndAnUnchangedFlagChangesNothing)
{
    ASSERT_NE(Instrument(7, 900), nullptr);
    // Slot 2 is empty, so the 900 of slot 7 must not count although both are on the same page; it
    // does once slot 7 becomes the single view's slot.
    engine_->GetRack()->singleViewSlot = 2;
    EXPECT_FALSE(manager_->SetMiniView(false));
    EXPECT_FALSE(manager_->IsMiniView());
    EXPECT_TRUE(manager_->SetMiniView(true));
    EXPECT_TRUE(manager_->IsMiniView());
    // No grip margin in the mini view.
    EXPECT_EQ(manager_->GetRackAreaWidth(), 633);
    engine_->GetRack()->singleViewSlot = 7;
    EXPECT_EQ(manager_->GetRackAreaWidth(), 900);
    // The result tells whether anything changed, not whether the mini view is on.
    EXPECT_FALSE(manager_->SetMiniView(true));
    EXPECT_TRUE(manager_->IsMiniView());
}

TEST_F(FrameOfAnEngine, AnInstrumentViewModeFindsTheOnlyInstrumentAndItsPage)
{
    EXPECT_FALSE(manager_->IsSpecialViewMode());
    ASSERT_NE(Instrument(37, 0), nullptr);
    // Set so that the check further down can see it cleared on the way to the instrument view.
    engine_->GetRack()->GetSlot(37)->smallRackUnit = 1;
    EXPECT_TRUE(manager_->SetViewMode(2));
    EXPECT_EQ(manager_->GetViewMode(), 2);
    EXPECT_TRUE(manager_->IsSpecialViewMode());
    EXPECT_FALSE(manager_->IsSpecialViewWithSeveralInstruments());
    // The only instrument was found without being named, from a slot that is not on the first
    // page.
    EXPECT_EQ(engine_->GetRack()->singleViewSlot, 37);

    // From page 3 on, page 0 comes after page 3 and page 2 holds the instrument.
    engine_->GetRack()->rackPage = 3;
    manager_->SelectFirstOccupiedPage();
    EXPECT_EQ(engine_->GetRack()->rackPage, 2);
    EXPECT_EQ(engine_->GetRack()->GetSlot(37)->smallRackUnit, 0);
    // With instruments on page 0 as well, the search from page 3 reaches page 0 before page 2 and
    // stops there.
    ASSERT_NE(Instrument(1, 0), nullptr);
    ASSERT_NE(Instrument(2, 0), nullptr);
    engine_->GetRack()->rackPage = 3;
    manager_->SelectFirstOccupiedPage();
    EXPECT_EQ(engine_->GetRack()->rackPage, 0);
    EXPECT_TRUE(manager_->IsSpecialViewWithSeveralInstruments());
    // Three instruments: several, whatever the page.
    EXPECT_TRUE(manager_->SetViewMode(3));
    EXPECT_TRUE(manager_->IsSpecialViewWithSeveralInstruments());
    EXPECT_TRUE(manager_->SetViewMode(1));
    EXPECT_FALSE(manager_->IsSpecialViewWithSeveralInstruments());
    // Only outside the rack view.
    engine_->GetRack()->rackPage = 3;
    manager_->SelectFirstOccupiedPage();
    EXPECT_EQ(engine_->GetRack()->rackPage, 3);
}

} // namespace
} // namespace tessaro_frame_layout_test
