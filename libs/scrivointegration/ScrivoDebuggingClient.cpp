/*
 * Carries script messages and notifications from the sampler to the authoring tool. Pushed
 * messages wait in a ring until process, on the UI thread, updates the connection state, drains
 * the ring through toMessage and then runs the link's ready handlers. logMessage and notify skip
 * the ring and send on the calling thread. startLink and stopLink swap the shared link under a
 * mutex, and a sender works on its own reference to it.
 */
#include "scrivointegration/ScrivoDebuggingClient.h"

#include "scrivo-common/ipc/LinkClock.h"
#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/ServiceClient.h"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace ov::scrivo {

using tessaro_debugging::Message;
using tessaro_debugging::MessageFixedSize;

namespace {

constexpr ipc::Version kDebuggingVersion{5, 0};

bool isBlank(const std::string& text)
{
    // An empty text counts as blank too, since all_of holds for an empty range. The cast is needed
    // because isspace is undefined for negative char values.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

} // namespace

// Everything a send needs, kept alive by a sender on another thread while
// the UI thread stops the link.
struct ScrivoDebuggingClient::Link {
    // Must stay the first member: members are destroyed in reverse order, and the client is built
    // on this context.
    boost::asio::io_context context;
    std::shared_ptr<ipc::ServiceClient> client;
    std::unique_ptr<tessaro_debugging::RemoteAccess> access;
};

ipc::ServiceDiscoverySettings debuggingServiceSettings()
{
    return ipc::developerServiceSettings("Quillo Tessaro Debugging Service", kDebuggingVersion);
}

ScrivoDebuggingClient::~ScrivoDebuggingClient() { stopLink(); }

void ScrivoDebuggingClient::startLink(ipc::ServiceDiscoverySettings settings)
{
    samplerOutdated_ = false;
    toolOutdated_ = false;
    auto link = std::make_shared<Link>();
    link->client = std::make_shared<ipc::ServiceClient>(link->context, std::move(settings));
    link->access = std::make_unique<tessaro_debugging::RemoteAccess>(link->client);
    // The handler below is stored in the client's own signal; a shared_ptr captured there would
    // keep the client alive for good.
    ipc::ServiceClient* client = link->client.get();
    link->client->endpointAdded.connect([this, client](const ipc::DiscoveredServiceEndpoint& endpoint) {
        samplerOutdated_ = false;
        toolOutdated_ = false;
        client->connect(endpoint);
    });
    link->client->endpointIncompatible.connect([this](const ipc::DiscoveredServiceEndpoint& endpoint) {
        const ipc::Version seen = endpoint.endpoint.version;
        // With 5.0 here, a tool at 4.9 is older by its major number and sets toolOutdated_; one at
        // 6.0 is not and sets samplerOutdated_.
        const bool older = seen.major < kDebuggingVersion.major ||
                           (seen.major == kDebuggingVersion.major && seen.minor < kDebuggingVersion.minor);
        toolOutdated_ = older;
        samplerOutdated_ = !older;
    });
    if (ringStorage_ == nullptr) {
        ringStorage_ = std::make_unique<tessaro_debugging::DebuggingMessageRing>();
        // Published once the ring is fully built; the acquire load in pushMessage relies on that.
        ring_.store(ringStorage_.get());
    }
    // The link is installed last: if a step above throws, link_ and linked_ keep their former
    // values.
    std::lock_guard lock(linkMutex_);
    link_ = std::move(link);
    linked_ = true;
}

void ScrivoDebuggingClient::stopLink()
{
    // Declared outside the locked block so that the link is torn down after the mutex is released,
    // at the end of the function or when the last sender lets go of it.
    std::shared_ptr<Link> ended;
    {
        std::lock_guard lock(linkMutex_);
        ended = std::move(link_);
        linked_ = false;
    }
    if (auto* ring = ring_.load()) {
        MessageFixedSize dropped;
        while (ring->pop(dropped)) {
        }
        // Without this the next link would open with an overflow notice about messages of the
        // ended one.
        ring->takeDropped();
    }
    setConnected(false);
}

std::shared_ptr<ScrivoDebuggingClient::Link> ScrivoDebuggingClient::currentLink() const
{
    std::lock_guard lock(linkMutex_);
    return link_;
}

void ScrivoDebuggingClient::pushMessage(const MessageFixedSize& message)
{
    auto* ring = ring_.load(std::memory_order_acquire);
    if (ring != nullptr && linked_.load(std::memory_order_relaxed))
        ring->push(message);
}

void ScrivoDebuggingClient::logMessage(const Message& message)
{
    auto link = currentLink();
    if (link && isConnected() && !isBlank(message.text))
        link->access->logMessage(message);
}

void ScrivoDebuggingClient::logText(int32_t kind, const std::string& text, int32_t slot)
{
    const int64_t now = ipc::systemLinkClock().systemTicks();
    logMessage(Message(messageSource(slot), tessaro_debugging::kNoPosition, tessaro_debugging::kNoPosition, kind, now,
                       0, text, std::nullopt, std::nullopt));
}

void ScrivoDebuggingClient::notify(int32_t kind, const std::string& text)
{
    auto link = currentLink();
    if (link && isConnected())
        link->access->notify({kind, text});
}

void ScrivoDebuggingClient::process()
{
    auto link = currentLink();
    if (!link)
        return;
    const bool connected = link->client->isConnected();
    if (connected != isConnected()) {
        // Once per change: while the tool is away nothing is sent and nothing logged per message.
        SCRIVO_LINK_LOG(spdlog::level::info, connected ? "Connected to the debugging service"
                                                       : "Not connected to the debugging service; script messages are dropped");
        setConnected(connected);
    }
    // Comes after the state change, because sendQueued reads isConnected to choose between sending
    // and discarding.
    sendQueued(link);
    // poll runs the handlers that are ready and returns, where run could block the UI thread.
    link->context.poll();
}

void ScrivoDebuggingClient::sendQueued(const std::shared_ptr<Link>& link)
{
    auto* ring = ring_.load();
    if (ring == nullptr)
        return;
    const bool connected = isConnected();
    // Taken even without a connection, so drops from that time are not reported once the tool is
    // back.
    const uint64_t dropped = ring->takeDropped();
    if (dropped != 0 && connected) {
        link->access->logMessage(
            Message(4, fmt::format("Overflow in Tessaro message buffer ({} messages dropped)", dropped)));
    }
    MessageFixedSize entry;
    // Entries are popped whether or not they can be sent; otherwise old messages would fill the
    // ring while the tool is away.
    while (ring->pop(entry)) {
        if (connected && !isBlank(entry.text))
            link->access->logMessage(toMessage(entry));
    }
}

std::string ScrivoDebuggingClient::messageSource(int32_t slot) const
{
    // A negative slot stands for the multi and skips the use check. With a multi "Evening", slot
    // -1 gives "Multi - Evening", a used slot holding "Grand" gives "Grand - Evening", and an
    // unused slot gives an empty source.
    if (sources_ == nullptr || (slot >= 0 && !sources_->IsSlotUsed(slot)))
        return {};
    return (slot < 0 ? std::string("Multi") : sources_->InstrumentName(slot)) + " - " + sources_->MultiName();
}

Message ScrivoDebuggingClient::toMessage(const MessageFixedSize& entry) const
{
    if (entry.slot >= 0 && (sources_ == nullptr || !sources_->IsSlotUsed(entry.slot)))
        return Message(0, std::string());  // the instrument went away meanwhile
    const auto optional = [](bool present, int32_t value) {
        return present ? std::optional<uint32_t>(static_cast<uint32_t>(value)) : std::nullopt;
    };
    // The step through int64_t extends the sign, so a script of -1 becomes kNoPosition, all 64
    // bits set.
    return Message(messageSource(entry.slot), static_cast<uint64_t>(static_cast<int64_t>(entry.script)),
                   static_cast<uint64_t>(entry.line), entry.kind, entry.wallTime, entry.engineTime,
                   std::string(entry.text), optional(entry.hasVariable, entry.variable),
                   optional(entry.hasElement, entry.element));
}

} // namespace ov::scrivo
