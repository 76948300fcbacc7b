/*
 * Keeps the accounts of the database's thread in one JobAccounts object: jobs posted and done, the
 * listeners, and the queries under way. A listener is stored with the posted count at its
 * registration and hears of finished jobs beyond that number. A query goes from RunQueryAsync() to
 * Execute() on the database's thread and then to Deliver() on the UI thread, which takes it off
 * the pending lists.
 */
#include "tessaroui/database/DatabaseJobs.h"

#include "uia/InvokeInGuiThread.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct JobAccounts {
    std::unique_ptr<SerialJobBGThread> thread;
    int32_t posted = 0;
    int32_t done = 0;
    std::vector<std::pair<int32_t, DbBGJobCallback*>> listeners;
    std::list<std::shared_ptr<AsyncQuery>> pendingQueries;
};

JobAccounts& accounts()
{
    static JobAccounts state;
    return state;
}

} // namespace

SerialJobBGThread* DatabaseThread() { return accounts().thread.get(); }

void CreateDatabaseThread(std::chrono::milliseconds exitWait)
{
    JobAccounts& a = accounts();
    if (a.thread)
        return;
    a.posted = 0;
    a.done = 0;
    a.thread = std::make_unique<SerialJobBGThread>(exitWait);
}

void DestroyDatabaseThread()
{
    JobAccounts& a = accounts();
    a.thread.reset();
    a.listeners.clear();
}

void PostDatabaseJob(SerialJobBGThread::Job job)
{
    JobAccounts& a = accounts();
    if (!a.thread)
        return;
    if (!a.listeners.empty()) {
        ++a.posted;
        // Iterating over a copy lets a listener register or unregister while it is told; the
        // change takes effect with the next round.
        const auto listeners = a.listeners;
        for (const auto& [id, listener] : listeners)
            listener->jobStarted();
    }
    a.thread->Post(std::move(job));
}

void RegisterDbBGJobCallback(DbBGJobCallback* listener)
{
    JobAccounts& a = accounts();
    if (listener == nullptr || !a.thread)
        return;
    // The marker job is posted while the list is still empty, so PostDatabaseJob() does not count
    // it and it is counted by hand. On a new thread the listener gets the number 1: the marker
    // brings done to 1, and 1 < 1 tells nobody, while the next job brings it to 2 and is reported.
    if (a.listeners.empty()) {
        a.thread->SetBatchCallback(OnDatabaseJobsDone);
        // Counting begins with a job that marks where it began.
        PostDatabaseJob([] {});
        ++a.posted;
    }
    a.listeners.emplace_back(a.posted, listener);
}

void UnregisterDbBGJobCallback(DbBGJobCallback* listener)
{
    auto& listeners = accounts().listeners;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [listener](const auto& entry) { return entry.second == listener; }),
                    listeners.end());
}

// Without listeners the counters say nothing about the thread, so the answer is the cautious one,
// busy.
bool IsDatabaseBusy()
{
    const JobAccounts& a = accounts();
    return a.listeners.empty() || a.done < a.posted;
}

bool HasDbBGJobListeners() { return !accounts().listeners.empty(); }

void OnDatabaseJobsDone(uint64_t count)
{
    JobAccounts& a = accounts();
    for (uint64_t i = 0; i < count; ++i) {
        // Counted before the listeners are told, so one that asks IsDatabaseBusy() during the
        // report of the last job already gets false.
        ++a.done;
        const auto listeners = a.listeners;
        for (const auto& [id, listener] : listeners)
            if (id < a.done)
                listener->jobFinished();
    }
}

int32_t DatabaseJobsPosted() { return accounts().posted; }
int32_t DatabaseJobsDone() { return accounts().done; }

// Clearing the back pointer keeps Deliver() from reaching into an owner that has been destroyed;
// the query itself is kept alive by pendingQueries and its job.
void AsyncQueryOwner::CancelAll()
{
    for (AsyncQuery* query : pending_) {
        query->active = false;
        query->owner = nullptr;
    }
    pending_.clear();
}

AsyncQuery::AsyncQuery(OV::DB::OrderedQuery query, OV::DB::Query::Callback* receiver, AsyncQueryOwner* owner)
    : owner(owner), query_(std::move(query)), receiver_(receiver)
{
}

void AsyncQuery::Execute()
{
    OV::DB::runQuery(query_, result_);
}

void AsyncQuery::Deliver()
{
    if (active && receiver_ != nullptr)
        receiver_->onResult(result_.result);
    // Tested after the receiver has run, because the receiver may destroy the owner, whose
    // CancelAll() then sets this pointer to null.
    if (owner != nullptr)
        owner->pending_.remove(this);
    owner = nullptr;
    auto& pending = accounts().pendingQueries;
    // This drops the list's share of the query; the closure that calls Deliver() still holds
    // another, so the object outlives the call.
    pending.remove_if([this](const std::shared_ptr<AsyncQuery>& q) { return q.get() == this; });
}

void RunQueryAsync(const OV::DB::Query& query, const OV::DB::QueryOrdering& ordering, OV::DB::Query::Callback* receiver,
                   AsyncQueryOwner* owner)
{
    auto pending = std::make_shared<AsyncQuery>(OV::DB::OrderedQuery{query, ordering}, receiver, owner);
    accounts().pendingQueries.push_back(pending);
    // Entered in both lists before the job is posted, so that CancelAll() can reach the query from
    // the moment it may run.
    if (owner != nullptr)
        owner->pending_.push_back(pending.get());
    PostDatabaseJob([pending] {
        pending->Execute();
        OV::UIA::InvokeInGuiThread::Invoke([pending] { pending->Deliver(); }, false);
    });
}

size_t PendingAsyncQueryCount() { return accounts().pendingQueries.size(); }
