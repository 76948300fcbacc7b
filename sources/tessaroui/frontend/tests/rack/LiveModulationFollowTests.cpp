// The live modulation value follows the group the edit view shows: the
// instrument opened by its header's edit switch, the group picked in the
// edit strip's group menu, the notes played through the host's render entry.

#include "ab/MidiEvent.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "tessaroui/editor/GroupAmpModule.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderBigSFC.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/MultiControlsEditForm.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace live_modulation_follow_test {
namespace {

constexpr int32_t kPanTarget = 3;
constexpr int32_t kGroupPan = 412;
// The strip's host in the multi's edit view.
constexpr int32_t kEditStripHostId = 2;

// Three groups: 0 on the low keys with its pan swung up, 1 on the high keys
// swung down, 2 on no key at all, so it never has a voice.
class LiveModulationFollowTest : public rack_test::RackEditorTest {
protected:
    static constexpr uint8_t kLowKey = 30;
    static constexpr uint8_t kHighKey = 90;

    void WriteInstrument() override
    {
        const std::filesystem::path wav = folder.path() / "tone.wav";
        sample_signals::WriteWav(wav, sample_signals::Sine(88200, kEditorRate, 440.0, 0.3), int32_t(kEditorRate));
        // The next file in the folder, swinging its groups the other way, less.
        ASSERT_NO_FATAL_FAILURE(WriteThreeGroups(wav, {-0.3f, 0.3f, 0.3f}, "Follow2"));
        ASSERT_NO_FATAL_FAILURE(WriteThreeGroups(wav, {0.5f, -0.5f, 0.5f}, "Follow"));
    }

    void WriteThreeGroups(const std::filesystem::path& wav, std::array<float, 3> swings, const std::string& name)
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        for (int32_t g = 0; g < 3; ++g) {
            ASSERT_EQ(program->AddGroup(), g);
            engine_test::MakeUnityPath(scratch, *program, g);
            // At 1 Hz a voice's pan stays at +swing for its first half second.
            ASSERT_NO_FATAL_FAILURE(
                engine_test::SetSquareLfo(*program->GetGroup(g), kPanTarget, swings[size_t(g)], 1.0f));
        }
        AddZone(*program, 0, 0, 63, wav);
        AddZone(*program, 1, 64, 127, wav);
        program->name = name;
        SaveInstrument(scratch, *program, name + ".qzi");
    }

    static void AddZone(BProgram& program, int32_t group, int16_t low, int16_t high, const std::filesystem::path& wav)
    {
        BZone* zone = program.GetZone(program.AddZone(group));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = low;
        zone->highKey = high;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
    }

    float Pan() { return engine->PanelQueries().GetLiveModulationValue(-1, kGroupPan); }

    // As the user opens the editor: the slot header's edit switch, then the tick.
    void OpenEditor()
    {
        multi->UpdateInstLists();
        multi->Layout();
        auto* header = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
        ASSERT_NE(header, nullptr);
        ASSERT_NE(header->GetModule(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*header->GetModule(), InstHeaderBase::kEditSwitchId));
        Tick();
        ASSERT_TRUE(multi->IsEditMode());
        auto* host = dynamic_cast<OV::VUX::SubFormControl*>(multi->findControl(kEditStripHostId));
        ASSERT_NE(host, nullptr);
        strip = dynamic_cast<MultiControlsEditForm*>(host->getSubForm());
        ASSERT_NE(strip, nullptr);
        strip->Refresh();
    }

    // The group's entry chosen in the strip's group menu.
    void PickGroup(int32_t group)
    {
        ASSERT_NE(strip->findControl(MultiControlsEditForm::kGroupMenuId), nullptr);
        const OV::VUX::DETAIL::MenuPath path{group};
        OV::VUX::MenuPathNoticeRecord notice{{}, &path, nullptr};
        ButtonMenuChoiceRecord choice{{OV::VUX::ControlNotice::kValueChanged, &notice}, 0};
        strip->onControlEvent(MultiControlsEditForm::kGroupMenuId, ButtonMenuControl2::kOpeningNotice, nullptr);
        strip->onControlEvent(MultiControlsEditForm::kGroupMenuId, OV::VUX::ControlNotice::kValueChanged, &choice);
        Tick();
        ASSERT_EQ(Program().activeGroupIdx, group);
    }

