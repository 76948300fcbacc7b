// The five forms of the main frame built from the program's resources and
// placed from the view settings: with and without the browser and the info
// bar, in the mini view and back, and the header's strips and logo with them.

#include "app/BApp.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "app/tests/ProgramRun.h"
#include "platform/WavFileAudioDriver.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/StatusBar.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace main_frame_layout_tests {

// Where a form is placed in the frame; empty for a hidden one.
OV::UIA::Rect Placed(TessaroFormManager& manager, const OV::VUX::Form* form)
{
    // A null form never reaches the manager. It leaves rect null, and the test of rect below then
    // also keeps form->isActive() from being called on it.
    const OV::UIA::Rect* rect = form != nullptr ? manager.getFormRect(form) : nullptr;
    // Having a rectangle is not enough, the form must be active too. Anything else gives the
    // default rectangle, which is why the tables below can write {} for a form that should not
    // show.
    return rect != nullptr && form->isActive() ? *rect : OV::UIA::Rect{};
}

// Each test gets its own running application, loaded resources and form manager. A test sets the
// view flags on the manager first, then calls Build, and only then uses the helpers that read the
// forms.
class MainFrameLayout : public testing::Test {
protected:
    void SetUp() override
    {
        // The WAV file device lets the application run without sound hardware. If this or the next
        // assertion fails, gtest skips the test body but still runs TearDown, where resetting the
        // empty manager_ does no harm.
        ASSERT_TRUE(app_.Start(platform::audio::kWavFileDeviceName));
        ASSERT_TRUE(resources_.load(1, 1));
        Fresh();
    }
    // With the default view, whatever earlier tests left in the process's store.
    void Fresh()
    {
        // The old manager is destroyed once the new one is constructed, so form pointers and
        // references taken before a call to Fresh must not be used after it. The new manager has
        // no frame until Build.
        manager_ = std::make_unique<TessaroFormManager>();
        // The manager is handed the addresses of the application's engine and of resources_, so
        // both have to outlive it.
        manager_->SetEngine(&app_.GetRack()->Engine());
        manager_->SetFrameResources(&resources_);
        // These flags, with the sizes reset below, lead to the 990 by 640 frame most tests start
        // from: a browser of 326 beside a rack of 664, and a header of 58, a rack of 512, an info
        // bar of 50 and a status bar of 20 from top to bottom.
        manager_->outputsVisible = manager_->masterVisible = manager_->keyboardVisible = manager_->quickloadVisible = 0;
        manager_->insertsVisible = manager_->showBrowser = manager_->showInfoBar = 1;
        manager_->ResetViewSizes();
    }
    void TearDown() override
    {
        // The manager goes first because it was given pointers to the resources and to the engine
        // of the application, which are taken down after it.
        manager_.reset();
        resources_.unload();
        app_.Stop(false);
    }
    // A failed ASSERT returns from this function only, not from the test that called it. Callers
    // therefore wrap it in ASSERT_NO_FATAL_FAILURE, and the helpers and tests can then dereference
    // these forms without checking them again.
    void Build()
    {
        ASSERT_TRUE(manager_->BuildMainFrame());
        ASSERT_NE(manager_->GetHeader(), nullptr);
        ASSERT_NE(manager_->GetRackContainer(), nullptr);
        ASSERT_NE(manager_->GetInfoBar(), nullptr);
        ASSERT_NE(manager_->GetStatusBar(), nullptr);
        ASSERT_NE(manager_->GetStatusBar()->GetTextLabel(), nullptr);
        ASSERT_NE(manager_->GetBrowserContainer(), nullptr);
    }
    // The tick is sent by hand, so a test decides exactly when the status bar looks for a new
    // message.
    void TickStatusBar() { manager_->GetStatusBar()->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); }
    std::string StatusText() const { return manager_->GetStatusBar()->GetTextLabel()->getText(); }
    // This member hides the free function of the same name, so the call has to be qualified with
    // the namespace to reach it.
    OV::UIA::Rect Placed(const OV::VUX::Form* form) { return main_frame_layout_tests::Placed(*manager_, form); }
    // Gives the check state of item 2 in the full strip's workspace menu, which the layout test
    // expects to be 1 with the info bar shown and 2 with it hidden. A strip of another type or a
    // missing menu gives -1, which matches neither, so the test fails instead of crashing.
    int32_t InfoCheck()
    {
        auto* strip = dynamic_cast<HeaderControls*>(manager_->GetHeader()->GetFullStrip()->getSubForm());
        return strip != nullptr && strip->GetWorkspaceMenu() != nullptr ? strip->GetWorkspaceMenu()->menu().getItemChecked(2)
                                                                         : -1;
    }

    // Members are destroyed in reverse order, so the manager goes before the resources and the
    // application here as well, as it does in TearDown.
    BApp app_;
    OV::VUX::ResourceManager resources_;
    std::unique_ptr<TessaroFormManager> manager_;
};

