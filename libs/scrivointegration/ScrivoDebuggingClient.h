#pragma once
// The sampler's client of the authoring tool's debugging service. Until the
// discovery and remote calls exist it never connects, so every message the
// engine hands it is dropped.

class BEngine;

namespace ov::scrivo {

class ScrivoDebuggingClient {
public:
    explicit ScrivoDebuggingClient(BEngine* engine) : engine_(engine) {}
    ScrivoDebuggingClient(const ScrivoDebuggingClient&) = delete;
    ScrivoDebuggingClient& operator=(const ScrivoDebuggingClient&) = delete;
    ~ScrivoDebuggingClient() = default;

    bool isConnected() const { return connected_; }
    BEngine* getEngine() const { return engine_; }

private:
    BEngine* engine_;
    bool connected_ = false;
};

} // namespace ov::scrivo
