#pragma once
// Fresh process-wide pools for each test and the processing-thread count put
// back afterwards, so that pool usage can be compared before and after. The
// local data folder is the test's own: a rack asked for its outputs writes the
// default output file there, never into the user's.

#include "engine/parameters/tests/NameRegistryTestEnvironment.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/UserFolders.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

class BRenderThreadArea;

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("XDG_DATA_HOME"))
            savedDataHome_ = home;
        setenv("XDG_DATA_HOME", dataHome_.path().string().c_str(), 1);
        ForgetUserFolders();
        // A test program whose environment started the pools keeps them.
        ownsPools_ = GetGlobalBufferPool() == nullptr;
        if (ownsPools_) {
            ASSERT_EQ(InitSampleMemory(), 0);
        }
        savedThreadCount_ = BAppSettings::Get().GetProcessingThreadCount();
    }
    void TearDown() override
    {
        BAppSettings::Get().SetProcessingThreadCount(savedThreadCount_);
        if (ownsPools_)
            ReleaseSampleMemory();
        if (savedDataHome_)
            setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ForgetUserFolders();
    }

    static void SetThreads(int32_t count) { BAppSettings::Get().SetProcessingThreadCount(count); }
    static uint64_t EngineUsed() { return GetGlobalEnginePool()->GetUsedBytes(); }
    static uint64_t BufferUsed() { return GetGlobalBufferPool()->GetUsedBytes(); }

private:
    int32_t savedThreadCount_ = 1;
    bool ownsPools_ = false;
    testing_support::TempFolder dataHome_;
    std::optional<std::string> savedDataHome_;
};

// Stands in for a render thread's area where only its presence matters (sample reads).
inline BRenderThreadArea* StandInRenderThread()
{
    static int area;
    return reinterpret_cast<BRenderThreadArea*>(&area);
}
