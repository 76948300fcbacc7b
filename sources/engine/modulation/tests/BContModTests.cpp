// Modulators built in the engine pool with their target lists, filled from
// their parameter blocks, driving their destinations and retired without a
// leak.

#include "ModulationTestSupport.h"

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/BGlide.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/modulation/ModulatorAnswers.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace modulation_test;

using ModulatorPool = PoolTest;
using ModulatorTargets = PoolTest;

template <class T>
T* CreateIn(BModuleSlot& slot)
{
    slot.Create<T>();
    return static_cast<T*>(slot.object);
}

template <class T>
void ExpectBuiltWithTargets(int32_t n, uint32_t capability)
{
    SCOPED_TRACE(n);
    const uint64_t before = GetGlobalEnginePool()->GetUsedBytes();
    BModuleSlot slot;
    T* modulator = CreateIn<T>(slot);
    ASSERT_NE(modulator, nullptr);
    EXPECT_EQ(slot.size, static_cast<int32_t>(sizeof(T)));
    EXPECT_EQ(slot.keep, 0);
    EXPECT_GT(GetGlobalEnginePool()->GetUsedBytes(), before);

    EXPECT_EQ(modulator->typeCode, -1);
    EXPECT_EQ(modulator->serial, -1);
    EXPECT_EQ(modulator->prototype, modulator);
    EXPECT_EQ(modulator->slotPosition, -1);
    EXPECT_EQ(modulator->outputBuffer.GetAllocator(), GetGlobalEnginePool());
    EXPECT_FALSE(modulator->outputBuffer.IsAllocated());
    EXPECT_EQ(modulator->capabilityFlags, capability);

    BContMod* root = modulator;
    EXPECT_EQ(root->GetTargetCount(), n);
    BContModTargetSpan span;
    EXPECT_EQ(&root->GetTargets(span), &span);
    ASSERT_EQ(span.count, n);
    // The entries are part of the object, so a voice copies them with it.
    const auto* first = reinterpret_cast<const char*>(span.entries);
    const auto* begin = reinterpret_cast<const char*>(slot.object);
    EXPECT_GE(first, begin);
    EXPECT_LE(first + n * sizeof(BContModTarget), begin + slot.size);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(span.entries[i].targetId, 0);
        EXPECT_EQ(span.entries[i].options, 0);
        EXPECT_FALSE(span.entries[i].chain.HasNodes());
    }

    slot.Release();
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(slot.size, 0);
    EXPECT_EQ(GetGlobalEnginePool()->GetUsedBytes(), before);
}

TEST_F(ModulatorPool, EveryKindIsBuiltWithItsTargetsAndGivesTheBlockBack)
{
    ExpectBuiltWithTargets<BExtModWithTargets<1>>(1, 0);
    ExpectBuiltWithTargets<BExtModWithTargets<16>>(16, 0);
    ExpectBuiltWithTargets<BZEnvModWithTargets<1>>(1, BContMod::kZoneEnvelope);
    ExpectBuiltWithTargets<BZEnvModWithTargets<16>>(16, BContMod::kZoneEnvelope);
    ExpectBuiltWithTargets<BGlideWithTargets<1>>(1, BContMod::kGlide);
    ExpectBuiltWithTargets<BGlideWithTargets<9>>(9, BContMod::kGlide);
    ExpectBuiltWithTargets<BGlideWithTargets<16>>(16, BContMod::kGlide);
}

TEST_F(ModulatorPool, CreationLeavesLiveSlotsAloneAndRetiresStaleObjects)
{
    BModuleSlot slot;
    auto* first = CreateIn<BExtModWithTargets<2>>(slot);
    ASSERT_NE(first, nullptr);
    const uint64_t withOne = EngineUsed();

    slot.keep = 1;
    slot.Create<BZEnvModWithTargets<16>>();
    EXPECT_EQ(slot.object, first);
    EXPECT_EQ(slot.size, static_cast<int32_t>(sizeof(BExtModWithTargets<2>)));

    // Not live any more: the old object is retired before the new one is made.
    slot.keep = 0;
    auto* second = CreateIn<BExtModWithTargets<2>>(slot);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(EngineUsed(), withOne);

    // The keep flag alone does not make a slot live.
    slot.Release();
    slot.keep = 1;
    EXPECT_NE(CreateIn<BGlideWithTargets<1>>(slot), nullptr);
    EXPECT_EQ(slot.keep, 1);
}