    // Buffers of `length` until `frames` have passed; the pan read after each
    // one from the second block of `length` on (the first may be a voice's start).
    std::vector<float> RenderReading(int32_t frames, uint32_t length)
    {
        std::vector<float> reads;
        for (int32_t done = 0; done < frames; done += int32_t(length)) {
            EXPECT_TRUE(host->renderBuffer(length));
            if (done >= int32_t(length) + 64) reads.push_back(Pan());
        }
        return reads;
    }

    static void ExpectAll(const std::vector<float>& reads, float expected, const char* what)
    {
        ASSERT_FALSE(reads.empty()) << what;
        for (size_t i = 0; i < reads.size(); ++i)
            ASSERT_NEAR(reads[i], expected, 0.01f) << what << ", read " << i;
    }

    // Both groups' notes started in one buffer, and ended.
    void PlayBoth(uint32_t length, const std::function<void()>& whilePlaying)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kLowKey, 100));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kHighKey, 100));
        whilePlaying();
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, kLowKey, 0));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, kHighKey, 0));
        for (int32_t done = 0; done < 22050; done += int32_t(length)) ASSERT_TRUE(host->renderBuffer(length));
    }

    MultiControlsEditForm* strip = nullptr;
};

TEST_F(LiveModulationFollowTest, TheEditedGroupsVoiceIsFollowedAndAGroupWithoutOneReadsUnknown)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_EQ(Program().activeGroupIdx, 0);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        // Both groups' voices start in one buffer.
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kLowKey, 100));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kHighKey, 100));
        ExpectAll(RenderReading(3000, length), 0.75f, "group 0 swings up");

        ASSERT_NO_FATAL_FAILURE(PickGroup(1));
        EXPECT_EQ(Pan(), -1.0f) << "nothing of group 0 stays";
        ExpectAll(RenderReading(3000, length), 0.25f, "group 1 swings down");

        ASSERT_NO_FATAL_FAILURE(PickGroup(2));
        EXPECT_EQ(Pan(), -1.0f);
        ExpectAll(RenderReading(1000, length), -1.0f, "group 2 has no voice");

        ASSERT_NO_FATAL_FAILURE(PickGroup(0));
        ExpectAll(RenderReading(1000, length), 0.75f, "group 0 again");

        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, kLowKey, 0));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, kHighKey, 0));
        for (int32_t done = 0; done < 22050; done += int32_t(length)) ASSERT_TRUE(host->renderBuffer(length));
        ASSERT_EQ(engine->GetPlayingVoiceCount(0, false), 0);
    }

    // Closing the editor follows nothing, however the voices play.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kLowKey, 100));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule(), InstHeaderBase::kEditSwitchId));
    EXPECT_EQ(engine->GetEditedProgram(), -1);
    Tick();
    EXPECT_FALSE(multi->IsEditMode());
    ExpectAll(RenderReading(1000, 100), -1.0f, "no editor");
}


