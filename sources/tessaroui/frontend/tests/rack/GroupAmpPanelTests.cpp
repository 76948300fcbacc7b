// The group amplifier under the group's insert chain in the edit view: its
// volume and pan knobs dragged, its phase and swap switches and its output
// menu pressed, each heard through the host's render entry or read back
// from the group; its Mod switch shows the amplifier's modulation rows.

#include "tessaroui/editor/GroupAmpModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

namespace editor_panel_test {
namespace {

// Reaches the group amplifier's panel through the edit view and measures each control by ear: a
// note is rendered through the host, both output channels are captured, and levels or wave shapes
// are compared with an earlier capture. The tests run as one sequence on the same group, so every
// change stays in force for the captures after it.
class GroupAmpPanelTest : public EditorPanelTest {
protected:
    // Null when the edit view has no amplifier host or the host holds another kind of form, so
    // callers assert the result before using it.
    GroupAmpModule* Amp()
    {
        InstEditSubFormCtrl* host = edit->GetGroupAmpHost();
        return host != nullptr ? dynamic_cast<GroupAmpModule*>(host->getSubForm()) : nullptr;
    }
    // Both channels after a note of key 60, the attack dropped.
    struct Stereo {
        std::vector<float> left, right;
    };
    // Renders in blocks of the given length but returns 8820 frames per channel whatever that
    // length is, so captures from different block sizes can be compared. The length must be above
    // zero, or the loop never gathers enough frames.
    Stereo PlayStereo(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        Stereo heard;
        // Whole blocks overshoot the target of 10820 frames: length 33 takes 328 blocks and gives
        // 10824, length 441 takes 25 and gives 11025. The cut and resize below remove the excess.
        while (heard.left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const auto& buses = engine->getOutputBuses();
            heard.left.insert(heard.left.end(), buses.at(0)->getChannel(0), buses.at(0)->getChannel(0) + length);
            heard.right.insert(heard.right.end(), buses.at(0)->getChannel(1), buses.at(0)->getChannel(1) + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // These blocks let the released note run on after the note-off and are not captured.
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(host->renderBuffer(length));
        heard.left.erase(heard.left.begin(), heard.left.begin() + 2000);
        heard.right.erase(heard.right.begin(), heard.right.begin() + 2000);
        heard.left.resize(8820);
        heard.right.resize(8820);
        return heard;
    }
    // Normalised by both energies, so level drops out: 1 for the same wave, -1 for its inversion.
    // No time shift is tried, so both signals must start at the same point of the wave.
    static double Correlation(const std::vector<float>& a, const std::vector<float>& b)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            ab += double(a[i]) * b[i];
            aa += double(a[i]) * a[i];
            bb += double(b[i]) * b[i];
        }
        // The tiny term keeps two silent signals from dividing zero by zero; they give 0.
        return ab / std::sqrt(aa * bb + 1e-30);
    }
};

TEST_F(GroupAmpPanelTest, VolumeAndPanDraggedAndTheSwitchesPressedAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(edit->GetGroupAmpHost()->getRect().top, edit->GetGroupChainHost()->getRect().bottom)
        << "the amplifier right under the group's chain";
    ExpectKnobs(*amp, {{GroupAmpModule::kVolumeKnobId, 411}, {GroupAmpModule::kPanKnobId, 412}});
    EXPECT_FALSE(amp->findControl(GroupAmpModule::kMuteSwitchId)->isVisible());
    EXPECT_FALSE(amp->findControl(GroupAmpModule::kSoloSwitchId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("group-amp-panel", 420));

    const Stereo dry = PlayStereo(33);
    const double dryLeft = RmsDb(dry.left);
    // A silent reference would make the level comparisons below meaningless, so the test stops
    // here.
    ASSERT_GT(dryLeft, -30.0);
    EXPECT_NEAR(RmsDb(dry.right), dryLeft, 0.5) << "centred";

    const float volumeBefore = Group().volume;
    DragKnob(Knob(*amp, GroupAmpModule::kVolumeKnobId), -20);
    Tick();
    EXPECT_LT(Group().volume, volumeBefore);
    const Stereo quieter = PlayStereo(17);
    EXPECT_LT(RmsDb(quieter.left), dryLeft - 3.0) << "the volume dragged down";
    // The lower bound tells a turned-down group from a muted one.
    EXPECT_GT(RmsDb(quieter.left), dryLeft - 40.0) << Group().volume;

    DragKnob(Knob(*amp, GroupAmpModule::kPanKnobId), 40);
    Tick();
    EXPECT_GT(Group().pan, 0.0f);
    const Stereo right = PlayStereo(441);
    EXPECT_GT(RmsDb(right.right), RmsDb(right.left) + 3.0) << "panned right";

    // The swap puts the louder channel left.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*amp, GroupAmpModule::kSwapSwitchId));
    Tick();
    EXPECT_EQ(Group().swapChannels, 1);
    const Stereo swapped = PlayStereo(441);
    EXPECT_GT(RmsDb(swapped.left), RmsDb(swapped.right) + 3.0) << "swapped";
    // Compared with the right channel before the swap: the volume and pan changes are still in
    // force, so the level must move across unchanged.
    EXPECT_NEAR(RmsDb(swapped.left), RmsDb(right.right), 0.1);

    // Phase invert turns the wave over and leaves its level.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*amp, GroupAmpModule::kPhaseInvertSwitchId));
    Tick();
    EXPECT_EQ(Group().invertPhase, 1);
    const Stereo inverted = PlayStereo(441);
    // The reference is the swapped capture, the state just before this switch. Correlation ignores
    // level, so the next check covers that separately.
    EXPECT_LT(Correlation(inverted.left, swapped.left), -0.99);
    EXPECT_NEAR(RmsDb(inverted.left), RmsDb(swapped.left), 0.1);
}

TEST_F(GroupAmpPanelTest, TheOutputMenuChecksTheGroupsOutputAndAChosenBusIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    auto* output = dynamic_cast<ButtonMenuControlWrapper*>(amp->findControl(GroupAmpModule::kOutputMenuId));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(Group().output, -1);
    EXPECT_EQ(output->getText(), "Output: default");
    const OV::VUX::PopupMenu& popup = output->GetPopupMenu();
    // After the sixteen buses and a separator.
    const int32_t defaultEntry = 17;
    EXPECT_EQ(popup.getItem(defaultEntry)->label, "default (instrument)");
    EXPECT_EQ(popup.getItemChecked(defaultEntry), 1);
    // The check state reads 1 for a checked entry and 2 for an unchecked one.
    EXPECT_EQ(popup.getItemChecked(2), 2);

    const UIA::Point at = CentreOf(*amp, *output);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(output->getMenu().isAttached());
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(output->getMenu(), 0, "group-amp-output-menu"));
    // Measured before the bus volume is lowered and the output changed, as the reference for the
    // routed level.
    const double direct = RmsDb(PlayNote(33));
    // Bus 3 at half its volume: the group is heard through it once chosen.
    Program().buses[2].volume = 0.5f;
    // Entries count from 0 and bus codes from 1024, so bus 3 is entry 2 with code 1026, the value
    // then found in the group's output.
    ASSERT_EQ(output->getMenu().entryAt({2})->getCommandId(), 1026);
    output->getMenu().activateEntry({2});
    Mouse(at, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(Group().output, 1026) << "bus 3";
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(RmsDb(PlayNote(17)), direct - 6.02, 0.3) << "through bus 3";
    EXPECT_EQ(output->getText(), "Output: Bus 3");
    EXPECT_EQ(output->GetPopupMenu().getItemChecked(2), 1);
    EXPECT_EQ(output->GetPopupMenu().getItemChecked(defaultEntry), 2);

    // An output changed elsewhere moves the check mark on the next tick.
    const BParameterCell bus6 = BParameterCell::Int(1024 + 5);
    // Written straight to the engine, past the menu, so the panel has to pick up code 1029 itself
    // and check entry 5.
    engine->SetEngineParameter(0, GroupAmpModule::kOutputParameter, kValueNormalized, &bus6, -1, 0, 0, false, false,
                               true, false);
    Tick();
    EXPECT_EQ(output->GetPopupMenu().getItemChecked(5), 1);
}

} // namespace
} // namespace editor_panel_test
