#include "engine/sync/LiveValue.h"
#include "engine/processing/BStreamingThread.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/patch/BStreamingHooks.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BFile.h"
#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

struct StreamingState {
    std::mutex mutex;
    // Earliest deadline first.
    std::vector<BStreamPage*> ordered;
    // The deadlines the last ordering went by, beside their pages.
    std::vector<std::pair<double, BStreamPage*>> keyed;
};

StreamingState& GetState()
{
    // Never destroyed: render threads may still request during static clean-up.
    static auto* state = new StreamingState;
    return *state;
}

// Moves the pending requests off the stack into the ordered list. Caller holds
// the mutex.
void TakeRequests(StreamingState& state)
{
    BStreamPage* page = GetStreamRequestStack().TakeAll();
    if (page == nullptr) return;
    for (; page != nullptr; page = page->next)
        state.ordered.push_back(page);
    // A render thread may move a queued page's deadline meanwhile: the sort
    // goes by the deadlines as they were read once.
    state.keyed.clear();
    for (BStreamPage* queued : state.ordered)
        state.keyed.emplace_back(queued->Deadline(), queued);
    std::stable_sort(state.keyed.begin(), state.keyed.end(),
                     [](const auto& a, const auto& b) { return b.first > a.first; });
    for (size_t i = 0; i < state.keyed.size(); ++i)
        state.ordered[i] = state.keyed[i].second;
}

// The bytes of the loaded pages, and the most since the last reset.
std::atomic<int64_t> streamedBytes{0};
std::atomic<int64_t> peakStreamedBytes{0};

void CountLoadedBytes(int64_t bytes)
{
    const int64_t now = streamedBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = peakStreamedBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakStreamedBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void CountUnloadedBytes(int64_t bytes)
{
    int64_t now = streamedBytes.load(std::memory_order_relaxed);
    while (!streamedBytes.compare_exchange_weak(now, std::max<int64_t>(now - bytes, 0), std::memory_order_relaxed)) {
    }
}

int32_t BytesPerFrame(const BSample& sample)
{
    return sample.info.channelCount * (GetSampleFormatBitDepth(sample.info.formatCode) / 8);
}

void SetBlockPointers(BStreamPage& page, const uint8_t* data)
{
    BSample& sample = *page.sample;
    if (sample.streamBlocks == nullptr) return;
    const int64_t base = sample.GetBlockOffset(page.firstBlock);
    for (int32_t b = 0; b < page.blockCount; ++b) {
        const int32_t block = page.firstBlock + b;
        const uint8_t* p = data != nullptr ? data + (sample.GetBlockOffset(block) - base) : nullptr;
        sample.streamBlocks[block].store(p, std::memory_order_release);
    }
}

// Reads the page's bytes from the sample's file. A file that is missing or too
// short leaves the page unloaded: its blocks stay unavailable to the voices.
bool LoadPage(BStreamPage& page)
{
    BSample& sample = *page.sample;
    const int64_t frames = sample.info.frameCount;
    const int32_t blocks = int32_t((frames + BSampleBlockCache::kBlockFrames - 1) / BSampleBlockCache::kBlockFrames);
    if (page.firstBlock < 0 || page.blockCount <= 0 || page.firstBlock + page.blockCount > blocks) return false;
    const int64_t offset = sample.GetBlockOffset(page.firstBlock);
    int64_t size = sample.GetBlocksByteSize(page.firstBlock, page.blockCount);
    if (offset < 0 || size <= 0) return false;
    int64_t available = size;
    if (!IsCompressedFormatCode(sample.info.formatCode)) {
        // The last plain block stores only the frames there are.
        const int64_t dataBytes = frames * BytesPerFrame(sample);
        available = std::min(size, dataBytes - offset);
        if (available <= 0) return false;
    }

    BFile file;
    if (file.Open(sample.path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0) return false;
    const int64_t position = sample.info.dataOffset + sample.info.blockDataOffset + offset;
    if (position < 0 || uint64_t(position + available) > file.GetSize()) return false;
    auto* data = new (std::nothrow) uint8_t[size_t(size)]();
    if (data == nullptr) return false;
    if (file.Seek(position, kFileSeekBegin) != 0 || file.Read(data, uint64_t(available)) != uint64_t(available)) {
        delete[] data;
        return false;
    }
    page.data = data;
    SetBlockPointers(page, data);
    CountLoadedBytes(size);
    return true;
}

void UnloadPage(BStreamPage& page)
{
    SetBlockPointers(page, nullptr);
    if (page.data != nullptr && page.sample != nullptr)
        CountUnloadedBytes(page.sample->GetBlocksByteSize(page.firstBlock, page.blockCount));
    delete[] page.data;
    // Others look at a page's data to see whether it is loaded.
    WriteLive(page.data, nullptr);
}

// The model's samples reach the streaming side through these, from the first sample on.
[[maybe_unused]] const bool streamingHooksInstalled = [] {
    GetStreamingHooks().unloadStreamPages = &UnloadStreamPages;
    GetStreamingHooks().serveStreamRequestsNow = &ServeStreamRequestsNow;
    return true;
}();

} // namespace

bool ServeStreamPage(BStreamPage& page)
{
    // A request that arrives from now on queues the page again.
    page.queued.store(0, std::memory_order_release);
    if (page.sample == nullptr || page.pinned) return false;
    const bool wanted = page.refCount.load(std::memory_order_acquire) > 0;
    if (wanted && page.data == nullptr) return LoadPage(page);
    if (!wanted && page.data != nullptr) {
        UnloadPage(page);
        return true;
    }
    return false;
}

void ServeStreamRequestsNow(BSample* sample)
{
    StreamingState& state = GetState();
    std::lock_guard<std::mutex> guard(state.mutex);
    TakeRequests(state);
    auto keep = state.ordered.begin();
    for (BStreamPage* page : state.ordered) {
        if (sample == nullptr || page->sample == sample) {
            ServeStreamPage(*page);
        } else {
            *keep++ = page;
        }
    }
    state.ordered.erase(keep, state.ordered.end());
}

void UnloadStreamPages(BSample& sample)
{
    StreamingState& state = GetState();
    std::lock_guard<std::mutex> guard(state.mutex);
    TakeRequests(state);
    // No request may outlive the pages it names.
    std::erase_if(state.ordered, [&](BStreamPage* page) { return page->sample == &sample; });
    for (int32_t i = 0; i < sample.streamPageCount; ++i) {
        sample.streamPages[i].queued.store(0, std::memory_order_release);
        if (sample.streamPages[i].data != nullptr) UnloadPage(sample.streamPages[i]);
    }
}

void DropPendingStreamRequests()
{
    StreamingState& state = GetState();
    std::lock_guard<std::mutex> guard(state.mutex);
    TakeRequests(state);
    for (BStreamPage* page : state.ordered)
        page->queued.store(0, std::memory_order_release);
    state.ordered.clear();
}

int32_t GetPendingStreamRequestCount()
{
    StreamingState& state = GetState();
    std::lock_guard<std::mutex> guard(state.mutex);
    TakeRequests(state);
    return int32_t(state.ordered.size());
}

void BStreamingThread::Start()
{
    if (thread_.joinable()) return;
    quit_.store(0, std::memory_order_release);
    GetStreamRequestStack().serveNow.store(&ServeStreamRequestsNow, std::memory_order_release);
    // Returns once the thread runs under its name.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, started = std::move(started)]() mutable {
        platform::setCurrentThreadName("Disk");
        kernelThreadId_.store(platform::currentKernelThreadId(), std::memory_order_release);
        started.set_value();
        Run();
    });
    running.wait();
}

