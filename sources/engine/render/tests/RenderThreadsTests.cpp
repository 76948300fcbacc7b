// The voice stage shared among processing threads: each lane rendered once a
// block whoever takes it, the sum the same bit for bit on 1 to 4 threads at
// any buffer length, voices of very different cost included; a helper that
// comes after its block takes nothing; an idle block wakes no helper; a
// stage reaches every helper it asks for, and only those, from sleep or
// while they watch for it.
// The lanes summed in one pass keep the bits of one lane after another, in
// the four- and the eight-frame form.
// Through the host's render entry, 16 and 64 held notes render the same bits
// on 1 and 4 threads at every buffer length, with a short note inside one
// buffer among them on 1 and 4 threads, and the chord is its voices rendered
// alone added together; the eight-frame sums and peaks render the bits of
// the four-frame ones; notes ending inside buffers leave the other voices'
// sums as they were at every buffer length.

#include "dsp/BufferKernels.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using RS = BEngineRenderState;

// A sine per voice; keys from 60 up recompute it 40 times, so that some
// lanes cost far more than others and a thread done early has work to take.
void unevenVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool firstWriter)
{
    const int32_t passes = voice.key >= 60 ? 40 : 1;
    for (int32_t c = 0; c < voice.destinationChannels; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            float x = 0.0f;
            for (int32_t p = 0; p < passes; ++p)
                x = 0.02f * std::sin(0.0131f * static_cast<float>((voice.key + 1) * (voice.position + i)) + c);
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
        }
    }
    voice.position += frames;
}

class RenderThreadsTest : public EngineTest {
protected:
    std::unique_ptr<BInstrument> MakeEngine(int32_t threads)
    {
        SetThreads(threads);
        auto engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(128);
        EXPECT_EQ(engine->Prepare(), 0);
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        EXPECT_EQ(engine->PrepareRender(), 0);
        engine->GetRenderState().voiceRenderer = &unevenVoice;
        return engine;
    }

    static void StartVoices(BEngine& engine, int32_t count, int32_t first)
    {
        for (int32_t k = first; k < first + count; ++k) {
            BVoice* voice = BEngineTestAccess::VoiceRenderer(engine).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            voice->key = 20 + (k * 11) % 80;
            voice->keyHeld = true;
            voice->destination = 0;
        }
    }

    // Blocks of `frames`; voices join after the third block, so that the
    // lanes are dealt anew. Each block must render every voice exactly once.
    static std::vector<float> Render(BEngine& engine, int32_t frames)
    {
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        float* outputs[RS::kMaxChannels] = {left.data(), right.data()};
        std::vector<float> rendered;
        StartVoices(engine, 29, 0);
        for (int32_t block = 0; block < 8; ++block) {
            if (block == 3)
                StartVoices(engine, 23, 29);
            const int64_t before = engine.GetRenderState().voicesRendered.load();
            engine.GetRenderPipeline().RenderBlock(outputs, frames, true);
            EXPECT_EQ(engine.GetRenderState().voicesRendered.load() - before, block < 3 ? 29 : 52)
                << "block " << block << ", " << frames << " frames";
            rendered.insert(rendered.end(), left.begin(), left.end());
            rendered.insert(rendered.end(), right.begin(), right.end());
        }
        return rendered;
    }
};

TEST_F(RenderThreadsTest, EveryLaneIsRenderedOnceAndTheSumIsTheSameOnAnyThreadCount)
{
    for (const int32_t frames : {1, 17, 33, 100, 441}) {
        std::vector<float> reference;
        for (const int32_t threads : {1, 2, 3, 4}) {
            auto engine = MakeEngine(threads);
            const std::vector<float> rendered = Render(*engine, frames);
            if (reference.empty()) {
                reference = rendered;
                float peak = 0.0f;
                for (float x : rendered)
                    peak = std::max(peak, std::fabs(x));
                EXPECT_GT(peak, 0.05f) << frames << " frames";
                continue;
            }
            ASSERT_EQ(rendered.size(), reference.size());
            EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
                << threads << " threads, " << frames << " frames";
        }
    }
}

