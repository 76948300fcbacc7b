// Filters in a group's insert slots: the rebuild creates the subtype's class
// and keeps, renews or drops it as the block changes, every voice runs its
// own copy before or after the amplifier, and the engine's render carries
// what the filter does to the output.

#include "engine/filters/tests/StandInFilters.h"

#include "engine/core/BInstrument.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/BEffectDIVOVA.h"
#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BFXDataCollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace group_filter_chain_tests {

using namespace filter_test;
using sample_signals::Signal;
using engine_test::AddSampleZone;

constexpr int32_t kLegacySubtype = 8; // "Legacy LP4"
constexpr int32_t kCoreSubtype = 40;  // "SV LP2"

// White noise, the same in both channels, from a fixed seed.
Signal Noise(int64_t frames, float level = 0.5f, uint32_t seed = 7)
{
    // The engine's sequence is fixed by the standard, but the distribution's mapping is left to
    // the library. The tests therefore compare renders with each other or check levels, not stored
    // sample values.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-level, level);
    Signal signal(2, std::vector<float>(size_t(frames)));
    // The chained assignment draws once per frame. Two draws would give the channels different
    // noise.
    for (int64_t i = 0; i < frames; ++i)
        signal[0][size_t(i)] = signal[1][size_t(i)] = value(random);
    return signal;
}

// Covers [from, to). The range must lie inside x and must not be empty, since from == to would
// divide zero by zero and give NaN.
double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(to - from));
}

// The ratio is one of amplitudes, so 100 gives 40 dB. Zero gives minus infinity, so a caller
// dividing by a level that may be silent floors it first.
double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Fixture for one group whose slots are edited and then played. SetFilter changes a block and
// rebuilds, Play renders and leaves its voices sounding, and EndVoices retires them so that the
// next render starts without leftovers. Tests that edit under sounding voices leave EndVoices out
// on purpose.
class GroupFilterChain : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        // A fatal failure in the helper returns from SetUp here, before the program is used to
        // fetch the group.
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        group = program->GetGroup(0);
    }

    // Slot k of the group holds a filter of the subtype; the group rebuilt
    // as an edit does it.
    BParFX& SetFilter(int32_t k, int32_t subtype, float cutoff, float resonance = 0.0f)
    {
        // An existing block is edited in place, so a second call for the same slot acts as a
        // parameter edit or subtype change, not as a new slot.
        BParFX* block = group->insertEffects.Get(k);
        if (block == nullptr) {
            block = group->insertEffects.ResetSlot(k);
            EXPECT_NE(block, nullptr);
        }
        // The type is set again on each call because a rebuild can change it: the equaliser
        // subtype turns the block into another effect type.
        block->effectType = BParFX::kFilter;
        block->filter.filterType = subtype;
        block->filter.values[BParFXFilter::Cutoff] = cutoff;
        block->filter.values[BParFXFilter::Reso] = resonance;
        Rebuild();
        // The reference is to the live block after the rebuild, so the caller sees what the
        // rebuild wrote into it, not just what was passed in.
        return *block;
    }

    void Rebuild() { group->RebuildModulation(true, false, false, true); }

    // This is the group's own module, null when the slot's type or subtype has no class. The
    // voices do not run it; their copies are in BVoice::insertSlots.
    BSoundObj* GroupModule(int32_t k) const { return group->effectInstances[k].object; }

    // `frames` frames of the left output in host blocks of `block`, the
    // events at their frames.
    std::vector<float> Play(const std::vector<std::pair<int32_t, int32_t>>& notes, int32_t frames, int32_t block)
    {
        std::vector<float> out;
        std::vector<std::vector<float>> host(2, std::vector<float>(size_t(block)));
        // Whole blocks are rendered even when the last overruns: 1000 frames in blocks of 33 take
        // 31 blocks, 1023 frames, and the resize below cuts the surplus. The engine has still
        // advanced by all 1023.
        for (int32_t done = 0; done < frames; done += block) {
            // Each note is queued just before the block that contains it, at its offset there. A
            // note at frame 33 gets offset 16 in the second block of 17, but offset 33 in the
            // first block of 100.
            for (auto [key, frame] : notes)
                if (frame >= done && frame < done + block)
                    engine->QueueMidiEvent(0x90, key, 100, 0, (frame - done) * sample_signals::kTime);
            // Only the first two output pointers are set; the language makes the other 126 null.
            float* outputs[128] = {host[0].data(), host[1].data()};
            engine->ProcessBlock(outputs, block);
            out.insert(out.end(), host[0].begin(), host[0].end());
        }
        out.resize(size_t(frames));
        return out;
    }

    void EndVoices()
    {
        // The first active voice is fetched afresh each time because retiring takes it off the
        // active list. Walking on with NextActive from a retired voice would rely on links that
        // may have changed, and the loop ends only because each retirement shortens the list.
        while (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(voice);
    }

    StandInScope legacy_{kLegacySubtype, &CreateStandIn<OnePoleStandIn>};
    StandInScope core_{kCoreSubtype, &CreateStandIn<RecordingCoreFilter>};
    StandInScope coreMode_{kCoreSubtype + 1, &CreateStandIn<RecordingCoreFilter>};
    BGroup* group = nullptr;
};

