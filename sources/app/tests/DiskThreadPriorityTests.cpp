// The engine's disk thread, started with the first rack, runs two nice
// steps above the program's other threads where the system permits it.

#include "app/BApp.h"
#include "engine/core/BEngineRegistry.h"
#include "app/tests/AppTestEnvironment.h"
#include "engine/core/BEngine.h"
#include "engine/processing/BStreamingThread.h"
#include "platform/ThreadPriority.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

namespace disk_thread_priority_tests {

int DiskThreadNice(int32_t kernelThreadId) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId)); }

// Whether this process may raise a thread at all: tried on a thread of its own.
bool RaisingIsPermitted()
{
    bool permitted = false;
    std::thread probe([&] { permitted = platform::raiseThreadPriority(platform::currentKernelThreadId()); });
    probe.join();
    return permitted;
}

TEST(DiskThreadPriority, TheFirstRacksDiskThreadIsRaisedWherePermitted)
{
    testing_support::JackServerScope noJack{"tessaro-no-such-server"};
    BApp app;
    ASSERT_TRUE(app.Open());
    const int32_t disk = BEngineRegistry::GetStreamingThread().GetKernelThreadId();
    ASSERT_NE(disk, 0);
    const int normal = DiskThreadNice(platform::currentKernelThreadId());
    EXPECT_EQ(DiskThreadNice(disk), RaisingIsPermitted() ? normal - 2 : normal);
    app.Stop(false);
}

} // namespace disk_thread_priority_tests
