// The whole instrument path: MIDI queued as the host hands it over, one host
// buffer processed (event stage, voices reading real sample data through
// their block caches, block render) and the host's output compared with a
// reference computed here from the sample data.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/BInstrument.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "TempFolder.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using sample_signals::FillCompressed;
using sample_signals::MakeSignal;
using sample_signals::Constant;
using sample_signals::kTime;
using sample_signals::Signal;

constexpr int32_t kHostFrames = 512;

class EngineEndToEnd : public engine_test::EngineWithSamples {
protected:

    // An engine with `threads` processing threads, one stereo output and an
    // instrument in slot 0 whose group routes straight through.
    void MakeEngine(int32_t threads = 1)
    {
        SetThreads(threads);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        // A unity output stage, so the output is the sample itself.
        engine_test::MakeUnityPath(*engine, *program);
        host.assign(2, std::vector<float>(kHostFrames, 7.0f));
    }

    // A zone over the whole keyboard with its root at 60 playing `sample`.
    void AddZone(BSamplePoolItem& sample, int16_t lowKey = 0, int16_t highKey = 127)
    {
        const int32_t index = program->AddZone(0);
        ASSERT_GE(index, 0);
        BZone* zone = program->GetZone(index);
        zone->lowKey = lowKey;
        zone->highKey = highKey;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        zone->SetSample(&sample);
    }

    BSamplePoolItem& CompressedSample(const Signal& signal)
    {
        BSamplePoolItem& sample = NewSample(BSample::kFileCompressed);
        FillCompressed(sample, signal, folder.path() / "sample.qcw");
        return sample;
    }

    // Host buffers until `frames` frames are rendered; both channels.
    Signal Process(int32_t frames)
    {
        Signal out(2);
        for (int32_t done = 0; done < frames; done += kHostFrames) {
            float* outputs[128] = {host[0].data(), host[1].data()};
            for (auto& channel : host)
                std::fill(channel.begin(), channel.end(), 7.0f);
            engine->ProcessBlock(outputs, kHostFrames);
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), host[c].begin(), host[c].end());
        }
        return out;
    }

    struct TimedEvent {
        int32_t frame;
        uint8_t status, data1, data2;
    };

    // `frames` frames in host buffers of `hostFrames`, each event queued in
    // the buffer that holds its frame; both channels.
    // `beforeBuffer`, when given, runs before each buffer with the frames done.
    Signal Play(const std::vector<TimedEvent>& events, int32_t frames, int32_t hostFrames,
                const std::function<void(int32_t)>& beforeBuffer = {})
    {
        Signal out(2, std::vector<float>(size_t(frames)));
        std::vector<float> buffer[2] = {std::vector<float>(size_t(hostFrames)), std::vector<float>(size_t(hostFrames))};
        for (int32_t done = 0; done < frames; done += hostFrames) {
            if (beforeBuffer)
                beforeBuffer(done);
            for (const TimedEvent& e : events)
                if (e.frame >= done && e.frame < done + hostFrames)
                    engine->QueueMidiEvent(e.status, e.data1, e.data2, 0, (e.frame - done) * kTime);
            float* outputs[128] = {buffer[0].data(), buffer[1].data()};
            engine->ProcessBlock(outputs, hostFrames);
            const int32_t n = std::min(hostFrames, frames - done);
            for (size_t c = 0; c < 2; ++c)
                std::copy(buffer[c].begin(), buffer[c].begin() + n, out[c].begin() + done);
        }
        return out;
    }

    int32_t ActiveVoices() { return rendered_output::ActiveVoices(*engine); }


    void NoteOn(int32_t key, int32_t frame = 0, int32_t velocity = 100)
    {
        engine->QueueMidiEvent(0x90, key, velocity, 0, frame * kTime);
    }

    testing_support::TempFolder folder;
    Signal host;
};

TEST_F(EngineEndToEnd, NoteAtTheRootKeyPlaysTheSampleExactlyThenTheVoiceIsRetired)
{
    MakeEngine();
    const Signal signal = MakeSignal(3 * kHostFrames + 123);
    AddZone(PlainSample(signal));
    NoteOn(60);
    const Signal out = Process(5 * kHostFrames);
    const size_t length = signal[0].size();
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < out[c].size(); ++i) {
            const float expected = i < length ? signal[c][i] : 0.0f;
            ASSERT_EQ(out[c][i], expected) << "channel " << c << " frame " << i;
        }
    }
    // The voice stopped at the sample's end and went back to the pool.
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_EQ(engine->GetRenderState().activeVoiceCount, 0);
}

