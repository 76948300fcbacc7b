#pragma once
// Work the operation manager queues on the task scheduler. Its start, cancel,
// listener changes and reports all run on the operation's strand, in order.

#include "productregistry/RegistryLog.h"
#include "productregistry/TaskScheduler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace OV::VT3 {

// What an operation hands its receivers at an event.
struct OperationData {
    int32_t code = 0;
    std::string text;
};

enum Operation2State : int32_t {
    kTaskIdle = 0,
    kTaskQueued = 1,
    kTaskRunning = 2,
    kTaskStopped = 5,
    kTaskUnusable = 6,
};

// Events of a report: a state change (status: the new state), a successful
// or failed end (status: the result).
enum Operation2Event : int32_t {
    kEventStateChanged = 0,
    kEventSucceeded = 2,
    kEventFailed = 3,
};

class Operation2 : public Task, public SupportsLogging, public std::enable_shared_from_this<Operation2> {
public:
    using Listener = std::function<void(int32_t event, int32_t status, std::shared_ptr<const OperationData>)>;

    explicit Operation2(int32_t kind);
    ~Operation2() override = default;

    int32_t kind() const { return kind_; }
    int32_t state() const { return state_.load(); }
    bool isActive() const;
    bool cancelRequested() const { return cancelRequested_.load(); }
    virtual bool isSameRequest(const Operation2& other) const = 0;

    // 3 when idle or unusable. The work sees the request only where it looks.
    int32_t cancel(bool wait);
    void addListener(const void* key, Listener listener);
    void removeListener(const void* key);
    // The operation manager's start: queued, then run on the strand.
    bool queueStart();

protected:
    virtual void onStartImpl() = 0;
    virtual void onCancelImpl() {}
    void finish(int32_t result, std::shared_ptr<const OperationData> data, bool failed);
    void emit(int32_t event, int32_t status, std::shared_ptr<const OperationData> data);

private:
    void setState(int32_t state);

    const int32_t kind_;
    std::atomic<int32_t> state_{kTaskIdle};
    std::atomic<bool> cancelRequested_{false};
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    // Only touched on the strand.
    std::map<const void*, Listener> listeners_;
};

} // namespace OV::VT3
