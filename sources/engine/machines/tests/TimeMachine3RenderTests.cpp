// The duvu duzavud evu's block render over the real kit layer: the stretch
// and pitch it hands the kit, drift correction, loops, the drain at the end,
// unusable entries, kits that refuse or starve, and what it sounds like
// (duration and pitch of a tone) at block lengths that are not multiples of 32.

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/machines/BTM3ElastiqueWrapper.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using sample_signals::Signal;

constexpr int32_t kTm3TestRate = 44100;
// The lengths are used in rotation, 559 frames a round, so block borders keep shifting against the
// kit's own blocks.
constexpr int32_t kTm3Blocks[] = {1, 17, 100, 441};
// Far outside the test tones, whose peak is 0.5, so an unwritten frame cannot be mistaken for
// audio.
constexpr float kTm3Sentinel = 9.0f;

// Each channel gets the same sine. The phase is computed from the frame number instead of being
// summed up, so no error builds up over long tones.
Signal Tm3Sine(int64_t frames, double frequency, int32_t channels = 1)
{
    Signal s(size_t(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            s[size_t(c)][size_t(f)] = float(0.5 * std::sin(2.0 * M_PI * frequency * double(f) / kTm3TestRate));
    return s;
}

// RMS level of frames [from, from + n) in dB.
double Tm3LevelDb(const std::vector<float>& x, size_t from, size_t n)
{
    // The sum is divided by n even if x ends early, so a window reaching past the end reads as
    // quieter. The lower bound of 1e-30 turns pure silence into -300 dB instead of the logarithm
    // of 0. A sine of amplitude 0.5 has a mean square of 0.125, about -9 dB.
    double sum = 0.0;
    for (size_t i = from; i < from + n && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(std::max(sum / double(n), 1e-30));
}

// A kit of either kind over the real kit layer that records what it is handed
// and can be made to refuse input or to give nothing back.
template <class Base>
class Tm3RecordingKit : public Base {
public:
    int32_t SetStretchAndPitch(float* stretch, float pitch, int32_t flag) override
    {
        // Stored before the base class runs: stretch is passed by pointer, so the kit could change
        // the value, and the tests want what the machine asked for.
        requested.push_back(*stretch);
        pitches.push_back(pitch);
        return Base::SetStretchAndPitch(stretch, pitch, flag);
    }
    int32_t SubmitInput(const float* const* input, int32_t frames) override
    {
        // Counts refused calls too, which is how a test sees a refused block being offered again.
        // On refusal the real kit receives nothing.
        ++submits;
        return refuse ? -1 : Base::SubmitInput(input, frames);
    }
    int32_t FetchOutput(float* const* output) override
    {
        // The real kit is still asked, so it moves on and may fill the buffers; only the reported
        // count becomes 0. The caller must go by the count and not by what the buffers hold.
        const int32_t got = Base::FetchOutput(output);
        return starve ? 0 : got;
    }
    int32_t FetchRemainingOutput(float* const* output) override
    {
        const int32_t got = Base::FetchRemainingOutput(output);
        return starve ? 0 : got;
    }

    std::vector<float> requested;
    std::vector<float> pitches;
    int32_t submits = 0;
    bool refuse = false;
    bool starve = false;
};

// Runs the machine against a real program with two groups, one per kit kind. A test loads a
// sample, calls Start to bind voice and machine and claim a kit, then renders through RenderBlock
// or RenderNote. Tests that need to watch or disturb the kit put their own into machine.kit after
// Start and take it out again before that kit is destroyed.
class TimeMachine3Render : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        program = std::make_unique<BProgram>(nullptr, nullptr);
        // The groups are added in the order of the kinds, so a group's index equals its kit kind.
        // Start relies on that when it looks up the group by kind.
        for (int32_t kind = 0; kind < 2; ++kind) {
            BGroup* group = program->GetGroup(program->AddGroup());
            ASSERT_NE(group, nullptr);
            group->sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
            group->sourceMode.hqMode = kind == BTimeMachine3::kProKit;
            // Fixes the pool's entries at two channels; the test with a three-channel sample
            // depends on it.
            group->sampleChannelCount = 2;
        }
        // Has to follow the set-up of both groups, since the resources are built for the modes and
        // kits the groups ask for.
        program->UpdateTimeMachineResources();
        ASSERT_TRUE(program->GetTimeStretchResources()->IsReady());
        area.reset(new BRenderThreadArea());
        area->threadIndex = 0;
        for (auto& b : cacheBuffers)
            b.assign(BSampleBlockCache::kBlockFrames, 0.0f);
        for (auto& o : outputs)
            o.assign(BRenderThreadArea::kFrames, 0.0f);
        // The pointers are taken once, so the output vectors may be refilled later but must not be
        // resized.
        for (int32_t c = 0; c < BTimeMachine3::kMaxChannels; ++c)
            outputPointers[c] = outputs[size_t(c)].data();
    }

    void TearDown() override
    {
        // The claimed entry comes from the program's resources, so it is given back while the
        // program still exists. The samples go after the program.
        machine.ReleaseVoiceData();
        program.reset();
        samples.clear();
        EngineTest::TearDown();
    }

    BSample& Load(const Signal& signal)
    {
        // The running count keeps file names distinct when one test loads several samples.
        const std::filesystem::path path = folder.path() / ("tm3-" + std::to_string(samples.size()) + ".wav");
        sample_signals::WriteWav(path, signal, kTm3TestRate);
        Signal read;
        int32_t rate = 0;
        sample_signals::ReadWav(path, read, rate);
        // Held through unique_ptr so that references returned earlier stay valid when the vector
        // grows.
        samples.push_back(std::make_unique<BSample>(BPath(), BSample::kFileWav));
        sample_signals::FillPlain(*samples.back(), read);
        samples.back()->info.sampleRate = rate;
        return *samples.back();
    }

    // A voice of group `kind` (0 efficient, 1 pro) with the machine bound
    // and a kit claimed, at note start.
    void Start(BSample& sample, int32_t kind, float speed, bool keyTracking = true)
    {
        // Tests call Start repeatedly, so the entry of the previous note is returned before a new
        // one is claimed.
        machine.ReleaseVoiceData();
        voice.Reset();
        voice.sample = &sample;
        voice.program = program.get();
        voice.group = program->GetGroup(kind);
        voice.group->keyTracking = keyTracking ? 1 : 0;
        // SelectLoop works on this array, so a test has to fill in loops before it calls Start.
        voice.loops = loops;
        voice.SelectLoop(0, false);
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cacheBuffers[size_t(s * 2 + c)].data());
        voice.machine = &machine;
        machine.SetValue(float(kTm3TestRate));
        // Rate, kit kind and speed are set before the claim. The kind has to agree with the group
        // chosen above, whose hqMode was set for the same kit.
        machine.SetKitKind(kind);
        machine.SetSpeed(speed);
        machine.AcquireVoiceData(voice);
        // A failure here leaves only this helper: StartNote is skipped, but the calling test goes
        // on.
        ASSERT_TRUE(machine.IsReady());
        machine.StartNote(0.0);
    }

    // One call of `frames` frames; the outputs are primed with a value the
    // machine never writes, so anything it leaves behind shows.
    void RenderBlock(int32_t frames, float pitch)
    {
        // frames must not exceed BRenderThreadArea::kFrames, the length of the output vectors.
        for (auto& o : outputs)
            std::fill(o.begin(), o.begin() + frames, kTm3Sentinel);
        machine.SetInputPointers(area->threadIndex);
        // Render counts this down as it writes; 0 afterwards means the block was completed, even
        // when the note ended inside it.
        int32_t count = frames;
        machine.Render(*area, voice, outputPointers, nullptr, pitch, count, 0);
        EXPECT_EQ(count, 0);
    }

    // Blocks of 1, 17, 100 and 441 frames in turn until the machine reports
    // the end (or `limit` frames); channel 0 of everything rendered.
    std::vector<float> RenderNote(float pitch, int64_t limit)
    {
        std::vector<float> out;
        // The limit is tested only between blocks, so the result can be up to 440 frames longer
        // than asked. The last block is kept whole, including the silence after the end.
        for (size_t i = 0; int64_t(out.size()) < limit && !machine.IsAtEnd(); ++i) {
            const int32_t n = kTm3Blocks[i % std::size(kTm3Blocks)];
            RenderBlock(n, pitch);
            out.insert(out.end(), outputs[0].begin(), outputs[0].begin() + n);
        }
        return out;
    }

    // Frames from the first to the last frame above a tenth of the peak.
    static int64_t SoundingFrames(const std::vector<float>& x, size_t* first = nullptr)
    {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max(peak, std::fabs(v));
        // Relative to the peak, so a tone peaking at 0.5 counts from 0.05 upwards. For an all-zero
        // input the threshold is 0 and nothing lies below it, so the whole length is returned.
        const float threshold = 0.1f * peak;
        size_t a = 0;
        while (a < x.size() && std::fabs(x[a]) < threshold)
            ++a;
        size_t b = x.size();
        while (b > a && std::fabs(x[b - 1]) < threshold)
            --b;
        if (first != nullptr)
            *first = a;
        return int64_t(b - a);
    }

    testing_support::TempFolder folder;
    std::unique_ptr<BProgram> program;
    std::unique_ptr<BRenderThreadArea> area;
    std::vector<std::unique_ptr<BSample>> samples;
    std::vector<float> cacheBuffers[4];
    std::vector<float> outputs[BTimeMachine3::kMaxChannels];
    float* outputPointers[BTimeMachine3::kMaxChannels] = {};
    // Kept between Start calls within a test. Valid indexes are 0 to 7, and a voice's loopIndex of
    // 8 means that no loop is selected.
    BLoop loops[8];
    BVoice voice;
    BTimeMachine3 machine;
};