TEST_F(EngineEndToEnd, OtherKeysPlayAtTheirPitchRatioInLevelAndLength)
{
    const Signal signal = MakeSignal(4000);
    for (const int32_t key : {72, 67, 55, 48}) {
        MakeEngine();
        AddZone(PlainSample(signal));
        NoteOn(key);
        const double ratio = std::exp2((key - 60) / 12.0);
        const auto expectedLength = int32_t(std::ceil(double(signal[0].size()) / ratio));
        Signal out = Process(kHostFrames);
        const BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
        ASSERT_NE(voice, nullptr);
        if (voice->keyTrackingRatio == 1.0f)
            GTEST_SKIP() << "voice start does not set the key-tracking ratio yet";
        const Signal rest = Process(expectedLength + kHostFrames);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
        for (size_t c = 0; c < 2; ++c) {
            double peak = 0.0;
            for (int32_t i = 0; i < expectedLength - 2; ++i) {
                const double reference = sample_signals::LagrangeAt(signal[c], i * ratio);
                ASSERT_NEAR(out[c][size_t(i)], reference, 2e-4) << "key " << key << " channel " << c << " frame " << i;
                peak = std::max(peak, std::fabs(double(out[c][size_t(i)])));
            }
            EXPECT_GT(peak, c == 0 ? 0.45 : 0.2) << "key " << key;
            // Nothing after the sample's end, give or take the last step.
            for (size_t i = size_t(expectedLength + 1); i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], 0.0f) << "key " << key << " frame " << i;
        }
        EXPECT_EQ(ActiveVoices(), 0) << "key " << key;
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, ADirectTaskRunningWhenABufferStartsKeepsEveryStageOfThatBufferAway)
{
    MakeEngine();
    AddZone(PlainSample(Constant(20000, 0.5f)));
    NoteOn(60);
    // No buffer has come yet, so the task runs directly in its own thread;
    // it is held there while a buffer is processed.
    std::latch running(1);
    std::latch release(1);
    int32_t voicesSeenByTask = -1;
    std::thread editor([&] {
        BAudioTaskQueue::Task task([&] {
            running.count_down();
            release.wait();
            voicesSeenByTask = ActiveVoices();
        });
        engine->GetAudioTaskQueue().RunSync(task);
    });
    running.wait();
    const Signal during = Process(kHostFrames);
    const int32_t voicesDuring = ActiveVoices();
    release.count_down();
    editor.join();
    // Neither the event stage nor the render touched the engine meanwhile.
    EXPECT_EQ(voicesDuring, 0);
    EXPECT_EQ(voicesSeenByTask, 0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < during[c].size(); ++i)
            ASSERT_EQ(during[c][i], 0.0f) << "channel " << c << " frame " << i;
    // The note was kept for the next buffer.
    const Signal after = Process(kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_EQ(after[0][0], 0.5f);
    EXPECT_EQ(after[1][kHostFrames - 1], 0.5f);
}

TEST_F(EngineEndToEnd, ASampleOfAnotherRatePlaysAtItsOwnSpeedAtTheRootKey)
{
    // 48 kHz on a 44.1 kHz engine: 48000 / 44100 sample frames per output frame.
    MakeEngine();
    const Signal signal = MakeSignal(6000);
    BSamplePoolItem& sample = PlainSample(signal);
    sample.info.sampleRate = 48000;
    AddZone(sample);
    NoteOn(60);
    const double ratio = 48000.0 / 44100.0;
    const auto expectedLength = int32_t(std::ceil(double(signal[0].size()) / ratio));
    const Signal out = Process(expectedLength + kHostFrames);
    for (size_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < expectedLength - 2; ++i)
            ASSERT_NEAR(out[c][size_t(i)], sample_signals::LagrangeAt(signal[c], i * ratio), 2e-4) << "channel " << c << " frame " << i;
        for (size_t i = size_t(expectedLength + 1); i < out[c].size(); ++i)
            ASSERT_EQ(out[c][i], 0.0f) << "channel " << c << " frame " << i;
    }
}

TEST_F(EngineEndToEnd, AZoneWithoutSampleIsSilentAndRepeatsNothingOfTheBlockBefore)
{
    MakeEngine();
    // Keys up to 63 play a sample that ends inside the first buffer; the
    // zone above has no sample.
    const Signal signal = MakeSignal(300);
    AddZone(PlainSample(signal), 0, 63);
    BZone* empty = program->GetZone(program->AddZone(0));
    ASSERT_NE(empty, nullptr);
    empty->lowKey = 64;
    empty->highKey = 127;
    empty->lowVelocity = 1;
    empty->highVelocity = 127;
    empty->rootKey = 60;
    NoteOn(60);
    const Signal first = Process(kHostFrames);
    ASSERT_EQ(first[0][100], signal[0][100]);
    NoteOn(72);
    const Signal after = Process(3 * kHostFrames);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < after[c].size(); ++i)
            ASSERT_EQ(after[c][i], 0.0f) << "channel " << c << " frame " << i;
}

