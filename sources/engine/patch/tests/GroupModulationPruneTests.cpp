// Pruning of modulation targets that no longer fit their module, and the
// conversion of cross-sync modulators, on plain groups.

#include "engine/patch/BGroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace modulation_prune_test {

// Fills entry a and raises assignmentCount just far enough to cover it. Skipping an index
// therefore leaves a free entry inside the counted range: aiming only entry 2 gives a count of 3
// with 0 and 1 free. The intensity depends on the index, 0.25 for entry 0 and 0.75 for entry 2, so
// an entry can still be recognised after it has moved. The caller keeps a below kMaxAssignments.
void Aim(BParModBase& block, int32_t a, int32_t id, uint8_t slot, const char* name)
{
    block.assignments[a].targetKind = id;
    block.assignments[a].qualifier = slot;
    block.assignments[a].intensity = 0.25f * float(a + 1);
    block.assignmentNames[a] = name;
    block.assignmentCount = std::max(block.assignmentCount, a + 1);
}

// Returns a reference to the block inside the group, not a copy, so later writes reach the group
// and tests can compare its address with Get(slot). The slot is reset first, which means targets
// have to be aimed after this call.
BParInternalMod& Modulator(BGroup& group, int32_t slot, int32_t kind)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(slot);
    EXPECT_NE(block, nullptr);
    block->modulatorKind = kind;
    return *block;
}

// The filter kind is written for other effect types too, where callers leave it at 0.
BParFX& Effect(BGroup& group, int32_t slot, int32_t type, int32_t filterKind = 0)
{
    BParFX* block = group.insertEffects.ResetSlot(slot);
    EXPECT_NE(block, nullptr);
    block->effectType = type;
    block->filter.filterType = filterKind;
    return *block;
}

// Reads just the first assignmentCount names, so an entry dropped from the count no longer shows
// even if its text is still in the array.
std::vector<std::string> NamesOf(const BParModBase& block)
{
    return std::vector<std::string>(block.assignmentNames, block.assignmentNames + block.assignmentCount);
}

using M = BParInternalMod;
using FX = BParFX;

// What the target addresses: internal slot 3 or insert slot 2, set up by `make`.
struct PruneCase {
    // The id and slot become targetKind and qualifier of the entry under test, and kept tells
    // whether that entry must survive pruning.
    const char* what;
    int32_t id;
    uint8_t slot;
    std::function<void(BGroup&)> make;
    bool kept;
};

// The pitch entry is needed for the rows that expect a target to be kept: a modulator without any
// target does not count as a destination, as the row "a modulator without targets" shows.
void Lfo(BGroup& g, int32_t waveform)
{
    BParInternalMod& m = Modulator(g, 3, M::kLFO);
    m.lfo.waveform = waveform;
    Aim(m, 0, 12, 255, "pitch");
}

// The type decides which envelope ids fit, so id 176 stays on kAHDSR and goes on kDBD. The pitch
// entry serves the same purpose as in Lfo.
void Envelope(BGroup& g, int32_t type)
{
    BParInternalMod& m = Modulator(g, 3, M::kEnvelope);
    m.env.envelopeType = type;
    Aim(m, 0, 12, 255, "pitch");
}

// Takes nothing but the group, so the table can name it directly where the other helpers need a
// lambda.
void Step(BGroup& g)
{
    Aim(Modulator(g, 3, M::kStepModulator), 0, 12, 255, "pitch");
}

