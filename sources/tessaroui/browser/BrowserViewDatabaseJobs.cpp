// The database tab's side of the update and the reset the options dialog
// asks for: each waits behind the database's jobs, then runs on the UI
// thread with the database's thread held, and the tab reads the database
// again afterwards. The start-up's library import runs the same way; the
// tab reads the database again once it is in.

#include "tessaroui/browser/BrowserAttributesForm.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/database/DatabaseMaintenance.h"
#include "tessaroui/database/DatabaseStartup.h"

#include "gp/MessageBox.h"
#include "uia/InvokeInGuiThread.h"

#include <cstring>
#include <future>

void BrowserViewDatabase::takeDatabaseRequests()
{
    if (TakeDatabaseUpdateRequest() && prepareDatabaseChange()) startDatabaseUpdate(false);
    if (TakeDatabaseResetRequest() && prepareDatabaseChange()) startDatabaseUpdate(true);
}

bool BrowserViewDatabase::prepareDatabaseChange()
{
    if (IsDatabaseReadOnly()) {
        static constexpr const char* kReadOnly = "The database is read-only and cannot be changed";
        OV::GP::showMessageBox(kReadOnly, std::strlen(kReadOnly), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                               OV::GP::kIconInformation, nullptr);
        return false;
    }
    if (resultsActions != nullptr && resultsActions->IsEditing()) resultsActions->LeaveEditMode(false);
    if (currentKind >= 0) {
        if (attributesForm != nullptr) attributesForm->StoreSearchSetup(setupOfKind(currentKind));
        WriteKindState();
    }
    return true;
}

void BrowserViewDatabase::startDatabaseUpdate(bool reset)
{
    ++*pendingJobs;
    std::shared_ptr<std::atomic<int32_t>> pending = pendingJobs;
    std::weak_ptr<BrowserViewDatabase*> view = self;
    PostDatabaseJob([pending, view, reset] {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // A step left queued when the view is gone only lets this job end.
        OV::UIA::InvokeInGuiThread::Invoke(
            [view, reset, done] {
                if (const std::shared_ptr<BrowserViewDatabase*> shown = view.lock()) (*shown)->runDatabaseUpdate(reset);
                done->set_value();
            },
            false);
        finished.wait();
        --*pending;
    });
}

void BrowserViewDatabase::runDatabaseUpdate(bool reset)
{
    UpdateDatabase(reset);
    // The kind and its buttons anew: the containers and the results are read again.
    ReadKindState();
}

void BrowserViewDatabase::followLibraryImports()
{
    const uint32_t imports = LibraryDatabaseImportCount();
    if (imports == seenLibraryImports) return;
    seenLibraryImports = imports;
    {
        BRWS::QuerySuspension batch(*this, true);
        getSetContainers().recomputeColumns();
    }
    requery(false);
    Relayout();
}
