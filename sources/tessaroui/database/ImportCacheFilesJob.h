#pragma once
// "Importing patches ...": imports the factory database dumps and the demo
// content's dumps that changed since the last import, one per tick, then
// rewrites the manifest and commits the database.

#include "tslibs/attributedb/CacheFiles.h"
#include "uia/TimerJob.h"

#include <string>

namespace OV::UIA {
class ProgressIndicator;
}

// Appends the dump files of the demo content folder, not descending; true
// when it held one.
bool CollectDemoContentCaches(OV::DB::CacheFileList& list);

class ImportCacheFilesJob : public OV::UIA::TimerJob {
public:
    explicit ImportCacheFilesJob(OV::UIA::ProgressIndicator* listener);

    bool start() override;
    bool step() override;
    void update() override;
    void notifyFinished() override;

    std::string progressText() const;
    const OV::DB::CacheFileList& entries() const { return list_; }

private:
    void skipToDirty();

    OV::DB::CacheFileList list_;
    OV::DB::CacheFileList::iterator position_;
};