TEST_F(TimeMachine3Render, StretchAndPitchAreClampedAndKeptWithinTheKitsProduct)
{
    // With keyboard tracking the stretch gives way, otherwise the pitch. A pitch of 100 at speed 1
    // is cut to 50 and the stretch drops to 10 / 50 = 0.2; without tracking the stretch stays 1
    // and the pitch becomes 10. The product has a lower end too: pitch 0.005 is raised to 0.01,
    // and the stretch goes to 10 to reach 0.1. A NaN pitch counts as 1.
    struct Case {
        int32_t kind;
        bool keyTracking;
        float speed;
        float pitch;
        float stretch;
        float shift;
    };
    // Speed 0 floors at 0.01: stretch 100, then the kit's limit 50 or 25; the
    // product limit 10 then moves the stretch (keyboard followed) or the pitch.
    const Case cases[] = {
        {BTimeMachine3::kEfficientKit, true, 0.0f, 1.0f, 10.0f, 1.0f},
        {BTimeMachine3::kEfficientKit, false, 0.0f, 1.0f, 50.0f, 0.2f},
        {BTimeMachine3::kProKit, true, 0.0f, 1.0f, 10.0f, 1.0f},
        {BTimeMachine3::kProKit, false, 0.0f, 1.0f, 25.0f, 0.4f},
        {BTimeMachine3::kEfficientKit, false, 1.0f, 100.0f, 1.0f, 10.0f},
        {BTimeMachine3::kEfficientKit, true, 1.0f, 100.0f, 0.2f, 50.0f},
        {BTimeMachine3::kEfficientKit, true, 1000.0f, 0.005f, 10.0f, 0.01f},
        {BTimeMachine3::kProKit, false, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0f},
    };
    BSample& sample = Load(Tm3Sine(8000, 440.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " keys " << c.keyTracking << " speed " << c.speed
                                        << " pitch " << c.pitch);
        Start(sample, c.kind, c.speed, c.keyTracking);
        // New kits for each case, so the first recorded entry belongs to this case's first block.
        Tm3RecordingKit<BTM3ElastiqueEfficientWrapper> efficient;
        Tm3RecordingKit<BTM3ElastiqueProWrapper> pro;
        BTM3ElastiqueBaseWrapper* kit = c.kind == BTimeMachine3::kProKit
                                            ? static_cast<BTM3ElastiqueBaseWrapper*>(&pro)
                                            : static_cast<BTM3ElastiqueBaseWrapper*>(&efficient);
        ASSERT_EQ(kit->CreateInstance(2, float(kTm3TestRate)), 0);
        // Takes the place of the kit claimed in Start; the channel count of 2 matches the group's.
        machine.kit = kit;
        RenderBlock(100, c.pitch);
        EXPECT_FLOAT_EQ(machine.stretchFactor, c.stretch);
        EXPECT_FLOAT_EQ(machine.pitchFactor, c.shift);
        const auto& requested = c.kind == BTimeMachine3::kProKit ? pro.requested : efficient.requested;
        const auto& pitches = c.kind == BTimeMachine3::kProKit ? pro.pitches : efficient.pitches;
        ASSERT_FALSE(requested.empty());
        EXPECT_FLOAT_EQ(requested.front(), c.stretch);
        EXPECT_FLOAT_EQ(pitches.front(), c.shift);
        // The kit is a local of this loop pass. Without the reset the machine would hold a
        // dangling pointer when the next Start or TearDown releases its voice data.
        machine.kit = nullptr;
    }
}

