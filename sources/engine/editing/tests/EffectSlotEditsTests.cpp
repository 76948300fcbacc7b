// Effect slot edits through a hosted rack on real WAV zones: effects dragged
// within a chain (instances, modulation and assignments follow), put into
// slots and taken out (assignments purged), the sample, panner and meter
// helpers, a modulation curve's points and the modulators' names, bad
// indexes, and each edit while a note plays.

#include "engine/editing/EffectChainMoves.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/editing/ModulatorEdits.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/face/BBusSection.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/units/BFXDataCollector.h"
#include "formats/files/BPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace effect_slot_edits_test {

using sample_signals::Signal;

constexpr int32_t kLegacyLowPass = 8;
// Four kinds that the group chain creates, standing for A, B, C and D.
constexpr std::array<int32_t, 4> kFour = {BParFX::kInverter, BParFX::kLoFi, BParFX::kDistortion, BParFX::kShaper};
constexpr int32_t kFilterCutoffTarget = 27;

class EffectSlotEdits : public engine_test::HostedGroupTest {
protected:
    void MakeRack(int32_t groups = 1)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(groups));
        for (int32_t g = 0; g < groups; ++g) {
            ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(sample_signals::MakeSignal(40000, 0.3)), 0, 127,
                                                 g),
                      nullptr);
            program_->GetGroup(g)->selectedForEdit = 1;
        }
        program_->RebuildKeyZoneTable();
    }

    static void Put(BGroup& group, int32_t slot, int32_t type, int32_t filterKind = kLegacyLowPass)
    {
        BParFX* block = group.insertEffects.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        if (type == BParFX::kFilter)
            block->filter.filterType = filterKind;
    }

    static std::vector<int32_t> Types(const BParameterArraySer<BParFX, 8>& chain)
    {
        std::vector<int32_t> types;
        for (int32_t s = 0; s < 8; ++s)
            types.push_back(chain.Get(s) != nullptr ? chain.Get(s)->effectType : 0);
        return types;
    }

    static std::vector<int32_t> Chain(std::initializer_list<int32_t> first)
    {
        std::vector<int32_t> types(first);
        types.resize(8, 0);
        return types;
    }

    // An LFO in internal slot 0 on the cutoff of the filter in `slot`.
    void ModulateCutoff(BGroup& group, int32_t slot)
    {
        BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
        ASSERT_NE(lfo, nullptr);
        lfo->modulatorKind = BParInternalMod::kLFO;
        lfo->assignments[0].targetKind = kFilterCutoffTarget;
        lfo->assignments[0].qualifier = uint8_t(slot);
        lfo->assignments[0].intensity = 0.8f;
        lfo->assignmentCount = 1;
    }

    // A MIDI controller assignment of the group to parameter `id` of module slot `slot`.
    static void Assign(BGroup& group, int32_t id, int32_t slot, uint16_t controller)
    {
        const int32_t at = group.automation.GetCount();
        ASSERT_EQ(group.automation.SetCount(at + 1), 0);
        BAutomationObject& record = group.automation[at];
        record.kind = BAutomationObject::kKindMidiController;
        record.number = controller;
        record.parameterId = id;
        record.slot = slot;
        record.groupIndex = 0;
    }

    BEngine& Engine() { return *rack_; }
};

TEST_F(EffectSlotEdits, AnEffectDraggedWithinTheChainLandsWhereTheMoveSaysAndKeepsItsInstance)
{
    struct Case {
        int32_t from, to;
        std::vector<int32_t> order; // which of A, B, C, D each slot holds after the move (-1 none)
    };
    const std::vector<Case> cases = {
        {0, 3, {1, 2, 0, 3}},  // towards the end: lands before the insertion point
        {3, 1, {0, 3, 1, 2}},  // towards the start: lands at it
        {0, 8, {1, 2, 3, -1, -1, -1, -1, 0}}, // to the end of the chain: the empty slots shift up
        {2, 2, {0, 1, 2, 3}},  // onto itself
        {2, 3, {0, 1, 2, 3}},  // just behind itself: the same slot
        {-1, 2, {0, 1, 2, 3}}, // bad input changes nothing
        {8, 2, {0, 1, 2, 3}},
        {1, 9, {0, 1, 2, 3}},
        {1, -1, {0, 1, 2, 3}},
    };
    for (const uint32_t length : {17u, 441u})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " in buffers of " << length);
            ASSERT_NO_FATAL_FAILURE(MakeRack());
            for (int32_t s = 0; s < 4; ++s)
                ASSERT_NO_FATAL_FAILURE(Put(Group(), s, kFour[size_t(s)]));
            Group().RebuildModulation(true, false, false, true);
            BSoundObj* instances[4];
            for (int32_t s = 0; s < 4; ++s) {
                instances[s] = Group().effectInstances[s].object;
                ASSERT_NE(instances[s], nullptr) << s;
            }
            // The move comes while a note plays, between two host buffers.
            NoteOn(0);
            Render(2000, length);
            MoveGroupEffect(Engine(), 0, 0, c.from, c.to);
            const Signal after = Render(2000, length);
            std::vector<int32_t> order = c.order;
            order.resize(8, -1);
            for (int32_t s = 0; s < 8; ++s) {
                const int32_t k = order[size_t(s)];
                const BParFX* block = Group().insertEffects.Get(s);
                EXPECT_EQ(block != nullptr ? block->effectType : 0, k < 0 ? 0 : kFour[size_t(k)]) << "slot " << s;
                EXPECT_EQ(Group().effectInstances[s].object, k < 0 ? nullptr : instances[k]) << "slot " << s;
            }
            for (const float x : after[0])
                ASSERT_TRUE(std::isfinite(x));
        }
}

// The LFO follows its filter from slot 2 to slot 0: the moved chain sounds
// as the same chain built in the new order, and the LFO is heard.
TEST_F(EffectSlotEdits, AnLfoOnAMovedFilterStillModulatesIt)
{
    auto build = [&](bool moved, bool modulated) {
        MakeRack();
        const int32_t filterSlot = moved ? 2 : 0;
        Put(Group(), filterSlot, BParFX::kFilter);
        Group().insertEffects.Get(filterSlot)->filter.values[BParFXFilter::Cutoff] = 0.3f;
        Put(Group(), moved ? 0 : 1, BParFX::kInverter);
        Put(Group(), moved ? 1 : 2, BParFX::kStereoSpread);
        if (modulated)
            ModulateCutoff(Group(), filterSlot);
        Group().RebuildModulation(true, false, false, true);
        if (moved)
            MoveGroupEffect(Engine(), 0, 0, 2, 0);
        NoteOn(0);
        return Render(8000, 441);
    };
    const Signal movedLfo = build(true, true);
    EXPECT_EQ(Types(Group().insertEffects), Chain({BParFX::kFilter, BParFX::kInverter, BParFX::kStereoSpread}));
    EXPECT_EQ(Group().internalModulators.Get(0)->assignments[0].qualifier, 0);
    const Signal builtLfo = build(false, true);
    const Signal still = build(false, false);
    double differs = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < movedLfo[c].size(); ++f) {
            ASSERT_NEAR(movedLfo[c][f], builtLfo[c][f], 1e-6) << "channel " << c << " frame " << f;
            differs = std::max(differs, double(std::fabs(movedLfo[c][f] - still[c][f])));
        }
    EXPECT_GT(differs, 1e-3);
}

