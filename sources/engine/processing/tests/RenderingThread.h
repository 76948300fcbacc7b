#pragma once
// A host rendering on a thread of its own while the test edits from its
// thread: the heard tests' way of putting an audio thread beside the edits
// for the sanitizers to watch.

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace engine_test {

class RenderingThread {
public:
    // Buffers of `length` until Stop; `beforeBlock` (optional) runs on the
    // rendering thread before each with the buffer's number.
    RenderingThread(OV::AB::InterfaceBase& host, uint32_t length, std::function<void(int32_t)> beforeBlock = {})
        : thread_([this, &host, length, before = std::move(beforeBlock)] {
              for (int32_t block = 0; !stop_.load(); ++block) {
                  if (before)
                      before(block);
                  EXPECT_TRUE(host.renderBuffer(length));
                  rendered_.fetch_add(1);
              }
          })
    {
    }
    RenderingThread(const RenderingThread&) = delete;
    RenderingThread& operator=(const RenderingThread&) = delete;
    ~RenderingThread() { Stop(); }

    // Returns once `count` more buffers have been rendered.
    void WaitForBlocks(int32_t count) const
    {
        const int32_t until = rendered_.load() + count;
        while (rendered_.load() < until)
            std::this_thread::yield();
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> rendered_{0};
    std::thread thread_;
};

} // namespace engine_test
