#pragma once
// The sampler's client of the authoring tool's debugging service. The object
// lives as long as the engine; its link (discovery, the connection) exists
// only while the tool runs, so that a sampler without the tool pays for no
// socket, table or ring. Script threads push into a ring that the UI
// thread's tick drains and sends.

#include "scrivointegration/DebuggingMessageRing.h"
#include "scrivointegration/DebuggingMessages.h"

#include "scrivo-common/ipc/ServiceEndpoint.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ov::scrivo {

// What the messages name: the engine answers on the UI thread.
class DebuggingSources {
public:
    virtual ~DebuggingSources() = default;
    virtual bool IsSlotUsed(int32_t slot) const = 0;
    virtual std::string InstrumentName(int32_t slot) const = 0;
    virtual std::string MultiName() const = 0;
};

// "Quillo Tessaro Debugging Service" 5.0, which the tool serves.
ipc::ServiceDiscoverySettings debuggingServiceSettings();

class ScrivoDebuggingClient {
public:
    // Carries the new connection state; runs on the thread that changed it.
    using ConnectionSignal = boost::signals2::signal<void(bool connected)>;

    explicit ScrivoDebuggingClient(const DebuggingSources* sources) : sources_(sources) {}
    ScrivoDebuggingClient(const ScrivoDebuggingClient&) = delete;
    ScrivoDebuggingClient& operator=(const ScrivoDebuggingClient&) = delete;
    ~ScrivoDebuggingClient();

    bool isConnected() const { return connected_.load(); }
    ConnectionSignal& connectionStateChanged() { return connectionStateChanged_; }

    // The link's own state change; the signal fires only when the state changes.
    void setConnected(bool connected)
    {
        if (connected_.exchange(connected) != connected)
            connectionStateChanged_(connected);
    }

    // UI thread. Starts discovering the tool's service; throws what discovery
    // throws (the table cannot be opened).
    void startLink(ipc::ServiceDiscoverySettings settings = debuggingServiceSettings());
    // UI thread. Drops the connection and what is still queued.
    void stopLink();
    bool isLinked() const { return linked_.load(); }
    bool isSamplerOutdated() const { return samplerOutdated_.load(); }
    bool isToolOutdated() const { return toolOutdated_.load(); }

    // Any thread, the audio thread included: never locks or allocates.
    void pushMessage(const tessaro_debugging::MessageFixedSize& message);
    // Any thread but the audio thread; dropped unless connected and not blank.
    void logMessage(const tessaro_debugging::Message& message);
    void logText(int32_t kind, const std::string& text, int32_t slot);
    void notify(int32_t kind, const std::string& text);

    // UI thread, every tick: the overflow notice, the queued messages, the
    // link's ready handlers.
    void process();

    // The source a message names: the instrument (or "Multi") and the multi's name.
    std::string messageSource(int32_t slot) const;
    tessaro_debugging::Message toMessage(const tessaro_debugging::MessageFixedSize& entry) const;

private:
    struct Link;
    std::shared_ptr<Link> currentLink() const;
    void sendQueued(const std::shared_ptr<Link>& link);

    const DebuggingSources* sources_;
    std::atomic<bool> connected_{false};
    ConnectionSignal connectionStateChanged_;
    mutable std::mutex linkMutex_;
    std::shared_ptr<Link> link_;
    std::atomic<bool> linked_{false};
    std::atomic<bool> samplerOutdated_{false};
    std::atomic<bool> toolOutdated_{false};
    // Made with the first link and kept: a script thread may be pushing when the link stops.
    std::atomic<tessaro_debugging::DebuggingMessageRing*> ring_{nullptr};
    std::unique_ptr<tessaro_debugging::DebuggingMessageRing> ringStorage_;
};

} // namespace ov::scrivo
