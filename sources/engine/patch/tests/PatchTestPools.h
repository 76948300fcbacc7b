#pragma once
// Fixtures the patch tests share. The process-wide pools live from start-up to
// shut-down; each test here gets fresh ones so that pool usage can be compared
// before and after, and the processing-thread count is put back afterwards.

#include "engine/core/BInstrument.h"
#include "engine/units/BSoundObj.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/units/BSoundObj.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using WithSamplePools = EngineTest;

// An instrument on one processing thread, made after the pools and gone before them.
class WithInstrument : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
    }
    void TearDown() override
    {
        engine_.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<BInstrument> engine_;
};

namespace patch_test {

// A program as the rack makes one, without engine.
struct PooledProgram {
    BProgram* program = BProgram::CreateInPool(GetGlobalEnginePool(), nullptr, nullptr);
    ~PooledProgram() { BProgram::DestroyInPool(program); }
    BProgram* operator->() const { return program; }
};

// A processing object as a module slot holds it: in a block of the
// process-wide engine pool, destroyed in place. `live` counts the ones alive.
struct CountedSound : BSoundObj {
    explicit CountedSound(int* live) : live_(live) { ++*live_; }
    ~CountedSound() override { --*live_; }
    int* live_;
};

inline void PutPooledSound(BModuleSlot& slot, int* live)
{
    slot.Create<CountedSound>(GetGlobalEnginePool(), live);
}

} // namespace patch_test
