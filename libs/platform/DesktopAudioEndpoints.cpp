/*
 * Answers questions about the sound server's endpoints and tells registered clients what changes.
 * Queries take a fresh reading of the server, or the one kept for a listing in progress; some also
 * merge it into a table of the endpoints seen so far. The first client starts a watcher thread,
 * which compares successive readings and calls the clients, and the last one to leave stops it.
 * The table, the listing, the client list and the watcher's stop flag have a mutex each, and
 * registration takes the others while it holds the clients' one.
 */
#include "platform/DesktopAudioEndpoints.h"

#include "platform/DesktopEndpointStream.h"
#include "platform/DesktopServerList.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform::audio {

namespace {

// A change is told up to about this long after it happens, plus the time of a reading.
constexpr auto kDesktopWatchInterval = std::chrono::milliseconds(500);

struct DesktopSnapshot {
    // Decides whether the list is used at all; `answered` only lets the watcher skip a look while
    // there is no server.
    bool read = false;
    bool answered = false;
    std::vector<DesktopEndpointDetails> endpoints;

    // The pointer leads into this snapshot's own list and ends with it, so callers keep the
    // snapshot in a local variable.
    const DesktopEndpointDetails* find(const std::string& id) const
    {
        for (const DesktopEndpointDetails& endpoint : endpoints)
            if (endpoint.id() == id)
                return &endpoint;
        return nullptr;
    }
    std::string defaultId(EndpointFlow flow) const
    {
        for (const DesktopEndpointDetails& endpoint : endpoints)
            if (endpoint.flow == flow && endpoint.isDefault)
                return endpoint.id();
        return {};
    }
};

DesktopSnapshot readDesktopSnapshot()
{
    DesktopSnapshot snapshot;
    snapshot.read = readDesktopServerEndpoints(snapshot.endpoints, &snapshot.answered);
    return snapshot;
}

uint32_t desktopEndpointState(const DesktopEndpointDetails& details)
{
    return details.unplugged ? kEndpointUnplugged : kEndpointActive;
}

EndpointInfo desktopEndpointInfo(const DesktopEndpointDetails& details)
{
    return {details.id(), details.adapterName, details.description, details.flow, desktopEndpointState(details)};
}

class DesktopAudioEndpoints : public EndpointSystem {
public:
    ~DesktopAudioEndpoints() override { stopWatching(); }

    // The list comes from the known endpoints, not from the reading itself, so those that have
    // gone appear too when the mask asks for NOTPRESENT. The order is that of the ids. A failed
    // reading gives false and an empty list.
    bool listEndpoints(uint32_t stateMask, std::vector<EndpointInfo>& endpoints) override
    {
        endpoints.clear();
        const DesktopSnapshot snapshot = remember(reading());
        if (!snapshot.read)
            return false;
        std::lock_guard lock(mutex_);
        for (const auto& [id, info] : known_)
            if ((info.state & stateMask) != 0)
                endpoints.push_back(info);
        return true;
    }

    // A failed reading does not matter here: the answer is then the endpoint's last known state.
    // When false is returned, `info` is left as it was.
    bool findEndpoint(const std::string& id, EndpointInfo* info) override
    {
        remember(reading());
        std::lock_guard lock(mutex_);
        const auto found = known_.find(id);
        if (found == known_.end())
            return false;
        *info = found->second;
        return true;
    }

    std::string defaultEndpoint(EndpointFlow flow) override { return reading().defaultId(flow); }

    // Unlike listEndpoints, this names only what the present reading holds, not endpoints that
    // have gone.
    std::vector<std::string> registeredEndpoints(EndpointFlow flow) override
    {
        std::vector<std::string> ids;
        const DesktopSnapshot snapshot = remember(reading());
        for (const DesktopEndpointDetails& endpoint : snapshot.endpoints)
            if (endpoint.flow == flow)
                ids.push_back(endpoint.id());
        return ids;
    }

    // The other endpoints of the same card.
    std::vector<std::string> siblingEndpoints(const std::string& id) override
    {
        std::vector<std::string> ids;
        const DesktopSnapshot snapshot = reading();
        const DesktopEndpointDetails* endpoint = snapshot.find(id);
        // Endpoints with this card value are not taken for one card; without the test they would
        // all become siblings of each other.
        if (endpoint == nullptr || endpoint->card == UINT32_MAX)
            return ids;
        for (const DesktopEndpointDetails& other : snapshot.endpoints)
            if (other.card == endpoint->card && other.id() != id)
                ids.push_back(other.id());
        return ids;
    }