// The targets and assignments of the effects that shifted follow them too.
TEST_F(EffectSlotEdits, TargetsAndAssignmentsFollowTheEffectsTheyName)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    for (int32_t s = 0; s < 4; ++s)
        ASSERT_NO_FATAL_FAILURE(Put(Group(), s, kFour[size_t(s)]));
    BParInternalMod* lfo = Group().internalModulators.ResetSlot(0);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    const uint8_t slots[] = {0, 1, 2, 3, 200};
    for (int32_t a = 0; a < 5; ++a) {
        lfo->assignments[a].targetKind = 26;
        lfo->assignments[a].qualifier = slots[a];
        lfo->assignments[a].intensity = 0.1f;
    }
    lfo->assignmentCount = 5;
    for (int32_t s = 0; s < 4; ++s)
        ASSERT_NO_FATAL_FAILURE(Assign(Group(), 20, s, uint16_t(10 + s)));
    ASSERT_NO_FATAL_FAILURE(Assign(Group(), 2, -1, 99)); // a source-mode parameter
    Group().RebuildModulation(true, false, false, true);
    MoveGroupEffect(Engine(), 0, 0, 0, 3); // A B C D -> B C A D
    const uint8_t expected[] = {2, 0, 1, 3, 200};
    for (int32_t a = 0; a < 5; ++a)
        EXPECT_EQ(lfo->assignments[a].qualifier, expected[a]) << a;
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(Group().automation[s].slot, expected[s]) << "controller " << 10 + s;
    EXPECT_EQ(Group().automation[4].slot, -1);
}

TEST_F(EffectSlotEdits, OtherSelectedGroupsMoveOnlyWhenTheyShareTheLayout)
{
    struct Case {
        const char* name;
        int32_t otherSecond; // the other group's slot 1
        bool otherSelected;
        bool otherMoves;
    };
    const Case cases[] = {
        {"same layout", BParFX::kLoFi, true, true},
        {"another kind in slot 1", BParFX::kShaper, true, false},
        {"same layout, not selected", BParFX::kLoFi, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeRack(2));
        BGroup& edited = *program_->GetGroup(0);
        BGroup& other = *program_->GetGroup(1);
        Put(edited, 0, BParFX::kInverter);
        Put(edited, 1, BParFX::kLoFi);
        Put(other, 0, BParFX::kInverter);
        Put(other, 1, c.otherSecond);
        other.selectedForEdit = c.otherSelected ? 1 : 0;
        edited.RebuildModulation(true, false, false, true);
        other.RebuildModulation(true, false, false, true);
        MoveGroupEffect(Engine(), 0, 0, 0, 2);
        EXPECT_EQ(Types(edited.insertEffects), Chain({BParFX::kLoFi, BParFX::kInverter}));
        EXPECT_EQ(Types(other.insertEffects), c.otherMoves ? Chain({c.otherSecond, BParFX::kInverter})
                                                           : Chain({BParFX::kInverter, c.otherSecond}));
    }
}

TEST_F(EffectSlotEdits, ABusMoveReachesTheSelectedBusOrAllSixteen)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all buses" : "bus 3");
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        for (BInsertBus& bus : program_->buses) {
            for (int32_t s = 0; s < 2; ++s) {
                BParFX* block = bus.effects.ResetSlot(s);
                ASSERT_NE(block, nullptr);
                block->effectType = s == 0 ? BParFX::kInverter : BParFX::kLoFi;
            }
            bus.RecreateEffects(false, false, true, -1, true);
        }
        program_->selectedBus = 3;
        program_->busLinkFlag = all ? 1 : 0;
        MoveInstrumentEffect(Engine(), 0, 3 + 9, 0, 2); // the bus in the kind plays no part
        for (int32_t b = 0; b < BProgram::kBusCount; ++b) {
            const bool moved = all || b == 3;
            EXPECT_EQ(Types(program_->buses[b].effects), moved ? Chain({BParFX::kLoFi, BParFX::kInverter})
                                                               : Chain({BParFX::kInverter, BParFX::kLoFi}))
                << "bus " << b;
        }
    }
}

TEST_F(EffectSlotEdits, InsertionsFillEmptySlotsOnlyAsTheirChainAllows)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(2));
    BGroup& first = *program_->GetGroup(0);
    BGroup& second = *program_->GetGroup(1);
    NoteOn(0);
    Render(1000, 33);

    // A send-effect type in a group slot returns at level 1, in the send chain at 0.
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 4, BParFX::kGainer, 0, 0), 1);
    ASSERT_NE(first.insertEffects.Get(4), nullptr);
    EXPECT_EQ(first.insertEffects.Get(4)->insertLevel, 1.0f);
    EXPECT_EQ(second.insertEffects.Get(4), nullptr);
    InsertSendEffect(Engine(), 0, 2, BParFX::kGainer);
    ASSERT_NE(program_->sendEffects.Get(2), nullptr);
    EXPECT_EQ(program_->sendEffects.Get(2)->effectType, BParFX::kGainer);
    EXPECT_EQ(program_->sendEffects.Get(2)->insertLevel, 0.0f);
    InsertSendEffect(Engine(), 0, 3, BParFX::kInverter); // not a send-effect type
    EXPECT_EQ(program_->sendEffects.Get(3), nullptr);

    // One surround panner a chain: the group that has one is skipped.
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 1, BParFX::kSurroundPanner, 0, 0), 1);
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 6, BParFX::kSurroundPanner, 0, -1), 1);
    EXPECT_EQ(Types(first.insertEffects), Chain({0, BParFX::kSurroundPanner, 0, 0, BParFX::kGainer}));
    EXPECT_EQ(second.insertEffects.Get(6)->effectType, BParFX::kSurroundPanner);

    // A filter takes its kind; an occupied slot, a type without a class, the
    // hidden Zeze DED and slots -1 and 8 take nothing.
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 0, BParFX::kFilter, 40, -1), 2);
    EXPECT_EQ(first.insertEffects.Get(0)->filter.filterType, 40);
    EXPECT_NE(first.effectInstances[0].object, nullptr);
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 0, BParFX::kLoFi, 0, -1), 0);
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 2, 35, 0, -1), 0);
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 2, BParFX::kCoreCell, 0, -1), 0);
    for (const int32_t slot : {-1, 8}) {
        EXPECT_EQ(InsertGroupEffect(Engine(), 0, slot, BParFX::kLoFi, 0, -1), 0);
        InsertInstrumentEffect(Engine(), 0, slot, BParFX::kLoFi, 0);
        InsertBusEffect(Engine(), 0, slot, BParFX::kLoFi, 0, 0);
        RemoveInstrumentEffect(Engine(), 0, slot);
        MoveInstrumentEffect(Engine(), 0, 1, slot, 0);
    }
    EXPECT_EQ(InsertGroupEffect(Engine(), 0, 2, BParFX::kLoFi, 0, 7), 0); // no group 7
    EXPECT_EQ(Types(first.insertEffects), Chain({BParFX::kFilter, BParFX::kSurroundPanner, 0, 0, BParFX::kGainer}));

    // The instrument chains, each with its instances made; then taken out again.
    InsertInstrumentEffect(Engine(), 0, 0, BParFX::kLoFi, 0);
    InsertSecondChainEffect(Engine(), 0, 1, BParFX::kInverter, 0);
    InsertBusEffect(Engine(), 0, 2, BParFX::kDistortion, 0, 5);
    EXPECT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
    EXPECT_NE(program_->GetAuxBus().effectInstances[1].object, nullptr);
    EXPECT_NE(program_->buses[5].effectInstances[2].object, nullptr);
    Render(1000, 33);
    RemoveInstrumentEffect(Engine(), 0, 0);
    RemoveSecondChainEffect(Engine(), 0, 1);
    RemoveBusEffect(Engine(), 0, 2, 5);
    RemoveSendEffect(Engine(), 0, 2);
    EXPECT_EQ(program_->GetMainBus().effects.Get(0), nullptr);
    EXPECT_EQ(program_->GetAuxBus().effects.Get(1), nullptr);
    EXPECT_EQ(program_->buses[5].effects.Get(2), nullptr);
    EXPECT_EQ(program_->sendEffects.Get(2), nullptr);
    const Signal after = Render(1000, 33);
    for (const float x : after[0])
        ASSERT_TRUE(std::isfinite(x));
}

