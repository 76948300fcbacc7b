// The morph filter's group panel as a user reaches it in the group chain:
// its knobs and morph map menu on their parameters, the engine's shared
// display following the panel without the interface ever waiting for it,
// the curve drawn from the display's bins at any width, the morph layers'
// arrangement copied from it, and a panel whose
// slot was emptied under it.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/effects/morph/BDYXResponse.h"
#include "engine/face/BMorphLayers.h"
#include "engine/patch/BDyxMorphMap.h"
#include "tessaroui/editor/DyxModule.h"
#include "tessaroui/widgets/DyxZoneArrangement.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kMorphFilterType = 5;

TEST(MorphFilterCurve, EachWidthSpreadsTheBinsOverItsPointsToTheLastBins)
{
    // 200 pixels: 1000 points, every fourth repeating the bin before it.
    const int32_t expected[] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6};
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(DyxModule::CurveBin(i, 1000), expected[i]) << i;
    EXPECT_EQ(DyxModule::CurveBin(999, 1000), 749);
    // Points per pixel 5: 0 to 1000 pixels, the range's ends and beyond.
    for (int32_t n : {0, 5, 500, 765, 770, 1000, 1535, 1538, 1540, 2000, 5000, 100000}) {
        SCOPED_TRACE(n);
        int32_t previous = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t bin = DyxModule::CurveBin(i, n);
            ASSERT_GE(bin, previous);
            ASSERT_LE(bin, previous + 769 / std::max(n / 769, 1) + 1);
            ASSERT_LT(bin, DyxModule::kResponseBins);
            previous = bin;
        }
        if (n >= 500) {
            EXPECT_GE(previous, 749) << "the curve reaches its top bins";
        }
    }
    EXPECT_EQ(DyxModule::CurveBin(3, 0), 0);
    EXPECT_EQ(DyxModule::CurveBin(-1, 1000), 0);

    const std::pair<double, float> heights[] = {
        {1.0, 0.5f}, {32.0, 1.0f}, {1000.0, 1.0f}, {1.0 / 32.0, 0.0f}, {1e-6, 0.0f}, {0.0, 0.0f},
        {-1.0, 0.0f}, {std::nan(""), 0.0f}, {2.0, 0.6f},
    };
    for (const auto& [magnitude, height] : heights) EXPECT_NEAR(DyxModule::CurveHeight(magnitude), height, 1e-5) << magnitude;
}

class MorphFilterPanelTest : public EditorPanelTest {
protected:
    DyxModule* PutMorphFilter() { return dynamic_cast<DyxModule*>(PutEffect(kMorphFilterType)); }
    BDYXResponse& Display() { return BEngineTestAccess::MorphDisplay(*engine); }
    GraphDisplay& Curve(DyxModule& panel) { return *dynamic_cast<GraphDisplay*>(panel.findControl(DyxModule::kCurveId)); }
    // The display's bins, each with a magnitude whose height tells the bin: bin / 1000.
    void FillDisplayWithBinHeights()
    {
        for (int32_t b = 0; b < BDYXResponse::kBinCount; ++b)
            Display().values[b] = float(std::exp((double(b) / 1000.0 - 0.5) / 0.14426950408889633));
    }
    // The bin a curve point shows, read back from its height.
    int32_t ShownBin(GraphDisplay& curve, int32_t point)
    {
        return int32_t(std::lround(curve.StoredValue(point) / curve.unipolarScale * 1000.0f));
    }
};