TEST(GroupModulationPrune, KeepsATargetOnlyWhereItsModuleHasTheParameter)
{
    // Many rows come in pairs on either side of a limit. Id 45 fits filter kind 19 but not 20,
    // cutoff fits 83 but not 84, and the third band needs kind 88, not 87. Id 127 fits the sends
    // and 128 does not. The slot rows set up a valid module elsewhere, so 20 and 9 must be refused
    // and not wrapped or clamped onto it. Id 300 belongs to no module, so even slot 200 does not
    // get it dropped.
    const PruneCase cases[] = {
        {"pulse width of a triangle LFO", 23, 3, [](BGroup& g) { Lfo(g, 2); }, false},
        {"pulse width of a multi LFO", 23, 3, [](BGroup& g) { Lfo(g, 5); }, true},
        {"pulse width of a rectangle LFO", 23, 3, [](BGroup& g) { Lfo(g, 1); }, true},
        {"intensity of any modulator", 21, 3, [](BGroup& g) { Envelope(g, BParEnv::kDBD); }, true},
        {"speed of a step modulator", 22, 3, Step, true},
        {"speed of an envelope", 22, 3, [](BGroup& g) { Envelope(g, BParEnv::kAHDSR); }, false},
        {"a step of a step modulator", 162, 3, Step, true},
        {"a step of an LFO", 131, 3, [](BGroup& g) { Lfo(g, 0); }, false},
        {"AHDSR attack", 176, 3, [](BGroup& g) { Envelope(g, BParEnv::kAHDSR); }, true},
        {"AHDSR parameter on a DBD", 176, 3, [](BGroup& g) { Envelope(g, BParEnv::kDBD); }, false},
        {"DBD parameter", 182, 3, [](BGroup& g) { Envelope(g, BParEnv::kDBD); }, true},
        {"multi-stage parameter", 190, 3, [](BGroup& g) { Envelope(g, BParEnv::kZQ3); }, true},
        {"a gap of the multi-stage ids", 194, 3, [](BGroup& g) { Envelope(g, BParEnv::kZQ3); }, false},
        {"id 170", 170, 3, [](BGroup& g) { Lfo(g, 0); }, false},
        {"a modulator that is not there", 21, 3, [](BGroup&) {}, false},
        {"a modulator without targets", 21, 3, [](BGroup& g) { Modulator(g, 3, M::kLFO); }, false},
        {"a modulator slot above 15", 21, 20, [](BGroup& g) { Lfo(g, 0); }, false},
        {"3x2 filter parameter on filter kind 20", 45, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 20); }, false},
        {"3x2 filter parameter on filter kind 19", 45, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 19); }, true},
        {"cutoff on filter kind 83", 27, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 83); }, true},
        {"cutoff on filter kind 84", 27, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 84); }, false},
        {"third band on a 3-band EQ", 40, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 88); }, true},
        {"third band on a 2-band EQ", 40, 2, [](BGroup& g) { Effect(g, 2, FX::kFilter, 87); }, false},
        {"a send level", 127, 2, [](BGroup& g) { Effect(g, 2, FX::kSendLevels); }, true},
        {"id 128 on the sends", 128, 2, [](BGroup& g) { Effect(g, 2, FX::kSendLevels); }, false},
        {"distortion drive", 58, 2, [](BGroup& g) { Effect(g, 2, FX::kDistortion); }, true},
        {"distortion drive on a Lo-Fi", 58, 2, [](BGroup& g) { Effect(g, 2, FX::kLoFi); }, false},
        {"an empty effect slot", 58, 2, [](BGroup&) {}, false},
        {"an effect slot above 7", 58, 9, [](BGroup& g) { Effect(g, 2, FX::kDistortion); }, false},
        {"a target of no module", 300, 200, [](BGroup&) {}, true},
    };
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.what);
        BGroup group;
        c.make(group);
        // The pruned modulator sits in slot 0, apart from the internal slot 3 and insert slot 2
        // that make fills, so resetting it cannot disturb the module being addressed.
        BParInternalMod& pruned = Modulator(group, 0, M::kLFO);
        Aim(pruned, 0, 0, 3, "free");  // a free entry is never dropped
        Aim(pruned, 1, c.id, c.slot, "target");
        // This entry stands behind the one under test, so it has to move from index 2 to 1
        // whenever that one is dropped.
        Aim(pruned, 2, 12, 255, "pitch");
        pruned.assignments[2].UseCurve();
        // The address is remembered so that the test can tell a shape that moved along with its
        // entry from one that was rebuilt or left behind.
        const BModTransformation* pitchShape = pruned.assignments[2].CurrentShape();

        // The result is the number of dropped entries. The pitch entries set up by make must
        // survive as well, or the count would be higher.
        EXPECT_EQ(group.PruneModulationTargets(), c.kept ? 0 : 1);
        ASSERT_EQ(group.internalModulators.Get(0), &pruned);
        const std::vector<std::string> expected =
            c.kept ? std::vector<std::string>{"free", "target", "pitch"} : std::vector<std::string>{"free", "pitch"};
        EXPECT_EQ(NamesOf(pruned), expected);
        // The pitch entry keeps its values and its shape wherever it moved.
        const BModAssignment& pitch = pruned.assignments[pruned.assignmentCount - 1];
        EXPECT_EQ(pitch.targetKind, 12);
        // Aim gave entry 2 the value 0.25 * 3, which a float holds exactly, so a plain equality
        // check is enough.
        EXPECT_EQ(pitch.intensity, 0.75f);
        EXPECT_EQ(pitch.CurrentShape(), pitchShape);
    }
}

