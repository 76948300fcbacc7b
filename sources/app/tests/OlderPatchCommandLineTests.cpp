// Older text patches named on the command line: the program loads a kit and
// an older instrument, and the render tool, which hosts the rack as the
// program does, plays them from a MIDI file through the host's buffer entry:
// a kit's mute group silences the cell struck first, an older cross-sync
// modulator moves the volume with the LFO it joined.

#include "app/RenderComparison.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/StandardMidiBytes.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/Ts1PatchTestSupport.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/SineMeasure.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace older_patch_command_line {

constexpr uint32_t kRate = 44100;

int16_t Tone(int i, double hz) { return int16_t(12000.0 * std::sin(2.0 * M_PI * hz * i / kRate)); }

std::string Cell(int index, int key, const std::string& muteGroup, const std::string& file)
{
    const std::string k = std::to_string(key);
    return "<SampleSlot index=\"" + std::to_string(index) + "\" status=\"8\" lowKey=\"" + k + "\" highKey=\"" + k +
           "\" rootKey=\"" + k + "\" muteGroup=\"" + muteGroup + "\">\n<Sample file=\"" + file +
           "\" lowVelo=\"1\" highVelo=\"127\" layerVolume=\"1.0\"/>\n</SampleSlot>\n";
}

std::string TwoCellKit(const std::string& first, const std::string& second)
{
    return "<?xml version=\"1.0\"?>\n<JembaloPatch name=\"Kit\" volume=\"0.5\" version=\"3.3\">\n" +
           Cell(0, 36, first, "low.wav") + Cell(1, 38, second, "high.wav") + "</JembaloPatch>\n";
}

class OlderPatchCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder_.path() / "drums Samples");
        folder_.write("drums Samples/low.wav", Pcm16WavBytes(kRate, 1, kRate, [](int i, int) { return Tone(i, 441.0); }));
        folder_.write("drums Samples/high.wav",
                      Pcm16WavBytes(kRate, 1, kRate, [](int i, int) { return Tone(i, 882.0); }));
        folder_.write("tone.wav", Pcm16WavBytes(8000, 1, kRate, [](int i, int) { return Tone(i, 441.0); }));
    }

    // The left channel of the tool's render of `file` playing `song`, in
    // buffers of 441 frames.
    std::vector<float> Render(const std::string& file, const std::string& song) const
    {
        folder_.write("song.mid", song);
        const std::filesystem::path out = folder_.path() / "render.f32";
        const std::vector<std::string> args = {testing_support::besideProgramText(TESSARO_RENDER_TOOL),
                                               "render",
                                               folder_.file(file),
                                               folder_.file("song.mid"),
                                               std::to_string(kRate),
                                               "441",
                                               "1",
                                               out.string()};
        EXPECT_EQ(testing_support::runToEnd(
                      args, testing_support::environmentWith("XDG_CONFIG_HOME", folder_.file("config"))),
                  0);
        std::vector<float> stereo;
        std::vector<float> left;
        EXPECT_TRUE(ReadRenderFile(out, stereo));
        for (size_t i = 0; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
        return left;
    }

    testing_support::TempFolder folder_;
};

TEST_F(OlderPatchCommandLine, TheProgramLoadsAKitAndAnOlderInstrumentNamedOnIt)
{
    folder_.write("drums.kit", TwoCellKit("1", "1"));
    folder_.write("old.qzi", V1LoopedInstrumentBytes("<IntModulators/>\n<ExtModulators/>"));
    for (const std::string& file : {folder_.file("drums.kit"), folder_.file("old.qzi")}) {
        SCOPED_TRACE(file);
        app_test::ProgramRun run(folder_.path(), {file});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_NE(run.out().find("loaded " + file), std::string::npos) << run.out() << run.err();
        EXPECT_EQ(run.err().find("cannot load"), std::string::npos) << run.err();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
    }
}

// Key 36 (441 Hz) at 0 ms, key 38 (882 Hz) at 200 ms: in one mute group the
// first cell is silent 50 ms after the second starts; in none it rings on.
TEST_F(OlderPatchCommandLine, TheRenderToolPlaysAKitsMuteGroup)
{
    const std::string song = app_test::MillisecondMidiFile(
        app_test::MidiEvent(0, 0x90, 36, 100) + app_test::MidiEvent(200, 0x90, 38, 100) +
        app_test::MidiEvent(700, 0x80, 36, 0) + app_test::MidiEvent(0, 0x80, 38, 0));
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted);
        folder_.write("drums.kit", muted ? TwoCellKit("1", "1") : TwoCellKit("0", "0"));
        const std::vector<float> out = Render("drums.kit", song);
        ASSERT_GT(out.size(), size_t(kRate * 9 / 10));
        const double before = testing_support::ToneLevelDb(out, kRate, 4410, 8820, 441.0);
        // Whole cycles of both tones, so that neither leaks into the other's measure.
        const double after = testing_support::ToneLevelDb(out, kRate, 11025, 35225, 441.0);
        const double second = testing_support::ToneLevelDb(out, kRate, 11025, 35225, 882.0);
        ASSERT_GT(before, -40.0);
        EXPECT_NEAR(second, before, 3.0);
        if (muted)
            EXPECT_LT(after, before - 60.0);
        else
            EXPECT_NEAR(after, before, 1.0);
    }
}

// A held note for a second: the spread of its level in 10 ms windows.
TEST_F(OlderPatchCommandLine, TheRenderToolPlaysAnOlderCrossSyncModulatorOnTheVolume)
{
    const std::string lfo = V1IntMod(0, V1("target", "pitch") + V1("intensity", "0.001") + V1("frequency", "4"), "LFO",
                                     "sine", "1.0", V1("delay", "0"));
    const std::string xsync =
        V1IntMod(1, V1("target", "volume") + V1("intensity", "1"), "XSync", "", "1.0", V1("modIdx", "0"));
    const std::string song =
        app_test::MillisecondMidiFile(app_test::MidiEvent(0, 0x90, 60, 100) + app_test::MidiEvent(1100, 0x80, 60, 0));
    const auto spreadDb = [&](const std::string& modulators) {
        folder_.write("old.qzi", V1LoopedInstrumentBytes(modulators));
        const std::vector<float> out = Render("old.qzi", song);
        return testing_support::WindowLevelSpreadDb(out, 4410, kRate, 441);
    };
    EXPECT_LT(spreadDb("<IntModulators>" + lfo + "</IntModulators>\n<ExtModulators/>"), 1.0);
    EXPECT_GT(spreadDb("<IntModulators>" + lfo + xsync + "</IntModulators>\n<ExtModulators/>"), 6.0);
}

} // namespace older_patch_command_line
