// What a musician hears does not depend on how the host cuts the time: an
// instrument built from real WAV files (an AHDSR on the volume, velocity on
// the volume, pitch bend, a loop with and one without a cross-fade, a loudest
// velocity layer whose loop alternates, a group streamed from disk, the
// sustain pedal of the system scripts, a learned controller and a host
// parameter on the instrument's volume) plays the same MIDI and parameter
// changes through the host's own buffer entry at many buffer lengths and on one
// and four processing threads; and across a change of the device's rate the
// envelope keeps its times and the notes their pitch.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/patch/SamplePoolLoader.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using Render = std::vector<std::vector<float>>; // left, right

struct Note {
    int32_t frame;
    uint8_t status, data1, data2;
};

// A host parameter change stamped with its frame.
struct ParameterChange {
    int32_t frame;
    uint32_t index;
    float value;
};

constexpr int32_t kInstrumentVolume = 411;
constexpr int32_t kLearnedController = 7;
constexpr uint32_t kVolumeHostParameter = 3;

// The instrument's samples: 16-bit WAV files written into the test's folder.
struct ToneFile {
    const char* name;
    int32_t channels;
    int32_t frames;
    int32_t rate;
    double hz;                     // the fundamental; 0: a constant level of 0.5
    int32_t loopStart, loopLength; // no loop when the length is 0
};

