#include "productregistry/OperationManager.h"

namespace OV::VT3 {

namespace {

uint64_t operationKey(const Operation2& operation)
{
    return (uint64_t(uint32_t(operation.kind())) << 32) | uint32_t(operation.taskId());
}

} // namespace

OperationManager& OperationManager::instance()
{
    // Never destroyed, as the task scheduler.
    static OperationManager* const manager = new OperationManager;
    return *manager;
}

void OperationManager::enable()
{
    std::lock_guard lock(mutex_);
    enabled_ = true;
}

bool OperationManager::isEnabled() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

bool OperationManager::registerClient(Client* client)
{
    std::lock_guard lock(mutex_);
    return clients_.insert(client).second;
}

bool OperationManager::unregisterClient(Client* client)
{
    std::lock_guard lock(mutex_);
    return clients_.erase(client) != 0;
}

int32_t OperationManager::start(Client* client, const OperationDefinition& definition, int32_t& operationId)
{
    if (!isEnabled())
        return 3;
    if (client == nullptr)
        return 2;
    std::shared_ptr<Operation2> operation = definition.createOperation();
    if (operation == nullptr)
        return 2;
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : running_) {
        if (!entry.operation->isSameRequest(*operation))
            continue;
        if (!entry.clients.insert(client).second)
            return 3;
        operationId = id;
        return 0;
    }
    const uint64_t key = operationKey(*operation);
    if (clients_.count(client) == 0)
        operation->addListener(client, [client, key](int32_t event, int32_t status,
                                                     std::shared_ptr<const OperationData> data) {
            client->onOperationEvent(key, event, status, std::move(data));
        });
    operation->addListener(this, [this, key](int32_t event, int32_t status,
                                             std::shared_ptr<const OperationData> data) {
        handleReport(key, event, status, data);
    });
    if (operation->state() == kTaskUnusable)
        return 3;
    if (operation->state() != kTaskIdle)
        return 5;
    if (!operation->queueStart())
        return 5;
    operationId = operation->taskId();
    running_[operationId] = {operation, {client}};
    return 0;
}

void OperationManager::handleReport(uint64_t key, int32_t event, int32_t status,
                                    const std::shared_ptr<const OperationData>& data)
{
    {
        std::lock_guard lock(mutex_);
        const auto entry = running_.find(int32_t(uint32_t(key)));
        if (entry == running_.end())
            return;
        for (Client* client : clients_)
            client->onOperationEvent(key, event, status, data);
        if (!(event == 4 || (event == kEventStateChanged && status == kTaskIdle)))
            return;
        entry->second.operation->removeListener(this);
        endedOperations_.insert(running_.extract(entry));
    }
    ended_.notify_all();
}

int32_t OperationManager::cancel(Client* client, int32_t operationId, bool wait)
{
    std::shared_ptr<Operation2> operation;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_)
            return 3;
        const auto entry = running_.find(operationId);
        if (entry == running_.end())
            return 2;
        if (entry->second.clients.count(client) == 0)
            return 3;
        if (entry->second.clients.size() >= 2) {
            entry->second.clients.erase(client);
            return 0;
        }
        operation = entry->second.operation;
    }
    return operation->cancel(wait);
}

void OperationManager::stop()
{
    std::unique_lock lock(mutex_);
    if (!enabled_)
        return;
    for (auto& [id, entry] : running_)
        entry.operation->cancel(false);
    ended_.wait(lock, [this] { return running_.empty(); });
    std::map<int32_t, Entry> ended;
    ended.swap(endedOperations_);
    clients_.clear();
    enabled_ = false;
    // Released outside the lock: their last reports may still be queued.
    lock.unlock();
    ended.clear();
}

} // namespace OV::VT3