TEST_F(ModulatorPool, FailedCreationLeavesTheSlotEmptyWithTheSize)
{
    BPoolMem* pool = GetGlobalEnginePool();
    pool->SetFixed(true);
    std::vector<void*> filler;
    for (size_t size = 64 * 1024; size >= 64; size /= 2) {
        while (void* block = pool->Allocate(size))
            filler.push_back(block);
    }

    BModuleSlot slot;
    slot.Create<BZEnvModWithTargets<4>>();
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(slot.size, static_cast<int32_t>(sizeof(BZEnvModWithTargets<4>)));

    for (void* block : filler)
        pool->Free(block);
    pool->SetFixed(false);
    slot.Create<BZEnvModWithTargets<4>>();
    EXPECT_NE(slot.object, nullptr);
}

TEST_F(ModulatorPool, RetiringReleasesSharedOutputNodesAndBlocks)
{
    float table[128];
    for (int i = 0; i < 128; ++i)
        table[i] = static_cast<float>(i) / 127.0f;
    const uint64_t before = EngineUsed();
    AddScaledNode::destroyed = 0;
    TableShapeNode::destroyed = 0;
    {
        BModuleSlot slot;
        auto* glide = CreateIn<BGlideWithTargets<3>>(slot);
        ASSERT_NE(glide, nullptr);
        ASSERT_EQ(glide->SetSharedOutput(true), 0);
        InstallChain(glide->targets[0], table);
        InstallChain(glide->targets[2]);
        EXPECT_GT(EngineUsed(), before);
    }
    EXPECT_EQ(EngineUsed(), before);
    EXPECT_EQ(AddScaledNode::destroyed, 2);
    EXPECT_EQ(TableShapeNode::destroyed, 1);
}

