// The rack's slots as instruments come and go: creating at a taken index,
// removing, clearing a bank, solo and mute, the script refresh, the engine
// latency that follows the programs, and a create the pool cannot serve.

#include "engine/core/BEngine.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/units/BEffectBase.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine_test {

// A bus effect of a fixed latency that notes, as it goes, the program it
// was made for.
class OwnerNotingEffect : public BEffectBase {
public:
    // The one latency an effect made here can add. Tests compare both a bus's latency and the
    // engine's maximum with it, so 64 there means this effect was counted, and 0 that nothing was.
    static constexpr int32_t kLatency = 64;
    // Hands the owner to the constructor, since the creator function has no parameter for it. It
    // must be set before the effects are recreated; an effect keeps the value it found when it was
    // made.
    static inline int32_t nextOwner = -1;
    // Static because it is read after the effects themselves are gone. Destructions add up across
    // tests, so it has to be cleared before the step whose order is to be checked.
    static inline std::vector<int32_t> destroyedOwners;

    OwnerNotingEffect() : owner_(nextOwner) {}
    ~OwnerNotingEffect() override { destroyedOwners.push_back(owner_); }
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    int32_t GetLatency() const override { return kLatency; }

private:
    int32_t owner_;
};

namespace rack_lifecycle {

// While the fixture's creator is installed, a block of this type yields an OwnerNotingEffect
// instead of the usual effect.
constexpr int32_t kFixedLatencyType = BParFX::kDelay;

void CreateOwnerNotingEffect(BModuleSlot& slot, const BParFX&)
{
    slot.Create<OwnerNotingEffect>(GetGlobalEnginePool());
}

// Consecutive repeats folded: a slot may hold a main and a second instance.
std::vector<int32_t> Folded(const std::vector<int32_t>& owners)
{
    // Only neighbours are folded: {100, 100, 5, 5} gives {100, 5}, while {5, 7, 5} stays as it is,
    // so programs destroyed in an interleaved order would still show.
    std::vector<int32_t> folded;
    for (int32_t owner : owners)
        if (folded.empty() || folded.back() != owner)
            folded.push_back(owner);
    return folded;
}

} // namespace rack_lifecycle

// Gives each test a rack whose slot 0 holds program_ with one zone, and an effect creator replaced
// for the length of the test. Expectations such as one slot in use and {0} as the bank entries of
// slot 0 rest on this start.
class RackProgramLifecycleTest : public HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        // The creator table outlives the test, so the previous entry is kept for TearDown to put
        // back.
        previousCreator_ = SetEffectCreatorForTesting(rack_lifecycle::kFixedLatencyType,
                                                      &rack_lifecycle::CreateOwnerNotingEffect);
        OwnerNotingEffect::destroyedOwners.clear();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NE(AddZone(sample_signals::MakeSignal(44100)), nullptr);
    }

    void TearDown() override
    {
        // The base fixture goes first, while the test's creator is still installed; after that the
        // previous creator returns for whatever test runs next.
        HostedGroupTest::TearDown();
        SetEffectCreatorForTesting(rack_lifecycle::kFixedLatencyType, previousCreator_);
    }

    BBank& Rack() { return *rack_->GetRack(); }
    BProgramContainer& Slot(int32_t slot) { return *Rack().GetSlot(slot); }

    // Bus 3 of the program with the fixed-latency effect in its first slot.
    void AddLatencyEffect(BProgram& program, int32_t owner)
    {
        // The block is given its type and nextOwner its value before RecreateEffects, which makes
        // the effect from them. A failed ASSERT leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        BParFX* block = program.buses[3].effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = rack_lifecycle::kFixedLatencyType;
        OwnerNotingEffect::nextOwner = owner;
        program.buses[3].RecreateEffects(true, false, false, -1, false);
        ASSERT_EQ(program.buses[3].latency, OwnerNotingEffect::kLatency);
    }

    BEffectCreator previousCreator_ = nullptr;
};

