// The live modulation value the editor shows of the group it shows: the
// followed voice's pan under a square LFO, rendered through the host's buffer
// entry, read while the voice plays and after it is gone. A modulation
// source's own value as the editor's rows read it: a square LFO on the
// volume, read after every host buffer, follows the halves of the cycle the
// output is heard loud and quiet in; a controller source reads the value the
// MIDI input gave it.

#include "engine/face/BPanelQueries.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/render/BModulationMonitor.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace live_modulation_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr int32_t kPanTarget = 3;
constexpr int32_t kGroupPan = 412;
constexpr int32_t kVolumeTarget = 2;
constexpr int32_t kLfoSlot = 0;
constexpr int32_t kFirstExternalSlot = 16;

class LiveModulation : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Signal(2, sample_signals::Sine(int64_t(kRate * 3.0), kRate, 440.0, 0.3)[0])), nullptr);
        program_->RebuildKeyZoneTable();
        // Half a swing each way, up first, a third of a second per cycle.
        ASSERT_NO_FATAL_FAILURE(UseSquareLfo(kPanTarget, 0.5f, 3.0f));
    }
    float Pan() { return rack_->PanelQueries().GetLiveModulationValue(-1, kGroupPan); }
};

// While the shown group's voice plays every read has its modulated pan, the
// LFO's upper half (+0.5 of -1..1, position 0.75); once the voice is gone
// the last value stays for six more reads and then is unknown. Showing
// another group forgets it at once.
TEST_P(LiveModulation, TheShownVoicesPanReadsUntilNoLongerRefreshed)
{
    const uint32_t length = GetParam();
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
    EXPECT_EQ(Pan(), -1.0f) << "nothing played yet";

    NoteOn(0);
    std::vector<float> playing;
    Render(6000, length, [&](size_t done) {
        // From the voice's second block on: the first may still be its start delay.
        if (done < length + 64)
            return;
        playing.push_back(Pan());
        playing.push_back(Pan());
    });
    ASSERT_FALSE(playing.empty());
    for (size_t i = 0; i < playing.size(); ++i)
        ASSERT_NEAR(playing[i], 0.75f, 0.01f) << "read " << i << " of a voice refreshed each block";

    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(22050, length);
    for (int32_t read = 0; read < 6; ++read)
        EXPECT_NEAR(Pan(), 0.75f, 0.01f) << "read " << read << " of the last value";
    EXPECT_EQ(Pan(), -1.0f) << "not refreshed since";
    EXPECT_EQ(Pan(), -1.0f);

    NoteOn(0);
    Render(2000, length);
    EXPECT_NEAR(Pan(), 0.75f, 0.01f);
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 1);
    EXPECT_EQ(Pan(), -1.0f) << "another group shows nothing of this one's";
    EXPECT_EQ(rack_->PanelQueries().GetLiveModulationValue(-1, 477), -1.0f) << "ids past the named ones";
    EXPECT_EQ(rack_->PanelQueries().GetLiveModulationValue(16, kGroupPan), -1.0f) << "a module slot past 15";
}

// A panel reading on its own thread while the voices write and the blocks
// publish: every read is a position or unknown. Reads faster than the blocks
// count the values down to unknown between two blocks.
TEST_P(LiveModulation, APanelThreadReadsWhileTheBlocksPublish)
{
    const uint32_t length = GetParam();
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
    std::atomic<bool> done{false};
    std::atomic<int32_t> reads{0};
    std::atomic<int32_t> known{0};
    std::atomic<int32_t> wrong{0};
    std::thread panel([&] {
        while (!done.load(std::memory_order_acquire)) {
            const float pan = Pan();
            if (pan != -1.0f) {
                known.fetch_add(1, std::memory_order_relaxed);
                if (pan < 0.0f || pan > 1.0f)
                    wrong.fetch_add(1, std::memory_order_relaxed);
            }
            reads.fetch_add(1, std::memory_order_release);
        }
    });
    NoteOn(0);
    // Each buffer waits for two whole reads after the one before it, so at
    // least one read starts after a publish however the threads are scheduled.
    Render(6000, length, [&](size_t) {
        const int32_t seen = reads.load(std::memory_order_acquire);
        while (reads.load(std::memory_order_acquire) < seen + 2)
            std::this_thread::yield();
    });
    done.store(true, std::memory_order_release);
    panel.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(known.load(), 0);
    Render(size_t(length), length);
    EXPECT_NEAR(Pan(), 0.75f, 0.01f) << "the next block refreshes it";
}

// A send level's live value is the modulated amount times the level the
// effect in its slot holds: half the level, half the value. A slot that
// holds another effect shows nothing.
TEST_P(LiveModulation, ASendLevelReadsAroundTheLevelItsSlotsEffectHolds)
{
    constexpr int32_t kSendTarget = 103;
    constexpr int32_t kFirstSendLevel = ParameterId::sendlevel_0;
    const uint32_t length = GetParam();
    BParFX* sends = Group().insertEffects.ResetSlot(0);
    ASSERT_NE(sends, nullptr);
    sends->effectType = BParFX::kSendLevels;
    sends->sendLevels.values[0] = 0.5f;
    ASSERT_NO_FATAL_FAILURE(UseSquareLfo(kSendTarget, 0.5f, 3.0f));
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
    NoteOn(0);
    Render(2000, length);

    const BParameterDescriptor& level = ParameterDescriptorTable::Get(kFirstSendLevel);
    const float half = rack_->PanelQueries().GetLiveModulationValue(0, kFirstSendLevel);
    ASSERT_GT(half, 0.0f);
    ASSERT_LT(half, 1.0f);
    sends->sendLevels.values[0] = 0.25f;
    const float quarter = rack_->PanelQueries().GetLiveModulationValue(0, kFirstSendLevel);
    EXPECT_NEAR(level.FromNormalized(quarter), 0.5f * level.FromNormalized(half), 1e-4f);
    sends->effectType = BParFX::kFilter;
    EXPECT_EQ(rack_->PanelQueries().GetLiveModulationValue(0, kFirstSendLevel), -1.0f) << "no send effect in the slot";
    sends->effectType = BParFX::kSendLevels;
    EXPECT_NEAR(rack_->PanelQueries().GetLiveModulationValue(0, kFirstSendLevel), quarter, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, LiveModulation, ::testing::Values(17u, 441u));

// Windows of the output the level is measured over.
constexpr size_t kWindow = 441;

// The same group with the square LFO on the volume instead, in the buffer
// lengths that matter where a sound is the point.
class ModulationInput : public LiveModulation {
protected:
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
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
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
    rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 1, 96));
    NoteOn(0);
    Render(4410, length);
    float value = -1.0f;
    ASSERT_TRUE(Input(kFirstExternalSlot, value));
    EXPECT_NEAR(value, 96.0f / 127.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(BufferLengths, ModulationInput, ::testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace live_modulation_test
