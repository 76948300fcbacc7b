#pragma once
// The database's serial job thread, the count of its jobs for the views that
// watch it, and queries run on it. The counters, listeners and query owners
// belong to the UI thread; jobs may be posted from any thread.

#include "tslibs/attributedb/Query.h"
#include "tessaroui/database/SerialJobBGThread.h"

#include <cstdint>
#include <list>
#include <memory>

class DbBGJobCallback {
public:
    virtual ~DbBGJobCallback() = default;
    virtual void jobStarted() {}
    virtual void jobFinished() {}
};

// The database's thread: made (counters at 0) and destroyed by the start-up code.
SerialJobBGThread* DatabaseThread();
void CreateDatabaseThread(std::chrono::milliseconds exitWait = SerialJobBGThread::kDefaultExitWait);
void DestroyDatabaseThread();

// Posts to the database's thread (nothing when it does not exist), counting the
// job when a listener watches.
void PostDatabaseJob(SerialJobBGThread::Job job);
void RegisterDbBGJobCallback(DbBGJobCallback* listener);
void UnregisterDbBGJobCallback(DbBGJobCallback* listener);
// True without listeners, else while a counted job has not finished.
bool IsDatabaseBusy();
bool HasDbBGJobListeners();
void OnDatabaseJobsDone(uint64_t count);
int32_t DatabaseJobsPosted();
int32_t DatabaseJobsDone();

class AsyncQuery;

// Owns the queries it asked for; a cancelled query still runs but is not delivered.
class AsyncQueryOwner {
public:
    ~AsyncQueryOwner() { CancelAll(); }
    void CancelAll();
    size_t PendingCount() const { return pending_.size(); }

private:
    friend class AsyncQuery;
    friend void RunQueryAsync(const OV::DB::Query&, const OV::DB::QueryOrdering&, OV::DB::Query::Callback*,
                              AsyncQueryOwner*);
    std::list<AsyncQuery*> pending_;
};

class AsyncQuery {
public:
    AsyncQuery(OV::DB::OrderedQuery query, OV::DB::Query::Callback* receiver, AsyncQueryOwner* owner);
    void Execute();
    void Deliver();

    std::atomic<bool> active{true};
    AsyncQueryOwner* owner;

private:
    OV::DB::OrderedQuery query_;
    OV::DB::Query::Callback* receiver_;
    OV::DB::Query::SimpleCallback result_;
};

// UI thread: runs the query on the database's thread and hands the result to
// the receiver on the UI thread.
void RunQueryAsync(const OV::DB::Query& query, const OV::DB::QueryOrdering& ordering, OV::DB::Query::Callback* receiver,
                   AsyncQueryOwner* owner);
size_t PendingAsyncQueryCount();