// The chain panels' put and remove, by address: a slot that held an effect
// takes the new one only when its chain accepts it, else keeps the old one;
// a group removal reaches the other selected groups holding that kind there.
TEST_F(EffectSlotEdits, APutEffectReplacesOnlyWhatItsChainAccepts)
{
    using namespace effect_chain_code;
    ASSERT_NO_FATAL_FAILURE(MakeRack(3));
    BGroup& first = *program_->GetGroup(0);
    Put(first, 0, BParFX::kSurroundPanner);
    Put(first, 1, BParFX::kCompressor);
    NoteOn(0);
    Render(1000, 33);

    struct Refusal {
        const char* what;
        int32_t groupIndex, chain, slot, type;
    };
    InsertInstrumentEffect(Engine(), 0, 2, BParFX::kLoFi, 0);
    InsertSendEffect(Engine(), 0, 1, BParFX::kChorus);
    for (const Refusal& r : {Refusal{"a second panner", 0, kSend, 1, BParFX::kSurroundPanner},
                             Refusal{"the hidden Zeze DED", 0, kSend, 1, BParFX::kCoreCell},
                             Refusal{"no type", 0, kSend, 1, BParFX::kNone},
                             Refusal{"a type without a class", -1, kInsert, 2, 35},
                             Refusal{"an insert type as a send effect", -1, kSend, 1, BParFX::kLoFi},
                             Refusal{"no chain there", -1, 2, 1, BParFX::kLoFi},
                             Refusal{"slot 8", -1, kInsert, 8, BParFX::kLoFi}}) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(PutChainEffect(Engine(), 0, r.groupIndex, r.chain, r.slot, r.type, 0));
    }
    EXPECT_EQ(Types(first.insertEffects), Chain({BParFX::kSurroundPanner, BParFX::kCompressor}));
    EXPECT_EQ(program_->GetMainBus().effects.Get(2)->effectType, BParFX::kLoFi);
    EXPECT_EQ(program_->sendEffects.Get(1)->effectType, BParFX::kChorus);

    // The panner replaced by a panner is still the chain's only one; a
    // filter takes its kind; each chain of the instrument takes its type.
    EXPECT_TRUE(PutChainEffect(Engine(), 0, 0, kSend, 0, BParFX::kSurroundPanner, 0));
    EXPECT_TRUE(PutChainEffect(Engine(), 0, 0, kSend, 1, BParFX::kFilter, 40));
    EXPECT_EQ(Types(first.insertEffects), Chain({BParFX::kSurroundPanner, BParFX::kFilter}));
    EXPECT_EQ(first.insertEffects.Get(1)->filter.filterType, 40);
    EXPECT_NE(first.effectInstances[1].object, nullptr);
    EXPECT_TRUE(PutChainEffect(Engine(), 0, -1, kInsert, 2, BParFX::kDistortion, 0));
    EXPECT_TRUE(PutChainEffect(Engine(), 0, -1, kSend, 1, BParFX::kDelay, 0));
    EXPECT_TRUE(PutChainEffect(Engine(), 0, -1, kSecond, 3, BParFX::kInverter, 0));
    EXPECT_EQ(program_->GetMainBus().effects.Get(2)->effectType, BParFX::kDistortion);
    EXPECT_EQ(program_->sendEffects.Get(1)->effectType, BParFX::kDelay);
    EXPECT_NE(program_->GetAuxBus().effectInstances[3].object, nullptr);

    // A bus code reaches its bus, or every bus while the instrument edits all.
    EXPECT_TRUE(PutChainEffect(Engine(), 0, -1, kFirstBus + 4, 0, BParFX::kLoFi, 0));
    EXPECT_EQ(program_->buses[4].effects.Get(0)->effectType, BParFX::kLoFi);
    EXPECT_EQ(program_->buses[5].effects.Get(0), nullptr);
    program_->busLinkFlag = 1;
    EXPECT_TRUE(PutChainEffect(Engine(), 0, -1, kFirstBus + 4, 0, BParFX::kShaper, 0));
    for (const BInsertBus& bus : program_->buses)
        EXPECT_EQ(bus.effects.Get(0)->effectType, BParFX::kShaper);
    EXPECT_TRUE(RemoveChainEffect(Engine(), 0, -1, kFirstBus + 4, 0));
    for (const BInsertBus& bus : program_->buses)
        EXPECT_EQ(bus.effects.Get(0), nullptr);
    EXPECT_TRUE(RemoveChainEffect(Engine(), 0, -1, kSecond, 3));
    EXPECT_EQ(program_->GetAuxBus().effects.Get(3), nullptr);
    EXPECT_FALSE(RemoveChainEffect(Engine(), 0, -1, kSecond, 3)) << "nothing left there";

    // The compressor of group 0's slot 2 goes with group 1's; group 2's limiter stays.
    Put(first, 2, BParFX::kCompressor);
    Put(*program_->GetGroup(1), 2, BParFX::kCompressor);
    Put(*program_->GetGroup(2), 2, BParFX::kLimiter);
    EXPECT_TRUE(RemoveChainEffect(Engine(), 0, 0, kSend, 2));
    EXPECT_EQ(first.insertEffects.Get(2), nullptr);
    EXPECT_EQ(program_->GetGroup(1)->insertEffects.Get(2), nullptr);
    ASSERT_NE(program_->GetGroup(2)->insertEffects.Get(2), nullptr);
    EXPECT_EQ(program_->GetGroup(2)->insertEffects.Get(2)->effectType, BParFX::kLimiter);
    const Signal after = Render(1000, 33);
    for (const float x : after[0])
        ASSERT_TRUE(std::isfinite(x));
}

