// A modulator that runs for the whole group (an envelope with retrigger off):
// a voice started later joins its running output, a playing group switches
// between one output for all voices and one per voice, and the rebuild's rule
// for when the voices must take the group's modules at once.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BContMod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace shared_modulator_heard_test {

using sample_signals::Signal;

constexpr float kLevel = 0.5f;
constexpr int32_t kFrames = 18000;
// 300 ms of attack: still rising when the second voice starts.
constexpr float kAttackMs = 300.0f;

class SharedModulatorHeard : public engine_test::HostedGroupTest {
protected:
    // Key 60 plays left only, key 72 right only, so each voice is heard on
    // its own side; an AHDSR on the volume rises over kAttackMs to 1.
    void MakeRack(uint8_t retrigger)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        for (const int16_t key : {int16_t(60), int16_t(72)}) {
            Signal side = sample_signals::Constant(3 * kFrames, kLevel);
            std::fill(side[key == 60 ? 1 : 0].begin(), side[key == 60 ? 1 : 0].end(), 0.0f);
            ASSERT_NE(AddZone(side, key, key), nullptr);
        }
        ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, 2, 1.0f, kAttackMs, retrigger)); // on the volume
    }

    // An editor's change of the retrigger switch while the group plays: the
    // rebuild of an editing thread (this one runs the audio tasks at once).
    void SetRetrigger(uint8_t retrigger)
    {
        Group().internalModulators.Get(0)->retrigger = retrigger;
        Group().RebuildModulation(false, false, false, true);
    }

    Signal Play(const std::vector<Event>& events, int32_t hostFrames, const std::function<void(int32_t)>& before = {})
    {
        return HostedGroupTest::Play(events, kFrames, hostFrames, before);
    }
};

// The largest |left - right| over [first, end).
double LargestGap(const Signal& out, int32_t first, int32_t end)
{
    double gap = 0.0;
    for (int32_t f = first; f < end; ++f)
        gap = std::max(gap, std::fabs(double(out[0][size_t(f)]) - double(out[1][size_t(f)])));
    return gap;
}

TEST_F(SharedModulatorHeard, AVoiceStartedLaterHearsTheRunningSharedEnvelope)
{
    constexpr int32_t kSecond = 5017;
    for (const int32_t hostFrames : {33, 100, 441}) {
        SCOPED_TRACE(hostFrames);
        ASSERT_NO_FATAL_FAILURE(MakeRack(0));
        const Signal out = Play({{0, 0x90, 60, 100}, {kSecond, 0x90, 72, 100}}, hostFrames);
        // Half way up the attack when the second voice starts: it comes in at
        // that level, and the first goes on rising.
        EXPECT_GT(out[0][kSecond], 0.1f);
        // One tick of the attack's rise is the most two tick phases differ by.
        EXPECT_LT(LargestGap(out, kSecond + 64, kFrames), 0.004);
        for (int32_t f = kSecond - 64; f < kSecond + 640; ++f)
            ASSERT_GE(out[0][size_t(f)], out[0][size_t(f - 1)] - 1e-6f) << "frame " << f;
        TearDown();
        SetUp();
    }
}

TEST_F(SharedModulatorHeard, APlayingGroupSwitchesBetweenOneEnvelopeForAllAndOnePerVoice)
{
    constexpr int32_t kSecond = 3017;
    constexpr int32_t kShared = 6000;   // retrigger off from here
    constexpr int32_t kOwn = 9000;      // and on again
    constexpr int32_t kRelease = 11000; // the first voice's note ends
    for (const int32_t hostFrames : {33, 100, 441}) {
        SCOPED_TRACE(hostFrames);
        ASSERT_NO_FATAL_FAILURE(MakeRack(1));
        int32_t sharedAt = -1;
        int32_t ownAt = -1;
        const Signal out = Play({{0, 0x90, 60, 100}, {kSecond, 0x90, 72, 100}, {kRelease, 0x80, 60, 64}}, hostFrames,
                                [&](int32_t done) {
                                    if (sharedAt < 0 && done >= kShared) {
                                        sharedAt = done;
                                        SetRetrigger(0);
                                    }
                                    if (ownAt < 0 && done >= kOwn) {
                                        ownAt = done;
                                        SetRetrigger(1);
                                    }
                                });
        // Each voice on its own attack: the later one lags by its start.
        const double lag = kLevel * kSecond / (kAttackMs * 44.1);
        EXPECT_NEAR(out[0][kShared - 100] - out[1][kShared - 100], lag, 0.01);
        // One output for both.
        EXPECT_LT(LargestGap(out, sharedAt + 64, ownAt), 0.004);
        // Own outputs again: the released voice falls silent, the held one
        // sustains.
        EXPECT_LT(std::fabs(out[0][kRelease + 2000]), 1e-3f);
        EXPECT_NEAR(out[1][kRelease + 4000], kLevel, 1e-3);
        TearDown();
        SetUp();
    }
}

