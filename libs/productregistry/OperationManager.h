#pragma once
// Queues the registry's scheduled operations: an equal request joins the one
// already running, and every report goes to every registered client.

#include "productregistry/Operation2.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace OV::VT3 {

class OperationDefinition {
public:
    virtual ~OperationDefinition() = default;
    virtual std::shared_ptr<Operation2> createOperation() const = 0;
};

class OperationManager {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // The key holds the operation's kind in the upper 32 bits, its id in
        // the lower. On a worker thread, the manager's lock held.
        virtual void onOperationEvent(uint64_t key, int32_t event, int32_t status,
                                      std::shared_ptr<const OperationData> data) = 0;
    };

    static OperationManager& instance();

    void enable();
    bool isEnabled() const;
    bool registerClient(Client* client);
    bool unregisterClient(Client* client);
    // 0 queued or joined, 2 no client or no operation, 3 disabled, unusable
    // or asked twice, 5 already started.
    int32_t start(Client* client, const OperationDefinition& definition, int32_t& operationId);
    // 0, 2 unknown id, 3 disabled or not asked by the client. The last client
    // asking cancels the operation; others only leave it.
    int32_t cancel(Client* client, int32_t operationId, bool wait);
    // Cancels every running operation, waits for their ends and forgets them.
    void stop();

private:
    struct Entry {
        std::shared_ptr<Operation2> operation;
        std::set<Client*> clients;
    };
    OperationManager() = default;
    ~OperationManager() = delete;
    void handleReport(uint64_t key, int32_t event, int32_t status, const std::shared_ptr<const OperationData>& data);

    bool enabled_ = false;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::map<int32_t, Entry> running_;
    std::map<int32_t, Entry> endedOperations_;
    std::set<Client*> clients_;
};

} // namespace OV::VT3