// The mini strip's arrows step the one shown instrument through the used
// slots, skipping the empty ones and wrapping round the rack.
TEST_F(MainFrameLayout, TheMiniStripsArrowsStepTheShownInstrumentThroughTheUsedSlots)
{
    BBank& rack = *app_.GetRack()->Instrument().GetRack();
    // CreateProgram takes a program index, not a slot: each slot spans 128 indices, so slots 3 and
    // 41 start at 384 and 5248.
    for (const int32_t slot : {3, 41})
        ASSERT_NE(rack.CreateProgram(slot * 128), nullptr);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(manager_->SetMiniView(true));
    auto* strip = dynamic_cast<HeaderControlsMini*>(manager_->GetHeader()->GetMiniStrip()->getSubForm());
    ASSERT_NE(strip, nullptr);
    rack.singleViewSlot = 3;
    // Starting from slot 3, next skips the empty slots up to 41, and next again wraps round to 3.
    // Previous from 3 wraps the other way to 41, and previous again comes down to 3.
    const struct {
        int32_t button, slot;
    } presses[] = {{HeaderControlsMini::kNextButtonId, 41},
                   {HeaderControlsMini::kNextButtonId, 3},
                   {HeaderControlsMini::kPreviousButtonId, 41},
                   {HeaderControlsMini::kPreviousButtonId, 3}};
    for (const auto& press : presses) {
        strip->onControlEvent(press.button, OV::VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(rack.singleViewSlot, press.slot);
        // The page has to follow the slot, at 16 slots a page: slot 41 is on page 2 and slot 3 on
        // page 0.
        EXPECT_EQ(rack.rackPage, press.slot / 16);
    }
    EXPECT_TRUE(manager_->SetMiniView(false));
    for (const int32_t slot : {3, 41})
        rack.RemoveProgram(slot * 128);
}

TEST_F(MainFrameLayout, TheBrowserAndTheInfoBarShareTheFrameWithTheRackAndTheBars)
{
    // Hiding the info bar leaves the window's height alone and gives its 50 rows to the rack and
    // the browser, whose bottom moves from 570 to 620. Hiding the browser narrows the window by
    // 326 instead, and the rack keeps its width of 664. The strip keeps its place over the rack:
    // 326 + 101 = 427 with the browser, 101 without.
    const struct {
        bool browser, info;
        OV::UIA::Size window;
        OV::UIA::Rect header, browserRect, rack, infoRect, status;
        int32_t stripLeft;
        uint32_t logo;
    } cases[] = {
        {true, true, {990, 640}, {0, 0, 990, 58}, {0, 58, 326, 570}, {326, 58, 990, 570}, {0, 570, 990, 620},
         {0, 620, 990, 640}, 427, Header::kFullLogoPicture},
        {true, false, {990, 640}, {0, 0, 990, 58}, {0, 58, 326, 620}, {326, 58, 990, 620}, {}, {0, 620, 990, 640}, 427,
         Header::kFullLogoPicture},
        {false, true, {664, 640}, {0, 0, 664, 58}, {}, {0, 58, 664, 570}, {0, 570, 664, 620}, {0, 620, 664, 640}, 101,
         Header::kCompactLogoPicture},
        {false, false, {664, 640}, {0, 0, 664, 58}, {}, {0, 58, 664, 620}, {}, {0, 620, 664, 640}, 101,
         Header::kCompactLogoPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "browser " << c.browser << ", info " << c.info);
        // A new manager for each case, so that nothing from the previous case's layout can make
        // this one pass. The flags are set before Build, which places the forms from them.
        Fresh();
        manager_->showBrowser = c.browser;
        manager_->showInfoBar = c.info;
        ASSERT_NO_FATAL_FAILURE(Build());
        EXPECT_EQ(manager_->GetComputedWindowSize(), c.window);
        // The size worked out for the window must equal the extent of the forms really placed,
        // otherwise a strip would stay uncovered or a form would be cut off.
        EXPECT_EQ(manager_->getFormsBoundingSize(), c.window);
        EXPECT_EQ(Placed(manager_->GetHeader()), c.header);
        EXPECT_EQ(Placed(manager_->GetBrowserContainer()), c.browserRect);
        EXPECT_EQ(Placed(manager_->GetRackContainer()), c.rack);
        EXPECT_EQ(Placed(manager_->GetInfoBar()), c.infoRect);
        EXPECT_EQ(Placed(manager_->GetStatusBar()), c.status);
        EXPECT_EQ(manager_->GetInfoBar()->IsBrowserShown(), c.browser);
        // The strips end at the rack's right edge.
        const OV::GP::Rect strip = manager_->GetHeader()->GetFullStrip()->getRect();
        EXPECT_EQ(strip.left, c.stripLeft);
        EXPECT_EQ(strip.top, 3);
        EXPECT_EQ(strip.right, c.stripLeft + 563);
        // The mini strip is kept at the same left edge even while it is hidden.
        EXPECT_EQ(manager_->GetHeader()->GetMiniStrip()->getRect().left, c.stripLeft);
        EXPECT_EQ(manager_->GetHeader()->GetProductLogo()->getPictureId(), c.logo);
        EXPECT_EQ(manager_->GetHeader()->GetSmallLabel()->getRect().left, c.browser ? 145 : 40);
        EXPECT_EQ(InfoCheck(), c.info ? 1 : 2);
        // A second layout moves nothing.
        manager_->Relayout(true);
        // strip is a copy taken before the second layout, so a strip that shifted with every
        // relayout would show up here.
        EXPECT_EQ(manager_->GetHeader()->GetFullStrip()->getRect(), strip);
        EXPECT_EQ(Placed(manager_->GetRackContainer()), c.rack);
    }
}

TEST_F(MainFrameLayout, TheMiniViewShowsTheHeadersMiniStripAboveTheRackAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    // The reference is used across both switches of the view, so the test relies on the same
    // Header staying in place rather than a new one being built.
    Header& header = *manager_->GetHeader();
    EXPECT_TRUE(header.GetFullStrip()->isVisible());
    EXPECT_FALSE(header.GetMiniStrip()->isVisible());
    EXPECT_EQ(header.GetMinimizeButton()->getState(), 1);

    EXPECT_TRUE(manager_->SetMiniView(true));
    EXPECT_FALSE(header.GetFullStrip()->isVisible());
    EXPECT_TRUE(header.GetMiniStrip()->isVisible());
    EXPECT_EQ(header.GetMinimizeButton()->getState(), 0);
    EXPECT_EQ(header.GetProductLogo()->getPictureId(), Header::kCompactLogoPicture);
    // The rack's single slot below the header, and nothing else.
    const OV::UIA::Size rack = manager_->GetRackContainer()->GetPreferredSize(true);
    // The expected size comes from the rack's own preferred size plus the header's 58, so the test
    // does not fix the height of a single slot.
    EXPECT_EQ(manager_->GetComputedWindowSize(), (OV::UIA::Size{rack.width, rack.height + 58}));
    EXPECT_EQ(Placed(manager_->GetBrowserContainer()), OV::UIA::Rect{});
    EXPECT_EQ(Placed(manager_->GetInfoBar()), OV::UIA::Rect{});
    EXPECT_EQ(Placed(manager_->GetStatusBar()), OV::UIA::Rect{});
    EXPECT_EQ(Placed(manager_->GetRackContainer()), (OV::UIA::Rect{0, 58, rack.width, 58 + rack.height}));
    EXPECT_EQ(Placed(&header), (OV::UIA::Rect{0, 0, rack.width, 58}));
    // The info bar cannot be switched on in the mini view.
    manager_->SetInfoBarShown(true);
    EXPECT_EQ(manager_->showInfoBar, 0);

    // The result says whether the view changed: asking for the mini view while already in it gives
    // false, and leaving it gives true.
    EXPECT_FALSE(manager_->SetMiniView(true));
    EXPECT_TRUE(manager_->SetMiniView(false));
    // showInfoBar was 0 in the mini view, so the bar is asked for again before the frame is
    // compared with the full layout.
    manager_->SetInfoBarShown(true);
    EXPECT_TRUE(header.GetFullStrip()->isVisible());
    EXPECT_FALSE(header.GetMiniStrip()->isVisible());
    EXPECT_EQ(manager_->GetComputedWindowSize(), (OV::UIA::Size{990, 640}));
    EXPECT_EQ(Placed(manager_->GetStatusBar()), (OV::UIA::Rect{0, 620, 990, 640}));
    EXPECT_EQ(Placed(manager_->GetInfoBar()), (OV::UIA::Rect{0, 570, 990, 620}));
    EXPECT_EQ(Placed(manager_->GetBrowserContainer()), (OV::UIA::Rect{0, 58, 326, 570}));
}

// What the window manager may do to the window: from the narrowest to the
// widest browser and from the panels' height to the tallest frame; the mini
// view has one size.
TEST_F(MainFrameLayout, TheWindowsSizeLimitsSpanTheFramesTheViewSettingsGive)
{
    // With the browser the width may run from 664 + 326 = 990 to 664 + 549 = 1213. Without it the
    // least and greatest widths are both 664, so only the height can change. The mini row's sizes
    // stay empty because they are read from the manager below.
    const struct {
        bool browser, outputsAndKeyboard, mini;
        OV::UIA::Size least, most;
    } cases[] = {
        {true, false, false, {990, 640}, {664 + 549, 1200}},
        {false, false, false, {664, 640}, {664, 1200}},
        {true, true, false, {990, 652 + 90 + 50}, {664 + 549, 1200}},
        {true, false, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "browser " << c.browser << ", outputs " << c.outputsAndKeyboard << ", mini "
                                        << c.mini);
        Fresh();
        manager_->showBrowser = c.browser;
        manager_->outputsVisible = manager_->keyboardVisible = c.outputsAndKeyboard;
        ASSERT_NO_FATAL_FAILURE(Build());
        // The frame is built in the full view first and switched afterwards.
        if (c.mini) manager_->SetMiniView(true);
        OV::UIA::SizeLimitsRecord limits;
        ASSERT_TRUE(manager_->handleEvent(OV::UIA::WindowEvent::kSizeLimits, &limits));
        // The numbers in the record count only with both flags set, so the flags are checked
        // before the sizes.
        EXPECT_EQ(limits.flags, OV::UIA::SizeLimitsRecord::kMinimumGiven | OV::UIA::SizeLimitsRecord::kMaximumGiven);
        const OV::UIA::Size least = c.mini ? manager_->GetComputedWindowSize() : c.least;
        const OV::UIA::Size most = c.mini ? manager_->GetComputedWindowSize() : c.most;
        EXPECT_EQ((OV::UIA::Size{limits.minWidth, limits.minHeight}), least);
        EXPECT_EQ((OV::UIA::Size{limits.maxWidth, limits.maxHeight}), most);
        // The result is not checked, since only the mini row has a view to leave.
        manager_->SetMiniView(false);
    }
}

TEST_F(MainFrameLayout, TheGripsSizesComeToTheFrameOnTheNextTickOnly)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    // Serves any request still open after Build, so that the next one served can only come from
    // the new sizes.
    manager_->ServeRelayoutRequest();
    // The height is packed in the upper 32 bits and the width in the lower. The cast comes before
    // the shift because shifting a plain int by 32 is undefined. A width of 1114 leaves 1114 - 664
    // = 450 for the browser.
    manager_->SetSizesFromWindow(uint64_t(700) << 32 | uint32_t(664 + 450));
    EXPECT_EQ(manager_->GetComputedWindowSize(), (OV::UIA::Size{990, 640}));
    manager_->ServeRelayoutRequest();
    EXPECT_EQ(manager_->GetComputedWindowSize(), (OV::UIA::Size{664 + 450, 700}));
    EXPECT_EQ(Placed(manager_->GetStatusBar()), (OV::UIA::Rect{0, 680, 1114, 700}));
    // The rack ends at 630: the height of 700 less 20 for the status bar and 50 for the info bar.
    EXPECT_EQ(Placed(manager_->GetRackContainer()), (OV::UIA::Rect{450, 58, 1114, 630}));
}

