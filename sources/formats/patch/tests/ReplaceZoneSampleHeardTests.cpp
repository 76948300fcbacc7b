// A script's set_sample as the engine carries it out: a zone found by its id
// takes a WAV file named relative to the instrument's file, and the note it
// plays sounds at the new sample's pitch; a name that gives no sample leaves
// the zone silent.

#include "PatchFileTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace replace_zone_sample_heard_test {

// The engine and the WAV files share this rate, so a note at the zone's root key sounds at the
// frequency written into the file.
constexpr int32_t kRate = 44100;

class ReplaceZoneSampleHeard : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // The settings object outlives the test, so its old value is kept here and put back in
        // TearDown.
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, float(kRate)));
        engine_test::MakeUnityPath(*engine, *program);
        zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        // Replace finds the zone by this id, so it has to be assigned before the first
        // replacement.
        program->AssignZoneId(*zone);
        // Relative sample names are looked up beside this path, which is why the WAV files go into
        // the same folder.
        program->filePath = PathOf("Strings.qzi");
        WriteSine("low.wav", 441.0);
        WriteSine("high.wav", 882.0);
        folder_.write("notes.txt", "not a sample");
    }
    void TearDown() override
    {
        // The zones are reached through the program, so their samples are detached while the
        // engine still exists.
        for (BZone* z : program->GetZones())
            z->DetachSample();
        engine.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // Two seconds of a stereo sine at half scale.
    void WriteSine(const char* name, double hz)
    {
        // The generator ignores the channel, so both sides are equal; 16384 of 32768 gives the
        // peak of 0.5 that the test expects.
        folder_.write(name, Pcm16WavBytes(2 * kRate, 2, kRate, [hz](int frame, int) {
                          return int16_t(16384.0 * std::sin(2.0 * M_PI * hz * frame / kRate));
                      }));
    }

    bool Replace(const std::string& path)
    {
        const bool result = engine->ReplaceZoneSample(program->GetProgramIndex(), zone->uniqueID, path);
        // Rebuilt after a failed replacement too, so the next note meets the zone as it now
        // stands.
        program->RebuildKeyZoneTable();
        return result;
    }

    // Key 60 on and off within the first buffer; what sounds before the off.
    std::vector<float> PlayNote(int32_t hostFrames)
    {
        engine->QueueMidiEvent(0x90, 60, 127, 0, 0);
        std::vector<float> out = rendered_output::RenderLeft(*engine, 4410, hostFrames);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        // The release is rendered and thrown away, so that its tail does not run into the next
        // case's note.
        rendered_output::RenderLeft(*engine, 4410, hostFrames);
        return out;
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    BZone* zone = nullptr;
    bool savedBackground_ = false;
};

TEST_F(ReplaceZoneSampleHeard, TheZoneSoundsTheNamedSampleAndANameWithoutSampleLeavesItSilent)
{
    struct Case {
        std::string path;
        bool result;
        double hz; // 0: silence
    };
    // Working names stand between the failing ones, so a failure must neither keep the old sample
    // nor block the next one.
    const Case cases[] = {
        {"low.wav", true, 441.0},
        {"high.wav", true, 882.0},
        {PathOf("low.wav").ToString(), true, 441.0},
        {"missing.wav", false, 0.0},
        {"high.wav", true, 882.0},
        {"notes.txt", false, 0.0},
        {"low.wav", true, 441.0},
        {"", true, 0.0},
    };
    const int32_t bufferLengths[] = {1, 17, 33, 100, 441};
    int32_t turn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Replace(c.path), c.result);
        EXPECT_EQ(zone->GetSample() != nullptr, c.hz > 0.0);
        // The eight cases cycle through the five lengths: the sixth is back at 1 frame. The 5 must
        // match the array's size.
        const std::vector<float> heard = PlayNote(bufferLengths[turn++ % 5]);
        const float peak = rendered_output::Peak(heard, 441);
        if (c.hz == 0.0) {
            EXPECT_EQ(peak, 0.0f);
            continue;
        }
        // One decibel either way accepts peaks from about 0.446 to 0.561.
        EXPECT_NEAR(20.0 * std::log10(peak), 20.0 * std::log10(0.5), 1.0);
        // One percent is 4.41 Hz at 441 Hz, far less than the octave between the two files, so the
        // wrong sample cannot pass.
        EXPECT_NEAR(rendered_output::Frequency(heard, kRate, 441), c.hz, c.hz * 0.01);
    }
    EXPECT_FALSE(engine->ReplaceZoneSample(program->GetProgramIndex(), zone->uniqueID + 1, "low.wav"))
        << "no zone has that id";
}

} // namespace replace_zone_sample_heard_test