TEST_F(ModulatorPool, ChainReturnsExactlyTheBlocksItOwns)
{
    BPoolMem* pool = GetGlobalEnginePool();
    const uint64_t before = EngineUsed();
    void* borrowed = pool->Allocate(256);
    const uint64_t withBorrowed = EngineUsed();
    {
        BContModTarget entry;
        entry.chain.storage[5] = reinterpret_cast<uintptr_t>(borrowed);
        entry.chain.Release();  // nothing owned: nothing returned
        EXPECT_EQ(EngineUsed(), withBorrowed);
        entry.chain.SetOwnedBlock(0, pool->Allocate(512));
        entry.chain.SetOwnedBlock(3, pool->Allocate(1024));
        EXPECT_EQ(entry.chain.ownedMask, 0x09);
    }
    EXPECT_EQ(EngineUsed(), withBorrowed);
    pool->Free(borrowed);
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(ModulatorPool, SharedOutputIsAllocatedOnceAndFreedWhenSwitchedOff)
{
    BModuleSlot slot;
    auto* modulator = CreateIn<BExtModWithTargets<1>>(slot);
    const uint64_t before = EngineUsed();
    ASSERT_EQ(modulator->SetSharedOutput(true), 0);
    auto* data = static_cast<float*>(modulator->outputBuffer.GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_GE(modulator->outputBuffer.GetSize(), BContMod::kSharedBufferBytes);
    EXPECT_EQ(std::bit_cast<uint32_t>(data[BContMod::kSharedStampWord]), 0u);
    EXPECT_EQ(modulator->sharedOutput, 1);
    data[BContMod::kSharedStampWord] = 7.0f;
    ASSERT_EQ(modulator->SetSharedOutput(true), 0);
    EXPECT_EQ(modulator->outputBuffer.GetData(), data);
    EXPECT_EQ(data[BContMod::kSharedStampWord], 0.0f);

    modulator->sharedBuffer = data;
    EXPECT_EQ(modulator->SetSharedOutput(false), 0);
    EXPECT_FALSE(modulator->outputBuffer.IsAllocated());
    EXPECT_EQ(modulator->sharedOutput, 0);
    EXPECT_EQ(modulator->sharedBuffer, nullptr);
    EXPECT_EQ(EngineUsed(), before);
}

// Three assignments: volume, cutoff of insert slot 2 (an indexed id) and an
// inverted pitch entry with its 16-bit value.
void FillBlock(BParExternalMod& block)
{
    block.SetDefaults();
    block.assignments[0].targetKind = 2;
    block.assignments[0].intensity = 0.5f;
    block.assignments[1].targetKind = 27;
    block.assignments[1].qualifier = 2;
    block.assignments[1].flags = 0x04;
    block.assignments[1].intensity = -1.0f;
    block.assignments[2].targetKind = 6;
    block.assignments[2].flags = 0x01;
    block.assignments[2].option699 = 0x1234;
    block.assignments[2].intensity = 0.25f;
    block.assignmentCount = 3;
}

TEST_F(ModulatorTargets, EntriesFollowTheParameterBlock)
{
    BParExternalMod block;
    FillBlock(block);
    BModuleSlot slot;
    auto* modulator = CreateIn<BExtModWithTargets<3>>(slot);
    modulator->FillTargets(block);
    const BContModTarget* entries = modulator->targets;
    EXPECT_EQ(entries[0].targetId, 2);
    EXPECT_EQ(entries[0].subIndex, -1);  // the reset qualifier 255
    EXPECT_EQ(entries[0].amount, 0.5f);
    EXPECT_EQ(entries[1].targetId, 27);
    EXPECT_EQ(entries[1].subIndex, 2);
    EXPECT_EQ(entries[1].options, 0x04);
    EXPECT_EQ(entries[2].options, 0x01);
    EXPECT_EQ(entries[2].reserved, 0x1234);
    EXPECT_EQ(entries[2].amount, 0.25f);
    EXPECT_TRUE(modulator->TargetsMatch(block));

    int32_t engineMark = 0;
    auto* engine = reinterpret_cast<BEngine*>(&engineMark);
    modulator->SetTargetEngine(engine);
    for (const BContModTarget& entry : modulator->targets)
        EXPECT_EQ(entry.chain.engine, engine);

    // Amount edits keep the list; identity edits do not.
    struct Case {
        const char* what;
        void (*edit)(BParExternalMod&);
        bool matches;
    };
    const Case cases[] = {
        {"intensity", [](BParExternalMod& b) { b.assignments[0].intensity = 0.9f; }, true},
        {"invert bit", [](BParExternalMod& b) { b.assignments[2].flags = 0x00; }, true},
        {"qualifier of a plain id", [](BParExternalMod& b) { b.assignments[0].qualifier = 5; }, true},
        {"16-bit value", [](BParExternalMod& b) { b.assignments[2].option699 = 1; }, true},
        {"target kind", [](BParExternalMod& b) { b.assignments[0].targetKind = 3; }, false},
        {"qualifier of an indexed id", [](BParExternalMod& b) { b.assignments[1].qualifier = 3; }, false},
        {"option bit 1", [](BParExternalMod& b) { b.assignments[2].flags = 0x03; }, false},
        {"option bit 2", [](BParExternalMod& b) { b.assignments[1].flags = 0x00; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillBlock(block);
        c.edit(block);
        EXPECT_EQ(modulator->TargetsMatch(block), c.matches);
    }

    FillBlock(block);
    block.assignments[1].intensity = 0.75f;
    block.assignments[1].qualifier = 9;
    // The invert switch flips on a running module; the identity bits stay.
    const uint8_t optionsBefore = entries[2].options;
    block.assignments[2].flags ^= BContModTarget::kInvertedOption | 0x02;
    modulator->UpdateTargetAmounts(block);
    EXPECT_EQ(entries[1].amount, 0.75f);
    EXPECT_EQ(entries[1].subIndex, 2);
    EXPECT_EQ(entries[2].options, optionsBefore ^ BContModTarget::kInvertedOption);

    // Records past the block's count leave their entries alone.
    block.assignmentCount = 1;
    block.assignments[1].intensity = 3.0f;
    modulator->FillTargets(block);
    modulator->UpdateTargetAmounts(block);
    EXPECT_EQ(entries[1].amount, 0.75f);
}

TEST_F(ModulatorTargets, CopyStateCarriesAmountsBitForBitAndTheInvertAndCopiedOptionBits)
{
    BModuleSlot slots[3];
    auto* receiver = CreateIn<BExtModWithTargets<3>>(slots[0]);
    auto* source = CreateIn<BExtModWithTargets<3>>(slots[1]);
    auto* wider = CreateIn<BExtModWithTargets<4>>(slots[2]);
    const float nan = std::bit_cast<float>(0x7FC01234u);
    const float sourceAmounts[3] = {-0.0f, nan, 0.3f};
    // Option bits 0 (invert) and 1 are set, kept and cleared; no other bit
    // comes across.
    const uint8_t receiverOptions[3] = {0x05, 0x07, 0x07};
    const uint8_t sourceOptions[3] = {0x0A, 0x3F, 0x00};
    const uint8_t expectedOptions[3] = {0x06, 0x07, 0x04};
    for (int i = 0; i < 3; ++i) {
        receiver->targets[i].targetId = 2 + i;
        receiver->targets[i].options = receiverOptions[i];
        receiver->targets[i].amount = 1.0f;
        source->targets[i].targetId = 40 + i;
        source->targets[i].options = sourceOptions[i];
        source->targets[i].amount = sourceAmounts[i];
        wider->targets[i].amount = 9.0f;
    }
    wider->disabled = 1;

    receiver->CopyState(*wider);
    EXPECT_EQ(receiver->disabled, 1);
    EXPECT_EQ(receiver->stateCopied, 1);
    EXPECT_EQ(receiver->targets[0].amount, 1.0f);

    source->disabled = 0;
    receiver->CopyState(*source);
    EXPECT_EQ(receiver->disabled, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(receiver->targets[i].amount), std::bit_cast<uint32_t>(sourceAmounts[i]));
        EXPECT_EQ(receiver->targets[i].options, expectedOptions[i]);
        EXPECT_EQ(receiver->targets[i].targetId, 2 + i);
    }
}

TEST_F(ModulatorTargets, SameKindMeansSameTypeAndSameGroupObject)
{
    BModuleSlot slots[2];
    auto* group = CreateIn<BExtModWithTargets<2>>(slots[0]);
    auto* other = CreateIn<BExtModWithTargets<2>>(slots[1]);
    group->typeCode = other->typeCode = 0x20408;
    EXPECT_FALSE(group->IsSameKind(*other));

    // A voice's byte copy still names the group object.
    void* block = GetGlobalEnginePool()->Allocate(slots[0].size);
    std::memcpy(block, static_cast<const void*>(group), static_cast<size_t>(slots[0].size));
    auto* copy = static_cast<BExtModWithTargets<2>*>(block);
    EXPECT_TRUE(copy->IsSameKind(*group));
    copy->typeCode = 0x20409;
    EXPECT_FALSE(copy->IsSameKind(*group));
    GetGlobalEnginePool()->Free(block);  // voices drop copies without destroying them

    group->voiceCopies = 3;
    group->SetValueDirect(1500.0f);
    EXPECT_EQ(group->voiceCopies, 3);
    group->SetValue(1378.125f);
    EXPECT_EQ(group->rate, 1378.125f);
    EXPECT_EQ(group->voiceCopies, 0);
}

TEST_F(ModulatorTargets, ModulatorDrivesEachTargetWithItsAmountAndShape)
{
    constexpr int32_t kValues = 4;
    float squares[128];
    for (int i = 0; i < 128; ++i)
        squares[i] = (static_cast<float>(i) / 127.0f) * (static_cast<float>(i) / 127.0f);

    BParExternalMod block;
    FillBlock(block);
    block.assignments[3].targetKind = 21;  // the intensities of the modulator in slot 3
    block.assignments[3].qualifier = 3;
    block.assignments[3].intensity = 2.0f;
    block.assignmentCount = 4;

    BModuleSlot slots[2];
    auto* source = CreateIn<BExtModWithTargets<5>>(slots[0]);
    source->SetValue(1378.125f);
    source->FillTargets(block);
    InstallChain(source->targets[0]);
    InstallChain(source->targets[1], squares);
    InstallChain(source->targets[2]);
    InstallChain(source->targets[3]);
    source->targets[4].targetId = 3;  // assigned without steps and amount 0: stays at its base

    DestinationTable table(kValues);
    const int32_t volume = 2 * 16;
    const int32_t cutoff = 27 * 16 + 2;
    const int32_t pitch = 6 * 16;
    table.SetBase(volume, 1.0f);
    table.SetBase(cutoff, 0.3f);
    table.SetModulatorTargetCount(3, 2);

    // A controller that moves from 0.25 to 1.0 two values into the block.
    source->current = 0.25f;
    source->pending = 1.0f;
    source->countdown = 2;
    float output[kValues];
    source->Render(output, kValues);
    ASSERT_EQ(output[1], 0.25f);
    ASSERT_EQ(output[2], 1.0f);
    source->stateCopied = 1;
    table.BeginRender();
    source->ApplyTargets(output, kValues, false, table);

    EXPECT_EQ(source->stateCopied, 0);
    EXPECT_EQ(table.WrittenCount(), 6);
    for (int j = 0; j < kValues; ++j) {
        SCOPED_TRACE(j);
        const float x = output[j];
        EXPECT_FLOAT_EQ(table.Row(volume)[j], 1.0f + x * 0.5f);
        EXPECT_FLOAT_EQ(table.Row(cutoff)[j], 0.3f - squares[static_cast<int>(x * 127.0f + 0.5f)]);
        EXPECT_FLOAT_EQ(table.Row(pitch)[j], -x * 0.25f);  // inverted entry
        EXPECT_FLOAT_EQ(table.Row(207 * 16 + 3)[j], x * 2.0f);
        EXPECT_FLOAT_EQ(table.Row(208 * 16 + 3)[j], x * 2.0f);
    }
    EXPECT_EQ(source->targets[2].chain.workingFlags & 0x3F, 0x01);
    EXPECT_NE(source->targets[2].chain.workingFlags & BContModTargetChain::kEvaluated, 0);
    for (int j = 0; j < kValues; ++j)
        EXPECT_EQ(table.Row(3 * 16)[j], 0.0f);

    // A second modulator on the same destination in the same render builds on
    // the first one's values; a constant source needs no rendered values.
    auto* glide = CreateIn<BGlideWithTargets<1>>(slots[1]);
    glide->targets[0].targetId = 6;
    glide->targets[0].amount = 1.0f;
    InstallChain(glide->targets[0]);
    const float before[kValues] = {table.Row(pitch)[0], table.Row(pitch)[1], table.Row(pitch)[2],
                                   table.Row(pitch)[3]};
    float ramp[kValues];
    glide->SetValue(1000.0f);
    glide->constantTime = true;
    glide->glideTime = 2.0f;  // two values
    glide->Start(12.0f);
    glide->Render(ramp, kValues);
    glide->ApplyTargets(ramp, kValues, false, table);
    for (int j = 0; j < kValues; ++j)
        EXPECT_FLOAT_EQ(table.Row(pitch)[j], before[j] + ramp[j]);

    table.BeginRender();
    ASSERT_TRUE(source->IsOutputConstant());
    source->ApplyTargets(nullptr, kValues, false, table);
    for (int j = 0; j < kValues; ++j)
        EXPECT_FLOAT_EQ(table.Row(volume)[j], 1.0f + 1.0f * 0.5f);
}

TEST_F(ModulatorTargets, EntriesThatNameNoDestinationWriteNothing)
{
    BModuleSlot slot;
    auto* source = CreateIn<BExtModWithTargets<4>>(slot);
    source->targets[0].targetId = 27;  // indexed id without a sub-index
    source->targets[0].subIndex = -1;
    source->targets[1].targetId = 21;  // an external source's intensities have no sub-slot
    source->targets[1].subIndex = 20;
    source->targets[2].targetId = 400;
    source->targets[3].targetId = 0;
    for (BContModTarget& entry : source->targets) {
        entry.amount = 1.0f;
        InstallChain(entry);
    }
    DestinationTable table(2);
    table.SetModulatorTargetCount(20, 4);
    const float output[2] = {0.5f, 0.5f};
    source->ApplyTargets(output, 2, false, table);
    EXPECT_EQ(table.WrittenCount(), 0);
    EXPECT_EQ(BContModTarget::DestinationOf(27, 15), 27 * 16 + 15);
    EXPECT_EQ(BContModTarget::DestinationOf(27, 16), -1);
    EXPECT_EQ(BContModTarget::DestinationOf(2, 7), 32);
    EXPECT_EQ(BContModTarget::DestinationOf(225, 0), -1);
}

TEST_F(ModulatorTargets, DestinationStaysOneValueWhileEveryWriterIsConstant)
{
    constexpr int32_t kValues = 4;
    const float rising[kValues] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float amountRow[kValues] = {0.0f, 1.0f, 2.0f, 3.0f};
    const int32_t cutoff = 27 * 16 + 1;
    struct Case {
        const char* what;
        bool varyingOutput;
        float amount;
        uint8_t forced;      // working flag bit 6
        bool amountRow;      // another modulator drives the intensity
        bool constantBefore; // a constant row written earlier in the render; else none
        bool constant;
    };
    const Case cases[] = {
        {"varying output", true, 0.5f, 0, false, false, false},
        {"negligible amount", true, 0.00005f, 0, false, false, true},
        {"negative amount is not negligible", true, -0.5f, 0, false, false, false},
        {"constant output", false, 1.0f, 0, false, false, true},
        {"forced varying", false, 1.0f, BContModTargetChain::kForceVarying, false, false, false},
        {"a varying intensity", false, 1.0f, 0, true, false, false},
        {"second writer keeps a constant row", false, 1.0f, 0, false, true, true},
        {"second writer makes the row vary", true, 1.0f, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BModuleSlot slot;
        auto* source = CreateIn<BExtModWithTargets<1>>(slot);
        source->slotPosition = 2;
        source->current = 0.5f;
        source->countdown = -1;
        source->targets[0].targetId = 27;
        source->targets[0].subIndex = 1;
        source->targets[0].amount = c.amount;
        source->targets[0].chain.workingFlags = c.forced;
        InstallChain(source->targets[0]);
        DestinationTable table(kValues);
        table.SetBase(cutoff, 0.125f);
        const float before[kValues] = {0.5f, 0.5f, 0.5f, 0.5f};
        if (c.constantBefore)
            table.Write(cutoff, before, true);
        if (c.amountRow)
            table.Write(207 * 16 + 2, amountRow, false);
        const float* output = c.varyingOutput ? rising : nullptr;
        source->ApplyTargets(output, kValues, !c.varyingOutput, table);

        ASSERT_TRUE(table.Written(cutoff));
        EXPECT_EQ(table.Constant(cutoff), c.constant);
        const float start = c.constantBefore ? 0.5f : 0.125f;
        for (int j = 0; j < kValues; ++j) {
            const int k = c.constant ? 0 : j;
            const float x = output != nullptr ? output[k] : 0.5f;
            const float amount = c.amountRow ? amountRow[k] : c.amount;
            EXPECT_FLOAT_EQ(table.Row(cutoff)[j], start + x * amount) << j;
        }
    }
}

TEST_F(ModulatorTargets, BaseValueIsFetchedAgainOnlyAfterACopiedState)
{
    BModuleSlot slot;
    auto* source = CreateIn<BExtModWithTargets<2>>(slot);
    source->current = 1.0f;
    source->countdown = -1;
    for (BContModTarget& entry : source->targets) {
        entry.targetId = 6;
        entry.amount = 0.5f;
    }
    source->targets[1].targetId = 21;  // fans out: fetched every time
    source->targets[1].subIndex = 4;
    DestinationTable table(2);
    table.SetModulatorTargetCount(4, 2);
    const auto render = [&](float base) {
        table.SetBase(6 * 16, base);
        table.SetBase(207 * 16 + 4, base);
        table.BeginRender();
        source->ApplyTargets(nullptr, 2, true, table);
        return std::make_pair(table.Row(6 * 16)[1], table.Row(207 * 16 + 4)[1]);
    };
    // Unshaped: pitch moves by source x amount; an intensity scales down.
    EXPECT_EQ(render(0.25f), std::make_pair(0.75f, 0.25f));
    EXPECT_EQ(render(2.0f), std::make_pair(0.75f, 2.0f));
    source->CopyState(*source);
    EXPECT_EQ(render(2.0f), std::make_pair(2.5f, 2.0f));
}

} // namespace

// The answers the voice render reads without virtual calls agree with the
// kinds' own answers in every state they pass through.
namespace modulator_answers_tests {

void ExpectSameAnswers(BContMod& module)
{
    const BContMod& general = module;
    EXPECT_EQ(modulator_answers::ShouldRun(module), general.ShouldRun());
    EXPECT_EQ(modulator_answers::IsOutputConstant(module), general.IsOutputConstant());
    EXPECT_EQ(modulator_answers::GetConstantOutput(module), general.GetConstantOutput());
}

TEST(ModulatorAnswers, AnExternalSourceAnswersAsItsOwnFunctions)
{
    BExtModWithTargets<1> source;
    source.SetValue(1378.125f);
    ASSERT_EQ(source.answerKind, BContMod::kExternalAnswers);
    struct Case {
        int32_t kind;
        bool released;
        int32_t countdown;
    };
    const Case cases[] = {
        {BParExternalMod::kController, false, -1},      {BParExternalMod::kController, false, 3},
        {BParExternalMod::kReleaseVelocity, false, -1}, {BParExternalMod::kReleaseVelocity, true, -1},
        {BParExternalMod::kReleaseVelocity, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + (c.released ? 10 : 0) + c.countdown);
        source.sourceKind = c.kind;
        source.released = c.released;
        source.countdown = c.countdown;
        source.current = 0.625f;
        ExpectSameAnswers(source);
    }
    // A voice copy answers through the same kind.
    BExtModWithTargets<1> copy(source);
    EXPECT_EQ(copy.answerKind, BContMod::kExternalAnswers);
}

TEST(ModulatorAnswers, AnAhdsrEnvelopeAnswersAsItsOwnFunctionsThroughEveryStage)
{
    BEnvelopeAHDSRWithTargets<1> envelope;
    envelope.SetValue(1378.125f);
    ASSERT_EQ(envelope.answerKind, BContMod::kAhdsrAnswers);
    envelope.SetParameters(0.0f, 5.0f, 2.0f, 10.0f, 0.4f, 8.0f);
    envelope.ClearRetrigger(0);
    float out[1];
    bool sustained = false;
    for (int32_t tick = 0; tick < 80; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == 50)
            envelope.NoteOff(0);
        ExpectSameAnswers(envelope);
        sustained = sustained || envelope.IsOutputConstant();
        envelope.Render(out, 1);
    }
    EXPECT_TRUE(sustained);
    EXPECT_TRUE(envelope.IsFinished());
}

} // namespace modulator_answers_tests