TEST_F(RenderThreadsTest, AHelperThatComesAfterItsBlockTakesNoLane)
{
    auto engine = MakeEngine(4);
    std::vector<float> left(64), right(64);
    float* outputs[RS::kMaxChannels] = {left.data(), right.data()};
    StartVoices(*engine, 40, 0);
    engine->GetRenderPipeline().RenderBlock(outputs, 64, true);
    const int64_t rendered = engine->GetRenderState().voicesRendered.load();
    const int32_t position = engine->GetVoicePool().GetFirstActiveVoice()->position;

    // As a helper woken for that block and run only now would.
    engine->GetRenderPipeline().RunVoiceQueue(3);
    EXPECT_EQ(engine->GetRenderState().voicesRendered.load(), rendered);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->position, position);

    engine->GetRenderPipeline().RenderBlock(outputs, 64, true);
    EXPECT_EQ(engine->GetRenderState().voicesRendered.load(), rendered + 40);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->position, position + 64);
}

TEST_F(RenderThreadsTest, BlocksWithoutEnoughVoicesToShareWakeNoHelper)
{
    auto engine = MakeEngine(4);
    std::vector<float> left(64), right(64);
    float* outputs[RS::kMaxChannels] = {left.data(), right.data()};
    for (int32_t block = 0; block < 20; ++block) {
        if (block == 10)
            StartVoices(*engine, 3, 0);
        engine->GetRenderPipeline().RenderBlock(outputs, 64, true);
    }
    for (int32_t t = 1; t < 4; ++t)
        EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(t).passes.load(), 0) << "helper " << t;
}

// Waits, within a generous bound, until helper `t` has served `passes` stages.
bool servedWithin(BEngine& engine, int32_t t, int64_t passes)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BEngineTestAccess::RenderPipeline(engine).GetAuxThread(t).passes.load() < passes) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every helper starts asleep; the first block's voice stage asks for one
// helper per four voices, up to all three. Each woken helper wakes the next
// sleeping one: a broken chain leaves a helper asleep for good. One asked
// for no stage is never woken.
TEST_F(RenderThreadsTest, AStageWakesEveryHelperItAsksForAndNoOther)
{
    struct Case {
        int32_t voices;
        int32_t asked; // helpers 1 .. asked
    };
    for (const Case c : {Case{8, 1}, Case{12, 2}, Case{40, 3}}) {
        auto engine = MakeEngine(4);
        std::vector<float> left(33), right(33);
        float* outputs[RS::kMaxChannels] = {left.data(), right.data()};
        StartVoices(*engine, c.voices, 0);
        engine->GetRenderPipeline().RenderBlock(outputs, 33, true);
        for (int32_t t = 1; t <= c.asked; ++t)
            EXPECT_TRUE(servedWithin(*engine, t, 1)) << c.voices << " voices, helper " << t << " never woke";
        // Those asked are done with the stage; the others would have run by now.
        for (int32_t t = c.asked + 1; t < 4; ++t)
            EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(t).passes.load(), 0)
                << c.voices << " voices, helper " << t;
    }
}

// Blocks back to back: helpers that watch for the next stage and helpers that
// went to sleep between blocks all serve it, and every block still renders
// each voice once. The engine's end wakes and joins helpers in either state.
TEST_F(RenderThreadsTest, HelpersServeBlocksBackToBackAndEndWhileTheyWatch)
{
    auto engine = MakeEngine(3);
    std::vector<float> left(100), right(100);
    float* outputs[RS::kMaxChannels] = {left.data(), right.data()};
    StartVoices(*engine, 24, 0);
    for (int32_t block = 0; block < 200; ++block) {
        const int64_t before = engine->GetRenderState().voicesRendered.load();
        engine->GetRenderPipeline().RenderBlock(outputs, 100, true);
        ASSERT_EQ(engine->GetRenderState().voicesRendered.load() - before, 24) << "block " << block;
        // Now and then a pause far longer than any watch, so that helpers sleep.
        if (block % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int32_t t = 1; t < 3; ++t)
        EXPECT_TRUE(servedWithin(*engine, t, 1)) << "helper " << t;
    engine.reset();
}

} // namespace