// A distortion put into the output section is heard on the next note, and
// the note after its removal plays dry again. The edit holds the whole
// engine, which stops the notes that sound then. Edits and notes fall on
// block boundaries that no multiple of 32 meets.
TEST_F(EffectSlotEdits, AnOutputEffectIsHeardFromItsInsertionToItsRemoval)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    BOutputConfiguration::OutputPartition& output = rack_->GetRack()->GetOutputConfiguration().partitions[0];
    ASSERT_TRUE(output.IsConfigured());
    // The unity group plays its zone's sample as it is.
    const Signal sample = sample_signals::MakeSignal(40000, 0.3);
    struct Span {
        size_t from, to, noteAt;
        bool distorted;
    };
    constexpr size_t kInsertAt = 1003;
    constexpr size_t kRemoveAt = 3502;
    constexpr Span kSpans[] = {{0, kInsertAt, 0, false}, {1496, kRemoveAt, 1496, true}, {4012, 6000, 4012, false}};
    NoteOn(0);
    const Signal edited = Render(6000, 17, [&](size_t done) {
        if (done == kInsertAt)
            InsertOutputEffect(Engine(), 0, 0, BParFX::kDistortion, 0);
        if (done == kRemoveAt)
            RemoveOutputEffect(Engine(), 0, 0);
        if (done == kSpans[1].noteAt || done == kSpans[2].noteAt)
            NoteOn(0);
    });
    EXPECT_EQ(output.effects[0].effectType, BParFX::kNone);
    for (size_t c = 0; c < 2; ++c) {
        for (size_t f = kInsertAt; f < kSpans[1].from; ++f)
            ASSERT_EQ(edited[c][f], 0.0f) << c << " " << f;
        for (const Span& span : kSpans) {
            double apart = 0.0;
            for (size_t f = span.from; f < span.to; ++f)
                apart = std::max(apart, double(std::fabs(edited[c][f] - sample[c][f - span.noteAt])));
            if (span.distorted)
                EXPECT_GT(apart, 0.01) << c << " " << span.from;
            else
                EXPECT_LT(apart, 1e-6) << c << " " << span.from;
        }
    }
}

// The output section refuses what it cannot hold and addresses outside it.
TEST_F(EffectSlotEdits, TheOutputSectionTakesOnlyWhatItMayHold)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    BOutputConfiguration& outputs = rack_->GetRack()->GetOutputConfiguration();
    ASSERT_TRUE(outputs.partitions[0].IsConfigured());
    ASSERT_FALSE(outputs.partitions[100].IsConfigured());
    struct Case {
        int32_t output, slot, type;
    };
    for (const Case c : {Case{0, 1, BParFX::kDYX}, Case{0, 1, BParFX::kSurroundPanner}, Case{0, 1, BParFX::kSendLevels},
                         Case{0, 1, BParFX::kGainer}, Case{0, 1, BParFX::kNone}, Case{0, -1, BParFX::kLoFi},
                         Case{0, 4, BParFX::kLoFi}, Case{-1, 0, BParFX::kLoFi}, Case{128, 0, BParFX::kLoFi},
                         Case{100, 0, BParFX::kLoFi}}) {
        InsertOutputEffect(Engine(), c.output, c.slot, c.type, 0);
        for (const BOutputConfiguration::OutputPartition& p : outputs.partitions)
            for (const BParFX& block : p.effects)
                ASSERT_EQ(block.effectType, BParFX::kNone) << c.output << " " << c.slot << " " << c.type;
        RemoveOutputEffect(Engine(), c.output, c.slot);
    }
    InsertOutputEffect(Engine(), 0, 3, BParFX::kFilter, 40);
    EXPECT_EQ(outputs.partitions[0].effects[3].effectType, BParFX::kFilter);
    EXPECT_EQ(outputs.partitions[0].effects[3].filter.filterType, 40);
    EXPECT_TRUE(outputs.partitions[0].mainSlots[3].IsLive());
    RemoveOutputEffect(Engine(), 0, 3);
    EXPECT_EQ(outputs.partitions[0].effects[3].effectType, BParFX::kNone);
    EXPECT_FALSE(outputs.partitions[0].mainSlots[3].IsLive());
}

// A controller on the filter's cutoff goes with the filter; one on a
// source-mode parameter and one on another slot's effect stay.
TEST_F(EffectSlotEdits, ARemovedEffectTakesItsControllerAssignmentsAlong)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    Put(Group(), 2, BParFX::kFilter);
    Put(Group(), 3, BParFX::kFilter);
    ModulateCutoff(Group(), 2);
    Group().RebuildModulation(true, false, false, true);
    ASSERT_NO_FATAL_FAILURE(Assign(Group(), 25, 2, 21));
    ASSERT_NO_FATAL_FAILURE(Assign(Group(), 2, -1, 22));
    ASSERT_NO_FATAL_FAILURE(Assign(Group(), 25, 3, 23));
    NoteOn(0);
    Render(1000, 100);
    EXPECT_EQ(Engine().RemoveGroupEffect(0, 0, 2, true), 1);
    Render(1000, 100);
    ASSERT_EQ(Group().automation.GetCount(), 2);
    EXPECT_EQ(Group().automation[0].number, 22);
    EXPECT_EQ(Group().automation[1].number, 23);
    EXPECT_EQ(Group().internalModulators.Get(0), nullptr); // its only target went

    // The same at the instrument level: the insert chain's filter takes its
    // controller along; the master volume's stays.
    BParFX* filter = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(filter, nullptr);
    filter->effectType = BParFX::kFilter;
    filter->filter.filterType = kLegacyLowPass;
    program_->RecreateEffectInChain(false, false, true, -1, true);
    BHeapArray<BAutomationObject>& records = program_->GetAutomation();
    ASSERT_EQ(records.SetCount(2), 0);
    const int32_t ids[] = {25, 411};
    for (int32_t r = 0; r < 2; ++r) {
        records[r].kind = BAutomationObject::kKindMidiController;
        records[r].number = uint16_t(30 + r);
        records[r].parameterId = ids[r];
        records[r].slot = 0;
        records[r].genericIndex = effect_chain_code::kInsert;
    }
    RemoveInstrumentEffect(Engine(), 0, 0);
    ASSERT_EQ(records.GetCount(), 1);
    EXPECT_EQ(records[0].number, 31);
}

