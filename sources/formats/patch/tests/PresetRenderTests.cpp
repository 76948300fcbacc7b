// An effect preset heard: a group filter saved as a preset from one
// instrument and applied to the same instrument without it plays what the
// original plays, through the host's render entry at odd buffer lengths
// and at a second rate, with a note started and ended inside one buffer.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace preset_render_tests {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kRendered = 8820;

int16_t Noise(int i)
{
    uint32_t x = uint32_t(i) * 2654435761u + 977u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return int16_t(int32_t(x % 20001u) - 10000);
}

double Rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += double(v) * v;
    return std::sqrt(sum / double(x.size()));
}

struct HostRun {
    uint32_t block;
    float rate;
};

class PresetRender : public hosted_patch_test::HostedPatchTest<>, public ::testing::WithParamInterface<HostRun> {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        folder_.write("noise.wav", Pcm16WavBytes(int(kRate), 1, kRate, [](int i, int) { return Noise(i); }));
        WriteInstrument("plain.qzi", false);
        WriteInstrument("filtered.qzi", true);
    }

    void WriteInstrument(const std::string& file, bool filtered)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "noise.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        program->volume = 0.6f;
        if (filtered) {
            BParFX* block = program->GetGroup(0)->insertEffects.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->effectType = BParFX::kFilter;
            block->filter.filterType = 8;
            block->filter.values[BParFXFilter::Cutoff] = 0.3f;
            block->filter.values[BParFXFilter::Reso] = 0.2f;
        }
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // A short key 64 on and off within the first buffer, then key 60 on and
    // off within the rendered stretch; the left output.
    std::vector<float> Play(uint32_t block)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 90));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x80, 64, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 110));
        std::vector<float> out = RenderLeft(block, kRendered / 2);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        const std::vector<float> tail = RenderLeft(block, kRendered / 2);
        out.insert(out.end(), tail.begin(), tail.end());
        out.resize(std::min<size_t>(out.size(), kRendered));
        return out;
    }
};

TEST_P(PresetRender, AppliedFilterPresetPlaysAsTheSavedFilter)
{
    const uint32_t block = GetParam().block;
    ASSERT_NO_FATAL_FAILURE(OpenWithPatch("filtered.qzi", GetParam().rate));
    ASSERT_EQ(SavePreset(*rack_, PathOf("filter.qzp"), 0, 0, 0, 0, Preset::kInsertFX, 0, false, false, nullptr), 0);
    const std::vector<float> original = Play(block);
    host_.reset();

    ASSERT_NO_FATAL_FAILURE(OpenWithPatch("plain.qzi", GetParam().rate));
    const std::vector<float> dry = Play(block);
    rack_->GetProgram(0)->GetGroup(0)->selectedForEdit = 1;
    ASSERT_EQ(ApplyPreset(*rack_, PathOf("filter.qzp"), 0, 0, 0, 0, Preset::kInsertFX), 0);
    const std::vector<float> applied = Play(block);
    EXPECT_TRUE(messages_.empty());

    ASSERT_EQ(applied.size(), original.size());
    float peak = 0.0f;
    double worst = 0.0;
    for (size_t i = 0; i < original.size(); ++i) {
        peak = std::max(peak, std::fabs(original[i]));
        worst = std::max(worst, double(std::fabs(applied[i] - original[i])));
    }
    ASSERT_GT(peak, 0.01f);
    EXPECT_LT(20.0 * std::log10(std::max(worst, 1e-30) / peak), -120.0);
    // The filter is heard: the noise loses much of its level through it.
    EXPECT_LT(20.0 * std::log10(Rms(applied) / Rms(dry)), -3.0);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, PresetRender,
                         ::testing::Values(HostRun{441, 44100.0f}, HostRun{17, 44100.0f}, HostRun{441, 48000.0f}));

} // namespace preset_render_tests