namespace channel_buffer_sum {

constexpr int32_t kStride = 512;

struct Lanes {
    std::vector<float> memory;
    std::vector<BChannelBuffer> buffers;
};

// `count` two-row buffers (one float off the 16-byte grid when `offset`),
// the first the destination; values whose sums change with the order.
Lanes MakeLanes(int32_t count, int32_t frames, int32_t offset)
{
    Lanes lanes;
    lanes.memory.assign(size_t(count) * 2 * kStride + 8, 0.0f);
    for (int32_t k = 0; k < count; ++k) {
        BChannelBuffer buffer;
        buffer.data = lanes.memory.data() + offset + size_t(k) * 2 * kStride;
        buffer.stride = kStride;
        buffer.channels = 2;
        buffer.usedFrames = frames;
        for (int32_t i = 0; i < 2 * kStride; ++i)
            buffer.data[i] = (k % 2 == 0 ? 1.0e7f : -1.0e7f) * float(k + 1) + 0.37f * float((i * 7 + k * 13) % 29);
        lanes.buffers.push_back(buffer);
    }
    return lanes;
}

void ExpectSameBits(const Lanes& a, const Lanes& b, int32_t frames)
{
    ASSERT_EQ(a.buffers[0].usedFrames, b.buffers[0].usedFrames);
    for (int32_t c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(a.buffers[0].data + c * kStride, b.buffers[0].data + c * kStride,
                              sizeof(float) * size_t(frames)),
                  0)
            << "row " << c;
}

TEST(ChannelBufferSum, OnePassKeepsTheBitsOfOneLaneAfterAnother)
{
    for (const int32_t frames : {1, 17, 33, 64, 100, 441}) {
        for (const int32_t count : {2, 5, 16}) {
            for (const int32_t offset : {0, 1}) {
                SCOPED_TRACE(testing::Message() << frames << " frames, " << count << " lanes, offset " << offset);
                Lanes expected = MakeLanes(count, frames, offset);
                Lanes summed = MakeLanes(count, frames, offset);
                for (int32_t k = 1; k < count; ++k)
                    BChannelBuffer::Accumulate(expected.buffers[0], expected.buffers[size_t(k)]);
                std::vector<BChannelBuffer*> sources;
                for (int32_t k = 1; k < count; ++k)
                    sources.push_back(&summed.buffers[size_t(k)]);
                BChannelBuffer::AccumulateInOrder(summed.buffers[0], sources.data(), count - 1);
                ExpectSameBits(expected, summed, frames);
            }
        }
    }
}

TEST(ChannelBufferSum, LanesOfDifferentLengthsOrShapesSumAsOneAfterAnother)
{
    struct Case {
        const char* what;
        int32_t destinationFrames;
        int32_t firstFrames;
        int32_t secondFrames;
        int32_t secondChannels;
    };
    const Case cases[] = {
        {"a shorter destination is zero-extended", 10, 33, 33, 2},
        {"lanes of different lengths", 33, 17, 33, 2},
        {"an empty lane adds nothing", 33, 33, 0, 2},
        {"a lane of another shape is left out", 33, 33, 33, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lanes expected = MakeLanes(3, 33, 0);
        Lanes summed = MakeLanes(3, 33, 0);
        for (Lanes* lanes : {&expected, &summed}) {
            lanes->buffers[0].usedFrames = c.destinationFrames;
            lanes->buffers[1].usedFrames = c.firstFrames;
            lanes->buffers[2].usedFrames = c.secondFrames;
            lanes->buffers[2].channels = c.secondChannels;
        }
        BChannelBuffer::Accumulate(expected.buffers[0], expected.buffers[1]);
        BChannelBuffer::Accumulate(expected.buffers[0], expected.buffers[2]);
        BChannelBuffer* sources[] = {&summed.buffers[1], &summed.buffers[2]};
        BChannelBuffer::AccumulateInOrder(summed.buffers[0], sources, 2);
        ExpectSameBits(expected, summed, 33);
    }
}

// Where the processor has eight-frame adds, they give the four-frame sums.
TEST(ChannelBufferSum, EightFramesAStepKeepTheBitsOfFour)
{
    const VectorFlags saved = GetVectorFlags();
    InitVectorFlags();
    if (!GetVectorFlags().wide) {
        SetVectorFlags(saved);
        GTEST_SKIP() << "the processor has no eight-frame form";
    }
    for (const int32_t frames : {1, 8, 17, 33, 64, 100, 441}) {
        for (const int32_t count : {2, 16}) {
            for (const int32_t offset : {0, 1}) {
                SCOPED_TRACE(testing::Message() << frames << " frames, " << count << " lanes, offset " << offset);
                Lanes narrow = MakeLanes(count, frames, offset);
                Lanes wide = MakeLanes(count, frames, offset);
                std::vector<BChannelBuffer*> narrowSources, wideSources;
                for (int32_t k = 1; k < count; ++k) {
                    narrowSources.push_back(&narrow.buffers[size_t(k)]);
                    wideSources.push_back(&wide.buffers[size_t(k)]);
                }
                SetVectorFlags({true, true, false});
                BChannelBuffer::AccumulateInOrder(narrow.buffers[0], narrowSources.data(), count - 1);
                SetVectorFlags({true, true, true});
                BChannelBuffer::AccumulateInOrder(wide.buffers[0], wideSources.data(), count - 1);
                ExpectSameBits(narrow, wide, frames);
            }
        }
    }
    SetVectorFlags(saved);
}

} // namespace channel_buffer_sum

namespace lane_sum_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 4000;
// The short note: on and off within one buffer at every length tried.
constexpr int32_t kShortOn = 1002;
constexpr int32_t kShortOff = 1005;

Signal Tone() { return sample_signals::Sine(int64_t(kFrames) * 4, kRate, 441.0, 0.05); }

class LaneSumHeard : public engine_test::HostedGroupTest {
protected:
    // `voices` held keys from 30 up, and the short note on key 127.
    Signal PlayChord(int32_t voices, int32_t threads, int32_t length, bool shortNote = true)
    {
        SetThreads(threads);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate, 96);
        EXPECT_NE(AddZone(Tone()), nullptr);
        std::vector<Event> events;
        for (int32_t k = 0; k < voices; ++k)
            events.push_back({0, 0x90, uint8_t(30 + k), 100});
        if (shortNote) {
            events.push_back({kShortOn, 0x90, 127, 100});
            events.push_back({kShortOff, 0x80, 127, 0});
        }
        return Play(events, kFrames, length);
    }
};