TEST_F(EffectSlotEdits, TheSampleOfAnEffectIsSetAndSteppedThroughItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "effect_slot_edits_irs";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(folder / name, sample_signals::MakeSignal(64), 44100));
    std::ofstream(folder / "notes.txt") << "not a sample";

    const BPath first = BPath::FromFileSystemPath(folder / "a.wav");
    EXPECT_EQ(SetEffectSamplePath(Engine(), 0, first, 0, effect_chain_code::kInsert), -1);
    EXPECT_EQ(program_->GetMainBus().effects.Get(0), nullptr);
    EXPECT_EQ(SetEffectSamplePath(Engine(), 0, first, 9, effect_chain_code::kInsert), -1);

    BParFX* irc = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(irc, nullptr);
    irc->effectType = BParFX::kIRC;
    program_->RecreateEffectInChain(false, false, true, -1, true);
    ASSERT_EQ(SetEffectSamplePath(Engine(), 0, BPath::FromFileSystemPath(folder / "c.wav"), 0,
                                  effect_chain_code::kInsert),
              0);
    auto current = [&] { return irc->irc.impulseResponse.ToFileSystemPath().filename().string(); };
    EXPECT_EQ(current(), "c.wav");
    StepEffectSample(Engine(), 0, true, 0, effect_chain_code::kInsert);
    EXPECT_EQ(current(), "a.wav");
    StepEffectSample(Engine(), 0, false, 0, effect_chain_code::kInsert);
    EXPECT_EQ(current(), "c.wav");
    StepEffectSample(Engine(), 0, false, 0, effect_chain_code::kInsert);
    EXPECT_EQ(current(), "b.wav");

    // Index 8192 + n names output n's slots; its effect is made anew.
    constexpr int32_t kFirstOutput = BBank::kProgramIndexCount;
    EXPECT_EQ(SetEffectSamplePath(Engine(), kFirstOutput, first, 0, 0), -1);
    EXPECT_EQ(SetEffectSamplePath(Engine(), kFirstOutput + 128, first, 0, 0), -1);
    BParFX& atOutput = rack_->GetRack()->GetOutputConfiguration().partitions[0].effects[2];
    atOutput.SetDefaults();
    atOutput.effectType = BParFX::kIRC;
    EXPECT_EQ(SetEffectSamplePath(Engine(), kFirstOutput, first, 4, 0), -1);
    EXPECT_EQ(SetEffectSamplePath(Engine(), kFirstOutput, first, 2, 0), 0);
    EXPECT_EQ(atOutput.irc.impulseResponse.ToFileSystemPath().filename().string(), "a.wav");
    StepEffectSample(Engine(), kFirstOutput, false, 2, 0);
    EXPECT_EQ(atOutput.irc.impulseResponse.ToFileSystemPath().filename().string(), "c.wav");
    std::filesystem::remove_all(folder);
}

// The convolution's picture is its built response per column; an envelope
// written back rebuilds it (-6 dB everywhere halves the ramp); the status tells
// none, loaded and a file that fails; another effect or slot gives nothing.
TEST_F(EffectSlotEdits, TheImpulsesPictureStatusAndEnvelopeFollowItsBuilds)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "effect_slot_edits_shape";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    sample_signals::Signal ramp(1, std::vector<float>(4410));
    for (size_t i = 0; i < ramp[0].size(); ++i) ramp[0][i] = 0.5f * float(i) / float(ramp[0].size());
    ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(folder / "ramp.wav", ramp, 44100));
    std::ofstream(folder / "broken.wav") << "RIFF, but no wave";
    constexpr int32_t kInsert = effect_chain_code::kInsert;

    float columns[2 * 100];
    EXPECT_EQ(GetImpulseWaveform(Engine(), 0, columns, 100, 0, kInsert), -1) << "no effect";
    EXPECT_EQ(GetImpulseStatus(Engine(), 0, 0, kInsert), ImpulseStatus::kNone);
    BParFX* irc = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(irc, nullptr);
    irc->effectType = BParFX::kIRC;
    irc->irc.option652 = false;
    irc->irc.option653 = true;
    program_->RecreateEffectInChain(false, false, true, -1, true);
    EXPECT_EQ(GetImpulseStatus(Engine(), 0, 0, kInsert), ImpulseStatus::kNone) << "no impulse chosen";

    ASSERT_EQ(SetEffectSamplePath(Engine(), 0, BPath::FromFileSystemPath(folder / "ramp.wav"), 0, kInsert), 0);
    EXPECT_EQ(GetImpulseStatus(Engine(), 0, 0, kInsert), ImpulseStatus::kLoaded);
    const int64_t length = GetImpulseWaveform(Engine(), 0, columns, 100, 0, kInsert);
    ASSERT_GT(length, 0);
    EXPECT_EQ(GetImpulseWaveform(Engine(), 0, nullptr, 0, 0, kInsert), length) << "the length alone";
    for (int32_t c = 0; c < 100; ++c) EXPECT_LE(columns[2 * c], columns[2 * c + 1]) << c;
    const float* peak = std::max_element(std::begin(columns), std::end(columns));
    const float first = *peak;
    EXPECT_GT(first, 0.0f);
    // More columns than frames: each column still shows a frame.
    std::vector<float> wide(2 * size_t(length) * 3);
    EXPECT_EQ(GetImpulseWaveform(Engine(), 0, wide.data(), int32_t(length) * 3, 0, kInsert), length);
    EXPECT_NEAR(*std::max_element(wide.begin(), wide.end()), first, 1e-6f);

    float positions[kImpulseEnvelopePoints];
    float levels[kImpulseEnvelopePoints];
    for (int32_t i = 0; i < kImpulseEnvelopePoints; ++i) {
        positions[i] = float(i) / float(kImpulseEnvelopePoints - 1);
        levels[i] = -6.0206f;
    }
    EXPECT_EQ(SetImpulseEnvelope(Engine(), 0, 1, kInsert, positions, levels), -1) << "an empty slot";
    ASSERT_EQ(SetImpulseEnvelope(Engine(), 0, 0, kInsert, positions, levels), 0);
    EXPECT_FLOAT_EQ(irc->irc.envelopeLevels[3], -6.0206f);
    ASSERT_EQ(GetImpulseWaveform(Engine(), 0, columns, 100, 0, kInsert), length);
    EXPECT_NEAR(*std::max_element(std::begin(columns), std::end(columns)), 0.25f, 0.005f) << "the ramp's end, halved";

    ASSERT_EQ(SetEffectSamplePath(Engine(), 0, BPath::FromFileSystemPath(folder / "broken.wav"), 0, kInsert), 0);
    EXPECT_EQ(GetImpulseStatus(Engine(), 0, 0, kInsert), ImpulseStatus::kFailed);
    EXPECT_EQ(GetImpulseWaveform(Engine(), 0, columns, 100, 0, kInsert), -1);
    EXPECT_TRUE(std::all_of(std::begin(columns), std::end(columns), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(GetImpulseWaveform(Engine(), 0, columns, 0, 0, kInsert), -1) << "no columns asked";
    std::filesystem::remove_all(folder);
}

TEST_F(EffectSlotEdits, APannerIsAMismatchWhenItsChannelsDifferFromItsOutput)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    BBank& rack = *rack_->GetRack();
    BOutputConfiguration::OutputPartition& output = rack.GetOutputConfiguration().partitions[5];
    output.numChannels = 6;
    rack.GetSlot(0)->outputIndex = 5;
    BParFX* panner = program_->GetMainBus().effects.ResetSlot(1);
    ASSERT_NE(panner, nullptr);
    panner->effectType = BParFX::kSurroundPanner;
    struct Case {
        int32_t speakers;
        bool mismatch;
    };
    for (const Case c : {Case{2, true}, Case{6, false}}) {
        panner->surroundPanner.speakerCount = c.speakers;
        EXPECT_EQ(IsSurroundPannerMismatch(Engine(), 0, -1, -1, 1, effect_chain_code::kInsert), c.mismatch)
            << c.speakers;
    }
    // Another type, an empty slot, a bad slot or group: no panner, no mismatch.
    panner->surroundPanner.speakerCount = 2;
    EXPECT_FALSE(IsSurroundPannerMismatch(Engine(), 0, -1, -1, 0, effect_chain_code::kInsert));
    EXPECT_FALSE(IsSurroundPannerMismatch(Engine(), 0, -1, -1, 8, effect_chain_code::kInsert));
    EXPECT_FALSE(IsSurroundPannerMismatch(Engine(), 0, 3, -1, 1, effect_chain_code::kInsert));
    panner->effectType = BParFX::kInverter;
    EXPECT_FALSE(IsSurroundPannerMismatch(Engine(), 0, -1, -1, 1, effect_chain_code::kInsert));
}