class RenderInvariance : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallSamplePoolLoader();
        BAppSettings::Get().loadSamplesInBackground = false;
    }
    void TearDown() override
    {
        CloseRack();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        EngineTest::TearDown();
    }

    void CloseRack()
    {
        if (rack_ != nullptr)
            if (BProgram* program = rack_->GetProgram(0))
                for (BZone* zone : program->GetZones())
                    zone->DetachSample();
        host_.reset();
        rack_ = nullptr;
    }

    BPath WriteWav(const ToneFile& tone)
    {
        std::vector<float> data(size_t(tone.frames) * size_t(tone.channels));
        for (int32_t f = 0; f < tone.frames; ++f) {
            const double t = double(f) / tone.rate;
            for (int32_t c = 0; c < tone.channels; ++c) {
                // A few partials, a little different on each side.
                const double w = 2.0 * std::numbers::pi * tone.hz * t;
                data[size_t(f) * size_t(tone.channels) + size_t(c)] =
                    tone.hz == 0.0
                        ? 0.5f
                        : float(0.4 * std::sin(w + 0.3 * c) + 0.15 * std::sin(3.0 * w) + 0.08 * std::sin((5.0 + c) * w));
            }
        }
        BLoopArray loops;
        if (tone.loopLength > 0) {
            loops.SetLoopCount(1);
            BLoop& loop = *loops.GetLoop(0);
            loop.mode = BLoop::kModeUntilEnd;
            loop.start = loop.liveStart = tone.loopStart;
            loop.length = loop.liveLength = tone.loopLength;
        }
        const BPath path = BPath::FromFileSystemPath(folder_.path() / tone.name);
        BFile file;
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, data.data(), tone.channels, tone.frames, tone.rate, 2, 60,
                               tone.loopLength > 0 ? &loops : nullptr),
                  0);
        return path;
    }

    // A host at `rate` holding a fresh rack with `threads` processing threads
    // and an empty instrument in slot 0, routed straight to the output.
    BProgram* OpenRack(int32_t threads, float rate = 44100.0f)
    {
        CloseRack();
        SetThreads(threads);
        host_ = std::make_unique<OV::AB::InterfaceBase>(0, 2);
        rack_ = new BInstrument(host_.get());
        host_->setInstrument(rack_);
        rack_->SetSampleRate(rate);
        rack_->SetVoiceCapacity(64);
        EXPECT_EQ(rack_->Prepare(), 0);
        rack_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        EXPECT_EQ(rack_->PrepareRender(), 0);
        // Streamed pages are read when a voice asks for them: what plays does
        // not depend on how fast the disk thread is.
        rack_->GetRenderState().synchronousStreamingRequest.store(true);
        BProgram* program = rack_->GetRack()->CreateProgram(0);
        EXPECT_NE(program, nullptr);
        program->outputChannelCount = 2;
        rack_->GetRack()->slotNumbers[0] = 0;
        return program;
    }

    // Group `group` (made when missing) playing `path` over the keys.
    BZone* AddZone(BProgram& program, int32_t group, const BPath& path, int16_t lowKey, int16_t highKey)
    {
        while (program.GetGroupCount() <= group)
            EXPECT_GE(program.AddGroup(), 0);
        engine_test::MakeUnityPath(*rack_, program, group);
        BZone* zone = program.GetZone(program.AddZone(group));
        EXPECT_NE(zone, nullptr);
        if (zone == nullptr)
            return nullptr;
        EXPECT_EQ(LoadZoneSample(rack_, &program, *zone, path, false, false, nullptr, nullptr, false),
                  BEngine::kZoneSampleLoaded);
        zone->lowKey = lowKey;
        zone->highKey = highKey;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        return zone;
    }

    // What a played instrument has on its group: the envelope on the volume,
    // velocity on the volume, and pitch bend over two semitones.
    static void SetPlayingSources(BGroup& group, const engine_test::VolumeEnvelope& envelope)
    {
        ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(group, 0, BParExternalMod::kVelocity, 2, 1.0f));
        ASSERT_NO_FATAL_FAILURE(
            engine_test::SetExternalSource(group, 1, BParExternalMod::kPitchBend, 6, 1.0f / 6.0f));
        ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(group, envelope));
    }

    // The instrument every buffer length plays. Up to velocity 100, below
    // the middle a mono tone whose loop has no cross-fade, above it a stereo
    // tone whose loop fades across; above velocity 100 a tone whose loop
    // plays forwards and backwards; from disk, in a second group, a long
    // stereo recording at another rate over the keys 60 to 72.
    void WriteInstrumentSamples()
    {
        low_ = WriteWav({"low.wav", 1, 12000, 44100, 220.0, 3000, 4000});
        high_ = WriteWav({"high.wav", 2, 12000, 44100, 330.0, 2500, 6000});
        loud_ = WriteWav({"loud.wav", 1, 12000, 44100, 440.0, 2000, 3000});
        disk_ = WriteWav({"disk.wav", 2, 96000, 48000, 110.0, 0, 0});
    }
    void BuildInstrument(int32_t threads)
    {
        BProgram* program = OpenRack(threads);
        ASSERT_NE(program, nullptr);
        BZone* plain = AddZone(*program, 0, low_, 0, 63);
        ASSERT_NE(plain, nullptr);
        plain->highVelocity = 100;
        BZone* faded = AddZone(*program, 0, high_, 64, 127);
        ASSERT_NE(faded, nullptr);
        faded->highVelocity = 100;
        BLoop& loop = *faded->loops.GetLoop(0);
        ASSERT_EQ(loop.mode, BLoop::kModeUntilEnd);
        loop.xfadeLength = loop.liveXfadeLength = 800;
        BZone* loud = AddZone(*program, 0, loud_, 0, 127);
        ASSERT_NE(loud, nullptr);
        loud->lowVelocity = 101;
        loud->loops.GetLoop(0)->alternating = 1;
        program->dfdChannelPreloadSize = 8192;
        while (program->GetGroupCount() < 2)
            ASSERT_GE(program->AddGroup(), 0);
        program->GetGroup(1)->sourceMode.sourceMode = BParSrcMode::kDFD;
        BZone* streamed = AddZone(*program, 1, disk_, 60, 72);
        ASSERT_NE(streamed, nullptr);
        ASSERT_EQ(streamed->GetSample()->streaming, 1);

        BGroup& group = *program->GetGroup(0);
        ASSERT_NO_FATAL_FAILURE(SetPlayingSources(group, {-0.3f, 15.0f, 10.0f, 60.0f, 0.5f, 60.0f}));
        program->RebuildKeyZoneTable();
        // The pedal is the system scripts' part.
        rack_->RecompileScripts(program->GetProgramIndex(), false);
        ASSERT_EQ(program->GetScriptSlot(BProgram::kFirstSystemScriptSlot)->compileError, "");
        // A learned controller and a host parameter move the instrument's volume.
        ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, kInstrumentVolume, BAutomationObject::kKindMidiController,
                                         kLearnedController, false));
        ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, kInstrumentVolume, BAutomationObject::kKindHostAutomation,
                                         int32_t(kVolumeHostParameter), false));
        ASSERT_TRUE(host_->open());
    }

    // `frames` frames through the host in buffers of `hostFrames`, each note
    // and parameter change posted for the buffer that holds its frame.
    Render Play(const std::vector<Note>& notes, int32_t frames, int32_t hostFrames,
                const std::vector<ParameterChange>& changes = {})
    {
        Render out(2, std::vector<float>(size_t(frames)));
        for (int32_t done = 0; done < frames; done += hostFrames) {
            for (const Note& n : notes)
                if (n.frame >= done && n.frame < done + hostFrames)
                    host_->postMidiEvent(
                        OV::AB::MidiEvent::makeShort(uint32_t(n.frame - done), 0, n.status, n.data1, n.data2));
            for (const ParameterChange& p : changes)
                if (p.frame >= done && p.frame < done + hostFrames)
                    host_->postMidiEvent(
                        OV::AB::MidiEvent::makeParameterChange(uint32_t(p.frame - done), p.index, p.value));
            EXPECT_TRUE(host_->renderBuffer(uint32_t(hostFrames)));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            const int32_t n = std::min(hostFrames, frames - done);
            for (size_t c = 0; c < 2; ++c)
                std::copy(bus.getChannel(uint32_t(c)), bus.getChannel(uint32_t(c)) + n, out[c].begin() + done);
        }
        return out;
    }

    static float Peak(const Render& render)
    {
        float peak = 0.0f;
        for (const auto& channel : render)
            for (float x : channel)
                peak = std::max(peak, std::fabs(x));
        return peak;
    }

    testing_support::TempFolder folder_;
    BPath low_, high_, loud_, disk_;
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

