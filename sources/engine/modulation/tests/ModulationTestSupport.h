#pragma once
// What the modulation tests drive modulators into: a destination table like
// the voice render's, and two chain nodes of the kind the modulation set-up
// builds (a shape table and the amount applied to the destination).

#include "engine/units/BContMod.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace modulation_test {

// Fresh process-wide pools per test, so that pool usage can be compared.
class PoolTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }

    static uint64_t EngineUsed() { return GetGlobalEnginePool()->GetUsedBytes(); }
};

// destination = input + modulator x amount, the amount negated for an
// inverted entry (option bit 0).
class AddScaledNode final : public BContModTargetNode {
public:
    ~AddScaledNode() override { ++destroyed; }
    void Process(BContModTargetChain& chain) override
    {
        float amount = chain.GetRegister(BContModTargetChain::kAmount);
        if ((chain.workingFlags & 0x01) != 0)
            amount = -amount;
        chain.SetRegister(BContModTargetChain::kOutput,
                          chain.GetRegister(BContModTargetChain::kOutput) +
                              chain.GetRegister(BContModTargetChain::kModulator) * amount);
    }
    static inline int destroyed = 0;
};

// modulator = table[round(clamp(modulator, 0, 1) x 127)], the 128 values
// kept in a pool block in storage word 0.
class TableShapeNode final : public BContModTargetNode {
public:
    ~TableShapeNode() override { ++destroyed; }
    void Process(BContModTargetChain& chain) override
    {
        const auto* table = static_cast<const float*>(chain.GetBlock(0));
        const float x = std::clamp(chain.GetRegister(BContModTargetChain::kModulator), 0.0f, 1.0f);
        chain.SetRegister(BContModTargetChain::kModulator, table[static_cast<int>(x * 127.0f + 0.5f)]);
    }
    static inline int destroyed = 0;
};

// Gives `entry` an amount node, preceded by a shape node over `table` (128
// values, copied into the engine pool) when one is given.
inline void InstallChain(BContModTarget& entry, const float* table = nullptr)
{
    BContModTargetChain& chain = entry.chain;
    auto* add = new AddScaledNode;
    if (table == nullptr) {
        chain.SetNode(BContModTargetChain::kHeadNode, add);
        return;
    }
    void* block = GetGlobalEnginePool()->Allocate(128 * sizeof(float));
    std::memcpy(block, table, 128 * sizeof(float));
    chain.SetOwnedBlock(0, block);
    auto* shape = new TableShapeNode;
    shape->next = add;
    chain.SetNode(BContModTargetChain::kHeadNode, shape);
    chain.SetNode(BContModTargetChain::kHeadNode + 1, add);
}

// One row of `count` values per destination, valid from its first write in
// a render; its first writer starts from the destination's base value.
class DestinationTable final : public BModDestinations {
public:
    static constexpr int32_t kRows = 225 * 16;

    explicit DestinationTable(int32_t count)
        : count_(count), values_(static_cast<size_t>(kRows) * count), base_(kRows, 0.0f), written_(kRows, 0),
          constant_(kRows, 0), spare_(static_cast<size_t>(count))
    {
    }

    void BeginRender() { std::fill(written_.begin(), written_.end(), 0); }
    void SetBase(int32_t destination, float value) { base_[destination] = value; }
    void SetModulatorTargetCount(int32_t slot, int32_t count) { targetCounts_[slot] = count; }
    // Writes a row as another modulator would have.
    void Write(int32_t destination, const float* values, bool constant)
    {
        std::copy(values, values + count_, &values_[static_cast<size_t>(destination) * count_]);
        written_[destination] = 1;
        constant_[destination] = constant ? 1 : 0;
    }

    bool Written(int32_t destination) const { return written_[destination] != 0; }
    bool Constant(int32_t destination) const { return constant_[destination] != 0; }
    const float* Row(int32_t destination) const { return &values_[static_cast<size_t>(destination) * count_]; }
    int32_t WrittenCount() const { return static_cast<int32_t>(std::count(written_.begin(), written_.end(), 1)); }

    float* FindWritten(int32_t destination, bool& constant) override
    {
        if (destination < 0 || destination >= kRows || written_[destination] == 0)
            return nullptr;
        constant = constant_[destination] != 0;
        return &values_[static_cast<size_t>(destination) * count_];
    }
    void SetConstant(int32_t destination, bool constant) override { constant_[destination] = constant ? 1 : 0; }
    float* StartRow(int32_t destination, bool constant) override
    {
        if (destination < 0 || destination >= kRows)
            return nullptr;
        written_[destination] = 1;
        constant_[destination] = constant ? 1 : 0;
        return &values_[static_cast<size_t>(destination) * count_];
    }
    float GetBaseValue(int32_t targetId, int32_t subSlot) override
    {
        const int32_t destination = targetId * 16 + subSlot;
        return destination >= 0 && destination < kRows ? base_[destination] : 0.0f;
    }
    int32_t GetModulatorTargetCount(int32_t slot) override
    {
        return slot >= 0 && slot < 48 ? targetCounts_[slot] : 0;
    }
    float* GetSpareRow() override { return spare_.data(); }

private:
    int32_t count_;
    std::vector<float> values_;
    std::vector<float> base_;
    std::vector<uint8_t> written_;
    std::vector<uint8_t> constant_;
    std::vector<float> spare_;
    int32_t targetCounts_[48] = {};
};

} // namespace modulation_test