// Two panels on one compressor share its collector, which the render feeds.
TEST_F(EffectSlotEdits, TwoMeterRequestsForOneCompressorShareOneCollector)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    Put(Group(), 1, BParFX::kCompressor);
    Group().RebuildModulation(true, false, false, true);
    BFXDataCollector* first = RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
    BFXDataCollector* again = RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->useCount, 2);
    EXPECT_EQ(program_->fxDataCollectors.size(), 1u);
    int32_t linked = 0;
    for (BFXDataCollector* c = program_->fxCollectorLists[0]; c != nullptr; c = c->link)
        linked += c == first ? 1 : 0;
    EXPECT_EQ(linked, 1);
    EXPECT_NE(dynamic_cast<BFXDataCollLegacyComp*>(first), nullptr);
    // A type without meter data and an empty slot get none.
    Put(Group(), 2, BParFX::kLoFi);
    EXPECT_EQ(RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 2), nullptr);
    EXPECT_EQ(RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 5), nullptr);
    EXPECT_EQ(RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, -1), nullptr);
    NoteOn(0);
    Render(2000, 441);
}

// Panels ask for and let go of a limiter's meter while the host renders on
// its own thread, which feeds the collectors in use: the use count only
// changes under the slot's guard, and a meter let go after its slot took
// another effect is still found by the kind it was asked for.
TEST_F(EffectSlotEdits, MeterRequestsAndReleasesWhileAnotherThreadRendersNeverRace)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    Put(Group(), 1, BParFX::kLimiter);
    Group().RebuildModulation(true, false, false, true);
    NoteOn(0);
    engine_test::RenderingThread audio(*host_, 33);
    BFXDataCollector* meter = nullptr;
    for (int32_t round = 0; round < 20; ++round) {
        meter = RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
        ASSERT_NE(meter, nullptr);
        audio.WaitForBlocks(1);
        (void)GetDynamicsReduction(Engine(), 0, 0, effect_chain_code::kInsert, 1);
        ReleaseEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
    }
    EXPECT_EQ(meter->useCount, 0);
    audio.Stop();
    RequestEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
    Group().insertEffects[1]->effectType = BParFX::kCompressor;
    ReleaseEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1);
    EXPECT_EQ(meter->useCount, 1) << "the slot's compressor has no such meter";
    ReleaseEffectMeterData(Engine(), 0, 0, effect_chain_code::kInsert, 1, BParFX::kLimiter);
    EXPECT_EQ(meter->useCount, 0);
}

// The output section's meters: the engine's one collector of each kind goes
// to the slot a panel shows, the output stage feeds it from then on.
TEST_F(EffectSlotEdits, AnOutputEffectsMeterRequestMovesTheEnginesCollectorOfItsKindThere)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    InsertOutputEffect(Engine(), 0, 1, BParFX::kLimiter, 0);
    InsertOutputEffect(Engine(), 0, 2, BParFX::kLoFi, 0);
    const int32_t output0 = BBank::kProgramIndexCount;
    BFXDataCollector* first = RequestEffectMeterData(Engine(), output0, -1, -1, 1);
    BFXDataCollector* again = RequestEffectMeterData(Engine(), output0, -1, -1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->useCount, 2);
    EXPECT_NE(dynamic_cast<BFXDataCollLimiter*>(first), nullptr);
    EXPECT_TRUE(first->HasKey(output0, -1, -1, 1, BParFX::kLimiter));
    BOutputMeterCollectors& collectors = Engine().GetRenderState().outputCollectors;
    int32_t linked = 0;
    for (BFXDataCollector* c = collectors.fxEngineCollectors; c != nullptr; c = c->link)
        linked += c == first ? 1 : 0;
    EXPECT_EQ(linked, 1);
    // No meter for the Lo-Fi, an empty slot or slots outside the four.
    for (const int32_t slot : {2, 3, -1, 4})
        EXPECT_EQ(RequestEffectMeterData(Engine(), output0, -1, -1, slot), nullptr) << slot;
    // Another output's limiter takes the one collector over, counted afresh.
    InsertOutputEffect(Engine(), 1, 0, BParFX::kLimiter, 0);
    if (rack_->GetRack()->GetOutputConfiguration().partitions[1].IsConfigured()) {
        EXPECT_EQ(RequestEffectMeterData(Engine(), output0 + 1, -1, -1, 0), first);
        EXPECT_TRUE(first->HasKey(output0 + 1, -1, -1, 0, BParFX::kLimiter));
        EXPECT_EQ(first->useCount, 1);
        RequestEffectMeterData(Engine(), output0, -1, -1, 1);
    }
    NoteOn(0);
    Render(2000, 441);
    EXPECT_TRUE(first->HasKey(output0, -1, -1, 1, BParFX::kLimiter));
}

