#include "../../parameters/tests/ParameterAccessTestSupport.h"
#include "engine/core/tests/BEngineTestAccess.h"

#include "engine/core/BEngineNotificationQueue.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/face/BBusSection.h"
#include "engine/face/BPanelQueries.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/modulation/BGlide.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/units/UnitKindKeys.h"
#include "testing/SteppedTimers.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

class EngineParameterWrite : public ParameterAccessTest {
public:
    const BEngineServices::Requests& Requests() const { return services_.GetRequests(); }
};

TEST_F(EngineParameterWrite, RefusedIdsChangeNothing)
{
    const float volume = program_->volume;
    for (int32_t id : {-1, 0, 1, 17, 479})
        EXPECT_EQ(Set(id, kValuePlain, BParameterCell::Float(0.1f)), kParameterWriteRefusedId) << id;
    EXPECT_FLOAT_EQ(program_->volume, volume);
    EXPECT_EQ(engine_->SlotOperations().LastTouched().touched.load(), 0);

    // A write tells whether it stored anything.
    EXPECT_EQ(Set(411, kValuePlain, BParameterCell::Float(0.25f)), kParameterWriteDone);
    EXPECT_EQ(Set(475, kValuePlain, BParameterCell::Float(0.25f)), kParameterWriteNoObject);
    EXPECT_EQ(Set(2, kValuePlain, BParameterCell::Float(0.25f), 0, 0), kParameterWriteNoObject);  // sampler mode
    EXPECT_EQ(Set(411, kValuePlain, BParameterCell::Float(0.25f), 0, 3), kParameterWriteNoObject);  // no group 3
    EXPECT_EQ(engine_->SetEngineParameter(0, 411, kValuePlain, nullptr, 0, -1, -1, true, false, true, false),
              kParameterWriteValueRefused);

    // The last touched parameter.
    EXPECT_EQ(Set(412, kValuePlain, BParameterCell::Float(0.0f), 2, 1, 18), kParameterWriteDone);
    const BLastTouchedParameter& last = engine_->SlotOperations().LastTouched();
    EXPECT_EQ(last.touched.load(), 1);
    EXPECT_EQ(last.id.load(), 412);
    EXPECT_EQ(last.groupIndex.load(), 1);
    EXPECT_EQ(last.slotIndex.load(), 2);
    EXPECT_EQ(last.genericIndex.load(), 2);
}

TEST_F(EngineParameterWrite, ValuesAreCheckedBeforeTheyAreStored)
{
    program_->pan = 0.25f;
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_EQ(Set(412, kValuePlain, BParameterCell::Float(bad)), kParameterWriteValueRefused);
        EXPECT_EQ(Set(412, kValueNormalized, BParameterCell::Float(bad)), kParameterWriteValueRefused);
    }
    EXPECT_EQ(Set(412, kValueText, BParameterCell::Text("abc")), kParameterWriteValueRefused);
    EXPECT_EQ(Set(412, kValueText, BParameterCell::Text(nullptr)), kParameterWriteValueRefused);
    EXPECT_EQ(Set(412, 9, BParameterCell::Float(0.5f)), kParameterWriteValueRefused);
    EXPECT_FLOAT_EQ(program_->pan, 0.25f);

    // Plain values are clamped into the range; positions into 0..1.
    EXPECT_EQ(Set(412, kValuePlain, BParameterCell::Float(5.0f)), kParameterWriteDone);
    EXPECT_FLOAT_EQ(program_->pan, 1.0f);
    EXPECT_EQ(Set(412, kValueNormalized, BParameterCell::Float(0.75f)), kParameterWriteDone);
    EXPECT_NEAR(program_->pan, 0.5f, 1e-6f);

    // Codes outside their set are refused; keys are clamped.
    BParFX& distortion = Fill(Group(0).insertEffects, 0, BParFX::kDistortion);
    EXPECT_EQ(Set(561, kValuePlain, BParameterCell::Int(2), 0, 0), kParameterWriteValueRefused);
    EXPECT_EQ(distortion.distortion.type, 0);
    EXPECT_EQ(Set(561, kValuePlain, BParameterCell::Int(1), 0, 0), kParameterWriteDone);
    EXPECT_EQ(distortion.distortion.type, 1);
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(10), 0, 0), kParameterWriteValueRefused);
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(-1), 0, 0), kParameterWriteValueRefused);
    EXPECT_EQ(Group(0).sourceMode.sourceMode, BParSrcMode::kSampler);
    EXPECT_EQ(Set(487, kValuePlain, BParameterCell::Int(500)), kParameterWriteDone);
    EXPECT_EQ(program_->highKey, 127);
    EXPECT_EQ(Set(490, kValuePlain, BParameterCell::Int(129), 0, 0), kParameterWriteValueRefused);
    EXPECT_EQ(Set(484, kValuePlain, BParameterCell::Int(1024 + 16), 0, 0), kParameterWriteValueRefused);
}