TEST(GroupModulationPrune, AModulatorLeftWithoutTargetsGoesAndTakesTheTargetsAimedAtIt)
{
    BGroup group;
    // 2 modulates only the pulse width of triangle LFO 6; 5 modulates 2's
    // intensity; external source 0 (class 2) only the pulse width too.
    BParInternalMod& triangle = Modulator(group, 6, M::kLFO);
    triangle.lfo.waveform = 2;
    Aim(triangle, 0, 12, 255, "pitch");
    Aim(Modulator(group, 2, M::kLFO), 0, 23, 6, "pw");
    // This modulator has a second target that always fits, so it loses one entry but must stay in
    // its slot.
    BParInternalMod& follower = Modulator(group, 5, M::kLFO);
    Aim(follower, 0, 21, 2, "intensity of 2");
    Aim(follower, 1, 12, 255, "pitch");
    BParExternalMod* source = group.externalModulators.ResetSlot(0);
    ASSERT_NE(source, nullptr);
    // This class counts as in use without a sourceKind, unlike kSource, which also needs a chosen
    // source.
    source->sourceClass = BParExternalMod::kOtherClass;
    Aim(*source, 0, 23, 6, "pw");

    // The three are the two pulse width entries and the intensity entry of modulator 5. That last
    // one fitted at first and fails only because modulator 2 has gone, so a removal has to be
    // followed up in the modulators that aimed at it.
    EXPECT_EQ(group.PruneModulationTargets(), 3);
    EXPECT_EQ(group.internalModulators.Get(2), nullptr);
    EXPECT_EQ(group.externalModulators.Get(0), nullptr);
    ASSERT_NE(group.internalModulators.Get(5), nullptr);
    EXPECT_EQ(NamesOf(*group.internalModulators.Get(5)), std::vector<std::string>{"pitch"});
    // Being aimed at by dropped entries does not affect the triangle LFO's own target.
    EXPECT_EQ(NamesOf(triangle), std::vector<std::string>{"pitch"});
}

TEST(GroupModulationPrune, SkipsModulatorsThatAreNotInUse)
{
    BGroup group;
    // Without a kind, or an external source without a chosen source, the
    // block is left as it is even where its targets would not fit.
    Aim(Modulator(group, 0, M::kNone), 0, 23, 9, "pw");
    BParExternalMod* source = group.externalModulators.ResetSlot(4);
    ASSERT_NE(source, nullptr);
    source->sourceClass = BParExternalMod::kSource;
    source->sourceKind = BParExternalMod::kNoSource;
    Aim(*source, 0, 23, 9, "pw");

    // Slot 9 is empty, so the same entries on modulators in use would be dropped. The zero
    // therefore comes from the missing kind and the missing source.
    EXPECT_EQ(group.PruneModulationTargets(), 0);
    EXPECT_EQ(NamesOf(*group.internalModulators.Get(0)), std::vector<std::string>{"pw"});
    EXPECT_EQ(NamesOf(*group.externalModulators.Get(4)), std::vector<std::string>{"pw"});
}

