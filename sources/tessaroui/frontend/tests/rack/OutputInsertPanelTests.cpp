// The output section's insert panel in the program's rack: an effect put on
// an output channel's insert slot, its panel opened with the slot button and
// the Edit switch, its Output knob dragged and heard on that channel.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BOutputConfiguration.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/frontend/OutputStrip.h"

namespace editor_panel_test {
namespace {

class OutputInsertPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        standInLimiter_ = false;
        EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        manager->outputsVisible = 1;
        manager->insertsVisible = 1;
        // The rack makes the section where it first shows it.
        rack->UpdateLayout();
        auto* host = dynamic_cast<VUX::SubFormControl*>(rack->findControl(2));
        ASSERT_NE(host, nullptr);
        section = dynamic_cast<OutputModule*>(host->getSubForm());
        ASSERT_NE(section, nullptr);
        section->RefreshAll();
        rack->UpdateLayout();
        Tick();
        ASSERT_NE(section->GetStrip(0), nullptr);
    }

    BOutputConfiguration::OutputPartition& Output(int32_t channel)
    {
        return *engine->GetRack()->GetOutputConfiguration().GetPartition(channel);
    }
    void Click(VUX::Form& form, int32_t id)
    {
        VUX::Control* control = form.findControl(id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(control->isVisible()) << id;
        const UIA::Point at = CentreOf(form, *control);
        Mouse(at, UIA::kButtonDown);
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    OV::GP::Rect HostRect() { return rack->findControl(2)->getRect(); }

    OutputModule* section = nullptr;
};

TEST_F(OutputInsertPanelTest, TheSelectedSlotsPanelEditsTheChannelsEffectAndIsHeard)
{
    constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};
    std::vector<double> dry;
    for (const uint32_t length : kLengths) dry.push_back(RmsDb(PlayNote(length)));

    // A compressor in the main channel's second slot; nothing is edited yet.
    OutputChannel& strip = *section->GetStrip(0);
    strip.ApplySlotChoice(1, 0x40000 | BParFX::kCompressor << 8);
    Tick();
    ASSERT_EQ(Output(0).GetEffect(1)->effectType, BParFX::kCompressor);
    EXPECT_EQ(section->GetInsertPanel(), nullptr);
    const OV::GP::Rect resting = HostRect();

    // The slot button selects the slot and opens its panel above the strips.
    ASSERT_NO_FATAL_FAILURE(Click(strip, OutputChannel::kSlotButtonIds[1]));
    EXPECT_EQ(section->InsertSelection(), (0 << 8) | 1);
    InstEditModule* panel = section->GetInsertPanel();
    ASSERT_NE(panel, nullptr);
    VUX::Control* panelHost = section->findControl(OutputModule::kInsertPanelId);
    ASSERT_NE(panelHost, nullptr);
    EXPECT_EQ(panelHost->getLayer(), 3);
    EXPECT_EQ(panel->GetProgramIndex(), kOutputProgramBase | 0);
    EXPECT_EQ(panel->GetSlotIndex(), 1);
    EXPECT_EQ(panel->GetGroupIndex(), -1);
    EXPECT_EQ(panel->GetLocationKind(), InstEditModule::kOutputChain);
    auto* effectPanel = dynamic_cast<EffectBaseModule*>(panel);
    ASSERT_NE(effectPanel, nullptr);
    EXPECT_EQ(effectPanel->GetEffectParameters(), Output(0).GetEffect(1));
    EXPECT_FALSE(panel->IsSelectionFrameShown());
    // The section grows upwards by the panel: its bottom edge stays.
    const OV::GP::Rect grown = HostRect();
    EXPECT_EQ(grown.bottom, resting.bottom);
    EXPECT_EQ(grown.height(), resting.height() + panelHost->getRect().height());
    EXPECT_EQ(panelHost->getRect().bottom, section->findControl(OutputModule::kStripAreaId)->getRect().top);

    // Its Output knob turned down quietens the channel at every buffer length.
    auto* output = dynamic_cast<ComboKnob*>(panel->findControl(EffectBaseModule::kOutputKnobId));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->parameterId, 21);
    const float before = Output(0).GetEffect(1)->outputLevel;
    ASSERT_NO_FATAL_FAILURE(DragKnob(*output, -300));
    Tick();
    EXPECT_LT(Output(0).GetEffect(1)->outputLevel, before);
    for (size_t i = 0; i < std::size(kLengths); ++i)
        EXPECT_LT(RmsDb(PlayNote(kLengths[i])), dry[i] - 20.0) << kLengths[i] << " frames a buffer";

    // The Edit switch closes the panel and the section shrinks back.
    ASSERT_NO_FATAL_FAILURE(Click(*section, OutputModule::kInsertEditorId));
    EXPECT_EQ(section->GetInsertPanel(), nullptr);
    EXPECT_EQ(section->findControl(OutputModule::kInsertPanelId), nullptr);
    EXPECT_EQ(HostRect(), resting);
    ASSERT_NO_FATAL_FAILURE(Click(*section, OutputModule::kInsertEditorId));
    ASSERT_NE(section->GetInsertPanel(), nullptr);

    // Without a selection the panel names nothing, and the next refresh removes it.
    section->SetInsertSelection(-1);
    EXPECT_EQ(section->GetInsertPanel()->GetProgramIndex(), -1);
    EXPECT_EQ(section->GetInsertPanel()->GetSlotIndex(), -1);
    section->RefreshAll();
    EXPECT_EQ(section->GetInsertPanel(), nullptr);
}

} // namespace
} // namespace editor_panel_test