    std::unique_ptr<EndpointStream> activate(const std::string& id) override
    {
        const DesktopSnapshot snapshot = reading();
        const DesktopEndpointDetails* endpoint = snapshot.find(id);
        if (endpoint == nullptr)
            return nullptr;
        // The stream gets a copy of the details, since the snapshot ends here. The server is not
        // connected to until the stream is initialized.
        return std::make_unique<DesktopEndpointStream>(*endpoint);
    }

    bool registerNotificationClient(EndpointNotificationClient* client) override
    {
        if (client == nullptr)
            return false;
        std::lock_guard lock(clientsMutex_);
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
            return false;
        clients_.push_back(client);
        // Not joinable before the first client and again after stopWatching() has joined, so one
        // watcher runs at a time and a later client starts a new one.
        if (!watcher_.joinable()) {
            // Changes from here on are told: the first reading is made now.
            DesktopSnapshot first = remember(reading());
            std::lock_guard stateLock(watchMutex_);
            // An earlier stop left this true; the new thread would end at its first wait.
            stopRequested_ = false;
            watcher_ = std::thread([this, first = std::move(first)]() mutable { watch(std::move(first)); });
        }
        return true;
    }

    void unregisterNotificationClient(EndpointNotificationClient* client) override
    {
        // The clients' lock must be released before the watcher is joined: the watcher may be
        // waiting for that same lock in report(), and the join would then never end. Taking the
        // lock also waits for a report in progress, so the client is not called once this returns.
        bool last = false;
        {
            std::lock_guard lock(clientsMutex_);
            clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            last = clients_.empty();
        }
        if (last)
            stopWatching();
    }

    void beginListing() override
    {
        std::lock_guard lock(listingMutex_);
        // Listings nest: after two begins the first end keeps the reading and the second drops it.
        ++listingDepth_;
    }

    void endListing() override
    {
        std::lock_guard lock(listingMutex_);
        // An end without a begin is ignored; the unsigned depth would otherwise wrap.
        if (listingDepth_ > 0 && --listingDepth_ == 0)
            listing_.reset();
    }

private:
    // Within a listing the server is asked once: each connection that finds
    // no server costs the library a try at every address it knows.
    DesktopSnapshot reading()
    {
        // The lock is held during the server's answer, so threads inside a listing wait for one
        // reading instead of each asking. The depth belongs to no thread: a query from elsewhere
        // gets the kept reading as well, and a failed reading is kept like a good one.
        std::lock_guard lock(listingMutex_);
        if (listingDepth_ == 0)
            return readDesktopSnapshot();
        if (!listing_)
            listing_ = readDesktopSnapshot();
        return *listing_;
    }

    // Every endpoint seen in this process stays known, NOTPRESENT while away.
    DesktopSnapshot remember(DesktopSnapshot snapshot)
    {
        // A failed reading says nothing about what has gone, so it must not mark the known
        // endpoints absent.
        if (!snapshot.read)
            return snapshot;
        std::lock_guard lock(mutex_);
        // First all are marked absent, then the listed ones are overwritten with their present
        // state. Both happen under one lock, so no query sees the state between.
        for (auto& [id, info] : known_)
            info.state = kEndpointNotPresent;
        for (const DesktopEndpointDetails& endpoint : snapshot.endpoints)
            known_[endpoint.id()] = desktopEndpointInfo(endpoint);
        return snapshot;
    }

    void stopWatching()
    {
        {
            // The flag is set under the watcher's lock, or the wake could fall between its test of
            // the flag and its sleep and be lost for an interval.
            std::lock_guard lock(watchMutex_);
            stopRequested_ = true;
        }
        watchWake_.notify_all();
        // Never from the watcher itself: it calls clients, which do not unregister.
        if (watcher_.joinable())
            watcher_.join();
    }

    std::set<std::string> knownIds()
    {
        std::lock_guard lock(mutex_);
        std::set<std::string> ids;
        for (const auto& [id, info] : known_)
            ids.insert(id);
        return ids;
    }