TEST_F(GroupFilterChain, SlotCreatesTheClassOfItsSubtypeAndCoreFiltersTakeTheirMode)
{
    SetFilter(0, kLegacySubtype, 0.3f, 0.2f);
    auto* legacy = dynamic_cast<OnePoleStandIn*>(GroupModule(0));
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(group->effectInstances[0].IsLive());
    EXPECT_EQ(legacy->typeCode, 0x40808);
    EXPECT_EQ(legacy->rate, 44100.0f);
    EXPECT_GT(legacy->serial, 0);
    // The block's values reached the filter through the legacy setter.
    EXPECT_EQ(legacy->cutoffTarget, 0.3f);
    EXPECT_EQ(legacy->resonanceTarget, 0.2f);

    // A second slot is used, so both filters exist in the group at once.
    SetFilter(1, kCoreSubtype + 1, 0.6f, 0.1f);
    auto* core = dynamic_cast<RecordingCoreFilter*>(GroupModule(1));
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->filterType, kCoreSubtype + 1);
    // The core filter keeps the full subtype, 41, while its core receives a mode counted from 40,
    // here 1.
    EXPECT_EQ(core->core.mode, 1);
    EXPECT_EQ(core->GetCoreParameter(1), 0.6f);
    EXPECT_EQ(core->GetCoreParameter(2), 0.1f);

    // No class: subtypes outside every row, and the gainer beyond the
    // group's range.
    for (int32_t subtype : {18, 21, 83}) {
        SetFilter(2, subtype, 0.5f);
        EXPECT_EQ(GroupModule(2), nullptr) << subtype;
    }
    // SetFilter left a block in slot 2 although no class was made for it, so Get cannot return
    // null here.
    group->insertEffects.Get(2)->effectType = BParFX::kGainer;
    Rebuild();
    EXPECT_EQ(GroupModule(2), nullptr);
    // The morph effect is made for the group's channel count.
    group->insertEffects.Get(2)->effectType = BParFX::kDYX;
    // The slot was empty until now, so this also shows that a rebuild fills a slot once its type
    // becomes one the group supports.
    Rebuild();
    EXPECT_NE(dynamic_cast<BEffectDYXBase*>(GroupModule(2)), nullptr);
}