// When a rebuild must hand the group's modules to its voices at once.
class VoiceChainUpdate : public engine_test::EngineWithSamples {
};

TEST_F(VoiceChainUpdate, FollowsWhatChangedAndWhetherAModulatorRunsForTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    BGroup& group = *program->GetGroup(0);
    ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(group, {0.0f, 10.0f, 0.0f, 10.0f, 1.0f, 10.0f}));
    BParExternalMod* zoneEnvelope = group.externalModulators.ResetSlot(0);
    ASSERT_NE(zoneEnvelope, nullptr);
    zoneEnvelope->sourceClass = BParExternalMod::kOtherClass;
    zoneEnvelope->assignments[0].targetKind = 6;
    zoneEnvelope->assignmentCount = 1;
    ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(group, 1, BParExternalMod::kController, 3, 1.0f));
    group.RebuildModulation(true, true, false, true);
    constexpr int32_t kEnvelope = 0;
    constexpr int32_t kZoneEnvelope = BGroup::kInternalModulators;
    constexpr int32_t kSource = BGroup::kInternalModulators + 1;
    for (const int32_t slot : {kEnvelope, kZoneEnvelope, kSource})
        ASSERT_TRUE(group.modulatorInstances[slot].IsLive()) << slot;

    BParInternalMod& envelope = *group.internalModulators.Get(0);
    BParExternalMod& source = *group.externalModulators.Get(1);
    auto& module = static_cast<BContMod&>(*group.modulatorInstances[kEnvelope].object);
    float sharedValues[4] = {};
    struct Case {
        const char* what;
        int32_t changedSlot; // -1: none
        bool force;
        std::function<void()> change;
        bool expected;
    };
    const std::function<void()> none = [] {};
    const Case cases[] = {
        {"nothing changed", -1, false, none, false},
        {"forced", -1, true, none, true},
        {"a modulator's targets changed", kEnvelope, false, none, true},
        {"a bypassed modulator's targets changed", kEnvelope, false, [&] { envelope.bypassed = 1; }, false},
        {"a modulator not yet in service", -1, false, [&] { group.modulatorInstances[kEnvelope].keep = 0; }, true},
        {"retrigger off, its shared output not handed out", -1, false, [&] { envelope.retrigger = 0; }, true},
        {"retrigger off, its shared output handed out", -1, false,
         [&] {
             envelope.retrigger = 0;
             module.sharedBuffer = sharedValues;
         },
         false},
        {"retrigger on, a shared output still handed out", -1, false, [&] { module.sharedBuffer = sharedValues; }, true},
        {"a zone envelope changed", kZoneEnvelope, false, none, true},
        {"a zone envelope not yet in service", -1, false, [&] { group.modulatorInstances[kZoneEnvelope].keep = 0; },
         true},
        {"an external source changed", kSource, false, none, false},
        {"an external source with its option changed", kSource, false, [&] { source.storedBytes[0] = 1; }, true},
        {"a changed slot that holds no module", 5, false, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t changed[BGroup::kModulatorSlots] = {};
        if (c.changedSlot >= 0)
            changed[c.changedSlot] = 1;
        c.change();
        EXPECT_EQ(group.NeedsVoiceChainUpdate(changed, c.force), c.expected);
        envelope.bypassed = 0;
        envelope.retrigger = 1;
        module.sharedBuffer = nullptr;
        source.storedBytes[0] = 0;
        for (BModuleSlot& record : group.modulatorInstances)
            if (record.object != nullptr)
                record.keep = 1;
    }
}

TEST_F(VoiceChainUpdate, AHeldGroupKeepsSharedOutputsThatNothingSharesAnyMore)
{
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    BGroup& group = *program->GetGroup(0);
    ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(group, {0.0f, 10.0f, 0.0f, 10.0f, 1.0f, 10.0f}));
    BParInternalMod& block = *group.internalModulators.Get(0);
    auto& module = static_cast<BContMod&>(*group.modulatorInstances[0].object);
    block.retrigger = 0;
    group.RebuildModulation(false, true, false, true);
    ASSERT_NE(module.sharedBuffer, nullptr);

    block.retrigger = 1;
    group.holdCount = 1;
    group.RebuildModulation(false, true, false, true);
    EXPECT_EQ(module.sharedBuffer, nullptr);
    EXPECT_TRUE(module.outputBuffer.IsAllocated());

    group.holdCount = 0;
    group.RebuildModulation(false, true, false, true);
    EXPECT_FALSE(module.outputBuffer.IsAllocated());
}

} // namespace shared_modulator_heard_test