// The edit view's header steps to the next instrument in the folder while
// group 1 is shown: the new instrument comes with its own current group, 0,
// and that is what the live value follows; nothing of the old one is read.
TEST_F(LiveModulationFollowTest, AnotherInstrumentLoadedIntoTheEditedSlotIsFollowedAtItsCurrentGroup)
{
    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonYes};
    });
    // As the program starts: the header bar is where loads and saves go through.
    manager->SetDocumentModule(manager->GetHeader());
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const bool first = Program().name == "Follow";
        ASSERT_NO_FATAL_FAILURE(PickGroup(1));
        PlayBoth(length, [&] { ExpectAll(RenderReading(3000, length), first ? 0.25f : 0.65f, "group 1"); });
        EXPECT_NE(Pan(), -1.0f) << "the last value is still shown";

        auto* header = dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader());
        ASSERT_NE(header, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*header->GetModule(), first ? InstHeaderBase::kNextId
                                                                         : InstHeaderBase::kPreviousId));
        Tick();
        ASSERT_EQ(Program().name, first ? "Follow2" : "Follow");
        ASSERT_EQ(Program().activeGroupIdx, 0);
        EXPECT_EQ(Pan(), -1.0f) << "nothing of the instrument before";
        PlayBoth(length, [&] { ExpectAll(RenderReading(3000, length), first ? 0.35f : 0.75f, "its group 0"); });
    }
}

// The group amplifier's pan knob shows on its mirror where the voice's LFO
// has the pan now, the knob itself at the stored pan, and lets the mirror
// go back to the knob when the shown group has no voice.
TEST_F(LiveModulationFollowTest, TheAmplifiersPanKnobShowsTheLivePanOfTheShownGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InstEditSubFormCtrl* ampHost = multi->GetEditView()->GetGroupAmpHost();
    ASSERT_NE(ampHost, nullptr);
    auto* amp = dynamic_cast<GroupAmpModule*>(ampHost->getSubForm());
    ASSERT_NE(amp, nullptr);
    auto* pan = dynamic_cast<ComboKnob*>(amp->findControl(GroupAmpModule::kPanKnobId));
    ASSERT_NE(pan, nullptr);
    ASSERT_NE(pan->subForm(), nullptr);
    ASSERT_NE(pan->subForm()->mirror(), nullptr);
    const float stored = pan->subForm()->knob()->getValue();
    const auto mirror = [&] { return pan->subForm()->mirror()->getValue(); };
    PlayBoth(100, [&] {
        for (int32_t done = 0; done < 3000; done += 100) ASSERT_TRUE(host->renderBuffer(100));
        Tick();
        EXPECT_EQ(pan->mirrorDetached, 1);
        EXPECT_NEAR(mirror(), 0.75f, 0.01f) << "group 0 swings up";
        EXPECT_FLOAT_EQ(pan->subForm()->knob()->getValue(), stored) << "the knob keeps the stored pan";

        ASSERT_NO_FATAL_FAILURE(PickGroup(2));
        for (int32_t done = 0; done < 1000; done += 100) ASSERT_TRUE(host->renderBuffer(100));
        Tick();
        EXPECT_EQ(pan->mirrorDetached, 0) << "group 2 has no voice";
        EXPECT_FLOAT_EQ(mirror(), stored);
    });
}

// A knob turned on group 1 is one undo step; undoing it brings back the
// instrument as it was, group 0 current, and the live value follows that.
TEST_F(LiveModulationFollowTest, AnUndoThatRestoresTheCurrentGroupIsFollowed)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(PickGroup(1));
    Program().GetGroup(1)->volume = 0.5f;
    // As the knob's gesture ends.
    engine->RecordUndoStep(0, BEngineTypes::kUndoUnspecified, 0, 0);
    PlayBoth(100, [&] { ExpectAll(RenderReading(3000, 100), 0.25f, "group 1"); });

    ASSERT_NE(strip->findControl(MultiControlsEditForm::kUndoId), nullptr);
    strip->onControlEvent(MultiControlsEditForm::kUndoId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    Tick();
    ASSERT_EQ(Program().activeGroupIdx, 0);
    ASSERT_FLOAT_EQ(Program().GetGroup(1)->volume, 1.0f) << "the knob's turn is undone";
    EXPECT_EQ(Pan(), -1.0f) << "nothing of the instrument before";
    for (const uint32_t length : {1u, 17u, 441u}) {
        SCOPED_TRACE(length);
        PlayBoth(length, [&] { ExpectAll(RenderReading(3000, length), 0.75f, "group 0 again"); });
    }
}

} // namespace
} // namespace live_modulation_follow_test