TEST_F(RackProgramLifecycleTest, CreatingAtATakenIndexResetsTheProgramInPlace)
{
    // A marker value: if it were still there after the second create, the program's settings would
    // not have been reset.
    program_->volume = 0.9f;
    NoteOn(0);
    const std::vector<float> before = RenderLeft(4410, 441);
    ASSERT_GT(rendered_output::Peak(before, 2205), 0.1f);

    // The same address comes back, so pointers such as program_ stay valid, but the groups and
    // zones behind them are gone.
    BProgram* again = Rack().CreateProgram(0);
    EXPECT_EQ(again, program_);
    EXPECT_EQ(again->GetProgramIndex(), 0);
    EXPECT_EQ(again->GetGroupCount(), 0);
    EXPECT_EQ(again->GetZoneCount(), 0);
    EXPECT_NE(again->volume, 0.9f);
    EXPECT_EQ(Slot(0).slotKind, BProgramContainer::kKindInstrument);
    EXPECT_EQ(Slot(0).GetBankEntries(), (std::vector<uint16_t>{0}));
    EXPECT_EQ(Rack().programsChanged, 1);
    // The note of the old content is gone with it.
    const std::vector<float> after = RenderLeft(4410, 441);
    // Exactly zero from the first frame: the old voice is ended, not faded out into the next
    // buffers.
    EXPECT_EQ(rendered_output::Peak(after), 0.0f);
    EXPECT_EQ(rendered_output::ActiveVoices(*rack_), 0);
}

TEST_F(RackProgramLifecycleTest, RemovingAProgramFollowsTheKindOfItsSlot)
{
    // `kind` is set on the empty slot before the first create and decides what that create makes
    // of it; `kindAfter` is the kind once `removed` has gone.
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<uint16_t> installed;
        uint16_t removed;
        int32_t kindAfter;
        std::vector<uint16_t> listAfter;
    };
    // Entries keep the order of installation, not of index: {3, 9, 1} without 9 is {3, 1}. An
    // instrument slot becomes empty with its program, while a bank stays a bank even with no
    // program left.
    const Case cases[] = {
        {"only instrument", BProgramContainer::kKindEmpty, {0}, 0, BProgramContainer::kKindEmpty, {}},
        {"only program of a bank", BProgramContainer::kKindBank, {5}, 5, BProgramContainer::kKindBank, {}},
        {"middle of a bank", BProgramContainer::kKindBank, {3, 9, 1}, 9, BProgramContainer::kKindBank, {3, 1}},
        {"first of a bank", BProgramContainer::kKindBank, {3, 9, 1}, 3, BProgramContainer::kKindBank, {9, 1}},
    };
    const int32_t slot = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bank cases leave programs or the bank kind behind. Clearing comes before the kind is
        // set, because clearing a slot in use sets its kind back to empty.
        Rack().ClearSlot(slot);
        Slot(slot).slotKind = c.kind;
        for (uint16_t entry : c.installed)
            ASSERT_NE(Rack().CreateProgram(slot * 128 + entry), nullptr);
        EXPECT_EQ(Slot(slot).GetBankEntries(), c.installed);
        // The first program turns an empty slot into an instrument; a slot already marked as a
        // bank keeps its kind.
        EXPECT_EQ(Slot(slot).slotKind, c.kind == BProgramContainer::kKindEmpty ? BProgramContainer::kKindInstrument
                                                                               : c.kind);
        EXPECT_TRUE(Rack().RemoveProgram(slot * 128 + c.removed));
        EXPECT_EQ(Rack().GetProgram(slot * 128 + c.removed), nullptr);
        EXPECT_EQ(Slot(slot).slotKind, c.kindAfter);
        EXPECT_EQ(Slot(slot).GetBankEntries(), c.listAfter);
        // The entry is free by now, so a second removal finds nothing and says so.
        EXPECT_FALSE(Rack().RemoveProgram(slot * 128 + c.removed));
    }
}

