// A modulation shape saved with its instrument is heard after loading: a
// velocity source on the volume through a table or a curve, the instrument
// saved by the program's saver, loaded into a rack and played through the
// host's buffer entry.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace modulation_shape_saved_render_tests {

constexpr uint32_t kRate = 44100;
constexpr int kSampleFrames = 44100;
// Frames that must be gathered before playing stops: 0.2 s, or 20 buffers of 441. Other block
// sizes overshoot: blocks of 17 need 519 buffers and give 8823 frames, blocks of 100 need 89 and
// give 8900.
constexpr uint32_t kRendered = 8820;
// The level is measured from 50 ms to 150 ms, which leaves out the start of the note. kTo has to
// stay below kRendered, so that the stretch lies inside what was gathered.
constexpr size_t kFrom = 2205;
constexpr size_t kTo = 6615;

// kNone still has the velocity assignment, just without a table or curve, so the plain instrument
// also gets quieter at lower velocity.
enum class Shape { kNone, kFlatTable, kFallingCurve };

class ModulationShapeSavedRender : public HostedPatchFileTest {
protected:
    void SetUp() override
    {
        HostedPatchFileTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(kSampleFrames, 1, kRate, [](int i, int) {
                          return 16000.0 * std::sin(2.0 * std::numbers::pi * 441.0 * i / kRate);
                      }));
        ASSERT_NO_FATAL_FAILURE(OpenHost(float(kRate)));
    }

    void SaveInstrument(const std::string& file, Shape shape)
    {
        // A separate instrument holds the edits, so the shape can reach the playing rack only
        // through the saved file.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        BParExternalMod* source = program->GetGroup(0)->externalModulators.ResetSlot(0);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kVelocity;
        BModAssignment& entry = source->assignments[0];
        entry.targetKind = 2;
        entry.intensity = 1.0f;
        source->assignmentCount = 1;
        if (shape == Shape::kFlatTable) {
            // UseTable comes before entry.table is dereferenced, as UseCurve does for entry.curve
            // below.
            entry.UseTable();
            // With the same value throughout, the table's output no longer depends on the
            // velocity, so 127 and 64 have to give the same level.
            for (float& v : static_cast<BModTable&>(*entry.table).values)
                v = 0.25f;
        } else if (shape == Shape::kFallingCurve) {
            entry.UseCurve();
            auto& curve = static_cast<BModCurve&>(*entry.curve);
            // Falls from 1 at input 0 to 0 at input 1, so full velocity should silence the note.
            curve.points[0] = {0.0f, 1.0f, 0.0f};
            curve.points[1] = {1.0f, 0.0f, 0.0f};
            curve.pointCount = 2;
        }
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // Loads `file` into slot 0 and plays key 60 at `velocity` in host
    // buffers of `block`; the level of the measured stretch.
    double LoadAndPlayDb(const std::string& file, uint8_t velocity, uint32_t block = 441)
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // this method returns a double.
        EXPECT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, velocity));
        std::vector<float> left;
        for (uint32_t done = 0; done < kRendered; done += block) {
            EXPECT_TRUE(host_->renderBuffer(block));
            const float* data = rack_->getOutputBuses().at(0)->getChannel(0);
            // Copied out after each buffer, so that the stretch can span many host blocks.
            left.insert(left.end(), data, data + block);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Another 0.2 s lets the released note fade, so it does not sound into the next call's
        // measurement.
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(host_->renderBuffer(441));
        return sample_signals::RmsDb(left, kFrom, kTo);
    }

};

TEST_F(ModulationShapeSavedRender, ASavedTableOrCurveShapesTheLoadedInstrumentsLevel)
{
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("plain.qzi", Shape::kNone));
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("table.qzi", Shape::kFlatTable));
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("curve.qzi", Shape::kFallingCurve));
    const double full = LoadAndPlayDb("plain.qzi", 127);
    const double half = LoadAndPlayDb("plain.qzi", 64);
    // The velocity signal at 64, taken from the plain instrument's own level drop as an amplitude
    // ratio; 64/127 would be about 0.50.
    const double signal64 = std::pow(10.0, (half - full) / 20.0);
    ASSERT_GT(signal64, 0.4);
    ASSERT_LT(signal64, 0.6);
    // Neither size divides 441, so the shaped levels are also checked at block sizes other than
    // the one used for the reference.
    for (uint32_t block : {17u, 100u}) {
        SCOPED_TRACE(block);
        // The velocity reaches the volume through the script cubed.
        EXPECT_NEAR(LoadAndPlayDb("table.qzi", 127, block) - full, -36.12, 0.05);
        // 0.25 cubed is 20 * 3 * log10(0.25) = -36.12 dB, the same as at velocity 127.
        EXPECT_NEAR(LoadAndPlayDb("table.qzi", 64, block) - full, -36.12, 0.05);
        EXPECT_LT(LoadAndPlayDb("curve.qzi", 127, block) - full, -80.0);
        // The curve turns the signal s into 1 - s, and the cube makes 20 dB a decade into 60. For
        // s = 0.5 that is about -18.06 dB.
        EXPECT_NEAR(LoadAndPlayDb("curve.qzi", 64, block) - full, 60.0 * std::log10(1.0 - signal64), 0.1);
    }
}

} // namespace modulation_shape_saved_render_tests