TEST_F(TimeMachine3Render, DriftBeyondTenFramesCorrectsTheNextBlockOnce)
{
    BSample& sample = Load(Tm3Sine(20000, 440.0));
    struct Case {
        float drift;
        bool corrected;
    };
    // The limit itself is still tolerated: exactly 10 frames in either direction changes nothing,
    // 10.5 does.
    const Case cases[] = {{10.0f, false}, {-10.0f, false}, {10.5f, true}, {-10.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drift);
        Start(sample, BTimeMachine3::kEfficientKit, 0.5f);
        Tm3RecordingKit<BTM3ElastiqueEfficientWrapper> kit;
        ASSERT_EQ(kit.CreateInstance(2, float(kTm3TestRate)), 0);
        machine.kit = &kit;
        // Gets the kit running first, so that blockFrames, the divisor of the correction, is known
        // and the stretch has settled at 1 / 0.5 = 2.
        RenderBlock(441, 1.0f);
        ASSERT_EQ(machine.stretchFactor, 2.0f);
        const int32_t block = machine.blockFrames;
        ASSERT_GT(block, 0);
        machine.drift = c.drift;
        kit.requested.clear();
        // ProcessStretcherBlock is called directly here, so the input pointers must be set by hand
        // as RenderBlock otherwise does.
        machine.SetInputPointers(0);
        ASSERT_TRUE(machine.ProcessStretcherBlock(*area, voice));
        ASSERT_FALSE(kit.requested.empty());
        if (c.corrected) {
            // The drift is spread over one block: 10.5 frames over a block of 500 would ask for
            // 2.021. Clearing the drift afterwards keeps the correction from being applied again.
            EXPECT_FLOAT_EQ(kit.requested.front(), 2.0f + c.drift / float(block));
            EXPECT_EQ(machine.drift, 0.0f);
        } else {
            EXPECT_EQ(kit.requested.front(), 2.0f);
            // A small drift is kept, not cleared, so that it can add up until it passes the limit.
            EXPECT_EQ(machine.drift, c.drift);
        }
        machine.kit = nullptr;
    }
    // A drift that is not a number is dropped rather than carried on.
    Start(sample, BTimeMachine3::kEfficientKit, 0.5f);
    RenderBlock(441, 1.0f);
    // Comparisons with NaN are false, so a plain limit check would let it through, and sums with
    // it would stay NaN.
    machine.drift = std::numeric_limits<float>::quiet_NaN();
    machine.SetInputPointers(0);
    ASSERT_TRUE(machine.ProcessStretcherBlock(*area, voice));
    EXPECT_EQ(machine.drift, 0.0f);
}