TEST_F(MorphFilterPanelTest, ThePanelBindsItsControlsAndTheDisplayFollowsItWithoutWaiting)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    DyxModule* panel = PutMorphFilter();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 223);
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(panel->findControl(InstEditModule::kTitleLabelId))->getText(), "OMT");
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 66}, {3, 67}, {12, 21}}));
    EXPECT_TRUE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled()) << "modulatable";
    EXPECT_FALSE(panel->findControl(DyxModule::kLinearPhaseSwitchId)->isVisible());
    EXPECT_FALSE(panel->findControl(DyxModule::kLinearPhaseSwitchId)->isEnabled());
    // The morph map editor's button is there to press (the program's run presses it).
    const auto* editMaps = dynamic_cast<VUX::SwitchControl*>(panel->findControl(DyxModule::kEditMorphMapId));
    ASSERT_NE(editMaps, nullptr);
    EXPECT_TRUE(editMaps->isVisible());
    EXPECT_TRUE(editMaps->isEnabled());
    EXPECT_EQ(Display().programIndex, 0);
    EXPECT_EQ(Display().groupIndex, 0);
    EXPECT_EQ(Display().slotIndex, 0);

    // No morph maps: the menu's one entry, which writes -1.
    auto* maps = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(DyxModule::kMorphMapMenuId));
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(maps->GetPopupMenu().itemCount(), 1);
    const UIA::Point at = CentreOf(*panel, *maps);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(maps->getMenu().isAttached());
    const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(maps->getMenu().entryAt({0}));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->label, "<no morph map>");
    maps->getMenu().activateEntry({0});
    Mouse(at, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(panel->ReadParameter(594, kValueNormalized).GetInt(), DyxModule::kNoMorphMap);

    // The instrument's maps follow, in its order, by name and id.
    std::vector<BDyxMorphMap> instrumentMaps(2);
    instrumentMaps[0].mapType = BDyxMorphMap::kVelocityMap;
    instrumentMaps[0].id = 7;
    instrumentMaps[0].name = "Soft to loud";
    instrumentMaps[1].mapType = BDyxMorphMap::kArticulationMap;
    instrumentMaps[1].id = 3;
    instrumentMaps[1].name = "Legato";
    engine->MorphLayers().SetMorphMaps(0, instrumentMaps);
    panel->RefreshFromEngine();
    ASSERT_EQ(maps->GetPopupMenu().itemCount(), 3);
    EXPECT_EQ(maps->GetPopupMenu().getItem(1)->label, "Soft to loud");
    EXPECT_EQ(maps->GetPopupMenu().getItem(1)->id, 7);
    EXPECT_EQ(maps->GetPopupMenu().getItem(2)->label, "Legato");
    EXPECT_EQ(maps->GetPopupMenu().getItem(2)->id, 3);

    // The display held elsewhere: the refresh neither waits nor takes it;
    // the first tick after it is free does.
    Display().programIndex = 7;
    ASSERT_TRUE(Display().TryEnter());
    panel->RefreshFromEngine();
    Tick();
    EXPECT_EQ(Display().programIndex, 7);
    Display().Leave();
    Tick();
    EXPECT_EQ(Display().programIndex, 0) << "taken on the tick";

    // The curve at 200 pixels: points 0 and 1 on bin 0, the last on bin 749.
    FillDisplayWithBinHeights();
    Tick();
    GraphDisplay& curve = Curve(*panel);
    ASSERT_EQ(curve.ValueCount(), 1000);
    EXPECT_EQ(ShownBin(curve, 0), 0);
    EXPECT_EQ(ShownBin(curve, 1), 0);
    EXPECT_EQ(ShownBin(curve, 2), 1);
    EXPECT_EQ(ShownBin(curve, 999), 749);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("omt-panel", 470));

    // Narrower and wider displays still reach the top bins; none has no room.
    const OV::GP::Rect placed = curve.getRect();
    for (int32_t width : {100, 400, 1, 0}) {
        SCOPED_TRACE(width);
        curve.setRect({placed.left, placed.top, placed.left + width, placed.bottom});
        FillDisplayWithBinHeights();
        Tick();
        ASSERT_EQ(curve.ValueCount(), width * 5);
        if (width >= 100) {
            EXPECT_GE(ShownBin(curve, width * 5 - 1), 760);
        }
    }
    curve.setRect(placed);

    // The arrangement takes the display's layers, its own place and the morph position.
    Display().nodeCount = 2;
    Display().nodes[0] = {1.0f, 0, 7, {0.0f, 0.0f, 0.25f, 0.5f, 0.75f}};
    Display().nodes[1] = {0.5f, 1, 9, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}};
    Display().sourceIndex = 1;
    Display().morph = 0.625f;
    Tick();
    auto* arrangement = dynamic_cast<DyxZoneArrangement*>(panel->findControl(DyxModule::kArrangementId));
    ASSERT_NE(arrangement, nullptr);
    EXPECT_EQ(arrangement->layerCount, 2);
    EXPECT_EQ(arrangement->selectedLayer, 1);
    EXPECT_EQ(arrangement->position, 0.625f);
    EXPECT_EQ(arrangement->layers[1].id, 9);
    EXPECT_EQ(arrangement->layers[1].x[3], 1.0f);
    // A count past the table is cut to it.
    Display().nodeCount = 100000;
    Tick();
    EXPECT_EQ(arrangement->layerCount, BDYXResponse::kNodeCount);
    Display().nodeCount = 0;
    Tick();

    // A display busy while the tick reads it keeps the last curve.
    Tick();
    const float shown = curve.StoredValue(500);
    for (auto& value : Display().values) value = 1.0f;
    ASSERT_TRUE(Display().TryEnter());
    Tick();
    EXPECT_EQ(curve.StoredValue(500), shown);
    Display().Leave();
    Tick();
    EXPECT_NEAR(curve.StoredValue(500), 0.5f * curve.unipolarScale, 1e-5f);
}

// The Output knob by the pointer is heard; the slot emptied under the
// panel leaves its controls as they were, with no crash on refresh or tick.
TEST_F(MorphFilterPanelTest, TheOutputKnobIsHeardAndAnEmptiedSlotLeavesThePanelAlone)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    DyxModule* panel = PutMorphFilter();
    ASSERT_NE(panel, nullptr);
    DragKnob(Knob(*panel, 12), -120);
    Tick();
    const double low = RmsDb(PlayNote(441));
    DragKnob(Knob(*panel, 12), 120);
    Tick();
    const double high = RmsDb(PlayNote(17));
    EXPECT_GT(high, low + 3.0) << low << " dB with the Output knob lowered";

    const std::string morphText = Knob(*panel, 2).GetValueText();
    RemoveGroupEffect(*engine, 0, 0, 0);
    ASSERT_EQ(Group().insertEffects[0], nullptr);
    panel->RefreshFromEngine();
    panel->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(Knob(*panel, 2).GetValueText(), morphText);
    Tick();
}

} // namespace
} // namespace editor_panel_test