TEST(GroupModulationConvert, ACrossSyncModulatorHandsItsTargetToTheOneItFollows)
{
    BGroup group;
    BParInternalMod& lfo = Modulator(group, 1, M::kLFO);
    Aim(lfo, 0, 12, 255, "pitch");
    Aim(lfo, 1, 13, 255, "volume");
    // The conversion acts on modulators of this kind; sourceIndex names the internal slot that is
    // to receive the target.
    BParInternalMod& xsync = Modulator(group, 4, M::kWithoutBlock);
    xsync.sourceIndex = 1;
    Aim(xsync, 0, 22, 7, "speed of 7");
    // Replaces the 0.25 set by Aim. Had the handover recomputed the value for index 2 the result
    // would be 0.75, so -0.5 proves that it was carried over.
    xsync.assignments[0].intensity = -0.5f;
    xsync.assignments[0].UseTable(); // shapes stay where they were

    EXPECT_TRUE(group.ConvertXSyncModulators());
    EXPECT_EQ(group.internalModulators.Get(4), nullptr);
    // The new entry goes behind the two that were there, which keeps their indexes unchanged.
    EXPECT_EQ(NamesOf(lfo), (std::vector<std::string>{"pitch", "volume", "speed of 7"}));
    EXPECT_EQ(lfo.assignments[2].targetKind, 22);
    EXPECT_EQ(lfo.assignments[2].qualifier, 7);
    EXPECT_EQ(lfo.assignments[2].intensity, -0.5f);
    // Kind, qualifier, intensity and name are handed over, but the table chosen with UseTable is
    // not.
    EXPECT_EQ(lfo.assignments[2].table, nullptr);
    // The first call emptied slot 4, so nothing is left to convert and the result is false.
    EXPECT_FALSE(group.ConvertXSyncModulators());
}

