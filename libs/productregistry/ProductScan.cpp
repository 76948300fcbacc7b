#include "productregistry/ProductScan.h"

#include <fmt/format.h>

namespace OV::VT3 {

namespace {

std::atomic<int32_t> nextOperationId{10000};

const char* traceOfKind(int32_t kind)
{
    switch (kind) {
    case kLoadProductInfos:
        return "ProductScan::startImpl (Product Info Scan)";
    case kSingleProductScan:
        return "ProductScan::startImpl (Product Scan)";
    case kCompleteScan:
        return "ProductScan::startImpl (Complete Scan)";
    default:
        return nullptr;
    }
}

} // namespace

ProductScan::ProductScan(int32_t kind, Phases phases) : id_(nextOperationId++), kind_(kind), phases_(std::move(phases))
{
}

int32_t ProductScan::start()
{
    const char* trace = traceOfKind(kind_);
    if (trace == nullptr)
        return 1;
    log(trace, 5);
    status_ = kOperationRunning;
    // The handler keeps the scan alive until it has reported its end.
    if (!post([self = shared_from_this()] { self->run(); })) {
        status_ = kOperationCreated;
        return 2;
    }
    return 0;
}

void ProductScan::requestCancel()
{
    int32_t running = kOperationRunning;
    status_.compare_exchange_strong(running, kOperationCancelRequested);
}

void ProductScan::wait()
{
    std::unique_lock lock(finishedMutex_);
    finishedEvent_.wait(lock, [this] { return finished_; });
}

void ProductScan::run()
{
    if ((kind_ == kLoadProductInfos || kind_ == kCompleteScan) && phases_.loadProductInfos)
        phases_.loadProductInfos();
    // The one cancellation point: a phase that has begun runs to its end.
    if (status_ == kOperationCancelRequested) {
        finish(kResultCancelled);
        return;
    }
    if ((kind_ == kSingleProductScan || kind_ == kCompleteScan) && phases_.scanProducts)
        phases_.scanProducts();
    finish(0);
}

void ProductScan::finish(int32_t result)
{
    if (status_ == kOperationFinished)
        return;
    if (result != 0)
        log(fmt::format("Operation {} failed: {}", kind_, result), 1);
    else
        log(fmt::format("Operation {} succeeded", kind_), 6);
    result_ = result;
    if (phases_.finished)
        phases_.finished(*this, result);
    status_ = kOperationFinished;
    {
        std::lock_guard lock(finishedMutex_);
        finished_ = true;
    }
    finishedEvent_.notify_all();
}

} // namespace OV::VT3
