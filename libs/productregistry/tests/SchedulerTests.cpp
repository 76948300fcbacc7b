#include "productregistry/OperationManager.h"
#include "productregistry/TaskScheduler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace OV::VT3;

namespace {

// Lets the test operations run once the test says so.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Wakes the waiters to look at their cancel requests.
    void poke() { changed_.notify_all(); }
    void passWhen(const std::function<bool()>& stop)
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_ || stop(); });
        --waiting_;
    }
    void waitForWaiters(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

constexpr int32_t kTestKind = 9;

// Waits at the gate, ending early (23, failed) when cancelled.
class GatedOperation : public Operation2 {
public:
    GatedOperation(Gate& gate, int request) : Operation2(kTestKind), gate_(gate), request_(request) {}
    bool isSameRequest(const Operation2& other) const override
    {
        const auto* gated = dynamic_cast<const GatedOperation*>(&other);
        return gated != nullptr && gated->request_ == request_;
    }

private:
    void onStartImpl() override
    {
        gate_.passWhen([this] { return cancelRequested(); });
        if (cancelRequested())
            finish(23, nullptr, true);
        else
            finish(0, nullptr, false);
    }
    Gate& gate_;
    const int request_;
};

class GatedDefinition : public OperationDefinition {
public:
    GatedDefinition(Gate& gate, int request) : gate_(gate), request_(request) {}
    std::shared_ptr<Operation2> createOperation() const override
    {
        return std::make_shared<GatedOperation>(gate_, request_);
    }

private:
    Gate& gate_;
    const int request_;
};

// Keeps every report it gets, and tells when an operation ended.
class RecordingClient : public OperationManager::Client {
public:
    using Report = std::pair<int32_t, int32_t>;
    void onOperationEvent(uint64_t key, int32_t event, int32_t status,
                          std::shared_ptr<const OperationData> /*data*/) override
    {
        std::lock_guard lock(mutex_);
        reports_[int32_t(uint32_t(key))].emplace_back(event, status);
        if (int32_t(key >> 32) == kTestKind && event == kEventStateChanged && status == kTaskIdle)
            ++ends_;
        changed_.notify_all();
    }
    void waitForEnds(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ends_ >= count; });
    }
    std::vector<Report> reportsOf(int32_t id)
    {
        std::lock_guard lock(mutex_);
        return reports_[id];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int32_t, std::vector<Report>> reports_;
    int ends_ = 0;
};

class Scheduler : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TaskScheduler::instance().start(4));
        OperationManager::instance().enable();
        ASSERT_TRUE(OperationManager::instance().registerClient(&first_));
        ASSERT_TRUE(OperationManager::instance().registerClient(&second_));
    }
    void TearDown() override
    {
        gate_.open();
        OperationManager::instance().stop();
        EXPECT_EQ(TaskScheduler::instance().stop(), 0);
    }

    Gate gate_;
    RecordingClient first_;
    RecordingClient second_;
};

TEST_F(Scheduler, AnEqualRequestJoinsAndOnlyTheLastClientCancels)
{
    OperationManager& manager = OperationManager::instance();
    int32_t id = 0;
    int32_t joined = 0;
    ASSERT_EQ(manager.start(&first_, GatedDefinition(gate_, 1), id), 0);
    ASSERT_EQ(manager.start(&second_, GatedDefinition(gate_, 1), joined), 0);
    EXPECT_EQ(joined, id);
    EXPECT_EQ(manager.start(&first_, GatedDefinition(gate_, 1), joined), 3);
    gate_.waitForWaiters(1);

    // The first leaves; the operation goes on for the second.
    EXPECT_EQ(manager.cancel(&first_, id, false), 0);
    EXPECT_EQ(manager.cancel(&first_, id, false), 3);
    gate_.poke();
    EXPECT_EQ(manager.cancel(&second_, id + 1000, false), 2);
    EXPECT_EQ(manager.cancel(&second_, id, false), 0);
    gate_.poke();
    first_.waitForEnds(1);
    second_.waitForEnds(1);

    const std::vector<RecordingClient::Report> expected{{0, kTaskRunning}, {kEventFailed, 23}, {0, kTaskIdle}};
    EXPECT_EQ(first_.reportsOf(id), expected);
    EXPECT_EQ(second_.reportsOf(id), expected);
    // Ended: cancelling it again is refused.
    EXPECT_EQ(manager.cancel(&second_, id, false), 2);
}

TEST_F(Scheduler, WorkersGrowOnlyWhileClientWorkWaitsForOne)
{
    OperationManager& manager = OperationManager::instance();
    TaskScheduler& scheduler = TaskScheduler::instance();
    EXPECT_EQ(scheduler.workerCount(), 1u);
    std::vector<int32_t> ids(5);
    // One more worker per operation that finds every worker busy, up to four.
    const std::vector<size_t> workersAfter{1, 2, 3, 4, 4};
    for (size_t n = 0; n < ids.size(); ++n) {
        ASSERT_EQ(manager.start(&first_, GatedDefinition(gate_, int(n)), ids[n]), 0);
        EXPECT_EQ(scheduler.workerCount(), workersAfter[n]) << n;
        if (n < 4)
            gate_.waitForWaiters(int(n) + 1);
    }
    gate_.open();
    first_.waitForEnds(5);
    for (const int32_t id : ids)
        EXPECT_EQ(first_.reportsOf(id).back(), (RecordingClient::Report{0, kTaskIdle}));
    EXPECT_EQ(scheduler.workerCount(), 4u);
}

TEST_F(Scheduler, StoppingWithAnAttachedTaskIsRefused)
{
    auto held = std::make_shared<GatedOperation>(gate_, 1);
    EXPECT_TRUE(held->isAttached());
    EXPECT_EQ(TaskScheduler::instance().stop(), 3);
    EXPECT_FALSE(TaskScheduler::instance().start(4));
    // The workers still run work.
    int32_t id = 0;
    gate_.open();
    ASSERT_EQ(OperationManager::instance().start(&first_, GatedDefinition(gate_, 2), id), 0);
    first_.waitForEnds(1);
    EXPECT_EQ(first_.reportsOf(id).back(), (RecordingClient::Report{0, kTaskIdle}));
    EXPECT_EQ(held->cancel(false), 3);
}

TEST(SchedulerStopped, OperationsAreUnusableAndStartsRefused)
{
    EXPECT_EQ(TaskScheduler::instance().stop(), 2);
    Gate gate;
    GatedOperation operation(gate, 1);
    EXPECT_EQ(operation.state(), kTaskUnusable);
    RecordingClient client;
    int32_t id = 0;
    EXPECT_EQ(OperationManager::instance().start(&client, GatedDefinition(gate, 1), id), 3);
}

} // namespace