// One point of a target's curve at a time; the curve of the last point, a
// point or target past the end, a modulator out of use and NaN change nothing.
TEST_F(EffectSlotEdits, AModulationCurvePointTakesOneCoordinateAtATime)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    Put(Group(), 2, BParFX::kFilter);
    ASSERT_NO_FATAL_FAILURE(ModulateCutoff(Group(), 2));
    BModAssignment& entry = Group().internalModulators.Get(0)->assignments[0];
    entry.UseCurve();
    auto& curve = *dynamic_cast<BModCurve*>(entry.curve.get());
    ASSERT_EQ(curve.pointCount, 2);
    struct Case {
        int32_t modulator, target, point, coordinate;
        float value;
        float x0, y0, c0, x1, y1, c1;
    };
    // Before: (0, 0, 0) and (1, 1, 0).
    const Case cases[] = {
        {0, 0, 0, 0, 0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {0, 0, 1, 1, 0.5f, 0.25f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f},
        {0, 0, 0, 2, -0.75f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},
        {0, 0, 1, 2, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},          // last point: no segment
        {0, 0, 2, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},          // past the points
        {0, 0, -1, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},
        {0, 0, 0, 3, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},          // no such coordinate
        {0, 1, 0, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},          // past the targets
        {0, -1, 0, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},
        {1, 0, 0, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},          // empty slot
        {48, 0, 0, 0, 0.9f, 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},
        {0, 0, 0, 1, std::nanf(""), 0.25f, 0.0f, -0.75f, 1.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        entry.unstoredByte = 0;
        SetModulationCurvePoint(Engine(), 0, 0, c.modulator, c.target, c.point, c.coordinate, c.value);
        const float got[] = {curve.points[0].x, curve.points[0].y, curve.points[0].c,
                             curve.points[1].x, curve.points[1].y, curve.points[1].c};
        const float want[] = {c.x0, c.y0, c.c0, c.x1, c.y1, c.c1};
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], want[i]) << c.modulator << " " << c.target << " " << c.point << " " << c.coordinate
                                       << " value " << i;
        const bool changed = &c < &cases[3];
        EXPECT_EQ(entry.unstoredByte, changed ? 1 : 0) << c.point << " " << c.coordinate;
    }
    SetModulationCurvePoint(Engine(), 0, 5, 0, 0, 0, 0, 0.5f); // no group 5
    SetModulationCurvePoint(Engine(), 3, 0, 0, 0, 0, 0, 0.5f); // no instrument
    EXPECT_EQ(curve.points[0].x, 0.25f);
    // An out-of-use modulator (no target) is not edited.
    Group().internalModulators.Get(0)->assignments[0].targetKind = 0;
    SetModulationCurvePoint(Engine(), 0, 0, 0, 0, 0, 0, 0.5f);
    EXPECT_EQ(curve.points[0].x, 0.25f);
}

// A point goes in before the first point right of it; never after the last,
// into a full curve or into a target that plays its table.
TEST_F(EffectSlotEdits, AModulationCurvePointIsInsertedInOrderAndNeverPastTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    Put(Group(), 2, BParFX::kFilter);
    ASSERT_NO_FATAL_FAILURE(ModulateCutoff(Group(), 2));
    BModAssignment& entry = Group().internalModulators.Get(0)->assignments[0];
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.5f, 0.2f), -1) << "no curve yet";
    entry.UseCurve();
    auto& curve = *dynamic_cast<BModCurve*>(entry.curve.get());
    entry.unstoredByte = 0;
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.5f, 0.2f), 1);
    EXPECT_EQ(entry.unstoredByte, 1);
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.25f, 0.9f), 1);
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.5f, 0.4f), 3) << "after the equal x";
    std::vector<std::pair<float, float>> points;
    for (int32_t i = 0; i < curve.pointCount; ++i)
        points.emplace_back(curve.points[i].x, curve.points[i].y);
    EXPECT_EQ(points, (std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.25f, 0.9f}, {0.5f, 0.2f}, {0.5f, 0.4f},
                                                             {1.0f, 1.0f}}));
    struct Refused {
        const char* what;
        int32_t group, modulator, target;
        float x;
    } refused[] = {
        {"right of the last point", 0, 0, 0, 1.5f}, {"at the last point", 0, 0, 0, 1.0f},
        {"NaN", 0, 0, 0, std::nanf("")},           {"no such target", 0, 0, 1, 0.5f},
        {"a negative target", 0, 0, -1, 0.5f},     {"an empty slot", 0, 3, 0, 0.5f},
        {"slot 48", 0, 48, 0, 0.5f},               {"no such group", 4, 0, 0, 0.5f},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, r.group, r.modulator, r.target, r.x, 0.5f), -1) << r.what;
        EXPECT_EQ(curve.pointCount, 5) << r.what;
    }
    entry.UseTable();
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.1f, 0.5f), -1) << "the target plays its table";
    EXPECT_EQ(curve.pointCount, 5);
    entry.UseCurve();
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 1, 0, 0, 0, 0.1f, 0.5f), -1) << "no instrument";
    while (curve.pointCount < BModCurve::kMaxPoints)
        ASSERT_GE(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.75f, 0.5f), 0);
    EXPECT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.75f, 0.5f), -1) << "32 points";
    EXPECT_EQ(curve.points[BModCurve::kMaxPoints - 1].x, 1.0f);
}

// An inner point comes out, the ends never; each curve edit reaches the same
// target of the other edited groups that play a curve, never an unselected one.
TEST_F(EffectSlotEdits, ACurvePointIsRemovedBetweenTheEndsAndEditsReachTheOtherEditedGroups)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(3));
    auto curveOf = [&](int32_t g) -> BModCurve& {
        BModAssignment& entry = program_->GetGroup(g)->internalModulators.Get(0)->assignments[0];
        entry.UseCurve();
        return *dynamic_cast<BModCurve*>(entry.curve.get());
    };
    for (int32_t g = 0; g < 3; ++g) {
        Put(*program_->GetGroup(g), 2, BParFX::kFilter);
        ASSERT_NO_FATAL_FAILURE(ModulateCutoff(*program_->GetGroup(g), 2));
        curveOf(g);
    }
    program_->GetGroup(2)->selectedForEdit = 0;
    ASSERT_EQ(InsertModulationCurvePoint(Engine(), 0, 0, 0, 0, 0.5f, 0.25f), 1);
    EXPECT_EQ(curveOf(1).pointCount, 3) << "the other edited group takes the new point";
    EXPECT_EQ(curveOf(1).points[1].y, 0.25f);
    EXPECT_EQ(curveOf(2).pointCount, 2) << "an unselected group keeps its curve";
    SetModulationCurvePoint(Engine(), 0, 0, 0, 0, 1, 2, 0.5f);
    EXPECT_EQ(curveOf(1).points[1].c, 0.5f);
    for (const int32_t end : {0, 2, 3, -1})
        EXPECT_FALSE(RemoveModulationCurvePoint(Engine(), 0, 0, 0, 0, end)) << end;
    EXPECT_EQ(curveOf(0).pointCount, 3);
    EXPECT_TRUE(RemoveModulationCurvePoint(Engine(), 0, 0, 0, 0, 1));
    EXPECT_EQ(curveOf(0).pointCount, 2);
    EXPECT_EQ(curveOf(0).points[1].x, 1.0f);
    EXPECT_EQ(curveOf(1).pointCount, 2);
    EXPECT_EQ(curveOf(2).pointCount, 2);
    EXPECT_EQ(FindModulationCurve(Engine(), 0, 0, 0, 0), &curveOf(0));
    program_->GetGroup(0)->internalModulators.Get(0)->assignments[0].UseTable();
    EXPECT_EQ(FindModulationCurve(Engine(), 0, 0, 0, 0), nullptr) << "the target plays its table";
    SetModulationCurvePoint(Engine(), 0, 0, 0, 0, 0, 1, 0.75f);
    EXPECT_EQ(static_cast<const BModCurve&>(*program_->GetGroup(0)->internalModulators.Get(0)->assignments[0].curve)
                  .points[0].y,
              0.0f)
        << "nor is its curve edited";
}

