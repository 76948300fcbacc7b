#pragma once
// The process-wide pools live from start-up to shut-down; each test here gets
// fresh ones so that pool usage can be compared before and after.

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"

#include <gtest/gtest.h>

class WithSamplePools : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }

    static uint64_t EngineUsed() { return GetGlobalEnginePool()->GetUsedBytes(); }
    static uint64_t BufferUsed() { return GetGlobalBufferPool()->GetUsedBytes(); }
};
