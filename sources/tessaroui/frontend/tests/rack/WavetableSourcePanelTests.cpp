// The source panel of a group in the wavetable mode, driven with the mouse
// as a user does: the form and quality menus and the "Inharmonic" switch
// write the group and choose the oscillator kernel that is heard, measured
// through the host's render entry on a cycle of two partials.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/frontend/tests/rack/WavetableHeard.h"

#include "engine/parblocks/BParSrcMode.h"

namespace editor_panel_test {
// Its own names: the rack tests build as one unit.
namespace wavetable_source_panel {
namespace {

using rack_test::FitPartials;
using rack_test::kKey60Hz;
using rack_test::PartialFit;

class WavetableSourcePanelTest : public EditorPanelTest {
protected:
    // Two cycles of a fundamental with its octave at half its level, played
    // by the group in the wavetable mode.
    void WriteInstrument() override
    {
        const std::string bytes =
            rack_test::CycleWavBytes(2, [](int32_t, double t) { return std::sin(t) + 0.5 * std::sin(2.0 * t); });
        WriteOneZoneInstrument("cycle.wav", bytes, "Cycle", BParSrcMode::kWavetable);
    }

    // The note of key 60 fitted with partials at 1, 1.5 and 2 times its pitch.
    PartialFit HeardNote() { return FitPartials(PlayNote(441), kRate, {kKey60Hz, 1.5 * kKey60Hz, 2.0 * kKey60Hz}); }

    std::string Caption(GroupSourceModule& source, int32_t id)
    {
        return dynamic_cast<ButtonMenuControlWrapper*>(source.findControl(id))->getText();
    }
};

TEST_F(WavetableSourcePanelTest, TheFormAndQualityMenusAndTheInharmonicSwitchChooseWhatIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm);
    constexpr int32_t kFormMenu = 22, kQualityMenu = 31, kInharmonicSwitch = 48, kInharmonicKnob = 44;
    for (int32_t id : {kFormMenu, kQualityMenu, kInharmonicSwitch})
        EXPECT_TRUE(source->findControl(id)->isVisible()) << id;
    EXPECT_FALSE(source->findControl(kInharmonicKnob)->isVisible()) << "shown with the switch only";

    // A new group reads its table at "High": both partials as the cycle
    // holds them.
    EXPECT_EQ(Caption(*source, kQualityMenu), "High");
    const PartialFit high = HeardNote();
    ASSERT_GT(high.amplitudes[0], 0.05);
    EXPECT_NEAR(high.amplitudes[2] / high.amplitudes[0], 0.5, 0.005);
    EXPECT_LT(high.amplitudes[1] / high.amplitudes[0], 0.001);

    // "Lo-Fi" reads the stored point before the phase: the noise of the
    // points skipped between the table's samples rises over the partials.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*source, kQualityMenu, 0));
    EXPECT_EQ(Group().sourceMode.quality, 0);
    EXPECT_EQ(Caption(*source, kQualityMenu), "Lo-Fi");
    const PartialFit lofi = HeardNote();
    EXPECT_NEAR(lofi.amplitudes[2] / lofi.amplitudes[0], 0.5, 0.02);
    EXPECT_GT(lofi.residualDb, high.residualDb + 20.0);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*source, kQualityMenu, 3));
    EXPECT_EQ(Group().sourceMode.quality, 3);
    EXPECT_EQ(Caption(*source, kQualityMenu), "Best");
    const PartialFit best = HeardNote();
    EXPECT_LT(best.residualDb, lofi.residualDb - 20.0);

    // "Mirror" folds the cycle: partials the table does not hold.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*source, kFormMenu, 12));
    EXPECT_EQ(Group().sourceMode.formType, 12);
    EXPECT_EQ(Caption(*source, kFormMenu), "Mirror");
    EXPECT_GT(HeardNote().residualDb, best.residualDb + 40.0);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*source, kFormMenu, 0));
    EXPECT_EQ(Group().sourceMode.formType, 0);
    EXPECT_NEAR(HeardNote().residualDb, best.residualDb, 3.0) << "\"Linear\" reads the cycle as it is again";

    // The inharmonic family: neutral at its middle, it spreads the partials
    // once its knob is turned down. The fundamental stays, the octave goes
    // to 1 + 2^(2h - 1) times the pitch.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*source, kInharmonicSwitch));
    Tick();
    source = SourcePanel();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(Group().sourceMode.wavetableSwitch);
    ASSERT_TRUE(source->findControl(kInharmonicKnob)->isVisible());
    const PartialFit neutral = HeardNote();
    EXPECT_NEAR(neutral.amplitudes[2] / neutral.amplitudes[0], 0.5, 0.005);
    DragKnob(Knob(*source, kInharmonicKnob), -40);
    Tick();
    const double h = Group().sourceMode.inharmonic;
    ASSERT_LT(h, 0.3);
    const double octave = 1.0 + std::pow(2.0, 2.0 * h - 1.0);
    const PartialFit spread = FitPartials(PlayNote(441), kRate, {kKey60Hz, octave * kKey60Hz, 2.0 * kKey60Hz});
    EXPECT_NEAR(spread.amplitudes[0], best.amplitudes[0], 0.05 * best.amplitudes[0]);
    EXPECT_NEAR(spread.amplitudes[1] / spread.amplitudes[0], 0.5, 0.02);
    EXPECT_LT(spread.amplitudes[2] / spread.amplitudes[0], 0.01);
}

} // namespace
} // namespace wavetable_source_panel
} // namespace editor_panel_test