TEST_F(LaneSumHeard, ThreadCountsAndBufferLengthsRenderTheSameBits)
{
    for (const int32_t voices : {16, 64}) {
        SCOPED_TRACE(voices);
        const Signal reference = PlayChord(voices, 1, 512, false);
        EXPECT_GT(sample_signals::PeakDb(reference[0], 0, size_t(kFrames)), -30.0);
        for (const int32_t threads : {1, 4}) {
            for (const int32_t length : {1, 17, 33, 100, 441, 512}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << length << " frames");
                const Signal heard = PlayChord(voices, threads, length, false);
                for (size_t c = 0; c < 2; ++c)
                    for (size_t f = 0; f < size_t(kFrames); ++f)
                        ASSERT_EQ(heard[c][f], reference[c][f]) << "channel " << c << " frame " << f;
            }
        }
    }
}

TEST_F(LaneSumHeard, AShortNoteInOneBufferRendersTheSameOnAnyThreadCount)
{
    // Note-on and note-off in one buffer among the held notes: the voice
    // list changes inside the block, and the lanes are dealt anew.
    for (const int32_t voices : {16, 64}) {
        SCOPED_TRACE(voices);
        for (const int32_t length : {17, 33, 100, 441}) {
            SCOPED_TRACE(testing::Message() << length << " frames");
            const Signal one = PlayChord(voices, 1, length);
            const Signal four = PlayChord(voices, 4, length);
            EXPECT_GT(sample_signals::PeakDb(one[0], 0, size_t(kFrames)), -30.0);
            for (size_t c = 0; c < 2; ++c)
                for (size_t f = 0; f < size_t(kFrames); ++f)
                    ASSERT_EQ(four[c][f], one[c][f]) << "channel " << c << " frame " << f;
        }
    }
}

