#pragma once
// An audio thread that renders the engine in blocks of 441 frames, for tests
// whose UI thread drains or edits while the audio thread runs (a drain's
// tasks wait for the audio thread to take them).

#include "engine/core/BInstrument.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace engine_test {

class RenderingAudioThread {
public:
    explicit RenderingAudioThread(BInstrument& engine) : engine_(engine)
    {
        thread_ = std::thread([this] {
            std::vector<float> left(441), right(441);
            float* outputs[128] = {left.data(), right.data()};
            while (!stop_.load()) {
                engine_.ProcessBlock(outputs, 441);
                blocks_.fetch_add(1);
            }
        });
    }
    ~RenderingAudioThread() { Stop(); }

    // Until `more` blocks beyond those rendered so far are done.
    void WaitForBlocks(int32_t more)
    {
        const int32_t until = blocks_.load() + more;
        while (blocks_.load() < until)
            std::this_thread::yield();
    }

    // As a host's stop: later tasks run in the caller again.
    void Stop()
    {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
        engine_.GetAudioTaskQueue().MarkStopped();
    }

private:
    BInstrument& engine_;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> blocks_{0};
    std::thread thread_;
};

} // namespace engine_test