TEST_F(TimeMachine3Render, ToneKeepsItsPitchAndLastsLengthOverSpeedOnBothKits)
{
    BSample& sample = Load(Tm3Sine(kTm3TestRate, 440.0));
    for (int32_t kind : {BTimeMachine3::kEfficientKit, BTimeMachine3::kProKit})
        for (float speed : {0.5f, 1.0f, 2.0f})
            for (int semitones : {0, -7, 7, 12}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " speed " << speed << " st " << semitones);
                Start(sample, kind, speed);
                const float pitch = float(std::exp2(semitones / 12.0));
                // Eight seconds is only a guard against a voice that never ends; the longest note
                // expected here lasts two.
                const std::vector<float> out = RenderNote(pitch, 8 * kTm3TestRate);
                ASSERT_TRUE(machine.IsAtEnd()) << "the voice never ended";
                size_t first = 0;
                const int64_t sounding = SoundingFrames(out, &first);
                // Depends on the speed alone: 88200 frames at 0.5 and 22050 at 2.0, whatever the
                // transposition.
                const double expected = kTm3TestRate / speed;
                // Within the kit's window at either end.
                EXPECT_NEAR(double(sounding), expected, 2048.0);
                const size_t window = 8192;
                // Also protects the unsigned arithmetic below, which would wrap if half the note
                // were shorter than half the window.
                ASSERT_GT(sounding, int64_t(window));
                const size_t middle = first + size_t(sounding) / 2 - window / 2;
                const double frequency = sample_signals::PeakFrequency(out, middle, window, kTm3TestRate);
                // Half a percent is less than a tenth of a semitone; an octave up allows 880 Hz
                // plus or minus 4.4.
                EXPECT_NEAR(frequency, 440.0 * pitch, 440.0 * pitch * 0.005);
                // No dropouts: every 1024 frames inside the note within 1 dB
                // of the note's level.
                const double level = Tm3LevelDb(out, middle, window);
                // Windows stay at least 4096 frames away from both ends, where the kit's fade in
                // and out would lower the level.
                for (size_t at = first + 4096; at + 5120 < first + size_t(sounding); at += 1024)
                    ASSERT_NEAR(Tm3LevelDb(out, at, 1024), level, 1.0) << "at frame " << at;
                // The RMS level of a sine with amplitude 0.5, about -9.03 dB, so stretching must
                // not change the loudness.
                EXPECT_NEAR(level, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.5) << "the tone's level";
                // Nothing left from before: every frame was written.
                EXPECT_EQ(std::count(out.begin(), out.end(), kTm3Sentinel), 0);
            }
}

