#pragma once
// The dialogs the engine opens for its long operations. On its own it is
// headless: a progress run executes on a worker thread while the caller
// waits; the front end derives from it to show the modal progress window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class BEngineDialogs {
public:
    using ProgressCallback = std::function<void()>;

    BEngineDialogs() = default;
    BEngineDialogs(const BEngineDialogs&) = delete;
    BEngineDialogs& operator=(const BEngineDialogs&) = delete;
    virtual ~BEngineDialogs() = default;

    // Runs the callback on a worker thread under the title and returns when
    // it has ended; an exception it throws comes out here. Called from within
    // a run, the callback runs in place.
    virtual void RunWithProgress(const ProgressCallback& callback, const std::string& title);
    bool IsProgressRunning() const { return running_.load(std::memory_order_acquire) > 0; }
    // The title of the run under way ("" when none).
    std::string GetProgressTitle() const;
    virtual bool HasMainWindow() const { return false; }

private:
    std::atomic<int32_t> running_{0};
    mutable std::mutex titleMutex_;
    std::string title_;
};
