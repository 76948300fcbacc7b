// What a musician hears of an instrument's own volume, pan and tune (ids 411
// to 413): saved, loaded into a rack and played through the host's buffer
// entry, a level saved is the level heard.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kToneHz = 441.0;  // 100 frames a period
constexpr double kToneAmplitude = 16000.0;
constexpr int kSampleFrames = 44100;
constexpr uint32_t kNoteFrame = 5;
constexpr uint32_t kRenderedFrames = 8820;
// The measured stretch: well after the onset, well before the sample ends.
constexpr size_t kFrom = 1000;
constexpr size_t kTo = 8000;

double ToneValue(int frame)
{
    return kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * frame / kRate);
}

double Decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

struct Stereo {
    std::vector<float> left, right;
};

class InstrumentLevelsTest : public HostedPatchFileTest {
protected:
    void SetUp() override
    {
        HostedPatchFileTest::SetUp();
        // The same tone on both channels, so that a pan shows as one silent side.
        folder_.write("tone.wav", Pcm16WavBytes(kSampleFrames, 2, kRate, [](int i, int) { return ToneValue(i); }));
        ASSERT_NO_FATAL_FAILURE(OpenHost(float(kRate)));
    }

    // One zone over the keyboard playing the tone with every other gain at
    // unity; the instrument's own values written by id, as an editor does.
    void SaveInstrument(const std::string& file, float volume, float pan, float tuneOctaves)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        for (auto [id, value] : {std::pair{ParameterId::volume, volume}, std::pair{ParameterId::pan, pan},
                                 std::pair{ParameterId::tune, tuneOctaves}}) {
            const BParameterCell cell = BParameterCell::Float(value);
            ASSERT_EQ(scratch.SetEngineParameter(0, id, kValuePlain, &cell, 0, -1, -1, true, false, true, false),
                      kParameterWriteDone)
                << id;
        }
        Save(scratch, file, 0, 0);
    }

    // Loads `file` into slot 0 of the running rack (over whatever it held)
    // and plays key 60 from frame kNoteFrame of the first host buffer, in
    // host buffers of `hostBuffer` frames (none a multiple of 32).
    Stereo LoadAndPlay(const std::string& file, uint32_t hostBuffer = 441)
    {
        EXPECT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(kNoteFrame, 0, 0x90, 60, 127));
        Stereo out;
        for (uint32_t done = 0; done < kRenderedFrames; done += hostBuffer) {
            EXPECT_TRUE(host_->renderBuffer(hostBuffer));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.left.insert(out.left.end(), bus.getChannel(0), bus.getChannel(0) + hostBuffer);
            out.right.insert(out.right.end(), bus.getChannel(1), bus.getChannel(1) + hostBuffer);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        EXPECT_TRUE(host_->renderBuffer(hostBuffer));
        return out;
    }

    // Least-squares gain of `channel` against the sample over the measured
    // stretch (the sample's frame 0 at the note's frame).
    static double GainAgainstSample(const std::vector<float>& channel)
    {
        double cross = 0.0, energy = 0.0;
        for (size_t i = kFrom; i < kTo; ++i) {
            // The sample as stored: 16-bit values read as value / 32768.
            const double reference = int16_t(ToneValue(int(i - kNoteFrame))) / 32768.0;
            cross += channel[i] * reference;
            energy += reference * reference;
        }
        return cross / energy;
    }

    static double PeakOf(const std::vector<float>& channel)
    {
        double peak = 0.0;
        for (size_t i = kFrom; i < kTo; ++i)
            peak = std::max(peak, double(std::fabs(channel[i])));
        return peak;
    }

    // Frequency from the rising zero crossings of the measured stretch.
    static double FrequencyOf(const std::vector<float>& channel)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = kFrom + 1; i < kTo; ++i) {
            if (channel[i - 1] < 0.0f && channel[i] >= 0.0f) {
                const double at = double(i - 1) + channel[i - 1] / double(channel[i - 1] - channel[i]);
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        }
        return crossings > 0 ? crossings * double(kRate) / (last - first) : 0.0;
    }

};

// Volume as gain on both sides, measured in dB against the sample. Each file
// is loaded over the one before, so a level never glides in from the last
// instrument's.
TEST_F(InstrumentLevelsTest, SavedMasterVolumeIsTheGainHeardAfterLoad)
{
    struct Case {
        float volume;
        double decibels;
        uint32_t hostBuffer;
    };
    const Case cases[] = {{0.5f, -6.0206, 441}, {0.1f, -20.0, 441}, {1.0f, 0.0, 441},
                          {0.1f, -20.0, 17},    {0.5f, -6.0206, 100}, {1.0f, 0.0, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", host buffer " << c.hostBuffer);
        const std::string file = "volume" + std::to_string(int(c.volume * 10)) + ".qzi";
        SaveInstrument(file, c.volume, 0.0f, 0.0f);
        const Stereo out = LoadAndPlay(file, c.hostBuffer);
        const BProgram* program = rack_->GetProgram(0);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->volume, c.volume);
        for (const std::vector<float>* channel : {&out.left, &out.right}) {
            const double measured = Decibels(GainAgainstSample(*channel));
            EXPECT_NEAR(measured, c.decibels, 0.001) << "measured " << measured << " dB";
        }
        // Nothing before the note.
        for (uint32_t i = 0; i < kNoteFrame; ++i)
            ASSERT_EQ(out.left[i], 0.0f) << i;
    }
}

// A pan of -1 or +1 puts the whole signal on one side at the instrument's
// volume and leaves the other side silent.
TEST_F(InstrumentLevelsTest, SavedMasterPanPutsTheSignalOnOneSide)
{
    struct Case {
        float pan;
        const char* file;
        bool leftSounds;
    };
    for (const Case c : {Case{-1.0f, "left.qzi", true}, Case{1.0f, "right.qzi", false}}) {
        SCOPED_TRACE(c.file);
        SaveInstrument(c.file, 1.0f, c.pan, 0.0f);
        const Stereo out = LoadAndPlay(c.file);
        EXPECT_EQ(rack_->GetProgram(0)->pan, c.pan);
        const std::vector<float>& sounding = c.leftSounds ? out.left : out.right;
        const std::vector<float>& silent = c.leftSounds ? out.right : out.left;
        EXPECT_NEAR(Decibels(GainAgainstSample(sounding)), 0.0, 0.001);
        EXPECT_EQ(PeakOf(silent), 0.0);
    }
}

// The instrument's tune moves every voice's pitch by its ratio; measured
// roughly here (pitch accuracy has its own tests).
TEST_F(InstrumentLevelsTest, SavedMasterTuneMovesThePitch)
{
    for (const double semitones : {7.0, -5.0}) {
        SCOPED_TRACE(semitones);
        const std::string file = "tune" + std::to_string(int(semitones)) + ".qzi";
        SaveInstrument(file, 1.0f, 0.0f, float(semitones / 12.0));
        const Stereo out = LoadAndPlay(file);
        EXPECT_NEAR(rack_->GetProgram(0)->tune, std::exp2(semitones / 12.0), 1e-6);
        const double cents = 1200.0 * std::log2(FrequencyOf(out.left) / kToneHz);
        EXPECT_NEAR(cents, semitones * 100.0, 2.0);
    }
}

} // namespace