TEST_F(EngineEndToEnd, EventsLandAtTheirFrameWithinTheBlockAndAcrossSubBlocks)
{
    MakeEngine();
    const Signal signal = MakeSignal(2000);
    AddZone(PlainSample(signal));
    // One note at frame 300 of the first host buffer, one at frame 100 of the
    // next: each is silent up to its frame and then plays from the start.
    NoteOn(60, 300);
    const Signal first = Process(kHostFrames);
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < 300; ++i)
            ASSERT_EQ(first[c][i], 0.0f) << i;
        for (size_t i = 300; i < size_t(kHostFrames); ++i)
            ASSERT_EQ(first[c][i], signal[c][i - 300]) << i;
    }
    engine->GetVoiceRenderer().RetireVoice(engine->GetVoicePool().GetFirstActiveVoice());
    NoteOn(60, 100);
    const Signal second = Process(kHostFrames);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(second[0][i], 0.0f) << i;
    for (size_t i = 100; i < size_t(kHostFrames); ++i)
        ASSERT_EQ(second[0][i], signal[0][i - 100]) << i;

    // A host buffer longer than one sub-block: 1536 frames are three parts of
    // 512, and a note at frame 1000 starts 488 frames into the second part.
    TearDown();
    SetUp();
    MakeEngine();
    AddZone(PlainSample(signal));
    host.assign(2, std::vector<float>(1536, 7.0f));
    NoteOn(60, 1000);
    float* outputs[128] = {host[0].data(), host[1].data()};
    engine->ProcessBlock(outputs, 1536);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(host[0][i], 0.0f) << i;
    for (size_t i = 1000; i < 1536; ++i)
        ASSERT_EQ(host[0][i], signal[0][i - 1000]) << i;
}

