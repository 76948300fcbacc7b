/*
 * Runs the database upkeep asked for elsewhere. A request sets one of two flags, which the Take
 * functions hand out and clear, and UpdateDatabase then does the work on the calling thread. A
 * reset rebuilds the database and its file kinds before the same update job runs and is committed.
 */
#include "tessaroui/database/DatabaseMaintenance.h"

#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/database/SearchFilesJob.h"

#include "formats/files/BAppSettings.h"
#include "uia/ProgressIndicator.h"

namespace {

bool updateRequested = false;
bool resetRequested = false;

// Several requests made before the flag is taken count as one.
bool take(bool& flag)
{
    const bool was = flag;
    flag = false;
    return was;
}

} // namespace

void RequestDatabaseUpdate(bool reset) { (reset ? resetRequested : updateRequested) = true; }

bool TakeDatabaseUpdateRequest() { return take(updateRequested); }

bool TakeDatabaseResetRequest() { return take(resetRequested); }

void UpdateDatabase(bool reset)
{
    if (reset) {
        RebuildDatabase();
        RegisterDatabaseFileTypeProxies();
    }
    if (!IsDatabaseReady() || IsDatabaseReadOnly()) return;
    // The folders as the options page left them: one added there is searched now.
    RefreshDatabaseSearchFolders();
    UpdateTessaroJob* cancelable = nullptr;
    {
        const std::unique_ptr<OV::UIA::ProgressIndicator> display = MakeDatabaseJobDisplay([&cancelable] {
            if (cancelable != nullptr) cancelable->Cancel();
        });
        UpdateTessaroJob update(display.get(), false);
        cancelable = &update;
        if (update.start() && update.running()) {
            while (update.step())
                update.update();
            update.notifyFinished();
        }
        // The job is destroyed before the display, so the pointer is cleared while both exist: a
        // later cancel then finds null.
        cancelable = nullptr;
    }
    CommitDatabaseIfReady();
}

void ReregisterDatabaseFileTypes()
{
    if (DatabaseThread() == nullptr) {
        RegisterDatabaseFileTypeProxies();
        return;
    }
    RefreshDatabaseSearchFolders();
    // Read here and captured by value, so the posted job does not touch the settings.
    const bool samples = BAppSettings::Get().dbSearchSamples;
    PostDatabaseJob([samples] { RegisterDatabaseFileTypeKinds(samples); });
}
