#pragma once
// The thread of a running WASAPI device. It waits until every endpoint of
// the device and the device's run event are signalled at once, moves each
// capture endpoint's packet into the device's input block, writes the
// device's output block into each render endpoint's buffer, and has the
// device process one block. Render endpoints therefore play each block at
// the wake-up after the one that computed it.
//
// Per wake-up it neither allocates nor locks: the wait list is built by
// start on the control thread. A transfer that finds its stream gone ends
// the run: the thread stops the device (the device's state tells the host),
// and the device releases its streams on its next control call. While no
// endpoint streams (every channel disabled, every jack unplugged) the
// thread looks again once per time-out rather than spinning.

#include "ab/AudioBlock.h"
#include "abframework/WASAPIEndpoint.h"
#include "platform/AudioEndpoints.h"
#include "platform/WaitableEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace OV::HAF {

class WASAPIThread {
public:
    using Endpoints = std::vector<std::unique_ptr<WASAPIEndpoint>>;

    // `overloaded` is told when a render stream played a period as silence
    // because the program's packet came late.
    WASAPIThread(std::function<void()> stopFromThread, std::function<bool()> isRunning,
                 std::function<void(uint64_t, uint64_t)> processBuffer, std::function<void()> overloaded,
                 AB::AudioBlock& input, AB::AudioBlock& output, Endpoints& inputs, Endpoints& outputs);
    ~WASAPIThread();
    WASAPIThread(const WASAPIThread&) = delete;
    WASAPIThread& operator=(const WASAPIThread&) = delete;

    // Joins a run that ended by itself, then starts one.
    void start();
    // Resets the run event and waits for the run to end; from the thread
    // itself it only resets.
    void join();
    bool isCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }
    // Zeroes the channels that the block has of [first, first + count) and
    // marks them constant 0.
    static void silenceChannels(AB::AudioBlock& block, uint32_t first, uint32_t count);

    // Manual reset; made by the device's open, set by start, reset by join.
    std::unique_ptr<platform::WaitableEvent> runEvent;
    // Milliseconds without a wake-up before the thread looks at the
    // device's state again; the wait takes the low 32 bits.
    uint64_t timeout = 0;

private:
    void run();
    // Counts the endpoints that streamed in `streaming`.
    void processEndpoints(Endpoints& endpoints, bool isInput, bool& data, uint32_t& errors, uint32_t& streaming);
    uint32_t readCapture(WASAPIEndpoint& endpoint, uint32_t firstChannel, uint32_t channels,
                         platform::audio::EndpointResult& result);
    uint32_t writeRender(WASAPIEndpoint& endpoint, uint32_t firstChannel, uint32_t channels,
                         platform::audio::EndpointResult& result);
    void deliver(WASAPIEndpoint& endpoint, const uint8_t* data, uint32_t frames, uint32_t firstChannel,
                 uint32_t channels);

    const std::function<void()> stopFromThread_;
    const std::function<bool()> isRunning_;
    const std::function<void(uint64_t, uint64_t)> processBuffer_;
    const std::function<void()> overloaded_;
    AB::AudioBlock& input_;
    AB::AudioBlock& output_;
    Endpoints& inputs_;
    Endpoints& outputs_;
    std::vector<platform::WaitableEvent*> waitList_;
    // Waited on while no endpoint streams, which would otherwise wake the
    // thread at once, again and again; join sets it.
    platform::WaitableEvent idle_{platform::WaitableEvent::Reset::Auto, false};
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

} // namespace OV::HAF