TEST(GroupModulationConvert, WithoutADestinationWithRoomTheCrossSyncModulatorStays)
{
    // Slot 8 is never set up, slot 1 has no free entry and 4 is the cross-sync modulator's own
    // slot. In all five rows the modulator must stay with its target, since removing it without a
    // destination would lose the modulation.
    struct Case {
        const char* what;
        int32_t follows;
    };
    const Case cases[] = {
        {"index above 15", 16}, {"negative index", -1}, {"empty slot", 8}, {"full modulator", 1}, {"itself", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BGroup group;
        BParInternalMod& full = Modulator(group, 1, M::kLFO);
        // Fills the list to its limit, so one more entry would not fit.
        for (int32_t a = 0; a < BParModBase::kMaxAssignments; ++a)
            Aim(full, a, 12, 255, "pitch");
        BParInternalMod& xsync = Modulator(group, 4, M::kWithoutBlock);
        xsync.sourceIndex = c.follows;
        Aim(xsync, 0, 22, 7, "speed of 7");

        EXPECT_FALSE(group.ConvertXSyncModulators());
        ASSERT_EQ(group.internalModulators.Get(4), &xsync);
        EXPECT_EQ(NamesOf(xsync), std::vector<std::string>{"speed of 7"});
        EXPECT_EQ(full.assignmentCount, BParModBase::kMaxAssignments);
    }
}

// After a load a counting modulator with a free entry among its first count
// entries goes; one with all entries used, or one that does not count, stays.
TEST(GroupModulatorUpkeep, ModulatorsWithAFreeEntryGoAfterALoad)
{
    BGroup group;
    BParInternalMod& holed = Modulator(group, 1, M::kLFO);
    Aim(holed, 0, 12, 255, "pitch");
    Aim(holed, 2, 2, 255, "volume"); // entry 1 stays free
    BParInternalMod& full = Modulator(group, 2, M::kLFO);
    Aim(full, 0, 12, 255, "pitch");
    Aim(full, 1, 2, 255, "volume");
    BParInternalMod& none = Modulator(group, 3, M::kNone);
    // Raises the count without filling entries, so both counted entries are free. The block would
    // be dropped if it had a kind.
    none.assignmentCount = 2; // counts nothing: no kind
    BParExternalMod* velocity = group.externalModulators.ResetSlot(4);
    ASSERT_NE(velocity, nullptr);
    velocity->sourceClass = BParExternalMod::kSource;
    velocity->sourceKind = BParExternalMod::kVelocity;
    // Writing entry 1 alone makes the count 2, which puts the free entry at the front instead of
    // in the middle.
    Aim(*velocity, 1, 2, 255, "volume"); // entry 0 free
    BParExternalMod* envelope = group.externalModulators.ResetSlot(5);
    ASSERT_NE(envelope, nullptr);
    envelope->sourceClass = BParExternalMod::kOtherClass;
    Aim(*envelope, 0, 2, 255, "volume");

    // The two are internal slot 1 and external slot 4.
    EXPECT_EQ(group.DropModulatorsWithFreeEntries(), 2);
    EXPECT_EQ(group.internalModulators.Get(1), nullptr);
    EXPECT_NE(group.internalModulators.Get(2), nullptr);
    EXPECT_NE(group.internalModulators.Get(3), nullptr);
    EXPECT_EQ(group.externalModulators.Get(4), nullptr);
    EXPECT_NE(group.externalModulators.Get(5), nullptr);
    // A second pass finds nothing more, so the call can be repeated without harm to the modulators
    // that stayed.
    EXPECT_EQ(group.DropModulatorsWithFreeEntries(), 0);
}

TEST(GroupModulatorUpkeep, TheSendAndBusRangeIsFoundOnCountingModulatorsOnly)
{
    // Both ends of the range belong to it: 103 and 127 are found, 102 and 128 are not. Target 110
    // lies inside but sits on a modulator without a kind, so it is not found.
    struct Case {
        int32_t target;
        bool counting;
        bool found;
    };
    const Case cases[] = {{102, true, false}, {103, true, true}, {127, true, true}, {128, true, false},
                          {110, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << (c.counting ? "" : ", no kind"));
        BGroup group;
        BParInternalMod& m = Modulator(group, 6, c.counting ? M::kLFO : M::kNone);
        Aim(m, 0, 12, 255, "pitch");
        // The send target is the second entry, so a search that looks at the first one alone would
        // miss it.
        Aim(m, 1, c.target, 255, "send");
        EXPECT_EQ(group.ModulatesRange103To127(), c.found);
    }
}

// The routing editor's channel names and the tune in octaves.
TEST(GroupModulatorUpkeep, OutputChannelNamesAndTuneOctaves)
{
    BGroup group;
    struct Name {
        int32_t channels;
        int32_t channel;
        const char* name; // null: none
    };
    const Name names[] = {{1, 0, "C"}, {1, 1, nullptr}, {2, 0, "L"}, {2, 1, "R"}, {2, 2, nullptr}, {4, 0, nullptr}};
    for (const Name& n : names) {
        group.sampleChannelCount = n.channels;
        const char* name = group.GetOutputChannelName(n.channel);
        // A std::string must not be built from a null pointer, so both sides turn null into a
        // marker text before they are compared.
        EXPECT_EQ(name == nullptr ? std::string("(none)") : std::string(name),
                  n.name == nullptr ? std::string("(none)") : std::string(n.name))
            << n.channels << " channels, channel " << n.channel;
    }
    // A surround panner names the speakers of its layout (5.1 cinema: the
    // sixth is the low-frequency one), none past them.
    BParFX& panner = Effect(group, 4, FX::kSurroundPanner);
    panner.surroundPanner.layoutNumber = 16;
    // With two sample channels, index 5 would have no name. The name found there must therefore
    // come from the panner's layout, which takes precedence over the channel count.
    group.sampleChannelCount = 2;
    ASSERT_NE(group.GetOutputChannelName(5), nullptr);
    EXPECT_STREQ(group.GetOutputChannelName(5), "LF");
    EXPECT_EQ(group.GetOutputChannelName(6), nullptr);

    // The octaves are the base 2 logarithm of the ratio, so 8 gives 3 and 0.5 gives -1. A ratio of
    // 0 has no finite logarithm and must give -10.
    const float tunes[][2] = {{1.0f, 0.0f}, {2.0f, 1.0f}, {0.5f, -1.0f}, {8.0f, 3.0f}, {0.0f, -10.0f}};
    for (const auto& t : tunes) {
        group.tune = t[0];
        EXPECT_NEAR(group.GetTuneOctaves(), t[1], 1e-5) << "ratio " << t[0];
    }
}

TEST(GroupModulatorUpkeep, BipolarSourcesAndSlotsInUse)
{
    // The envelope type matters only for kEnvelope, where kDBD is bipolar and kAHDSR and kZQ3 are
    // not; the other rows pass 0.
    struct Internal {
        int32_t kind;
        int32_t envelopeType;
        bool bipolar;
    };
    const Internal internals[] = {{M::kLFO, 0, true},          {M::kStepModulator, 0, true},
                                  {M::kGlide, 0, true},        {M::kEnvelope, BParEnv::kAHDSR, false},
                                  {M::kEnvelope, BParEnv::kZQ3, false}, {M::kEnvelope, BParEnv::kDBD, true},
                                  {M::kEnvelopeFollower, 0, false}, {M::kNone, 0, false}};
    for (const Internal& c : internals) {
        // No group is needed here, because the answer depends on the block's own fields.
        BParInternalMod m;
        m.modulatorKind = c.kind;
        m.env.envelopeType = c.envelopeType;
        EXPECT_EQ(m.IsBipolar(), c.bipolar) << "kind " << c.kind << ", envelope " << c.envelopeType;
    }
    for (int32_t kind = 0; kind <= 13; ++kind)
        EXPECT_EQ(BParExternalMod::IsExternalSourceBipolar(kind), kind == 1 || kind == 7 || kind == 13) << kind;

    BGroup group;
    Aim(Modulator(group, 0, M::kLFO), 0, 12, 255, "pitch");
    Modulator(group, 1, M::kLFO); // no target
    BParExternalMod* noKind = group.externalModulators.ResetSlot(0);
    ASSERT_NE(noKind, nullptr);
    noKind->sourceClass = BParExternalMod::kSource;
    noKind->sourceKind = BParExternalMod::kNoSource;
    Aim(*noKind, 0, 2, 255, "volume");
    BParExternalMod* velocity = group.externalModulators.ResetSlot(1);
    ASSERT_NE(velocity, nullptr);
    velocity->sourceClass = BParExternalMod::kSource;
    velocity->sourceKind = BParExternalMod::kVelocity;
    Aim(*velocity, 0, 2, 255, "volume");
    // Internal and external modulators share one index: 0 is internal slot 0, while 16 and 17 are
    // external slots 0 and 1. Slot 1 has no target and 16 has no chosen source, so both are free,
    // as are the indexes 48 and -1.
    const std::vector<bool> inUse = {group.IsModulatorSlotInUse(0), group.IsModulatorSlotInUse(1),
                                     group.IsModulatorSlotInUse(16), group.IsModulatorSlotInUse(17),
                                     group.IsModulatorSlotInUse(48), group.IsModulatorSlotInUse(-1)};
    EXPECT_EQ(inUse, (std::vector<bool>{true, false, false, true, false, false}));
}

// Modulators that modulate modulators: 0 drives 1, 1 drives 2 and itself,
// 2 drives 1 again (a loop past the origin) and the origin 0.
TEST(GroupModulatorUpkeep, ModulatorChainsCountEachLinkOnceAndEndAtLoops)
{
    BGroup group;
    BParInternalMod& a = Modulator(group, 0, M::kLFO);
    Aim(a, 0, 21, 1, "intensity");
    BParInternalMod& b = Modulator(group, 1, M::kLFO);
    Aim(b, 0, 22, 2, "speed");
    Aim(b, 1, 21, 1, "itself");
    BParInternalMod& c = Modulator(group, 2, M::kLFO);
    Aim(c, 0, 21, 1, "back");
    Aim(c, 1, 22, 0, "origin");
    Aim(c, 2, 12, 255, "pitch");
    // The counts are compared as absolute numbers, so the array has to start at zero.
    uint16_t counters[BGroup::kModulatorSlots] = {};
    group.CountModulatorChains(counters, -1, 0);
    // Modulator 1 is aimed at by 0, by itself and by 2, yet it is counted once. The links back to
    // 1 and to 0 end the walk, and slot 3, which nothing reaches, stays at 0.
    EXPECT_EQ(std::vector<uint16_t>(counters, counters + 4), (std::vector<uint16_t>{1, 1, 1, 0}));
    uint16_t none[BGroup::kModulatorSlots] = {};
    // With 0 passed for both arguments the walk ends at once and no counter changes, whereas -1 in
    // the first place let modulator 0 itself be counted.
    group.CountModulatorChains(none, 0, 0);
    EXPECT_EQ(std::vector<uint16_t>(none, none + 4), (std::vector<uint16_t>{0, 0, 0, 0}));
}

} // namespace modulation_prune_test
