#pragma once
// Fresh process-wide pools for each test and the processing-thread count put
// back afterwards, so that pool usage can be compared before and after.

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"
#include "engine/parameters/tests/NameRegistryTestEnvironment.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

class BRenderThreadArea;

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitSampleMemory(), 0);
        savedThreadCount_ = BAppSettings::Get().GetProcessingThreadCount();
    }
    void TearDown() override
    {
        BAppSettings::Get().SetProcessingThreadCount(savedThreadCount_);
        ReleaseSampleMemory();
    }

    static void SetThreads(int32_t count) { BAppSettings::Get().SetProcessingThreadCount(count); }
    static uint64_t EngineUsed() { return GetGlobalEnginePool()->GetUsedBytes(); }
    static uint64_t BufferUsed() { return GetGlobalBufferPool()->GetUsedBytes(); }

private:
    int32_t savedThreadCount_ = 1;
};

// Stands in for a render thread's area where only its presence matters (sample reads).
inline BRenderThreadArea* StandInRenderThread()
{
    static int area;
    return reinterpret_cast<BRenderThreadArea*>(&area);
}
