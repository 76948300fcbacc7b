#pragma once
// The host's side of finalization for the tests: a batch whose finalization
// records what it saw of the tree (here a number the test changes), a worker
// thread that leaves a sealed code block behind, and a code block builder.

#include "dsp/structure/finalization/FinalizationDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace structure_testing {

using namespace OV::SD;

// A sealed block in its own pages: region, header and entry, then code.
inline CodeBlockEntry* makeSealedCodeBlock(int32_t codeLength)
{
    const int32_t bookkeeping = static_cast<int32_t>(sizeof(CodeBlockHeader) + sizeof(CodeBlockEntry));
    OV::GP::ExecutableRegion* region = OV::GP::allocateVirtualRegion(bookkeeping + codeLength);
    if (region == nullptr)
        return nullptr;
    auto* header = new (region->codeBase) CodeBlockHeader;
    header->magic = kCodeBlockMagic;
    header->region = region;
    auto* entry = new (region->codeBase + sizeof(CodeBlockHeader)) CodeBlockEntry;
    entry->kind = kSealedCodeBlockKind;
    std::memset(region->codeBase + bookkeeping, 0xC3, static_cast<size_t>(codeLength)); // ret
    if (!OV::GP::sealRegion(region, region->sealedLength())) {
        OV::GP::freeVirtualRegion(region);
        return nullptr;
    }
    return entry;
}

// The root finalizer's batch; `tree` stands for the structure tree.
class TestBatch final : public FinalizationBatch {
public:
    ~TestBatch() override
    {
        if (dispatcher != nullptr)
            withdraw(*dispatcher, *this);
    }

    FinalizationUnit* units() override { return firstUnit; }
    void finalizeNow(int32_t code, const FinalizeParameters& parameters) override
    {
        ++synchronousRuns;
        lastCode = code;
        static const FinalizeParameters zeroed;
        parametersZeroed = std::memcmp(&parameters, &zeroed, sizeof zeroed) == 0;
        seenTree = tree.load();
    }
    bool needsFinalization() override { return wanted; }

    FinalizationUnit* firstUnit = nullptr;
    bool wanted = true;
    std::atomic<int> tree{0};
    std::atomic<int> seenTree{-1};
    int synchronousRuns = 0;
    int32_t lastCode = 0;
    bool parametersZeroed = false;
};

// Finalizes whatever is queued into a sealed block. With `holdUntilStopped`
// it announces that it is finalizing and waits to be asked to stop.
class TestWorker {
public:
    explicit TestWorker(FinalizationDispatcher& dispatcher)
        : dispatcher_(dispatcher), thread_([this] { run(); })
    {
    }
    ~TestWorker()
    {
        dispatcher_.shutDown();
        thread_.join();
    }

    // Waits until a finalization that saw `tree` has finished with its block.
    void waitForFinished(int tree)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finishedTree_ == tree; });
    }
    void waitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_; });
    }

    // The region of the block the worker made last.
    const void* lastBlockRegion()
    {
        std::lock_guard lock(mutex_);
        return lastRegion_;
    }

    std::atomic<bool> holdUntilStopped{false};

private:
    void run()
    {
        while (FinalizationBatch* batch = dispatcher_.takeWork()) {
            auto& test = static_cast<TestBatch&>(*batch);
            CodeBlockEntry* block = makeSealedCodeBlock(64);
            const int seen = test.tree.load();
            const bool hold = holdUntilStopped;
            announce([&] {
                lastRegion_ = codeBlockHeader(block)->region;
                holding_ = hold;
            });
            while (hold && !dispatcher_.stopRequested())
                std::this_thread::yield();
            const bool finalized = dispatcher_.finishWork(*batch, block);
            announce([&] {
                holding_ = false;
                if (finalized)
                    finishedTree_ = seen;
            });
        }
    }

    template <class Change>
    void announce(Change change)
    {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    FinalizationDispatcher& dispatcher_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int finishedTree_ = -1;
    const void* lastRegion_ = nullptr;
    bool holding_ = false;
    std::thread thread_;
};

} // namespace structure_testing
