#pragma once
// The tracking client's process-wide record: the queue of ready payloads with
// the properties every event receives, the upload worker on its own thread,
// the requests under way and the switches for the events the client sends by
// itself. Made on first use, destroyed by the shut-down.

#include "usagedata/TrackingConfiguration.h"
#include "usagedata/TrackingEvent.h"
#include "usagedata/TrackingHttp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::zelk {

class Client;
struct AppVersion;

using PropertyProvider = std::function<Value(uint64_t context)>;

struct QueueItem {
    Value payload;
    bool keepOnFailure = true;
    HttpCallback onDone;
};

class QueueState {
public:
    // Stores a property of one kind and removes one of the other kind of that name.
    void setProperty(std::string name, Value value);
    void setComputedProperty(std::string name, PropertyProvider provider);

    // Adds the properties the event lacks, converts it and queues it.
    void enqueue(Event event, uint64_t context, HttpCallback onDone);
    // A ready payload, kept on failure, without callback.
    void enqueuePayload(Value payload);
    bool isEmpty();
    size_t size();
    std::vector<QueueItem> takeItems(size_t count);
    // Empties the queue; the keepable payloads trimmed to the limit by whole sessions.
    std::vector<Value> takeForOfflineCache();

    void setOfflineCache(std::string path, uint64_t limit);
    void reloadOfflineCache();
    void saveOfflineCache();

    // Identity, application, system and hardware properties, then "time".
    void collectSystemProperties(const AppVersion& version, unsigned flavour);

private:
    std::mutex mutex_;
    std::string offlineCachePath_;
    uint64_t offlineCacheLimit_ = 0;
    std::string sessionKey_;
    std::vector<QueueItem> items_;
    std::map<std::string, Value> properties_;
    std::map<std::string, PropertyProvider> computedProperties_;
};

class Worker {
public:
    static constexpr size_t kBatchSize = 50;
    static constexpr int kPauseSeconds = 300;

    Worker(QueueState& queue, Client& client) : queue_(queue), client_(client) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Stops a running worker with 5 s to drain.
    ~Worker();

    void start();
    // Ends the main loop, drains until `deadline`, joins the thread.
    void stop(SteadyTime deadline);
    // Stops for good: a download that ends later starts nothing.
    void close(SteadyTime deadline);
    // Wakes the thread: a new event, a stop, a finished download.
    void notify();
    void requestStop()
    {
        stopRequested_ = true;
        notify();
    }

    // What tests and the exit read back.
    bool isPausing();
    bool hasThread();

private:
    void run();
    void uploadNext(std::unique_lock<std::mutex>& lock);
    bool canUpload();
    std::string encodeBatch(std::vector<QueueItem>& batch);
    // Posts without the worker's lock; the wait ends at 10 s, or at the stop deadline.
    bool postAndWait(std::unique_lock<std::mutex>& lock, const std::string& body, std::string& text);
    bool sendAlias(std::unique_lock<std::mutex>& lock);
    void onConfigurationDownloaded(bool ok);
    bool pastDeadline() const;

    QueueState& queue_;
    Client& client_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::thread thread_;
    bool running_ = false;
    std::atomic<SteadyTime::rep> deadline_{0};
    int waitSeconds_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> requestInFlight_{false};
    TrackingConfiguration configuration_;
    bool aliasSent_ = false;
    bool configurationLoaded_ = false;
    bool configurationLoading_ = false;
    bool pausing_ = false;
    bool closed_ = false;
};

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    static Client& instance();
    // Detaches and destroys the process-wide client; the next `instance` makes a new one.
    static void destroyInstance();

    // False, and nothing queued, when the user refused transfer.
    bool submit(Event event, uint64_t context, HttpCallback onDone);
    // Downloads "/tracking.cfg" and stores it; `done` receives whether it
    // arrived and parsed.
    void downloadConfiguration(std::function<void(bool)> done);
    void httpPost(const std::string& url, std::string body, HttpCallback callback);
    bool awaitLastRequest(SteadyTime deadline) { return requests_.awaitLast(deadline); }

    QueueState queue;
    Worker worker;
    bool sendStartEvent = true;
    bool sendEndEvent = true;
    bool sendOptOutEvent = true;
    int64_t startTime = 0;

private:
    // Declared last, destroyed first: no request callback outlives the worker.
    HttpRequests requests_;
};

// "zelk-init" under the application's key: set while a client runs, so the
// next start knows the previous run did not shut down.
struct InstanceMarker {
    std::string applicationKey;
    bool wasSet = false;

    static std::unique_ptr<InstanceMarker> acquire(const std::string& applicationKey);
    // Clears the value again.
    ~InstanceMarker();
};

// 0 not read yet, 1 no stored choice, 2 refused, 3 allowed.
int readTransferConsent();
void resetTransferConsent();
// Queueing is allowed unless the user refused; nothing leaves the machine
// before the user allowed it.
bool isTransferAllowed();
bool isUploadAllowed();
// Caches the choice and stores it under the application key.
void storeTransferConsent(bool allowed);

// "ip=1&data=" and the percent-encoded base64 of the text.
std::string makeUploadBody(const std::string& payloadText);

bool isValidPayload(const Value& payload);
bool payloadProperty(const Value& payload, const std::string& key, Value& out);
int32_t payloadSessionId(const Value& payload, const std::string& key);
bool setPayloadProperty(Value& payload, const std::string& key, const Value& value);
void removePayloadProperty(Value& payload, const std::string& key);

int64_t steadyNow();

} // namespace ov::zelk