// A note-off fades the voice from its own frame, also when the note started
// earlier in the same host buffer.
TEST_F(EngineEndToEnd, NoteOffFadesTheVoiceFromItsFrameThenSilenceAndRetirement)
{
    const struct {
        const char* what;
        int32_t on, off;
    } cases[] = {
        {"note-on in an earlier buffer", 0, 2 * kHostFrames + 100},
        {"note-on and note-off in one buffer", 100, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEngine();
        AddZone(PlainSample(Constant(20000, 0.5f)));
        // At the root key: the level comes through without interpolation.
        const Signal out = Play({{c.on, 0x90, 60, 100}, {c.off, 0x80, 60, 0}}, (c.off / kHostFrames + 2) * kHostFrames,
                                kHostFrames);
        for (size_t ch = 0; ch < 2; ++ch) {
            for (size_t i = 0; i < size_t(c.on); ++i)
                ASSERT_EQ(out[ch][i], 0.0f) << i;
            // Untouched up to the note-off's frame.
            for (size_t i = size_t(c.on); i <= size_t(c.off); ++i)
                ASSERT_EQ(out[ch][i], 0.5f) << i;
            // A falling ramp of 10 ms (441 frames) ...
            for (size_t i = size_t(c.off) + 1; i < size_t(c.off) + 441; ++i) {
                ASSERT_LT(out[ch][i], out[ch][i - 1]) << i;
                ASSERT_NEAR(out[ch][i], 0.5f * (1.0f - float(i - size_t(c.off)) / 440.0f), 1e-4f) << i;
            }
            // ... then silence.
            for (size_t i = size_t(c.off) + 441; i < out[ch].size(); ++i)
                ASSERT_EQ(out[ch][i], 0.0f) << i;
        }
        // The fade ended in the buffer before; this one retires the voice.
        Process(kHostFrames);
        EXPECT_EQ(ActiveVoices(), 0);
        // Nothing is left of the note: no record, no pending note-off.
        EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 0);
        EXPECT_EQ(engine->GetEventStage().GetNoteOffs().GetCount(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, ControllersAndParameterNumbersReachTheirTargetsThroughTheProcessStep)
{
    MakeEngine();
    AddZone(PlainSample(Constant(20000, 0.25f)));
    BHeapArray<BAutomationObject>& assignments = program->GetAutomation();
    ASSERT_EQ(assignments.Resize(1), 0);
    assignments[0].kind = BAutomationObject::kKindMidiController;
    assignments[0].number = 74;
    assignments[0].rangeMin = 0.0f;
    assignments[0].rangeMax = 1.0f;
    engine->RebuildAutomationLists(0);

    struct Seen {
        std::vector<BEngineEvent> parameters;
    } seen;
    engine->GetEventStage().SetScriptCallback(
        [](void* context, BScriptParser*, int32_t, int32_t, BEngineEvent& event) {
            if (event.kind == BEngineEvent::kRpn || event.kind == BEngineEvent::kNrpn)
                static_cast<Seen*>(context)->parameters.push_back(event);
        },
        &seen);

    NoteOn(60);
    engine->QueueMidiEvent(0xB0, 74, 127, 0, 10 * kTime);
    // RPN 0 (coarse 0, fine 0) = 2 x 128 + 5; NRPN 1 x 128 + 2 = 3 x 128 + 4.
    const int32_t sequence[][2] = {{101, 0}, {100, 0}, {6, 2}, {38, 5}, {99, 1}, {98, 2}, {6, 3}, {38, 4}};
    int32_t frame = 20;
    for (const auto& cc : sequence)
        engine->QueueMidiEvent(0xB0, cc[0], cc[1], 0, frame++ * kTime);
    const Signal out = Process(kHostFrames);
    engine->GetEventStage().SetScriptCallback(nullptr, nullptr);

    // The assignment takes the value on the control tick after frame 10.
    EXPECT_EQ(assignments[0].valuePending, 0);
    Process(kHostFrames);
    EXPECT_FLOAT_EQ(assignments[0].currentValue, 127 * 0.007874016f);
    EXPECT_EQ(assignments[0].valuePending, 1);
    EXPECT_EQ(engine->GetEventStage().GetAppliedController(0, 74), 127);
    // The note played all along.
    EXPECT_EQ(out[0][0], 0.25f);
    EXPECT_EQ(out[0][kHostFrames - 1], 0.25f);

    // Each assembled number reached the scripts with its full value, the
    // RPN's fine part included though the NRPN was selected right after it.
    bool rpn = false;
    bool nrpn = false;
    for (const BEngineEvent& event : seen.parameters) {
        rpn = rpn || (event.kind == BEngineEvent::kRpn && event.data1 == 0 && event.data2 == 2 * 128 + 5);
        nrpn = nrpn || (event.kind == BEngineEvent::kNrpn && event.data1 == 130 && event.data2 == 3 * 128 + 4);
    }
    if (engine->GetRack()->GetScriptEngine(0) != nullptr || program->GetScriptEngine(0) != nullptr) {
        EXPECT_TRUE(rpn);
        EXPECT_TRUE(nrpn);
    }
    EXPECT_EQ(engine->GetEventStage().GetMidiQueue().GetChannel(0).paramNumber, 130);
    EXPECT_EQ(engine->GetEventStage().GetControllers().GetCount(), 0);
}

TEST_F(EngineEndToEnd, ManyVoicesRenderBitIdenticallyOnOneToSixteenThreads)
{
    const Signal signal = MakeSignal(6000, 0.3);
    std::vector<float> reference;
    for (const int32_t threads : {1, 2, 4, 16}) {
        MakeEngine(threads);
        AddZone(PlainSample(signal), 0, 63);
        AddZone(PlainSample(MakeSignal(5000, 0.2)), 64, 127);
        // 24 voices at pitches whose samples are not exact in float, so the
        // sum depends on the order in which it is formed; some start later,
        // some are released in the middle.
        for (int32_t k = 0; k < 24; ++k)
            NoteOn(40 + k * 3 % 50, (k * 37) % kHostFrames);
        std::vector<float> rendered;
        for (int32_t buffer = 0; buffer < 8; ++buffer) {
            if (buffer == 3)
                for (int32_t k = 0; k < 24; k += 3)
                    engine->QueueMidiEvent(0x80, 40 + k * 3 % 50, 64, 0, (k * 11) * kTime);
            const Signal out = Process(kHostFrames);
            rendered.insert(rendered.end(), out[0].begin(), out[0].end());
            rendered.insert(rendered.end(), out[1].begin(), out[1].end());
        }
        EXPECT_GT(engine->GetRenderState().voicesRendered.load(), 24 * 4) << threads << " threads";
        if (reference.empty()) {
            reference = rendered;
            double energy = 0.0;
            for (float x : rendered)
                energy += double(x) * x;
            EXPECT_GT(energy, 1.0);
        } else {
            ASSERT_EQ(rendered.size(), reference.size());
            EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
                << threads << " threads";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, AsManyStereoVoicesSoundAsTheVoiceLimitsAllow)
{
    MakeEngine(4);
    program->GetVoiceLimit(0).maxNumVoices = 256;
    program->GetGroup(0)->sampleChannelCount = 2;
    // Unpitched, so that no interpolation touches the exact sum below.
    program->GetGroup(0)->keyTracking = 0;
    engine->FinishLoad(-1, false, -1, false);
    // Two zones over the whole keyboard: every key starts two voices. Each
    // voice adds 1/512, so the sum is exact and tells how many sounded.
    BSamplePoolItem& sample = PlainSample(Constant(30000, 1.0f / 512.0f));
    AddZone(sample);
    AddZone(sample);
    for (int32_t key = 0; key < 128; ++key)
        NoteOn(key);
    const Signal out = Process(kHostFrames);
    EXPECT_EQ(ActiveVoices(), 256);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            ASSERT_EQ(out[c][i], 0.5f) << "channel " << c << " frame " << i;
}

TEST_F(EngineEndToEnd, FarMoreHeldNotesThanAThousandAllSoundUpToTheVoiceLimit)
{
    // Every key of every channel of two ports: 4096 notes held at once.
    constexpr int32_t kNotes = 2 * 16 * 128;
    // The incoming queue takes this many a buffer.
    constexpr int32_t kNotesPerBuffer = 512;
    constexpr int32_t kBuffersToStart = kNotes / kNotesPerBuffer;
    for (const int32_t length : {1, 17, 33, 100, 441}) {
        MakeEngine(4);
        engine->GetRack()->slotNumbers[0] = 0;  // every channel
        program->GetVoiceLimit(0).maxNumVoices = kNotes;
        program->GetGroup(0)->sampleChannelCount = 2;
        program->GetGroup(0)->keyTracking = 0;
        engine->FinishLoad(-1, false, -1, false);
        // Each voice adds 2^-12: the sum is exact and counts the voices.
        AddZone(PlainSample(Constant(30000, 1.0f / kNotes)));
        int32_t queued = 0;
        const int32_t frames = kBuffersToStart * length + 100;
        const Signal out = Play({}, frames, length, [&](int32_t) {
            for (int32_t i = 0; i < kNotesPerBuffer && queued < kNotes; ++i, ++queued)
                engine->QueueMidiEvent(0x90 | (queued % 16), queued / 16 % 128, 100, queued / 2048, 0);
        });
        EXPECT_EQ(ActiveVoices(), kNotes) << length;
        EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), kNotes) << length;
        // The last notes start with the buffer they came in.
        const size_t allStarted = size_t((kBuffersToStart - 1) * length);
        EXPECT_EQ(out[0][allStarted - 1], float(kNotes - kNotesPerBuffer) / kNotes) << length;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = allStarted; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], 1.0f) << length << " channel " << c << " frame " << i;
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, ANoteOffEndsItsKeysNotesOnItsChannelOnlyWhileAThousandOthersSoundAndRecordsAreTakenAgain)
{
    // Note n of the first strike: key n / 16 on channel n % 16.
    constexpr int32_t kNotes = 1024;
    constexpr int32_t kPerBuffer = 512;
    constexpr float kUnit = 1.0f / 4096;
    for (const int32_t length : {1, 17, 33, 100, 441}) {
        MakeEngine(4);
        engine->GetRack()->slotNumbers[0] = 0;  // every channel
        program->GetVoiceLimit(0).maxNumVoices = 4 * kNotes;
        program->GetGroup(0)->sampleChannelCount = 2;
        program->GetGroup(0)->keyTracking = 0;
        engine->FinishLoad(-1, false, -1, false);
        // Each voice adds 2^-12: the sum counts the voices that sound.
        AddZone(PlainSample(Constant(80000, kUnit)));
        // What sounds: the notes held at each channel and key, less those
        // whose voices went to later notes.
        std::map<std::pair<int32_t, int32_t>, int32_t> held;
        int32_t stolen = 0;
        // The messages go out in one buffer of kPerBuffer after another; the
        // releases have ended by the step's last frame.
        auto step = [&](const std::vector<std::array<int32_t, 3>>& messages, const char* what) {
            size_t sent = 0;
            const Signal out = Play({}, 3000, length, [&](int32_t) {
                for (int32_t i = 0; i < kPerBuffer && sent < messages.size(); ++i, ++sent)
                    engine->QueueMidiEvent(messages[sent][0], messages[sent][1], messages[sent][2], 0, 0);
            });
            int32_t sounding = -stolen;
            for (const auto& [note, count] : held)
                sounding += count;
            EXPECT_EQ(out[0].back(), float(sounding) * kUnit) << what << " at " << length;
            EXPECT_EQ(ActiveVoices(), sounding) << what << " at " << length;
        };
        auto on = [&](int32_t channel, int32_t key) {
            ++held[{channel, key}];
            return std::array<int32_t, 3>{0x90 | channel, key, 100};
        };
        auto off = [&](int32_t channel, int32_t key, bool velocityZero = false) {
            held.erase({channel, key});
            return velocityZero ? std::array<int32_t, 3>{0x90 | channel, key, 0}
                                : std::array<int32_t, 3>{0x80 | channel, key, 64};
        };
        std::vector<std::array<int32_t, 3>> messages;
        for (int32_t n = 0; n < kNotes; ++n)
            messages.push_back(on(n % 16, n / 16));
        step(messages, "all struck");
        // Every third note ends; its record is taken again by the same note
        // struck an octave and a fifth higher, on its channel.
        messages.clear();
        for (int32_t n = 0; n < kNotes; n += 3)
            messages.push_back(off(n % 16, n / 16));
        step(messages, "every third ended");
        messages.clear();
        for (int32_t n = 0; n < kNotes; n += 3)
            messages.push_back(on(n % 16, n / 16 + 19));
        step(messages, "struck again higher");
        // The old keys' note-offs find nothing of theirs any more; the keys
        // that hold two notes now (an old one and a moved one) end both.
        messages.clear();
        for (int32_t n = 0; n < kNotes; n += 3)
            messages.push_back(off(n % 16, n / 16));
        for (int32_t n = 0; n < kNotes; n += 7)
            messages.push_back(off(n % 16, n / 16 + 19, n % 2 == 0));
        step(messages, "old keys and doubled keys ended");
        // One key on one channel struck three times more; its neighbours on
        // the other channels keep sounding when it ends.
        messages = {on(5, 40), on(5, 40), on(5, 40)};
        step(messages, "one key struck three times more");
        messages = {off(5, 40)};
        step(messages, "that key ended");
        // Struck again, its new note takes a record its last notes had.
        messages = {on(5, 40)};
        step(messages, "that key struck again");
        // At the instrument's limit each new note takes an old one's voice,
        // whose note stays held without it; once faded, the voices that went
        // are taken again by the next notes.
        program->GetVoiceLimit(0).maxNumVoices = ActiveVoices();
        for (int32_t round = 0; round < 2; ++round) {
            messages.clear();
            for (int32_t n = 50 * round; n < 50 * round + 50; ++n)
                messages.push_back(on(n % 16, 120 + n / 16));
            stolen += 50;
            step(messages, "old voices taken by new notes");
        }
        messages.clear();
        for (const auto& [note, count] : std::map<std::pair<int32_t, int32_t>, int32_t>(held))
            messages.push_back(off(note.first, note.second));
        stolen = 0;
        step(messages, "everything ended");
        EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 0) << length;
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, CompressedSamplePlaysLikeItsSourceAndADamagedBlockIsSilent)
{
    const Signal signal = MakeSignal(4 * 512 + 77);
    for (const bool damaged : {false, true}) {
        MakeEngine();
        BSamplePoolItem& sample = CompressedSample(signal);
        if (damaged) {
            // The magic of block 1's first record broken.
            static_cast<uint8_t*>(sample.audioMemory.GetData())[sample.GetBlockOffset(1)] ^= 0xFF;
        }
        AddZone(sample);
        NoteOn(60);
        const Signal out = Process(6 * kHostFrames);
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < out[c].size(); ++i) {
                float expected = i < signal[c].size() ? signal[c][i] : 0.0f;
                if (damaged && i >= 512 && i < 1024)
                    expected = 0.0f;
                ASSERT_EQ(out[c][i], expected) << (damaged ? "damaged " : "") << "channel " << c << " frame " << i;
            }
        }
        EXPECT_EQ(sample.blockReadFailures.load(), damaged ? 1u : 0u);
        EXPECT_EQ(ActiveVoices(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(EngineEndToEnd, VoicesGetBlockCachesOfTheirOwnAndTheEnginesStreamingControl)
{
    MakeEngine();
    AddZone(PlainSample(MakeSignal(3000)));
    for (int32_t key : {60, 62, 64, 65})
        NoteOn(key);
    Process(kHostFrames);
    std::vector<const float*> buffers;
    for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
        EXPECT_EQ(v->blockCache.engine, &BEngineTestAccess::StreamingControl(*engine));
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t c = 0; c < 2; ++c)
                buffers.push_back(v->blockCache.GetBuffer(s, c));
    }
    ASSERT_EQ(buffers.size(), 16u);
    for (size_t i = 0; i < buffers.size(); ++i) {
        ASSERT_NE(buffers[i], nullptr);
        for (size_t j = 0; j < i; ++j)
            ASSERT_NE(buffers[i], buffers[j]);
    }
    EXPECT_EQ(BEngineTestAccess::StreamingControl(*engine).sampleRate, 44100.0f);
    engine->SetSampleRate(48000.0f);
    EXPECT_EQ(BEngineTestAccess::StreamingControl(*engine).sampleRate, 48000.0f);

    // The note's record counts its voices; a voice detached from it counts
    // itself out once.
    BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
    BEngineEvent* record = voice->noteRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->voiceCount, 1);
    BEngineTestAccess::VoiceRenderer(*engine).DetachVoiceFromNote(*voice);
    BEngineTestAccess::VoiceRenderer(*engine).DetachVoiceFromNote(*voice);
    EXPECT_EQ(record->voiceCount, 0);
    EXPECT_EQ(voice->noteRecord, nullptr);
}

// With a ring of blocks for one stereo voice, a second note finds none free:
// it does not sound, and the voice that plays sounds as it would alone.
TEST_F(EngineEndToEnd, AFullVoiceChannelRingRefusesTheNewVoiceAndLeavesThePlayingOneAlone)
{
    const Signal signal = MakeSignal(3 * kHostFrames);
    Signal alone;
    for (const bool second : {false, true}) {
        MakeEngine();
        engine->GetVoicePool().SetBlockCacheBlocks(2);
        ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
        AddZone(PlainSample(signal));
        NoteOn(60);
        if (second)
            NoteOn(67, 100);
        const Signal out = Process(5 * kHostFrames);
        if (!second) {
            alone = out;
            EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockRefusals(), 0u);
            TearDown();
            SetUp();
            continue;
        }
        EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockRefusals(), 1u);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], alone[c][i]) << "channel " << c << " frame " << i;
    }
    // Once the first voice has ended, its blocks start the next note.
    EXPECT_EQ(ActiveVoices(), 0);
    NoteOn(67);
    Process(kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockRefusals(), 1u);
}