// The same MIDI and host parameter changes at every buffer length equal the
// 512-frame render within -120 dB of its peak, and one and four processing
// threads render the same bits. At 512 frames the note at 700 is released at
// 900 and the note at 12300 at 12600, each inside one buffer; the learned
// controller at 2070 and the host parameter at 11111 fall inside buffers.
TEST_F(RenderInvariance, EveryBufferLengthAndThreadCountPlaysTheSameMidiAlike)
{
    std::vector<Note> notes = {
        {0, 0x90, 48, 20},
        {700, 0x90, 55, 70},       {900, 0x80, 55, 0},       // on and off in one buffer
        {1500, 0x90, 62, 100},     {2100, 0xE0, 0x00, 0x60}, // bend up a semitone
        {3000, 0x90, 67, 127},     {5000, 0xB0, 64, 127},    // pedal down
        {6000, 0x80, 48, 0},       {6010, 0x80, 62, 0},      // held by the pedal
        {8000, 0xE0, 0x00, 0x20},  {9001, 0xB0, 64, 0},      // bend down, pedal up
        {10300, 0x90, 72, 90},     {10500, 0x80, 72, 0},     // on and off in one buffer
        {12300, 0x90, 65, 80},     {12600, 0x80, 65, 0},     // the same, streamed too
        {14000, 0xE0, 0x00, 0x40}, {15000, 0x80, 67, 0},
        {2070, 0xB0, kLearnedController, 100}, {7777, 0xB0, kLearnedController, 90},
    };
    const std::vector<ParameterChange> changes = {{11111, kVolumeHostParameter, 0.6f}};
    // A sweep of velocities over a chord, so that eight voices and more sound
    // at once and four threads share them.
    for (int32_t k = 0; k < 10; ++k) {
        notes.push_back({3500 + 310 * k, 0x90, uint8_t(58 + k), uint8_t(8 + 12 * k)});
        notes.push_back({7600 + 170 * k, 0x80, uint8_t(58 + k), 0});
    }
    constexpr int32_t kFrames = 18000;
    const int32_t lengths[] = {512, 1, 17, 32, 33, 64, 100, 256, 441, 1000, 4096};

    WriteInstrumentSamples();
    Render reference;
    float peak = 0.0f;
    double worst = 0.0;
    int32_t worstLength = 0;
    for (const int32_t hostFrames : lengths) {
        SCOPED_TRACE(hostFrames);
        Render byThreads[2];
        for (const int32_t threads : {1, 4}) {
            SCOPED_TRACE(threads);
            ASSERT_NO_FATAL_FAILURE(BuildInstrument(threads));
            byThreads[threads == 4] = Play(notes, kFrames, hostFrames, changes);
            EXPECT_EQ(rack_->GetVoiceRenderFailures(false), 0u);
        }
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(byThreads[0][c].data(), byThreads[1][c].data(), sizeof(float) * size_t(kFrames)), 0)
                << "one and four threads differ in channel " << c;
        const Render& render = byThreads[0];
        if (reference.empty()) {
            reference = render;
            peak = Peak(reference);
            ASSERT_GT(peak, 0.1f);
            continue;
        }
        double difference = 0.0;
        size_t at = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < size_t(kFrames); ++i)
                if (const double d = std::fabs(double(render[c][i]) - reference[c][i]); d > difference) {
                    difference = d;
                    at = i;
                }
        const double db = difference > 0.0 ? 20.0 * std::log10(difference / peak) : -999.0;
        EXPECT_LE(db, -120.0) << "largest difference at frame " << at;
        if (difference >= worst) {
            worst = difference;
            worstLength = hostFrames;
        }
    }
    std::printf("render invariance: worst difference from the 512-frame render %.1f dB of its peak (%d-frame "
                "buffers), one and four threads bit-identical\n",
                worst > 0.0 ? 20.0 * std::log10(worst / peak) : -999.0, worstLength);
}

