#pragma once
// Streamed playback made deterministic: between buffers the test waits until
// the streaming thread has loaded every page the voices hold, as a disk that
// keeps up with playback would have it.

#include "engine/patch/BSample.h"
#include "engine/patch/BStreamPage.h"

#include <chrono>
#include <thread>

namespace stream_page_wait {

inline void WaitForHeldPages(const BSample& sample)
{
    const auto pending = [&] {
        for (int32_t i = 0; i < sample.streamPageCount; ++i) {
            const BStreamPage& page = sample.streamPages[i];
            if (!page.pinned && page.refCount.load() > 0 &&
                sample.streamBlocks[page.firstBlock].load(std::memory_order_acquire) == nullptr)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace stream_page_wait