TEST_F(GroupFilterChain, CutoffEditKeepsTheModulesAndSubtypeChangeRenewsThem)
{
    AddSampleZone(*program, PlainSample(Noise(20000)));
    program->RebuildKeyZoneTable();
    SetFilter(0, kLegacySubtype, 0.3f);
    // The sample is much longer than these two blocks, so both voices are still sounding when the
    // edits below arrive.
    Play({{60, 0}, {64, 0}}, 256, 128);
    std::vector<BVoice*> voices;
    for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
        voices.push_back(v);
    ASSERT_EQ(voices.size(), 2u);
    BSoundObj* module = GroupModule(0);
    std::vector<BEffectBase*> copies;
    for (BVoice* v : voices) {
        ASSERT_NE(v->insertSlots[0], nullptr);
        EXPECT_NE(static_cast<BSoundObj*>(v->insertSlots[0]), module);
        // The addresses are kept to tell an update in place from a replacement: after a cutoff
        // edit they must be the same.
        copies.push_back(v->insertSlots[0]);
    }

    SetFilter(0, kLegacySubtype, 0.7f, 0.5f);
    EXPECT_EQ(GroupModule(0), module);
    // The copies take the new values with the voices' next block.
    Play({}, 128, 128);
    for (size_t i = 0; i < voices.size(); ++i) {
        EXPECT_EQ(voices[i]->insertSlots[0], copies[i]);
        auto* copy = static_cast<OnePoleStandIn*>(voices[i]->insertSlots[0]);
        EXPECT_EQ(copy->cutoffTarget, 0.7f);
        EXPECT_EQ(copy->resonanceTarget, 0.5f);
    }

    // Nothing is played between this rebuild and the checks, so the rebuild itself must have
    // replaced the sounding voices' copies, not their next block.
    SetFilter(0, kCoreSubtype, 0.7f);
    ASSERT_NE(dynamic_cast<RecordingCoreFilter*>(GroupModule(0)), nullptr);
    for (BVoice* v : voices)
        EXPECT_NE(dynamic_cast<RecordingCoreFilter*>(v->insertSlots[0]), nullptr);
    EndVoices();
}

TEST_F(GroupFilterChain, ConsoleEqualiserSubtypeBecomesItsOwnTypeInGroupsAndOnBuses)
{
    // The cutoff of 0.123 is a marker: if it were still there after the rebuild, the block would
    // have changed type but kept its old filter values.
    BParFX& block = SetFilter(0, filter_creation::kEqualiserSubtype, 0.123f);
    EXPECT_EQ(block.effectType, BParFX::kDIVOVA);
    EXPECT_EQ(block.filter.filterType, 0);
    EXPECT_NE(block.filter.values[BParFXFilter::Cutoff], 0.123f);
    EXPECT_NE(dynamic_cast<BEffectDIVOVA*>(GroupModule(0)), nullptr);

    // A bus has its own rebuild call, so the same conversion is checked there separately, with the
    // block filled in by hand.
    BInsertBus& bus = *program->GetBus(2);
    BParFX* busBlock = bus.effects.ResetSlot(1);
    ASSERT_NE(busBlock, nullptr);
    busBlock->effectType = BParFX::kFilter;
    busBlock->filter.filterType = filter_creation::kEqualiserSubtype;
    // A stale equaliser value is planted before the conversion. Finding the default afterwards
    // shows that the conversion resets the equaliser's values and does not expose what the block
    // held before.
    busBlock->divova.values[BParFXDIVOVA::LFGain] = 0.9f;
    bus.RecreateEffects(true, false, false, -1, false);
    EXPECT_EQ(busBlock->effectType, BParFX::kDIVOVA);
    BParFXDIVOVA defaults;
    defaults.SetDefaults();
    EXPECT_EQ(busBlock->divova.values[BParFXDIVOVA::LFGain], defaults.values[BParFXDIVOVA::LFGain]);

    // A bus filter comes from the same table.
    BParFX* busFilter = bus.effects.ResetSlot(2);
    busFilter->effectType = BParFX::kFilter;
    busFilter->filter.filterType = kLegacySubtype;
    bus.RecreateEffects(true, false, false, -1, false);
    EXPECT_NE(dynamic_cast<OnePoleStandIn*>(bus.effectInstances[2].object), nullptr);
}

