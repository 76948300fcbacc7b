#pragma once
// The database's clean-up jobs, run in slices of about a second on the UI
// thread: entries whose files are gone, and entries of hidden or nameless
// files. Each walks the items of one query taken at its first slice.

#include "tslibs/attributedb/Query.h"
#include "uia/TimerJob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::UIA {
class ProgressIndicator;
}

class DatabaseCleanupJob : public OV::UIA::TimerJob, public OV::DB::Query::Callback {
public:
    // Items whose "Source" is one of these came from a dump or a library's
    // cache: their location says nothing about where the user keeps files.
    static constexpr const char* kSourceKey = "Source";

    DatabaseCleanupJob(OV::UIA::ProgressIndicator* listener, const char* text, bool isSubJob);

    bool start() override;
    bool step() override;
    void update() override;
    void onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>& result) override { result_ = result; }

    uint32_t checkedCount() const { return checked_; }
    uint32_t removedCount() const { return removed_; }
    std::string progressText() const;

protected:
    virtual bool keep(int32_t item) = 0;

private:
    const char* text_;
    uint32_t checked_ = 0;
    uint32_t removed_ = 0;
    std::shared_ptr<OV::DB::Query::Vector::Worker> result_;
};

// "Removing invalid references...": entries whose file is gone, or lies outside
// the database folders (presets and entries from dumps or caches excepted);
// sample entries too unless samples are indexed.
class CheckFileSystemsJob : public DatabaseCleanupJob {
public:
    explicit CheckFileSystemsJob(OV::UIA::ProgressIndicator* listener, bool isSubJob = true)
        : DatabaseCleanupJob(listener, "Removing invalid references...", isSubJob)
    {
    }

protected:
    bool keep(int32_t item) override;
};

// "Removing invalid files...": entries without a name or with one that begins with ".".
class RemoveDotFilesJob : public DatabaseCleanupJob {
public:
    explicit RemoveDotFilesJob(OV::UIA::ProgressIndicator* listener, bool isSubJob = true)
        : DatabaseCleanupJob(listener, "Removing invalid files...", isSubJob)
    {
    }

protected:
    bool keep(int32_t item) override;
};
