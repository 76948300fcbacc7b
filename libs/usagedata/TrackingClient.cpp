/*
 * Runs the tracking client from start to shutdown; callers use free functions, and these share one
 * Client that is made on first use. An event goes from track through Client::submit into the
 * queue, and the worker thread uploads it later. start sets the application key first, since the
 * consent, the instance marker and the stored configuration are kept under it. shutdown drains the
 * worker, saves what is left in the queue and then destroys the client.
 */
#include "usagedata/TrackingClient.h"

#include "usagedata/Tracking.h"
#include "usagedata/TrackingSettings.h"
#include "usagedata/UsageVocabulary.h"

namespace ov::zelk {

namespace {

constexpr const char* kInitSetting = "zelk-init";

// The mutex covers making and detaching the client, not its use: a reference from instance() holds
// only until destroyInstance runs.
struct ClientSlot {
    std::mutex mutex;
    std::unique_ptr<Client> client;
};
ClientSlot& clientSlot()
{
    static ClientSlot slot;
    return slot;
}

std::unique_ptr<InstanceMarker>& instanceMarker()
{
    // Being static, the marker is also destroyed at normal program exit, which clears the setting;
    // a crash skips that, so the next start finds it still set.
    static std::unique_ptr<InstanceMarker> marker;
    return marker;
}

SteadyTime drainDeadline()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
}

} // namespace

Client::Client() : worker(queue, *this) {}

Client::~Client()
{
    // The worker is closed before the requests are cancelled, so uploads of the last drain can
    // still finish and its thread is gone before the cancelling. The drain has a deadline of 5
    // seconds.
    worker.close(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    requests_.cancelAll();
}

Client& Client::instance()
{
    ClientSlot& slot = clientSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.client)
        slot.client = std::make_unique<Client>();
    return *slot.client;
}

void Client::destroyInstance()
{
    // Declared outside the locked block, so the destructor, which may wait for the worker, runs
    // with the mutex free and does not hold up instance().
    std::unique_ptr<Client> client;
    {
        ClientSlot& slot = clientSlot();
        std::lock_guard lock(slot.mutex);
        client = std::move(slot.client);
    }
}

bool Client::submit(Event event, uint64_t context, HttpCallback onDone)
{
    // A refused event never reaches onDone; a caller that waits for it must look at the result, as
    // trackForWait does.
    if (!isTransferAllowed())
        return false;
    queue.enqueue(std::move(event), context, std::move(onDone));
    worker.notify();
    return true;
}

void Client::downloadConfiguration(std::function<void(bool)> done)
{
    requests_.get(configurationEndpoint(), [done = std::move(done)](bool ok, std::string body) {
        done(handleConfigurationDownload(ok, body));
    });
}

void Client::httpPost(const std::string& url, std::string body, HttpCallback callback)
{
    requests_.post(url, std::move(body), std::move(callback));
}

std::unique_ptr<InstanceMarker> InstanceMarker::acquire(const std::string& applicationKey)
{
    auto marker = std::make_unique<InstanceMarker>();
    marker->applicationKey = applicationKey;
    uint32_t value = 0;
    if (readSettingNumber(applicationKey, kInitSetting, value) && value != 0)
        marker->wasSet = true;
    else
        writeSettingNumber(applicationKey, kInitSetting, 1);
    return marker;
}

InstanceMarker::~InstanceMarker()
{
    writeSettingNumber(applicationKey, kInitSetting, 0);
}

void setOfflineCache(std::string path, uint64_t limit)
{
    Client::instance().queue.setOfflineCache(std::move(path), limit);
}

// The switch lives in the client: it can be set before start, and is true again once shutdown has
// destroyed that client.
void setSendApplicationStartEvent(bool on)
{
    Client::instance().sendStartEvent = on;
}

void setSendApplicationEndEvent(bool on)
{
    Client::instance().sendEndEvent = on;
}

void setProperty(std::string name, Value value)
{
    Client::instance().queue.setProperty(std::move(name), std::move(value));
}

