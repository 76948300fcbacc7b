/*
 * Drives the registry's operations through the facade and checks how they exclude one another, get
 * cancelled and report their ends. To act on a scan while it is certainly running, the tests take
 * the settings lock on a second thread, which stalls the scan without any sleeping. Ends are then
 * read from the facade's queued notifications, and the effect on the one test product from its
 * content folder. The engine and the task scheduler are process-wide, so each test opens the
 * facade and closes it again.
 */
#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"
#include "ResourceScanEnds.h"

#include "productregistry/ProductScan.h"
#include "productregistry/StaticCommunicator.h"

#include <gtest/gtest.h>

#include "gp/Registry.h"
#include "productregistry/Engine.h"
#include "productregistry/TaskScheduler.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

// Holds the process-wide settings lock on a thread of its own: a scan's
// information phase, which reads the settings, waits until it is let go.
class SettingsHold {
public:
    // Returns only once the other thread owns the settings lock, so a scan started afterwards is
    // sure to meet it.
    SettingsHold()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              std::lock_guard settings(OV::GP::registryMutex());
              held_ = true;
              changed_.notify_all();
              // Waiting gives up mutex_ but not the settings lock, which stays held until the
              // lambda returns. The predicate covers spurious wake-ups and a release that came
              // first.
              changed_.wait(lock, [this] { return released_; });
          })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    // Releasing twice is harmless, so a test may let go early. The join is required: destroying a
    // std::thread that is still joinable ends the program.
    ~SettingsHold()
    {
        release();
        thread_.join();
    }
    void release()
    {
        // The flag changes under the mutex, so the waiting thread cannot miss it between its check
        // and its sleep.
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    // Declared last because members are initialised in order: the thread uses the mutex, the
    // condition and both flags as soon as it starts.
    std::thread thread_;
};

} // namespace

class Operations : public testing::Test {
protected:
    void SetUp() override
    {
        // The hints and the content folder are written before any test starts an operation that
        // reads them.
        writeHints(shared_ / "Keys.xml", productElement("Keys", kUpidA, "Test Keys", 1));
        RegistryTestHome::setProductValue("Test Keys", "ContentDir", "/keys");
        ASSERT_EQ(facade_.open(), kResultOk);
        ASSERT_EQ(facade_.init(), kResultOk);
    }
    void TearDown() override { facade_.close(); }

    RegistryTestHome home_;
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
    StaticCommunicator facade_;
};

TEST_F(Operations, ACancelledScanLeavesTheProductsUnscanned)
{
    // Taken before the scan starts, or the scan could end before the busy checks below. If an
    // assertion leaves the test early, the destructor lets go before TearDown closes the facade.
    SettingsHold hold;
    int32_t first = 0;
    ASSERT_EQ(facade_.startCompleteScan(first, false), kResultOk);
    // The gate is held: no second scan starts meanwhile.
    int32_t second = 0;
    EXPECT_EQ(facade_.startCompleteScan(second, false), kResultBusy);
    EXPECT_EQ(facade_.startLoadProductInfos(second, std::string(), false), kResultBusy);
    // Only asks for the stop. Waiting here would hang, since the scan is stalled by the lock this
    // test holds.
    EXPECT_EQ(facade_.cancelOperations(kCompleteScan, false), kResultOk);
    hold.release();
    EXPECT_EQ(facade_.cancelOperations(kCompleteScan, true), kResultOk);

    std::string folder;
    // Waits at the gate until the scan has ended.
    EXPECT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultNotScanned);
    const std::list<OperationReport> reports = facade_.takeNotifications();
    // One report for three start calls: the two refused ones leave none.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().operationId, first);
    EXPECT_EQ(reports.front().kind, kCompleteScan);
    EXPECT_EQ(reports.front().event, 3);
    EXPECT_EQ(reports.front().result, kResultCancelled);

    // The next scan runs whole.
    ASSERT_EQ(facade_.startCompleteScan(second, true), kResultOk);
    EXPECT_GT(second, first);
    ASSERT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultOk);
    EXPECT_EQ(folder, "/keys/");
}