TEST_F(TimeMachine3Render, LoopsAreFollowedForTheirPassesAndForever)
{
    // Loop 11025 .. 22050 of a 1 s tone; two passes add one loop length.
    BSample& sample = Load(Tm3Sine(kTm3TestRate, 440.0));
    // Filled in before Start, which selects loop 0 for the voice.
    loops[0].mode = BLoop::kModeUntilEnd;
    loops[0].liveStart = 11025;
    loops[0].liveLength = 11025;
    // The count includes the first pass through the region, so 2 adds 11025 frames to the 44100
    // and gives 55125.
    loops[0].count = 2;
    Start(sample, BTimeMachine3::kEfficientKit, 1.0f);
    const std::vector<float> twice = RenderNote(1.0f, 8 * kTm3TestRate);
    ASSERT_TRUE(machine.IsAtEnd());
    EXPECT_EQ(voice.loopIndex, 8) << "the loop was left after its passes";
    EXPECT_NEAR(double(SoundingFrames(twice)), kTm3TestRate + 11025.0, 2048.0);

    // A count of 0 repeats without end, so this render stops at the limit and not at the machine's
    // end.
    loops[0].count = 0;
    Start(sample, BTimeMachine3::kProKit, 2.0f);
    const std::vector<float> endless = RenderNote(1.0f, 4 * kTm3TestRate);
    EXPECT_FALSE(machine.IsAtEnd());
    EXPECT_TRUE(voice.inLoop);
    size_t first = 0;
    // Sounding length plus its offset is the place of the last audible frame, which has to lie
    // close to the end of the render.
    EXPECT_GE(SoundingFrames(endless, &first) + int64_t(first), 4 * kTm3TestRate - 2048);
    EXPECT_EQ(voice.loopIndex, 0);
}

TEST_F(TimeMachine3Render, TheEndDrainsAndThenOnlySilencePlays)
{
    BSample& sample = Load(Tm3Sine(4000, 440.0, 2));
    Start(sample, BTimeMachine3::kProKit, 1.0f);
    RenderNote(1.0f, 4 * kTm3TestRate);
    ASSERT_TRUE(machine.IsAtEnd());
    EXPECT_NE(machine.finished, 0);
    for (int32_t n : kTm3Blocks) {
        // Rendering past the end still has to fill the block. Exact zeros are required, so neither
        // leftover sentinels nor a faint tail would pass.
        RenderBlock(n, 1.0f);
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(std::count(outputs[c].begin(), outputs[c].begin() + n, 0.0f), n);
    }
}