void registerComputedProperty(std::string name, std::function<Value(uint64_t)> provider)
{
    Client::instance().queue.setComputedProperty(std::move(name), std::move(provider));
}

Event applicationStartEvent()
{
    Event event(vocabulary::kApplicationStart, true);
    const std::unique_ptr<InstanceMarker>& marker = instanceMarker();
    event.property(vocabulary::kAbnormalTermination) = int64_t(marker && marker->wasSet ? 1 : 0);
    return event;
}

Event applicationEndEvent()
{
    return Event(vocabulary::kApplicationEnd, true);
}

void start(const std::string& key, const AppVersion& version, unsigned flavour, bool collectSystemProperties)
{
    setApplicationKey(key);
    resetTransferConsent();
    std::unique_ptr<InstanceMarker> previous = std::move(instanceMarker());
    instanceMarker() = InstanceMarker::acquire(key);
    previous.reset();
    Client& client = Client::instance();
    client.startTime = steadyNow();
    client.queue.reloadOfflineCache();
    if (collectSystemProperties) {
        client.queue.collectSystemProperties(version, flavour);
        const int64_t startTime = client.startTime;
        client.queue.setComputedProperty(vocabulary::kTimeSinceAppStart, [startTime](uint64_t) {
            return Value(int64_t((steadyNow() - startTime) / 1000000000));
        });
    }
    // Submitted after the system properties are registered, because enqueue adds them as the event
    // enters the queue.
    if (client.sendStartEvent)
        client.submit(applicationStartEvent(), 0, {});
    if (flavour == 1 || flavour == 2)
        setProjectToken(trackingProjectToken());
    // Nothing leaves the machine before the user allowed it.
    if (isUploadAllowed())
        client.downloadConfiguration([&client](bool) { client.worker.start(); });
}

void track(Event event, uint64_t context)
{
    Client::instance().submit(std::move(event), context, {});
}

bool trackAndWait(Event event, uint64_t context, unsigned timeoutMs)
{
    return trackForWait(std::move(event), context)(timeoutMs);
}

std::function<bool(unsigned)> trackForWait(Event event, uint64_t context)
{
    // Shared by the callback and the returned function, so a caller that stops waiting early
    // leaves the callback a live object to write to.
    auto result = std::make_shared<AsyncHttpResult>();
    if (!Client::instance().submit(std::move(event), context, resultCallback(result)))
        return [](unsigned) { return false; };
    return [result](unsigned timeoutMs) {
        result->wait(timeoutMs);
        std::lock_guard lock(result->mutex);
        return result->success;
    };
}

void setTransferAllowed(bool allowed)
{
    const bool wasUploading = isUploadAllowed();
    const bool wasAllowed = isTransferAllowed();
    Client& client = Client::instance();
    if (!allowed && wasAllowed) {
        // Must come before storeTransferConsent(false), after which submit would turn the event
        // away.
        if (client.sendOptOutEvent)
            client.submit(Event(vocabulary::kOptOut, true), 0, {});
        // One deadline serves both waits, so together they get kDrainMs, not twice that.
        const SteadyTime deadline = drainDeadline();
        client.worker.requestStop();
        client.awaitLastRequest(deadline);
        client.worker.stop(deadline);
    }
    storeTransferConsent(allowed);
    if (allowed && !wasUploading)
        client.downloadConfiguration([&client](bool) { client.worker.start(); });
}

bool shutdown()
{
    Client& client = Client::instance();
    // Read before the end event is queued, so the answer tells whether events were already waiting
    // on entry.
    const bool queued = !client.queue.isEmpty();
    if (client.sendEndEvent)
        client.submit(applicationEndEvent(), 0, {});
    const SteadyTime deadline = drainDeadline();
    client.worker.requestStop();
    client.awaitLastRequest(deadline);
    client.worker.stop(deadline);
    // Comes after the worker has stopped, since it takes items while it drains, and before the
    // queue goes with the client.
    client.queue.saveOfflineCache();
    Client::destroyInstance();
    instanceMarker().reset();
    setApplicationKey(vocabulary::kSharedArea);
    resetTransferConsent();
    return queued;
}

} // namespace ov::zelk