TEST_F(MainFrameLayout, ALeftPressOnEitherLogoOpensTheAboutBox)
{
    int32_t shown = 0;
    TessaroFormManager::ApplicationHooks hooks;
    hooks.showAbout = [&] { ++shown; };
    manager_->SetApplicationHooks(hooks);
    ASSERT_NO_FATAL_FAILURE(Build());
    Header& header = *manager_->GetHeader();
    const OV::GP::Rect logo = header.GetProductLogo()->getRect();
    // The logo's rectangle includes its left and top edges but not its right and bottom ones, so
    // right - 1, bottom - 1 is the last pixel that answers. A double click counts as a press,
    // while a release or the right button does nothing.
    const struct {
        int32_t x, y, button, click;
        int32_t shown;
    } cases[] = {
        {logo.left, logo.top, OV::UIA::kLeftButton, OV::UIA::kButtonDown, 1},
        {logo.left, logo.top, OV::UIA::kLeftButton, OV::UIA::kDoubleClick, 1},
        {logo.right - 1, logo.bottom - 1, OV::UIA::kLeftButton, OV::UIA::kButtonDown, 1},
        {logo.right, logo.top, OV::UIA::kLeftButton, OV::UIA::kButtonDown, 0},
        {logo.left, logo.bottom, OV::UIA::kLeftButton, OV::UIA::kButtonDown, 0},
        {logo.left, logo.top, OV::UIA::kLeftButton, OV::UIA::kButtonUp, 0},
        {logo.left, logo.top, OV::UIA::kRightButton, OV::UIA::kButtonDown, 0},
        // The maker's logo below it.
        {10, 40, OV::UIA::kLeftButton, OV::UIA::kButtonDown, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " button " << c.button << " click " << c.click);
        // Reset for each case, so that the count shows what this one event did, including a box
        // opened twice.
        shown = 0;
        OV::UIA::MouseButtonRecord mouse;
        mouse.x = c.x;
        mouse.y = c.y;
        mouse.button = c.button;
        mouse.click = c.click;
        header.onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(MainFrameLayout, TheStatusBarShowsEachNewStatusMessageOnTheTickAndKeepsItUntilTheNext)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    // Nothing to say before the first message.
    TickStatusBar();
    EXPECT_EQ(StatusText(), "");
    app_.GetRack()->Instrument().SetStatusText("script: note 60");
    // Setting the text does not touch the label; the status bar fetches it on its tick.
    EXPECT_EQ(StatusText(), "");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "script: note 60");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "script: note 60");
    // Two messages between ticks: only the later one is shown, and "first" never appears.
    app_.GetRack()->Instrument().SetStatusText("first");
    app_.GetRack()->Instrument().SetStatusText("second");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "second");
}