TEST_F(LaneSumHeard, TheChordIsItsVoicesRenderedAloneAddedTogether)
{
    // Each held note rendered alone, added up: the chord on 4 threads is
    // that sum to within the rounding of the additions, 100 dB below it.
    {
        constexpr int32_t voices = 16;
        std::vector<double> sum(size_t(kFrames), 0.0);
        for (int32_t k = 0; k < voices; ++k) {
            SetThreads(1);
            engine_test::ReleaseZoneSamples(program_);
            MakeHostedGroup(kRate, Open::kAtHostRate, 96);
            EXPECT_NE(AddZone(Tone()), nullptr);
            const Signal single = Play({{0, 0x90, uint8_t(30 + k), 100}}, kFrames, 100);
            for (size_t f = 0; f < sum.size(); ++f)
                sum[f] += double(single[0][f]);
        }
        const Signal chord = PlayChord(voices, 4, 100, false);
        std::vector<float> error(sum.size()), expected(sum.size());
        for (size_t f = 0; f < sum.size(); ++f) {
            expected[f] = float(sum[f]);
            error[f] = float(double(chord[0][f]) - sum[f]);
        }
        const double level = sample_signals::RmsDb(expected, 0, expected.size());
        EXPECT_GT(level, -30.0);
        EXPECT_LT(sample_signals::RmsDb(error, 0, error.size()), level - 100.0);
    }
}

TEST_F(LaneSumHeard, EightFrameSumsAndPeaksRenderTheBitsOfFourFrameOnes)
{
    // The lanes' sum and the meters' peaks in either form, a short note on
    // and off inside one buffer among the held ones.
    const VectorFlags saved = GetVectorFlags();
    InitVectorFlags();
    if (!GetVectorFlags().wide) {
        SetVectorFlags(saved);
        GTEST_SKIP() << "the processor has no eight-frame form";
    }
    for (const int32_t voices : {16, 64}) {
        for (const int32_t threads : {1, 4}) {
            for (const int32_t length : {1, 17, 33, 100, 441, 512}) {
                SCOPED_TRACE(testing::Message() << voices << " voices, " << threads << " threads, " << length
                                                << " frames");
                SetVectorFlags({true, true, false});
                const Signal narrow = PlayChord(voices, threads, length);
                SetVectorFlags({true, true, true});
                const Signal wide = PlayChord(voices, threads, length);
                EXPECT_GT(sample_signals::PeakDb(wide[0], 0, size_t(kFrames)), -30.0);
                for (size_t c = 0; c < 2; ++c)
                    for (size_t f = 0; f < size_t(kFrames); ++f)
                        ASSERT_EQ(wide[c][f], narrow[c][f]) << "channel " << c << " frame " << f;
            }
        }
    }
    SetVectorFlags(saved);
}

