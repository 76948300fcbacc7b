// An instrument saved in every form (its samples referred to relatively or
// absolutely, copied beside the patch, compressed, packed into a monolith)
// loads back and plays the same frames through the host's buffer entry, at
// its own, non-default volume.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/tests/HostedPatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace saved_instrument_render_tests {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 44100;
constexpr float kVolume = 0.5f; // -6 dB
constexpr uint32_t kRendered = 4410;

int16_t ToneValue(int frame) { return int16_t(12000.0 * std::sin(2.0 * std::numbers::pi * 441.0 * frame / kRate)); }

class SavedInstrumentRenderTest : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        fs::create_directories(folder_.path() / "src");
        folder_.write("src/tone.wav", Pcm16WavBytes(8820, 1, kRate, [](int i, int) { return ToneValue(i); }));
        ASSERT_NO_FATAL_FAILURE(OpenEmpty(float(kRate)));
    }

    // A fresh instrument on the tone at kVolume, saved through the engine's entry.
    void SaveAs(const std::string& file, int32_t kind, uint8_t pathOption, uint8_t compress)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "src/tone.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        const BParameterCell cell = BParameterCell::Float(kVolume);
        ASSERT_EQ(scratch.SetEngineParameter(0, ParameterId::volume, kValuePlain, &cell, 0, -1, -1, true, false, true,
                                             false),
                  kParameterWriteDone);
        ASSERT_EQ(SavePatch(scratch, 0, 0, PathOf(file), BPath(), kind, pathOption, 1, -1, compress, 0, nullptr), 0)
            << file;
    }

    // Key 60 on and off inside the first host buffer of 100 frames, then held
    // again from the second buffer on.
    std::vector<float> LoadAndPlay(const std::string& file)
    {
        EXPECT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk) << file;
        EXPECT_EQ(rack_->GetRack()->GetProgram(0)->volume, kVolume) << file;
        std::vector<float> out;
        constexpr uint32_t kBlock = 100;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 127));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(60, 0, 0x80, 60, 0));
        for (uint32_t done = 0; done < kRendered; done += kBlock) {
            if (done == kBlock)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 60, 127));
            EXPECT_TRUE(host_->renderBuffer(kBlock));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + kBlock);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(host_->renderBuffer(kBlock)); // the voice ends before the next load
        return out;
    }
};

TEST_F(SavedInstrumentRenderTest, EverySaveFormPlaysTheSameFrames)
{
    SaveAs("relative.qzi", 0, 0, 0);
    const std::vector<float> reference = LoadAndPlay("relative.qzi");
    // The held note plays the tone at the instrument's volume.
    double cross = 0.0, energy = 0.0;
    for (size_t i = 2000; i < 4000; ++i) {
        const double sample = ToneValue(int(i - 117)) / 32768.0;
        cross += reference[i] * sample;
        energy += sample * sample;
    }
    EXPECT_NEAR(20.0 * std::log10(cross / energy), 20.0 * std::log10(kVolume), 0.1);

    struct Form {
        const char* file;
        int32_t kind;
        uint8_t pathOption;
        uint8_t compress;
    };
    for (const Form& form : {Form{"absolute.qzi", 0, 1, 0}, Form{"copied.qzi", 1, 0, 0}, Form{"compressed.qzi", 1, 0, 1},
                            Form{"monolith.qzi", 2, 0, 0}, Form{"compressed monolith.qzi", 2, 0, 1}}) {
        SCOPED_TRACE(form.file);
        SaveAs(form.file, form.kind, form.pathOption, form.compress);
        EXPECT_EQ(LoadAndPlay(form.file), reference);
    }
    // The copies are what the patches name: the sources may go.
    fs::remove_all(folder_.path() / "src");
    EXPECT_EQ(LoadAndPlay("copied.qzi"), reference);
    EXPECT_EQ(LoadAndPlay("compressed.qzi"), reference);
    EXPECT_EQ(LoadAndPlay("monolith.qzi"), reference);
    EXPECT_EQ(LoadAndPlay("compressed monolith.qzi"), reference);
}

} // namespace saved_instrument_render_tests
