// The machine voices' render steps on one voice: which render entry a block
// takes at which ratio, the tone machine's grain period, the time-stretch
// voice's position inside its loop and the vintage spans at a loop's end.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/BToneMachine.h"
#include "engine/machines/BVintageMachine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BMachineVoiceRender.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr float kMvsRate = 44100.0f;

int32_t MvsKindKey(int32_t mode) { return (mode | 0x300) << 8; }

// Notes which entry rendered a block; produces nothing.
class MvsRecordingTimeMachine : public BTimeMachine {
public:
    enum Entry { kNone, kDirect, kResampled, kModulated };
    void RenderDirect(BRenderThreadArea&, BVoice&, float* const*, int32_t& frames) override
    {
        entry = kDirect;
        frames = 0;
    }
    void RenderResampled(BRenderThreadArea&, BVoice&, float* const*, float r, int32_t& frames) override
    {
        entry = kResampled;
        ratio = r;
        frames = 0;
    }
    void RenderModulated(BRenderThreadArea&, BVoice&, float* const*, const float* p, float r,
                         int32_t& frames) override
    {
        entry = kModulated;
        ratio = r;
        pitch = p;
        frames = 0;
    }
    Entry entry = kNone;
    float ratio = 0.0f;
    const float* pitch = nullptr;
};

// Plays on at the ratio and notes each span it was asked for.
class MvsRecordingVintage : public BMPC60 {
public:
    struct Span {
        int32_t offset, frames, position;
    };
    void Render(BRenderThreadArea&, BVoice&, float* const*, const float*, float ratio, int32_t& frames,
                int32_t offset) override
    {
        spans.push_back({offset, frames, position});
        SetPosition(GetPosition() + double(frames) * double(ratio));
        frames = 0;
    }
    std::vector<Span> spans;
};

class MachineVoiceStep : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        engine_->SetSampleRate(kMvsRate);
        area_.reset(new BRenderThreadArea());
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        zone_ = program_->GetZone(program_->AddZone(0));
        ASSERT_NE(zone_, nullptr);
        sample_.reset(new BSample(BPath(), BSample::kFileWav));
        sample_signals::FillPlain(*sample_, sample_signals::MakeSignal(20000));
        sample_->info.sampleRate = int32_t(kMvsRate);
    }

    void TearDown() override
    {
        sample_.reset();
        engine_.reset();
        EngineTest::TearDown();
    }

    void StartVoice(BMachineBase& machine, int32_t mode)
    {
        voice_.Reset();
        voice_.sample = sample_.get();
        voice_.program = program_;
        voice_.group = program_->GetGroup(0);
        voice_.zone = zone_;
        voice_.loops = loops_;
        voice_.machine = &machine;
        voice_.machineBound = true;
        machine.typeCode = MvsKindKey(mode);
        machine.rate = kMvsRate;
        machine.SetPitchRatio(1.0);
    }

    machine_voice::RenderContext Context() const { return {kMvsRate, 1.0f}; }

    std::unique_ptr<BInstrument> engine_;
    std::unique_ptr<BRenderThreadArea> area_;
    std::unique_ptr<BSample> sample_;
    BProgram* program_ = nullptr;
    BZone* zone_ = nullptr;
    BLoop loops_[8];
    BVoice voice_;
};

// Unpitched only within 1e-6 of 1 and without a per-frame pitch buffer.
TEST_F(MachineVoiceStep, ReadRatioPicksTheRenderEntry)
{
    using E = MvsRecordingTimeMachine::Entry;
    struct Case {
        float groupTune;
        int32_t sampleRate;
        bool pitchBuffer;
        E entry;
    } const cases[] = {
        {1.0f, 44100, false, E::kDirect},
        {1.0f + 5e-7f, 44100, false, E::kDirect},
        {1.0f + 2e-6f, 44100, false, E::kResampled},
        {1.0f, 48000, false, E::kResampled},
        {1.0f, 44100, true, E::kModulated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groupTune << " " << c.sampleRate << " " << c.pitchBuffer);
        MvsRecordingTimeMachine machine;
        StartVoice(machine, BParSrcMode::kTimeMachine);
        program_->GetGroup(0)->tune = c.groupTune;
        sample_->info.sampleRate = c.sampleRate;
        area_->pitchBufferReady = c.pitchBuffer;
        area_->constantPitchReady = false;
        ASSERT_TRUE(machine_voice::RenderMachineVoice(Context(), *area_, voice_, {}, 100));
        EXPECT_EQ(machine.entry, c.entry);
        if (c.entry == E::kResampled) {
            EXPECT_FLOAT_EQ(machine.ratio, c.groupTune * float(c.sampleRate) / kMvsRate);
        }
        if (c.entry == E::kModulated) {
            EXPECT_EQ(machine.pitch, area_->modBuffer);
        }
    }
    area_->pitchBufferReady = false;
}

// engine rate / (tune x note frequency), rounded, never under 16 frames.
TEST_F(MachineVoiceStep, TonePeriodFollowsTheNoteAndStaysAtLeast16Frames)
{
    const struct {
        float frequency, tune;
        int32_t period;
    } cases[] = {{440.0f, 1.0f, 100}, {220.0f, 1.0f, 200}, {440.0f, 2.0f, 50}, {20000.0f, 1.0f, 16},
                 {440.0f, 0.0f, 1 << 24}};
    for (const auto& c : cases) {
        BToneMachine machine;
        StartVoice(machine, BParSrcMode::kToneMachine);
        voice_.referenceFrequency = c.frequency;
        program_->GetGroup(0)->tune = c.tune;
        area_->pitchBufferReady = area_->constantPitchReady = false;
        ASSERT_TRUE(machine_voice::RenderMachineVoice(Context(), *area_, voice_, {}, 33));
        EXPECT_EQ(machine.period, c.period) << c.frequency << " Hz x " << c.tune;
    }
}