TEST_F(EngineParameterWrite, IndexesFromOutsideAreRangeChecked)
{
    BParInternalMod& step = FillInternal(Group(0), 0, BParInternalMod::kStepModulator);
    EXPECT_EQ(Set(685, kValuePlain, BParameterCell::Float(0.5f), 0, 0, 31), kParameterWriteDone);
    EXPECT_FLOAT_EQ(step.arp.steps[31], 0.5f);
    for (int32_t step : {32, -1, 1 << 20})
        EXPECT_EQ(Set(685, kValuePlain, BParameterCell::Float(0.5f), 0, 0, step), kParameterWriteNoObject) << step;

    // Table elements: entry in the high half, element in the low half.
    BModAssignment& entry = step.assignments[0];
    entry.table = std::make_unique<BModTable>();
    entry.usesTable = true;
    EXPECT_EQ(Set(702, kValuePlain, BParameterCell::Float(0.75f), 0, 0, 127), kParameterWriteDone);
    auto* table = static_cast<BModTable*>(entry.table.get());
    EXPECT_FLOAT_EQ(table->values[127], 0.75f);
    for (int32_t generic : {128, 0xFFFF, (16 << 16), -1}) {
        EXPECT_EQ(Set(702, kValuePlain, BParameterCell::Float(0.5f), 0, 0, generic), kParameterWriteNoObject)
            << generic;
        EXPECT_EQ(Set(703, kValuePlain, BParameterCell::Float(0.5f), 0, 0, generic), kParameterWriteNoObject)
            << generic;
    }

    // Output insert slots 0..3, start criteria 0..3, speaker entries 0..15,
    // dynamics 0..63, modulator slots 0..15 and 16..47, script slots 0..4.
    const int32_t output = 8192 + kOutput;
    FillOutput(engine_->GetRack()->GetOutputConfiguration().partitions[kOutput].effects[3], BParFX::kLimiter);
    EXPECT_EQ(Set(21, kValuePlain, BParameterCell::Float(0.5f), 3, -1, -1, true, output), kParameterWriteDone);
    EXPECT_EQ(Set(21, kValuePlain, BParameterCell::Float(0.5f), 4, -1, -1, true, output), kParameterWriteNoObject);
    EXPECT_EQ(Set(21, kValuePlain, BParameterCell::Float(0.5f), -1, -1, -1, true, output), kParameterWriteNoObject);
    EXPECT_EQ(Set(544, kValuePlain, BParameterCell::Int(1), 4, 0), kParameterWriteNoObject);
    BParFX& panner = Fill(Group(0).insertEffects, 1, BParFX::kSurroundPanner);
    EXPECT_EQ(Set(607, kValuePlain, BParameterCell::Float(0.3f), 1, 0, 15 << 16), kParameterWriteDone);
    EXPECT_FLOAT_EQ(panner.surroundPanner.speakers[15].x, 0.3f);
    EXPECT_EQ(Set(607, kValuePlain, BParameterCell::Float(0.3f), 1, 0, 16 << 16), kParameterWriteNoObject);
    EXPECT_EQ(Set(415, kValuePlain, BParameterCell::Float(0.3f), 64, 0), kParameterWriteNoObject);
    EXPECT_EQ(Set(431, kValuePlain, BParameterCell::Byte(0), 16, 0), kParameterWriteNoObject);
    EXPECT_EQ(Set(469, kValuePlain, BParameterCell::Float(0.3f), 48, 0), kParameterWriteNoObject);
    const auto knob = std::make_tuple(0, int32_t{kScriptKnob}, 0);
    services_.controls[knob] = {0, 0, 10, ""};
    EXPECT_EQ(Set(712, kValuePlain, BParameterCell::Float(0.5f), 5), kParameterWriteNoObject);
    EXPECT_EQ(Set(712, kValuePlain, BParameterCell::Float(0.5f), 0), kParameterWriteDone);
    EXPECT_EQ(services_.controls[knob].value, 5);
}