// A volume envelope that ends after a short decay: a filter after the
// amplifier filters the enveloped signal and rings on past the envelope's
// end; one before it is cut off with the envelope.
TEST_F(GroupFilterChain, SplitIndexPutsTheFilterBeforeOrAfterTheAmplifier)
{
    AddSampleZone(*program, PlainSample(sample_signals::Constant(20000, 0.5f)));
    program->RebuildKeyZoneTable();
    ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(*group, {0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 5.0f}));
    double tail[2] = {};
    for (int32_t split : {1, 0}) {
        // The split is set before SetFilter because its rebuild is what applies it. With the only
        // filter in slot 0, a split of 1 puts it before the amplifier and 0 puts it after; the
        // same number indexes tail.
        group->fxIdxAmpSplitPoint = split;
        SetFilter(0, kLegacySubtype, 0.02f);
        // Four blocks of 441 frames are 40 ms at 44.1 kHz. The very low cutoff makes the filter
        // decay slowly enough to be measured after the envelope.
        const std::vector<float> out = Play({{60, 0}}, 1764, 441);
        EndVoices();
        // 10 ms to 30 ms: the envelope has ended, the filter still rings.
        tail[split] = Rms(out, 441, 1323);
        SCOPED_TRACE(split);
        // Both placements must sound in the first 10 ms, or a note that never started would pass
        // as a tail that was cut off.
        EXPECT_GT(Rms(out, 0, 441), 1e-3);
    }
    EXPECT_GT(tail[0], 1e-3);
    // The floor keeps the division finite when the cut tail is exactly zero: 1e-3 over 1e-12 is
    // 180 dB. The 40 dB limit asks for a factor of 100, so a ringing tail of 1e-3 needs the other
    // below 1e-5.
    EXPECT_GT(Db(tail[0] / std::max(tail[1], 1e-12)), 40.0) << tail[0] << " " << tail[1];
}

TEST_F(GroupFilterChain, VoicesOfOneGroupKeepTheirOwnFilterState)
{
    // The zones hold noise from different seeds and split the keyboard at 64, so keys 60 and 70
    // play unrelated signals and a mix-up between their filters cannot go unnoticed.
    AddSampleZone(*program, PlainSample(Noise(20000, 0.4f, 1)), 0, 63);
    AddSampleZone(*program, PlainSample(Noise(20000, 0.4f, 2)), 64, 127);
    program->RebuildKeyZoneTable();
    SetFilter(0, kLegacySubtype, 0.35f);
    // The second note at frame 33 starts inside the second block of 17 but inside the first block
    // of 100, so both voices are tested with different block divisions.
    for (int32_t block : {17, 100}) {
        SCOPED_TRACE(block);
        const std::vector<float> low = Play({{60, 0}}, 2000, block);
        EndVoices();
        const std::vector<float> high = Play({{70, 33}}, 2000, block);
        EndVoices();
        const std::vector<float> both = Play({{60, 0}, {70, 33}}, 2000, block);
        EndVoices();
        double error = 0.0;
        // With a linear filter and path, two notes together equal the sum of each alone, frame by
        // frame. State shared between the voices would break this; the small limit leaves room for
        // float rounding only.
        for (size_t i = 0; i < both.size(); ++i)
            error = std::max(error, std::fabs(double(both[i]) - double(low[i]) - double(high[i])));
        EXPECT_LT(error, 1e-6);
        // Silence would satisfy the sum as well, so the render must also have a real level.
        EXPECT_GT(Rms(both, 100, 2000), 0.02);
    }
}

TEST_F(GroupFilterChain, BypassSkipsTheSlot)
{
    AddSampleZone(*program, PlainSample(Noise(20000)));
    program->RebuildKeyZoneTable();
    // The reference is rendered before the slot has any block, so the bypassed slot is compared
    // with no slot at all.
    const std::vector<float> plain = Play({{60, 0}}, 1000, 100);
    EndVoices();
    BParFX& block = SetFilter(0, kLegacySubtype, 0.1f);
    const std::vector<float> filtered = Play({{60, 0}}, 1000, 100);
    EndVoices();
    block.bypassed = true;
    Rebuild();
    const std::vector<float> open = Play({{60, 0}}, 1000, 100);
    EndVoices();
    // The match must be exact: a bypassed slot may not even copy the signal through a step that
    // rounds. The assertion stops at the first differing frame.
    for (size_t i = 0; i < open.size(); ++i)
        ASSERT_EQ(open[i], plain[i]) << i;
    // Shows that the filter was audible before the bypass, with less than half the level left.
    // Otherwise a filter that did nothing would pass the exact comparison.
    EXPECT_LT(Rms(filtered, 100, 1000), 0.5 * Rms(open, 100, 1000));
}