TEST_F(RackProgramLifecycleTest, AnEntryThatCannotTakeTheProgramLeavesItToTheCaller)
{
    BProgramContainer& slot = Slot(0);
    // Taken before the spare program exists, so that the last check covers its whole life.
    const uint64_t before = EngineUsed();
    // Made in the pool without an entry in any slot. Each refused install leaves it with this
    // test, which must destroy it.
    BProgram* spare = BProgram::CreateInPool(GetGlobalEnginePool(), &rack_->GetModelServices(), nullptr);
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(slot.InstallProgram(0, spare));   // taken
    EXPECT_FALSE(slot.InstallProgram(128, spare)); // no such entry
    EXPECT_FALSE(slot.InstallProgram(-1, spare));
    EXPECT_FALSE(slot.InstallProgram(4, nullptr));
    EXPECT_EQ(slot.GetProgram(0), program_);
    EXPECT_EQ(slot.GetBankEntries(), (std::vector<uint16_t>{0}));
    BProgram::DestroyInPool(spare);
    // Back to the exact figure: the refusals neither kept memory nor freed the spare early.
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(RackProgramLifecycleTest, ClearingABankDestroysItsProgramsLastInstalledFirst)
{
    const int32_t slot = 3;
    Slot(slot).slotKind = BProgramContainer::kKindBank;
    // Neither rising nor falling, so the orders can be told apart: last installed first gives
    // {100, 5, 2, 7}, falling index would give {100, 7, 5, 2}.
    for (int32_t entry : {7, 2, 5, 100}) {
        BProgram* program = Rack().CreateProgram(slot * 128 + entry);
        ASSERT_NE(program, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddLatencyEffect(*program, entry));
    }
    ASSERT_EQ(Slot(slot).GetBankEntries(), (std::vector<uint16_t>{7, 2, 5, 100}));
    // Emptied after the effects are built, so that destructions during the set-up do not count as
    // the clearing's.
    OwnerNotingEffect::destroyedOwners.clear();
    Rack().programsChanged = 0;

    Rack().ClearSlot(slot);
    EXPECT_EQ(rack_lifecycle::Folded(OwnerNotingEffect::destroyedOwners), (std::vector<int32_t>{100, 5, 2, 7}));
    EXPECT_EQ(Slot(slot).slotKind, BProgramContainer::kKindEmpty);
    EXPECT_EQ(Slot(slot).GetProgramCount(), 0);
    EXPECT_TRUE(Slot(slot).GetBankEntries().empty());
    EXPECT_EQ(Rack().GetSlotsInUse(), uint64_t(1));
    // Four programs went, yet the value is 1: it does not count programs.
    EXPECT_EQ(Rack().programsChanged, 1);
    // An empty slot is left alone.
    Rack().programsChanged = 0;
    Rack().ClearSlot(slot);
    EXPECT_EQ(Rack().programsChanged, 0);
}

TEST_F(RackProgramLifecycleTest, TheEngineLatencyFollowsTheProgramsThatHoldIt)
{
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
        void (*takeAway)(BBank& rack, int32_t index);
    };
    const Case cases[] = {
        {"removed", [](BBank& rack, int32_t index) { EXPECT_TRUE(rack.RemoveProgram(index)); }},
        {"slot cleared", [](BBank& rack, int32_t index) { rack.ClearSlot(BBank::SlotOfProgram(index)); }},
    };
    // Program 132: slot 1, entry 4.
    const int32_t index = 128 + 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked at the start of every case, so latency left over from the case before would show
        // here.
        ASSERT_EQ(rack_->GetEventStage().GetMaxLatency(), 0);
        BProgram* program = Rack().CreateProgram(index);
        ASSERT_NE(program, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddLatencyEffect(*program, index));
        // No call asks for an update in between: recreating the bus effects has already raised the
        // engine's maximum.
        EXPECT_EQ(rack_->GetEventStage().GetMaxLatency(), OwnerNotingEffect::kLatency);
        c.takeAway(Rack(), index);
        EXPECT_EQ(rack_->GetEventStage().GetMaxLatency(), 0);
        Rack().ClearSlot(1);
    }
}