TEST_F(EngineParameterWrite, GroupWritesReachEverySelectedGroupWithTheSameObject)
{
    // Filters of sub-type 22 in groups 0 and 1, sub-type 40 in group 2; a
    // fourth group not selected.
    ASSERT_EQ(program_->AddGroup(), 3);
    Fill(Group(0).insertEffects, 2, BParFX::kFilter, 22);
    Fill(Group(1).insertEffects, 2, BParFX::kFilter, 22);
    Fill(Group(2).insertEffects, 2, BParFX::kFilter, 40);
    Fill(Group(3).insertEffects, 2, BParFX::kFilter, 22);
    for (int32_t g : {0, 1, 2})
        Group(g).selectedForEdit = 1;
    auto resonance = [&](int32_t g) { return Group(g).insertEffects.Get(2)->filter.values[BParFXFilter::Reso]; };
    const float before = resonance(2);

    const int32_t rebuilds = Requests().groupRebuilds.load();
    EXPECT_EQ(Set(26, kValuePlain, BParameterCell::Float(0.6f), 2, 1, -1, false), kParameterWriteDone);
    EXPECT_FLOAT_EQ(resonance(0), 0.6f);
    EXPECT_FLOAT_EQ(resonance(1), 0.6f);
    EXPECT_FLOAT_EQ(resonance(2), before);                        // another filter
    EXPECT_NE(resonance(3), 0.6f);                                // not selected
    EXPECT_EQ(Requests().groupRebuilds.load() - rebuilds, 2);     // the written groups

    // From the audio thread a busy group is skipped rather than waited for.
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(Group(0).GetLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    services_.audioThread = true;
    EXPECT_EQ(Set(26, kValuePlain, BParameterCell::Float(0.2f), 2, 1, -1, false), kParameterWriteDone);
    services_.audioThread = false;
    release.set_value();
    holder.join();
    EXPECT_FLOAT_EQ(resonance(0), 0.6f);
    EXPECT_FLOAT_EQ(resonance(1), 0.2f);

    // Modulator ids reach the matching modulator of the other groups.
    FillInternal(Group(0), 3, BParInternalMod::kLFO);
    FillInternal(Group(1), 7, BParInternalMod::kLFO);
    FillInternal(Group(2), 0, BParInternalMod::kGlide);
    EXPECT_EQ(Set(465, kValuePlain, BParameterCell::Float(0.3f), 7, 1, -1, false), kParameterWriteDone);
    EXPECT_FLOAT_EQ(Group(0).internalModulators.Get(3)->lfo.values[BParLFO::PW], 0.3f);
    EXPECT_FLOAT_EQ(Group(1).internalModulators.Get(7)->lfo.values[BParLFO::PW], 0.3f);
}

TEST_F(EngineParameterWrite, GroupLevelRules)
{
    BGroup& g = Group(0);
    // Writing a meter stores nothing but rebuilds the group.
    const int32_t rebuilds = Requests().groupRebuilds.load();
    EXPECT_EQ(Set(16, kValuePlain, BParameterCell::Float(0.0f), 0, 0), kParameterWriteDone);
    EXPECT_EQ(Requests().groupRebuilds.load(), rebuilds + 1);

    // A write reaches the named block whatever the slot holds; the read does not.
    BParFX& compressor = Fill(g.insertEffects, 0, BParFX::kCompressor);
    EXPECT_EQ(Set(70, kValuePlain, BParameterCell::Float(0.4f), 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(compressor.distortion.values[BParFXDistortion::Drive], 0.4f);
    EXPECT_EQ(Get(70, kValueApplies, 0, 0).GetByte(), 0);

    // Send levels 0 and 1 together, at group level only.
    BParFX& sends = Fill(g.insertEffects, 1, BParFX::kSendLevels);
    EXPECT_EQ(Set(295, kValueNormalized, BParameterCell::Float(0.5f), 1, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(sends.sendLevels.values[0], sends.sendLevels.values[1]);
    EXPECT_FLOAT_EQ(Get(295, kValuePlain, 1, 0).GetFloat(), sends.sendLevels.values[1]);
    Fill(program_->mainBus.effects, 1, BParFX::kSendLevels);
    EXPECT_EQ(Set(295, kValuePlain, BParameterCell::Float(0.5f), 1, -1, 0), kParameterWriteNoObject);
    EXPECT_EQ(Set(297, kValuePlain, BParameterCell::Float(0.1f), 1, 0), kParameterWriteDone);
    EXPECT_TRUE(sends.resetPending);

    // A group's lo-fi takes no bit depth above 15: it plays full depth, the
    // reduction off; an instrument's keeps the depth.
    BParFX& lofi = Fill(g.insertEffects, 2, BParFX::kLoFi);
    EXPECT_EQ(Set(158, kValueNormalized, BParameterCell::Float(0.97f), 2, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(lofi.lofi.values[BParFXLoFi::Bits], 1.0f);
    EXPECT_EQ(Set(158, kValueNormalized, BParameterCell::Float(0.9f), 2, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(lofi.lofi.values[BParFXLoFi::Bits], 0.9f);
    BParFX& chainLofi = Fill(program_->mainBus.effects, 2, BParFX::kLoFi);
    EXPECT_EQ(Set(158, kValueNormalized, BParameterCell::Float(0.97f), 2, -1, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(chainLofi.lofi.values[BParFXLoFi::Bits], 0.97f);

    // Swapping the channels mirrors the pan once.
    g.pan = 0.5f;
    EXPECT_EQ(Set(502, kValuePlain, BParameterCell::Byte(0), 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(g.pan, 0.5f);
    EXPECT_EQ(Set(502, kValuePlain, BParameterCell::Byte(1), 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(g.pan, -0.5f);

    // Start criteria close up behind a cleared entry.
    for (int32_t i = 0; i < 4; ++i)
        g.startCriteria[i].kind = BParStartCriteria::kOnKey + (i % 2);
    g.startCriteria[2].keys[0] = 42;
    const int32_t recompiles = Requests().scriptRecompiles.load();
    EXPECT_EQ(Set(544, kValuePlain, BParameterCell::Int(0), 1, 0), kParameterWriteDone);
    EXPECT_EQ(g.startCriteria[1].keys[0], 42);
    EXPECT_EQ(g.startCriteria[3].kind, BParStartCriteria::kAlways);
    EXPECT_NE(g.startCriteria[2].kind, BParStartCriteria::kAlways);
    EXPECT_EQ(Requests().scriptRecompiles.load(), recompiles + 1);

    // A pitch target's intensity is rounded to semitones with generic 16 on.
    BParInternalMod& lfo = FillInternal(g, 2, BParInternalMod::kLFO, 6);
    EXPECT_EQ(Set(469, kValuePlain, BParameterCell::Float(0.3f), 2, 0, 16), kParameterWriteDone);
    EXPECT_FLOAT_EQ(lfo.assignments[0].intensity, 4.0f / 12.0f);
    EXPECT_EQ(Set(469, kValuePlain, BParameterCell::Float(0.3f), 2, 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(lfo.assignments[0].intensity, 0.3f);

    // The signed intensity writes magnitude and invert flag.
    EXPECT_EQ(Set(472, kValuePlain, BParameterCell::Float(-0.25f), 2, 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(lfo.assignments[0].intensity, 0.25f);
    EXPECT_EQ(lfo.assignments[0].flags & BModAssignment::kFlagInverted, BModAssignment::kFlagInverted);
    EXPECT_FLOAT_EQ(Get(472, kValuePlain, 2, 0, 0).GetFloat(), -0.25f);

    // Target kinds: 17 only in a few source modes; 224 is kind 21 with its flag.
    EXPECT_EQ(Set(697, kValuePlain, BParameterCell::Int(17), 2, 0, 0), kParameterWriteValueRefused);
    EXPECT_EQ(lfo.assignments[0].targetKind, 6);
    EXPECT_EQ(Set(697, kValuePlain, BParameterCell::Int(224), 2, 0, 0), kParameterWriteDone);
    EXPECT_EQ(lfo.assignments[0].targetKind, 21);
    EXPECT_EQ(Get(697, kValuePlain, 2, 0, 0).GetInt(), 224);
    EXPECT_EQ(Set(697, kValuePlain, BParameterCell::Int(21), 2, 0, 0), kParameterWriteDone);
    EXPECT_EQ(Get(697, kValuePlain, 2, 0, 0).GetInt(), 21);

    // The shape switch creates the missing shape, off the audio thread only.
    BModAssignment& entry = lfo.assignments[0];
    EXPECT_EQ(Set(700, kValuePlain, BParameterCell::Byte(0), 2, 0, 0), kParameterWriteDone);
    ASSERT_NE(entry.curve, nullptr);
    EXPECT_EQ(static_cast<BModCurve*>(entry.curve.get())->active, 0);
    services_.audioThread = true;
    EXPECT_EQ(Set(706, kValuePlain, BParameterCell::Byte(1), 2, 0, 0), kParameterWriteNoObject);
    services_.audioThread = false;
    EXPECT_EQ(Set(706, kValuePlain, BParameterCell::Byte(1), 2, 0, 0), kParameterWriteDone);
    EXPECT_TRUE(entry.usesTable);
    EXPECT_EQ(Get(706, kValuePlain, 2, 0, 0).GetByte(), 1);
}

TEST_F(EngineParameterWrite, AChosenTargetStartsAtItsDefaultIntensityOnce)
{
    struct Case {
        int32_t kind;
        float want;
    };
    // Pitch, another modulator's intensity and its speed; volume keeps its value.
    for (const Case& c : {Case{6, 1.0f / 6.0f}, Case{21, 0.05f}, Case{22, 0.1f}, Case{1, 1.0f}}) {
        SCOPED_TRACE(c.kind);
        BParInternalMod& lfo = FillInternal(Group(0), 4, BParInternalMod::kLFO, 0);
        lfo.assignments[0].intensity = 1.0f;
        ASSERT_EQ(Set(697, kValuePlain, BParameterCell::Int(c.kind), 4, 0, 0), kParameterWriteDone);
        EXPECT_FLOAT_EQ(lfo.assignments[0].intensity, c.want);
        // The user's value stays through choosing the target again and a rebuild.
        ASSERT_EQ(Set(469, kValuePlain, BParameterCell::Float(0.5f), 4, 0, 0), kParameterWriteDone);
        ASSERT_EQ(Set(697, kValuePlain, BParameterCell::Int(c.kind), 4, 0, 0), kParameterWriteDone);
        Group(0).RebuildModulation(false, true, false, false);
        EXPECT_FLOAT_EQ(lfo.assignments[0].intensity, 0.5f);
    }
}

TEST_F(EngineParameterWrite, LeavingAMachineModeDropsTheModulationOfItsParameters)
{
    struct Case {
        const char* what;
        int32_t from, to;
        std::vector<int32_t> kept;  // the LFO's targets after the change
        bool sourceKept;            // the velocity source aimed at 13 only
    };
    const Case cases[] = {
        {"machine to sampler", BParSrcMode::kTimeMachine, BParSrcMode::kSampler, {2}, false},
        {"machine to disk", BParSrcMode::kTimeMachine, BParSrcMode::kDFD, {2}, false},
        {"machine to machine", BParSrcMode::kTimeMachine, BParSrcMode::kBeatMachine, {10, 2, 16}, false},
        {"sampler to machine", BParSrcMode::kSampler, BParSrcMode::kTimeMachine, {10, 12, 2, 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BGroup& g = Group(1);
        g.sourceMode.sourceMode = c.from;
        BParInternalMod& lfo = FillInternal(g, 5, BParInternalMod::kLFO, 10);
        lfo.assignmentCount = 4;
        lfo.assignments[1].targetKind = 12;
        lfo.assignments[2].targetKind = 2;
        lfo.assignments[3].targetKind = 16;
        FillExternal(g, 3, 13);
        ASSERT_EQ(Set(528, kValuePlain, BParameterCell::Int(c.to), 0, 1), kParameterWriteDone);
        ASSERT_EQ(g.sourceMode.sourceMode, c.to);
        const BParInternalMod* kept = g.internalModulators.Get(5);
        ASSERT_NE(kept, nullptr);
        std::vector<int32_t> targets;
        for (int32_t a = 0; a < kept->assignmentCount; ++a)
            targets.push_back(kept->assignments[a].targetKind);
        EXPECT_EQ(targets, c.kept);
        EXPECT_EQ(g.externalModulators.Get(3) != nullptr, c.sourceKept);
        EXPECT_FALSE(engine_->GetProcessingLocks().IsSlotLocked(0));
    }

    // Written to every selected group: one already in the new mode keeps all.
    Group(1).sourceMode.sourceMode = BParSrcMode::kTimeMachine;
    Group(2).sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    Group(1).selectedForEdit = Group(2).selectedForEdit = 1;
    FillInternal(Group(1), 0, BParInternalMod::kLFO, 12);
    FillInternal(Group(2), 0, BParInternalMod::kLFO, 12);
    ASSERT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kBeatMachine), 0, 1, -1, false),
              kParameterWriteDone);
    EXPECT_EQ(Group(1).internalModulators.Get(0), nullptr);
    ASSERT_NE(Group(2).internalModulators.Get(0), nullptr);
    EXPECT_EQ(Group(2).internalModulators.Get(0)->assignments[0].targetKind, 12);
}

TEST_F(EngineParameterWrite, SourceModeChanges)
{
    BGroup& g = Group(0);
    const int32_t busy = Requests().busyScopes.load();
    const int32_t preparations = Requests().machinePreparations.load();
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kDFD), 0, 0), kParameterWriteDone);
    EXPECT_EQ(g.sourceMode.sourceMode, BParSrcMode::kDFD);
    EXPECT_EQ(Requests().busyScopes.load(), busy + 1);
    EXPECT_EQ(Requests().streamingUpdates.load(), 1);
    EXPECT_EQ(Requests().machinePreparations.load(), preparations + 1);

    // Speed exists in the machine modes only; the speed lock in them too.
    EXPECT_EQ(Set(9, kValuePlain, BParameterCell::Float(2.0f), 0, 0), kParameterWriteNoObject);
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kTimeMachine), 0, 0), kParameterWriteDone);
    EXPECT_EQ(Set(9, kValuePlain, BParameterCell::Float(2.0f), 0, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(g.sourceMode.speed, 2.0f);
    EXPECT_EQ(Set(532, kValuePlain, BParameterCell::Int(22), 0, 0), kParameterWriteDone);
    EXPECT_TRUE(g.sourceMode.speedLock);
    EXPECT_FLOAT_EQ(g.sourceMode.speed, 1.0f);
    EXPECT_EQ(Requests().speedLocks.load(), 1);
    EXPECT_EQ(Set(532, kValuePlain, BParameterCell::Int(BNoteValue::kQuarterCode), 0, 0), kParameterWriteDone);
    EXPECT_FALSE(g.sourceMode.speedLock);
    EXPECT_EQ(Get(532, kValuePlain, 0, 0).GetInt(), BNoteValue::kQuarterCode);
    EXPECT_EQ(Set(532, kValuePlain, BParameterCell::Int(23), 0, 0), kParameterWriteValueRefused);
}

TEST_F(EngineParameterWrite, SourceModeWritesFromTheAudioThreadNeverWaitAndLeaveTheirFollowUpsToTheEditingThread)
{
    Group(0).selectedForEdit = 1;
    Group(1).selectedForEdit = 1;
    const int32_t preparations = Requests().machinePreparations.load();
    const int32_t machineStates = Requests().machineStateRebuilds.load();
    const int32_t busy = Requests().busyScopes.load();

    // An editor holds group 0 until the audio thread's writes have returned.
    std::promise<void> held;
    std::promise<void> written;
    bool returnedWhileHeld = false;
    std::thread editor([&] {
        std::lock_guard<std::recursive_mutex> lock(Group(0).GetLock());
        held.set_value();
        returnedWhileHeld = written.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    held.get_future().wait();
    services_.audioThread = true;
    int32_t results[2] = {};
    std::thread audio([&] {
        results[0] = Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kDuvuDuzavudEvu), 0, 1, -1, false);
        results[1] = Set(537, kValuePlain, BParameterCell::Byte(1), 0, 1);
        written.set_value();
    });
    audio.join();
    editor.join();
    services_.audioThread = false;

    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_EQ(results[0], kParameterWriteDone);
    EXPECT_EQ(results[1], kParameterWriteDone);
    EXPECT_EQ(Group(0).sourceMode.sourceMode, BParSrcMode::kSampler); // busy: skipped
    EXPECT_EQ(Group(1).sourceMode.sourceMode, BParSrcMode::kDuvuDuzavudEvu);
    EXPECT_TRUE(Group(1).sourceMode.hqMode);
    // Nothing heavy ran on the audio thread.
    EXPECT_EQ(Requests().machinePreparations.load(), preparations);
    EXPECT_EQ(Requests().machineStateRebuilds.load(), machineStates);
    EXPECT_EQ(Requests().busyScopes.load(), busy);

    // The editing thread runs the follow-ups when it takes the engine's requests:
    // machines for the mode write's two groups and the switch's one group, the
    // machine state for entering the mode and for the switch.
    engine_->GetNotificationQueue()->Drain();
    EXPECT_EQ(Requests().machinePreparations.load() - preparations, 3);
    EXPECT_EQ(Requests().machineStateRebuilds.load() - machineStates, 2);
    EXPECT_EQ(Requests().busyScopes.load() - busy, 2);
    // Taken once: a second drain finds nothing left.
    engine_->GetNotificationQueue()->Drain();
    EXPECT_EQ(Requests().machinePreparations.load() - preparations, 3);
    EXPECT_EQ(Requests().machineStateRebuilds.load() - machineStates, 2);
}

// Follow-ups the audio thread cannot hand on, the ring full of other records,
// are counted and named in the log at the next drain, not lost without a
// word; once there is room the next ones go through. A mode write into a
// machine mode leaves two: the group's machine and the machine state.
TEST_F(EngineParameterWrite, AFollowUpRefusedByAFullRingIsCountedAndLogged)
{
    BEngineNotificationQueue& queue = *engine_->GetNotificationQueue();
    const int32_t preparations = Requests().machinePreparations.load();
    queue.Drain();
    const uint32_t refused = queue.GetRefusedCount();
    BEngineNotification filler;
    filler.kind = 1;  // no request: the drain passes it by
    for (int32_t i = 0; i < BEngineNotificationQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Push(filler)) << i;
    services_.audioThread = true;
    std::thread audio([&] {
        EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kDuvuDuzavudEvu), 0, 1), kParameterWriteDone);
    });
    audio.join();
    services_.audioThread = false;
    EXPECT_EQ(queue.GetRefusedCount(), refused + 2);
    EXPECT_EQ(Group(1).sourceMode.sourceMode, BParSrcMode::kDuvuDuzavudEvu);

    testing::internal::CaptureStderr();
    queue.Drain();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Notifications: records refused while the ring was full: 2\n");
    EXPECT_EQ(Requests().machinePreparations.load(), preparations);

    services_.audioThread = true;
    std::thread again([&] {
        EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kTimeMachine), 0, 1), kParameterWriteDone);
    });
    again.join();
    services_.audioThread = false;
    queue.Drain();
    EXPECT_EQ(queue.GetRefusedCount(), refused + 2);
    EXPECT_EQ(Requests().machinePreparations.load(), preparations + 1);
}

// The engine's own services, not the recording ones: what a write leaves in
// the running objects.
class EngineParameterWriteWithOwnServices : public ParameterAccessTest {
public:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        BEngineTestAccess::SetServices(*engine_, nullptr);
    }

    template <class Base>
    struct Running : Base {
        explicit Running(int* live) : live_(live) { ++*live_; }
        ~Running() override { --*live_; }
        int* live_;
    };
    // `kind`: the kind key of the block the instance was made for.
    void Run(BModuleSlot& slot, int32_t kind = -1)
    {
        slot.Create<Running<BSoundObj>>(GetGlobalEnginePool(), &live_);
        slot.object->typeCode = kind;
        slot.keep = 1;
    }
    // A live module of the kind the group's block for `slot` (0..56) asks for.
    template <class Base = BSoundObj>
    void Run(BGroup& group, int32_t slot)
    {
        BModuleSlot& record = *group.GetModuleSlot(slot);
        record.Create<Running<Base>>(GetGlobalEnginePool(), &live_);
        record.object->typeCode = group.GetRequestedTypeCode(slot);
        record.keep = 1;
    }

    int live_ = 0;
};

TEST_F(EngineParameterWriteWithOwnServices, AGroupWriteRebuildsTheGroup)
{
    BGroup& g = Group(0);
    for (int32_t slot : {2, 5}) {
        BParInternalMod& mod = FillInternal(g, slot, BParInternalMod::kGlide);
        mod.assignments[0].intensity = 0.5f;
        Run<BContModTargets<BGlide, 1>>(g, slot);
    }
    Run(g, BGroup::kFirstEffectSlot + 4);  // a running effect whose slot holds none
    ASSERT_EQ(live_, 3);

    // Bypassing modulator 2 disables it; the effect nothing asks for goes.
    EXPECT_EQ(Set(668, kValuePlain, BParameterCell::Byte(1), 2, 0), kParameterWriteDone);
    ASSERT_NE(g.modulatorInstances[2].object, nullptr);
    EXPECT_EQ(g.modulatorInstances[2].object->disabled, 1);
    EXPECT_EQ(g.modulatorInstances[5].object->disabled, 0);
    EXPECT_EQ(g.effectInstances[4].object, nullptr);
    EXPECT_EQ(live_, 2);

    // The source panel's meter write rebuilds the group and stores nothing.
    Run(g, BGroup::kFirstEffectSlot + 6);
    EXPECT_EQ(Set(16, kValuePlain, BParameterCell::Float(0.0f), 0, 0), kParameterWriteDone);
    EXPECT_EQ(g.effectInstances[6].object, nullptr);
    EXPECT_EQ(live_, 2);
}

// Entering duvu duzavud evu sizes the instrument's time-stretch pool before
// the group's machine is made; leaving it frees every kit instance.
TEST_F(EngineParameterWriteWithOwnServices, ASourceModeWriteSizesTheTimeStretchPool)
{
    BGroup& g = Group(0);
    TM3ResourceManager& pool = *TimeStretchResources(program_->GetTimeStretchResources());
    ASSERT_EQ(pool.CountInstances(TM3ResourceManager::kEfficientKind), 0);

    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kDuvuDuzavudEvu), 0, 0), kParameterWriteDone);
    EXPECT_TRUE(pool.IsReady());
    EXPECT_GT(pool.CountFreeInstances(TM3ResourceManager::kEfficientKind, true), 0);
    EXPECT_NE(dynamic_cast<BTimeMachine3*>(g.machineInstance.object), nullptr);

    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kSampler), 0, 0), kParameterWriteDone);
    EXPECT_EQ(pool.CountInstances(TM3ResourceManager::kEfficientKind), 0);
    EXPECT_EQ(g.machineInstance.object, nullptr);
}

TEST_F(EngineParameterWriteWithOwnServices, AnInstrumentWriteRefreshesItsChainSlot)
{
    // Slot 2 of the main chain and of bus 4 and slot 3 of the main chain hold
    // limiters, each with its running instance.
    BInsertBus& main = program_->GetMainBus();
    BInsertBus& bus = *program_->GetBus(4);
    for (BInsertBus* chain : {&main, &bus})
        for (int32_t slot : {2, 3}) {
            Fill(chain->effects, slot, BParFX::kLimiter);
            Run(chain->effectInstances[slot], EffectTypeCode(chain->effects.Get(slot)));
        }
    Run(main.pendingEffectInstances[2], EffectTypeCode(main.effects.Get(2)));
    ASSERT_EQ(live_, 5);

    // Taking the effect out of main slot 2 stops what ran there.
    EXPECT_EQ(Set(557, kValuePlain, BParameterCell::Int(BParFX::kNone), 2, -1, 0), kParameterWriteDone);
    EXPECT_EQ(main.effectInstances[2].object, nullptr);
    EXPECT_EQ(main.pendingEffectInstances[2].object, nullptr);
    EXPECT_NE(main.effectInstances[3].object, nullptr);  // another slot
    EXPECT_NE(bus.effectInstances[2].object, nullptr);   // another chain
    EXPECT_EQ(live_, 3);

    // A value write keeps the instance of a slot that still holds its effect.
    EXPECT_EQ(Set(217, kValuePlain, BParameterCell::Float(500.0f), 2, -1, 3 + 4), kParameterWriteDone);
    EXPECT_NE(bus.effectInstances[2].object, nullptr);
    EXPECT_EQ(Set(557, kValuePlain, BParameterCell::Int(BParFX::kNone), 2, -1, 3 + 4), kParameterWriteDone);
    EXPECT_EQ(bus.effectInstances[2].object, nullptr);
    EXPECT_EQ(live_, 2);
    EXPECT_EQ(main.lock.Value(), 0);  // let go
    EXPECT_EQ(bus.lock.Value(), 0);
}

TEST_F(EngineParameterWrite, InstrumentWritesRefreshTheirChainAndFollowTheBusLink)
{
    // With the bus link on, an effect value reaches every bus whose slot holds
    // the same effect.
    program_->busLinkFlag = 1;
    for (int32_t bus : {0, 4, 9})
        Fill(program_->buses[bus].effects, 2, BParFX::kLimiter);
    Fill(program_->buses[5].effects, 2, BParFX::kCompressor);
    const int32_t refreshes = Requests().chainRefreshes.load();
    EXPECT_EQ(Set(217, kValuePlain, BParameterCell::Float(500.0f), 2, -1, 3 + 4, false), kParameterWriteDone);
    for (int32_t bus : {0, 4, 9})
        EXPECT_FLOAT_EQ(program_->buses[bus].effects.Get(2)->limiter.values[BParFXLimiter::Release], 500.0f) << bus;
    EXPECT_NE(program_->buses[5].effects.Get(2)->limiter.values[BParFXLimiter::Release], 500.0f);
    EXPECT_EQ(Requests().chainRefreshes.load() - refreshes, 3);

    // Bus volume reaches all sixteen; a single-object write only the addressed.
    EXPECT_EQ(Set(418, kValuePlain, BParameterCell::Float(0.2f), 0, -1, 3 + 1, false), kParameterWriteDone);
    for (const BInsertBus& bus : program_->buses)
        EXPECT_FLOAT_EQ(bus.volume, 0.2f);
    EXPECT_EQ(Set(418, kValuePlain, BParameterCell::Float(0.9f), 0, -1, 3 + 1, true), kParameterWriteDone);
    EXPECT_FLOAT_EQ(program_->buses[1].volume, 0.9f);
    EXPECT_FLOAT_EQ(program_->buses[2].volume, 0.2f);

    // Convolution writes refresh only when asked to.
    Fill(program_->sendEffects, 0, BParFX::kIRC);
    const int32_t before = Requests().chainRefreshes.load();
    const BParameterCell delay = BParameterCell::Float(10.0f);
    EXPECT_EQ(engine_->SetEngineParameter(0, 402, kValuePlain, &delay, 0, -1, 0, true, false, false, false),
              kParameterWriteDone);
    EXPECT_EQ(Requests().chainRefreshes.load(), before);
    EXPECT_EQ(engine_->SetEngineParameter(0, 402, kValuePlain, &delay, 0, -1, 0, true, false, true, false),
              kParameterWriteDone);
    EXPECT_EQ(Requests().chainRefreshes.load(), before + 1);

    // Settings that feed the system script recompile it.
    const int32_t recompiles = Requests().scriptRecompiles.load();
    EXPECT_EQ(Set(497, kValuePlain, BParameterCell::Byte(0)), kParameterWriteDone);
    EXPECT_EQ(program_->useStdCC_7_10, 0);
    EXPECT_EQ(Requests().scriptRecompiles.load(), recompiles + 1);

    // Automation values pass through; tempo refreshes are requested.
    EXPECT_EQ(Set(708, kValuePlain, BParameterCell::Float(0.5f), 0, -1, 0x05030002), kParameterWriteDone);
    EXPECT_EQ(Requests().automationValues.load(), 1);
    EXPECT_EQ(Set(683, kValuePlain, BParameterCell::Int(0)), kParameterWriteDone);
    EXPECT_EQ(Requests().tempoRefreshes.load(), 1);

    // A typed cutoff nothing can read leaves the value; "0" stores 0.
    BParFX& filter = Fill(program_->mainBus.effects, 3, BParFX::kFilter, 22);
    filter.filter.values[BParFXFilter::Cutoff] = 0.5f;
    EXPECT_EQ(Set(25, kValueText, BParameterCell::Text("abc"), 3, -1, 0), kParameterWriteValueRefused);
    EXPECT_FLOAT_EQ(filter.filter.values[BParFXFilter::Cutoff], 0.5f);
    EXPECT_EQ(Set(25, kValueText, BParameterCell::Text("0"), 3, -1, 0), kParameterWriteDone);
    EXPECT_FLOAT_EQ(filter.filter.values[BParFXFilter::Cutoff], 0.0f);
}

// The engine's timers on a clock the test steps, made before the engine so
// that its notification drain ticks and ages on that clock.
class EngineParameterWriteOnSteppedTimers : public EngineParameterWrite {
protected:
    testing_support::SteppedTimers timers_;
};

// A drag of a convolution setting writes many values into one slot; the
// usage data count it once, 200 ms after its last value, and apart from a
// change of another setting or slot. A write that reaches no convolution
// counts nothing.
TEST_F(EngineParameterWriteOnSteppedTimers, AConvolutionSettingsDragCountsOnceAfterItsLastValue)
{
    Fill(program_->sendEffects, 0, BParFX::kIRC);
    Fill(program_->sendEffects, 1, BParFX::kIRC);
    UsageTimeTracker& usage = UsageTimeTracker::instance();
    const uint64_t sizes = usage.getEngineNotificationCount(403);
    const uint64_t delays = usage.getEngineNotificationCount(402);
    const auto write = [this](int32_t id, float value, int32_t slot) {
        const BParameterCell cell = BParameterCell::Float(value);
        return engine_->SetEngineParameter(0, id, kValuePlain, &cell, slot, -1, 0, true, false, false, false);
    };
    for (float size : {0.2f, 0.4f, 0.6f, 0.8f}) {
        EXPECT_EQ(write(403, size, 0), kParameterWriteDone);
        timers_.passes(1);
    }
    EXPECT_EQ(write(403, 0.5f, 1), kParameterWriteDone);
    EXPECT_EQ(write(402, 12.0f, 0), kParameterWriteDone);
    EXPECT_NE(write(402, 12.0f, 5), kParameterWriteDone);
    // Five ticks bring the last values to 200 ms, not yet older than that;
    // the drag in slot 0 ended a tick before them.
    timers_.passes(5);
    EXPECT_EQ(usage.getEngineNotificationCount(403) - sizes, 1u);
    EXPECT_EQ(usage.getEngineNotificationCount(402), delays);
    timers_.passes(1);
    EXPECT_EQ(usage.getEngineNotificationCount(403) - sizes, 2u);
    EXPECT_EQ(usage.getEngineNotificationCount(402) - delays, 1u);
    timers_.passes(10);
    EXPECT_EQ(usage.getEngineNotificationCount(403) - sizes, 2u);
    EXPECT_EQ(engine_->GetNotificationQueue()->GetPendingCount(), 0u);
}

TEST_F(EngineParameterWrite, CompanionOperations)
{
    BProgram* second = engine_->GetRack()->CreateProgram(3 * 128 + 2);
    ASSERT_NE(second, nullptr);
    engine_->UpdateSlotState(3 * 128 + 2, true, true);
    EXPECT_EQ(second->modified, 1);
    engine_->UpdateSlotState(0, false, true);
    EXPECT_EQ(program_->modified, 1);
    engine_->UpdateSlotState(-1, false, false);
    EXPECT_EQ(program_->modified, 0);
    EXPECT_EQ(second->modified, 0);
    engine_->UpdateSlotState(9000, true, true);  // nothing there

    SetInstrumentIcon(*engine_, 0, 7);
    EXPECT_EQ(program_->zurIconIdx, 7);
    engine_->BusSection().SetBusSectionFlag(0, 1);
    EXPECT_EQ(program_->busSectionFlag, 1);
    // A kind outside the five sections writes no byte of the instrument.
    const auto sections = [&] {
        std::vector<uint8_t> flags;
        for (int32_t kind = 1; kind <= BProgram::kSectionKinds; ++kind) flags.push_back(*program_->SectionFlag(kind));
        return flags;
    };
    const std::vector<uint8_t> before = sections();
    for (const int32_t kind : {0, 6, -1}) engine_->BusSection().SetSectionFlag(0, kind, 7);
    EXPECT_EQ(sections(), before);

    // The current program belongs to banks only.
    BProgramContainer* slot = engine_->GetRack()->GetSlot(3);
    engine_->SetBankCurrentProgram(3, 2);
    EXPECT_EQ(slot->value, 0);
    slot->slotKind = BProgramContainer::kKindBank;
    engine_->SetBankCurrentProgram(3, 2);
    EXPECT_EQ(slot->value, 2);
    engine_->SetBankCurrentProgram(3, 200);
    EXPECT_EQ(slot->value, 2);

    // The morph display request: no thread waits for the gate.
    BDYXResponse& display = BEngineTestAccess::MorphDisplay(*engine_);
    display.values[10] = 3.0f;
    EXPECT_EQ(engine_->PanelQueries().RequestMorphDisplayData(4, 1, 2), 0);
    EXPECT_EQ(display.values[10], std::complex<float>());
    EXPECT_EQ(display.programIndex, 4);
    ASSERT_TRUE(display.TryEnter());
    services_.audioThread = true;
    EXPECT_EQ(engine_->PanelQueries().RequestMorphDisplayData(5, 0, 0), -1);
    services_.audioThread = false;
    EXPECT_EQ(engine_->PanelQueries().RequestMorphDisplayData(5, 0, 0), -1) << "the interface thread neither";
    display.Leave();
    EXPECT_EQ(display.programIndex, 4);
}

} // namespace