    void watch(DesktopSnapshot reported)
    {
        setCurrentThreadName("Endpoint watch");
        std::unique_lock lock(watchMutex_);
        // A timeout returns false and leads to a look; a requested stop returns true and ends the
        // thread without waiting out the interval.
        while (!watchWake_.wait_for(lock, kDesktopWatchInterval, [this] { return stopRequested_; })) {
            // Without a server the look costs nothing until its socket appears.
            if (!reported.answered && !desktopServerSocketPresent())
                continue;
            // Released for the reading and the report: a stop can be requested meanwhile, and
            // registration, which takes this lock while holding the clients' one, cannot deadlock
            // with report().
            lock.unlock();
            // Asked directly and not through reading(), so that a long listing does not hide
            // changes from the watcher.
            DesktopSnapshot now = readDesktopSnapshot();
            if (now.read) {
                // Taken before remember() adds the new ids; afterwards a new endpoint would look
                // known and would not be told as added.
                const std::set<std::string> knownBefore = knownIds();
                now = remember(std::move(now));
                // A first reading that failed is no baseline.
                if (reported.read)
                    report(reported, now, knownBefore);
                // Only a good reading becomes the new baseline, so changes during an outage are
                // told against the last good one.
                reported = std::move(now);
            }
            lock.lock();
        }
    }

    // What changed between two readings, told to every client. An endpoint
    // the process has not known before is added; one it knew comes back; a
    // port unplugged or plugged in changes the state.
    void report(const DesktopSnapshot& before, const DesktopSnapshot& now, const std::set<std::string>& knownBefore)
    {
        // The mutex is not recursive: a client must not register or unregister from within these
        // calls.
        std::lock_guard lock(clientsMutex_);
        bool changed = false;
        bool removed = false;
        for (const DesktopEndpointDetails& endpoint : now.endpoints) {
            if (const DesktopEndpointDetails* earlier = before.find(endpoint.id())) {
                if (earlier->unplugged == endpoint.unplugged)
                    continue;
                changed = true;
                for (EndpointNotificationClient* client : clients_)
                    client->onDeviceStateChanged(endpoint.id(), desktopEndpointState(endpoint));
                continue;
            }
            changed = true;
            const bool known = knownBefore.count(endpoint.id()) != 0;
            for (EndpointNotificationClient* client : clients_) {
                if (known)
                    client->onDeviceStateChanged(endpoint.id(), desktopEndpointState(endpoint));
                else
                    client->onDeviceAdded(endpoint.id());
            }
        }
        for (const DesktopEndpointDetails& endpoint : before.endpoints) {
            if (now.find(endpoint.id()) != nullptr)
                continue;
            // One endpoint gone makes the list change a removal, even if others came in the same
            // interval.
            changed = removed = true;
            for (EndpointNotificationClient* client : clients_)
                client->onDeviceStateChanged(endpoint.id(), kEndpointNotPresent);
        }
        for (EndpointFlow flow : {EndpointFlow::Render, EndpointFlow::Capture}) {
            const std::string id = now.defaultId(flow);
            // Losing the default without a new one is not announced. A new default alone does not
            // count as a list change either.
            if (id.empty() || id == before.defaultId(flow))
                continue;
            for (EndpointNotificationClient* client : clients_)
                client->onDefaultDeviceChanged(flow, id);
        }
        if (changed)
            for (EndpointNotificationClient* client : clients_)
                client->onDeviceListChanged(removed);
    }

    std::mutex mutex_;
    std::map<std::string, EndpointInfo> known_;

    std::mutex listingMutex_;
    uint32_t listingDepth_ = 0;
    std::optional<DesktopSnapshot> listing_;

    // Held while clients are called, so that one unregistered is not called after.
    std::mutex clientsMutex_;
    std::vector<EndpointNotificationClient*> clients_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopRequested_ = false;
    std::thread watcher_;
};

} // namespace

std::shared_ptr<EndpointSystem> desktopEndpointSystem()
{
    // Created by the first caller, safely with several threads, and kept until the process ends,
    // when the destructor stops the watcher.
    static const std::shared_ptr<EndpointSystem> system = std::make_shared<DesktopAudioEndpoints>();
    return system;
}

} // namespace platform::audio