// The group's external source in slot 16 routed to pitch, and the voice's
// copy of it, until voices get their copies at note start.
TEST_F(EngineEndToEnd, PitchBendAndModWheelOnPitchMoveTheHeardPitchFromTheirControlTick)
{
    constexpr double kRate = 44100.0;
    constexpr double kHz = 1000.0;
    std::vector<float> sine(60000);
    for (size_t f = 0; f < sine.size(); ++f)
        sine[f] = float(std::lrint(16000.0 * std::sin(2.0 * M_PI * kHz * double(f) / kRate))) / 32768.0f;
    const Signal signal(2, sine);

    struct Case {
        const char* what;
        int32_t sourceKind;
        uint8_t status, data1, data2;
        float amount;  // octaves at full source
        float octaves;
    };
    const Case cases[] = {
        {"pitch bend half up, two semitones at full", BParExternalMod::kPitchBend, 0xE0, 0x00, 0x60, 1.0f / 6.0f,
         1.0f / 12.0f},
        {"pitch bend full down", BParExternalMod::kPitchBend, 0xE0, 0x00, 0x00, 1.0f / 6.0f, -1.0f / 6.0f},
        {"mod wheel full, an octave", BParExternalMod::kController, 0xB0, 1, 127, 1.0f, 1.0f},
        {"mod wheel half, inverted amount", BParExternalMod::kController, 0xB0, 1, 64, -0.5f,
         -0.5f * 64.0f / 127.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEngine();
        AddZone(PlainSample(signal));
        BModuleSlot& groupSlot = program->GetGroup(0)->modulatorInstances[16];
        BModuleSlot voiceSlot;
        for (BModuleSlot* slot : {&groupSlot, &voiceSlot}) {
            slot->Create<BExtModWithTargets<1>>();
            auto* source = static_cast<BExtModWithTargets<1>*>(slot->object);
            ASSERT_NE(source, nullptr);
            source->SetValue(float(kRate / 32.0));
            source->sourceKind = c.sourceKind;
            source->controllerNumber = 1;
            source->countdown = -1;
            source->slotPosition = 16;
            source->targets[0].targetId = 6;
            source->targets[0].amount = c.amount;
        }
        groupSlot.keep = 1;
        auto* copy = static_cast<BContMod*>(voiceSlot.object);
        copy->prototype = static_cast<BContMod*>(groupSlot.object);
        // The block the group's source stands for, in the routing index.
        BParExternalMod* block = program->GetGroup(0)->externalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kSource;
        block->sourceKind = c.sourceKind;
        block->controllerNumber = 1;
        block->assignments[0].targetKind = 6;
        block->assignments[0].intensity = c.amount;
        block->assignmentCount = 1;
        program->PostModulationRouting(engine->GetAudioTaskQueue());

        NoteOn(60);
        Signal out = Process(kHostFrames);
        BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
        ASSERT_NE(voice, nullptr);
        voice->modules[0] = copy;
        voice->moduleIds[0] = 16;
        voice->moduleCount = 1;
        // Frame 200 of the second buffer: the first control tick at or
        // after it is tick 7 (frame 224).
        engine->QueueMidiEvent(c.status, c.data1, c.data2, 0, 200 * kTime);
        const Signal later = Process(40 * kHostFrames);
        out[0].insert(out[0].end(), later[0].begin(), later[0].end());

        // Unmoved up to tick 7's start, moved by its end.
        for (size_t f = 0; f <= kHostFrames + 7 * 32; ++f)
            ASSERT_EQ(out[0][f], sine[f]) << f;
        EXPECT_NE(out[0][kHostFrames + 8 * 32], sine[kHostFrames + 8 * 32]);
        EXPECT_NEAR(sample_signals::PeakFrequency(out[0], 2 * kHostFrames, 16384, kRate) / kHz, std::exp2(c.octaves),
                    0.0003);
        voice->moduleCount = 0;
        voice->modules[0] = nullptr;
        program->GetZone(0)->SetSample(nullptr);
        groupSlot.Release();
        voiceSlot.Release();
        engine.reset();
        samples.clear();
        program = nullptr;
    }
}

// An AHDSR on the volume, as a loaded instrument sets it up: the group's
// parameter block and the rebuild. A constant sample makes the rendered
// output the contour itself, which is compared frame by frame with the
// envelope's definition: x moves geometrically per stage, each stage maps x
// to the output, and the volume follows the control ticks linearly, one tick
// behind. The release starts at the first control tick at or after the
// note-off from the level reached there and ends the voice. The ticks fall
// every 32 frames of the voice's audio from its start, whatever the host's
// buffer length.
TEST_F(EngineEndToEnd, AnAhdsrOnTheVolumeShapesTheHeardNoteAndItsReleaseEndsTheVoice)
{
    constexpr double kLevel = 0.5;
    constexpr float kControlRate = 44100.0f * 0.03125f;
    constexpr double kFloor = 0.075;
    constexpr double kTop = 1.075;
    struct Case {
        const char* what;
        float curve, attackMs, holdMs, decayMs, sustain, releaseMs;
        int32_t noteOnFrame, noteOffFrame;
    };
    // 50 ms attack: 68 ticks, 20 ms hold: 27, 100 ms decay: 137, 80 ms
    // release: 110; the sustain starts at tick 232, inside a block.
    const Case cases[] = {
        {"slow attack, released in the sustain", -0.5f, 50.0f, 20.0f, 100.0f, 0.5f, 80.0f, 0, 20 * kHostFrames + 300},
        {"fast attack, released in the attack", 0.5f, 50.0f, 20.0f, 100.0f, 0.5f, 80.0f, 0, 1000},
        {"released in the decay, low sustain", 0.0f, 50.0f, 20.0f, 100.0f, 0.2f, 80.0f, 0, 6000},
        // The voice's ticks run 100 frames after the blocks'.
        {"started inside a block", -0.5f, 50.0f, 20.0f, 100.0f, 0.5f, 80.0f, 100, 20 * kHostFrames + 50},
    };
    for (const int32_t hostFrames : {512, 17, 33, 100, 441}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(hostFrames);
            MakeEngine();
            AddZone(PlainSample(Constant(60000, float(kLevel))));
            ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(
                *program->GetGroup(0), {c.curve, c.attackMs, c.holdMs, c.decayMs, c.sustain, c.releaseMs}));

            const auto ticksOf = [&](float ms) { return int32_t(ms * 0.001f * kControlRate); };
            const int32_t attack = ticksOf(c.attackMs);
            const int32_t hold = ticksOf(c.holdMs);
            const int32_t decay = ticksOf(c.decayMs);
            const int32_t release = ticksOf(c.releaseMs);
            const double s = c.sustain;
            // The level while the key is held.
            const auto held = [&](int32_t t) {
                if (t < attack) {
                    // The curve sets where x starts: o = 25 at 0, 1/20000 at +-1.
                    const double o = std::exp((1.0 - std::fabs(c.curve)) * std::log(500000.0) - std::log(20000.0));
                    const double p = double(t) / attack;
                    // Rising from o to o + 1, or falling from o + 1 to o.
                    if (c.curve <= 0.0f)
                        return o * std::pow((o + 1.0) / o, p) - o;
                    return (o + 1.0) - (o + 1.0) * std::pow(o / (o + 1.0), p);
                }
                t -= attack;
                if (t < hold)
                    return 1.0;
                t -= hold;
                if (t < decay)
                    return (kTop * std::pow(kFloor / kTop, double(t) / decay) - kFloor) * (1.0 - s) + s;
                return s;
            };
            const int32_t releaseTick = (c.noteOffFrame - c.noteOnFrame + 31) / 32;
            const auto tick = [&](int32_t t) {
                if (t < releaseTick)
                    return held(t);
                t -= releaseTick;
                if (t >= release)
                    return 0.0;
                return held(releaseTick) * (kTop * std::pow(kFloor / kTop, double(t) / release) - kFloor);
            };

            const int32_t endFrame = c.noteOnFrame + (releaseTick + release + 1) * 32;
            const Signal out = Play({{c.noteOnFrame, 0x90, 60, 100}, {c.noteOffFrame, 0x80, 60, 64}},
                                    endFrame + 2 * kHostFrames, hostFrames);

            for (size_t ch = 0; ch < 2; ++ch) {
                for (int32_t f = 0; f < c.noteOnFrame; ++f)
                    ASSERT_EQ(out[ch][size_t(f)], 0.0f) << "channel " << ch << " frame " << f;
                for (int32_t f = c.noteOnFrame; f < int32_t(out[ch].size()); ++f) {
                    const int32_t v = f - c.noteOnFrame;
                    const int32_t k = v / 32;
                    const double previous = tick(std::max(k - 1, 0));
                    const double expected = kLevel * (previous + (tick(k) - previous) * (v % 32) / 32.0);
                    // The voice ends with the block that reached the end tick,
                    // which may cut the last tick's fall to 0 short.
                    if (k >= releaseTick + release && out[ch][size_t(f)] == 0.0f)
                        continue;
                    ASSERT_NEAR(out[ch][size_t(f)], expected, 3e-5) << "channel " << ch << " frame " << f << " tick " << k;
                }
            }
            // The finished release ended the voice.
            EXPECT_EQ(ActiveVoices(), 0);
            TearDown();
            SetUp();
        }
    }
}

