#pragma once
// The thread of one missing-samples search run ("Search"). The dialog form owns
// it, sets `searching` and clears `cancelRequested` before Start, and joins and
// deletes it once its timer sees `searching` cleared; the destructor joins a
// run that is still going (set `cancelRequested` first to end it soon).

#include "formats/files/BPath.h"

#include <cstdint>
#include <thread>

class MissingSamplesSearch;

class MissingSamplesSearchThread {
public:
    // Modes: 0 database, 1 every volume (or the first path only when the second
    // is empty), 2 desktop search, 3 a chosen folder.
    MissingSamplesSearchThread(MissingSamplesSearch* form, int32_t mode, const BPath& firstPath,
                               const BPath& secondPath, bool checkDuplicates);
    ~MissingSamplesSearchThread();
    MissingSamplesSearchThread(const MissingSamplesSearchThread&) = delete;
    MissingSamplesSearchThread& operator=(const MissingSamplesSearchThread&) = delete;

    // UI thread; false when a run was started before and not joined.
    bool Start();
    void Join();
    bool IsJoinable() const { return thread_.joinable(); }

private:
    void Run();

    MissingSamplesSearch* form_;
    BPath firstPath_;
    BPath secondPath_;
    bool checkDuplicates_;
    int32_t mode_;
    std::thread thread_;
};
