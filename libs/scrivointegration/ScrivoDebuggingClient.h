#pragma once
// The sampler's client of the authoring tool's debugging service. Until the
// discovery and remote calls exist it never connects, so every message the
// engine hands it is dropped.

#include <boost/signals2/signal.hpp>

#include <atomic>

class BEngine;

namespace ov::scrivo {

class ScrivoDebuggingClient {
public:
    // Carries the new connection state; runs on the thread that changed it.
    using ConnectionSignal = boost::signals2::signal<void(bool connected)>;

    explicit ScrivoDebuggingClient(BEngine* engine) : engine_(engine) {}
    ScrivoDebuggingClient(const ScrivoDebuggingClient&) = delete;
    ScrivoDebuggingClient& operator=(const ScrivoDebuggingClient&) = delete;
    ~ScrivoDebuggingClient() = default;

    bool isConnected() const { return connected_.load(); }
    BEngine* getEngine() const { return engine_; }

    ConnectionSignal& connectionStateChanged() { return connectionStateChanged_; }

    // The link's own state change; the signal fires only when the state changes.
    void setConnected(bool connected)
    {
        if (connected_.exchange(connected) != connected)
            connectionStateChanged_(connected);
    }

private:
    BEngine* engine_;
    std::atomic<bool> connected_{false};
    ConnectionSignal connectionStateChanged_;
};

} // namespace ov::scrivo
