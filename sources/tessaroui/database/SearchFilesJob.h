#pragma once
// The file search as a timer job: the middle step of the database update,
// one slice of the search per tick, with its progress text.

#include "tessaroui/database/DatabaseFileSearch.h"
#include "tessaroui/database/CancelableJob.h"
#include "uia/TimerJob.h"

#include <string>

namespace OV::DB {

class SearchFilesJob : public OV::UIA::TimerJob {
public:
    // skipBaseFolders leaves out every kind's base folder (the factory
    // presets); hideCount keeps the count out of the progress text.
    SearchFilesJob(OV::UIA::ProgressIndicator* listener, int skipBaseFolders, int hideCount);

    bool start() override;
    bool step() override;
    void update() override;

    // "Searching <Factory|User> <kind> files...", and the count found so far.
    std::string progressText() const;
    DatabaseFileSearch& search() { return search_; }

private:
    DatabaseFileSearch search_;
    int hideCount_;
    bool started_ = false;
};

} // namespace OV::DB

// The database update: entries whose files are gone, the search, entries
// with invalid names. Cancel ends each step after its current slice.
class UpdateTessaroJob : public OV::UIA::AggregatedTimerJob, public CancelableJobBase {
public:
    UpdateTessaroJob(OV::UIA::ProgressIndicator* listener, bool skipBaseFolders);
    void Cancel() override;
    OV::DB::SearchFilesJob& searchJob() { return *search_; }

private:
    std::vector<CancelableJobBase*> cancelables_;
    OV::DB::SearchFilesJob* search_ = nullptr;
};
