#pragma once
// The database's clean-up jobs, run in slices of about a second on the UI
// thread: entries whose files are gone, and entries of hidden or nameless
// files. Each walks the items of one query taken at its first slice.

#include "tslibs/attributedb/Query.h"
#include "uia/TimerJob.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace OV::UIA {
class ProgressIndicator;
}
namespace OV::SND {
class SoundInfo;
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

// "Saving files...": writes the database's sound information of the given
// items back into their patch files. Up to 29 files are saved within start;
// more run in slices. Files of the oldest format and of a newer program are
// counted and told once at the end; any other failure is told at once.
class SaveTessaroFilesJob : public OV::UIA::TimerJob {
public:
    static constexpr size_t kSynchronousLimit = 29;
    static constexpr uint32_t kFilesBetweenClockLooks = 10;
    enum WriteResult : int32_t { kWritten = 0, kWriteFailed = 4, kOldestFormat = 5, kNewerVersion = 6 };
    using Writer = std::function<int32_t(const std::string& path, const OV::SND::SoundInfo& info)>;
    using MessageSink = std::function<void(const std::string&)>;

    SaveTessaroFilesJob(OV::UIA::ProgressIndicator* listener, const std::list<int32_t>& items);

    // The default writes through the patch files' own rewrite.
    void setWriter(Writer writer) { writer_ = std::move(writer); }
    // The default shows a message box on the UI thread.
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    bool start() override;
    bool step() override;
    void update() override;
    void notifyFinished() override;

    uint32_t processedCount() const { return processed_; }
    uint32_t oldestFormatCount() const { return oldestFormat_; }
    uint32_t newerVersionCount() const { return newerVersion_; }
    std::string progressText() const;
    // The text told at the end; empty when both counts are 0.
    static std::string summaryMessage(uint32_t oldestFormat, uint32_t newerVersion);

private:
    void saveOne(int32_t item);
    void finish();
    void tell(const std::string& text) const;

    const std::list<int32_t>& items_;
    std::list<int32_t>::const_iterator position_;
    Writer writer_;
    MessageSink sink_;
    uint32_t processed_ = 0;
    uint32_t oldestFormat_ = 0;
    uint32_t newerVersion_ = 0;
    bool finished_ = false;
};
