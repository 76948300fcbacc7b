#pragma once
// A scan of the registry, run on the task scheduler: it loads product
// information, then (unless cancelled between the two phases) scans the
// products, and reports its end to the engine.

#include "productregistry/RegistryLog.h"
#include "productregistry/TaskScheduler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace OV::VT3 {

enum OperationKind : int32_t {
    kLoadProductInfos = 1,
    kSingleProductScan = 2,
    kCompleteScan = 3,
};

enum OperationStatus : int32_t {
    kOperationCreated = 0,
    kOperationRunning = 1,
    kOperationCancelRequested = 2,
    kOperationFinished = 3,
};

inline constexpr int32_t kResultCancelled = 23;

class ProductScan : public Task, public SupportsLogging, public std::enable_shared_from_this<ProductScan> {
public:
    struct Phases {
        std::function<void()> loadProductInfos; // kinds 1 and 3
        std::function<void()> scanProducts;     // kinds 2 and 3
        // Told the end; the scan is finished afterwards.
        std::function<void(ProductScan&, int32_t result)> finished;
    };

    ProductScan(int32_t kind, Phases phases);
    ProductScan(const ProductScan&) = delete;
    ProductScan& operator=(const ProductScan&) = delete;

    // Queues the scan; 1 for an unknown kind, 2 when the scheduler does not run.
    int32_t start();
    // A running scan is asked to stop at its next cancellation point.
    void requestCancel();
    // Blocks until the scan has finished.
    void wait();

    int32_t id() const { return id_; }
    int32_t kind() const { return kind_; }
    int32_t status() const { return status_.load(); }
    int32_t result() const { return result_.load(); }

private:
    void run();
    void finish(int32_t result);

    const int32_t id_;
    const int32_t kind_;
    Phases phases_;
    std::atomic<int32_t> status_{kOperationCreated};
    std::atomic<int32_t> result_{0};
    std::mutex finishedMutex_;
    std::condition_variable finishedEvent_;
    bool finished_ = false;
};

} // namespace OV::VT3