// A group alone keeps its filter's latency (there is no other group to wait
// for it): an impulse through a filter of 16 frames' latency arrives 16
// frames after one without the filter.
TEST_F(GroupFilterChain, AGroupAloneKeepsItsFiltersLatency)
{
    StandInScope delayed{kLegacySubtype, &CreateStandIn<DelayedOnePoleStandIn<16>>};
    Signal impulse(2, std::vector<float>(4000, 0.0f));
    impulse[0][100] = impulse[1][100] = 1.0f;
    AddSampleZone(*program, PlainSample(impulse));
    program->RebuildKeyZoneTable();
    // Finds the first frame with the largest magnitude. A silent render gives 0, so the check for
    // frame 100 below also proves that the impulse was heard.
    auto peakFrame = [](const std::vector<float>& x) {
        size_t peak = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > std::fabs(x[peak]))
                peak = i;
        return int64_t(peak);
    };
    const int64_t plain = peakFrame(Play({{60, 0}}, 1000, 33));
    EndVoices();
    SetFilter(0, kLegacySubtype, 1.0f);
    EXPECT_EQ(static_cast<BEffectBase*>(GroupModule(0))->GetLatency(), 16);
    const int64_t filtered = peakFrame(Play({{60, 0}}, 1000, 33));
    EndVoices();
    EXPECT_EQ(plain, 100);
    EXPECT_EQ(filtered - plain, 16);
}

// The group-effect collectors keyed to the slot see each voice's filter once
// per block; one keyed to another slot sees nothing.
TEST_F(GroupFilterChain, SlotCollectorsSeeTheVoicesFilter)
{
    struct Counting : BFXDataCollector {
        void CollectFromEffect(BEffectBase& effect) override
        {
            ++calls;
            seen = &effect;
        }
        int32_t calls = 0;
        BEffectBase* seen = nullptr;
    };
    Counting mine;
    Counting other;
    // The two collectors differ only in position, so a difference in their calls can come only
    // from the slot they are keyed to.
    for (auto [collector, slot] : {std::pair{&mine, 0}, std::pair{&other, 1}}) {
        collector->useCount = 1;
        collector->instrument = 0;
        collector->group = 0;
        collector->chain = -1;
        collector->position = slot;
        collector->kind = 8;
    }
    // Both hang in one list with the matching one first, so the walk has to go past it and still
    // reject the second.
    mine.link = &other;
    program->fxCollectorLists[0] = &mine;
    AddSampleZone(*program, PlainSample(Noise(20000)));
    program->RebuildKeyZoneTable();
    SetFilter(0, kLegacySubtype, 0.3f);
    Play({{60, 0}}, 300, 100);
    // One voice over 300 frames in blocks of 100 makes three calls.
    EXPECT_EQ(mine.calls, 3);
    ASSERT_NE(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    // The effect handed over is the sounding voice's copy, not the group's module.
    EXPECT_EQ(mine.seen, engine->GetVoicePool().GetFirstActiveVoice()->insertSlots[0]);
    EXPECT_EQ(other.calls, 0);
    EndVoices();
    // The collectors live on this function's stack while the program belongs to the fixture, so
    // the list is emptied before they go.
    program->fxCollectorLists[0] = nullptr;
}

TEST_F(GroupFilterChain, SampleRateChangeKeepsTheCutoffInHertz)
{
    AddSampleZone(*program, PlainSample(Noise(40000)));
    program->RebuildKeyZoneTable();
    SetFilter(0, kLegacySubtype, 0.45f, 0.25f);
    Play({{60, 0}}, 200, 100);
    BVoice* first = engine->GetVoicePool().GetFirstActiveVoice();
    // The copy belongs to the voice, so its cutoff is read before EndVoices. Without a voice the
    // value is 0 and the assertion below fails after the clean-up.
    const float hz = first != nullptr ? static_cast<BFilterBase_MF*>(first->insertSlots[0])->GetCutoffHz() : 0.0f;
    EndVoices();
    ASSERT_GT(hz, 500.0f);

    // No rebuild follows from the test, so the rate change alone must bring the group's module to
    // the new rate. The module is fetched again because its address may have changed.
    engine->SetSampleRate(48000.0f);
    auto* module = static_cast<BFilterBase_MF*>(GroupModule(0));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->cutoffTarget, 0.45f);
    EXPECT_EQ(module->resonanceTarget, 0.25f);
    EXPECT_EQ(module->rate, 48000.0f);
    const std::vector<float> out = Play({{60, 0}}, 2000, 441);
    ASSERT_NE(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    const auto* copy = static_cast<BFilterBase_MF*>(engine->GetVoicePool().GetFirstActiveVoice()->insertSlots[0]);
    // Coefficients left over from 44.1 kHz would put the cutoff about 8.8 percent higher at 48
    // kHz, far outside this 0.1 percent.
    EXPECT_NEAR(copy->GetCutoffHz(), hz, hz * 1e-3f);
    EXPECT_GT(Rms(out, 441, 2000), 0.02);
    EndVoices();
}

} // namespace group_filter_chain_tests

