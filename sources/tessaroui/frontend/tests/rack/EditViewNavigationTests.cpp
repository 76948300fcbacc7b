// The edit view's navigation: a request to reveal the mapping editor opens
// it and scrolls the view to it over the following ticks; going back with
// nothing to go back to changes nothing, from the modulation bar's button
// or the key left of the 1.

#include "engine/editing/ZoneEnvelopeEdits.h"
#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include <vector>

namespace editor_panel_test {
namespace {

class EditViewNavigationTest : public EditorPanelTest {
protected:
    static constexpr int32_t kShortRackHeight = 600;
    // The content row at the view's top.
    int32_t ScrollTop() const { return -edit->getScrollOffset().y; }
    // The buses and the wave editor open in a short rack: a column taller
    // than the view.
    void OpenTallColumn()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        rack->setSize({kRackWidth, kShortRackHeight});
        Program().busSectionFlag = 1;
        Program().editorOpenSample = 1;
        NotifyInstrument();
        rack->UpdateLayout();
        ASSERT_GT(edit->getBaseSize().height, edit->getView().height() + 150);
    }
    void ScrollTo(int32_t top) { edit->setScrollPosition({0, -top}, false); }
    // The scroll offsets of the ticks until the navigation ends.
    std::vector<int32_t> TickUntilArrived()
    {
        std::vector<int32_t> offsets;
        for (int32_t tick = 0; tick < 100 && edit->GetNavigationState() != 0; ++tick) {
            Tick();
            offsets.push_back(ScrollTop());
        }
        return offsets;
    }
};

TEST_F(EditViewNavigationTest, RevealingTheMappingEditorOpensItAndScrollsToItTickByTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenTallColumn());
    ScrollTo(edit->getBaseSize().height);
    const int32_t bottom = ScrollTop();
    ASSERT_GT(bottom, 100);
    ASSERT_EQ(Program().editorOpenMap, 0);

    edit->NavigateTo(InstEdit::kNavigateMappingEditor);
    EXPECT_EQ(Program().editorOpenMap, 1);
    EXPECT_EQ(edit->GetNavigationState(), InstEdit::kNavigateMappingEditor);
    InstEditSubFormCtrl* map = edit->GetMappingEditorHost();
    const std::vector<int32_t> offsets = TickUntilArrived();
    EXPECT_EQ(edit->GetNavigationState(), 0);
    ASSERT_TRUE(map->isVisible());
    ASSERT_FALSE(offsets.empty());
    // The wave editor below the map stays in view with it: where the two are
    // taller than the view, the scroll stops at the wave editor's bottom.
    const InstEditSubFormCtrl* wave = edit->GetWaveEditorHost();
    ASSERT_NE(wave, nullptr);
    const bool waveBelow = wave->isVisible() && wave->getRect().top >= map->getRect().top;
    const int32_t target = waveBelow && wave->getRect().bottom - map->getRect().top > edit->getView().height()
                               ? wave->getRect().bottom - edit->getView().height()
                               : map->getRect().top;
    // Fast while far, 20 pixels a tick nearer, the rest in one.
    for (size_t i = 1; i < offsets.size(); ++i) {
        const int32_t before = offsets[i - 1] - target;
        const int32_t step = offsets[i - 1] - offsets[i];
        SCOPED_TRACE(before);
        if (before >= 80) EXPECT_EQ(step, before / 4);
        else if (before > 20) EXPECT_EQ(step, 20);
        else EXPECT_EQ(step, before);
    }
    EXPECT_GT(offsets.size(), 4u) << "a scroll over several ticks, not a jump";
    EXPECT_EQ(ScrollTop(), target) << "the scroll stops where the editor comes into view";
    ExpectEditView("navigation-mapping-editor", kShortRackHeight);

    // Asked again with the editor open and in view: nothing moves.
    edit->NavigateTo(InstEdit::kNavigateMappingEditor);
    Tick();
    EXPECT_EQ(ScrollTop(), target);
    EXPECT_EQ(edit->GetNavigationState(), 0);
}

// Nothing was navigated from: the bar's back button and the key left of the
// 1 leave the view as it was; neither opens the modulation section.
TEST_F(EditViewNavigationTest, GoingBackWithNothingRememberedChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenTallColumn());
    ScrollTo(120);
    InstSeparatorModule* bar = dynamic_cast<InstSeparatorModule*>(edit->GetSeparator(5)->getSubForm());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->findControl(InstSeparatorModule::kBackId), nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*bar, InstSeparatorModule::kBackId));
    Tick();
    UIA::KeyRecord key{'`', '~', 1};
    edit->onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
    Tick();
    EXPECT_EQ(edit->GetNavigationState(), 0);
    EXPECT_EQ(ScrollTop(), 120);
    EXPECT_EQ(Program().modVisible, 0) << "the back button is not the bar's switch";
    EXPECT_EQ(Program().editorOpenMap, 0);
}

// A zone envelope's target on the source shown, then the key left of the 1
// twice: back to the envelope, in the wave editor on its zone and page, and
// on to the source again.
TEST_F(EditViewNavigationTest, GoingBackTwiceShowsTheZoneEnvelopeThenItsTargetAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenTallColumn());
    Program().editorOpenSample = 0;
    ASSERT_GE(AddZoneEnvelope(*engine, 0, 0, 0), 0);
    const int32_t envelope = Program().GetZone(0)->zleIdxDisplayed;
    ASSERT_TRUE(HasZoneEnvelope(*engine, 0, 0, envelope));
    Program().GetZone(0)->curEditorTab = SampleEditorModule::kSampleLoopTab;
    NotifyInstrument();
    rack->UpdateLayout();
    constexpr int32_t kSourceTune = 8;
    const auto goBack = [&] {
        UIA::KeyRecord key{'`', '~', 1};
        edit->onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
        TickUntilArrived();
        rack->UpdateLayout();
    };
    const auto inView = [&](const VUX::Control& control) {
        return control.getRect().top >= ScrollTop() && control.getRect().bottom <= ScrollTop() + edit->getView().height();
    };

    ScrollTo(edit->getBaseSize().height);
    edit->NavigateTo(InstEdit::kNavigateTarget, kSourceTune, 0, envelope, true);
    TickUntilArrived();
    EXPECT_EQ(Program().routersOpenSource, 1);
    EXPECT_TRUE(inView(*edit->GetSourceHost()));

    goBack();
    EXPECT_EQ(Program().editorOpenSample, 1);
    EXPECT_EQ(Program().selectedZoneIndex, 0);
    EXPECT_EQ(Program().GetZone(0)->zleIdxDisplayed, envelope);
    EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kZoneEnvelopesTab);
    ASSERT_TRUE(edit->GetWaveEditorHost()->isVisible());
    EXPECT_TRUE(inView(*edit->GetWaveEditorHost()));

    ScrollTo(edit->getBaseSize().height);
    goBack();
    EXPECT_TRUE(inView(*edit->GetSourceHost())) << "and on to the target again";
    EXPECT_EQ(edit->GetNavigationState(), 0);
}

// The plate closes the column one row over the modulation bar.
TEST_F(EditViewNavigationTest, TheBottomPlateEndsTheColumnUnderTheModulationBar)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    const VUX::Control* plate = edit->findControl(InstEdit::kBottomPlateId);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->getRect().top, edit->GetSeparator(5)->getRect().bottom - 1);
    EXPECT_EQ(edit->getBaseSize().height, plate->getRect().bottom);
}

} // namespace
} // namespace editor_panel_test