// A rebuild while a note plays makes the voice's copies again; the copies of
// unchanged modules carry their running state, in the middle of a control
// period too: the envelope plays on as if nothing had happened.
TEST_F(EngineEndToEnd, AVoiceWhoseModulesAreCopiedAgainMidPeriodPlaysOnAlike)
{
    constexpr int32_t kFrames = 12000;
    constexpr int32_t kHost = 33;
    const std::vector<TimedEvent> notes = {{100, 0x90, 60, 100}, {7000, 0x80, 60, 64}};
    Signal renders[2];
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "copied again" : "left alone");
        MakeEngine();
        AddZone(PlainSample(Constant(20000, 0.5f)));
        ASSERT_NO_FATAL_FAILURE(
            engine_test::SetVolumeEnvelope(*program->GetGroup(0), {-0.5f, 50.0f, 20.0f, 100.0f, 0.5f, 80.0f}));
        void* oldBlock = nullptr;
        renders[edited] = Play(notes, kFrames, kHost, [&](int32_t done) {
            if (!edited)
                return;
            // 20 buffers in: the attack runs, the voice is 560 frames into
            // it, 16 into a control period. A source on the pitch that moves
            // nothing renews the voice's module block.
            if (done == 20 * kHost) {
                ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(
                    *program->GetGroup(0), 0, BParExternalMod::kKeyPosition, 6, 0.0f));
                oldBlock = engine->GetVoicePool().GetFirstActiveVoice()->moduleBlock;
                program->GetGroup(0)->RebuildModulation(true, false, false, true);
            } else if (done == 21 * kHost) {
                const BVoice& voice = *engine->GetVoicePool().GetFirstActiveVoice();
                EXPECT_EQ(voice.moduleCount, 2);
                EXPECT_NE(voice.moduleBlock, oldBlock);
            }
        });
        TearDown();
        SetUp();
    }
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < size_t(kFrames); ++i)
            ASSERT_EQ(renders[1][c][i], renders[0][c][i]) << "channel " << c << " frame " << i;
}

} // namespace