namespace group_filter_rate_tests {

using group_filter_chain_tests::Noise;
using group_filter_chain_tests::Rms;
using engine_test::AddSampleZone;

// Every filter class of the creation table, through the engine's own rate change.
class GroupFilterRateChange : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        AddSampleZone(*program, PlainSample(Noise(40000, 0.1f)));
        program->RebuildKeyZoneTable();
    }

    // The voice's own filter after 441 frames of a note, and the output's level.
    const BFilterBase_MF* PlayOneNote(double& level)
    {
        std::vector<std::vector<float>> host(2, std::vector<float>(441));
        float* outputs[128] = {host[0].data(), host[1].data()};
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        engine->ProcessBlock(outputs, 441);
        // The first 100 frames are left out, so the level does not rest on how the note starts.
        level = Rms(host[0], 100, 441);
        BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
        // The pointer belongs to the sounding voice and may be used only until EndVoices. It is
        // null when no voice started or the slot holds no filter of this base class.
        return voice != nullptr ? dynamic_cast<const BFilterBase_MF*>(voice->insertSlots[0]) : nullptr;
    }

    void EndVoices()
    {
        while (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(voice);
    }
};

TEST_F(GroupFilterRateChange, EveryClassKeepsItsCutoffInHertzAndItsResonanceAndStillSounds)
{
    BGroup* group = program->GetGroup(0);
    for (int32_t subtype = 2; subtype < 86; ++subtype) {
        // Subtypes without a creator have no class to test and are passed over.
        if (filter_creation::CreatorOf(subtype) == nullptr)
            continue;
        SCOPED_TRACE(subtype);
        // The previous pass ended at 96 kHz, so each class has to be brought back before its first
        // measurement.
        engine->SetSampleRate(44100.0f);
        BParFX* block = group->insertEffects.Get(0) != nullptr ? group->insertEffects.Get(0)
                                                                 : group->insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = subtype;
        block->filter.values[BParFXFilter::Cutoff] = 0.45f;
        block->filter.values[BParFXFilter::Reso] = 0.25f;
        group->RebuildModulation(true, false, false, true);

        double before = 0.0;
        const BFilterBase_MF* filter = PlayOneNote(before);
        ASSERT_NE(filter, nullptr);
        // Both values are copied out here because EndVoices retires the voice that owns the
        // filter.
        const float hz = filter->GetCutoffHz();
        const float resonance = filter->GetResonance();
        EndVoices();

        engine->SetSampleRate(96000.0f);
        double after = 0.0;
        filter = PlayOneNote(after);
        ASSERT_NE(filter, nullptr);
        // A cutoff tied to the old coefficients would come out about 2.18 times too high at 96
        // kHz. The allowance is 0.2 percent, plus a small fixed part that keeps it above zero for
        // very low cutoffs.
        EXPECT_NEAR(filter->GetCutoffHz(), hz, 2e-3f * hz + 1e-3f);
        EXPECT_FLOAT_EQ(filter->GetResonance(), resonance);
        // The noise has an RMS of about 0.058, so this low limit asks only that the class still
        // passes signal at the new rate, whatever its response.
        EXPECT_GT(after, 1e-4);
        EndVoices();
    }
}

} // namespace group_filter_rate_tests