TEST_F(Operations, ScansRunOneAfterTheOtherAndReportTheirEnds)
{
    int32_t load = 0;
    EXPECT_EQ(facade_.startProductScan(load, uuidFromText(kUpidA), true), kResultNothingLoaded);
    ASSERT_EQ(facade_.startLoadProductInfos(load, std::string(), true), kResultOk);
    std::string folder;
    // Loading makes the product known but does not scan it, so its folder is not available yet.
    EXPECT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultNotScanned);
    int32_t single = 0;
    ASSERT_EQ(facade_.startProductScan(single, uuidFromText(kUpidA), true), kResultOk);
    ASSERT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultOk);
    int32_t complete = 0;
    ASSERT_EQ(facade_.startCompleteScan(complete, false), kResultOk);
    // Waiting for the end of a scan that may have ended already.
    EXPECT_EQ(facade_.cancelOperations(kCompleteScan, true), kResultOk);
    ASSERT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultOk);

    std::vector<std::pair<int32_t, int32_t>> ends;
    for (const OperationReport& report : facade_.takeNotifications())
        ends.emplace_back(report.operationId, report.kind);
    // The refused scan at the start left no report, and load was overwritten by the call that
    // succeeded.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0], std::make_pair(load, int32_t{kLoadProductInfos}));
    EXPECT_EQ(ends[1], std::make_pair(single, int32_t{kSingleProductScan}));
    EXPECT_EQ(ends[2].second, kCompleteScan);
}

TEST_F(Operations, DeInitEndsARunningScan)
{
    std::shared_ptr<ProductScan> scan;
    {
        SettingsHold hold;
        int32_t id = 0;
        ASSERT_EQ(facade_.startCompleteScan(id, false), kResultOk);
        // Shares ownership of the scan, so its status and result can still be read after the
        // engine is shut down.
        scan = Engine::instance().findOperationOfKind(kCompleteScan);
        ASSERT_NE(scan, nullptr);
        // Let go once the de-initialisation has asked the scan to stop.
        std::thread releaser([&scan, &hold] {
            // deInit blocks the test's own thread, so another one has to let go. Letting go sooner
            // could allow the scan to finish whole instead of cancelled.
            while (scan->status() == kOperationRunning)
                std::this_thread::yield();
            hold.release();
        });
        // Returns only once the scan's thread has ended.
        EXPECT_EQ(facade_.deInit(), kResultOk);
        // Joined inside the block, because the thread refers to hold, which is destroyed at its
        // end.
        releaser.join();
    }
    EXPECT_EQ(scan->status(), kOperationFinished);
    EXPECT_EQ(scan->result(), kResultCancelled);
    std::string folder;
    EXPECT_EQ(facade_.productGetContentDir(uuidFromText(kUpidA), folder), kResultNotInitialised);
}

TEST_F(Operations, TheStartScanAndItsResourceScanShareOneWorker)
{
    ResourceScanEnds resourceScans;
    int32_t id = 0;
    ASSERT_EQ(facade_.startCompleteScan(id, true), kResultOk);
    resourceScans.waitFor(1);
    EXPECT_EQ(OV::VT3::TaskScheduler::instance().workerCount(), 1u);
    // A single product's scan queues a resource scan of its own.
    ASSERT_EQ(facade_.startProductScan(id, uuidFromText(kUpidA), true), kResultOk);
    // The count runs on from the first wait: one end for the complete scan, one for the single
    // product.
    resourceScans.waitFor(2);
    // Stopped with the engine, started again with it.
    EXPECT_EQ(facade_.deInit(), kResultOk);
    EXPECT_FALSE(OV::VT3::TaskScheduler::instance().isRunning());
    ASSERT_EQ(facade_.init(), kResultOk);
    EXPECT_TRUE(OV::VT3::TaskScheduler::instance().isRunning());
    // Product infos do not survive the restart, so a resource scan has nothing to work on until
    // they are loaded again.
    EXPECT_EQ(Engine::instance().startResourceScan(), kResultNothingLoaded);
}
