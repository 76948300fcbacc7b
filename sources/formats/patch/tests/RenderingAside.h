#pragma once
// A host rendered in buffers of 33 frames on a thread of its own until
// stopped, as the audio thread would while an edit runs.

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

class RenderingAside {
public:
    explicit RenderingAside(OV::AB::InterfaceBase& host)
        : thread_([this, &host] {
              while (!stop_.load()) {
                  EXPECT_TRUE(host.renderBuffer(33));
                  rendered_.fetch_add(1);
              }
          })
    {
    }
    ~RenderingAside() { Stop(); }
    RenderingAside(const RenderingAside&) = delete;
    RenderingAside& operator=(const RenderingAside&) = delete;

    void WaitForBlocks(int32_t count)
    {
        const int32_t until = rendered_.load() + count;
        while (rendered_.load() < until)
            std::this_thread::yield();
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> rendered_{0};
    std::thread thread_;
};