// After the device's rate changes from 44100 to 48000 a note's envelope
// runs its times in frames of the new rate and a sample keeps its pitch. A
// constant level at its own root key shows the envelope itself, frame by
// frame; a 441 Hz tone recorded at 44100 still plays 441 Hz at its root key.
TEST_F(RenderInvariance, AfterARateChangeEnvelopesKeepTheirTimesAndNotesTheirPitch)
{
    BProgram* program = OpenRack(1);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(AddZone(*program, 0, WriteWav({"tone.wav", 1, 44100, 44100, 441.0, 0, 0}), 0, 63), nullptr);
    BZone* level = AddZone(*program, 0, WriteWav({"level.wav", 1, 44100, 44100, 0.0, 0, 0}), 64, 127);
    ASSERT_NE(level, nullptr);
    level->rootKey = 64;
    const engine_test::VolumeEnvelope envelope = {0.0f, 50.0f, 0.0f, 0.0f, 1.0f, 300.0f};
    ASSERT_NO_FATAL_FAILURE(SetPlayingSources(*program->GetGroup(0), envelope));
    program->RebuildKeyZoneTable();
    ASSERT_TRUE(host_->open());
    host_->setDeviceSampleRate(48000);
    ASSERT_EQ(rack_->GetSampleRate(), 48000.0f);

    // A tick is 32 frames; the level follows the ticks one tick behind.
    constexpr int32_t kRate = 48000;
    constexpr int32_t kOff = 24000; // on a tick
    const auto ticks = [](float ms) { return int32_t(ms * 0.001f * float(kRate) * 0.03125f); };
    const int32_t attackEnd = (ticks(envelope.attackMs) + 1) * 32;          // 2432
    const int32_t releaseEnd = kOff + (ticks(envelope.releaseMs) + 1) * 32; // 24000 + 14432
    for (const int32_t key : {64, 60}) {
        SCOPED_TRACE(key);
        const Render out = Play({{0, 0x90, uint8_t(key), 127}, {kOff, 0x80, uint8_t(key), 0}}, releaseEnd + 2000, 441);
        const std::vector<float>& left = out[0];
        // The last frame that sounds is the last of the release's final period.
        int32_t last = -1;
        for (int32_t i = 0; i < int32_t(left.size()); ++i)
            if (left[size_t(i)] != 0.0f)
                last = i;
        EXPECT_EQ(last, releaseEnd - 1);
        if (key == 64) {
            // The attack (curve 0: x from 25 to 26) reaches the full level
            // at its end, and a tick before it has the curve's last step.
            const int32_t attack = ticks(envelope.attackMs);
            const double before = 25.0 * std::pow(26.0 / 25.0, double(attack - 1) / attack) - 25.0;
            EXPECT_NEAR(left[size_t(attackEnd - 32)], 0.5 * before, 1e-4);
            EXPECT_NEAR(left[size_t(attackEnd)], 0.5f, 1e-6f);
            EXPECT_NEAR(left[size_t(kOff)], 0.5f, 1e-6f);
            // Half way through the release the level is where the curve has it.
            const double x = 1.075 * std::pow(0.075 / 1.075, 0.5);
            EXPECT_NEAR(left[size_t(kOff + (releaseEnd - kOff - 32) / 2 + 32)], 0.5 * (x - 0.075), 1e-4);
            continue;
        }
        // The pitch between the rising zero crossings of the held note.
        std::vector<double> crossings;
        for (size_t i = size_t(attackEnd) + 1; i < size_t(kOff); ++i)
            if (left[i - 1] < 0.0f && left[i] >= 0.0f)
                crossings.push_back(double(i - 1) + double(-left[i - 1]) / double(left[i] - left[i - 1]));
        ASSERT_GT(crossings.size(), 100u);
        const double hz = kRate * double(crossings.size() - 1) / (crossings.back() - crossings.front());
        EXPECT_NEAR(hz, 441.0, 0.05);
    }
}

} // namespace