TEST_F(RackProgramLifecycleTest, ASoloedSlotIsNeverMutedAndSilencesTheOthers)
{
    for (int32_t slot : {1, 2})
        ASSERT_NE(Rack().CreateProgram(slot * 128), nullptr);
    // An empty slot keeps the byte it has.
    Rack().slotFlags[9][BBank::kSlotEffectiveMute] = 1;
    auto effectiveMutes = [this] {
        std::vector<int32_t> mutes;
        // Slots 0, 1 and 2 hold programs and 9 is empty. Its byte was preset to 1, so an update
        // that wrote to empty slots would show as a 0 in last place.
        for (int32_t slot : {0, 1, 2, 9})
            mutes.push_back(Rack().slotFlags[slot][BBank::kSlotEffectiveMute]);
        return mutes;
    };
    rack_->SetSlotSolo(1, true);
    EXPECT_EQ(effectiveMutes(), (std::vector<int32_t>{1, 0, 1, 1}));
    // Solo outranks the slot's own mute, so nothing changes yet. The mute is remembered and takes
    // effect once the solo is lifted, giving {0, 1, 0, 1}.
    rack_->SetSlotMute(1, true);
    EXPECT_EQ(effectiveMutes(), (std::vector<int32_t>{1, 0, 1, 1}));
    rack_->SetSlotSolo(1, false);
    EXPECT_EQ(effectiveMutes(), (std::vector<int32_t>{0, 1, 0, 1}));
    // Solo on an empty slot counts for nothing.
    Rack().slotFlags[9][BBank::kSlotSolo] = 1;
    // The solo flag of slot 9 was written directly, so this call is what makes the mutes be worked
    // out again. Were the empty slot's solo counted, slots 0, 1 and 2 would all turn to 1.
    rack_->SetSlotMute(1, false);
    EXPECT_EQ(effectiveMutes(), (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST_F(RackProgramLifecycleTest, SoloingAnotherSlotSilencesTheInstrumentHeard)
{
    // Slot 1 needs a program for its solo to count; no zone is added to it, so what is heard comes
    // from slot 0.
    ASSERT_NE(Rack().CreateProgram(128), nullptr);
    NoteOn(0);
    EXPECT_GT(rendered_output::Peak(RenderLeft(2205, 441), 441), 0.1f);
    rack_->SetSlotSolo(1, true);
    const std::vector<float> soloed = RenderLeft(4410, 441);
    // Silent once the group's volume has glided down.
    EXPECT_LT(rendered_output::Peak(soloed, 2205), 1e-4f);
    rack_->SetSlotSolo(1, false);
    // A new note, so that the check does not depend on the first one having lasted through the
    // solo.
    NoteOn(0);
    EXPECT_GT(rendered_output::Peak(RenderLeft(4410, 441), 2205), 0.1f);
}

TEST_F(RackProgramLifecycleTest, AnUpdateOfEveryScriptRecompilesOnlyWhenForced)
{
    BParScript& script = *program_->GetScriptSlot(0);
    // A script that fails: each compile leaves its error behind.
    script.text = "on init\n  declare $x := \nend on\n";
    script.applyPending = true;
    // Shows that this text does leave an error when compiled; without that, an empty compileError
    // below would prove nothing.
    rack_->RecompileScripts(0, false);
    ASSERT_NE(program_->GetScriptEngine(0), nullptr);
    ASSERT_FALSE(script.compileError.empty());

    struct Case {
        int32_t index;
        bool bank, force, markedForApplying, compiled;
    };
    // For one program, a mark or force is enough to compile. With -1 the mark is not, only force
    // is. Index 1 is another program, 8192 (64 * 128) lies just past the last program, and 64 with
    // `bank` just past the last slot.
    for (const Case& c : {Case{-1, false, false, true, false}, Case{-1, true, false, true, false},
                          Case{-1, false, true, false, true}, Case{0, false, false, false, false},
                          Case{0, false, false, true, true}, Case{0, true, false, true, true},
                          Case{0, false, true, false, true}, Case{1, false, false, true, false},
                          Case{8192, false, true, false, false}, Case{64, true, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.index << " bank " << c.bank << " force " << c.force << " marked "
                                        << c.markedForApplying);
        // The error is the sign of a compile, so it is emptied before each call, and the mark is
        // set afresh because an earlier case may have changed it.
        script.compileError.clear();
        script.applyPending = c.markedForApplying;
        rack_->UpdateScripts(c.index, c.bank, c.force);
        EXPECT_EQ(!script.compileError.empty(), c.compiled);
    }
}

// A rate change reinitialises the scripts in place: none of the instruments'
// or the multi's is compiled again (a compile would leave its error behind),
// their engines stay, and the engine is not stopped.
TEST_F(RackProgramLifecycleTest, ReinitialisingForANewRateRebuildsNoScript)
{
    const char* failing = "on init\n  declare $x := \nend on\n";
    BProgram* other = Rack().CreateProgram(5 * 128 + 3);
    ASSERT_NE(other, nullptr);
    // One script from each place: two instruments, at different script slots, and the multi.
    std::vector<BParScript*> scripts = {program_->GetScriptSlot(0), other->GetScriptSlot(2),
                                        Rack().GetScriptSlots().Get(1)};
    for (BParScript* script : scripts) {
        script->text = failing;
        script->applyPending = true;
    }
    // Two calls, since the instruments' scripts and the multi's are compiled separately. The
    // engines are noted only afterwards, when they exist.
    rack_->RecompileScripts(-1, false);
    rack_->RefreshMultiScripts();
    const std::vector<const BScriptParser*> engines = {program_->GetScriptEngine(0), other->GetScriptEngine(2),
                                                       Rack().GetScriptEngine(1)};
    for (BParScript* script : scripts) {
        ASSERT_FALSE(script->compileError.empty());
        script->compileError.clear();
    }

    rack_->ReinitialiseScripts(22050.0f);
    for (BParScript* script : scripts)
        EXPECT_TRUE(script->compileError.empty());
    EXPECT_EQ(engines, (std::vector<const BScriptParser*>{program_->GetScriptEngine(0), other->GetScriptEngine(2),
                                                           Rack().GetScriptEngine(1)}));
    EXPECT_EQ(rack_->GetRenderState().processingLockCount.load(), 0);
}

TEST_F(RackProgramLifecycleTest, ACreateThePoolCannotServeLeavesTheRackAndTheSoundAsTheyWere)
{
    constexpr int32_t length = 441 * 20;
    // Plays two halves of 4410 frames, ten buffers of 441 each, and runs `between` on the buffer
    // boundary while the note sounds.
    auto play = [this](const std::function<void()>& between) {
        NoteOn(0);
        std::vector<float> out = RenderLeft(size_t(length / 2), 441);
        between();
        const std::vector<float> rest = RenderLeft(size_t(length / 2), 441);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const std::vector<float> undisturbed = play([] {});
    ASSERT_GT(rendered_output::Peak(undisturbed, 441), 0.1f);

    // The second run starts from a newly made group, as the first did, so that the two outputs can
    // be compared sample by sample.
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NE(AddZone(sample_signals::MakeSignal(44100)), nullptr);
    BPoolMem& pool = *GetGlobalEnginePool();
    const std::vector<float> refused = play([&] {
        // Every block of a program's size the pool holds is taken.
        pool.SetFixed(true);
        // The pool is fixed before this loop, which ends only when Allocate returns null; a pool
        // that could grow would keep it going.
        std::vector<void*> taken;
        while (void* block = pool.Allocate(sizeof(BProgram)))
            taken.push_back(block);
        // Read after the blocks are taken, so that any difference later comes from the refused
        // creates.
        const uint64_t used = pool.GetUsedBytes();
        Rack().programsChanged = 0;
        // A free slot (128 is slot 1, entry 0), a free entry in the slot that is playing, and the
        // last index of the rack, 8191.
        for (int32_t index : {128, 5, 63 * 128 + 127})
            EXPECT_EQ(Rack().CreateProgram(index), nullptr) << index;
        EXPECT_EQ(pool.GetUsedBytes(), used);
        EXPECT_EQ(Rack().programsChanged, 0);
        EXPECT_EQ(Rack().GetSlotsInUse(), uint64_t(1));
        EXPECT_EQ(Slot(0).GetBankEntries(), (std::vector<uint16_t>{0}));
        EXPECT_TRUE(Slot(1).GetBankEntries().empty());
        EXPECT_EQ(Slot(1).slotKind, BProgramContainer::kKindEmpty);
        // The pool is shared by the whole engine: the blocks go back and it may grow again before
        // the second half is rendered.
        for (void* block : taken)
            pool.Free(block);
        pool.SetFixed(false);
    });
    ASSERT_EQ(refused.size(), undisturbed.size());
    EXPECT_TRUE(refused == undisturbed);
}

TEST_F(RackProgramLifecycleTest, IndexesOutsideTheRackChangeNothing)
{
    Rack().programsChanged = 0;
    // -1 / 128 is 0 in C++, so a slot found by plain division would be slot 0, which is in use;
    // negative indexes need a check of their own. 8192 is the first index past slot 63.
    for (int32_t index : {-1, -128, -129, 8192, 8193, 1 << 30}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Rack().CreateProgram(index), nullptr);
        EXPECT_FALSE(Rack().RemoveProgram(index));
    }
    for (int32_t slot : {-1, 64, 65})
        Rack().ClearSlot(slot);
    EXPECT_EQ(Rack().programsChanged, 0);
    EXPECT_EQ(Rack().GetSlotsInUse(), uint64_t(1));
    // The program in slot 0 is the one a wrongly mapped index would hit, so its address and its
    // zone are checked.
    EXPECT_EQ(Rack().GetProgram(0), program_);
    EXPECT_EQ(program_->GetZoneCount(), 1);
}

} // namespace engine_test
