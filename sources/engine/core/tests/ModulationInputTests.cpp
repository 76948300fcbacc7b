// A modulation source's own value as the editor reads it for its rows: a
// square LFO on the volume, read after every host buffer, follows the
// halves of the cycle the output is heard loud and quiet in; a controller
// source reads the value the MIDI input gave it. Nothing is known of a
// group the editor does not show, nor once no voice refreshes it.

#include "engine/face/BPanelQueries.h"
#include "engine/render/BModulationMonitor.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace modulation_input_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr int32_t kVolumeTarget = 2;
constexpr int32_t kLfoSlot = 0;
constexpr int32_t kFirstExternalSlot = 16;
// Windows of the output the level is measured over.
constexpr size_t kWindow = 441;

class ModulationInput : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Signal(2, sample_signals::Sine(int64_t(kRate * 3.0), kRate, 440.0, 0.3)[0])), nullptr);
        program_->RebuildKeyZoneTable();
        rack_->GetVoiceRenderer().SetCurrentGroup(0, 0, false);
    }
    bool Input(int32_t slot, float& value) { return rack_->PanelQueries().GetModulationInputValue(0, 0, slot, value); }

    static double WindowDb(const std::vector<float>& left, size_t end)
    {
        double sum = 0.0;
        for (size_t i = end - kWindow; i < end; ++i) sum += double(left[i]) * double(left[i]);
        return 10.0 * std::log10(sum / double(kWindow) + 1e-30);
    }
};

// Each reading is taken after a buffer; where the output around it was heard
// at the loud level the reading is +1, at the quiet one -1 (the square's
// rounded edges lie between). Both halves are seen: the value moves.
TEST_P(ModulationInput, ASquareLfosReadingFollowsTheHeardHalvesOfItsCycle)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseSquareLfo(kVolumeTarget, 0.5f, 3.0f));
    float value = 0.0f;
    EXPECT_FALSE(Input(kLfoSlot, value)) << "nothing played yet";

    NoteOn(0);
    struct Reading {
        size_t end;
        float value;
    };
    std::vector<Reading> readings;
    std::vector<float> left;
    while (left.size() < size_t(kRate)) {
        EXPECT_TRUE(host_->renderBuffer(length));
        const float* channel = rack_->getOutputBuses().at(0)->getChannel(0);
        left.insert(left.end(), channel, channel + length);
        if (Input(kLfoSlot, value)) readings.push_back({left.size(), value});
    }
    ASSERT_FALSE(readings.empty());

    double loudest = -1e9, quietest = 1e9;
    for (size_t end = 2 * kWindow; end <= left.size(); end += kWindow) {
        loudest = std::max(loudest, WindowDb(left, end));
        quietest = std::min(quietest, WindowDb(left, end));
    }
    ASSERT_GT(loudest - quietest, 3.0) << "the LFO is heard on the volume";
    int32_t high = 0, low = 0;
    for (const Reading& r : readings) {
        ASSERT_TRUE(std::isfinite(r.value)) << "at frame " << r.end;
        // Readings next to the square's edge are skipped: only those with a
        // window at one level before and after them count.
        if (r.end < 2 * kWindow || r.end + kWindow > left.size()) continue;
        const double before = WindowDb(left, r.end), after = WindowDb(left, r.end + kWindow);
        if (std::fabs(before - loudest) < 0.5 && std::fabs(after - loudest) < 0.5) {
            EXPECT_NEAR(r.value, 1.0f, 0.02f) << "loud at frame " << r.end;
            ++high;
        } else if (std::fabs(before - quietest) < 0.5 && std::fabs(after - quietest) < 0.5) {
            EXPECT_NEAR(r.value, -1.0f, 0.02f) << "quiet at frame " << r.end;
            ++low;
        }
    }
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
    std::printf("[ measured ] buffers of %u: %zu readings, %d in loud windows, %d in quiet ones, %.2f dB apart\n",
                length, readings.size(), high, low, loudest - quietest);

    EXPECT_FALSE(rack_->PanelQueries().GetModulationInputValue(0, 1, kLfoSlot, value)) << "another group";
    EXPECT_FALSE(Input(BModulationMonitor::kSources, value)) << "past the sources";
    EXPECT_FALSE(Input(-1, value));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(22050, length);
    for (int32_t read = 0; read < 7 && Input(kLfoSlot, value); ++read) {
    }
    EXPECT_FALSE(Input(kLfoSlot, value)) << "no voice refreshes it";
}

// Controller 1 at 96 through the host's MIDI input: the source on the
// volume reads 96/127 while the note plays.
TEST_P(ModulationInput, AControllerSourceReadsTheValueTheMidiInputGaveIt)
{
    const uint32_t length = GetParam();
    BParExternalMod* source = Group().externalModulators.ResetSlot(0);
    ASSERT_NE(source, nullptr);
    source->sourceClass = BParExternalMod::kSource;
    source->sourceKind = BParExternalMod::kController;
    source->controllerNumber = 1;
    source->assignments[0].targetKind = kVolumeTarget;
    source->assignments[0].intensity = 0.5f;
    source->assignmentCount = 1;
    Group().RebuildModulation(true, false, false, true);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 1, 96));
    NoteOn(0);
    Render(4410, length);
    float value = -1.0f;
    ASSERT_TRUE(Input(kFirstExternalSlot, value));
    EXPECT_NEAR(value, 96.0f / 127.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(BufferLengths, ModulationInput, ::testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace modulation_input_test