// A voice starting inside a block leaves +0 in its lane before its start;
// the lane sum turns an earlier voice's -0 there into +0. Voices added
// straight onto the sum (one thread, a voice a lane at most) must do the
// same, and a sample of more channels than the output (rows written twice)
// must add its rows as its own lane would hold them: the same bits as four
// threads' lanes, down to the sign of zero, before and after a rate change.
TEST_F(LaneSumHeard, VoicesAddedOntoTheSumKeepTheLaneSumsBitsToTheSignOfZero)
{
    const auto cosine = [](int32_t channels) {
        Signal signal(size_t(channels), std::vector<float>(size_t(kFrames) * 4));
        for (int32_t c = 0; c < channels; ++c)
            for (size_t f = 0; f < signal[0].size(); ++f)
                signal[size_t(c)][f] = float(-0.05 * std::cos(2.0 * M_PI * 441.0 * double(f) / kRate + c));
        return signal;
    };
    const auto play = [&](int32_t channels, int32_t threads, int32_t length) {
        SetThreads(threads);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate, 96);
        EXPECT_NE(AddZone(cosine(channels)), nullptr);
        // The volume rises from 0: a voice's first frames are -0 where its sample is negative.
        UseEnvelope(0, 2, 1.0f, 5.0f);
        std::vector<Event> events;
        for (const int32_t frame : {0, 3, 7, 12, 16, 40, 41, 90})
            events.push_back({frame, 0x90, uint8_t(40 + frame % 50), 100});
        events.push_back({kShortOn, 0x90, 127, 100});
        events.push_back({kShortOff, 0x80, 127, 0});
        Signal heard = Play(events, kFrames, length);
        // The same notes again after the device moves to 48 kHz, the first still sounding.
        ChangeDeviceRate(48000.0f);
        const Signal after = Play(events, kFrames, length);
        for (size_t c = 0; c < 2; ++c) {
            heard[c].resize(size_t(kFrames));
            heard[c].insert(heard[c].end(), after[c].begin(), after[c].begin() + kFrames);
        }
        return heard;
    };
    for (const int32_t channels : {1, 2, 4}) {
        for (const int32_t length : {1, 17, 33, 100}) {
            SCOPED_TRACE(testing::Message() << channels << " sample channels, " << length << " frames");
            const Signal one = play(channels, 1, length);
            const Signal four = play(channels, 4, length);
            EXPECT_GT(sample_signals::PeakDb(one[0], 0, size_t(kFrames)), -40.0);
            EXPECT_GT(sample_signals::PeakDb(one[0], size_t(kFrames), 2 * size_t(kFrames)), -40.0);
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ(std::memcmp(one[c].data(), four[c].data(), 2 * size_t(kFrames) * sizeof(float)), 0)
                    << "channel " << c;
        }
    }
}

// Held notes whose sample ends at a frame of its own, each inside a buffer:
// which voices share a lane must not change when one that ended leaves the
// list, or the sums round differently from the block its buffer ends on.
TEST_F(LaneSumHeard, NotesEndingInsideBuffersLeaveTheOthersSumsAsTheyWere)
{
    constexpr int32_t voices = 20;
    constexpr int32_t sampleFrames = 3000;
    const auto play = [&](int32_t threads, int32_t length) {
        SetThreads(threads);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate, 96);
        EXPECT_NE(AddZone(sample_signals::Sine(sampleFrames, kRate, 441.0, 0.05)), nullptr);
        // Keys from the root up, started highest first: key 60 + k ends at
        // frame 3000 / 2^(k/12), so the first voice of the list leaves first.
        std::vector<Event> events;
        for (int32_t k = voices - 1; k >= 0; --k)
            events.push_back({0, 0x90, uint8_t(60 + k), 100});
        return Play(events, kFrames, length);
    };
    const Signal reference = play(1, 512);
    EXPECT_GT(sample_signals::RmsDb(reference[0], 0, 900), -30.0);
    EXPECT_LT(sample_signals::PeakDb(reference[0], size_t(sampleFrames) + 100, size_t(kFrames)), -120.0);
    for (const int32_t threads : {1, 4}) {
        for (const int32_t length : {1, 17, 33, 100, 441, 512}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << length << " frames");
            ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(play(threads, length), reference, kFrames));
        }
    }
}

} // namespace lane_sum_heard