// A position that lands at or past the loop end goes back by whole loop
// lengths; one inside the loop or before it stays.
TEST_F(MachineVoiceStep, TimeStretchPositionFoldsBackIntoItsLoop)
{
    loops_[0].liveStart = loops_[0].start = 1000;
    loops_[0].liveLength = loops_[0].length = 400;
    loops_[0].mode = BLoop::kModeUntilEnd;
    const struct {
        int32_t position, folded;
    } cases[] = {{2250, 1050}, {1400, 1000}, {1399, 1399}, {500, 500}, {1000 + 400 * 50 + 7, 1007}};
    for (const auto& c : cases) {
        BTimeMachine3 machine;
        StartVoice(machine, BParSrcMode::kDuvuDuzavudEvu);
        // Nothing moves the position in this block but the fold.
        machine.speed = 0.0f;
        voice_.loopIndex = 0;
        voice_.position = c.position;
        ASSERT_TRUE(machine_voice::RenderMachineVoice(Context(), *area_, voice_, {}, 17));
        EXPECT_EQ(voice_.position, c.folded) << c.position;
    }
    loops_[0] = BLoop{};
}

// Spans end on the loop end, the next one starts at the loop start; the
// loop's last pass plays on past it.
TEST_F(MachineVoiceStep, VintageSpansTurnAtTheLoopEnd)
{
    loops_[0].liveStart = loops_[0].start = 100;
    loops_[0].liveLength = loops_[0].length = 64;
    loops_[0].mode = BLoop::kModeUntilEnd;
    loops_[0].count = 2;
    MvsRecordingVintage machine;
    StartVoice(machine, BParSrcMode::kMP60Machine);
    machine.StartNote(90.0);
    voice_.SelectLoop(0, false);
    ASSERT_EQ(voice_.loopIndex, 0);
    ASSERT_EQ(voice_.loopsLeft, 2);
    for (const int32_t frames : {100, 100, 100})
        ASSERT_TRUE(machine_voice::RenderMachineVoice(Context(), *area_, voice_, {}, frames));

    int32_t turns = 0;
    for (size_t i = 1; i < machine.spans.size(); ++i) {
        const auto& before = machine.spans[i - 1];
        EXPECT_LE(before.frames, 32);
        if (machine.spans[i].position < before.position) {
            ++turns;
            EXPECT_EQ(before.position + before.frames, 164) << "span " << i;
            EXPECT_EQ(machine.spans[i].position, 100) << "span " << i;
        }
    }
    EXPECT_EQ(turns, 1);
    // From 90 to the loop end, one more pass from 100, then on: 300 frames.
    EXPECT_EQ(voice_.position, 90 + 300 - 64);
    EXPECT_EQ(voice_.loopIndex, 8);
    loops_[0] = BLoop{};
}

// The voice start binds the machine and starts it at the voice's position in
// sample frames, with the sample's time ratio; the tone machine's note
// frequency follows the key.
TEST_F(MachineVoiceStep, SetupStartsTheMachineAtTheVoicesPosition)
{
    sample_->info.sampleRate = 48000;
    sample_->periodMarkers = SliceTable{{0, 0.0f, 0}, {100, 100.0f, 0}, {200, 200.0f, 0}};
    sample_->PublishMarkerTable(BSample::kFlagPeriodMarkers);
    BGroup& group = *program_->GetGroup(0);
    group.keyTracking = 1;
    group.sourceMode.legato = false;

    BToneMachine tone;
    StartVoice(tone, BParSrcMode::kToneMachine);
    voice_.machineBound = false;
    voice_.key = 81;
    voice_.position = 1234;
    engine_->GetVoiceRenderer().SetupVoiceMachine(group, voice_);
    EXPECT_TRUE(voice_.machineBound);
    EXPECT_EQ(tone.sliceTable, &sample_->periodMarkers);
    EXPECT_FLOAT_EQ(voice_.referenceFrequency, 880.0f);
    EXPECT_NEAR(tone.pitchRatio, 48000.0 / 44100.0, 1e-6);
    EXPECT_DOUBLE_EQ(tone.GetPosition(), 1234.0);

    BTimeMachine3 stretch;
    StartVoice(stretch, BParSrcMode::kDuvuDuzavudEvu);
    voice_.machineBound = false;
    voice_.position = 10000;
    engine_->GetVoiceRenderer().SetupVoiceMachine(group, voice_);
    EXPECT_DOUBLE_EQ(stretch.startPosition, 10000.0);
    EXPECT_EQ(voice_.position, 10000);

    // Not resident yet: left alone for the render to try again.
    BTimeMachine waiting;
    StartVoice(waiting, BParSrcMode::kTimeMachine);
    voice_.machineBound = false;
    BSample empty(BPath(), BSample::kFileWav);
    voice_.sample = &empty;
    engine_->GetVoiceRenderer().SetupVoiceMachine(group, voice_);
    EXPECT_FALSE(voice_.machineBound);
    EXPECT_EQ(waiting.sliceTable, nullptr);
}

} // namespace