// A script's message shows in the status bar on the next tick, ahead of the
// engine's own line of the same tick, which follows on the tick after.
TEST_F(MainFrameLayout, TheStatusBarShowsTheScriptsMessages)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    BInstrument& rack = app_.GetRack()->Instrument();
    rack.NewDefaultInstrument(0);
    BProgram* program = rack.GetProgram(0);
    ASSERT_NE(program, nullptr);
    program->GetScriptSlot(0)->text = "on init\nmessage(\"tuned to \" & 440)\nend on\n";
    program->GetScriptSlot(0)->applyPending = true;
    rack.RecompileScripts(0, false);
    // Checked first, so that a script that does not compile is reported as such and not as a
    // message missing from the status bar.
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");
    // Set after the script was compiled, yet shown second: the first tick gives "tuned to 440",
    // the second "loaded", and the third keeps it.
    rack.SetStatusText("loaded");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "tuned to 440");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "loaded");
    TickStatusBar();
    EXPECT_EQ(StatusText(), "loaded");
}

// Emptying a slot clears the status line at the next tick: the line said
// something about the instrument that is gone.
TEST_F(MainFrameLayout, EmptyingASlotClearsTheStatusLine)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    BInstrument& rack = app_.GetRack()->Instrument();
    rack.NewDefaultInstrument(0);
    ASSERT_NE(rack.GetProgram(0), nullptr);
    rack.SetStatusText("Wallpaper not found or not loadable");
    TickStatusBar();
    // The line must really be showing before the slot is emptied, or the empty text at the end
    // would prove nothing.
    ASSERT_EQ(StatusText(), "Wallpaper not found or not loadable");
    ASSERT_EQ(rack.ClearSlot(0), 0);
    TickStatusBar();
    EXPECT_EQ(StatusText(), "");
}

} // namespace main_frame_layout_tests