TEST_F(TimeMachine3Render, TinySamplesAndStartsPastTheEndDrainAndEnd)
{
    struct Case {
        int64_t frames;
        double start;
    };
    // Covers samples of two and three frames, a fractional start, and starts a little and very far
    // beyond the last frame.
    const Case cases[] = {{2, 0.0}, {3, 1.5}, {4000, 10000.0}, {4000, 1e9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames from " << c.start);
        BSample& sample = Load(Tm3Sine(c.frames, 440.0));
        Start(sample, BTimeMachine3::kEfficientKit, 1.0f);
        // Start has already begun a note at 0; this moves it before anything is rendered.
        machine.StartNote(c.start);
        const std::vector<float> out = RenderNote(1.0f, 8 * kTm3TestRate);
        EXPECT_TRUE(machine.IsAtEnd());
        EXPECT_EQ(std::count(out.begin(), out.end(), kTm3Sentinel), 0);
        // A start past the end has no input to play, so the drain must give exact silence. The
        // tiny samples may sound, and only have to leave no frame unwritten.
        if (c.start >= double(c.frames)) {
            EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), int64_t(out.size()));
        }
    }
}

TEST_F(TimeMachine3Render, UnusableEntriesGiveSilenceAndTheEnd)
{
    // Three channels where the pool's entries hold two.
    BSample& wide = Load(Tm3Sine(4000, 440.0, 3));
    // The claim itself succeeds, as Start asserts; the channel mismatch only takes effect in
    // Render.
    Start(wide, BTimeMachine3::kEfficientKit, 1.0f);
    RenderBlock(33, 1.0f);
    EXPECT_TRUE(machine.IsAtEnd());
    // Silence is required in the third channel as well, although the entry holds only two.
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(std::count(outputs[c].begin(), outputs[c].begin() + 33, 0.0f), 33) << c;

    // A copy that claimed no entry.
    BSample& sample = Load(Tm3Sine(4000, 440.0));
    Start(sample, BTimeMachine3::kEfficientKit, 1.0f);
    // Leaves the voice and the sample bound but the machine without a kit.
    machine.ReleaseVoiceData();
    RenderBlock(17, 1.0f);
    EXPECT_TRUE(machine.IsAtEnd());
    EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].begin() + 17, 0.0f), 17);
}

TEST_F(TimeMachine3Render, KitsThatRefuseOrStarveCannotHoldTheBlockNorReplayOldFrames)
{
    BSample& sample = Load(Tm3Sine(kTm3TestRate, 440.0));
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refuses input" : "gives no output");
        Start(sample, BTimeMachine3::kEfficientKit, 1.0f);
        Tm3RecordingKit<BTM3ElastiqueEfficientWrapper> kit;
        ASSERT_EQ(kit.CreateInstance(2, float(kTm3TestRate)), 0);
        machine.kit = &kit;
        // A first block that plays, then the kit fails: whatever stays in the
        // FIFO's buffers must not come out again.
        RenderBlock(441, 1.0f);
        // One fault per round: either input is turned away with -1, or the fetch calls report 0
        // frames.
        kit.refuse = refuse;
        kit.starve = !refuse;
        // Eight blocks of 1000 frames give audio accepted before the failure time to play out.
        // Together with the first 441 frames this stays well below the sample's 44100, so the
        // silence is not due to the sample's end.
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t submitsBefore = kit.submits;
            RenderBlock(1000, 1.0f);
            EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].begin() + 1000, kTm3Sentinel), 0);
            if (refuse) {
                // One attempt per rendered block is allowed; trying again within the same block
                // could loop for as long as the kit refuses.
                EXPECT_LE(kit.submits - submitsBefore, 1) << "a refused block was offered again";
            }
        }
        // Looks at the last of the eight blocks only, since the earlier ones may still contain
        // genuine output.
        const int64_t silent = std::count(outputs[0].begin(), outputs[0].begin() + 1000, 0.0f);
        EXPECT_EQ(silent, 1000);
        machine.kit = nullptr;
    }
}

} // namespace