// A modulation renamed by its id in every edited group, never in another.
TEST_F(EffectSlotEdits, AModulatorAndItsTargetAreRenamedInEveryEditedGroup)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(3));
    for (int32_t g = 0; g < 3; ++g) {
        BGroup& group = *program_->GetGroup(g);
        Put(group, 2, BParFX::kFilter);
        ASSERT_NO_FATAL_FAILURE(ModulateCutoff(group, 2));
        group.internalModulators.Get(0)->modulationId = 7;
        group.internalModulators.Get(0)->name = "LFO";
        group.internalModulators.Get(0)->assignmentNames[0] = "cutoff";
    }
    program_->GetGroup(2)->selectedForEdit = 0;
    NoteOn(0);
    Render(500, 33);
    const std::string longName(200, 'n'); // past any in-place string
    RenameModulator(Engine(), 0, 0, 7, -1, longName);
    RenameModulator(Engine(), 0, 0, 7, 0, "Wobble cutoff");
    RenameModulator(Engine(), 0, 0, 7, 1, "past the targets");
    RenameModulator(Engine(), 0, 0, 8, -1, "no such id");
    RenameModulator(Engine(), 0, 1, 7, -1, "the external side has none");
    RenameModulator(Engine(), 0, 2, 7, -1, "no such side");
    Render(500, 33);
    for (int32_t g = 0; g < 3; ++g) {
        const BParInternalMod& lfo = *program_->GetGroup(g)->internalModulators.Get(0);
        const bool edited = g < 2;
        EXPECT_EQ(lfo.name, edited ? longName : "LFO") << g;
        EXPECT_EQ(lfo.assignmentNames[0], edited ? "Wobble cutoff" : "cutoff") << g;
        EXPECT_EQ(lfo.assignmentNames[1], BParModBase::kNoneName) << g;
    }
}

// The host renders on a thread of its own while the editing thread puts
// effects in, drags them and takes them out: the audio thread only ever meets
// whole chains (the sanitizers watch the frees and the shared state).
TEST_F(EffectSlotEdits, EditsWhileAnotherThreadRendersNeverReachAFreedBlock)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(2));
    NoteOn(0);
    NoteOn(3, 64);
    engine_test::RenderingThread audio(*host_, 33);
    for (int32_t round = 0; round < 6; ++round) {
        InsertGroupEffect(Engine(), 0, 0, BParFX::kLoFi, 0, -1);
        InsertGroupEffect(Engine(), 0, 1, BParFX::kFilter, kLegacyLowPass, -1);
        InsertInstrumentEffect(Engine(), 0, 0, BParFX::kDistortion, 0);
        InsertInstrumentEffect(Engine(), 0, 1, BParFX::kInverter, 0);
        InsertSendEffect(Engine(), 0, 0, BParFX::kChorus);
        InsertBusEffect(Engine(), 0, 0, BParFX::kLoFi, 0, 2);
        audio.WaitForBlocks(2);
        MoveGroupEffect(Engine(), 0, 0, 0, 2);
        MoveInstrumentEffect(Engine(), 0, effect_chain_code::kInsert, 1, 0);
        audio.WaitForBlocks(2);
        Engine().RemoveGroupEffect(0, 0, 1, false);
        Engine().RemoveGroupEffect(0, 0, 0, false);
        RemoveInstrumentEffect(Engine(), 0, 0);
        RemoveInstrumentEffect(Engine(), 0, 1);
        RemoveSendEffect(Engine(), 0, 0);
        RemoveBusEffect(Engine(), 0, 0, 2);
        audio.WaitForBlocks(2);
    }
    audio.Stop();
    for (int32_t g = 0; g < 2; ++g)
        EXPECT_EQ(Types(program_->GetGroup(g)->insertEffects), Chain({})) << g;
    EXPECT_EQ(Types(program_->GetMainBus().effects), Chain({}));
}

// A surround panner put into a group's slot changes how its note sounds;
// taken out again, the note sounds as before it was put in, at every buffer
// length.
TEST_F(EffectSlotEdits, AGroupPannerPutInAndTakenOutLeavesTheNoteAsItWas)
{
    for (const int32_t buffer : {17, 441, 100}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << buffer);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        const std::vector<Event> note = {{0, 0x90, 60, 100}, {3000, 0x80, 60, 0}};
        const Signal dry = Play(note, 4410, buffer);
        ASSERT_EQ(InsertGroupEffect(Engine(), 0, 0, BParFX::kSurroundPanner, 0, 0), 1);
        ASSERT_NE(dynamic_cast<BEffectSurroundPanner*>(program_->GetGroup(0)->effectInstances[0].object), nullptr);
        const Signal panned = Play(note, 4410, buffer);
        RemoveGroupEffect(Engine(), 0, 0, 0);
        EXPECT_EQ(program_->GetGroup(0)->effectInstances[0].object, nullptr);
        const Signal after = Play(note, 4410, buffer);
        double moved = 0.0, worst = 0.0, peak = 1e-12;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 4410; ++i) {
                peak = std::max(peak, std::fabs(double(dry[ch][i])));
                moved = std::max(moved, std::fabs(double(panned[ch][i]) - dry[ch][i]));
                worst = std::max(worst, std::fabs(double(after[ch][i]) - dry[ch][i]));
            }
        ASSERT_GT(peak, 0.05);
        EXPECT_GT(moved / peak, 0.1);
        EXPECT_LT(worst / peak, 1e-5);
    }
}

// Bus solo and the bus selection change while the host renders on a thread
// of its own; once the edits settle, a group whose bus another bus is soloed
// over is silent from its next note on, and heard when its bus is selected.
TEST_F(EffectSlotEdits, BusSoloAndSelectionWhileAnotherThreadRendersTakeTheSoloedBus)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack(1));
    Group().output = 1024 + 2;
    program_->UpdateBusUseMask();
    NoteOn(0);
    {
        engine_test::RenderingThread audio(*host_, 33);
        for (int32_t round = 0; round < 24; ++round) {
            Engine().BusSection().SelectBus(0, round % 5);
            Engine().BusSection().SetBusSolo(0, round % 3 != 0);
            audio.WaitForBlocks(2);
        }
    }
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(20000, 441);

    const auto note = [&](uint32_t length) {
        NoteOn(0);
        const std::vector<float> left = RenderLeft(8820, length);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(20000, length);
        return sample_signals::RmsDb(left, 0, left.size());
    };
    Engine().BusSection().SetBusSolo(0, true);
    Engine().BusSection().SelectBus(0, 2);
    const double heard = note(17);
    EXPECT_GT(heard, -40.0);
    Engine().BusSection().SelectBus(0, 9);
    EXPECT_EQ(program_->soloedBus.load(), 9);
    EXPECT_LT(note(100), heard - 80.0) << "bus 10 soloed: silent from the note's start";
    Engine().BusSection().SetBusSolo(0, false);
    EXPECT_EQ(program_->soloedBus.load(), -1);
    EXPECT_NEAR(note(33), heard, 0.1);
}

} // namespace effect_slot_edits_test
