// An instrument whose group plays a WAV of single-cycle frames in the
// wavetable source mode, saved with the program's saver and loaded through
// the load path: the loaded sample holds the table set of its frames and a
// note's machine plays from it.

#include "ab/MidiEvent.h"
#include "dsp/WavetableMipBuilder.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BMachineBase.h"
#include "formats/patch/tests/HostedPatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wavetable_instrument_load_tests {

constexpr int kCycle = 2048;
constexpr int kMorphCycles = 64;
constexpr int kCycles = 2 + kMorphCycles;

// A saw, a square, then 64 cycles morphing from a sine to the saw.
int16_t CycleValue(int frame)
{
    const int cycle = frame / kCycle;
    const double p = double(frame % kCycle) / kCycle;
    const double saw = 2.0 * p - 1.0;
    double v = 0.0;
    if (cycle == 0)
        v = saw;
    else if (cycle == 1)
        v = p < 0.5 ? 1.0 : -1.0;
    else {
        const double mix = double(cycle - 2) / (kMorphCycles - 1);
        v = (1.0 - mix) * std::sin(6.283185307179586 * p) + mix * saw;
    }
    return int16_t(std::lrint(20000.0 * v));
}

class WavetableInstrumentLoad : public hosted_patch_test::HostedPatchTest<> {};

TEST_F(WavetableInstrumentLoad, ASavedWavetableGroupLoadsWithTheTablesOfItsFrames)
{
    folder_.write("cycles.wav", Pcm16WavBytes(kCycles * kCycle, 1, 44100, [](int i, int) { return CycleValue(i); }));
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "cycles.wav");
        ASSERT_NE(program, nullptr);
        program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kWavetable;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        ASSERT_EQ(Save(scratch, "wavetable.qzi", 0, 0), PatchSaver::kSaved);
    }

    ASSERT_NO_FATAL_FAILURE(OpenWithPatch("wavetable.qzi", 44100.0f));
    BProgram* loaded = rack_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kWavetable);
    BSample* sample = loaded->GetZone(0)->GetSample();
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(sample->HasMarkerTable(BSample::kFlagWavetableData));
    ASSERT_EQ(sample->wavetableData.FrameCount(), kCycles);

    // The frames as the file holds them, in order.
    std::vector<float> values(size_t(kCycles * kCycle));
    for (int i = 0; i < kCycles * kCycle; ++i)
        values[size_t(i)] = float(CycleValue(i)) / 32768.0f;
    WavetableMips expected;
    OV::DSP::buildWavetableMips(expected, values.data(), int64_t(values.size()));
    for (const int k : {0, 1, 2, 34, kCycles - 1}) {
        SCOPED_TRACE(k);
        const WavetableMipSet& got = *sample->wavetableData.frames[size_t(k)];
        const WavetableMipSet& want = *expected.frames[size_t(k)];
        const WavetableMipSet& gotQuadrature = *sample->wavetableData.quadratureFrames[size_t(k)];
        const WavetableMipSet& wantQuadrature = *expected.quadratureFrames[size_t(k)];
        for (int32_t f = 0; f < wavetable::kMipSetFloats; ++f) {
            ASSERT_EQ(got.samples[f], want.samples[f]) << f;
            ASSERT_EQ(gotQuadrature.samples[f], wantQuadrature.samples[f]) << f;
        }
    }

    // A note's machine plays from the loaded set.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 100));
    RenderLeft(441, 441);
    BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->machine, nullptr);
    EXPECT_EQ(voice->machine->wavetableData, &sample->wavetableData);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    RenderLeft(441, 4410);
}

} // namespace wavetable_instrument_load_tests