void BStreamingThread::Stop()
{
    if (!thread_.joinable()) return;
    quit_.fetch_add(1, std::memory_order_acq_rel);
    GetStreamRequestStack().WakeEvent().set();
    thread_.join();
    kernelThreadId_.store(0, std::memory_order_release);
}

namespace {

std::atomic<int64_t> streamingBusyNanoseconds{0};
std::atomic<int64_t> streamUnderruns{0};

} // namespace

int64_t GetStreamingBusyNanoseconds()
{
    return streamingBusyNanoseconds.load(std::memory_order_relaxed);
}

int64_t GetStreamUnderrunCount()
{
    return streamUnderruns.load(std::memory_order_relaxed);
}

int64_t GetStreamedBytes()
{
    return streamedBytes.load(std::memory_order_relaxed);
}

int64_t GetPeakStreamedBytes(bool reset)
{
    return reset ? peakStreamedBytes.exchange(0, std::memory_order_relaxed)
                 : peakStreamedBytes.load(std::memory_order_relaxed);
}

float BDiskLoadReading::Take()
{
    const int64_t busy = GetStreamingBusyNanoseconds();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    float load = 0.0f;
    if (busySeen_ >= 0 && now > timeSeen_)
        load = std::clamp(static_cast<float>(busy - busySeen_) / static_cast<float>(now - timeSeen_), 0.0f, 1.0f);
    busySeen_ = busy;
    timeSeen_ = now;
    return load;
}

void CountStreamUnderrun()
{
    streamUnderruns.fetch_add(1, std::memory_order_relaxed);
}

void BStreamingThread::Run()
{
    StreamingState& state = GetState();
    platform::Event& wake = GetStreamRequestStack().WakeEvent();
    // Rises with the work done and decays per wake: while it is up the thread
    // polls every millisecond, so a burst of requests is served without waiting
    // for each push's wake-up.
    double load = 0.0;
    for (;;) {
        if (load > 0.001) {
            wake.waitFor(std::chrono::milliseconds(1));
        } else {
            wake.wait();
        }
        load *= 0.98;
        if (quit_.load(std::memory_order_acquire) != 0) break;

        const auto busyFrom = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> guard(state.mutex);
        TakeRequests(state);
        int64_t served = 0;
        for (BStreamPage* page : state.ordered) {
            ServeStreamPage(*page);
            ++served;
        }
        state.ordered.clear();
        if (served > 0) {
            load += double(served);
            served_.fetch_add(served, std::memory_order_acq_rel);
            streamingBusyNanoseconds.fetch_add(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - busyFrom).count(),
                std::memory_order_relaxed);
        }
    }
}
